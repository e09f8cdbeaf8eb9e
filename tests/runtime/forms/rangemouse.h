// Drives a range control with the mouse at the columns of given values, for
// the tests of every form that holds one.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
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

// The mouse moved over the control, no button held, to the column of v, as
// the window system delivers a move to the widget under the mouse.
inline void hoverRange(TDataRange* range, int v)
{
    const QPoint at(rangeColumnOf(range, v), range->height() / 2);
    QMouseEvent move(QEvent::MouseMove, at, range->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(range, &move);
}

// The pixels of the control's label column painted in the blue of the value
// under the mouse: no other text there is blue, and the bar and its marker
// begin right of it.
inline int hoverPixels(TDataRange* range)
{
    const QImage image = range->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < range->LeftMargin - 2 && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.blue() > 200 && c.red() < 60 && c.green() < 60;
        }
    return count;
}
