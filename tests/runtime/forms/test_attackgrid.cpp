// The two-row attack pattern grid: loading, clicks, the length and storing.
#include <gtest/gtest.h>
#include <algorithm>

#include "attackgrid.h"

namespace {

// `n` columns marked in `row`, then the rest.
std::vector<int> runOf(int n, int row, std::vector<int> rest = {})
{
    // Fills n entries with the row value, then appends rest; for example runOf(2, 1, {0}) gives
    // {1, 1, 0}, and nesting calls builds longer runs of alternating rows.
    std::vector<int> out(size_t(n), row);
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// The marked row of each column.
std::vector<int> rows(const TAttackGrid& g)
{
    std::vector<int> out;
    // A column reads 1 only when its row-1 cell is marked; row 0 is never asked, so any column
    // without a row-1 mark counts as row 0.
    for (int c = 0; c < g.Columns(); ++c)
        out.push_back(g.Marked(1, c) ? 1 : 0);
    return out;
}

}  // namespace

// Each case loads a pattern, applies the clicks in order, sets the length if nonzero, then checks
// rows and the stored pattern. Entries lay out as runs that alternate rows from row 0: {2, 3, 1}
// gives two row-0 columns, three row-1 and one row-0, and storing gives the run lengths back.
TEST(AttackGrid, LoadsClicksResizesAndStores)
{
    struct Case {
        const char* name;
        std::vector<int16_t> pattern;
        std::vector<std::pair<int, int>> clicks;  // (row, column)
        int columns;                              // 0: leave the length
        std::vector<int> rows;
        std::vector<int16_t> stored;
        // The last two members default to the grid's own limits; cases that list a least, or a
        // least and a most, override them in that order.
        int minColumns = TAttackGrid::kMinColumns;
        int maxColumns = TAttackGrid::kMaxColumns;
    };
    const Case cases[] = {
        {"[4], row 1 of the last column", {4}, {{1, 3}}, 0, {0, 0, 0, 1}, {3, 1}},
        {"[2, 3, 1] layout", {2, 3, 1}, {}, 0, {0, 0, 1, 1, 1, 0}, {2, 3, 1}},
        {"[2, 3] merged", {2, 3}, {{0, 2}, {0, 3}, {0, 4}}, 0, {0, 0, 0, 0, 0}, {5}},
        {"6 -> 8 adds two row-0 cells", {3, 3}, {}, 8, {0, 0, 0, 1, 1, 1, 0, 0}, {3, 3, 2}},
        {"6 -> 8 grows a last row-0 entry", {6}, {}, 8, {0, 0, 0, 0, 0, 0, 0, 0}, {8}},
        {"column 0 and outside change nothing", {2, 2}, {{1, 0}, {0, 9}, {2, 1}, {-1, 1}}, 0, {0, 0, 1, 1}, {2, 2}},
        {"a total above 64 is cut", {60, 10}, {}, 0, runOf(60, 0, {1, 1, 1, 1}), {60, 4}},
        {"an empty pattern pads to 2", {}, {}, 0, {0, 0}, {2}},
        {"a total of 1 pads to 2", {1}, {}, 0, {0, 0}, {2}},
        {"entries below 1 take no cell", {2, 0, -3, 2}, {}, 0, {0, 0, 1, 1}, {2, 2}},
        {"length held to 2..64", {4}, {}, 99, runOf(64, 0), {64}},
        {"least 1: [1] stays one cell", {1}, {}, 0, {0}, {1}, 1},
        {"least 1: an empty pattern pads to 1", {}, {}, 0, {0}, {1}, 1},
        {"least 1: length held to 1..64", {2, 3}, {}, -5, {0}, {1}, 1},
        {"least 1: [2, 3] layout", {2, 3}, {}, 0, {0, 0, 1, 1, 1}, {2, 3}, 1},
        {"most 80: 80 cells show whole", {30, 10, 20, 20}, {}, 0,
         runOf(30, 0, runOf(10, 1, runOf(20, 0, runOf(20, 1)))), {30, 10, 20, 20}, 1, 80},
        {"most 80: a click past 64", {70}, {{1, 66}}, 0, runOf(66, 0, runOf(1, 1, runOf(3, 0))), {66, 1, 3}, 1, 80},
        {"most 80: length held to 1..80", {4}, {}, 99, runOf(80, 0), {80}, 1, 80},
        {"most 80: a total above 80 is cut", {78, 5}, {}, 0, runOf(78, 0, {1, 1}), {78, 2}, 1, 80},
        {"a most below 64 is 64", {60, 10}, {}, 0, runOf(60, 0, {1, 1, 1, 1}), {60, 4}, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAttackGrid g(c.pattern, c.minColumns, c.maxColumns);
        // The most is never below 64 even when less is asked: the last case passes 10 and still
        // gets 64 columns and a cut at 64.
        EXPECT_EQ(g.MostColumns(), std::max(c.maxColumns, 64));
        for (auto [row, column] : c.clicks)
            g.Click(row, column);
        // Zero skips SetColumns, but any other value, even -5, goes through and is held to the
        // limits.
        if (c.columns)
            g.SetColumns(c.columns);
        EXPECT_EQ(rows(g), c.rows);
        EXPECT_EQ(g.Pattern(), c.stored);
    }
}

// The widest a grid is made to show a stored pattern whole: its total of
// cells, never below the usual 64, never above what one entry can hold.
TEST(AttackGrid, MostColumnsShowAStoredPatternWhole)
{
    struct Case {
        const char* name;
        std::vector<int16_t> pattern;
        int most;
        int columns;  // of a grid that starts at 1 and goes to `most`
    };
    const Case cases[] = {
        {"empty", {}, 64, 1},
        {"a short one", {2, 3}, 64, 5},
        {"64 cells", {60, 4}, 64, 64},
        {"80 cells", {30, 10, 20, 20}, 80, 80},
        {"entries below 1 take no cell", {60, 0, -32768, 10}, 70, 70},
        {"the longest one entry can be", {32767}, 32767, 32767},
        {"past it", {32767, 32767, 4}, 32767, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // MostColumnsFor sums the entries above 0 and holds the sum to 64..32767: {60, 0, -32768,
        // 10} gives 70, and a sum past 32767 still gives 32767.
        EXPECT_EQ(TAttackGrid::MostColumnsFor(c.pattern), c.most);
        // A grid from 1 to that most then shows the whole total, and an empty pattern pads only to
        // its least of 1.
        EXPECT_EQ(TAttackGrid(c.pattern, 1, c.most).Columns(), c.columns);
    }
}
