// The controller track's window: what it shows of a new track, what the
// controller and channel boxes, "Reset", the range control and the bars
// write into the selected lane, the cut of the time grid to tens, the mode
// panel's cycle, and that edits mark the composition changed.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTest>
#include <algorithm>
#include <cstdlib>

#include "controllerform.h"
#include "controllerworld.h"
#include "datarange.h"
#include "fakemusicobject.h"
#include "kvmessages.h"
#include "modeframe.h"
#include "qtenvironment.h"
#include "runtime/forms/rangemouse.h"

namespace {

using namespace controllertest;

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_controllerform"));

// Track sits under Node, which Root adopts, so an edit made in the form is counted as a signal at
// Root.
struct ControllerFormFixture : ::testing::Test {
    Probe Track;
    FakeMusicObject Root;
    FakeMusicObject Node{&Track};
    KVRecordingSink Sink;
    // Holds the sink that was in place before the test; TearDown restores it so later tests keep
    // theirs.
    KVMessageSink* OldSink = nullptr;

    void SetUp() override
    {
        // Messages such as the About text go to Sink while the test runs.
        OldSink = kvSetMessageSink(&Sink);
        Root.Adopt(Node);
        // The track reports its changes through Node.
        Track.SetOwner(&Node);
    }
    void TearDown() override { kvSetMessageSink(OldSink); }

    TTrackParmsForm* Open()
    {
        Track.ShowEditor();
        // This is null when the editor is not a TTrackParmsForm, which the first test asserts
        // against.
        return qobject_cast<TTrackParmsForm*>(Track.EditorForm.data());
    }
    // Counts the contents-changed signals that reached the root.
    int ContentsChanges() const { return Root.CountSignals(TAMOCodes::amoContentsChanged); }
};

// The tab bar takes the arrow keys, as a user steps through the tabs.
void selectTab(TTrackParmsForm* form, int index)
{
    // Each key press moves one tab, so the loops end at index, and the form reacts as it does to a
    // user rather than to a set index.
    QTabBar* tabs = form->ParmTabs;
    while (tabs->currentIndex() < index)
        QTest::keyClick(tabs, Qt::Key_Right);
    while (tabs->currentIndex() > index)
        QTest::keyClick(tabs, Qt::Key_Left);
}

// Down arrows on the closed box, item by item, as a user picks with the keys.
void chooseItem(QComboBox* box, int item)
{
    // It never steps back, so it serves only while the box is before item.
    while (box->currentIndex() < item)
        QTest::keyClick(box, Qt::Key_Down);
}

void moveBarTo(QSlider* bar, int position)
{
    // Starting from the minimum, Right steps until the bar reaches or passes position.
    QTest::keyClick(bar, Qt::Key_Home);
    while (bar->value() < position)
        QTest::keyClick(bar, Qt::Key_Right);
}

// Drags the bar's handle to the pixel that stands for `value`.
void dragBarTo(QSlider* bar, int value)
{
    // The option is filled as the slider fills its own, so the style returns the same handle and
    // groove the slider draws.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->value();
    option.sliderValue = bar->value();
    option.upsideDown = bar->invertedAppearance();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, bar);
    // The handle's left edge moves over span pixels, and sliderValueFromPosition maps that range
    // onto minimum..maximum.
    const int span = groove.width() - handle.width();
    // The pixel whose value comes nearest: not every value has one.
    int best = 0;
    for (int p = 0; p <= span; ++p)
        if (std::abs(QStyle::sliderValueFromPosition(bar->minimum(), bar->maximum(), p, span) - value) <
            std::abs(QStyle::sliderValueFromPosition(bar->minimum(), bar->maximum(), best, span) - value))
            best = p;
    // This is where the handle's centre must land for the chosen pixel, since the press is made at
    // the centre.
    const int x = groove.x() + best + handle.width() / 2;
    // Pressing on the handle starts a drag instead of a page step.
    QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
    QTest::mouseMove(bar, QPoint(x, handle.center().y()));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(x, handle.center().y()));
}

