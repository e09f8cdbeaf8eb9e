// The Rhythm Maker driven by clicks, drags and menu items: drum names from
// the kits, hits that sound their drum while pressed, rows filled, cleared
// and moved, the pattern length, Reset, presets checked before they are
// taken, and an audition that leaves no note sounding however it ends.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "blockbytes.h"
#include "outputquestion.h"
#include "qtenvironment.h"
#include "rhythmmakerworld.h"

using namespace kvblock;
using namespace kvpatterns;

// The global environment is constructed with this test's name and set up by gtest before any
// widget test runs.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_rhythmmaker"));
    return RUN_ALL_TESTS();
}

namespace {

// Adds menu, pop-up and audition helpers to RhythmMakerWorld, whose Open, Grid, Press, Release,
// Hits and recorded IO the tests use.
class RhythmMaker : public RhythmMakerWorld {
protected:
    // Triggering the action by its object name runs its handler without opening any menu.
    void Trigger(const char* item) { Find<QAction>(item)->trigger(); }
    // The open pop-up menu's item, clicked where it is drawn.
    void ClickPopupItem(const char* item)
    {
        auto* popup = Find<QMenu>("PopupMenu1");
        ASSERT_TRUE(popup->isVisible());
        // Clicking at the item's drawn centre goes through the real pop-up, unlike Trigger, so the
        // row the menu was opened on is used.
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(Find<QAction>(item)).center());
    }
    // Holds the audition button until `notes` notes have sounded; the timer
    // keeps its 200 ms but runs faster for the test.
    void Audition(int notes)
    {
        auto* timer = Find<QTimer>("Timer");
        // The real interval is checked before it is shortened to 5 ms; QTRY then polls for up to 5
        // s until enough notes have been sent.
        EXPECT_EQ(timer->interval(), 200);
        timer->setInterval(5);
        // The button is pressed but not released, so the audition keeps running; the caller
        // releases it or closes the form.
        QTest::mousePress(Find<QToolButton>("PreviewBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(NoteOns().size() >= size_t(notes), 5000);
    }
    // Velocity zero marks a release, so only events with Data2 above zero count, and their keys
    // are kept in the order sent.
    std::vector<int> NoteOns() const
    {
        std::vector<int> on;
        for (const MidiEvent& e : IO.Sent)
            if (e.Data2 > 0)
                on.push_back(e.Data1);
        return on;
    }
};

}  // namespace

TEST_F(RhythmMaker, ThePercussionKindOpensItsEventsInTheRhythmMaker)
{
    // The modal run answers at once; the form shown is read while it runs.
    class TitleSink : public KVRecordingSink {
    public:
        QStringList Titles;
        // Answering Accepted at once records the title without blocking; the fixture's Sink is
        // restored right after, so later steps report as usual.
        int ExecModal(QDialog* dialog) override
        {
            Titles << dialog->windowTitle();
            return QDialog::Accepted;
        }
    } titles;
    kvSetMessageSink(&titles);
    Algo->EditTMEvent(Event);
    kvSetMessageSink(&Sink);
    EXPECT_EQ(titles.Titles, QStringList{"Rhythm Maker"});
}

TEST_F(RhythmMaker, AFortySevenLineKitNamesNotesZeroToFortySix)
{
    QByteArray kit;
    // Line i is "Drum i" for notes 0..46. Rows run in reverse note order (row = 126 - note), so
    // note 46 lands on row 80.
    for (int note = 0; note < 47; ++note)
        kit += "Drum " + QByteArray::number(note) + "\n";
    WriteKit(QStringLiteral("GMMidiDrum.kit"), kit);
    Open();
    const QStringList names = Grid()->Names();
    ASSERT_EQ(names.size(), 127);
    for (int row = 0; row < 127; ++row) {
        const int note = 126 - row;
        EXPECT_EQ(names[row], note <= 46 ? QStringLiteral("Drum %1").arg(note) : QString()) << row;
    }
    // The first row named by five or more characters is the top one.
    EXPECT_EQ(Grid()->TopRow(), 80);
    // The combo shows the kit found by name, but the object's stored kit index stays -1, because
    // the user picked nothing.
    EXPECT_EQ(Find<QComboBox>("DrumKitCombo")->currentText(), QStringLiteral("GMMidiDrum.kit"));
    EXPECT_EQ(Algo->GetDrumKitIndex(), -1);
}

TEST_F(RhythmMaker, TheKeyColumnIsBlackOnTheBlackKeysAndHitsAreDrawnInTheirCells)
{
    Event->SetCell(90, 1, true);
    Open();
    Grid()->ShowCell(2, 84);
    Grid()->ShowCell(2, 93);
    const QImage shown = Grid()->viewport()->grab().toImage();
    const auto colourAt = [&](int column, int row) {
        // grab returns device pixels, so the cell centre is scaled by the device pixel ratio
        // before sampling.
        return shown.pixelColor(Grid()->CellRect(column, row).center() * shown.devicePixelRatio());
    };
    // Rows 84..93 are notes 42..33. For example, row 84 is note 42, and 42 % 12 = 6, so its key
    // cell must be black.
    for (int row = 84; row <= 93; ++row) {
        const int note = 126 - row;
        const bool black = QList<int>{1, 3, 6, 8, 10}.contains(note % 12);
        EXPECT_EQ(colourAt(0, row) == QColor(Qt::black), black) << "note " << note;
    }
    EXPECT_EQ(colourAt(2 + 1, 90), QColor(0, 0, 0xFF));  // blue 0xFF0000
    // Grid column 0 is the key column and pattern column c is grid column 2 + c; the unset
    // neighbour must not be blue.
    EXPECT_NE(colourAt(2 + 0, 90), QColor(0, 0, 0xFF));
}

// The channel box hints "Audition MIDI Channel" and its arrows "Set audition
// MIDI Channel"; the grid writes in the small font.
TEST_F(RhythmMaker, TheChannelArrowsHaveTheirOwnHintAndTheGridTheSmallFont)
{
    Open();
    EXPECT_EQ(Grid()->font().family(), QStringLiteral("Small Fonts"));
    auto* channel = Find<QSpinBox>("UpDown2");
    // Sends a tooltip help event at a local point and reads the tip shown, hiding it so the next
    // probe starts with none visible.
    const auto hintAt = [&](QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, channel->mapToGlobal(at));
        QApplication::sendEvent(channel, &help);
        const QString shown = QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return shown;
    };
    QStyleOptionSpinBox option;
    option.initFrom(channel);
    // Asking the widget's own style for the sub-control rectangles lands the probes on the arrow
    // and on the text field whatever the style.
    const QRect up = channel->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, channel);
    const QRect text = channel->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, channel);
    EXPECT_EQ(hintAt(up.center()), QStringLiteral("Set audition MIDI Channel"));
    EXPECT_EQ(hintAt(text.center()), QStringLiteral("Audition MIDI Channel"));
}

