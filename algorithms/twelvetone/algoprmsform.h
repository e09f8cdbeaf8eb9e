// The twelve-tone group's tone-row editor: one modeless window per group,
// one grid column per row element. It changes the group's row at once, so
// an edit takes effect from the next mapping, also during a run.
#pragma once

#include <QMainWindow>
#include <QTableWidget>

class QPushButton;
class QSpinBox;

namespace kvtwelvetone {

class TSerGrpParms;

// Names of the pitch classes 0..11, three characters each.
extern const char* const NoteNamesSharp[12];
extern const char* const NoteNamesFlat[12];
extern const char* const kAboutText;

// The row's grid: row 0 (fixed) shows the column index, row 1 the element's
// name. A press on one column's fixed cell and a release over another moves
// that column onto the other.
class TToneRowGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit TToneRowGrid(QWidget* parent = nullptr);

signals:
    void ColumnMoved(int from, int to);
    // The keyboard focus left the grid for another control.
    void Exited();

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int DragFrom = -1;
};

class TAlgoParmsForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TAlgoParmsForm(TSerGrpParms& algo, QWidget* parent = nullptr);

    TToneRowGrid* Grid = nullptr;
    QSpinBox* UpDown = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* DelBtn = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The grid drawn again from the row, no cell selected.
    void Refresh();
    void GridCurrentChanged();
    void UpDownClick(int value);
    void GridColumnMoved(int from, int to);
    void AddBtnClick();
    void DelBtnClick();
    void Generate1Click();

    TSerGrpParms& Algo;
};

}  // namespace kvtwelvetone
