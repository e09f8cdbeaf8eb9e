// The Fourier mapper's editor: the control-variable selection, the pattern
// length, the ratio between the components' periods, their weights and
// their phase shifts, each written to the object as it changes. Made when
// the editor opens and freed when it closes.
#pragma once

#include <QWidget>
#include <array>

#include "algoparms.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QListWidget;
class QSlider;
class QSpinBox;

namespace kvfourier {

class TAlgoParmsForm : public QWidget {
    Q_OBJECT
public:
    // The ratios of the five buttons.
    static constexpr float kRatios[5] = {1.5f, 2.0f, 2.5f, 3.0f, 3.5f};

    explicit TAlgoParmsForm(TAlgoParms* algo);

    QListWidget* VariableList() const { return UseList; }
    QSlider* PatternBar() const { return TrackBar7; }
    QLabel* PatternLabel() const { return Label6; }
    QButtonGroup* RatioButtons() const { return SpeedButtons; }
    QSlider* WeightBar(int k) const { return WeightBars[size_t(k)]; }
    QLabel* WeightLabel(int k) const { return WeightLabels[size_t(k)]; }
    QSpinBox* PhaseBox(int k) const { return PhaseBoxes[size_t(k)]; }
    QGroupBox* Group(int n) const { return Groups[size_t(n)]; }

    // The weight a bar's position stands for, and the position that shows a
    // weight best.
    static float WeightOf(int position) { return 1.0f - float(position) * 0.05f; }
    static int PositionOf(float weight);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Shown();

    TAlgoParms* Algo;
    bool WasShown = false;
    bool Filling = false;
    QListWidget* UseList;
    QSlider* TrackBar7;
    QLabel* Label6;
    QButtonGroup* SpeedButtons;
    std::array<QSlider*, kComponents> WeightBars{};
    std::array<QLabel*, kComponents> WeightLabels{};
    std::array<QSpinBox*, kComponents> PhaseBoxes{};
    // GroupBox2 (pattern), GroupBox1 (ratio), GroupBox3 (weights), GroupBox4 (phases).
    std::array<QGroupBox*, 4> Groups{};
};

}  // namespace kvfourier
