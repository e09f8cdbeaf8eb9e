// The fixed voicing editor's keyboard: see keyboardgrid.h.
#include "keyboardgrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "kvalgoform.h"

namespace kvvoicing {

namespace {

// One column plus the line after it, 8 pixels: column k's cell starts at x = 2 + (k - LeftColumn)
// * 8.
constexpr int kStride = TKeyboardGrid::kColumnWidth + TKeyboardGrid::kLineWidth;

}  // namespace

TKeyboardGrid::TKeyboardGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("Grid"));
    // Both rows always fit the fixed height, so only sideways scrolling exists.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // With tracking on, every drag step changes the value, so the grid redraws while the handle is
    // dragged.
    horizontalScrollBar()->setTracking(true);
    // Lets moves with no button pressed reach mouseMoveEvent, so Hovered follows the pointer.
    viewport()->setMouseTracking(true);
    // Two rows of 28 with a line under each and one on top: 2 * 30 + 2 = 62 pixels, before the
    // scroll bar and the frame are added.
    const int rows = 2 * (kRowHeight + kLineWidth) + kLineWidth;
    setFixedHeight(rows + horizontalScrollBar()->sizeHint().height() + 2 * frameWidth());
    // The scroll bar's value is the leftmost visible column.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int column) {
        viewport()->update();
        emit LeftColumnChanged(column);
    });
    // Depends on the viewport's width, which is not final yet here; resizeEvent computes it again.
    UpdateRange();
}

int TKeyboardGrid::LeftColumn() const { return horizontalScrollBar()->value(); }

void TKeyboardGrid::SetLeftColumn(int column)
{
    // setValue clamps to the range, so the range must match the current width before the column is
    // set.
    UpdateRange();
    horizontalScrollBar()->setValue(column);
}

void TKeyboardGrid::SetMarks(const std::vector<int>& pitches, int current)
{
    Marked = pitches;
    Current = current;
    viewport()->update();
}

int TKeyboardGrid::ColumnAt(int x) const
{
    if (x < kLineWidth)
        return -1;
    // A line belongs to the column on its left. With LeftColumn 0, x = 10 gives (10 - 2) / 8 = 1.
    const int column = LeftColumn() + (x - kLineWidth) / kStride;
    return column < kColumns ? column : -1;
}

int TKeyboardGrid::RowAt(int y) const
{
    if (y < kLineWidth)
        return -1;
    // y = 35 gives (35 - 2) / 30 = 1, the lower row; y of 62 or more gives 2, which is no row.
    const int row = (y - kLineWidth) / (kRowHeight + kLineWidth);
    return row < 2 ? row : -1;
}

QRect TKeyboardGrid::CellRect(int column, int row) const
{
    return QRect(kLineWidth + (column - LeftColumn()) * kStride, kLineWidth + row * (kRowHeight + kLineWidth),
                 kColumnWidth, kRowHeight);
}

void TKeyboardGrid::UpdateRange()
{
    // A 400-pixel viewport shows (400 - 2) / 8 = 49 columns, so the range is 0 to 72 and the last
    // column stops at the right edge. The minimum of 1 keeps the page step positive in a tiny
    // viewport.
    const int visible = std::max(1, (viewport()->width() - kLineWidth) / kStride);
    horizontalScrollBar()->setRange(0, std::max(0, kColumns - visible));
    horizontalScrollBar()->setPageStep(visible);
}

void TKeyboardGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateRange();
}

// Colours are the Windows values of the drawing rules: black keys 0x000000;
// marks blue 0xFF0000 for the current pitch, red 0x0000FF on black keys and
// light red 0x7070FF on white ones.
void TKeyboardGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    // The background shows through the gaps between cells as the grid's lines.
    p.fillRect(viewport()->rect(), palette().color(QPalette::Mid));
    const QColor cell = palette().color(QPalette::Base);
    for (int column = LeftColumn(); column < kColumns; ++column) {
        const QRect top = CellRect(column, 0);
        // Drawing stops at the first cell that starts past the right edge.
        if (top.left() > viewport()->width())
            break;
        p.fillRect(top, kvplugin::IsBlackKey(column) ? QColor(0, 0, 0) : cell);
        p.fillRect(CellRect(column, 1), cell);
    }
    for (int pitch : Marked) {
        // Only the grid's own columns have cells.
        if (pitch < 0 || pitch >= kColumns || pitch < LeftColumn())
            continue;
        // The current pitch is drawn blue whatever the kind of key.
        const QColor mark = pitch == Current ? QColor(0, 0, 255)
                            : kvplugin::IsBlackKey(pitch) ? QColor(255, 0, 0)
                                                : QColor(0xFF, 0x70, 0x70);
        p.fillRect(CellRect(pitch, 1), mark);
    }
}

void TKeyboardGrid::mousePressEvent(QMouseEvent* event)
{
    const int column = ColumnAt(event->position().toPoint().x());
    const int row = RowAt(event->position().toPoint().y());
    // A press outside every cell emits nothing, but its release still emits Released.
    if (column >= 0 && row >= 0)
        emit CellPressed(column, row);
}

void TKeyboardGrid::mouseReleaseEvent(QMouseEvent*) { emit Released(); }

void TKeyboardGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int column = ColumnAt(event->position().toPoint().x());
    // The row is ignored: a move over either row reports its column.
    if (column >= 0)
        emit Hovered(column);
}

}  // namespace kvvoicing
