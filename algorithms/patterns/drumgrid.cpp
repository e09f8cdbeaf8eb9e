// The percussion editor's grid: see drumgrid.h.
#include "drumgrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "kvalgoform.h"

namespace kvpatterns {

namespace {

// Pixels from one row's top to the next: a 12-pixel row plus the 2-pixel line below it, so a row
// starts every 14 pixels.
constexpr int kRowStride = TDrumGrid::kRowHeight + TDrumGrid::kLineWidth;
// Likewise each pattern column takes 18 + 2 = 20 pixels.
constexpr int kColumnStride = TDrumGrid::kColumnWidth + TDrumGrid::kLineWidth;

// Windows colour values of the drawing rules, as Qt colours.
const QColor kNameColor(0xFF, 0xFF, 0xE1);  // 0xE1FFFF
const QColor kHitPen(0, 0, 0x80);           // navy 0x800000
const QColor kHitBrush(0, 0, 0xFF);         // blue 0xFF0000

}  // namespace

// Scroll positions count rows and pattern columns, not pixels: the vertical bar's value is TopRow,
// the horizontal bar's is LeftColumn, and CellRect turns them into pixels.
TDrumGrid::TDrumGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("Grid"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QFont small(QStringLiteral("Small Fonts"));
    small.setStyleHint(QFont::SansSerif);
    small.setPointSize(7);
    setFont(small);
    // No scrollContentsBy is overridden, so a change of either bar's value, by the user, ShowCell
    // or a drag, repaints the viewport through these connections.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), qOverload<>(&QWidget::update));
    UpdateRanges();
}

void TDrumGrid::SetPatternColumns(int columns)
{
    Columns = std::max(0, columns);
    UpdateRanges();
    viewport()->update();
}

void TDrumGrid::SetNames(const QStringList& names)
{
    RowNames = names;
    viewport()->update();
}

int TDrumGrid::TopRow() const { return verticalScrollBar()->value(); }

// QScrollBar clamps a value to its range, so the ranges are brought up to date with the viewport
// first.
void TDrumGrid::SetTopRow(int row)
{
    UpdateRanges();
    verticalScrollBar()->setValue(row);
}

int TDrumGrid::LeftColumn() const { return horizontalScrollBar()->value(); }

void TDrumGrid::ShowCell(int column, int row)
{
    UpdateRanges();
    // Whole rows that fit: a 142-pixel viewport holds (142 - 2) / 14 = 10 rows; at least one, so a
    // tiny viewport still scrolls.
    const int rowsShown = std::max(1, (viewport()->height() - kLineWidth) / kRowStride);
    // With 10 rows shown and TopRow 0, row 3 needs nothing and row 15 sets TopRow to 15 - 10 + 1 =
    // 6, making it the last row in sight.
    if (row < TopRow())
        verticalScrollBar()->setValue(row);
    else if (row >= TopRow() + rowsShown)
        verticalScrollBar()->setValue(row - rowsShown + 1);
    // Fixed columns never scroll sideways, so only the row matters for them.
    const int pattern = column - kFixedColumns;
    if (pattern < 0)
        return;
    const int columnsShown = std::max(1, (viewport()->width() - PatternLeft()) / kColumnStride);
    if (pattern < LeftColumn())
        horizontalScrollBar()->setValue(pattern);
    else if (pattern >= LeftColumn() + columnsShown)
        horizontalScrollBar()->setValue(pattern - columnsShown + 1);
}

// A line, the key column, a line, the name column and a line: 3·2 + 40 + 100 = 146 pixels before
// the first pattern column.
int TDrumGrid::PatternLeft() const { return 3 * kLineWidth + kKeyWidth + kNameWidth; }

// Walks the fixed layout left to right, answering -1 on the lines between cells: x from 2 to 41 is
// column 0, 44 to 143 column 1.
int TDrumGrid::ColumnAt(int x) const
{
    if (x < kLineWidth)
        return -1;
    if (x < kLineWidth + kKeyWidth)
        return 0;
    if (x < 2 * kLineWidth + kKeyWidth)
        return -1;
    if (x < 2 * kLineWidth + kKeyWidth + kNameWidth)
        return 1;
    if (x < PatternLeft())
        return -1;
    // For x = 190 the offset is 44, two columns and 4 pixels, so pattern column LeftColumn() + 2;
    // x = 184 gives 38 % 20 = 18, a line, so -1.
    const int offset = x - PatternLeft();
    if (offset % kColumnStride >= kColumnWidth)
        return -1;
    const int pattern = LeftColumn() + offset / kColumnStride;
    return pattern < Columns ? kFixedColumns + pattern : -1;
}

int TDrumGrid::RowAt(int y) const
{
    if (y < kLineWidth)
        return -1;
    // The two line pixels below a row count as that row, so any y from 2 to 15 is TopRow.
    const int row = TopRow() + (y - kLineWidth) / kRowStride;
    return row < kRows ? row : -1;
}

// Fixed columns ignore LeftColumn; cells above TopRow or left of LeftColumn get coordinates
// outside the viewport, and the painter stops where rectangles pass its edge.
QRect TDrumGrid::CellRect(int column, int row) const
{
    const int top = kLineWidth + (row - TopRow()) * kRowStride;
    if (column == 0)
        return QRect(kLineWidth, top, kKeyWidth, kRowHeight);
    if (column == 1)
        return QRect(2 * kLineWidth + kKeyWidth, top, kNameWidth, kRowHeight);
    const int left = PatternLeft() + (column - kFixedColumns - LeftColumn()) * kColumnStride;
    return QRect(left, top, kColumnWidth, kRowHeight);
}

// A page step is one screenful, and the maximum lets the last row or column reach the far edge:
// 127 rows with 10 shown give a range of 0 to 117.
void TDrumGrid::UpdateRanges()
{
    const int rowsShown = std::max(1, (viewport()->height() - kLineWidth) / kRowStride);
    verticalScrollBar()->setRange(0, std::max(0, kRows - rowsShown));
    verticalScrollBar()->setPageStep(rowsShown);
    const int columnsShown = std::max(1, (viewport()->width() - PatternLeft()) / kColumnStride);
    horizontalScrollBar()->setRange(0, std::max(0, Columns - columnsShown));
    horizontalScrollBar()->setPageStep(columnsShown);
}

void TDrumGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateRanges();
}

void TDrumGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    // The Mid colour stays visible only in the gaps between cells, where it forms the grid lines.
    p.fillRect(area, palette().color(QPalette::Mid));
    const QColor fixed = palette().color(QPalette::Base);           // clWindow
    const QColor background = palette().color(QPalette::ToolTipBase);  // clInfoBk
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = TopRow(); row < kRows; ++row) {
        const QRect key = CellRect(0, row);
        if (key.top() > area.bottom())
            break;
        p.fillRect(key, kvplugin::IsBlackKey(126 - row) ? QColor(Qt::black) : fixed);
        const QRect name = CellRect(1, row);
        p.fillRect(name, kNameColor);
        if (row < RowNames.size() && !RowNames[row].isEmpty()) {
            p.setPen(Qt::black);
            p.drawText(name.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       RowNames[row]);
        }
        // Saving and restoring scopes the clip to this row's pattern cells, so the next row's
        // fixed cells paint unclipped.
        p.save();
        p.setClipRect(QRect(PatternLeft(), 0, area.width(), area.height()));
        for (int column = LeftColumn(); column < Columns; ++column) {
            const QRect cell = CellRect(kFixedColumns + column, row);
            if (cell.left() > area.right())
                break;
            p.fillRect(cell, background);
            // Until the owner sets IsSet, every pattern cell paints empty.
            if (IsSet && IsSet(row, column)) {
                p.setPen(kHitPen);
                p.setBrush(kHitBrush);
                // One pixel smaller so the ellipse's outline stays inside the cell.
                p.drawEllipse(cell.adjusted(0, 0, -1, -1));
            }
        }
        p.restore();
    }
    // Drawn only while a drag that began on a fixed cell is under way.
    if (DragRow >= 0 && DropRow >= 0) {
        // Where the dragged row will land.
        const QRect target = CellRect(0, DropRow).united(CellRect(1, DropRow));
        p.setPen(QPen(palette().color(QPalette::Highlight), kLineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawRect(target.adjusted(-1, -1, 0, 0));
    }
}

void TDrumGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const int column = ColumnAt(at.x());
    const int row = RowAt(at.y());
    if (column < 0 || row < 0)
        return;
    // A left press on a fixed cell starts a row drag; the drop row starts equal to it, so a
    // release without moving emits no RowMoved.
    if (event->button() == Qt::LeftButton && column < kFixedColumns) {
        DragRow = row;
        DropRow = row;
    }
    emit CellPressed(column, row, event->button());
}

void TDrumGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (DragRow < 0)
        return;
    // Dragging past an edge scrolls one row at a time.
    const int y = event->position().toPoint().y();
    // QScrollBar clamps at both ends, so this stops at the first and last row.
    if (y < 0)
        verticalScrollBar()->setValue(TopRow() - 1);
    else if (y >= viewport()->height())
        verticalScrollBar()->setValue(TopRow() + 1);
    // Clamping into the viewport makes a pointer beyond an edge aim at the edge row.
    const int row = RowAt(std::clamp(y, kLineWidth, viewport()->height() - 1));
    if (row >= 0 && row != DropRow) {
        DropRow = row;
        viewport()->update();
    }
}

void TDrumGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // The drag state is cleared before any signal, so handlers run with no drag under way.
    const int from = DragRow, to = DropRow;
    DragRow = DropRow = -1;
    if (from >= 0) {
        viewport()->update();
        if (to >= 0 && to != from)
            emit RowMoved(from, to);
    }
    // The release is reported even outside the viewport, so a receiver can end what its press
    // started.
    const bool inside = viewport()->rect().contains(at);
    emit CellReleased(inside ? ColumnAt(at.x()) : -1, inside ? RowAt(at.y()) : -1, event->button());
    // The pop-up needs only a right release over the viewport, not a press on a cell.
    if (event->button() == Qt::RightButton && inside)
        emit PopupRequested(viewport()->mapToGlobal(at));
}

}  // namespace kvpatterns
