// The two-row attack grid on screen: see attackgridview.h.
#include "attackgridview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace {

constexpr int kRows = 2;
constexpr int kMarkInset = 4;  // a mark leaves this much of the cell free above and below

}  // namespace

TAttackGridView::TAttackGridView(QWidget* parent) : QWidget(parent), Model({8})
{
    setToolTip(QStringLiteral("Attacks vector"));
    Refit();
}

void TAttackGridView::SetPattern(const std::vector<int16_t>& pattern, int minColumns, int maxColumns)
{
    Model = TAttackGrid(pattern, minColumns, maxColumns);
    Refit();
}

int TAttackGridView::SetColumns(int columns)
{
    const int count = Model.SetColumns(columns);
    Refit();
    return count;
}

QRect TAttackGridView::CellRect(int row, int column) const
{
    return QRect(column * (kCellWidth + kLineWidth), row * (kCellHeight + kLineWidth), kCellWidth, kCellHeight);
}

QSize TAttackGridView::sizeHint() const
{
    return QSize(Model.Columns() * (kCellWidth + kLineWidth), kRows * (kCellHeight + kLineWidth));
}

void TAttackGridView::Refit()
{
    setFixedSize(sizeHint());
    update();
}

void TAttackGridView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const QRect exposed = event->rect();
    p.fillRect(exposed, LineColor);
    // A long pattern is thousands of columns wide: only those in sight are drawn.
    const int pitch = kCellWidth + kLineWidth;
    const int first = std::max(exposed.left() / pitch, 0);
    const int last = std::min(exposed.right() / pitch, Model.Columns() - 1);
    for (int row = 0; row < kRows; ++row)
        for (int column = first; column <= last; ++column) {
            const QRect cell = CellRect(row, column);
            p.fillRect(cell, GridColor);
            if (!Model.Marked(row, column))
                continue;
            if (MarkShape == TMarkShape::Band) {
                p.fillRect(cell.adjusted(0, kMarkInset, 0, -kMarkInset), MarkColor);
                continue;
            }
            p.setPen(Qt::black);
            p.setBrush(MarkColor);
            p.drawEllipse(cell.adjusted(0, kMarkInset, -1, -kMarkInset));
        }
}

void TAttackGridView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::RightButton)
        return;
    // The cell under the press, if it is on one and not on a line.
    const QPoint at = event->position().toPoint();
    if (at.x() < 0 || at.y() < 0)
        return;
    const int row = at.y() / (kCellHeight + kLineWidth), column = at.x() / (kCellWidth + kLineWidth);
    if (row >= kRows || column < 1 || column >= Model.Columns() || !CellRect(row, column).contains(at))
        return;
    Model.Click(row, column);
    update(CellRect(0, column).united(CellRect(1, column)));
    emit Changed();
}
