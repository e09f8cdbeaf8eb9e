// The scale event editor "Scale": a scale type of the database on a root,
// for one event of a scale track. Modal, one edit per form.
#pragma once

#include <QDialog>

#include "chordcontrols.h"
#include "chordevent.h"

class QPushButton;
class QToolButton;

namespace kvchords {
class TChordParms;
}

namespace kvscales {

class TProgChordForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgChordForm(const kvchords::TChordParms* track, QWidget* parent = nullptr);

    // Shows the form modally on the event; true when the user confirmed and
    // the event was updated (renamed, so possibly replaced). An empty scale
    // list cancels unseen.
    bool Edit(TCEChordEvent*& event);

    kvchords::TNoteRadioGroup* ScaleRoot;
    kvchords::TTypeListBox* ScaleList;
    QToolButton* OkayButton;
    QToolButton* CancelButton;
    QPushButton* Flat_Sharp;  // has no action in this form

private:
    void ScaleRootClick(int index);
    void ScaleListClick();

    const kvchords::TChordParms* Track;
    TCEChordEvent* Event = nullptr;
};

}  // namespace kvscales