TEST_F(RhythmMaker, TheDefaultKitIsChosenByItsExactNameAndAChosenKitIsKept)
{
    WriteShippedKit();
    WriteKit(QStringLiteral("Alpha.kit"), "A\nB\n");
    // A lowercase twin of the default name must not be chosen: only the exact-case
    // "GMMidiDrum.kit", at index 1, is.
    WriteKit(QStringLiteral("gmmididrum.kit"), "lower\n");
    WriteKit(QStringLiteral("Zulu.kit"), QByteArray("\n").repeated(40) + "Forty\n");
    Open();
    auto* combo = Find<QComboBox>("DrumKitCombo");
    const QStringList listed{"Alpha.kit", "GMMidiDrum.kit", "Zulu.kit", "gmmididrum.kit"};
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    EXPECT_EQ(shown, listed);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(Grid()->Names()[126 - 36], QStringLiteral("Bass Drum 1"));
    // Note 81 is the highest note the shipped kit names, so the top row is 126 - 81 = 45.
    EXPECT_EQ(Grid()->TopRow(), 126 - 81);  // "Open Triangle"

    // A kit the user picks names the rows and stays the object's choice.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);  // Zulu.kit
    EXPECT_EQ(Algo->GetDrumKitIndex(), 2);
    EXPECT_EQ(Grid()->Names()[126 - 40], QStringLiteral("Forty"));
    EXPECT_EQ(Grid()->Names()[126 - 36], QString());
    // The form is destroyed and reopened, and the kit chosen survives in the object.
    Form.reset();
    Open();
    combo = Find<QComboBox>("DrumKitCombo");
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(Grid()->Names()[126 - 40], QStringLiteral("Forty"));
    // Showing again lists each kit once.
    Trigger("New1");
    // Resetting with New1 must not add the kits to the combo a second time.
    EXPECT_EQ(combo->count(), 4);
}

