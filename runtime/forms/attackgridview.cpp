// The two-row attack grid on screen: see attackgridview.h.
#include "attackgridview.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kRows = 2;
constexpr int kMarkInset = 4;  // a mark leaves this much of the cell free above and below

}  // namespace

TAttackGridView::TAttackGridView(QWidget* parent) : QWidget(parent), Model({8})
{
    setToolTip(QStringLiteral("Attacks vector"));
    Refit();
}

void TAttackGridView::SetPattern(const std::vector<int16_t>& pattern, int minColumns)
{
    Model = TAttackGrid(pattern, minColumns);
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

void TAttackGridView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), LineColor);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < Model.Columns(); ++column) {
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
    const QPoint at = event->position().toPoint();
    for (int row = 0; row < kRows; ++row)
        for (int column = 1; column < Model.Columns(); ++column)
            if (CellRect(row, column).contains(at)) {
                Model.Click(row, column);
                update();
                emit Changed();
                return;
            }
}
