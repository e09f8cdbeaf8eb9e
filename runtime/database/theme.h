// The theme builder: the note tracks of a composition to check, whose notes
// in a time range become a theme, stored through the theme repository.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <vector>

#include "abstrmusicobject.h"

class QListWidget;
class QPushButton;
class TAbstrFactory;

// The theme of the tracks at the checked positions (of the note tracks in
// the root's pre-order), their notes starting in [start, end): each note's
// start less `start`, its whole duration, the track's position, pitch,
// velocity and articulation, in note order. The header's key signature and
// base duration come from the composition of the first track, or from the
// root itself when it holds no note track.
QByteArray BuildThemeData(TAbstrMusicObject* root, const TParametersVector& tracks, const std::vector<bool>& checked,
                          int start, int end);

class TThemeForm : public QDialog {
public:
    TThemeForm(QWidget* owner, TAbstrFactory* factory, TAbstrMusicObject* root, int start, int end);

    // Lists the note tracks, none checked.
    void Prepare();
    // Shows the window modally; on OK the theme is built and stored. 0.
    int Execute();

    QListWidget* CheckList() const { return FCheckList; }
    QPushButton* CloseBtn() const { return FCloseBtn; }
    QPushButton* CancelBtn() const { return BitBtn2; }

    TParametersVector Tracks;

    void accept() override;

private:
    TAbstrFactory* Factory;
    TAbstrMusicObject* Root;
    int StartTime;
    int EndTime;
    QListWidget* FCheckList = nullptr;
    QPushButton* FCloseBtn = nullptr;
    QPushButton* BitBtn2 = nullptr;
};
