// The span editor of the variable-control kinds, driven with mouse and key
// events: the grid's rows and columns, adding, removing, copying and pasting
// settings, the range and limit controls, and what the span keeps on close.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QTest>
#include <functional>

#include "datarange.h"
#include "editorfrm.h"
#include "qtenvironment.h"
#include "runtime/forms/rangemouse.h"
#include "varcontrolworld.h"

using namespace kvvarcontrol;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_varcontrolforms", true));

// Adds helpers that open the span's editor and drive its grid cell by cell. Column 0 holds the
// target names and row 0 the variable titles, so data cells start at column 1, row 1. Because of
// this, the helpers below are called with column first and row second.
class VarControlForms : public VarControlWorld {
public:
    // Opens the editor on `span` as the group does, runs `script` on it and
    // closes it with its close box.
    void Edit(TGroupEvent& span, const std::function<void(TEventEditor&)>& script)
    {
        // Set only by the script, so the expectation after EditTMEvent fails when the group never
        // handed a dialog to the sink. Without it, the test would pass without running a step.
        bool ran = false;
        // The group passes its dialog to the message sink instead of running it. The script shows
        // it and waits until it is exposed, so clicks hit laid-out cells, then runs the test's
        // steps and closes it.
        Sink.Script = [&](QDialog* dialog) {
            auto* editor = dynamic_cast<TEventEditor*>(dialog);
            // An ASSERT inside the lambda returns only from the lambda, which leaves ran false so
            // the check after EditTMEvent reports it as well.
            ASSERT_TRUE(editor);
            editor->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
            script(*editor);
            editor->close();
            ran = true;
        };
        Group->EditTMEvent(&span);
        // Cleared so a later dialog cannot run this test's script, whose captured references point
        // at locals of this call.
        Sink.Script = nullptr;
        EXPECT_TRUE(ran);
    }
    // visualRect is in viewport coordinates, which are the coordinates the mouse helpers below
    // send their events in.
    static QPoint CellCentre(TEventEditor& e, int column, int row)
    {
        QTableWidget* grid = e.GetGrid();
        return grid->visualRect(grid->model()->index(row, column)).center();
    }
    static void Click(TEventEditor& e, int column, int row)
    {
        // The event goes to the viewport, not the table, because the viewport is the widget that
        // receives the cells' mouse events.
        QTest::mouseClick(e.GetGrid()->viewport(), Qt::LeftButton, {}, CellCentre(e, column, row));
    }
    // The first click of a double click arrives as a click, as the window
    // system delivers it.
    static void DoubleClick(TEventEditor& e, int column, int row)
    {
        Click(e, column, row);
        QTest::mouseDClick(e.GetGrid()->viewport(), Qt::LeftButton, {}, CellCentre(e, column, row));
    }
    // Looks up by object name; an unknown name yields null, and the helpers use the result without
    // checking it.
    template <class T>
    static T* Child(TEventEditor& e, const char* name)
    {
        return e.findChild<T*>(QString::fromLatin1(name));
    }
    static void Press(TEventEditor& e, const char* button)
    {
        QTest::mouseClick(Child<QPushButton>(e, button), Qt::LeftButton);
    }
    // The owner and start of each entry, in the order EntriesOf yields them, so a comparison
    // checks order as well as contents.
    std::vector<std::pair<const TAbstrParameters*, int>> Pairs(const TGroupEvent& span)
    {
        std::vector<std::pair<const TAbstrParameters*, int>> out;
        for (const auto& entry : Group->EntriesOf(span))
            out.emplace_back(entry.second.Owner, entry.second.SetStart);
        return out;
    }
};

}  // namespace

