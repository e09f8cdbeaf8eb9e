// The window of a controller track: the range, start and change limit of
// each lane's variable, the message it sends on which channel, its density
// and time grid, and the track's composition mode. Every control writes into
// the selected lane at once (into the defaults as well, so that the reset
// before a run keeps what the user chose); "Ok" only closes.
#pragma once

#include <QColor>
#include <functional>

#include "objectdialog.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QSlider;
class QTabBar;
class TDataRange;
class TModeFrame;

namespace kvcontrollers {

class TTrackParms;
struct TLaneRecord;

class TTrackParmsForm : public TObjectDialog {
    Q_OBJECT
public:
    explicit TTrackParmsForm(TTrackParms* parms);
    ~TTrackParmsForm() override;

    TTrackParms* Parms;  // not owned; valid while Parameters is set

    QMenuBar* MainMenu;
    TModeFrame* CmpModePanel;
    QGroupBox* GroupBox2;
    QSlider* LimitBar;
    QLabel* ChangeLabel;
    QTabBar* ParmTabs;
    TDataRange* DataRange;
    QComboBox* ControllerBox;
    QComboBox* ChannelBox;
    QPushButton* ResetBtn;
    QSlider* DensityBar;
    QLabel* DensityLabel;
    QSlider* QuantaBar;
    QLabel* QuantaLabel;
    QPushButton* OkayBtn;
    QAction* CmpMode1;
    QAction* CmpMode2;
    QAction* CmpMode3;
    QAction* CmpMode4;
    QAction* Options1;
    QAction* Help1;
    QAction* About1;

    QColor PanelColor() const;

    void FormShow();
    void ParmTabsChange();
    void DataRangeRangeChange();
    void DataRangeStartChange();
    void LimitBarChange();
    void ControllerBoxChange();
    void ChannelBoxChange();
    void ResetClick();
    void DensityBarChange();
    void QuantaBarChange();
    void CmpModePanelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TTrackParms* Track() const;
    TLaneRecord* CurrentLane() const;
    // Runs an edit of the selected lane under the track's settings lock (a
    // run reads the lanes at its steps); marks the composition changed when
    // the edit says it changed something.
    void EditLane(const std::function<bool(TLaneRecord&)>& edit);
    // Gives the track the mode and shows the mode it took.
    void SetMode(int mode);
    // Ticks the mode's menu item and gives the panel the mode's colour.
    void ShowMode(int mode);

    bool Loading = false;  // showing the track or a lane: writes are no edits
};

}  // namespace kvcontrollers
