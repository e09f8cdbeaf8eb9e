// The arpeggio span editor driven with mouse and key events: what showing
// puts on the form (a grid outside the bars shown as it is), the length and
// range bars keeping cells, clicks on the grid, the bars, choices and
// options writing the span, the offset modes, the audition while the button
// is held, patterns saved, loaded (a damaged one refused) and reset, and the
// modal editing that rebuilds the running pattern when it closes.
#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "algoprmsform.h"
#include "arpeggioworld.h"
#include "blockbytes.h"
#include "fakepatterndb.h"
#include "fakeiocontroller.h"
#include "kvmessages.h"
#include "outputquestion.h"
#include "qtenvironment.h"
#include "scriptedsink.h"

using namespace kvarpeggio;
using namespace kvblock;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_arpeggioform", true));

class ArpeggioForm : public ArpeggioWorld {
protected:
    void SetUp() override
    {
        ArpeggioWorld::SetUp();
        Factory.DBConnection = &DB;
        Before = kvSetMessageSink(&Sink);
    }
    void TearDown() override
    {
        Form.reset();
        kvSetMessageSink(Before);
        ArpeggioWorld::TearDown();
    }
    void Open(TRhythm& span)
    {
        Form = std::make_unique<TAlgoParmsForm>(*Group, span);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    // The row of each column's set cell (-1 for none) in the span.
    static std::vector<int> RowsOf(const TRhythm& s)
    {
        std::vector<int> rows;
        for (int c = 0; c < s.Columns; ++c) {
            int row = -1;
            for (int r = s.Rows - 1; r >= 0; --r)
                if (s.Cells[size_t(r * s.Columns + c)] != 0)
                    row = r;
            rows.push_back(row);
        }
        return rows;
    }
    static void Keys(QWidget* w, Qt::Key key, int count)
    {
        w->setFocus();
        for (int i = 0; i < count; ++i)
            QTest::keyClick(w, key);
    }
    void ClickCell(int row, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(Form->Grid, button, {}, Form->Grid->CellRect(row, column).center());
    }
    // The events sent, as "90 65 120".
    QStringList Sent() const
    {
        QStringList out;
        for (const MidiEvent& e : IO.Sent) {
            EXPECT_EQ(e.Time, 0xFFFFFFFFu);
            out << QStringLiteral("%1 %2 %3").arg(e.Status, 0, 16).arg(e.Data1).arg(e.Data2);
        }
        return out;
    }
    // Waits until `count` events were sent (or two seconds passed).
    void AwaitSent(int count)
    {
        for (int waited = 0; int(IO.Sent.size()) < count && waited < 2000; waited += 20)
            QTest::qWait(20);
    }

    FakePatternDB DB;
    FakeIOController IO;
    ScriptedSink Sink;
    KVMessageSink* Before = nullptr;
    std::unique_ptr<TAlgoParmsForm> Form;
};

TEST_F(ArpeggioForm, ShowingPutsTheSpanOnTheForm)
{
    TRhythm& s = AddSpan(0, 960);
    Open(s);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Arpeggiator"));
    EXPECT_EQ(Form->minimumSize(), QSize(316, 324));
    EXPECT_EQ(Form->EventName->text(), QStringLiteral("Arpeggio"));
    EXPECT_EQ(Form->PitchSource->checkedId(), 3);
    EXPECT_EQ(Form->Direction->checkedId(), 0);
    const QStringList labels{Form->LengthLabel->text(), Form->RangeLabel->text(), Form->DurLb->text(),
                             Form->RatioLb->text()};
    EXPECT_EQ(labels, (QStringList{"8", "8", "5 ticks", "100 %"}));
    EXPECT_EQ((std::vector<bool>{Form->EndOption->isChecked(), Form->AllowOverlap->isChecked(),
                                 Form->Offset0->isChecked(), Form->NoGeneration->isChecked()}),
              (std::vector<bool>{false, false, true, false}));
    EXPECT_FALSE(Form->PreviewBtn->isEnabled());
    EXPECT_EQ(RowsOf(s), (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));

    // One row of 30 columns, shown as the span holds it.
    TRhythm& wide = AddSpan(960, 960);
    wide.Rows = 1;
    wide.Columns = 30;
    wide.Cells.assign(30, 1);
    wide.Options = 0x10;
    wide.OffsetMode = 1;
    wide.Offset = 40;
    wide.Direction = 1;
    Group->SetGroupOptions(4);
    Open(wide);
    EXPECT_EQ(Form->Grid->RowCount(), 1);
    EXPECT_EQ(Form->Grid->ColumnCount(), 30);
    EXPECT_EQ(RowsOf(wide), std::vector<int>(30, 0));
    EXPECT_EQ(Form->DurLb->text(), QStringLiteral("40 %"));
    EXPECT_EQ(Form->Direction->checkedId(), 1);
    EXPECT_EQ((std::vector<bool>{Form->EndOption->isChecked(), Form->AllowOverlap->isChecked(),
                                 Form->Offset1->isChecked(), Form->NoGeneration->isChecked()}),
              (std::vector<bool>{true, true, true, true}));
}

// Opening changes nothing: a span wider or taller than the bars reach, or
// with columns that have no set cell, keeps its block byte for byte; the
// bars widen to show it, and only the user's change of a bar refits it.
TEST_F(ArpeggioForm, OpeningLeavesASpanOutsideTheBarsAsItIs)
{
    struct Case {
        const char* name;
        int rows, columns;
        int lengthLow, lengthHigh, rangeLow, rangeHigh;
    };
    const Case cases[] = {
        {"40 columns", 8, 40, 2, 40, 2, 32},
        {"40 rows", 40, 6, 2, 24, 2, 40},
        {"one row and one column", 1, 1, 1, 24, 1, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form.reset();
        load(*Group, i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0));
        TRhythm& span = AddSpan(0, 3840);
        span.Rows = c.rows;
        span.Columns = c.columns;
        span.Cells.assign(size_t(c.rows * c.columns), 0);
        // Every third column set in its row (column mod rows); the others empty.
        for (int col = 0; col < c.columns; col += 3)
            span.Cells[size_t((col % c.rows) * c.columns + col)] = 1;
        const QByteArray before = blockOf(*Group);
        Open(span);
        QTest::mouseClick(Form->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(blockOf(*Group), before);
        EXPECT_EQ(Form->Grid->ColumnCount(), c.columns);
        EXPECT_EQ(Form->Grid->RowCount(), c.rows);
        EXPECT_EQ((std::vector<int>{Form->LengthBar->minimum(), Form->LengthBar->maximum(), Form->LengthBar->value(),
                                    Form->RangeBar->minimum(), Form->RangeBar->maximum(), Form->RangeBar->value()}),
                  (std::vector<int>{c.lengthLow, c.lengthHigh, c.columns, c.rangeLow, c.rangeHigh, c.rows}));
    }
    // The user's change of the length refits the span: 40 columns stepped
    // down to 39 keep the cells they hold, and a column without a set cell
    // gets row 0.
    Form.reset();
    load(*Group, i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0));
    TRhythm& span = AddSpan(0, 3840);
    span.Rows = 8;
    span.Columns = 40;
    span.Cells.assign(320, 0);
    span.Cells[size_t(2 * 40 + 39)] = 1;
    span.Cells[size_t(5 * 40 + 3)] = 1;
    Open(span);
    Keys(Form->LengthBar, Qt::Key_Left, 1);
    EXPECT_EQ(span.Columns, 39);
    std::vector<int> rows(39, 0);
    rows[3] = 5;
    EXPECT_EQ(RowsOf(span), rows);
}

TEST_F(ArpeggioForm, TheLengthAndRangeBarsKeepTheCellsTheyHoldAndGiveNewColumnsRowZero)
{
    TRhythm& s = AddSpan(0, 960);
    Open(s);
    struct Step {
        const char* name;
        QSlider* bar;
        Qt::Key key;
        int presses;
        int rows;
        std::vector<int> cells;
    };
    const Step steps[] = {
        {"length 8 to 4", Form->LengthBar, Qt::Key_Left, 4, 8, {7, 6, 5, 4}},
        {"length back to 8", Form->LengthBar, Qt::Key_Right, 4, 8, {7, 6, 5, 4, 0, 0, 0, 0}},
        {"range 8 to 5", Form->RangeBar, Qt::Key_Left, 3, 5, {0, 0, 0, 4, 0, 0, 0, 0}},
    };
    for (const Step& st : steps) {
        Keys(st.bar, st.key, st.presses);
        EXPECT_EQ(s.Rows, st.rows) << st.name;
        EXPECT_EQ(RowsOf(s), st.cells) << st.name;
        EXPECT_EQ(Form->Grid->ColumnCount(), s.Columns) << st.name;
        EXPECT_EQ(Form->Grid->RowCount(), s.Rows) << st.name;
    }
    EXPECT_EQ(Form->LengthLabel->text(), QStringLiteral("8"));
    EXPECT_EQ(Form->RangeLabel->text(), QStringLiteral("5"));
}

TEST_F(ArpeggioForm, AClickMovesItsColumnsCellAndARightClickChangesNothing)
{
    TRhythm& s = AddSpan(0, 960);
    Open(s);
    ClickCell(2, 3);
    ClickCell(5, 0, Qt::RightButton);
    ClickCell(0, 7);
    EXPECT_EQ(RowsOf(s), (std::vector<int>{7, 6, 5, 2, 3, 2, 1, 0}));
    // Outside the cells nothing happens.
    QTest::mouseClick(Form->Grid, Qt::LeftButton, {}, QPoint(0, 0));
    EXPECT_EQ(RowsOf(s), (std::vector<int>{7, 6, 5, 2, 3, 2, 1, 0}));
}

TEST_F(ArpeggioForm, ChoicesBarsAndOptionsWriteTheSpanAndTheGroup)
{
    TRhythm& s = AddSpan(0, 960);
    Open(s);
    // A radio button takes clicks on its mark and its text.
    for (QAbstractButton* item : {Form->PitchSource->button(1), Form->Direction->button(1)})
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
    Keys(Form->RatioBar, Qt::Key_Left, 2);
    Keys(Form->DurBar, Qt::Key_Right, 3);
    EXPECT_EQ((std::vector<int>{s.PitchSource, s.Direction, s.Ratio, s.Offset}), (std::vector<int>{1, 1, 98, 8}));
    EXPECT_EQ(Form->RatioLb->text(), QStringLiteral("98 %"));
    EXPECT_EQ(Form->DurLb->text(), QStringLiteral("8 ticks"));
    struct Case {
        const char* name;
        QAction* item;
        int options, groupOptions;
    };
    const Case cases[] = {
        {"end all notes at the chord's end", Form->EndOption, 0, 0},
        {"allow overlapping", Form->AllowOverlap, 0x10, 0},
        {"no generation between events", Form->NoGeneration, 0x10, 4},
        {"end option off again", Form->EndOption, 0x11, 4},
        {"overlap off again", Form->AllowOverlap, 0x01, 4},
        {"generation again", Form->NoGeneration, 0x01, 0},
    };
    for (const Case& c : cases) {
        c.item->trigger();
        EXPECT_EQ(s.Options, c.options) << c.name;
        EXPECT_EQ(Group->GetGroupOptions(), c.groupOptions) << c.name;
    }
}

TEST_F(ArpeggioForm, TheOffsetModesResetTheOffsetAndTheAutomaticOneDisablesBothBars)
{
    TRhythm& s = AddSpan(0, 960);
    s.Offset = 60;
    Open(s);
    struct Step {
        const char* name;
        QAction* item;
        int mode, offset;
        QString label;
        int lowest, highest;
        bool enabled;
    };
    const Step steps[] = {
        {"duration %", Form->Offset1, 1, 0, "0 %", 0, 100, true},
        {"ticks", Form->Offset0, 0, 5, "5 ticks", 5, 220, true},
        {"automatic", Form->Offset2, 2, 5, "5 ticks", 5, 220, false},
        {"duration % again", Form->Offset1, 1, 0, "0 %", 0, 100, true},
        // Clicking the checked mode unchecks it: ticks again, with nothing checked.
        {"duration % unchecked", Form->Offset1, 0, 5, "5 ticks", 5, 220, true},
    };
    for (const Step& st : steps) {
        st.item->trigger();
        EXPECT_EQ(s.OffsetMode, st.mode) << st.name;
        EXPECT_EQ(s.Offset, st.offset) << st.name;
        EXPECT_EQ(Form->DurLb->text(), st.label) << st.name;
        EXPECT_EQ(Form->DurBar->minimum(), st.lowest) << st.name;
        EXPECT_EQ(Form->DurBar->maximum(), st.highest) << st.name;
        EXPECT_EQ(Form->DurBar->isEnabled(), st.enabled) << st.name;
        EXPECT_EQ(Form->RatioBar->isEnabled(), st.enabled) << st.name;
    }
    EXPECT_FALSE(Form->Offset0->isChecked() || Form->Offset1->isChecked() || Form->Offset2->isChecked());
}

// The grid as drawn: silver cells, a navy dot on the set cell of the first
// column and a yellow one on the set cells of the others.
TEST_F(ArpeggioForm, SetCellsCarryANavyOrYellowDotOnSilver)
{
    TRhythm& s = AddSpan(0, 960);
    Open(s);
    ClickCell(2, 0);
    ClickCell(5, 3);
    const QImage shot = Form->Grid->grab().toImage();
    const auto at = [&](int row, int column) {
        return shot.pixelColor(Form->Grid->CellRect(row, column).center()).rgb() & 0xFFFFFF;
    };
    EXPECT_EQ(at(2, 0), 0x000080u);  // navy
    EXPECT_EQ(at(5, 3), 0xFFFF00u);  // yellow
    EXPECT_EQ(at(0, 0), 0xC0C0C0u);  // silver
    EXPECT_EQ(at(0, 3), 0xC0C0C0u);
    EXPECT_EQ(at(4, 6), 0xC0C0C0u);
}

TEST_F(ArpeggioForm, HoldingAuditionPlaysTheDefaultGridUpAColumnAtATimeAndTheReleaseSilencesIt)
{
    Factory.AudioController = &IO;
    TRhythm& s = AddSpan(0, 960);
    Open(s);
    ASSERT_TRUE(Form->PreviewBtn->isEnabled());
    QTest::mousePress(Form->PreviewBtn, Qt::LeftButton);
    AwaitSent(15);
    QTest::qWait(250);  // the last column sounds on
    QStringList played{"90 65 120"};
    for (int note = 66; note <= 72; ++note)
        played << QStringLiteral("90 %1 0").arg(note - 1) << QStringLiteral("90 %1 120").arg(note);
    EXPECT_EQ(Sent(), played);
    EXPECT_FALSE(Form->Timer->isActive());
    IO.Sent.clear();
    QTest::mouseRelease(Form->PreviewBtn, Qt::LeftButton);
    QStringList silenced;
    for (int note = 65; note <= 72; ++note)
        silenced << QStringLiteral("90 %1 0").arg(note);
    EXPECT_EQ(Sent(), silenced);
    EXPECT_EQ(Form->GetAuditionStep(), 0);

    // Released outside the button: silent, and the next press goes on.
    IO.Sent.clear();
    QTest::mousePress(Form->PreviewBtn, Qt::LeftButton);
    AwaitSent(3);
    QTest::mouseRelease(Form->PreviewBtn, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_FALSE(Form->Timer->isActive());
    const int reached = Form->GetAuditionStep();
    EXPECT_GE(reached, 2);
    IO.Sent.clear();
    QTest::mousePress(Form->PreviewBtn, Qt::LeftButton);
    AwaitSent(1);
    EXPECT_EQ(Sent().value(0), QStringLiteral("90 %1 0").arg(65 + reached - 1));
    QTest::mouseRelease(Form->PreviewBtn, Qt::LeftButton);

    // A click from the keyboard plays from the first column.
    IO.Sent.clear();
    Form->PreviewBtn->setFocus();
    QTest::keyClick(Form->PreviewBtn, Qt::Key_Space);
    AwaitSent(1);
    EXPECT_EQ(Sent().value(0), QStringLiteral("90 65 120"));
}

TEST_F(ArpeggioForm, WithoutAnOutputEachPressAsksOnceAndTheAuditionDoesNotStart)
{
    Factory.AudioController = &IO;
    IO.OutputReady = false;
    TRhythm& s = AddSpan(0, 960);
    Open(s);
    for (int press = 1; press <= 2; ++press) {
        QTest::mousePress(Form->PreviewBtn, Qt::LeftButton);
        EXPECT_FALSE(Form->Timer->isActive());
        EXPECT_FALSE(Form->PreviewBtn->isDown());
        QTest::qWait(150);  // longer than a step
        QTest::mouseRelease(Form->PreviewBtn, Qt::LeftButton);
        EXPECT_EQ(IO.Calls.size(), press);
    }
    Form->PreviewBtn->setFocus();
    QTest::keyClick(Form->PreviewBtn, Qt::Key_Space);
    EXPECT_FALSE(Form->Timer->isActive());
    EXPECT_EQ(IO.Calls, (QStringList{"CheckOutput", "CheckOutput", "CheckOutput"}));
    EXPECT_TRUE(IO.Sent.empty());
    // An output opened meanwhile: the next press plays.
    IO.OutputReady = true;
    QTest::mousePress(Form->PreviewBtn, Qt::LeftButton);
    EXPECT_TRUE(Form->Timer->isActive());
    AwaitSent(1);
    QTest::mouseRelease(Form->PreviewBtn, Qt::LeftButton);
    EXPECT_EQ(Sent().value(0), QStringLiteral("90 65 120"));
}

// The audition pressed with no output chosen yet asks (the message, then
// the devices window) while the user lets go of the mouse, or only after
// answering by the keyboard: the button is up, the audition does not start,
// nothing sounds and no release asks again.
TEST_F(ArpeggioForm, AnAuditionThatAsksForTheOutputLeavesNothingStuck)
{
    for (const bool letGoWhileAsked : {true, false}) {
        SCOPED_TRACE(letGoWhileAsked ? "let go while asked" : "let go after");
        OutputQuestion user;
        Factory.AudioController = user.IO();
        TRhythm& s = AddSpan(0, 960);
        Open(s);
        user.Press(Form->PreviewBtn, letGoWhileAsked);
        EXPECT_EQ(user.Messages.size(), 1);
        EXPECT_FALSE(Form->PreviewBtn->isDown());
        user.LetGo();
        EXPECT_FALSE(Form->PreviewBtn->isDown());
        EXPECT_FALSE(Form->Timer->isActive());
        EXPECT_EQ(user.Messages.size(), 1);
        EXPECT_TRUE(user.Notes().empty());
        Form.reset();
    }
}

TEST_F(ArpeggioForm, PatternsAreSavedLoadedCheckedAndReset)
{
    TRhythm& s = AddSpan(0, 960);
    Open(s);
    Form->EventName->setFocus();
    Form->EventName->selectAll();
    QTest::keyClicks(Form->EventName, "Up");
    ClickCell(0, 0);
    Form->findChild<QAction*>(QStringLiteral("Save1"))->trigger();
    QByteArray cells = QByteArray(64, '\0');
    cells[0] = 1;
    for (int i = 7; i <= 49; i += 7)
        cells[i] = 1;
    EXPECT_EQ(DB.Saved, i32(8) + i32(8) + cells);
    EXPECT_EQ(DB.SavedType, 0x31707261);
    EXPECT_EQ(DB.SavedName, QStringLiteral("Up"));
    EXPECT_EQ(s.Name, QStringLiteral("Arpeggio"));
    DB.ToLoad.clear();
    Form->findChild<QAction*>(QStringLiteral("Load1"))->trigger();
    EXPECT_EQ(DB.AskedName, QStringLiteral("Up"));

    struct Case {
        const char* name;
        QByteArray record;
        int rows, columns;
    };
    QByteArray twelve(48, '\0');
    for (int c = 0; c < 12; ++c)
        twelve[(c % 4) * 12 + c] = 1;
    const Case cases[] = {
        {"a 4 x 12 pattern", i32(4) + i32(12) + twelve, 4, 12},
        {"nothing stored", QByteArray(), 4, 12},
        {"fewer cells than it says", i32(4) + i32(12) + twelve.left(47), 4, 12},
        {"no rows", i32(0) + i32(12), 4, 12},
        {"negative columns", i32(4) + i32(-12) + twelve, 4, 12},
        {"a 3 x 2 pattern", i32(3) + i32(2) + QByteArray("\0\1\0\0\1\0", 6), 3, 2},
    };
    for (const Case& c : cases) {
        DB.ToLoad = c.record;
        Form->findChild<QAction*>(QStringLiteral("Load1"))->trigger();
        EXPECT_EQ(s.Rows, c.rows) << c.name;
        EXPECT_EQ(s.Columns, c.columns) << c.name;
        EXPECT_EQ(Form->Grid->ColumnCount(), c.columns) << c.name;
        EXPECT_EQ(Form->LengthLabel->text(), QString::number(c.columns)) << c.name;
    }
    EXPECT_EQ(RowsOf(s), (std::vector<int>{2, 0}));
    // Loading asked under the typed name; showing the span again shows its own.
    EXPECT_EQ(DB.AskedName, QStringLiteral("Arpeggio"));
    s.Name = QStringLiteral("Loaded");
    Form->findChild<QAction*>(QStringLiteral("New1"))->trigger();
    EXPECT_EQ(RowsOf(s), (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(s.Name, QStringLiteral("Arpeggio"));
    EXPECT_EQ(Form->EventName->text(), QStringLiteral("Arpeggio"));
    EXPECT_EQ(Form->Grid->RowCount(), 8);

    // Randomize leaves one cell in every column.
    Form->findChild<QAction*>(QStringLiteral("Randomize1"))->trigger();
    for (int row : RowsOf(s)) {
        EXPECT_GE(row, 0);
        EXPECT_LT(row, 8);
    }
    EXPECT_EQ(std::count(s.Cells.begin(), s.Cells.end(), 1), 8);
}

TEST_F(ArpeggioForm, EditingASpanIsModalUnderItsNameAndClosingRebuildsTheRunningPattern)
{
    TRhythm& s = AddSpan(0, 960);
    s.Name = QStringLiteral("Rise");
    Group->PreCompose(Env, 0, 960);
    Group->Compose(Env, 0);
    Sink.Script = [this](QDialog* dialog) {
        auto* form = qobject_cast<TAlgoParmsForm*>(dialog);
        ASSERT_TRUE(form);
        form->show();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Rise"));
        QTest::mouseClick(form->Grid, Qt::LeftButton, {}, form->Grid->CellRect(0, 1).center());
        EXPECT_EQ(Group->GetPattern()[1], 6);
        form->findChild<QAction*>(QStringLiteral("AboutItem"))->trigger();
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    };
    Group->EditTMEvent(&s);
    ASSERT_EQ(Sink.Dialogs.size(), 1);
    EXPECT_EQ(Group->GetPattern(), (std::vector<int16_t>{7, 0, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(Sink.Messages, QStringList{"Arpeggio v5.0"});
    // A span the group does not hold opens nothing.
    TRhythm stray;
    Group->EditTMEvent(&stray);
    EXPECT_EQ(Sink.Dialogs.size(), 1);
}

}  // namespace