// Member Quiet has only a variable flagged as hidden from editors, so the grid has no variable
// column and its single cell is the corner. After close, GetTargets stays empty because a member
// with nothing to offer is not taken as a target.
TEST_F(VarControlForms, WithoutAnOfferedVariableTheGridIsOneCell)
{
    MakeGroup();
    AddMember("Quiet", {}, {"Secret"});
    TGroupEvent& span = AddSpan(0, 960);
    Edit(span, [&](TEventEditor& e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Variable Control Event Editor"));
        EXPECT_EQ(e.GetGrid()->rowCount(), 1);
        EXPECT_EQ(e.GetGrid()->columnCount(), 1);
        Click(e, 0, 0);
        EXPECT_FALSE(Child<QPushButton>(e, "AddBtn")->isEnabled());
        EXPECT_FALSE(Child<TDataRange>(e, "DataRange")->isEnabled());
    });
    EXPECT_TRUE(Group->GetTargets().empty());
}

// A has Pitch and Volume and B only Pitch, giving a 3 by 3 grid. The one Add that fills a cell
// fills A's Volume, and the double click gives B's Pitch its setting, so two entries are left on
// close.
TEST_F(VarControlForms, AColumnAMemberLacksCannotBeFilledInItsRow)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch", "Volume"});
    VarTarget& b = AddMember("B", {"Pitch"});
    TGroupEvent& span = AddSpan(0, 960);
    Edit(span, [&](TEventEditor& e) {
        ASSERT_EQ(e.GetGrid()->columnCount(), 3);  // names, Pitch, Volume
        ASSERT_EQ(e.GetGrid()->rowCount(), 3);
        EXPECT_EQ(e.GetGrid()->item(1, 0)->text(), QStringLiteral("A"));
        EXPECT_EQ(e.GetGrid()->item(0, 2)->text(), QStringLiteral("Volume"));
        Click(e, 2, 2);
        Press(e, "AddBtn");
        // Row 2 is B, and B lacks Volume, so Add leaves the cell without a record.
        EXPECT_EQ(e.CellRecord(2, 2), nullptr);
        Click(e, 2, 1);
        Press(e, "AddBtn");
        ASSERT_NE(e.CellRecord(2, 1), nullptr);
        EXPECT_TRUE(Child<QPushButton>(e, "RemoveBtn")->isEnabled());
        EXPECT_TRUE(Child<TDataRange>(e, "DataRange")->isEnabled());
        // A double click on an empty cell adds a setting, here B's Pitch, without the Add button.
        DoubleClick(e, 1, 2);
    });
    EXPECT_EQ(Group->GetTargets(), (std::vector<TAbstrParameters*>{&a, &b}));
    const TEntries entries = Group->EntriesOf(span);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.count(entryKey(Var("Volume"), &a)), 1u);
    EXPECT_EQ(entries.count(entryKey(Var("Pitch"), &b)), 1u);
}

// The title row's borders size the columns: a drag on the border right of
// "Pitch" widens it and selects nothing; the Name field has the tooltip yellow.
TEST_F(VarControlForms, DraggingATitleBorderSizesItsColumn)
{
    MakeGroup();
    AddMember("A", {"Pitch", "Volume"});
    TGroupEvent& span = AddSpan(0, 960);
    Edit(span, [&](TEventEditor& e) {
        QTableWidget* grid = e.GetGrid();
        EXPECT_EQ(Child<QLineEdit>(e, "Name")->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE1));
        const int before = grid->columnWidth(1);
        const QRect title = grid->visualRect(grid->model()->index(0, 1));
        // One pixel past the title cell's right edge lies on the border between columns 1 and 2.
        const QPoint border(title.right() + 1, title.center().y());
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, border);
        QTest::mouseMove(grid->viewport(), border + QPoint(30, 0));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, border + QPoint(30, 0));
        EXPECT_NEAR(grid->columnWidth(1), before + 30, 1);
        // -1 shows the border drag moved the column edge without selecting a cell.
        EXPECT_EQ(grid->currentRow(), -1);
        // Narrower again, and a drag in a data row only selects.
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, border + QPoint(30, 0));
        QTest::mouseMove(grid->viewport(), border + QPoint(10, 0));
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, border + QPoint(10, 0));
        EXPECT_NEAR(grid->columnWidth(1), before + 10, 1);
        const QRect cell = grid->visualRect(grid->model()->index(1, 1));
        // The same x in a data row is only a click on a cell, so the width must stay at before +
        // 10.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.right() + 1, cell.center().y()));
        EXPECT_NEAR(grid->columnWidth(1), before + 10, 1);
    });
}

