// The settings window of one note track: the ranges, start values and change
// limits of its twelve variables, its pitch source, rhythm string,
// composition mode and the options of its note generator. Every control
// writes into the track at once (into the user's defaults as well, so that a
// reset before a run keeps what the user chose); "Ok" only closes.
#pragma once

#include <QColor>
#include <functional>

#include "objectdialog.h"

class QAction;
class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSlider;
class QTabBar;
class TDataRange;
class TModeFrame;
struct TVariablePropertiesEx;

namespace kvtrack {

class TTrackParms;

class TTrackParmsForm : public TObjectDialog {
    Q_OBJECT
public:
    explicit TTrackParmsForm(TTrackParms* parms);
    ~TTrackParmsForm() override;

    TTrackParms* Parms;  // not owned; valid while Parameters is set

    QMenuBar* MainMenu;
    TModeFrame* CmpModePanel;
    QGroupBox* GroupBox2;
    QTabBar* ParmTabs;
    TDataRange* DataRange;
    QSlider* LimitBar;
    QLabel* ChangeLabel;
    QGroupBox* PitchSource;
    QButtonGroup* PitchSourceItems;
    QGroupBox* GroupBox3;
    QLineEdit* RhythmTxt;
    QPushButton* Random;
    QPushButton* OkayBtn;
    QAction* CmpMode1;
    QAction* CmpMode2;
    QAction* CmpMode3;
    QAction* CmpMode4;
    QAction* Extend;
    QAction* Transpose;
    QAction* Wrap;
    QAction* Delete;
    QAction* AttackSustain;
    QAction* Standard1;
    QAction* BlockChord1;
    QAction* BlockChord21;
    QAction* BlockChord;
    QAction* ArpFrom;
    QAction* ArpTo;
    QAction* UseGeneratedChords1;
    QAction* Help1;
    QAction* About1;

    // The colour of the mode panel.
    QColor PanelColor() const;

    void FormCreate();
    void FormShow();
    void ParmTabsChange();
    void DataRangeRangeChange();
    void DataRangeStartChange();
    void LimitBarChange();
    void PitchSourceClick();
    void RhythmTxtChange();
    void RandomClick();
    void CmpMode1Click();
    void CmpMode2Click();
    void CmpMode3Click();
    void CmpMode4Click();
    void CmpModePanelClick();
    void ExtendClick(QAction* item);
    void AttackSustainClick();
    void Standard1Click(QAction* item);
    void BlockChordClick(QAction* item);
    void UseGeneratedChords1Click();
    void Help1Click();
    void About1Click();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TTrackParms* Track() const;
    TVariablePropertiesEx* CurrentVariable() const;
    // Runs an edit under the track's settings lock (a run reads the same
    // fields at its steps); marks the composition changed when the edit says
    // it changed something.
    void Edit(const std::function<bool(TTrackParms&)>& edit);
    // Gives the track the mode and shows the mode it took.
    void SetMode(int mode);
    // Ticks the mode's menu item and gives the panel the mode's colour.
    void ShowMode(int mode);

    bool Loading = false;  // showing the track or a tab: writes are no edits
};

}  // namespace kvtrack