TEST_F(RhythmMaker, AKitThatIsNoKitIsRefusedWithAMessageAndTheNamesStay)
{
    WriteShippedKit();
    // Ten bytes over the limit. Sorted, "Huge.kit" follows "GMMidiDrum.kit", so one Down selects
    // it.
    WriteKit(QStringLiteral("Huge.kit"), QByteArray(kMaxDrumKitSize + 10, 'x'));
    Open();
    auto* combo = Find<QComboBox>("DrumKitCombo");
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);  // Huge.kit
    EXPECT_EQ(Sink.Messages, QStringList{"The drum kit \"Huge.kit\" is larger than 1 MB and is not used."});
    // After the refusal, the shipped names stay, such as note 38 on row 88.
    EXPECT_EQ(Grid()->Names()[126 - 38], QStringLiteral("Acoustic Snare"));
}

TEST_F(RhythmMaker, APressSoundsTheDrumAndTheReleaseTogglesTheCell)
{
    struct Case {
        const char* name;
        int channelClicks;  // up-arrow clicks on the channel from 10
        bool setBefore;
        std::vector<QString> sent;
        bool setAfter;
    };
    // Row 90 is note 36. Status 0x99 is a note-on on channel 10, and two up-clicks give channel
    // 12, status 0x9b. The release sends velocity 0.
    const Case cases[] = {
        {"a clear cell on channel 10", 0, false, {"CheckOutput", "SendEvents 99 36 120", "SendEvents 99 36 0"}, true},
        {"a set cell sounds nothing", 0, true, {}, false},
        {"channel 12", 2, false, {"CheckOutput", "SendEvents 9b 36 120", "SendEvents 9b 36 0"}, true},
    };
    for (const Case& c : cases) {
        Event->SetCell(90, 3, c.setBefore);
        Open();
        EXPECT_EQ(Form->GetChannel(), 10) << c.name;
        auto* channel = Find<QSpinBox>("UpDown2");
        for (int i = 0; i < c.channelClicks; ++i)
            QTest::keyClick(channel, Qt::Key_Up);
        IO.Calls.clear();
        Press(2 + 3, 90);
        // Before the release, only the output check and the note-on are sent, and the cell keeps
        // its state until the mouse is let go.
        EXPECT_EQ(IO.Calls.size(), c.sent.empty() ? 0 : 2) << c.name;
        EXPECT_EQ(Event->IsSet(90, 3), c.setBefore) << c.name;
        Release(2 + 3, 90);
        EXPECT_EQ(IO.Calls, QStringList(c.sent.begin(), c.sent.end())) << c.name;
        EXPECT_EQ(Event->IsSet(90, 3), c.setAfter) << c.name;
        EXPECT_EQ(Form->GetPressedRow(), 90) << c.name;
        // Only the form is rebuilt for each case; the event persists, so SetCell at the top of the
        // loop restores the cell's starting state.
        Form.reset();
    }
}

