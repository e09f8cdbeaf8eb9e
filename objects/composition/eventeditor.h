// The editor of one section of the composition: its base duration, colour,
// key, start and end tempo with the curve between them, and its metric
// threshold. Shown modally; every control writes straight into the section.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include <QDialog>

class QButtonGroup;
class QLabel;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace kvplugin {
class TColorPanel;
class TDurationButton;
}

namespace kvcomp {

using kvplugin::TDurationButton;

class TCompParms;
struct TCompEvent;
struct TKeyGroup;
struct TThresholdGroup;

class TEventEditor : public QDialog {
    Q_OBJECT
public:
    TEventEditor(const TCompParms* parms, TCompEvent* section);
    ~TEventEditor() override;

    QTabWidget* Pages;
    TDurationButton* BaseButton;
    kvplugin::TColorPanel* ColorSwatch;
    std::unique_ptr<TKeyGroup> Keys;  // its widgets belong to the form
    QToolButton* CurveButtons[3];  // linear, exponential, logarithmic
    QSlider* StartBar;
    QLabel* StartLabel;
    QSlider* EndBar;
    QLabel* EndLabel;
    std::unique_ptr<TThresholdGroup> Threshold;  // its widgets belong to the form
    QPushButton* OkayBtn;

    void FormShow();
    void BaseDurationClick(int ticks);
    void ColorChosen(int32_t colour);
    void StartBarChange();
    void EndBarChange();
    void CurveClick(int tag);
    void MajorBoxChange();
    void MinorBoxChange();
    void MajorClick();
    void MinorClick();
    void AtonalClick();
    void ModeBoxChange();
    void ThresholdBarChange();

private:
    // Writes into the section under the composition's lock (a run reads the
    // sections at its steps) and marks the composition changed.
    void Edit(const std::function<void(TCompEvent&)>& edit);
    QString TempoText() const;
    void SetLabel(const QString& keyText);
    void MajorLabel();
    void MinorLabel();

    const TCompParms* Parms;
    TCompEvent* Section;
    bool Loading = false;
};

}  // namespace kvcomp
