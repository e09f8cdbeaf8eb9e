// "Algorithmic Scales": the modal editor of one scale event. It loads the
// event when shown and writes it back when it closes, however it is closed;
// menu choices, the range and database picks reach the event at once, under
// the object's lock, so a run may go on.
#pragma once

#include <QDialog>

class QAction;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QToolButton;
class TDataRange;

namespace kvplugin {
class TColorPanel;
class TWeightedChoices;
}  // namespace kvplugin

namespace kvalgoscales {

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
    kvplugin::TWeightedChoices* Roots;       // CB0..CB7
    kvplugin::TWeightedChoices* ScaleTypes;  // CCD1..CCD8
    QToolButton* Random;
    QToolButton* CCD[8];
    TDataRange* DataRange3;
    QMenuBar* Menus;
    QAction* ChordRoots1;
    QAction* RootCycles1;
    QAction* AlgorithmicRoots1;
    QAction* AlgorithmicCycles1;
    QAction* StrongBeat;
    QAction* WeakBeat;
    QAction* AnyBeat;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormShow();
    void FormClose();
    void CCDClick(int tag, bool pressed);
    template <class F>
    void Change(F&& change);

    bool Shown = false;
    bool Closed = false;
};

}  // namespace kvalgoscales
