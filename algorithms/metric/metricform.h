// The editor of one metric structure: name, colour, base unit, and its stack
// of levels with their sizes and weights, shown as a grid of weights whose top
// row holds each unit's total; a structure's meter is saved to and loaded from
// the composition database as a named pattern. Every change reaches the
// structure at once, under the algorithm's lock.
#pragma once

#include <QDialog>

#include "kvalgoform.h"

class QLabel;
class QListWidget;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;
class QAction;

namespace kvplugin {
class TDurationButton;
}

namespace kvmetric {

class TMetricParms;
struct TMetricStructure;

class TMetricsForm : public QDialog {
    Q_OBJECT
public:
    TMetricsForm(TMetricParms& parms, TMetricStructure& structure, QWidget* parent = nullptr);

    // The list, the grid and the labels from the structure, whose largest
    // weight is worked out again.
    void RefreshLevels();
    // Base unit (a value of the menu, else 240), levels, name and colour.
    void FillForm();

    // Columns the grid shows at most; a longer cycle is cut there.
    static constexpr int kGridColumnLimit = 1025;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void AddLevelClick();
    void RemoveLevelClick();
    void LevelsListClick();
    void GroupBarChange(int position);
    void WeightBarChange(int position);
    void GridClick(int row);
    void ResetClick();
    void SaveClick();
    void LoadClick();
    int SelectedLevel() const;

    TMetricParms& Parms;
    TMetricStructure& Structure;
    kvplugin::TKVMeter Meter;

    QLineEdit* RhythmName;
    kvplugin::TColorPanel* ColorPanel;
    QLabel* Label2;
    QLabel* Label4;
    kvplugin::TDurationButton* BaseDuration;
    QListWidget* LevelsList;
    QPushButton* AddLevel;
    QPushButton* RemoveLevel;
    QTableWidget* GroupingGrid;
    QSlider* GroupBar;
    QLabel* GroupLabel;
    QSlider* WeightBar;
    QLabel* WeightLabel;
    bool Filling = false;
};

}  // namespace kvmetric