QColor silver() { return QColor(0xC0, 0xC0, 0xC0); }
QColor grey() { return QColor(0x80, 0x80, 0x80); }
QColor red() { return QColor(0xFF, 0, 0); }

TEST_F(ControllerFormFixture, ANewTrackShowsEveryLaneWithoutControllerOrChannel)
{
    TTrackParmsForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("MIDI Controllers"));
    // The window is 105 pixels taller than the parameter group.
    EXPECT_EQ(form->height(), form->GroupBox2->height() + 105);
    EXPECT_EQ(form->GroupBox2->title(), QStringLiteral("Controller Parameters"));
    ASSERT_EQ(form->ParmTabs->count(), 8);
    for (int i = 0; i < 8; ++i) {
        selectTab(form, i);
        EXPECT_EQ(form->ParmTabs->tabText(i), QStringLiteral("Ctrl %1").arg(i + 1));
        TDataRange* r = form->DataRange;
        // A new lane shows range 0..127 with low, high and start 0, which are its default fields
        // and not its set ones.
        EXPECT_EQ((std::vector<int>{r->Min, r->Max, r->Low, r->High, r->Start}), (std::vector<int>{0, 127, 0, 0, 0}))
            << i;
        EXPECT_EQ(form->LimitBar->value(), 100);
        EXPECT_EQ(form->ChangeLabel->text(), QStringLiteral("100%"));
        EXPECT_EQ(form->DensityBar->value(), 100);
        EXPECT_EQ(form->DensityLabel->text(), QStringLiteral("100%"));
        EXPECT_EQ(form->QuantaBar->value(), 960);
        EXPECT_EQ(form->QuantaLabel->text(), QStringLiteral("960"));
        // No choice is shown, although the track tests find that a new lane holds ControllerIndex
        // 0.
        EXPECT_EQ(form->ControllerBox->currentIndex(), -1) << i;
        EXPECT_EQ(form->ChannelBox->currentIndex(), -1) << i;
    }
    EXPECT_EQ(form->ControllerBox->placeholderText(), QStringLiteral("Controller"));
    EXPECT_EQ(form->ChannelBox->placeholderText(), QStringLiteral("MIDI Ch."));
    EXPECT_EQ(form->ControllerBox->toolTip(), QStringLiteral("Select MIDI Controller"));
    EXPECT_EQ(form->ChannelBox->toolTip(), QStringLiteral("Select MIDI channel"));
    EXPECT_EQ(form->ControllerBox->count(), 20);
    EXPECT_EQ(form->ControllerBox->itemText(19), QStringLiteral("Phaser Depth"));
    EXPECT_EQ(form->ChannelBox->itemText(15), QStringLiteral("16"));
    EXPECT_EQ(form->PanelColor(), silver());
    EXPECT_TRUE(form->CmpMode1->isChecked());
    EXPECT_FALSE(form->CmpMode3->isVisible()) << "Arrange is hidden";
    EXPECT_FALSE(form->Options1->isVisible());
    EXPECT_EQ(ContentsChanges(), 0) << "showing is no edit";
    // About sends one message, which Sink catches.
    form->About1->trigger();
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("MIDI Controller Component v5.0")});
    form->close();
}

TEST_F(ControllerFormFixture, MainVolumeOnALaneWithoutChannelTakesChannelOne)
{
    TTrackParmsForm* form = Open();
    selectTab(form, 2);
    // Picking Main Volume gives the lane status 0xB0 and number 7, plus channel 0, which the box
    // shows as 1.
    chooseItem(form->ControllerBox, 6);
    EXPECT_EQ(form->ControllerBox->currentText(), QStringLiteral("Main Volume"));
    EXPECT_EQ(form->ChannelBox->currentText(), QStringLiteral("1"));
    const TLaneRecord& lane = *Track.Lane(2);
    EXPECT_EQ((std::vector<int>{lane.ControllerIndex, lane.StatusByte, lane.ControllerNumber, lane.Channel}),
              (std::vector<int>{6, 0xB0, 7, 0}));
    EXPECT_GT(ContentsChanges(), 0);
    EXPECT_EQ(Track.Lane(0)->StatusByte, 0) << "other lanes stay";

    // From "1", two Down presses reach item 2, shown as 3 and stored as channel 2.
    chooseItem(form->ChannelBox, 2);
    EXPECT_EQ(lane.Channel, 2);
    // Leaving the tab and coming back makes the form fill the boxes again from the lane.
    selectTab(form, 0);
    selectTab(form, 2);
    EXPECT_EQ(form->ChannelBox->currentText(), QStringLiteral("3")) << "the lane shows its channel";
    form->close();
}

