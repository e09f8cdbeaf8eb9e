// "Algorithmic Scales": the modal editor of one scale event. It loads the
// event when shown and writes it back when it closes, however it is closed;
// menu choices, the range and database picks reach the event at once, under
// the object's lock, so a run may go on.
#pragma once

#include <cstdint>

#include "kvprogressionform.h"

class QAction;
class QToolButton;
class TDataRange;

namespace kvalgoscales {

class TThemeParms;
struct TThemeEvent;

class TThemeForm : public kvplugin::TProgressionForm {
    Q_OBJECT
public:
    TThemeForm(TThemeParms* parms, TThemeEvent* event);
    ~TThemeForm() override;

    TThemeParms* Parms;
    TThemeEvent* Event;
    bool Ready = false;

    kvplugin::TWeightedChoices* ScaleTypes;  // CCD1..CCD8
    QToolButton* CCD[8];
    TDataRange* DataRange3;
    QAction* ChordRoots1;
    QAction* RootCycles1;
    QAction* AlgorithmicRoots1;
    QAction* AlgorithmicCycles1;
    QAction* StrongBeat;
    QAction* WeakBeat;
    QAction* AnyBeat;

protected:
    void FormShow() override;
    void FormClose() override;
    void SetColour(int32_t colour) override;
    void SetStartRoot(int16_t root) override;

private:
    void CCDClick(int tag, bool pressed);
};

}  // namespace kvalgoscales
