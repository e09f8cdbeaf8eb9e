// The canon section's form: name, colour, lead track, delay and its
// variability as measures:beats:ticks, their quantise step, mirror and
// inversion, and the ranges and start values of "Accuracy" and "Transpose",
// which it writes into the section and the canon's records alike. Every
// change reaches the section at once, under the canon's lock; the name when
// the form closes.
#pragma once

#include <QDialog>
#include <vector>

#include "kvalgoform.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TDataRange;
class TAbstrParameters;

namespace kvplugin {
class TDurationButton;
}

namespace kvcanon {

class TThemeParms;
struct TThemeEvent;

// The ticks of a measures:beats:ticks text: blanks count as zeros, beats and
// ticks are cut to the meter's sizes, and a text that does not convert is 0.
int ParseDelayText(const QString& text, const kvplugin::TKVMeter& meter);

class TThemeForm : public QDialog {
    Q_OBJECT
public:
    TThemeForm(TThemeParms& parms, TThemeEvent& section, QWidget* parent = nullptr);

    // Fills the controls from the section and the canon's records.
    void FormShow();
    const std::vector<TAbstrParameters*>& GetTracks() const { return Tracks; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TDelayEdit {
        QLineEdit* Text;
        QSpinBox* UpDown;
        int32_t TThemeEvent::*Field;
    };
    void DelayTextChange(TDelayEdit& edit);
    void DelayUpDownClick(TDelayEdit& edit);
    void ShowDelay(TDelayEdit& edit, int ticks);
    void MirrorBtnClick(bool down);
    void InvertBtnClick(bool down);
    void TracksListClick();
    void StoreName();

    TThemeParms& Parms;
    TThemeEvent& Section;
    kvplugin::TKVMeter Meter;
    std::vector<TAbstrParameters*> Tracks;
    bool Filling = false;

    QLineEdit* EventName;
    kvplugin::TColorPanel* ColorPanel;
    QTabWidget* PageControl1;
    QListWidget* TracksList;
    TDelayEdit DelayEdit;
    TDelayEdit RangeEdit;
    kvplugin::TDurationButton* BaseDuration;
    QPushButton* InvertBtn;
    QPushButton* MirrorBtn;
    QLineEdit* Mirror;
    QSpinBox* UDMirror;
    TDataRange* DataRange3;
    TDataRange* DataRange1;
};

}  // namespace kvcanon
