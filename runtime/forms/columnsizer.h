// Column sizing for the span editors' grids, whose title row is an ordinary
// row of cells (the table's own header is hidden): dragging the border
// between two cells of that row makes the column left of it narrower or wider.
#pragma once

#include <QObject>

#include "kvexport.h"

class QTableView;

class KV_API TColumnSizer : public QObject {
public:
    // Watches the grid's viewport; owned by the grid.
    explicit TColumnSizer(QTableView* grid);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The column whose right border lies within a few pixels of x in the
    // title row, or -1.
    int BorderAt(int x, int y) const;

    QTableView* Grid;
    // Kept apart: while the grid is destroyed its viewport still sends
    // events, and the grid is no longer a scroll area to ask for it.
    QWidget* Viewport;
    int Sizing = -1;  // the column being sized
    int SizingLeft = 0;
};
