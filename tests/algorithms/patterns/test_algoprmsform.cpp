// The pattern generators' event editor driven by clicks and keys: the
// reference column, the length and range bars, the audition with the exact
// notes it sends, presets in the database, and what closing does.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "algoprmsform.h"
#include "blockbytes.h"
#include "fakepatterndb.h"
#include "fakeiocontroller.h"
#include "kvmessages.h"
#include "outputquestion.h"
#include "patternsworld.h"
#include "qtenvironment.h"

using namespace kvblock;
using namespace kvpatterns;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_patterngeneratorform"));

// The fixture builds one pattern object holding a single event through PatternsWorld, opens a
// TAlgoParmsForm on it, and gives the factory a fake database and a logging input/output
// controller, so each test can compare the exact calls the editor makes. Tests drive the form as a
// user would: clicks on grid cells, keys on the sliders, presses of the audition button and menu
// actions, each found by object name. They then read the event's cells back with SetRows. The
// audition is stepped by calling TimerTimer directly instead of waiting on the 200 ms timer.
// TearDown destroys the form before the previous message sink comes back, so anything sent while
// the editor is torn down still reaches the recording sink.
class PatternForm : public PatternsWorld {
protected:
    void SetUp() override
    {
        PatternsWorld::SetUp();
        // Set after PatternsWorld::SetUp has installed the factory, because the editor reaches the
        // database and the audio controller only through the factory.
        Factory.DBConnection = &DB;
        Factory.AudioController = &IO;
        // With logging on, the controller keeps each MIDI event in Sent as well as logging calls
        // in Calls; the tests check Sent for the time stamp and note range.
        IO.LogEvents = true;
        Previous = kvSetMessageSink(&Sink);
    }
    void TearDown() override
    {
        Form.reset();
        kvSetMessageSink(Previous);
        PatternsWorld::TearDown();
    }
    // Replaces any earlier object and editor. The event runs from 0 for 1920 ticks, and the
    // returned reference is owned by Parms once InsertData has taken it.
    TRhythm& Open(int kind, int rows, int columns, const std::vector<std::pair<int, int>>& cells)
    {
        Parms = Make(kind);
        TRhythm& e = AddEvent(*Parms, 0, 1920, rows, columns, cells);
        Form = std::make_unique<TAlgoParmsForm>(*Parms, e);
        Form->show();
        return e;
    }
    template <class T>
    T* Find(const char* name) const { return Form->findChild<T*>(QLatin1String(name)); }
    // Mouse events go to the grid's viewport, so the click lands at the centre of the (row,
    // column) cell in viewport coordinates.
    void Click(int row, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        auto* grid = Find<TPatternGrid>("Grid");
        QTest::mouseClick(grid->viewport(), button, {}, grid->CellRect(row, column).center());
    }
    // The rows set in one column, in ascending order; the list is empty when the column has none.
    std::vector<int> SetRows(const TRhythm& e, int column)
    {
        std::vector<int> rows;
        for (int r = 0; r < e.Rows; ++r)
            if (e.IsSet(r, column))
                rows.push_back(r);
        return rows;
    }
    // The log line of one preview note-on message (status 90). Velocity 0 is the release of that
    // note.
    static QString Note(int note, int velocity)
    {
        return QStringLiteral("SendEvents 90 %1 %2 preview").arg(note).arg(velocity);
    }

    FakePatternDB DB;
    FakeIOController IO;
    KVRecordingSink Sink;
    KVMessageSink* Previous = nullptr;
    std::unique_ptr<TAlgoParms> Parms;
    std::unique_ptr<TAlgoParmsForm> Form;
};

// Column 0 holds the single reference, so a click there moves it from row 7 to row 3 instead of
// adding a second one. In other columns a left click toggles the cell and a right click leaves it
// unchanged.
TEST_F(PatternForm, AClickInColumnZeroMovesTheReferenceAndElsewhereToggles)
{
    TRhythm& e = Open(kPatternGeneratorID, 8, 8, {{7, 0}});
    Click(3, 0);
    EXPECT_EQ(SetRows(e, 0), std::vector<int>{3});
    Click(4, 2);
    EXPECT_EQ(SetRows(e, 2), std::vector<int>{4});
    Click(4, 2, Qt::RightButton);
    EXPECT_EQ(SetRows(e, 2), std::vector<int>{4});
    Click(4, 2);
    EXPECT_TRUE(SetRows(e, 2).empty());
}

