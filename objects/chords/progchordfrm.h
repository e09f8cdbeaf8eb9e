// The chord event editor "Progression Chord": chord type and root, an
// alternative bass tone, and optionally a scale type on its own root, for one
// event of a chord progression track. Modal, one edit per form.
#pragma once

#include <QDialog>

#include "chordcontrols.h"
#include "chordevent.h"

class QPushButton;
class QToolButton;

namespace kvchords {

class TChordParms;

class TProgChordForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgChordForm(const TChordParms* track, QWidget* parent = nullptr);

    // Shows the form modally on the event; true when the user confirmed and
    // the event was updated (its name is rebuilt, so the event may be
    // replaced by a renamed copy). An empty chord list cancels unseen.
    bool Edit(TCEChordEvent*& event);

    TNoteRadioGroup* ChordRoot;
    TTypeListBox* ChordList;
    TNoteRadioGroup* AltBass;
    QPushButton* ClearAltBass;
    TNoteRadioGroup* ScaleRoot;
    TTypeListBox* ScaleList;
    QPushButton* ClearScale;
    QToolButton* OkayButton;
    QToolButton* CancelButton;
    QPushButton* Flat_Sharp;

private:
    void ChordRootClick(int index);
    void AltBassClick(int index);
    void ScaleRootClick(int index);
    void ClearAltBassClick();
    void ScaleListClick();
    void ClearScaleClick();
    void Flat_SharpClick();

    const TChordParms* Track;
    TCEChordEvent* Event = nullptr;
};

}  // namespace kvchords
