// The note track's settings window: what it shows of a track, what each
// control writes (the Set and Default fields together), the mode panel's
// colours and cycle, the rhythm string, that edits mark the composition
// changed, and that it frees itself and closes with its track.
#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

#include "datarange.h"
#include "fakemusicobject.h"
#include "kvmessages.h"
#include "qtenvironment.h"
#include "runtime/forms/rangemouse.h"
#include "modeframe.h"
#include "trackform.h"
#include "trackworld.h"

namespace {

using namespace tracktest;

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_trackform"));

// Makes the protected EditorForm reachable from the fixture and the tests.
class FormProbe : public Probe {
public:
    using Probe::EditorForm;
};

// A track in a composition tree, its window open.
struct TrackFormFixture : ::testing::Test {
    FormProbe Track;
    FakeMusicObject Root;
    // Node wraps the track so it can sit in the tree under Root.
    FakeMusicObject Node{&Track};
    // Collects the messages the form posts, such as the About text.
    KVRecordingSink Sink;
    // Holds the sink installed before SetUp, which TearDown puts back.
    KVMessageSink* OldSink = nullptr;

    // Routes messages into Sink, names the tree and makes Node the track's owner, so the window
    // title can use Node's name.
    void SetUp() override
    {
        OldSink = kvSetMessageSink(&Sink);
        Root.Name = QStringLiteral("Song");
        Node.Name = QStringLiteral("Track 1");
        Root.Adopt(Node);
        Track.SetOwner(&Node);
    }
    // Restores the earlier sink before Sink is destroyed with the fixture.
    void TearDown() override { kvSetMessageSink(OldSink); }

    // Returns null if the editor is missing or is not a TTrackParmsForm.
    TTrackParmsForm* Open()
    {
        Track.ShowEditor();
        return qobject_cast<TTrackParmsForm*>(Track.EditorForm.data());
    }
    // Index with the tv constants. The reference points into the track's own variable, so it sees
    // later edits.
    TVariablePropertiesEx& Var(int index) { return *Track.Variables[size_t(index)]; }
    // Counts amoContentsChanged signals reaching Root; this is how an edit in the form shows that
    // it marked the composition changed.
    int ContentsChanges() const { return Root.CountSignals(TAMOCodes::amoContentsChanged); }
};

// The tab bar takes the arrow keys, as a user steps through the tabs.
void selectTab(TTrackParmsForm* form, int index)
{
    // Steps one tab per key press in the needed direction until the index matches.
    QTabBar* tabs = form->ParmTabs;
    while (tabs->currentIndex() < index)
        QTest::keyClick(tabs, Qt::Key_Right);
    while (tabs->currentIndex() > index)
        QTest::keyClick(tabs, Qt::Key_Left);
}

void moveBarTo(QSlider* bar, int position)
{
    // Home comes first so the position is absolute. The 35% check later shows that each Right step
    // moves the bar by one.
    QTest::keyClick(bar, Qt::Key_Home);
    for (int i = 0; i < position; ++i)
        QTest::keyClick(bar, Qt::Key_Right);
}

// The panel colour for the first composition mode.
QColor silver() { return QColor(192, 192, 192); }

}  // namespace

