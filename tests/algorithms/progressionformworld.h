// What the tests of the chord and scale progression editors share: the
// object first under the parent (note tracks after it), a database whose
// pickers answer fixed choices, one event 0..3840, and that event edited
// through the object's EditTMEvent with the modal run replaced by a script
// that shows the form, works its controls and closes it with "Ok".
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <vector>

#include "harmonydb.h"
#include "notetrackworld.h"
#include "scriptedsink.h"

template <class TParms, class TEvent, class TForm>
class ProgressionFormWorld : public NoteTrackWorld {
protected:
    // The object of type `typeID`, with note tracks named `tracks`.
    ProgressionFormWorld(int typeID, int flags, std::initializer_list<const char*> tracks = {})
        : Algo(&Factory, typeID, flags), TrackNames(tracks)
    {
    }
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        kvSetMessageSink(&Scripted);
        Factory.DBConnection = &DB;
        Place(Algo);
        for (const char* name : TrackNames)
            AddTrack(name);
        Event = static_cast<TEvent*>(Algo.NewTMEvent(0, 3840));
    }
    void TearDown() override
    {
        Factory.DBConnection = nullptr;
        NoteTrackWorld::TearDown();
    }

    // Edits the event: the steps run on the shown form, then "Ok" is clicked.
    void Edit(std::function<void(TForm&)> steps)
    {
        Scripted.Script = [steps](QDialog* dialog) {
            auto* form = dynamic_cast<TForm*>(dialog);
            ASSERT_TRUE(form);
            form->show();
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form));
            steps(*form);
            QTest::mouseClick(form->CloseBtn, Qt::LeftButton);
        };
        Algo.EditTMEvent(Event);
    }
    // Clicks `w` near its left edge, its page of the form's tabs shown first.
    static void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
    {
        w->window()->findChild<QTabWidget*>()->setCurrentWidget(w->parentWidget());
        QTest::mouseClick(w, button, {}, QPoint(6, w->height() / 2));
    }
    // Shows the page of the form's tabs that holds `w`.
    static void ShowPageOf(QWidget* w)
    {
        auto* tabs = w->window()->findChild<QTabWidget*>();
        for (QWidget* page = w; page; page = page->parentWidget())
            if (tabs->indexOf(page) >= 0)
                tabs->setCurrentWidget(page);
    }

    ScriptedSink Scripted;
    PickingDB DB;
    TParms Algo;
    TEvent* Event = nullptr;

private:
    std::vector<const char*> TrackNames;
};
