// "Chord Progressions": the modal editor of one chord event. It loads the
// event when shown and writes it back when it closes, however it is closed;
// menu choices, ranges, database picks and cadence tracks reach the event at
// once. Every change is made under the object's lock, so a run may go on.
#pragma once

#include <cstdint>

#include "kvprogressionform.h"

class QAction;
class QLabel;
class QMenu;
class QSlider;
class QToolButton;
class TDataRange;

namespace kvmixedchords {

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

    kvplugin::TWeightedChoices* ChordTypes;  // CCD1..CCD8
    kvplugin::TWeightedChoices* Cadences;    // CD1..CD8
    QToolButton* CCD[4];
    QToolButton* CD[8];
    QSlider* PLBar;
    QLabel* PLLabel;
    TDataRange* DataRange1;
    TDataRange* DataRange2;
    TDataRange* DataRange3;
    QAction* ChordRoots1;
    QAction* RootCycles1;
    QAction* StrongBeat;
    QAction* WeakBeat;
    QAction* AnyBeat;
    QMenu* CadenceTracks;

protected:
    void FormShow() override;
    void FormClose() override;
    void SetColour(int32_t colour) override;
    void SetStartRoot(int16_t root) override;

private:
    void CCDClick(int tag, bool pressed);
    void CDClick(int tag, bool pressed);
};

}  // namespace kvmixedchords
