// The sustain note's check list "Hold Last Pitch", opened through ShowEditor
// and driven with keys and clicks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "algoparms.h"
#include "holdform.h"
#include "notetrackworld.h"

using namespace kvblock;
using namespace kvsustainnote;

namespace {

class HoldForm : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Algo = std::make_unique<TAlgoParms>(&Factory, kHold, kSustainNoteFlags);
        Place(*Algo);
    }
    void TearDown() override
    {
        Algo.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NoteTrackWorld::TearDown();
    }
    THoldForm* Open()
    {
        Algo->ShowEditor();
        return QApplication::activeWindow() ? qobject_cast<THoldForm*>(QApplication::activeWindow())
                                            : FindForm();
    }
    static THoldForm* FindForm()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<THoldForm*>(w))
                if (form->isVisible())
                    return form;
        return nullptr;
    }
    static std::vector<std::pair<QString, bool>> Lines(THoldForm* form)
    {
        std::vector<std::pair<QString, bool>> out;
        QListWidget* list = form->TracksList();
        for (int i = 0; i < list->count(); ++i)
            out.emplace_back(list->item(i)->text(), list->item(i)->checkState() == Qt::Checked);
        return out;
    }
    // Selects line `row` with a click and toggles its tick with the space bar.
    static void Toggle(THoldForm* form, int row)
    {
        QListWidget* list = form->TracksList();
        const QRect r = list->visualItemRect(list->item(row));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
        QTest::keyClick(list->viewport(), Qt::Key_Space);
    }

    std::unique_ptr<TAlgoParms> Algo;
};

TEST_F(HoldForm, ListsTheTracksByNameWithTheirTicks)
{
    AddTrack("Bass");
    AddTrack("Lead");
    load(*Algo, i32(501) + i32(1) + i32(0) + i32(0) + i32(1) + i16(0) + i32(0) + i32(0));
    THoldForm* form = Open();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Hold Last Pitch"));
    using Lines_ = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(Lines(form), (Lines_{{QStringLiteral("Bass"), false}, {QStringLiteral("Lead"), true}}));
    // A second ShowEditor raises the same form.
    Algo->ShowEditor();
    EXPECT_EQ(FindForm(), form);
}

// Ticks stored for fewer tracks than there are stay so while the form is
// only looked at; the first tick changed fits them to the tracks.
TEST_F(HoldForm, OpeningWritesNothingAndATickFitsTheFlagsToTheTracks)
{
    AddTrack("Bass");
    AddTrack("Lead");
    AddTrack("Pad");
    load(*Algo, i32(501) + i32(1) + i32(0) + i32(0) + i32(1) + i16(0) + i32(0) + i32(0));
    const QByteArray stored = blockOf(*Algo);
    THoldForm* form = Open();
    ASSERT_TRUE(form);
    using Lines_ = std::vector<std::pair<QString, bool>>;
    EXPECT_EQ(Lines(form), (Lines_{{QStringLiteral("Bass"), false}, {QStringLiteral("Lead"), true},
                                   {QStringLiteral("Pad"), true}}));
    EXPECT_EQ(blockOf(*Algo), stored);
    Toggle(form, 2);
    EXPECT_EQ(Algo->GetTrackChecked(), (std::vector<bool>{false, true, false}));
}

TEST_F(HoldForm, ATickChangesTheFlagOfItsTrack)
{
    AddTrack("A");
    AddTrack("B");
    AddTrack("C");
    THoldForm* form = Open();
    ASSERT_TRUE(form);
    Toggle(form, 1);
    EXPECT_EQ(Algo->GetTrackChecked(), (std::vector<bool>{true, false, true}));
    Toggle(form, 1);
    Toggle(form, 2);
    EXPECT_EQ(Algo->GetTrackChecked(), (std::vector<bool>{true, true, false}));
}

TEST_F(HoldForm, AboutTellsTheVersionAndOkClosesTheForm)
{
    AddTrack("A");
    THoldForm* form = Open();
    ASSERT_TRUE(form);
    // "Help" and "About" are items of the menu bar itself, clicked there.
    auto* bar = form->findChild<QMenuBar*>();
    ASSERT_TRUE(bar);
    QStringList items;
    for (QAction* action : bar->actions())
        items << action->text();
    EXPECT_EQ(items, (QStringList{QStringLiteral("Help"), QStringLiteral("About")}));
    QAction* about = form->findChild<QAction*>(QStringLiteral("AboutItem"));
    ASSERT_TRUE(about);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(about).center());
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("Sustain Note v5.0")});
    QPointer<THoldForm> alive(form);
    QPushButton* ok = form->findChild<QPushButton*>(QStringLiteral("OkButton"));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), QStringLiteral("Ok"));
    QTest::mouseClick(ok, Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // The object opens a new one afterwards.
    EXPECT_TRUE(Open());
}

}  // namespace

namespace {

// The form stays open while a track is put in above B and A is moved last:
// each line names its track with that track's own tick, and a tick given
// then goes to the track on its line.
TEST_F(HoldForm, AnOpenFormFollowsTheTracksAndTicksTheTrackOnTheLine)
{
    AddTrack("A");
    AddTrack("B");
    THoldForm* form = Open();
    ASSERT_TRUE(form);
    Toggle(form, 1);
    using Lines_ = std::vector<std::pair<QString, bool>>;
    ASSERT_EQ(Lines(form), (Lines_{{QStringLiteral("A"), true}, {QStringLiteral("B"), false}}));

    InsertTrack(2, *Algo);
    EXPECT_EQ(Lines(form), (Lines_{{"A", true}, {"New", true}, {"B", false}}));
    TakeOut(QStringLiteral("A"), *Algo);
    PutIn(QStringLiteral("A"), Parent, Parent.Children.size(), *Algo);
    EXPECT_EQ(Lines(form), (Lines_{{"New", true}, {"B", false}, {"A", true}}));

    Toggle(form, 0);
    EXPECT_EQ(Lines(form), (Lines_{{"New", false}, {"B", false}, {"A", true}}));
    EXPECT_EQ(Algo->GetTrackChecked(), (std::vector<bool>{false, false, true}));
}

}  // namespace
