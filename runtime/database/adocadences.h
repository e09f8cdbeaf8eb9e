// The cadence repository window: a cadence as a grid of 32 pitch rows by
// one column per chord, switched on and off by clicks, a bar that marks the
// current chord, its relative duration, and the stored cadences listed by
// name with the shared navigator. The pickers hand out the cadence on
// screen when the window closes.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "cadence.h"
#include "repositoryblobs.h"
#include "repositoryform.h"

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QSlider;

// The strip of octave labels, the label column and the chord columns; row r
// stands for the pitch 31 - r, column c >= 1 for chord c - 1.
class TCadenceGrid : public QWidget {
public:
    static const int Rows = 32;
    static const int RowHeight = 10;
    static const int ColumnWidth = 48;
    static const int LabelColumnWidth = 48;
    static const int StripWidth = 32;  // the octave labels left of the grid

    explicit TCadenceGrid(QWidget* parent);

    // One word per chord column: bit p on when the cell of pitch p is.
    std::vector<uint32_t> Cells;
    // The selected cell; -1 when none.
    int SelectedColumn = -1;
    int SelectedRow = -1;

    int ColumnCount() const { return int(Cells.size()) + 1; }
    bool IsOn(int column, int row) const;
    // The cell's rectangle in the widget; the strip lies left of column 0.
    QRect CellRect(int column, int row) const;
    // The column under x (widget coordinates), -1 when none.
    int ColumnAt(int x) const;
    void ClearSelection();
    void UpdateSize();

    std::function<void(int column, int row)> OnToggle;
    std::function<void(int column)> OnSelect;
    QMenu* PopupMenu = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void select(int column, int row);
};

// The bar above the grid: an ellipse over the current chord's column.
class TCadenceTopBox : public QWidget {
public:
    static const int Height = 12;
    TCadenceTopBox(TCadenceGrid* grid, QWidget* parent);
    int CurrentColumn = 1;
    std::function<void(int column)> OnPick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TCadenceGrid* Grid;
};

class TADOCadencesForm : public TRepositoryForm {
public:
    explicit TADOCadencesForm(QWidget* owner);

    // What the window does when it is shown: the list opened, the first
    // record loaded (a blank cadence when there is none).
    void Prepare();
    // Shows the window modally (Prepare first).
    int Execute();
    // Show, then hand out the grid's masks (new[], null when there are
    // none); their number.
    int Pick(int** result);
    // Show, then fill the record; 1.
    int PickEntry(TCadence* entry);

    // "New": two blank chords.
    void NewCadence();
    void AddChord();
    void RemoveChord();
    // Masks from the grid's columns.
    void RebuildMasks();
    void FillGrid();
    QByteArray CadenceData();
    void SetCurrentChord(int chord);

    TCadenceGrid* Grid() const { return FGrid; }
    TCadenceTopBox* TopBox() const { return FTopBox; }
    QSlider* DurBar() const { return FDurBar; }
    QLabel* DurLabel() const { return FDurLabel; }
    QMenu* CadenceMenu() const { return FMenu; }
    QMenu* GridMenu() const { return FPopup; }

    std::vector<int32_t> Masks;
    std::vector<int32_t> Durations;
    QString CadenceName;
    int CadenceID = 0;
    int CurrentChord = 0;

protected:
    void InsertClicked() override;
    void EditClicked() override;
    void CurrentRecordChanged(int id) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void durationChanged(int position);
    // The lowest rows in sight when the window is lower than the grid.
    void scrollToBottom();

    TCadenceGrid* FGrid = nullptr;
    TCadenceTopBox* FTopBox = nullptr;
    QScrollArea* Area = nullptr;
    QSlider* FDurBar = nullptr;
    QLabel* FDurLabel = nullptr;
    QMenu* FMenu = nullptr;
    QMenu* FPopup = nullptr;
};
