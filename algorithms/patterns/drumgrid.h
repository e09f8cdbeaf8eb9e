// The percussion editor's grid: 127 rows, row r for MIDI note 126 - r; two
// fixed columns (the black keys, the drum names) that stay in place while
// the pattern columns scroll sideways. A press on a fixed cell that is
// dragged to another row moves that row; the pattern's cells are read
// through a function, so the grid holds no copy of them.
#pragma once

#include <QAbstractScrollArea>
#include <QStringList>
#include <functional>

namespace kvpatterns {

class TDrumGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRows = 127;
    static constexpr int kFixedColumns = 2;
    static constexpr int kKeyWidth = 40;
    static constexpr int kNameWidth = 100;
    static constexpr int kColumnWidth = 18;
    static constexpr int kRowHeight = 12;
    static constexpr int kLineWidth = 2;

    explicit TDrumGrid(QWidget* parent = nullptr);

    // Whether the cell of a row and pattern column is set.
    std::function<bool(int row, int column)> IsSet;

    int PatternColumns() const { return Columns; }
    void SetPatternColumns(int columns);
    // Row r's drum name is names[r]; missing entries are empty.
    void SetNames(const QStringList& names);
    const QStringList& Names() const { return RowNames; }

    int TopRow() const;
    void SetTopRow(int row);
    int LeftColumn() const;  // first pattern column shown
    // Scrolls the least so that the cell (grid column, row) is in sight.
    void ShowCell(int column, int row);

    // Grid column (0 and 1 fixed, 2 + c for pattern column c) or row under
    // a point of the viewport; -1 for none.
    int ColumnAt(int x) const;
    int RowAt(int y) const;
    // The cell's rectangle in the viewport.
    QRect CellRect(int column, int row) const;

signals:
    void CellPressed(int column, int row, Qt::MouseButton button);
    // Also outside the cells, with -1 for what is not under the pointer.
    void CellReleased(int column, int row, Qt::MouseButton button);
    // A row dragged by its fixed cells and dropped on another.
    void RowMoved(int from, int to);
    // A right button released over the grid: the place for the pop-up menu.
    void PopupRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateRanges();
    int PatternLeft() const;

    int Columns = 8;
    QStringList RowNames;
    int DragRow = -1;  // the row being moved, -1 when none
    int DropRow = -1;
};

}  // namespace kvpatterns
