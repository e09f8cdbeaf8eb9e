// The meter's structure editor driven by clicks: the grid, labels and base
// unit image it shows, adding and removing levels, the bars, and the pattern
// record it saves to and loads from the database.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "fakepatterndb.h"
#include "kvdurationbutton.h"
#include "meterworld.h"
#include "metricform.h"

using namespace kvblock;
using namespace kvmetric;

namespace {

// Fixture that wires the fake pattern database into Factory and opens a TMetricsForm over a
// structure the test owns. The tests then read that structure directly to see what clicks and
// actions wrote into it.
class MetricsForm : public MeterWorld {
protected:
    void SetUp() override
    {
        // The base SetUp runs first, and only then is the fake database hooked in, so the save and
        // load items reach DB.
        MeterWorld::SetUp();
        Factory.DBConnection = &DB;
    }
    // Assigning to Form deletes any earlier form before the new one edits s, so s must outlive the
    // form.
    TMetricsForm& Open(TMetricStructure& s)
    {
        Form = std::make_unique<TMetricsForm>(*Algo, s);
        // The form is shown so that item rectangles, layout and mouse clicks have real geometry to
        // work with.
        Form->show();
        return *Form;
    }
    // Finds a child by object name; findChild gives nullptr when no child has that name.
    template <class T>
    T* Find(const char* name) const { return Form->findChild<T*>(QLatin1String(name)); }
    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    // Triggers the action directly by object name, without opening the menu that holds it.
    void Trigger(const char* item) { Form->findChild<QAction*>(QLatin1String(item))->trigger(); }
    // Reads one grid row as strings, with an empty string where a cell has no item. After one
    // AddLevel, for example, row 2 reads {"1", "", "1"}.
    QStringList Row(int row) const
    {
        auto* grid = Find<QTableWidget>("GroupingGrid");
        QStringList cells;
        for (int c = 0; c < grid->columnCount(); ++c)
            cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
        return cells;
    }
    void ClickLevel(int index)
    {
        auto* list = Find<QListWidget>("LevelsList");
        // Clicks the centre of the item's visual rectangle in viewport coordinates, the same way a
        // user selects a level.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
    }

    FakePatternDB DB;
    std::unique_ptr<TMetricsForm> Form;
};

}  // namespace

TEST_F(MetricsForm, ANewStructureShowsOneColumnAndTheEighthNoteImage)
{
    TMetricStructure s;
    Open(s);
    auto* grid = Find<QTableWidget>("GroupingGrid");
    EXPECT_EQ(grid->rowCount(), 2);
    EXPECT_EQ(grid->columnCount(), 1);
    EXPECT_EQ(Row(0), QStringList{"1"});
    EXPECT_EQ(Row(1), QStringList{"1"});
    EXPECT_EQ(Find<QLabel>("Label2")->text(), QStringLiteral("0"));
    EXPECT_EQ(Find<QLabel>("Label4")->text(), QStringLiteral("    0:00:000"));
    EXPECT_EQ(Find<kvplugin::TDurationButton>("BaseDuration")->ImageIndex(), 10);
    EXPECT_EQ(Find<QListWidget>("LevelsList")->count(), 1);
    EXPECT_EQ(Form->minimumSize(), QSize(450, 345));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Hierarchical Meter"));
}

// The added level is size 2, weight 1. Position 0 takes both weights (1 + 1 = 2) and position 1
// takes only level 0's (1). The grid shows one column past the pattern, repeating its first value,
// and row 1 + k is level k's row.
TEST_F(MetricsForm, AddingALevelGroupsTwoUnits)
{
    TMetricStructure s;
    Open(s);
    Click("AddLevel");
    EXPECT_EQ(Find<QListWidget>("LevelsList")->count(), 2);
    EXPECT_EQ(Row(0), (QStringList{"2", "1", "2"}));
    EXPECT_EQ(Row(1), (QStringList{"1", "1", "1"}));
    EXPECT_EQ(Row(2), (QStringList{"1", "", "1"}));
    EXPECT_EQ(s.PatternLength(), 2);
    EXPECT_EQ(s.PatternValue(0), 2);
    EXPECT_EQ(s.PatternValue(1), 1);
    EXPECT_EQ(s.MaxWeight, 2);
    EXPECT_EQ(Find<QLabel>("Label2")->text(), QStringLiteral("2"));
    EXPECT_EQ(Find<QLabel>("Label4")->text(), QStringLiteral("    0:01:000"));
}

TEST_F(MetricsForm, ThreeLevelsAtAHalfNoteLastTwoMeasures)
{
    TMetricStructure s;
    s.BaseUnit = 480;
    s.Levels = {{1, 1}, {2, 2}, {2, 4}};
    Open(s);
    // Each position sums the weights of the levels whose span divides it. Spans are 1, 2 and 4, so
    // position 0 gets 1 + 2 + 4 = 7, position 2 gets 1 + 2 = 3, and the odd positions get 1.
    EXPECT_EQ(Row(0), (QStringList{"7", "1", "3", "1", "7"}));
    EXPECT_EQ(Find<QLabel>("Label4")->text(), QStringLiteral("    2:00:000"));
    EXPECT_EQ(Find<kvplugin::TDurationButton>("BaseDuration")->ImageIndex(), 4);
}

