// "Chord Progressions", driven offscreen with mouse clicks through the
// object's EditTMEvent: the modal run is replaced by a script that shows the
// form, works its controls and closes it with "Ok".
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QToolButton>

#include "kvweightedchoices.h"
#include "datarange.h"
#include "progressionformworld.h"
#include "qtenvironment.h"
#include "runtime/forms/rangemouse.h"
#include "themeparms.h"
#include "themesform.h"

using namespace kvmixedchords;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_mixedchordsform"));

// Fixture whose parent holds two tracks, Bass and Piano. Each Edit call runs a script against the
// form and then closes it.
class ChordsForm : public ProgressionFormWorld<TThemeParms, TThemeEvent, TThemeForm> {
protected:
    ChordsForm() : ProgressionFormWorld(kChordsTypeID, kChordsFlags, {"Bass", "Piano"}) {}

    template <class T>
    static T* Child(QWidget& form, const QString& name)
    {
        // A missing child is reported as a failure by name, but the null pointer is still
        // returned.
        T* w = form.findChild<T*>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    static void Click(QWidget& form, const QString& name, Qt::MouseButton button = Qt::LeftButton)
    {
        // Looks the control up by name and clicks it with the given button.
        ProgressionFormWorld::Click(Child<QWidget>(form, name), button);
    }
};

}  // namespace

// A list only looked at stays as the event holds it; one the user changed
// is written in row order.
TEST_F(ChordsForm, WeightsShowAsBarsAndCloseInRowOrder)
{
    Event->RootSteps = {5, 5, 1};
    const std::vector<uint8_t> cadences = Event->CadenceList;
    Edit([](TThemeForm& f) {
        EXPECT_TRUE(Child<QCheckBox>(f, "CB5")->isChecked());
        // A root's weight is how often it appears in RootSteps, so 5 appearing twice shows as 2.
        EXPECT_EQ(Child<QScrollBar>(f, "SB5")->value(), 2);
        EXPECT_EQ(Child<QLabel>(f, "L5")->text(), QStringLiteral("2"));
        EXPECT_TRUE(Child<QCheckBox>(f, "CB1")->isChecked());
        EXPECT_EQ(Child<QScrollBar>(f, "SB1")->value(), 1);
        EXPECT_FALSE(Child<QCheckBox>(f, "CB0")->isChecked());
    });
    EXPECT_EQ(Event->RootSteps, (std::vector<uint8_t>{5, 5, 1}));

    Edit([](TThemeForm& f) { Click(f, "CB2"); });
    // Once anything changes, the list is rebuilt in row order with each row repeated by its
    // weight.
    EXPECT_EQ(Event->RootSteps, (std::vector<uint8_t>{1, 2, 5, 5}));

    Edit([](TThemeForm& f) {
        Click(f, "CB1");
        Click(f, "CB2");
        Click(f, "CB5");
    });
    // When nothing is ticked the list falls back to a single 5.
    EXPECT_EQ(Event->RootSteps, std::vector<uint8_t>{5}) << "nothing ticked";
    EXPECT_EQ(Event->CadenceList, cadences) << "not touched";
}

TEST_F(ChordsForm, AChordPickedAndReleasedLeavesItsTypeEmpty)
{
    Edit([this](TThemeForm& f) {
        Click(f, "CCD2");
        // CCD buttons are numbered from 1 while slots start at 0, so CCD2 fills slot 1 with the
        // type picked from the database.
        EXPECT_EQ(f.CCD[1]->text(), QStringLiteral("Minor"));
        EXPECT_EQ(Event->ChordTypes[1].Intervals, (std::vector<uint8_t>{0, 3, 7}));
        Click(f, "CCD3");
        Click(f, "CCD2");
    });
    // Clicking CCD2 a second time releases it and empties slot 1 without asking the database.
    EXPECT_EQ(DB.Picks, 2) << "a release asks nothing";
    EXPECT_TRUE(Event->ChordTypes[1].Name.isEmpty());
    EXPECT_TRUE(Event->ChordTypes[1].Intervals.empty());
    EXPECT_EQ(Event->ChordTypeList, std::vector<uint8_t>{2});
    // An empty slot's button shows five spaces.
    Edit([](TThemeForm& f) { EXPECT_EQ(f.CCD[1]->text(), QStringLiteral("     ")); });
}

TEST_F(ChordsForm, TheFirstAndLastButtonsReleaseEachOther)
{
    Edit([this](TThemeForm& f) {
        EXPECT_TRUE(f.CD[0]->isChecked()) << "CadenceList [0]";
        // CD8 unchecks CD1, and its click loads a two-chord cadence into slot 7.
        Click(f, "CD8");
        EXPECT_FALSE(f.CD[0]->isChecked());
        EXPECT_EQ(f.CD[7]->text(), QStringLiteral("Perfect"));
        EXPECT_EQ(Event->Cadences[7].Count, 2);
        Click(f, "CD1");
        EXPECT_FALSE(f.CD[7]->isChecked());
        // Unchecking CD8 through the group is not a click, so its caption and entry stay.
        EXPECT_EQ(f.CD[7]->text(), QStringLiteral("Perfect")) << "a group release is no click";
    });
    EXPECT_EQ(Event->CadenceList, std::vector<uint8_t>{0});
    EXPECT_EQ(Event->Cadences[7].Name, QStringLiteral("Perfect")) << "the entry stays";
}