TEST_F(RhythmMaker, ANoteHeldWhilePointerLeavesItsCellIsReleasedAllTheSame)
{
    Open();
    Press(2, 90);
    // The press is on pattern column 0, row 90; the release lands on pattern column 1, row 88. The
    // cell under the release toggles, and the note sounded on the press is still released.
    Release(3, 88);
    EXPECT_TRUE(Event->IsSet(88, 1));
    EXPECT_FALSE(Event->IsSet(90, 0));
    EXPECT_TRUE(StillSounding().empty());
}

TEST_F(RhythmMaker, AClickAsksForAnOutputOnceAndRefusedEditsSilently)
{
    IO.OutputReady = false;
    Open();
    // The output check fails here, but cells still toggle, and only the first press asks for an
    // output.
    for (int column = 0; column < 3; ++column) {
        Press(2 + column, 90);
        Release(2 + column, 90);
    }
    EXPECT_EQ(Hits(), (std::set<std::pair<int, int>>{{90, 0}, {90, 1}, {90, 2}}));
    EXPECT_EQ(IO.Calls, QStringList{"CheckOutput"});
    // The audition asks each time it is asked for, and starts only with an output.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(Find<QToolButton>("PreviewBtn"), Qt::LeftButton);
        EXPECT_FALSE(Find<QTimer>("Timer")->isActive());
    }
    // One check comes from the first cell press and one from each of the two audition clicks.
    EXPECT_EQ(IO.Calls, (QStringList{"CheckOutput", "CheckOutput", "CheckOutput"}));
    EXPECT_TRUE(IO.Sent.empty());
}

// With no output chosen yet, the first press on an empty cell asks for one:
// the message, then the devices window. The user lets go of the mouse
// while the message is shown (the release goes nowhere) or only after
// answering with the keyboard. Whatever the answer, the cell is set when
// the question has gone, once; nothing is left sounding; the next click
// clears it without asking again. With the port chosen, a click in the
// editor opened again sounds its drum as before.
TEST_F(RhythmMaker, APressThatAsksForTheOutputStillSetsItsCell)
{
    using D = OutputQuestion::Devices;
    for (const OutputQuestion::Way& c : OutputQuestion::Ways()) {
        SCOPED_TRACE(c.name);
        OutputQuestion user;
        // The form sounds through the scripted user's IO, which answers the output question in the
        // way given by c.reply.
        Factory.AudioController = user.IO();
        Event->SetCell(90, 3, false);
        Open();
        QWindow* window = Form->windowHandle();
        // PressAt and the later click target the form's window, so the cell's point is mapped from
        // the viewport into form coordinates.
        const QPoint at = Grid()->viewport()->mapTo(Form.get(), Cell(2 + 3, 90));
        user.PressAt(Form.get(), at, c.reply, c.letGoWhileAsked);
        EXPECT_EQ(user.Messages, QStringList{"Please select default MIDI output device..."});
        EXPECT_EQ(user.DevicesShown, 1);
        EXPECT_EQ(Hits(), (std::set<std::pair<int, int>>{{90, 3}})) << "set once the question has gone";
        user.LetGo();
        EXPECT_EQ(Hits(), (std::set<std::pair<int, int>>{{90, 3}})) << "and by the press alone";
        EXPECT_EQ(Form->GetPressedRow(), 90);
        EXPECT_TRUE(user.StillSounding().empty());

        // A click on the window sends both press and release through it, as a real click would.
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        EXPECT_TRUE(Hits().empty()) << "the next click clears it";
        EXPECT_EQ(user.Messages.size(), 1) << "without asking again";
        EXPECT_EQ(user.HasOutput(), c.reply.Window == D::ChoosePort);
        Form.reset();

        if (user.HasOutput()) {
            Open();
            const QPoint kick = Grid()->viewport()->mapTo(Form.get(), Cell(2 + 0, 90));
            QTest::mousePress(Form->windowHandle(), Qt::LeftButton, {}, kick);
            ASSERT_EQ(user.Notes().size(), 1u);
            EXPECT_EQ(user.Notes()[0].Status, 0x99);
            EXPECT_EQ(user.Notes()[0].Data1, 36);
            EXPECT_EQ(user.Notes()[0].Data2, 120);
            QTest::mouseRelease(Form->windowHandle(), Qt::LeftButton, {}, kick);
            EXPECT_TRUE(Event->IsSet(90, 0));
            EXPECT_EQ(user.Notes().size(), 2u);
            EXPECT_TRUE(user.StillSounding().empty());
            EXPECT_EQ(user.Messages.size(), 1);
            // The kick's cell is cleared so the next way starts with an empty row 90.
            Event->SetCell(90, 0, false);
            Form.reset();
        }
    }
}

