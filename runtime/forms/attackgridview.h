// The two-row attack grid on screen, drawn as a string grid: cells 24 by 30
// pixels between 2-pixel lines, a marked cell carrying an ellipse or a band
// in the mark colour. A left or middle press on a cell moves its column's
// mark; the right button, the first column and the space beside the cells
// change nothing. No cell is ever selected or edited in place.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "attackgrid.h"
#include "kvexport.h"

class KV_API TAttackGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCellWidth = 24;
    static constexpr int kCellHeight = 30;
    static constexpr int kLineWidth = 2;

    enum class TMarkShape { Ellipse, Band };

    explicit TAttackGridView(QWidget* parent = nullptr);

    const TAttackGrid& Grid() const { return Model; }
    // Lays out a pattern afresh (see TAttackGrid, also for `minColumns` and
    // `maxColumns`).
    void SetPattern(const std::vector<int16_t>& pattern, int minColumns = TAttackGrid::kMinColumns,
                    int maxColumns = TAttackGrid::kMaxColumns);
    // Adds columns marked in row 0 or removes the last ones; answers the
    // count, held to the grid's limits.
    int SetColumns(int columns);
    std::vector<int16_t> Pattern() const { return Model.Pattern(); }

    // Where a cell lies in the widget.
    QRect CellRect(int row, int column) const;

    QColor GridColor{0x9D, 0x9D, 0x9D};
    QColor LineColor{Qt::black};
    QColor MarkColor{Qt::magenta};
    TMarkShape MarkShape = TMarkShape::Ellipse;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // A press moved a column's mark.
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Refit();

    TAttackGrid Model;
};
