// "Chord Progressions": the modal editor of one chord event. It loads the
// event when shown and writes it back when it closes, however it is closed;
// menu choices, ranges, database picks and cadence tracks reach the event at
// once. Every change is made under the object's lock, so a run may go on.
#pragma once

#include <QDialog>
#include <cstdint>

class QAction;
class QActionGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QToolButton;
class TDataRange;

namespace kvplugin {
class TColorPanel;
class TWeightedChoices;
}  // namespace kvplugin

namespace kvmixedchords {

class TThemeParms;
struct TThemeEvent;

class TThemeForm : public QDialog {
    Q_OBJECT
public:
    TThemeForm(TThemeParms* parms, TThemeEvent* event);
    ~TThemeForm() override;

    // Runs the dialog modally.
    void Run();

    TThemeParms* Parms;
    TThemeEvent* Event;
    bool Ready = false;

    QLineEdit* EventName;
    kvplugin::TColorPanel* ColorPanel;
    QPushButton* CloseBtn;
    QTabWidget* Tabs;
    kvplugin::TWeightedChoices* Roots;       // CB0..CB7
    kvplugin::TWeightedChoices* ChordTypes;  // CCD1..CCD8
    kvplugin::TWeightedChoices* Cadences;    // CD1..CD8
    QToolButton* Random;
    QToolButton* CCD[4];
    QToolButton* CD[8];
    QSlider* PLBar;
    QLabel* PLLabel;
    TDataRange* DataRange1;
    TDataRange* DataRange2;
    TDataRange* DataRange3;
    QMenuBar* Menus;
    QAction* ChordRoots1;
    QAction* RootCycles1;
    QAction* StrongBeat;
    QAction* WeakBeat;
    QAction* AnyBeat;
    QMenu* CadenceTracks;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void CBMouseUp(int row);
    void CCDClick(int tag, bool pressed);
    void CDClick(int tag, bool pressed);
    void RandomClick();
    // Runs `change` on the event under the object's lock.
    template <class F>
    void Change(F&& change);

    bool Shown = false;
    bool Closed = false;
};

}  // namespace kvmixedchords
