// The editor of one span of a variable-control group: a grid with a row per
// target and a column per variable name, each cell holding the span's
// setting of that pair or nothing; a range control and a change-limit bar
// edit the selected cell. The span takes the grid's settings when the form
// closes, however it closes.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

#include "groupparms.h"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;
class TDataRange;

namespace kvplugin {
class TColorPanel;
}

namespace kvvarcontrol {

class TEventEditor : public QDialog {
    Q_OBJECT
public:
    TEventEditor(TKVGroupParms& algo, TGroupEvent& event, QWidget* parent = nullptr);
    ~TEventEditor() override;

    // The record of cell (column, row), or null.
    const TVarProps* CellRecord(int column, int row) const;
    const TVarProps* GetCurrentEntry() const { return CurrentEntry; }
    const std::vector<int32_t>& GetColumnVariables() const { return ColumnVariables; }
    QTableWidget* GetGrid() const { return Grid; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void LayoutGrid();
    void FillGrid();
    void GridClick();
    void AddBtnClick();
    void RemoveBtnClick();
    void GridDblClick();
    void CopyMenuClick();
    void PasteMenuClick();
    void DataRangeRangeChange();
    void DataRangeStartChange();
    void LimitBarChange(int position);
    void RedrawSelected();

    // The selected data cell's target and variable, or false outside the
    // data cells (checked, never raising).
    bool SelectedPair(int& column, int& row, TAbstrParameters*& target, int& variable) const;
    std::optional<TVarProps>& Cell(int column, int row);
    int RegisterVariable(const QString& name) const;
    void ShowRecord(const TVariableProperties& v);
    void DrawCell(class QPainter& painter, const QRect& rect, int column, int row, bool selected) const;
    friend class TCellDelegate;

    TKVGroupParms& Algo;
    TGroupEvent& Event;
    TVarProps* CurrentEntry = nullptr;
    std::optional<TVarProps> Clipboard;
    std::vector<int32_t> ColumnVariables;
    std::vector<TAbstrParameters*> Targets;
    // Cells[column][row]: the records while the form is open.
    std::vector<std::vector<std::optional<TVarProps>>> Cells;
    bool Shown = false;
    bool Closed = false;

    kvplugin::TColorPanel* Shape1 = nullptr;
    QLineEdit* Name = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QTableWidget* Grid = nullptr;
    TDataRange* DataRange = nullptr;
    QSlider* LimitBar = nullptr;
    QLabel* ChangeLabel = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QAction* CopyMenu = nullptr;
    QAction* PasteMenu = nullptr;
};

}  // namespace kvvarcontrol