TEST_F(ControllerFormFixture, ResetStopsTheLaneAndEmptiesTheBoxes)
{
    TTrackParmsForm* form = Open();
    chooseItem(form->ControllerBox, 3);
    // Reset comes after item 3 was chosen on lane 0.
    QTest::mouseClick(form->ResetBtn, Qt::LeftButton);
    EXPECT_EQ(Track.Lane(0)->ControllerIndex, -1);
    EXPECT_EQ(Track.Lane(0)->StatusByte, 0);
    // A round trip to tab 1 reloads the boxes from lane 0.
    selectTab(form, 1);
    selectTab(form, 0);
    EXPECT_EQ(form->ControllerBox->currentIndex(), -1);
    EXPECT_EQ(form->ChannelBox->currentIndex(), -1);
    form->close();
}

TEST_F(ControllerFormFixture, TheBarsAndTheRangeWriteTheSelectedLane)
{
    TTrackParmsForm* form = Open();
    selectTab(form, 4);
    dragRange(form->DataRange, 20, 90);  // from 0..0 the low end stays at 0
    // The second drag sets both ends now that the range is open.
    dragRange(form->DataRange, 20, 90);
    clickStart(form->DataRange, 50);
    moveBarTo(form->LimitBar, 30);
    moveBarTo(form->DensityBar, 75);
    const TLaneRecord& lane = *Track.Lane(4);
    // Each end is written to the set, default and working fields alike.
    EXPECT_EQ((std::vector<int>{lane.SetLow, lane.DefaultLow, lane.Low, lane.SetHigh, lane.DefaultHigh, lane.High}),
              (std::vector<int>{20, 20, 20, 90, 90, 90}));
    // The start goes to the set and default fields only.
    EXPECT_EQ((std::vector<int>{lane.SetStart, lane.DefaultStart}), (std::vector<int>{50, 50}));
    EXPECT_EQ((std::vector<int>{lane.SetChangeLimit, lane.DefaultChangeLimit, lane.ChangeLimit}),
              (std::vector<int>{30, 30, 30}));
    EXPECT_EQ(form->ChangeLabel->text(), QStringLiteral("30%"));
    EXPECT_EQ(lane.Density, 75);
    EXPECT_EQ(form->DensityLabel->text(), QStringLiteral("75%"));
    EXPECT_EQ(Track.Lane(3)->DefaultHigh, 0) << "the lane before stays";
    form->close();
}

TEST_F(ControllerFormFixture, TheTimeGridIsCutDownToTens)
{
    TTrackParmsForm* form = Open();
    // A wider form gives the bar more pixels, so one lands near 245; the wait lets the new width
    // take effect.
    form->resize(900, form->height());
    QTest::qWait(1);
    QSignalSpy moves(form->QuantaBar, &QSlider::valueChanged);
    // 245 lies between grid steps, so the test can see it cut to 240.
    dragBarTo(form->QuantaBar, 245);
    ASSERT_FALSE(moves.isEmpty());
    // The form's handler runs before the spy and moves the bar on at once,
    // so the spy hears the cut position first and the dragged one after it.
    QList<int> seen;
    for (const QList<QVariant>& move : moves)
        seen << move.first().toInt();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int v) { return v > 240 && v < 250; }))
        << "the drag left the bar between 240 and 250";
    // The value is cut down to tens, not rounded: 245 becomes 240, not 250.
    EXPECT_EQ(form->QuantaBar->value(), 240);
    EXPECT_EQ(form->QuantaLabel->text(), QStringLiteral("240"));
    EXPECT_EQ(Track.Lane(0)->Quanta, 240);
    // With the keys it moves in tens as well.
    QTest::keyClick(form->QuantaBar, Qt::Key_Home);
    QTest::keyClick(form->QuantaBar, Qt::Key_Right);
    EXPECT_EQ(Track.Lane(0)->Quanta, 20);
    EXPECT_EQ(form->QuantaLabel->text(), QStringLiteral("20"));
    form->close();
}