TEST_F(MetricsForm, ATenthLevelOnlyBeepsAndLevel0StaysOnRemove)
{
    TMetricStructure s;
    Open(s);
    // Eight clicks take the one default level to nine; the ninth click below is refused and
    // counted as one beep.
    for (int i = 0; i < 8; ++i)
        Click("AddLevel");
    ASSERT_EQ(s.Levels.size(), 9u);
    EXPECT_EQ(Sink.Beeps, 0);
    Click("AddLevel");
    EXPECT_EQ(s.Levels.size(), 9u);
    EXPECT_EQ(Sink.Beeps, 1);

    // Level 0 cannot be removed: the count stays, the size bar is disabled and its label shows 1.
    // A later level such as level 3 can be removed.
    ClickLevel(0);
    Click("RemoveLevel");
    EXPECT_EQ(s.Levels.size(), 9u);
    EXPECT_FALSE(Find<QSlider>("GroupBar")->isEnabled());
    EXPECT_EQ(Find<QLabel>("GroupLabel")->text(), QStringLiteral("1"));
    ClickLevel(3);
    Click("RemoveLevel");
    EXPECT_EQ(s.Levels.size(), 8u);
}

TEST_F(MetricsForm, TheBarsSetTheSelectedLevelsSizeAndWeight)
{
    TMetricStructure s;
    s.Levels = {{1, 1}, {2, 1}};
    Open(s);
    ClickLevel(1);
    EXPECT_EQ(Find<QLabel>("GroupLabel")->text(), QStringLiteral("2"));
    EXPECT_EQ(Find<QLabel>("WeightLabel")->text(), QStringLiteral("1"));
    auto* size = Find<QSlider>("GroupBar");
    size->setFocus();
    // One step right on the size bar takes level 1 from size 2 to 3, so the pattern length becomes
    // 3.
    QTest::keyClick(size, Qt::Key_Right);
    EXPECT_EQ(s.Levels[1].Size, 3);
    EXPECT_EQ(Find<QLabel>("GroupLabel")->text(), QStringLiteral("3"));
    auto* weight = Find<QSlider>("WeightBar");
    weight->setFocus();
    // PageUp takes the weight from 1 to 5, so position 0 becomes 1 + 5 = 6 and positions 1 and 2
    // stay 1.
    QTest::keyClick(weight, Qt::Key_PageUp);
    EXPECT_EQ(s.Levels[1].Weight, 5);
    EXPECT_EQ(Row(0), (QStringList{"6", "1", "1", "6"}));

    // A click on the grid's row 1 selects level 0: its weight follows the bar.
    auto* grid = Find<QTableWidget>("GroupingGrid");
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
    EXPECT_EQ(Find<QListWidget>("LevelsList")->currentRow(), 0);
    EXPECT_EQ(weight->value(), 1);
    EXPECT_EQ(s.Levels[0].Weight, 1);
    weight->setFocus();
    QTest::keyClick(weight, Qt::Key_Right);  // a line is 4
    EXPECT_EQ(s.Levels[0].Weight, 5);
}

// The title row (the pattern values) stays at the top of the grid when the
// level rows are scrolled down with the scroll bar.
TEST_F(MetricsForm, TheTitleRowStaysWhenTheLevelsScroll)
{
    TMetricStructure s;
    Open(s);
    // At the minimum size the nine level rows overflow the grid, so its vertical scroll bar has
    // room to move.
    Form->resize(Form->minimumSize());
    for (int i = 0; i < 8; ++i)
        Click("AddLevel");
    auto* grid = Find<QTableWidget>("GroupingGrid");
    auto* title = Find<QTableView>("TitleRow");
    ASSERT_NE(title, nullptr);
    QCoreApplication::processEvents();  // the layout of the smaller form
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the levels must overflow the grid for this test";
    ASSERT_TRUE(bar->isVisible()) << bar->geometry().width() << "x" << bar->geometry().height();
    // Three clicks on the scroll bar's down arrow.
    QStyleOptionSlider option;
    // The option mirrors the bar's current range, position and steps, so that the style reports
    // where this bar's down arrow lies.
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect down = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(bar, Qt::LeftButton, {}, down.center());
    ASSERT_GT(bar->value(), 0);
    // The row under the top of the viewport is no longer row 0, which shows that the grid's own
    // contents scrolled.
    EXPECT_GT(grid->rowAt(grid->verticalHeader()->defaultSectionSize() / 2), 0) << "the grid's own rows moved";
    // Over the top of the grid the title row is still shown.
    EXPECT_TRUE(title->isVisible());
    // The title view sits exactly over the top-left corner of the grid's viewport.
    EXPECT_EQ(title->geometry().topLeft(), grid->viewport()->geometry().topLeft());
    const QModelIndex top = title->indexAt(QPoint(5, 5));
    EXPECT_EQ(top.row(), 0);
    EXPECT_EQ(top.data().toString(), Row(0).front());
    const QPoint inGrid = title->mapTo(grid, QPoint(5, 5));
    // childAt finds the title's viewport at that point, so the title covers the scrolled grid
    // rather than lying beneath it.
    EXPECT_EQ(grid->childAt(inGrid), title->viewport());
}

