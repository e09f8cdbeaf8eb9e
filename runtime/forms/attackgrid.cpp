// The two-row attack pattern grid: see attackgrid.h.
#include "attackgrid.h"

#include <algorithm>

// MinColumns is held to 1..2 and MaxColumns raised to at least 64; entry k adds pattern[k] cells
// in row k%2, so {2,1,3} gives rows 0,0,1,0,0,0, and SetColumns then pads to MinColumns.
TAttackGrid::TAttackGrid(const std::vector<int16_t>& pattern, int minColumns, int maxColumns)
    : MinColumns(std::clamp(minColumns, 1, kMinColumns)), MaxColumns(std::max(maxColumns, kMaxColumns))
{
    for (size_t k = 0; k < pattern.size() && Columns() < MaxColumns; ++k)
        for (int n = 0; n < pattern[k] && Columns() < MaxColumns; ++n)
            MarkedRow.push_back(uint8_t(k % 2));
    SetColumns(Columns());
}

int TAttackGrid::MostColumnsFor(const std::vector<int16_t>& pattern)
{
    int64_t total = 0;
    for (int16_t n : pattern)
        total += std::max<int16_t>(n, 0);
    // A total of 10 answers 64; a total of 40000 answers 32767.
    return int(std::clamp<int64_t>(total, kMaxColumns, kLongestColumns));
}

bool TAttackGrid::Marked(int row, int column) const
{
    return column >= 0 && column < Columns() && (row == 0 || row == 1) && MarkedRow[size_t(column)] == row;
}

void TAttackGrid::Click(int row, int column)
{
    if (column <= 0 || column >= Columns() || (row != 0 && row != 1))
        return;
    // The mark flips whichever row was clicked, so each column keeps exactly one mark.
    MarkedRow[size_t(column)] ^= 1;
}

int TAttackGrid::SetColumns(int columns)
{
    MarkedRow.resize(size_t(std::clamp(columns, MinColumns, MaxColumns)), 0);
    return Columns();
}

std::vector<int16_t> TAttackGrid::Pattern() const
{
    std::vector<int16_t> pattern;
    for (int c = 0; c < Columns();) {
        int run = 1;
        // Each run ends where the row changes: rows 0,0,1,0,0,0 read back as {2,1,3}.
        while (c + run < Columns() && MarkedRow[size_t(c + run)] == MarkedRow[size_t(c)])
            ++run;
        pattern.push_back(int16_t(run));
        c += run;
    }
    return pattern;
}