TEST_F(ControllerFormFixture, ThePanelStepsEraseMergeIgnoreAndBack)
{
    TTrackParmsForm* form = Open();
    struct Step {
        TAbstrParameters::CompMode mode;
        QColor colour;
        QAction* item;
    } steps[] = {
        {TAbstrParameters::cmMerge, grey(), form->CmpMode2},
        {TAbstrParameters::cmOff, red(), form->CmpMode4},
        {TAbstrParameters::cmReplace, silver(), form->CmpMode1},
    };
    for (const Step& s : steps) {
        // Each click moves the mode on one step, from Replace to Merge to Ignore and back to
        // Replace, and the colour follows.
        QTest::mouseClick(form->CmpModePanel, Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(Track.GetCompositionMode(), s.mode);
        EXPECT_EQ(form->PanelColor(), s.colour);
        EXPECT_TRUE(s.item->isChecked());
    }
    // Arrange is reached only from the menu.
    form->CmpMode3->trigger();
    EXPECT_EQ(Track.GetCompositionMode(), TAbstrParameters::cmArrange);
    EXPECT_EQ(form->PanelColor(), QColor(0xFF, 0xFF, 0)) << "yellow";
    QTest::mouseClick(form->CmpModePanel, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(Track.GetCompositionMode(), TAbstrParameters::cmArrange) << "a yellow panel does not step";
    form->close();
}

TEST_F(ControllerFormFixture, ClosingFreesTheFormAndTheNextOneShowsTheTrack)
{
    TTrackParmsForm* form = Open();
    QPointer<TTrackParmsForm> first(form);
    // Okay closes the form and posts its deletion; sending the posted deletes frees it at once.
    QTest::mouseClick(form->OkayBtn, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The guarded pointer turns null once the form is gone.
    EXPECT_TRUE(first.isNull());
    // A second Open makes a new form for the same track.
    TTrackParmsForm* second = Open();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    second->close();
}

}  // namespace

// The value the mouse last passed over on the range control goes when
// another lane's tab is clicked, though the lanes' limits and values are
// alike: it is not left drawn over the next lane's labels.
TEST_F(ControllerFormFixture, AnotherLaneLeavesNoValueUnderTheMouseOnTheRangeControl)
{
    TTrackParmsForm* form = Open();
    // Hover drawing needs the window on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    TDataRange* range = form->DataRange;
    QTabBar* tabs = form->ParmTabs;
    // Three moves, ending back at tab 0, each starting from a tab that shows a hover value.
    for (const auto& [from, to] : {std::pair{0, 1}, std::pair{1, 5}, std::pair{5, 0}}) {
        SCOPED_TRACE(std::to_string(from) + " to " + std::to_string(to));
        // The tab is clicked at its centre, as a user would, rather than set by index.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(from).center());
        ASSERT_EQ(tabs->currentIndex(), from);
        // With the mouse over value 60, the value is shown and pixels are drawn for it.
        hoverRange(range, 60);
        ASSERT_EQ(range->HoverValue(), QStringLiteral("60"));
        ASSERT_GT(hoverPixels(range), 0) << "drawn while the mouse is over it";
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(to).center());
        ASSERT_EQ(tabs->currentIndex(), to);
        // Lets the repaint run before the pixels are counted.
        QCoreApplication::processEvents();
        // After the tab change, no pixels of the hover value remain and no value is held.
        EXPECT_EQ(hoverPixels(range), 0);
        EXPECT_EQ(range->HoverValue(), QString());
    }
    form->close();
}
