// The two-row grid of an attack pattern: each entry of the pattern is a run
// of marked cells in one row, consecutive entries alternating rows, so the
// run lengths read off the grid are the entries. Every column has exactly
// one marked row; the first column's mark stays where it is.
#pragma once

#include <cstdint>
#include <vector>

#include "kvexport.h"

class KV_API TAttackGrid {
public:
    static constexpr int kMinColumns = 2;
    static constexpr int kMaxColumns = 64;
    // The widest a grid grows to show a stored pattern whole: the longest
    // one entry can be. Only another program's block holds more.
    static constexpr int kLongestColumns = 32767;

    // The largest column count that shows `pattern` whole: its total, not
    // below 64 and not above kLongestColumns (a pattern longer than that
    // shows its first columns).
    static int MostColumnsFor(const std::vector<int16_t>& pattern);

    // A pattern whose entries add up to more than `maxColumns` cells (64, or
    // more for a grid that shows a longer pattern whole) is cut there; one of
    // fewer than `minColumns` (2, or 1 for a bar that starts at 1) is padded
    // with cells marked in row 0, so the grid, the length bar and the stored
    // pattern agree. Entries below 1 take no cell.
    explicit TAttackGrid(const std::vector<int16_t>& pattern, int minColumns = kMinColumns,
                         int maxColumns = kMaxColumns);

    int Columns() const { return int(MarkedRow.size()); }
    int MostColumns() const { return MaxColumns; }
    // Whether (row, column) is marked; false outside the grid.
    bool Marked(int row, int column) const;
    // Moves the column's mark to the other row; column 0 and cells outside
    // the grid change nothing.
    void Click(int row, int column);
    // Adds columns marked in row 0 or removes the last ones, to `columns`
    // held to the least and the most length; answers the count.
    int SetColumns(int columns);
    // The run lengths, row by row, from column 0.
    std::vector<int16_t> Pattern() const;

private:
    int MinColumns;                  // 1 or 2
    int MaxColumns;                  // 64 or more
    std::vector<uint8_t> MarkedRow;  // 0 or 1 per column
};