// The length bar shows columns minus one (8 columns give 7) and the range bar shows rows. Four
// Right keys take it to 11, which makes 12 columns: cell (2, 7) survives because both sizes
// contain column 7, and the new column 11 starts empty. Home shows the shortest length is 3
// columns.
TEST_F(PatternForm, TheBarsResizeTheEventKeepingWhatBothSizesHold)
{
    TRhythm& e = Open(kPatternGeneratorID, 8, 8, {{7, 0}, {2, 7}});
    auto* length = Find<QSlider>("LengthBar");
    auto* range = Find<QSlider>("RangeBar");
    EXPECT_EQ(length->value(), 7);
    EXPECT_EQ(range->value(), 8);
    length->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(length, Qt::Key_Right);
    EXPECT_EQ(e.Columns, 12);
    EXPECT_EQ(Find<QLabel>("LengthLabel")->text(), QStringLiteral("11"));
    EXPECT_EQ(SetRows(e, 7), std::vector<int>{2});
    EXPECT_TRUE(SetRows(e, 11).empty());
    QTest::keyClick(length, Qt::Key_Home);
    EXPECT_EQ(e.Columns, 3);
    // Down to 4 rows: the reference at row 7 goes, the bottom row takes it.
    QTest::keyClick(range, Qt::Key_Home);
    EXPECT_EQ(e.Rows, 4);
    EXPECT_EQ(SetRows(e, 0), std::vector<int>{3});
    EXPECT_EQ(Find<QLabel>("RangeLabel")->text(), QStringLiteral("4"));
    EXPECT_EQ(Find<TPatternGrid>("Grid")->Rows(), 4);
}

TEST_F(PatternForm, HoldingAuditionPlaysEachColumnInTurnAndReleasesEverything)
{
    struct Case {
        const char* name;
        int kind;
        std::vector<int> played;  // columns, one per step
        int firstReleased;        // the column released at the first step
        int firstKept;            // the first column released at the end
    };
    // The pattern generator starts at the reference column 0, and each step releases the note
    // before it, first column 8, the last. The bass-relative kind skips column 0 and wraps from 8
    // back to 1.
    const Case cases[] = {
        {"pattern generator", kPatternGeneratorID, {0, 1, 2, 3, 4, 5, 6, 7, 8, 0}, 8, 0},
        {"bass-relative", kBassRelativeID, {1, 2, 3, 4, 5, 6, 7, 8, 1}, 0, 1},
    };
    for (const Case& c : cases) {
        // Column k holds row k (column 8 row 0); the reference is row 7.
        std::vector<std::pair<int, int>> cells{{7, 0}};
        for (int k = 1; k < 9; ++k)
            cells.push_back({k % 8, k});
        TRhythm& e = Open(c.kind, 8, 9, cells);
        // Note = 72 minus the column's first set row: the reference at row 7 gives 65, column 1
        // gives 71 and column 8 (row 0) gives 72.
        auto noteOf = [&](int column) { return 72 - SetRows(e, column).front(); };
        IO.Calls.clear();
        auto* preview = Find<QPushButton>("PreviewBtn");
        auto* timer = Find<QTimer>("Timer");
        ASSERT_TRUE(preview->isEnabled()) << c.name;
        QTest::mousePress(preview, Qt::LeftButton);
        EXPECT_TRUE(timer->isActive()) << c.name;
        EXPECT_EQ(timer->interval(), 200) << c.name;
        QStringList expected{QStringLiteral("CheckOutput")};
        int last = c.firstReleased;
        // Each timer step logs the release of the previous column's note, then the next column's
        // note at velocity 120.
        for (int column : c.played) {
            Form->TimerTimer();
            expected << Note(noteOf(last), 0) << Note(noteOf(column), 120);
            last = column;
        }
        QTest::mouseRelease(preview, Qt::LeftButton);
        EXPECT_FALSE(timer->isActive()) << c.name;
        // Letting go releases the last note twice, then releases every column from firstKept to 8,
        // then logs Stop.
        expected << Note(noteOf(last), 0) << Note(noteOf(last), 0);
        for (int column = c.firstKept; column < 9; ++column)
            expected << Note(noteOf(column), 0);
        expected << QStringLiteral("Stop");
        EXPECT_EQ(IO.Calls, expected) << c.name;
        for (const MidiEvent& sent : IO.Sent)
            EXPECT_EQ(sent.Time, 0xFFFFFFFFu) << c.name;
    }
}

