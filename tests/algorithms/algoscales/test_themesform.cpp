// "Algorithmic Scales", driven offscreen with mouse clicks through the
// object's EditTMEvent: the modal run is replaced by a script that shows the
// form, works its controls and closes it with "Ok".
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>

#include "datarange.h"
#include "progressionformworld.h"
#include "qtenvironment.h"
#include "runtime/forms/rangemouse.h"
#include "themeparms.h"
#include "themesform.h"

using namespace kvalgoscales;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_algoscalesform"));

// Fixture that opens the scales form on one event through EditTMEvent; Edit runs the given script
// while the form is shown.
class ScalesForm : public ProgressionFormWorld<TThemeParms, TThemeEvent, TThemeForm> {
protected:
    ScalesForm() : ProgressionFormWorld(kScalesTypeID, kScalesFlags) {}
};

}  // namespace

TEST_F(ScalesForm, ScalesArePickedAndTheFirstAndLastReleaseEachOther)
{
    Edit([](TThemeForm& f) {
        // The first click picks Minor into box 0; clicking box 7 and then box 0 again shows that
        // each of the two clears the other.
        Click(f.CCD[0]);
        EXPECT_EQ(f.CCD[0]->text(), QStringLiteral("Minor"));
        Click(f.CCD[7]);
        EXPECT_FALSE(f.CCD[0]->isChecked());
        Click(f.CCD[0]);
        EXPECT_FALSE(f.CCD[7]->isChecked());
    });
    // Only type 0 is left in the list, with Minor's intervals, and box 7 keeps the Minor name it
    // was given.
    EXPECT_EQ(Event->ScaleTypeList, std::vector<uint8_t>{0});
    EXPECT_EQ(Event->ScaleTypes[0].Intervals, (std::vector<uint8_t>{0, 3, 7}));
    EXPECT_EQ(Event->ScaleTypes[7].Name, QStringLiteral("Minor")) << "a group release keeps the pick";
}

TEST_F(ScalesForm, NothingPressedLeavesTheTypeListEmptyAndRightClickSetsTheStart)
{
    Edit([](TThemeForm& f) {
        // Clicking CB1 leaves no box ticked, so the root steps come back as {5}; a right click on
        // CB6 makes 6 the start root.
        Click(f.findChild<QCheckBox*>(QStringLiteral("CB1")));
        Click(f.findChild<QCheckBox*>(QStringLiteral("CB6")), Qt::RightButton);
    });
    EXPECT_TRUE(Event->ScaleTypeList.empty());
    EXPECT_EQ(Event->RootSteps, std::vector<uint8_t>{5}) << "nothing ticked";
    EXPECT_EQ(Event->StartRoot, 6);
}

TEST_F(ScalesForm, AlgorithmicCyclesIsTickedBesideTheDefaultRadioItem)
{
    // Root mode 3 is shown as Algorithmic Cycles ticked beside the Chord Roots radio item, and
    // beat mode 7 is shown as Any Beat.
    Event->RootMode = 3;
    Event->BeatMode = 7;
    Edit([](TThemeForm& f) {
        EXPECT_TRUE(f.AlgorithmicCycles1->isChecked());
        EXPECT_TRUE(f.ChordRoots1->isChecked());
        EXPECT_TRUE(f.AnyBeat->isChecked());
        // Choosing Algorithmic Roots stores root mode 2, but no radio item clears the Algorithmic
        // Cycles tick.
        f.AlgorithmicRoots1->trigger();
        EXPECT_TRUE(f.AlgorithmicCycles1->isChecked()) << "no radio item clears it";
    });
    EXPECT_EQ(Event->RootMode, 2);
    EXPECT_EQ(Event->BeatMode, 7) << "shown as any beat, stored once chosen";
    // Only an explicit choice of Any Beat stores beat mode 0.
    Edit([](TThemeForm& f) { f.AnyBeat->trigger(); });
    EXPECT_EQ(Event->BeatMode, 0);
}

TEST_F(ScalesForm, TheRangeWritesTheMinimumScaleDuration)
{
    Edit([](TThemeForm& f) {
        ShowPageOf(f.DataRange3);
        // A drag over 3 to 9 and a click at 6 set the low, high and start of the minimum scale
        // duration.
        dragRange(f.DataRange3, 3, 9);
        clickStart(f.DataRange3, 6);
    });
    EXPECT_EQ(std::vector<int>({Event->ScaleDurationLow, Event->ScaleDurationHigh, Event->ScaleDurationStart}),
              std::vector<int>({3, 9, 6}));
}

// Re-weighted roots and scale types and a typed name are in the event
// however the form is closed.
TEST_F(ScalesForm, EveryWayOfClosingWritesTheFormBack)
{
    // The event is reset before each way of closing, so every pass starts from the same state.
    for (Closing how : kEveryClosing) {
        Event->Name = QStringLiteral("Scale 1");
        Event->RootSteps = {1};
        Event->ScaleTypeList.clear();
        Edit(
            [](TThemeForm& f) {
                // Raising SB1 once adds one root step, and ticking box 2 and raising its weight
                // twice leaves type 2 in the list three times.
                RaiseWeight(f.findChild<QScrollBar*>(QStringLiteral("SB1")));
                Click(f.CCD[2]);
                RaiseWeight(f.findChild<QScrollBar*>(QStringLiteral("CCDSB3")), 2);
                f.EventName->setFocus();
                f.EventName->selectAll();
                QTest::keyClicks(f.EventName, QStringLiteral("Bridge"));
            },
            how);
        EXPECT_EQ(Event->RootSteps, (std::vector<uint8_t>{1, 1})) << NameOf(how);
        EXPECT_EQ(Event->ScaleTypeList, (std::vector<uint8_t>{2, 2, 2})) << NameOf(how);
        EXPECT_EQ(Event->Name, QStringLiteral("Bridge")) << NameOf(how);
    }
}
