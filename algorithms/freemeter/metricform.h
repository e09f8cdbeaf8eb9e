// The editor of one free meter event: name, colour, base unit, and the
// cyclic weight pattern shown as a grid of numbered cells whose focused cell
// carries an up-down; a pattern is saved to and loaded from the composition
// database. Every change reaches the event at once, under the algorithm's
// lock.
#pragma once

#include <QDialog>

#include "kvalgoform.h"

class QLabel;
class QLineEdit;
class QSlider;
class QSpinBox;
class QTableWidget;

namespace kvplugin {
class TDurationButton;
}

namespace kvfreemeter {

class TMetricParms;
struct TMetricStructure;

class TMetricsForm : public QDialog {
    Q_OBJECT
public:
    TMetricsForm(TMetricParms& parms, TMetricStructure& event, QWidget* parent = nullptr);

    // What showing does (also after Reset and Load): the pattern fitted to the
    // bar's 2 to 32, a base unit of the menu (else 240), name and colour.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LengthBarChange(int position);
    void FillGrid();
    void PlaceUpDown();
    void UpDownClick(int value);
    void ResetClick();
    void SaveClick();
    void LoadClick();

    TMetricParms& Parms;
    TMetricStructure& Event;

    QLineEdit* RhythmName;
    kvplugin::TColorPanel* ColorPanel;
    kvplugin::TDurationButton* BaseDuration;
    QSlider* LengthBar;
    QLabel* Label1;
    QTableWidget* Grid;
    QSpinBox* UpDown;
    bool Filling = false;
};

}  // namespace kvfreemeter