// The audition button pressed with no output chosen: it asks, and sounds
// nothing; the button is up again once the question has gone, and a release
// that still comes neither asks again nor starts anything.
TEST_F(RhythmMaker, AnAuditionThatAsksForTheOutputLeavesNothingStuck)
{
    for (const bool letGoWhileAsked : {true, false}) {
        SCOPED_TRACE(letGoWhileAsked ? "let go while asked" : "let go after");
        OutputQuestion user;
        Factory.AudioController = user.IO();
        Event->SetCell(90, 0, true);
        Open();
        auto* preview = Find<QToolButton>("PreviewBtn");
        user.Press(preview, letGoWhileAsked);
        EXPECT_EQ(user.Messages.size(), 1);
        // The button must not stay down even when its release was swallowed while the question was
        // shown.
        EXPECT_FALSE(preview->isDown());
        EXPECT_FALSE(Find<QTimer>("Timer")->isActive());
        user.LetGo();
        // Delivers any release still queued, so the checks that follow see its effect.
        QCoreApplication::processEvents();
        EXPECT_FALSE(preview->isDown());
        EXPECT_EQ(user.Messages.size(), 1);
        EXPECT_TRUE(user.Notes().empty());
        Form.reset();
    }
}

TEST_F(RhythmMaker, WithoutAControllerNothingSoundsAndTheAuditionIsOff)
{
    // With no controller, the audition button is disabled and cells still toggle, but nothing is
    // sent.
    Factory.AudioController = nullptr;
    Open();
    EXPECT_FALSE(Find<QToolButton>("PreviewBtn")->isEnabled());
    Press(2, 90);
    Release(2, 90);
    EXPECT_TRUE(Event->IsSet(90, 0));
    EXPECT_TRUE(IO.Sent.empty());
}

TEST_F(RhythmMaker, DraggingARowMovesItsHitsToTheDrumOfTheTargetRow)
{
    WriteShippedKit();
    for (auto [row, column] : std::vector<std::pair<int, int>>{{90, 0}, {90, 2}, {88, 1}, {88, 2}, {89, 3}})
        Event->SetCell(row, column, true);
    Open();
    DragRow(90, 88);
    // Row 90's hits in columns 0 and 2 replace row 88's, row 90 empties, and row 89 is untouched.
    // The names stay with their rows.
    EXPECT_EQ(Hits(), (std::set<std::pair<int, int>>{{88, 0}, {88, 2}, {89, 3}}));
    EXPECT_EQ(Grid()->Names()[88], QStringLiteral("Acoustic Snare"));
    EXPECT_EQ(Grid()->Names()[90], QStringLiteral("Bass Drum 1"));
    EXPECT_TRUE(IO.Sent.empty());  // the name column sounds nothing
}

TEST_F(RhythmMaker, FillRowAndClearRowActOnTheRowWhereTheRightButtonWasReleased)
{
    Event->SetCell(70, 5, true);
    Open();
    // No row released on since the last press: nothing.
    Press(2, 60);
    Trigger("FillRow1");
    EXPECT_EQ(Hits(), (std::set<std::pair<int, int>>{{70, 5}}));
    Release(2, 60);
    // The release above toggled (60, 0), so it is cleared again.
    Event->SetCell(60, 0, false);

    // The right-button release on row 70 picks the row; the fill covers all 8 columns, whatever
    // the column clicked.
    QTest::mouseClick(Grid()->viewport(), Qt::RightButton, {}, Cell(4, 70));
    ClickPopupItem("FillRow1");
    std::set<std::pair<int, int>> row70;
    for (int c = 0; c < 8; ++c)
        row70.insert({70, c});
    EXPECT_EQ(Hits(), row70);
    QTest::mouseClick(Grid()->viewport(), Qt::RightButton, {}, Cell(1, 70));
    ClickPopupItem("ClearRow1");
    EXPECT_TRUE(Hits().empty());
}