TEST_F(ChordsForm, ARightClickMakesTheStartRoot)
{
    Edit([](TThemeForm& f) { Click(f, "CB3", Qt::RightButton); });
    EXPECT_EQ(Event->StartRoot, 3);
    Edit([](TThemeForm& f) {
        // The start root's box is marked by its filled background.
        EXPECT_TRUE(Child<QCheckBox>(f, "CB3")->autoFillBackground());
        EXPECT_FALSE(Child<QCheckBox>(f, "CB1")->autoFillBackground());
        EXPECT_FALSE(Child<QCheckBox>(f, "CB3")->isChecked()) << "a right click ticks nothing";
    });
}

TEST_F(ChordsForm, MenusSetTheModesAndTheCadenceTracks)
{
    Edit([](TThemeForm& f) {
        EXPECT_TRUE(f.RootCycles1->isChecked());
        EXPECT_TRUE(f.AnyBeat->isChecked());
        f.ChordRoots1->trigger();
        f.StrongBeat->trigger();
        const QList<QAction*> tracks = f.CadenceTracks->actions();
        ASSERT_EQ(tracks.size(), 2);
        EXPECT_EQ(tracks[1]->text(), QStringLiteral("Piano"));
        EXPECT_TRUE(tracks[1]->isChecked());
        tracks[1]->trigger();
        // Triggering the submenu's own action leaves every track flag as it was.
        f.CadenceTracks->menuAction()->trigger();
    });
    EXPECT_EQ(Event->RootMode, 0);
    EXPECT_EQ(Event->BeatMode, 2);
    EXPECT_EQ(Event->CadenceTrackFlags, std::vector<bool>({true, false})) << "the menu title toggles nothing";
}

TEST_F(ChordsForm, RandomDrawsTheRootWeightsFromTheObjectsGenerator)
{
    TThemeParms twin(&Factory, kChordsTypeID, kChordsFlags);
    Algo.KVRandomSeed(12345);
    // Both objects share a seed, so the twin repeats the form's draws in the same order.
    twin.KVRandomSeed(12345);
    std::vector<uint8_t> expected;
    for (int row = 0; row < 8; ++row)
        if (twin.KVRandom() > kvplugin::kRootRandomThresholds[size_t(row)])
            expected.insert(expected.end(), size_t(twin.KVRandom(19) + 1), uint8_t(row));
    if (expected.empty())
        expected = {5};
    Edit([](TThemeForm& f) { QTest::mouseClick(f.Random, Qt::LeftButton); });
    EXPECT_EQ(Event->RootSteps, expected);
}

TEST_F(ChordsForm, EachRangeWritesItsLowHighAndStartIntoTheEvent)
{
    struct Case {
        const char* name;
        int low, high, start;
        int16_t TThemeEvent::*Low;
        int16_t TThemeEvent::*High;
        int16_t TThemeEvent::*Start;
    };
    const Case cases[] = {
        {"DataRange3", 2, 6, 5, &TThemeEvent::ChordDurationLow, &TThemeEvent::ChordDurationHigh,
         &TThemeEvent::ChordDurationStart},
        {"DataRange1", -3, 5, 1, &TThemeEvent::PhraseModifierLow, &TThemeEvent::PhraseModifierHigh,
         &TThemeEvent::PhraseModifierStart},
        {"DataRange2", 1, 9, 7, &TThemeEvent::CadenceDurationLow, &TThemeEvent::CadenceDurationHigh,
         &TThemeEvent::CadenceDurationStart},
    };
    for (const Case& c : cases) {
        Edit([&c](TThemeForm& f) {
            auto* range = Child<TDataRange>(f, c.name);
            // The range's page is shown first, so its geometry can take mouse drags and clicks.
            ShowPageOf(range);
            dragRange(range, c.low, c.high);
            clickStart(range, c.start);
        });
        // The member pointers choose which three event fields the case expects to hold its low,
        // high and start.
        EXPECT_EQ(std::vector<int>({Event->*c.Low, Event->*c.High, Event->*c.Start}),
                  std::vector<int>({c.low, c.high, c.start}))
            << c.name;
    }
}

// Re-weighted roots, chord types and cadences and a typed name are in the
// event however the form is closed.
TEST_F(ChordsForm, EveryWayOfClosingWritesTheFormBack)
{
    for (Closing how : kEveryClosing) {
        // The event is reset on each pass, so each closing is checked against the same starting
        // values.
        Event->Name = QStringLiteral("Chords 1");
        Event->RootSteps = {5};
        Event->ChordTypeList.clear();
        Event->CadenceList = {0};
        Edit(
            [](TThemeForm& f) {
                RaiseWeight(Child<QScrollBar>(f, "SB5"), 2);
                Click(f, "CCD5");
                RaiseWeight(Child<QScrollBar>(f, "CCDSB5"));
                RaiseWeight(Child<QScrollBar>(f, "CDSB1"));
                f.EventName->setFocus();
                f.EventName->selectAll();
                QTest::keyClicks(f.EventName, QStringLiteral("Verse"));
            },
            how);
        // Two raises take root 5 from weight 1 to 3. The ticked CCD5 (slot 4) with one raise gives
        // two 4s, and one raise on CDSB1 gives two 0s.
        EXPECT_EQ(Event->RootSteps, (std::vector<uint8_t>{5, 5, 5})) << NameOf(how);
        EXPECT_EQ(Event->ChordTypeList, (std::vector<uint8_t>{4, 4})) << NameOf(how);
        EXPECT_EQ(Event->CadenceList, (std::vector<uint8_t>{0, 0})) << NameOf(how);
        EXPECT_EQ(Event->Name, QStringLiteral("Verse")) << NameOf(how);
    }
}
