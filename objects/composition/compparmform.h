// The composition's own values in a window of their own: length, meter,
// base duration unit, key and metric threshold. Every control writes into
// the composition at once; closing tells the main window that the object
// changed.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "objectdialog.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;

namespace kvplugin {
class TDurationButton;
}

namespace kvcomp {

using kvplugin::TDurationButton;

class TCompParms;
struct TKeyGroup;
struct TThresholdGroup;

class TCompParmForm : public TObjectDialog {
    Q_OBJECT
public:
    explicit TCompParmForm(TCompParms* parms);
    ~TCompParmForm() override;

    TCompParms* Parms;  // not owned; valid while Parameters is set

    QMenuBar* MainMenu;
    QTabWidget* Pages;
    QSlider* LengthBar;
    QLabel* LengthLabel;
    QLineEdit* BeatsEdit;
    QToolButton* BeatsUp;
    QToolButton* BeatsDown;
    TDurationButton* BeatButton;
    QLabel* MeterLabel;
    std::unique_ptr<TKeyGroup> Keys;  // its widgets belong to the form
    TDurationButton* BaseButton;
    std::unique_ptr<TThresholdGroup> Threshold;  // its widgets belong to the form
    QPushButton* OkayBtn;
    QAction* Help1;
    QAction* About1;

    void FormShow();
    void LengthBarChange();
    void BeatsEditChange();
    void BeatsUpDownClick(int step);
    void BeatUnitClick(int ticks);
    void MajorBoxChange();
    void MinorBoxChange();
    void MajorClick();
    void MinorClick();
    void AtonalClick();
    void ModeBoxChange();
    void BaseDurationClick(int ticks);
    void ThresholdBarChange();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TCompParms* Comp() const;
    // Runs an edit under the composition's lock (a run reads the same
    // fields at its steps); marks the composition changed unless the form
    // is only showing what the composition holds.
    void Edit(const std::function<void(TCompParms&)>& edit);
    QString MeterCaption() const;
    void ShowMeter();
    void SetLabel(const QString& keyText);
    // After a change of the meter: the key of the checked tonality.
    void RebuildMeterLabel();

    bool Loading = false;
    int BeatsPosition = 4;  // the up/down's own position
};

}  // namespace kvcomp