// A block may hold more rows than the range bar allows: the rows below
// note 0 have no note and send nothing, the others sound as usual.
TEST_F(PatternForm, TheAuditionOfAGridTallerThanTheNotesSendsOnlyRealNotes)
{
    // Column 0 holds rows 79 and 72, and column 1 holds rows 73 and 71. With note = 72 − row, rows
    // 79 and 73 give negative notes and send nothing. Only note 0 (row 72) and note 1 (row 71)
    // appear in the log, released as in the audition test above.
    Open(kPatternGeneratorID, 80, 2, {{79, 0}, {72, 0}, {73, 1}, {71, 1}});
    IO.Calls.clear();
    QTest::mousePress(Find<QPushButton>("PreviewBtn"), Qt::LeftButton);
    Form->TimerTimer();
    QTest::mouseRelease(Find<QPushButton>("PreviewBtn"), Qt::LeftButton);
    EXPECT_EQ(IO.Calls, (QStringList{QStringLiteral("CheckOutput"), Note(1, 0), Note(0, 120), Note(0, 0),
                                     Note(0, 0), Note(0, 0), Note(1, 0), QStringLiteral("Stop")}));
    for (const MidiEvent& sent : IO.Sent)
        EXPECT_LE(sent.Data1, 127);
}

TEST_F(PatternForm, ClosingMidAuditionStopsTheTimerAndReleasesEveryNote)
{
    // Column 0's reference at row 7 is note 65, and column 1's row 5 is note 67.
    TRhythm& e = Open(kPatternGeneratorID, 8, 2, {{7, 0}, {5, 1}});
    QTest::mousePress(Find<QPushButton>("PreviewBtn"), Qt::LeftButton);
    Form->TimerTimer();
    Find<QLineEdit>("txtName")->setText(QStringLiteral("Renamed"));
    IO.Calls.clear();
    Form->close();
    EXPECT_FALSE(Find<QTimer>("Timer")->isActive());
    // One step has played column 0. Closing releases 65 twice as a release does, then every column
    // (65, 67), then Stop, and it keeps the name typed into the field.
    EXPECT_EQ(IO.Calls, (QStringList{Note(65, 0), Note(65, 0), Note(65, 0), Note(67, 0), QStringLiteral("Stop")}));
    EXPECT_EQ(e.Name, QStringLiteral("Renamed"));
}

TEST_F(PatternForm, WithoutAnOutputEachPressAsksOnceAndTheAuditionDoesNotStart)
{
    struct Case {
        const char* name;
        int kind;
    };
    for (const Case& c : {Case{"pattern generator", kPatternGeneratorID}, Case{"bass-relative", kBassRelativeID}}) {
        const char* kind = c.name;
        IO.OutputReady = false;
        Open(c.kind, 8, 2, {{7, 0}, {5, 1}});
        IO.Calls.clear();
        IO.Sent.clear();
        auto* preview = Find<QPushButton>("PreviewBtn");
        auto* timer = Find<QTimer>("Timer");
        // With no output ready, each press logs one CheckOutput and nothing else: the timer stays
        // off and no event is sent.
        for (int press = 1; press <= 2; ++press) {
            QTest::mousePress(preview, Qt::LeftButton);
            EXPECT_FALSE(timer->isActive()) << kind;
            QTest::mouseRelease(preview, Qt::LeftButton);
            EXPECT_EQ(IO.Calls.size(), press) << kind;
        }
        EXPECT_EQ(IO.Calls, (QStringList{"CheckOutput", "CheckOutput"})) << kind;
        EXPECT_TRUE(IO.Sent.empty()) << kind;
        // An output opened meanwhile: the next press plays.
        IO.OutputReady = true;
        QTest::mousePress(preview, Qt::LeftButton);
        EXPECT_TRUE(timer->isActive()) << kind;
        QTest::mouseRelease(preview, Qt::LeftButton);
        EXPECT_EQ(IO.Calls.count(QStringLiteral("CheckOutput")), 3) << kind;
        EXPECT_EQ(IO.Calls.last(), QStringLiteral("Stop")) << kind;
    }
}