// The stored start is 33. The first double click removes the record, and the second adds a fresh
// one whose start is 60, the GetVariableValue default, not the 33 removed.
TEST_F(VarControlForms, DoubleClicksRemoveAndAddAFreshCopy)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch"});
    TGroupEvent& span = AddSpan(0, 960);
    Set(span, a, Var("Pitch"), 33);
    Edit(span, [&](TEventEditor& e) {
        ASSERT_NE(e.CellRecord(1, 1), nullptr);
        DoubleClick(e, 1, 1);
        EXPECT_EQ(e.CellRecord(1, 1), nullptr);
        DoubleClick(e, 1, 1);
        ASSERT_NE(e.CellRecord(1, 1), nullptr);
        EXPECT_EQ(e.CellRecord(1, 1)->SetStart, 60);
    });
    EXPECT_EQ(Pairs(span), (std::vector<std::pair<const TAbstrParameters*, int>>{{&a, 60}}));
}

TEST_F(VarControlForms, DepartedTargetsVanishOnClose)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch"});
    VarTarget& gone = AddMember("Gone", {"Pitch"});
    TGroupEvent& span = AddSpan(0, 960);
    Set(span, a, Var("Pitch"), 50);
    Set(span, gone, Var("Pitch"), 70);
    // Gone's node leaves the tree after its setting is stored. The grid then shows only the title
    // row and A, and the close drops Gone's entry.
    GroupNode.RemoveChild(gone.GetOwner());
    Edit(span, [&](TEventEditor& e) { EXPECT_EQ(e.GetGrid()->rowCount(), 2); });
    EXPECT_EQ(Pairs(span), (std::vector<std::pair<const TAbstrParameters*, int>>{{&a, 50}}));
}

TEST_F(VarControlForms, TheLimitBarWritesTheCellsLimitAndShowsIt)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch"});
    TGroupEvent& span = AddSpan(0, 960);
    Set(span, a, Var("Pitch"), 50);
    Edit(span, [&](TEventEditor& e) {
        Click(e, 1, 1);
        auto* bar = Child<QSlider>(e, "LimitBar");
        ASSERT_TRUE(bar->isEnabled());
        bar->setFocus();
        // Home moves the bar to its minimum and each Right key moves it one step; the label is
        // expected to read 35% after 35 steps.
        QTest::keyClick(bar, Qt::Key_Home);
        for (int i = 0; i < 35; ++i)
            QTest::keyClick(bar, Qt::Key_Right);
        EXPECT_EQ(Child<QLabel>(e, "ChangeLabel")->text(), QStringLiteral("35%"));
    });
    // Both the set and the current limit take the bar's value.
    const TVarProps v = Group->EntriesOf(span).begin()->second;
    EXPECT_EQ(v.SetChangeLimit, 35);
    EXPECT_EQ(v.ChangeLimit, 35);
}

