// The melodic group repository window: a pattern of equal steps drawn as
// notes on a grid of pitch levels by selecting ranges of cells, its length
// and range on two bars, and the stored groups listed by name with the
// shared navigator. The picker lists the groups of one length only and
// hands out the step words of the pattern on screen.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "repositoryblobs.h"
#include "repositoryform.h"

class QLabel;
class QPushButton;
class QSlider;

// Column c >= 1 is step c - 1, row r >= 1 the level r; row and column 0
// are fixed and carry no text. A drag selects a range of cells.
class TGroupGrid : public QWidget {
public:
    static const int CellWidth = 30;
    static const int CellHeight = 16;

    explicit TGroupGrid(QWidget* parent);

    const std::vector<int32_t>* Steps = nullptr;
    const std::vector<int32_t>* Levels = nullptr;

    void SetSize(int columns, int rows);
    int Columns() const { return ColumnCount; }
    int Rows() const { return RowCount; }
    QRect CellRect(int column, int row) const;
    void ClearSelection();
    // The selection's columns (left <= right) and its top row; false when
    // nothing is selected.
    bool Selection(int& left, int& right, int& top) const;

    // The mouse button released over the grid with a selection.
    std::function<void()> OnRelease;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPoint cellAt(const QPoint& at) const;

    int ColumnCount = 5;
    int RowCount = 5;
    QPoint Anchor{-1, -1};
    QPoint Corner{-1, -1};
};

class TADOGroups : public TRepositoryForm {
public:
    explicit TADOGroups(QWidget* owner);

    // What the window does when it is shown: the pattern reset, the list opened.
    void Prepare();
    int Execute();
    // Lists the groups of `length` steps only, with the length fixed and
    // Cancel shown; on OK the pattern's step words (new[]) and their number,
    // 0 on Cancel.
    int Pick(int length, int** result);

    // "Button1": L default steps at level 1, the range set to L.
    void ResetPattern();
    // "Button2", and before every store.
    void ComputeSteps();
    // The note drawn over the selection.
    void DrawNote();
    QByteArray GroupData();

    TGroupGrid* Grid() const { return FGrid; }
    QSlider* LengthBar() const { return FLengthBar; }
    QSlider* RangeBar() const { return FRangeBar; }
    QLabel* LengthLabel() const { return FLengthLabel; }
    QLabel* RangeLabel() const { return FRangeLabel; }
    QPushButton* ResetButton() const { return Button1; }
    QPushButton* ComputeButton() const { return Button2; }

    std::vector<int32_t> Steps;
    std::vector<int32_t> StepLevels;

protected:
    void InsertClicked() override;
    void EditClicked() override;
    void CurrentRecordChanged(int id) override;

private:
    void lengthChanged(int length);
    void rangeChanged(int range);

    TGroupGrid* FGrid = nullptr;
    QSlider* FLengthBar = nullptr;
    QSlider* FRangeBar = nullptr;
    QLabel* FLengthLabel = nullptr;
    QLabel* FRangeLabel = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