// The audition pressed with no output chosen yet asks (the message, then
// the devices window) while the user lets go of the mouse, or only after
// answering by the keyboard: the button is up again, the audition does not
// start, nothing sounds and no release asks again.
TEST_F(PatternForm, AnAuditionThatAsksForTheOutputLeavesNothingStuck)
{
    for (const int kind : {kPatternGeneratorID, kBassRelativeID})
        for (const bool letGoWhileAsked : {true, false}) {
            SCOPED_TRACE(kind == kBassRelativeID ? "bass-relative" : "pattern generator");
            SCOPED_TRACE(letGoWhileAsked ? "let go while asked" : "let go after");
            OutputQuestion user;
            // The controller comes from the OutputQuestion helper, which plays the user answering
            // the question. The form is reset at the end of each pass so the next kind opens a new
            // editor.
            Factory.AudioController = user.IO();
            Open(kind, 8, 2, {{7, 0}, {5, 1}});
            auto* preview = Find<QPushButton>("PreviewBtn");
            user.Press(preview, letGoWhileAsked);
            EXPECT_EQ(user.Messages.size(), 1);
            EXPECT_FALSE(preview->isDown());
            user.LetGo();
            EXPECT_FALSE(preview->isDown());
            EXPECT_FALSE(Find<QTimer>("Timer")->isActive());
            EXPECT_EQ(user.Messages.size(), 1);
            EXPECT_TRUE(user.Notes().empty());
            Form.reset();
        }
}

TEST_F(PatternForm, WithoutAControllerTheAuditionIsDisabled)
{
    Factory.AudioController = nullptr;
    Open(kPatternGeneratorID, 8, 8, {{7, 0}});
    EXPECT_FALSE(Find<QPushButton>("PreviewBtn")->isEnabled());
}

TEST_F(PatternForm, PresetsAreSavedAsRowsColumnsAndCellsAndCheckedWhenLoaded)
{
    TRhythm& e = Open(kBassRelativeID, 8, 9, {{7, 0}, {2, 3}});
    Parms->SetDataID(5);
    Find<QLineEdit>("txtName")->setText(QStringLiteral("Walking"));
    Find<QAction>("Save1")->trigger();
    // One byte per cell, row by row at row × columns + column: cell (7, 0) is byte 63 and cell (2,
    // 3) is byte 21. After the two 4-byte sizes, the record is 80 bytes.
    QByteArray grid(72, '\0');
    grid[7 * 9] = 1;
    grid[2 * 9 + 3] = 1;
    EXPECT_EQ(DB.Saved, i32(8) + i32(9) + grid);
    EXPECT_EQ(DB.Saved.size(), 80);
    EXPECT_EQ(DB.SavedName, QStringLiteral("Walking"));
    EXPECT_EQ(DB.SavedType, kBassRelativeID);
    EXPECT_EQ(Parms->GetDataID(), 77);  // the bass-relative form takes the record's id

    Find<QAction>("Clear1")->trigger();
    EXPECT_EQ(SetRows(e, 3), std::vector<int>{});
    DB.ToLoad = DB.Saved;
    Find<QAction>("Load1")->trigger();
    EXPECT_EQ(kvPresetRecord(e), DB.Saved);

    struct Case {
        const char* name;
        QByteArray record;
    };
    // Each refused record posts exactly one message and leaves the event as loaded before. The
    // cases are 65 rows, 2 columns, 71 cell bytes where 72 are needed, and a missing column count.
    const Case refused[] = {
        {"too many rows", i32(65) + i32(9) + QByteArray(65 * 9, '\0')},
        {"too few columns", i32(8) + i32(2) + QByteArray(16, '\0')},
        {"cut short", i32(8) + i32(9) + QByteArray(71, '\0')},
        {"no size", i32(8)},
    };
    for (const Case& c : refused) {
        Sink.Messages.clear();
        DB.ToLoad = c.record;
        Find<QAction>("Load1")->trigger();
        EXPECT_EQ(Sink.Messages.size(), 1) << c.name;
        EXPECT_EQ(kvPresetRecord(e), DB.Saved) << c.name;
    }
}

