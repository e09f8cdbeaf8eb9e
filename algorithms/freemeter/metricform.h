// The editor of one free meter event: name, colour, base unit, and the
// cyclic weight pattern shown as a grid of numbered cells whose focused cell
// carries an up-down; a pattern is saved to and loaded from the composition
// database. Every change reaches the event at once, under the algorithm's
// lock.
#pragma once

#include <QDialog>
#include <cstdint>
#include <vector>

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

    // What showing does (also after Reset and Load): the pattern shown fitted
    // to the bar's 2 to 32, the base unit's picture (the quarter note's for a
    // unit off the menu), name and colour; the event is left as it is.
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void LengthBarChange(int position);
    void FillGrid();
    // The event's weights as the grid shows them: the bar's number of them,
    // cut or filled up with 1s.
    std::vector<int16_t> ShownWeights() const;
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
