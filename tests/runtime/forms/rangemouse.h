// Drives a range control with the mouse at the columns of given values, for
// the tests of every form that holds one.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include "datarange.h"

// The leftmost column of the control that stands for value v.
inline int rangeColumnOf(TDataRange* range, int v)
{
    for (int x = 0; x < range->width(); ++x)
        if (kvRangeValueAt(x, range->Min, range->Max, range->LeftMargin, range->RightEdge, range->Quanta) == v)
            return x;
    ADD_FAILURE() << "no column for " << v;
    return 0;
}

// A left drag from low to high.
inline void dragRange(TDataRange* range, int low, int high)
{
    const int y = range->height() / 2;
    QTest::mousePress(range, Qt::LeftButton, {}, QPoint(rangeColumnOf(range, low), y));
    QTest::mouseMove(range, QPoint(rangeColumnOf(range, high), y));
    QTest::mouseRelease(range, Qt::LeftButton, {}, QPoint(rangeColumnOf(range, high), y));
}

// A right click that sets the start.
inline void clickStart(TDataRange* range, int start)
{
    QTest::mouseClick(range, Qt::RightButton, {}, QPoint(rangeColumnOf(range, start), range->height() / 2));
}