// A's setting, with start 40, is pasted into B, which has none, and into C, whose start of 90 it
// replaces.
TEST_F(VarControlForms, CopiedSettingsPasteIntoAnotherRowAndStay)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch"});
    VarTarget& b = AddMember("B", {"Pitch"});
    VarTarget& c = AddMember("C", {"Pitch"});
    TGroupEvent& span = AddSpan(0, 960);
    Set(span, a, Var("Pitch"), 40);
    Set(span, c, Var("Pitch"), 90);
    Edit(span, [&](TEventEditor& e) {
        Click(e, 1, 1);
        QTest::keyClick(e.GetGrid(), Qt::Key_C, Qt::ControlModifier);
        Click(e, 1, 2);
        QTest::keyClick(e.GetGrid(), Qt::Key_V, Qt::ControlModifier);
        Click(e, 1, 3);
        QTest::keyClick(e.GetGrid(), Qt::Key_V, Qt::ControlModifier);
    });
    // Reopened, every row holds the copied settings for its own target.
    Edit(span, [&](TEventEditor& e) {
        for (int row = 1; row <= 3; ++row) {
            ASSERT_NE(e.CellRecord(1, row), nullptr) << row;
            EXPECT_EQ(e.CellRecord(1, row)->SetStart, 40) << row;
            // Targets[row - 1] assumes grid rows follow the order of the AddMember calls.
            EXPECT_EQ(e.CellRecord(1, row)->Owner, Targets[size_t(row - 1)].get()) << row;
        }
    });
    EXPECT_EQ(Group->EntriesOf(span).count(entryKey(Var("Pitch"), &b)), 1u);
}

TEST_F(VarControlForms, TheTwinOffersTheTracksBesideItAndNeverItself)
{
    // kcntA makes the twin with the algorithm flags. The grid must list both tracks in order, and
    // GetTargets must hold them and not the group.
    MakeGroup(kcntA);
    VarTarget& one = AddMember("Track 1", {"Pitch"});
    VarTarget& two = AddMember("Track 2", {"Pitch"});
    TGroupEvent& span = AddSpan(0, 960);
    Edit(span, [&](TEventEditor& e) {
        ASSERT_EQ(e.GetGrid()->rowCount(), 3);
        EXPECT_EQ(e.GetGrid()->item(1, 0)->text(), QStringLiteral("Track 1"));
        EXPECT_EQ(e.GetGrid()->item(2, 0)->text(), QStringLiteral("Track 2"));
    });
    EXPECT_EQ(Group->GetTargets(), (std::vector<TAbstrParameters*>{&one, &two}));
}

TEST_F(VarControlForms, TheRangeControlWritesTheSelectedCellsSettings)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Volume"});
    TGroupEvent& span = AddSpan(0, 960);
    Set(span, a, Var("Volume"), 60);
    Edit(span, [&](TEventEditor& e) {
        Click(e, 1, 1);
        auto* range = Child<TDataRange>(e, "DataRange");
        ASSERT_TRUE(range->isEnabled());
        // The drag sets low 20 and high 100, and the click sets the start to 70. The check below
        // expects each set value to match its current one.
        dragRange(range, 20, 100);
        clickStart(range, 70);
    });
    const TVarProps v = Group->EntriesOf(span).begin()->second;
    EXPECT_EQ(std::make_tuple(v.SetLow, v.Low, v.SetHigh, v.High, v.SetStart), std::make_tuple(20, 20, 100, 100, 70));
}