TEST_F(TrackFormFixture, ANewTrackShowsItsNameTwelveTabsAndThePitchRange)
{
    TTrackParmsForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Track 1 Composition Parameters"));
    EXPECT_EQ(form->height(), 143 + 78 + 61 + 108);
    const char* names[] = {"Pitch",    "Voice Count", "Chordal Intervals", "Volume",
                           "Accent",   "Release",     "Key Pressure",      "Duration",
                           "Multiplier", "Articulation", "Humanize",       "Probability"};
    ASSERT_EQ(form->ParmTabs->count(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(form->ParmTabs->tabText(i), QString::fromLatin1(names[i]));
    EXPECT_EQ(form->ParmTabs->currentIndex(), 0);
    // A new track's pitch range spans 0 to 127, with low 48, high 72 and start 64.
    TDataRange* r = form->DataRange;
    EXPECT_TRUE(r->IsPitch);
    EXPECT_EQ((std::vector<int>{r->Min, r->Max, r->Low, r->High, r->Start}),
              (std::vector<int>{0, 127, 48, 72, 64}));
    // The change limit starts at 100 percent.
    EXPECT_EQ(form->LimitBar->value(), 100);
    EXPECT_EQ(form->ChangeLabel->text(), QStringLiteral("100%"));
    EXPECT_EQ(form->PanelColor(), silver());
    EXPECT_TRUE(form->CmpMode1->isChecked());
    EXPECT_TRUE(form->Extend->isChecked());
    EXPECT_TRUE(form->BlockChord->isChecked());
    EXPECT_TRUE(form->Standard1->isChecked());
    // Attack Sustain is hidden in this state.
    EXPECT_FALSE(form->AttackSustain->isVisible());
    EXPECT_EQ(form->PitchSourceItems->checkedId(), int(psScale));
    EXPECT_EQ(ContentsChanges(), 0) << "showing is no edit";
    form->close();
}

TEST_F(TrackFormFixture, MenuTextsAreTheTracksOwn)
{
    TTrackParmsForm* form = Open();
    const std::vector<std::pair<QAction*, const char*>> items = {
        {form->CmpMode1, "Compose w Erase"},   {form->CmpMode2, "Compose w Merge"},
        {form->CmpMode3, "Arrange"},           {form->CmpMode4, "Ignore"},
        {form->Extend, "Extend Range"},        {form->Transpose, "Transpose into Range"},
        {form->Wrap, "Wrap into Range"},       {form->Delete, "Delete outliers"},
        {form->AttackSustain, "Attack Sustain"}, {form->Standard1, "Use Voice Spacing Variable"},
        {form->BlockChord1, "Closed - Root Postion"}, {form->BlockChord21, "Open - Root Position"},
        {form->BlockChord, "Block Chord"},     {form->ArpFrom, "Arpeggiate Chords Forward"},
        {form->ArpTo, "Arpeggiate Chord Backward"}, {form->UseGeneratedChords1, "Use Generated Chords"},
        {form->Help1, "Help"},                 {form->About1, "About"},
    };
    for (const auto& [action, text] : items)
        EXPECT_EQ(action->text(), QString::fromLatin1(text));
    const char* sources[] = {"Chord", "Scale", "All Pitches", "Chord w Scale on weak beat",
                             "Chord w All on weak beat", "Scale w All on weak beat"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(form->PitchSourceItems->button(i)->text(), QString::fromLatin1(sources[i]));
    // About posts its text through the message sink rather than showing it in the form.
    form->About1->trigger();
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("Track Component v5.0")});
    form->close();
}

TEST_F(TrackFormFixture, DraggingTheVolumeRangeWritesVolumeOnly)
{
    TTrackParmsForm* form = Open();
    // Copied by value, so the pitch fields after the drag can be compared with those before it.
    const TVariablePropertiesEx pitchBefore = Var(tvPitch);
    // On the Volume tab the range control is not in pitch mode.
    selectTab(form, tvVolume);
    EXPECT_FALSE(form->DataRange->IsPitch);
    // One drag writes the Set, Default and current values together for both low and high, and
    // raises exactly one contents change.
    dragRange(form->DataRange, 40, 100);
    const TVariablePropertiesEx& v = Var(tvVolume);
    EXPECT_EQ((std::vector<int>{v.SetLow, v.DefaultLow, v.Low}), (std::vector<int>{40, 40, 40}));
    EXPECT_EQ((std::vector<int>{v.SetHigh, v.DefaultHigh, v.High}), (std::vector<int>{100, 100, 100}));
    EXPECT_EQ(Var(tvPitch).SetLow, pitchBefore.SetLow);
    EXPECT_EQ(Var(tvPitch).DefaultHigh, pitchBefore.DefaultHigh);
    EXPECT_EQ(ContentsChanges(), 1);

    const int value = v.Value;
    // Clicking the start sets only SetStart and DefaultStart. Because v is a reference, it shows
    // the track's live values.
    clickStart(form->DataRange, 70);
    EXPECT_EQ(v.SetStart, 70);
    EXPECT_EQ(v.DefaultStart, 70);
    EXPECT_EQ(v.Value, value) << "the value is not touched";
    form->close();
}

TEST_F(TrackFormFixture, TheLimitBarBelongsToItsTab)
{
    TTrackParmsForm* form = Open();
    selectTab(form, tvVolume);
    // The bar's value shows as a percentage and is written to all three limit fields of the
    // selected variable.
    moveBarTo(form->LimitBar, 35);
    EXPECT_EQ(form->ChangeLabel->text(), QStringLiteral("35%"));
    EXPECT_EQ((std::vector<int>{Var(tvVolume).SetChangeLimit, Var(tvVolume).DefaultChangeLimit,
                                Var(tvVolume).ChangeLimit}),
              (std::vector<int>{35, 35, 35}));
    // Another tab shows its own limit, here Accent's untouched 100, and coming back restores 35.
    selectTab(form, tvAccent);
    EXPECT_EQ(form->ChangeLabel->text(), QStringLiteral("100%"));
    EXPECT_EQ(Var(tvAccent).DefaultChangeLimit, 100);
    selectTab(form, tvVolume);
    EXPECT_EQ(form->ChangeLabel->text(), QStringLiteral("35%"));
    form->close();
}

TEST_F(TrackFormFixture, TheRhythmEditTakesDigitsAndR)
{
    TTrackParmsForm* form = Open();
    // Only digits and R get in: the a, the space and the % are dropped.
    QTest::keyClicks(form->RhythmTxt, "12a R%");
    EXPECT_EQ(form->RhythmTxt->text(), QStringLiteral("12R"));
    EXPECT_EQ(Track.RhythmText, QStringLiteral("12R"));
    // Trace: the cursor moves to 12|R, r goes in as a third character, and two Backspaces remove
    // it and the 2, leaving 1R.
    QTest::keyClick(form->RhythmTxt, Qt::Key_Left);
    QTest::keyClicks(form->RhythmTxt, "r");
    QTest::keyClick(form->RhythmTxt, Qt::Key_Backspace);
    QTest::keyClick(form->RhythmTxt, Qt::Key_Backspace);
    EXPECT_EQ(Track.RhythmText, QStringLiteral("1R")) << "cursor keys and Backspace work";
    // Each accepted key edits the track, so at least one change is reported.
    EXPECT_GE(ContentsChanges(), 1);
    form->close();
}

TEST_F(TrackFormFixture, ALongStoredRhythmIsKeptWhole)
{
    // The stored rhythm is longer than typing allows.
    Track.RhythmText = QString(300, QLatin1Char('1'));
    TTrackParmsForm* form = Open();
    EXPECT_EQ(form->RhythmTxt->text().size(), 300);
    // end(false) puts the cursor after the last character without selecting anything.
    form->RhythmTxt->end(false);
    QTest::keyClicks(form->RhythmTxt, "2");
    // At 300 characters, past the 256 typing limit, the typed 2 is refused and no change is
    // reported.
    EXPECT_EQ(Track.RhythmText.size(), 300) << "typing stops at 256";
    EXPECT_EQ(ContentsChanges(), 0);
    form->close();
}

TEST_F(TrackFormFixture, TheRandomRhythmHasOneTo17Symbols)
{
    TTrackParmsForm* form = Open();
    // Both picture buttons carry their pictures beside their captions.
    EXPECT_FALSE(form->Random->icon().isNull());
    EXPECT_FALSE(form->OkayBtn->icon().isNull());
    EXPECT_EQ(form->Random->text(), QStringLiteral("Random"));
    // A fixed seed makes the 300 draws repeat from run to run, so the bounds below stay stable.
    Track.KVRandomSeed(12345);
    int shortest = 100, longest = 0;
    for (int i = 0; i < 300; ++i) {
        // Each click writes the track's rhythm, and the edit shows the same text.
        QTest::mouseClick(form->Random, Qt::LeftButton);
        const QString text = Track.RhythmText;
        ASSERT_EQ(form->RhythmTxt->text(), text);
        shortest = std::min(shortest, int(text.size()));
        longest = std::max(longest, int(text.size()));
        // Random rhythms hold only R and the digits 1 to 9.
        for (QChar c : text)
            ASSERT_TRUE(c == QLatin1Char('R') || (c >= QLatin1Char('1') && c <= QLatin1Char('9'))) << qPrintable(text);
    }
    EXPECT_EQ(shortest, 1);
    EXPECT_EQ(longest, 17);
    form->close();
}

TEST_F(TrackFormFixture, ArrangeOnATrackOfOneNoteShowsIgnore)
{
    // With a single note, Arrange is not kept: the form switches to Ignore, paints the panel red
    // and sets cmOff.
    Track.AddNote(0, 100);
    TTrackParmsForm* form = Open();
    form->CmpMode3->trigger();
    EXPECT_TRUE(form->CmpMode4->isChecked());
    EXPECT_FALSE(form->CmpMode3->isChecked());
    EXPECT_EQ(form->PanelColor(), QColor(255, 0, 0));
    EXPECT_EQ(Track.GetCompositionMode(), TAbstrParameters::cmOff);
    form->close();
}

TEST_F(TrackFormFixture, FourPanelClicksRunThroughTheModes)
{
    // Two notes, so Arrange stays; with one it would fall back to Ignore.
    Track.AddNote(0, 100);
    Track.AddNote(100, 100);
    TTrackParmsForm* form = Open();
    struct Step {
        QColor colour;
        QAction* item;
        int mode;
    };
    // Each click advances one mode, from 1 to 2 to 3 to 4 and back to 1, showing that mode's
    // colour and ticking its menu item.
    const Step steps[] = {{QColor(128, 128, 128), form->CmpMode2, 2},
                          {QColor(255, 255, 0), form->CmpMode3, 3},
                          {QColor(255, 0, 0), form->CmpMode4, 4},
                          {silver(), form->CmpMode1, 1}};
    for (const Step& s : steps) {
        // Clicked near the panel's corner, away from the controls inside it.
        QTest::mouseClick(form->CmpModePanel, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(form->PanelColor(), s.colour) << s.mode;
        EXPECT_TRUE(s.item->isChecked()) << s.mode;
        EXPECT_EQ(int(Track.GetCompositionMode()), s.mode);
    }
    for (QAction* a : {form->CmpMode1, form->CmpMode2, form->CmpMode3, form->CmpMode4})
        EXPECT_EQ(a->isChecked(), a == form->CmpMode1);
    // One contents change per mode switch.
    EXPECT_EQ(ContentsChanges(), 4);
    // A click on a control inside the panel is not a click on the panel.
    QTest::mouseClick(form->GroupBox3, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(form->PanelColor(), silver());
    form->close();
}

TEST_F(TrackFormFixture, PitchRangeItemsFallBackToExtend)
{
    TTrackParmsForm* form = Open();
    // Extend is already ticked, and triggering it again keeps it ticked and set.
    form->Extend->trigger();
    EXPECT_TRUE(form->Extend->isChecked());
    EXPECT_TRUE(Track.ExtendRange);
    // Choosing Wrap clears Extend, both on the track and in the menu.
    form->Wrap->trigger();
    EXPECT_TRUE(Track.WrapRange);
    EXPECT_FALSE(Track.ExtendRange);
    EXPECT_FALSE(form->Extend->isChecked());
    // Unticking Wrap leaves no range item chosen, so the form falls back to Extend.
    form->Wrap->trigger();
    EXPECT_FALSE(Track.WrapRange);
    EXPECT_TRUE(Track.ExtendRange);
    EXPECT_TRUE(form->Extend->isChecked());
    form->close();
}

TEST_F(TrackFormFixture, ArpeggioBackwardTwiceEndsWithBlockChord)
{
    TTrackParmsForm* form = Open();
    // ArpTo sets backward and clears forward.
    form->ArpTo->trigger();
    EXPECT_TRUE(Track.ArpBackward);
    EXPECT_FALSE(Track.ArpForward);
    // Triggering it again unticks it and returns to Block Chord, with both directions off.
    form->ArpTo->trigger();
    EXPECT_TRUE(form->BlockChord->isChecked());
    EXPECT_FALSE(form->ArpTo->isChecked());
    EXPECT_FALSE(Track.ArpBackward);
    EXPECT_FALSE(Track.ArpForward);
    form->ArpFrom->trigger();
    EXPECT_TRUE(Track.ArpForward);
    form->close();
}

TEST_F(TrackFormFixture, ChordModeGeneratedChordsAttackSustainAndPitchSource)
{
    TTrackParmsForm* form = Open();
    form->BlockChord21->trigger();
    EXPECT_EQ(Track.ChordMode, 2);
    // A ticked chord mode item stays ticked when triggered again; only choosing the other mode
    // moves the tick.
    form->BlockChord21->trigger();
    EXPECT_TRUE(form->BlockChord21->isChecked()) << "a chord mode item stays ticked";
    form->BlockChord1->trigger();
    EXPECT_EQ(Track.ChordMode, 1);
    EXPECT_FALSE(form->BlockChord21->isChecked());
    form->UseGeneratedChords1->trigger();
    EXPECT_TRUE(Track.UseGeneratedChords);
    // Attack Sustain toggles the track's option on each trigger.
    form->AttackSustain->trigger();
    EXPECT_TRUE(Track.TestOption(opAttackSustain));
    form->AttackSustain->trigger();
    EXPECT_FALSE(Track.TestOption(opAttackSustain));
    // Clicking a pitch source button stores its id as the track's PitchMap.
    QTest::mouseClick(form->PitchSourceItems->button(psChordOrAll), Qt::LeftButton);
    EXPECT_EQ(Track.PitchMap, psChordOrAll);
    form->close();
}

TEST_F(TrackFormFixture, ClosingFreesTheFormAndTheNextOneShowsTheTrack)
{
    TTrackParmsForm* form = Open();
    QPointer<TTrackParmsForm> first(form);
    selectTab(form, tvVolume);
    // Edits the volume range so the next form can show that the edit was kept.
    dragRange(form->DataRange, 40, 100);
    // A second ShowEditor reuses the open window rather than making another.
    Track.ShowEditor();
    EXPECT_EQ(Track.EditorForm.data(), form) << "a second ShowEditor raises the same window";
    // OK drops the track's reference at once, while the widget itself is freed later by deferred
    // delete.
    QTest::mouseClick(form->OkayBtn, Qt::LeftButton);
    EXPECT_EQ(Track.EditorForm.data(), nullptr);
    // Runs the pending deferred deletes so the QPointer can see the form is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    TTrackParmsForm* again = Open();
    ASSERT_NE(again, nullptr);
    selectTab(again, tvVolume);
    // The new form reads 40 and 100 from the track, so they were stored there and not only in the
    // old window.
    EXPECT_EQ(again->DataRange->Low, 40);
    EXPECT_EQ(again->DataRange->High, 100);
    again->close();
}

TEST(TrackForm, ClosesWithItsTrack)
{
    // Made on the heap so the track can be destroyed while its window is still open.
    auto track = std::make_unique<FormProbe>();
    track->ShowEditor();
    QPointer<QWidget> form(track->EditorForm.data());
    ASSERT_FALSE(form.isNull());
    // Destroying the track closes its window, and the widget goes once the deferred deletes run.
    track.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
}

// A run keeps composing while the window changes what the steps read: the
// worker holds the settings from the start to the end of a step, as
// Compose does, and each edit waits for the end of a step (a sanitizer
// build sees no race here).
TEST_F(TrackFormFixture, EditsDuringARunLandBetweenSteps)
{
    TTrackParmsForm* form = Open();
    selectTab(form, tvVolume);
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0};
    std::atomic<int> sum{0};
    std::thread worker([&] {
        while (!stop) {
            // The guard from LockSettings is held until the end of each pass, so an edit cannot
            // land in the middle of a read.
            auto step = Track.LockSettings();
            const TVariablePropertiesEx& v = *Track.Variables[tvVolume];
            sum += v.Low + v.High + v.ChangeLimit;
            ++steps;
        }
    });
    // Waits until the worker has finished a step, so the edits below overlap a running loop.
    while (steps == 0)
        std::this_thread::yield();
    for (int i = 0; i < 20; ++i)
        dragRange(form->DataRange, 40, 100 - (i % 2));
    moveBarTo(form->LimitBar, 10);
    stop = true;
    worker.join();
    EXPECT_GT(steps.load(), 0);
    // Both final edits reached the track even though the worker held the settings between them.
    EXPECT_EQ(Var(tvVolume).High, 99);
    EXPECT_EQ(Var(tvVolume).ChangeLimit, 10);
    form->close();
}

// The value the mouse last passed over on the range control goes when
// another tab is clicked: it is not left drawn over the next variable's
// labels, a pitch's name over a volume's numbers or the other way round,
// nor over a variable with the same numbers.
TEST_F(TrackFormFixture, AnotherTabLeavesNoValueUnderTheMouseOnTheRangeControl)
{
    TTrackParmsForm* form = Open();
    // Waits until the window is on screen, so the range control actually paints.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    TDataRange* range = form->DataRange;
    QTabBar* tabs = form->ParmTabs;
    struct Case {
        int from, to;
        const char* hovered;
    };
    // Release has the same limits, range and start as Volume.
    const Case cases[] = {{tvPitch, tvVolume, "C  5"}, {tvVolume, tvPitch, "60"}, {tvVolume, tvAccent, "60"},
                          {tvVolume, tvRelease, "60"}};
    for (const Case& c : cases) {
        // Names each case in the failure output by its two tab captions.
        SCOPED_TRACE(tabs->tabText(c.from).toStdString() + " to " + tabs->tabText(c.to).toStdString());
        // Clicks the tab itself, so the change runs the same path as a user's click.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(c.from).center());
        ASSERT_EQ(tabs->currentIndex(), c.from);
        // Hovering at 60 shows the value under the mouse in the current variable's format.
        hoverRange(range, 60);
        ASSERT_EQ(range->HoverValue(), QString::fromLatin1(c.hovered));
        // Confirms the hover value was painted before the tab changes.
        ASSERT_GT(hoverPixels(range), 0) << "drawn while the mouse is over it";
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(c.to).center());
        ASSERT_EQ(tabs->currentIndex(), c.to);
        // Lets the repaint after the tab change happen before pixels are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(hoverPixels(range), 0);
        // Both the painted text and the stored hover value are gone after the switch.
        EXPECT_EQ(range->HoverValue(), QString());
    }
    form->close();
}