TEST_F(RhythmMaker, TheLengthBarResizesTheEventKeepingItsHits)
{
    Event->SetCell(90, 0, true);
    Event->SetCell(90, 7, true);
    Open();
    auto* bar = Find<QSlider>("LengthBar");
    EXPECT_EQ(bar->minimum(), 4);
    EXPECT_EQ(bar->maximum(), 64);
    EXPECT_EQ(bar->value(), 8);
    bar->setFocus();
    // Right adds one column and keeps the hits; Home drops to the minimum of 4, which loses the
    // hit in column 7.
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(Event->Columns, 9);
    EXPECT_EQ(Event->Rows, 127);
    EXPECT_EQ(Hits(), (std::set<std::pair<int, int>>{{90, 0}, {90, 7}}));
    EXPECT_EQ(Find<QLabel>("LengthLabel")->text(), QStringLiteral("9"));
    EXPECT_EQ(Grid()->PatternColumns(), 9);
    QTest::keyClick(bar, Qt::Key_Home);
    EXPECT_EQ(Event->Columns, 4);
    EXPECT_EQ(Hits(), (std::set<std::pair<int, int>>{{90, 0}}));
}

// Opening changes nothing: an event of another size (an older grid, another
// program's block) keeps its block byte for byte; the grid shows its
// columns, the bar widened to them, and the rows it lacks show clear. The
// user's first change to a cell gives the event the grid's rows, keeping
// its hits.
TEST_F(RhythmMaker, AnEventOfAnotherSizeIsShownAsItIsAndChangedOnlyByTheUser)
{
    struct Case {
        const char* name;
        int rows, columns;
        int barLow, barHigh;
    };
    // The bar's range widens to fit the event: a low of min(4, columns) and a high of max(64,
    // columns). For example, 2 columns gives 2..64 and 80 gives 4..80.
    const Case cases[] = {
        {"too few columns", 127, 2, 2, 64},
        {"too many columns", 127, 80, 4, 80},
        {"another grid's rows", 8, 9, 4, 64},
        {"100 rows", 100, 16, 4, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Event->Rows = c.rows;
        Event->Columns = c.columns;
        // One cell per row and column. Setting both corners puts hits at the very edges of the
        // event.
        Event->Cells.assign(size_t(c.rows * c.columns), 0);
        Event->SetCell(0, 0, true);
        Event->SetCell(c.rows - 1, c.columns - 1, true);
        const QByteArray before = kvblock::blockOf(*Algo);
        Open();
        EXPECT_EQ(Grid()->PatternColumns(), c.columns);
        auto* bar = Find<QSlider>("LengthBar");
        EXPECT_EQ((std::vector<int>{bar->minimum(), bar->maximum(), bar->value()}),
                  (std::vector<int>{c.barLow, c.barHigh, c.columns}));
        EXPECT_EQ(Find<QLabel>("LengthLabel")->text(), QString::number(c.columns));
        QTest::mouseClick(Find<QPushButton>("OkayBtn"), Qt::LeftButton);
        // Closing with OK must leave the saved block byte for byte as it was.
        EXPECT_EQ(kvblock::blockOf(*Algo), before);
        Form.reset();
    }
    // A click on a row the 100-row event lacks sets its cell there.
    Event->Rows = 100;
    Event->Columns = 16;
    Event->Cells.assign(1600, 0);
    Event->SetCell(99, 15, true);
    Open();
    // Row 110 lies beyond the event's 100 rows, so this edit grows the event to 127 rows and keeps
    // the hit at (99, 15).
    Press(2 + 3, 110);
    Release(2 + 3, 110);
    EXPECT_EQ(Event->Rows, 127);
    EXPECT_EQ(Event->Columns, 16);
    EXPECT_EQ(Hits(), (std::set<std::pair<int, int>>{{99, 15}, {110, 3}}));
}

TEST_F(RhythmMaker, ResetClearAndTheMenus)
{
    Event->Resize(127, 12);
    Event->SetCell(90, 11, true);
    Open();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Rhythm Maker"));
    EXPECT_EQ(Form->minimumSize(), QSize(300, 327));
    // New resets to 127 rows by 8 columns, with no hits and the name "Drum Pattern".
    Trigger("New1");
    EXPECT_EQ(Event->Rows, 127);
    EXPECT_EQ(Event->Columns, 8);
    EXPECT_TRUE(Hits().empty());
    EXPECT_EQ(Event->Name, QStringLiteral("Drum Pattern"));
    EXPECT_EQ(Find<QLineEdit>("PatternName")->text(), QStringLiteral("Drum Pattern"));
    EXPECT_EQ(Find<QSlider>("LengthBar")->value(), 8);

    Event->SetCell(3, 3, true);
    Trigger("Clear1");
    EXPECT_TRUE(Hits().empty());

    Trigger("AboutItem");
    EXPECT_EQ(Sink.Messages, QStringList{"Rhythm Maker v3.0"});

    auto* noGeneration = Find<QAction>("NoGeneration");
    const bool generating = Algo->GetGenerateBetweenEvents();
    // The item is checked exactly when generation between events is off, and triggering it flips
    // the setting.
    EXPECT_EQ(noGeneration->isChecked(), !generating);
    noGeneration->trigger();
    EXPECT_EQ(Algo->GetGenerateBetweenEvents(), !generating);
}

TEST_F(RhythmMaker, TheNameIsStoredWhenTheFormCloses)
{
    Open();
    auto* name = Find<QLineEdit>("PatternName");
    name->selectAll();
    QTest::keyClicks(name, "Groove");
    // The typed name reaches the event only when the form closes with OK.
    EXPECT_EQ(Event->Name, QStringLiteral("Drum Pattern 1"));
    QTest::mouseClick(Find<QPushButton>("OkayBtn"), Qt::LeftButton);
    EXPECT_EQ(Event->Name, QStringLiteral("Groove"));
    EXPECT_EQ(Form->result(), QDialog::Accepted);
}

TEST_F(RhythmMaker, APresetIsSavedAsRowsColumnsAndCellsAndCheckedBeforeItIsLoaded)
{
    Event->Resize(127, 4);
    Event->SetCell(0, 1, true);
    Event->SetCell(126, 3, true);
    Algo->SetDataID(5);
    Open();
    Trigger("Save1");
    QByteArray cells(127 * 4, '\0');
    cells[1] = 1;
    cells[126 * 4 + 3] = 1;
    // The record is rows and columns as i32, then one byte per cell in row-major order. For
    // example, (126, 3) sits at byte 126 * 4 + 3 = 507.
    EXPECT_EQ(Store.Saved, i32(127) + i32(4) + cells);
    EXPECT_EQ(Store.SavedType, kPercussionID);
    EXPECT_EQ(Store.SavedName, QStringLiteral("Drum Pattern 1"));
    EXPECT_EQ(Algo->GetDataID(), 5);

    struct Case {
        const char* name;
        QByteArray record;
    };
    // Each misfit must give one message and leave the event unchanged. In the overflow case,
    // 0x7FFFFFFF * 0x7FFFFFFF does not fit in an int.
    const Case misfits[] = {
        {"rows of another grid", i32(8) + i32(9) + QByteArray(72, '\1')},
        {"too few columns", i32(127) + i32(3) + QByteArray(127 * 3, '\1')},
        {"too many columns", i32(127) + i32(65) + QByteArray(127 * 65, '\1')},
        {"cells cut short", i32(127) + i32(8) + QByteArray(100, '\1')},
        {"a count that overflows", i32(0x7FFFFFFF) + i32(0x7FFFFFFF)},
        {"no sizes", i32(127)},
    };
    for (const Case& c : misfits) {
        Sink.Messages.clear();
        Store.ToLoad = c.record;
        Trigger("Load1");
        EXPECT_EQ(Sink.Messages.size(), 1) << c.name;
        EXPECT_EQ(Event->Columns, 4) << c.name;
        EXPECT_EQ(Hits(), (std::set<std::pair<int, int>>{{0, 1}, {126, 3}})) << c.name;
    }

    QByteArray stored(127 * 16, '\0');
    // Cell (90, 15) sits at byte 90 * 16 + 15 = 1455.
    stored[90 * 16 + 15] = 1;
    Store.ToLoad = i32(127) + i32(16) + stored;
    Sink.Messages.clear();
    auto* name = Find<QLineEdit>("PatternName");
    name->selectAll();
    QTest::keyClicks(name, "Typed");
    Trigger("Load1");
    EXPECT_TRUE(Sink.Messages.isEmpty());
    // The store is asked for the pattern under the name typed in the field.
    EXPECT_EQ(Store.AskedName, QStringLiteral("Typed"));
    EXPECT_EQ(Event->Columns, 16);
    EXPECT_EQ(Hits(), (std::set<std::pair<int, int>>{{90, 15}}));
    EXPECT_EQ(Find<QSlider>("LengthBar")->value(), 16);
    // The stored pattern's name is not taken; the one typed stays.
    EXPECT_EQ(name->text(), QStringLiteral("Typed"));
}

TEST_F(RhythmMaker, HoldingTheAuditionPlaysColumnsZeroToSevenAndWrapsToZero)
{
    // Column c holds note 36 + c, on row 126 - (36 + c).
    for (int c = 0; c < 8; ++c)
        Event->SetCell(126 - (36 + c), c, true);
    Open();
    Audition(10);
    QTest::mouseRelease(Find<QToolButton>("PreviewBtn"), Qt::LeftButton);
    const std::vector<int> on = NoteOns();
    const std::vector<int> expected{36, 37, 38, 39, 40, 41, 42, 43, 36, 37};
    ASSERT_GE(on.size(), expected.size());
    // Eight columns play notes 36..43, then the audition wraps to 36 and 37.
    EXPECT_EQ(std::vector<int>(on.begin(), on.begin() + 10), expected);
    for (const MidiEvent& e : IO.Sent)
        EXPECT_EQ(e.Status, 0x99);
    EXPECT_TRUE(StillSounding().empty());
    EXPECT_EQ(IO.Calls.back(), QStringLiteral("Stop"));
    EXPECT_FALSE(Find<QTimer>("Timer")->isActive());
}

TEST_F(RhythmMaker, ClosingMidAuditionStopsTheTimerAndReleasesEveryNote)
{
    struct Case {
        const char* name;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"the close box", [this] { Form->close(); }},
        {"Escape", [this] { QTest::keyClick(Form.get(), Qt::Key_Escape); }},
        {"the form destroyed", [this] { Form.reset(); }},
    };
    for (const Case& c : cases) {
        IO.Sent.clear();
        IO.Calls.clear();
        for (int column = 0; column < 8; ++column)
            Event->SetCell(90, column, true);
        Open();
        Audition(2);
        // A cell cleared while its note sounds still has its note released.
        Press(2 + 1, 88);
        Event->SetCell(90, 1, false);
        c.close();
        EXPECT_TRUE(StillSounding().empty()) << c.name;
        EXPECT_TRUE(IO.Calls.contains(QStringLiteral("Stop"))) << c.name;
        // Form is null in the "form destroyed" case, so the timer can only be checked on the other
        // cases.
        if (Form) {
            EXPECT_FALSE(Find<QTimer>("Timer")->isActive()) << c.name;
            Form.reset();
        }
    }
}
