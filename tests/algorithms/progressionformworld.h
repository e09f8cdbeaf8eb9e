// What the tests of the chord and scale progression editors share: the
// object first under the parent (note tracks after it), a database whose
// pickers answer fixed choices, one event 0..3840, and that event edited
// through the object's EditTMEvent with the modal run replaced by a script
// that shows the form, works its controls and closes it ("Ok" unless the
// test names another way).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QWidget>
#include <QWindow>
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

    // The ways a user closes the form. The close box and Alt+F4 both reach
    // the program as the window system's close request, one way here.
    enum class Closing { Ok, Escape, CloseBox };
    static const char* NameOf(Closing how)
    {
        switch (how) {
        case Closing::Ok: return "Ok";
        case Closing::Escape: return "Escape";
        case Closing::CloseBox: return "close box or Alt+F4";
        }
        return "";
    }
    static constexpr Closing kEveryClosing[] = {Closing::Ok, Closing::Escape, Closing::CloseBox};

    // Edits the event: the steps run on the shown form, then it is closed.
    void Edit(std::function<void(TForm&)> steps, Closing how = Closing::Ok)
    {
        Scripted.Script = [steps, how](QDialog* dialog) {
            auto* form = dynamic_cast<TForm*>(dialog);
            ASSERT_TRUE(form);
            form->show();
            form->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(form));
            steps(*form);
            switch (how) {
            case Closing::Ok:
                QTest::mouseClick(form->CloseBtn, Qt::LeftButton);
                break;
            case Closing::Escape:
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form, Qt::Key_Escape);
                break;
            case Closing::CloseBox:
                form->windowHandle()->close();
                break;
            }
            EXPECT_FALSE(form->isVisible()) << NameOf(how);
        };
        Algo.EditTMEvent(Event);
    }
    // Clicks `w` near its left edge, its page of the form's tabs shown first.
    static void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton)
    {
        w->window()->findChild<QTabWidget*>()->setCurrentWidget(w->parentWidget());
        QTest::mouseClick(w, button, {}, QPoint(6, w->height() / 2));
    }
    // Clicks the arrow at the high end of a weight's scroll bar, `times`
    // times: the weight goes up one step each.
    static void RaiseWeight(QScrollBar* bar, int times = 1)
    {
        ShowPageOf(bar);
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        option.upsideDown = bar->invertedAppearance();
        option.subControls = QStyle::SC_All;
        const QRect arrow = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar);
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(bar, Qt::LeftButton, {}, arrow.center());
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