// A base unit off the menu shows the quarter note's picture and stays the
// structure's until the user chooses one from the menu.
TEST_F(MetricsForm, ABaseUnitOffTheMenuShowsAQuarterNoteAndStaysUntilOneIsChosen)
{
    TMetricStructure s;
    s.BaseUnit = 100;
    Open(s);
    // Opening the form does not replace an unlisted base unit, and closing it does not either.
    EXPECT_EQ(s.BaseUnit, 100);
    EXPECT_EQ(Find<kvplugin::TDurationButton>("BaseDuration")->ImageIndex(), 7);
    Form.reset();
    EXPECT_EQ(s.BaseUnit, 100) << "closed";
    Open(s);
    // Choosing menu entry 10 is what writes a new base unit, 120, into the structure.
    Find<kvplugin::TDurationButton>("BaseDuration")->Menu()->actions()[10]->trigger();
    EXPECT_EQ(s.BaseUnit, 120);
}

// A level whose size and weight lie past the bars' reach, clicked, shows
// them and writes nothing; a move of a bar then sets the level as always.
TEST_F(MetricsForm, ALevelPastTheBarsIsShownWithoutBeingWritten)
{
    TMetricStructure s;
    s.Levels = {{1, 1}, {12, 30}};
    Open(s);
    ClickLevel(1);
    // Selecting the level shows 12 and 30 on the labels but leaves both values as they were, even
    // when it is selected a second time.
    EXPECT_EQ(s.Levels[1].Size, 12);
    EXPECT_EQ(s.Levels[1].Weight, 30);
    EXPECT_EQ(Find<QLabel>("GroupLabel")->text(), QStringLiteral("12"));
    EXPECT_EQ(Find<QLabel>("WeightLabel")->text(), QStringLiteral("30"));
    ClickLevel(0);
    ClickLevel(1);
    EXPECT_EQ(s.Levels[1].Size, 12);
    EXPECT_EQ(s.Levels[1].Weight, 30);
    auto* size = Find<QSlider>("GroupBar");
    size->setFocus();
    // The left key lands on 8, not 11, so the bar did not start at 12. Once the bar moves, its own
    // value is written, and the weight stays untouched.
    QTest::keyClick(size, Qt::Key_Left);
    EXPECT_EQ(s.Levels[1].Size, 8);
    EXPECT_EQ(s.Levels[1].Weight, 30);
}

TEST_F(MetricsForm, SaveAndLoadExchangeThePatternRecord)
{
    TMetricStructure s;
    s.Name = QStringLiteral("Mine");
    s.BaseUnit = 240;
    s.Levels = {{1, 1}, {3, 2}};
    Open(s);
    Trigger("SaveItem");
    // The saved record is the base unit, a colour value, the level count, and then each level's
    // size and weight. The name travels separately.
    EXPECT_EQ(DB.Saved, i32(240) + i32(0x9F9FFF) + i32(2) + i32(1) + i32(1) + i32(3) + i32(2));
    EXPECT_EQ(DB.SavedType, kMetric);
    EXPECT_EQ(DB.SavedName, QStringLiteral("Mine"));
    // After saving, the algorithm carries the data ID that the fake database handed out.
    EXPECT_EQ(Algo->GetDataID(), 77);

    // A loaded record replaces the base unit, colour and levels but keeps the structure's name,
    // and the grid is rebuilt from it.
    DB.ToLoad = i32(480) + i32(0x123456) + i32(3) + i32(1) + i32(1) + i32(2) + i32(2) + i32(2) + i32(4);
    Trigger("LoadItem");
    EXPECT_EQ(DB.AskedName, QStringLiteral("Mine"));
    EXPECT_EQ(s.BaseUnit, 480);
    EXPECT_EQ(s.Color, 0x123456);
    EXPECT_EQ(s.Levels, (std::vector<TMetricLevel>{{1, 1}, {2, 2}, {2, 4}}));
    EXPECT_EQ(s.Name, QStringLiteral("Mine"));
    EXPECT_EQ(Row(0), (QStringList{"7", "1", "3", "1", "7"}));

    DB.ToLoad = i32(480) + i32(0) + i32(0);  // no level: damaged
    // A record with zero levels is rejected, and the three loaded levels stay.
    Trigger("LoadItem");
    EXPECT_EQ(s.Levels.size(), 3u);

    // Reset brings the structure back to its single level {1, 1}, with one grid column.
    Trigger("ResetItem");
    EXPECT_EQ(s.Levels, (std::vector<TMetricLevel>{{1, 1}}));
    EXPECT_EQ(Find<QTableWidget>("GroupingGrid")->columnCount(), 1);
}
