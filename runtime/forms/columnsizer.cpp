// Column sizing by the title row: see columnsizer.h.
#include "columnsizer.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>
#include <algorithm>

namespace {

constexpr int kGrip = 3;          // pixels either side of a border that grip it
constexpr int kNarrowest = 8;     // a sized column stays at least this wide

}  // namespace

TColumnSizer::TColumnSizer(QTableView* grid) : QObject(grid), Grid(grid), Viewport(grid->viewport())
{
    grid->viewport()->setMouseTracking(true);
    grid->viewport()->installEventFilter(this);
}

int TColumnSizer::BorderAt(int x, int y) const
{
    // Only the first row, the title row, has grips; a y below or between rows gives a row other
    // than 0.
    if (Grid->rowAt(y) != 0)
        return -1;
    const QHeaderView* columns = Grid->horizontalHeader();
    // Columns are scanned left to right and the first border within the grip wins, so where two
    // borders lie within 3 pixels of x the left one sizes.
    for (int c = 0; c < columns->count(); ++c) {
        if (columns->isSectionHidden(c))
            continue;
        const int right = columns->sectionViewportPosition(c) + columns->sectionSize(c);
        if (std::abs(x - right) <= kGrip)
            return c;
    }
    return -1;
}

bool TColumnSizer::eventFilter(QObject* watched, QEvent* event)
{
    // Events of any other object pass through untouched.
    if (watched != Viewport)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint at = e->position().toPoint();
        const int column = e->button() == Qt::LeftButton ? BorderAt(at.x(), at.y()) : -1;
        if (column < 0)
            return false;
        Sizing = column;
        // The column's left edge is fixed at the press and the width follows the mouse: with the
        // left edge at 100, a move to 160 gives 60, and a move to 105 gives 8 through kNarrowest.
        SizingLeft = Grid->horizontalHeader()->sectionViewportPosition(column);
        return true;  // a grip on a border sizes, it does not select a cell
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint at = e->position().toPoint();
        if (Sizing >= 0) {
            Grid->setColumnWidth(Sizing, std::max(at.x() - SizingLeft, kNarrowest));
            return true;
        }
        // Without a drag, the split cursor shows over a grip and goes elsewhere.
        if (BorderAt(at.x(), at.y()) >= 0)
            Grid->viewport()->setCursor(Qt::SplitHCursor);
        else
            Grid->viewport()->unsetCursor();
        return false;
    }
    // A release is consumed only when it ends a sizing, so the grid never sees its stray release.
    case QEvent::MouseButtonRelease:
        if (Sizing < 0)
            return false;
        Sizing = -1;
        return true;
    // A double click on a grip, or during a drag, is swallowed so the grid does not act on that
    // cell.
    case QEvent::MouseButtonDblClick:
        return Sizing >= 0 || BorderAt(int(static_cast<QMouseEvent*>(event)->position().x()),
                                       int(static_cast<QMouseEvent*>(event)->position().y())) >= 0;
    default:
        return false;
    }
}