// The label beside the change-limit bar reads the limit of each cell the
// user clicks, whichever cell came before: a cell's own setting, one past
// the bar's end (shown at the end), and the target's own limit for a cell
// without a setting (the bar disabled). A cell whose target lacks the
// variable shows nothing new, and the label keeps reading the bar. Showing
// a cell writes nothing into the span.
TEST_F(VarControlForms, TheLimitLabelReadsEachSelectedCellsLimit)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch", "Volume"});
    VarTarget& b = AddMember("B", {"Pitch"});
    VarTarget& c = AddMember("C", {"Pitch"});
    c.OwnChangeLimit = 70;
    TGroupEvent& span = AddSpan(0, 960);
    // Writes both limit fields straight into the entry after Set, so the cells hold limits the
    // editor never wrote.
    const auto setLimit = [&](VarTarget& target, const char* variable, int limit) {
        Set(span, target, Var(variable), 50);
        TVarProps& v = span.Entries.at(entryKey(Var(variable), &target));
        v.SetChangeLimit = v.ChangeLimit = limit;
    };
    setLimit(a, "Pitch", 35);
    setLimit(b, "Pitch", 100);
    setLimit(a, "Volume", 150);
    // The group's block taken before the editor opens; compared after close, it proves clicks only
    // read.
    const QByteArray before = kvblock::blockOf(*Group);
    struct Step {
        int column, row;
        const char* label;
        bool enabled;
    };
    // Each cell is revisited after cells of other kinds, so a label left over from the previous
    // cell would show. For example, (2,2) is B's Volume, which B lacks, so it keeps the 70% shown
    // for C just before; (2,1) is A's Volume of 150, shown as 100% at the bar's end.
    const Step steps[] = {
        {1, 1, "35%", true},  {1, 2, "100%", true}, {1, 1, "35%", true},  {1, 3, "70%", false},
        {1, 1, "35%", true},  {2, 1, "100%", true}, {1, 3, "70%", false}, {2, 2, "70%", false},
        {1, 2, "100%", true}, {1, 1, "35%", true},
    };
    Edit(span, [&](TEventEditor& e) {
        auto* bar = Child<QSlider>(e, "LimitBar");
        auto* label = Child<QLabel>(e, "ChangeLabel");
        EXPECT_EQ(label->text(), QString::number(bar->value()) + QLatin1Char('%')) << "no cell selected";
        for (const Step& s : steps) {
            Click(e, s.column, s.row);
            const std::string at = std::to_string(s.column) + "," + std::to_string(s.row);
            EXPECT_EQ(label->text(), QString::fromLatin1(s.label)) << at;
            EXPECT_EQ(label->text(), QString::number(bar->value()) + QLatin1Char('%')) << at;
            EXPECT_EQ(bar->isEnabled(), s.enabled) << at;
        }
    });
    EXPECT_EQ(kvblock::blockOf(*Group), before) << "clicking cells writes nothing";
    // A's Volume keeps 150 even though the bar could only show 100%, so display does not write the
    // shown value back.
    EXPECT_EQ(span.Entries.at(entryKey(Var("Volume"), &a)).SetChangeLimit, 150);
}

// The value the mouse last passed over on the range control is not left
// drawn over the next cell's labels: a click on another cell, with a
// setting or without one, loads the control afresh.
TEST_F(VarControlForms, AnotherCellLeavesNoValueUnderTheMouseOnTheRangeControl)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch", "Volume"});
    VarTarget& b = AddMember("B", {"Volume"});
    AddMember("C", {"Volume"});
    VarTarget& d = AddMember("D", {"Volume"});
    TGroupEvent& span = AddSpan(0, 960);
    Set(span, a, Var("Volume"), 60);
    Set(span, b, Var("Volume"), 90);
    Set(span, a, Var("Pitch"), 40);
    // D's Volume has the same values as A's, so the last case reloads a control whose range does
    // not change.
    Set(span, d, Var("Volume"), 60);
    struct Case {
        const char* name;
        int column, row;
    };
    const Case cases[] = {
        {"another target's setting of the variable", 2, 2},
        {"another variable's setting", 1, 1},
        {"a cell without a setting", 2, 3},
        {"the same setting of another target", 2, 4},
    };
    Edit(span, [&](TEventEditor& e) {
        auto* range = Child<TDataRange>(e, "DataRange");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case starts from A's Volume, so the control has a drawn hover value before the
            // click moves away.
            Click(e, 2, 1);
            ASSERT_TRUE(range->isEnabled());
            hoverRange(range, 100);
            ASSERT_EQ(range->HoverValue(), QStringLiteral("100"));
            ASSERT_GT(hoverPixels(range), 0) << "drawn while the mouse is over it";
            Click(e, c.column, c.row);
            // Lets the pending repaint run, so hoverPixels reads what is drawn after the click.
            QCoreApplication::processEvents();
            EXPECT_EQ(hoverPixels(range), 0);
            EXPECT_EQ(range->HoverValue(), QString());
        }
    });
}
