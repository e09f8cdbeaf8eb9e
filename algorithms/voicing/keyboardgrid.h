// The fixed voicing editor's one-row keyboard: 121 columns, one per MIDI
// pitch 0 to 120, a fixed row of piano keys above a row where the voicing's
// pitches are marked; scrolled sideways by columns.
#pragma once

#include <QAbstractScrollArea>
#include <vector>

namespace kvvoicing {

class TKeyboardGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kColumns = 121;
    static constexpr int kColumnWidth = 6;
    static constexpr int kRowHeight = 28;
    static constexpr int kLineWidth = 2;

    explicit TKeyboardGrid(QWidget* parent = nullptr);

    int LeftColumn() const;
    void SetLeftColumn(int column);
    // The pitches marked in the lower row; `current` is drawn blue.
    void SetMarks(const std::vector<int>& pitches, int current);
    const std::vector<int>& Marks() const { return Marked; }
    // The column or row under a point of the viewport, -1 for none.
    int ColumnAt(int x) const;
    int RowAt(int y) const;
    // The cell's rectangle in the viewport.
    QRect CellRect(int column, int row) const;

signals:
    void CellPressed(int column, int row);
    void Released();
    void Hovered(int column);
    void LeftColumnChanged(int column);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void UpdateRange();

    std::vector<int> Marked;
    int Current = -1;
};

}  // namespace kvvoicing