TEST_F(PatternForm, ThePatternGeneratorKeepsItsDataIDWhenSaving)
{
    Open(kPatternGeneratorID, 8, 8, {{7, 0}});
    Parms->SetDataID(5);
    Find<QAction>("Save1")->trigger();
    EXPECT_EQ(Parms->GetDataID(), 5);
    // Two 4-byte sizes plus 8 × 8 cells, and the data id stays at 5.
    EXPECT_EQ(DB.Saved.size(), 8 + 64);
}

TEST_F(PatternForm, ResetRandomizeAndTheOption)
{
    struct Case {
        int kind;
        int columns;
    };
    for (const Case& c : {Case{kPatternGeneratorID, 8}, Case{kBassRelativeID, 9}}) {
        TRhythm& e = Open(c.kind, 12, 20, {{3, 0}, {5, 5}});
        Parms->SetDataID(9);
        // New resets the event to 8 rows and the kind's default column count (8 or 9), with the
        // reference at the bottom row 7. It also sets the name "New Pattern" and clears the data
        // id.
        Find<QAction>("New1")->trigger();
        EXPECT_EQ(e.Rows, 8);
        EXPECT_EQ(e.Columns, c.columns);
        EXPECT_EQ(SetRows(e, 0), std::vector<int>{7});
        for (int column = 1; column < e.Columns; ++column)
            EXPECT_TRUE(SetRows(e, column).empty());
        EXPECT_EQ(e.Name, QStringLiteral("New Pattern"));
        EXPECT_EQ(Find<QLineEdit>("txtName")->text(), QStringLiteral("New Pattern"));
        EXPECT_EQ(Find<QSlider>("LengthBar")->value(), c.columns - 1);
        EXPECT_EQ(Parms->GetDataID(), 0);

        // Randomize leaves exactly one set row in every column, including the reference column.
        Find<QAction>("Randomize1")->trigger();
        for (int column = 0; column < e.Columns; ++column)
            EXPECT_EQ(SetRows(e, column).size(), 1u) << column;

        // The option is checked while generating between events is off, and each trigger flips the
        // object's setting.
        QAction* option = Find<QAction>("NoGeneration");
        EXPECT_TRUE(option->isChecked());
        option->trigger();
        EXPECT_TRUE(Parms->GetGenerateBetweenEvents());
        option->trigger();
        EXPECT_FALSE(Parms->GetGenerateBetweenEvents());
    }
}

TEST_F(PatternForm, CaptionsMenusAndAbout)
{
    struct Case {
        int kind;
        const char* caption;
        const char* about;
        bool clear;
    };
    const Case cases[] = {
        {kPatternGeneratorID, "Pattern Generator", "Free Pattern Generator v5.0", false},
        {kBassRelativeID, "Bass-Relative Pattern Generator", "Bass-relative Pattern Generator v5.0", true},
    };
    for (const Case& c : cases) {
        Open(c.kind, 8, 8, {{7, 0}});
        EXPECT_EQ(Form->windowTitle(), QString::fromLatin1(c.caption));
        // Only the bass-relative form has a Clear action.
        EXPECT_EQ(Find<QAction>("Clear1") != nullptr, c.clear) << c.caption;
        Sink.Messages.clear();
        for (QAction* item : Form->findChildren<QAction*>())
            if (item->text() == QStringLiteral("About"))
                item->trigger();
        // Every action captioned About is triggered, and together they post exactly one message,
        // the kind's name and version.
        EXPECT_EQ(Sink.Messages, QStringList{QString::fromLatin1(c.about)});
    }
}

TEST_F(PatternForm, ANewEventOpensTheEditorModally)
{
    // This puts back the real editor hook in place of the recorder PatternsWorld installs. The
    // recording sink answers the modal run with 1, and the new event then exists, named "Pattern
    // 1".
    kvpatterns::TAlgoParms::ShowPatternEditor = &kvRunPatternEditor;
    auto parms = Make(kPatternGeneratorID);
    Sink.ModalResult = 1;
    TMEvent* made = parms->NewTMEvent(0, 960);
    ASSERT_EQ(Sink.Dialogs.size(), 1);
    ASSERT_TRUE(made);
    EXPECT_EQ(static_cast<TRhythm*>(made)->Name, QStringLiteral("Pattern 1"));
}

}  // namespace
