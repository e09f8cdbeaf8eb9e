// The editor of one fixed voicing ("Fixed Voicings"): its name and colour,
// which tracks sound and at which pitch, set on a keyboard grid, by chords
// from the composition database, by octaves or all at once; the pitches can
// be heard through the input/output controller while a button or a cell is
// held. Modeless, one per voicing; every change, the name's included,
// reaches the voicing at once.
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "kvoutputcheck.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TAbstrCompositionEngine;
class TAbstrIOController;
class TAbstrParameters;

namespace kvplugin {
class TColorPanel;
}

namespace kvvoicing {

class TAlgoParms;
class TKeyboardGrid;
struct TVoicing;

extern const char* const kAboutText;

// "C  5" for 60: the sharp name of the pitch class and the octave.
QString PitchName(int pitch);
// "60 : C  5".
QString PitchLabel(int pitch);

class TAlgoParmsForm : public QWidget {
    Q_OBJECT
public:
    TAlgoParmsForm(TAlgoParms* parms, TVoicing* voicing);
    ~TAlgoParmsForm() override;

    // The chord applications: Down takes the tones in their stored order,
    // Up from the last, Random in an order drawn from the object's generator.
    enum TChordOrder { coDown, coUp, coRandom };
    void ApplyChord(TChordOrder order);
    void RefreshTrackList();

    int GetCurrentPitch() const { return CurrentPitch; }
    int GetChordID() const { return ChordID; }
    const std::vector<int16_t>& GetChordPitches() const { return ChordPitches; }

    QLineEdit* VoiceName;
    kvplugin::TColorPanel* ColorPanel;
    QPushButton* SelectAll;
    QToolButton* PreviewBtn;
    QToolButton* DownBtn;
    QToolButton* UpBtn;
    QListWidget* TracksList;
    QLabel* Label1;
    QLabel* Label2;
    TKeyboardGrid* Grid;
    QComboBox* RootCombo;
    QComboBox* ChordCombo;
    QPushButton* ChordDown;
    QPushButton* ChordUp;
    QPushButton* ChordRandom;
    QListWidget* ChordList;
    QPushButton* CloseBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormShow();
    void FormActivate();
    void TracksListClickCheck(int row);
    void GridMouseDown(int column, int row);
    void ChordComboChange();
    void ShiftOctave(int by);
    void OctaveClick(int by);
    void PreviewPress(QToolButton* button);
    void PreviewRelease();
    void PreviewNoteOn(int pitch);
    void PreviewNoteOff(int pitch);
    void SendPreview(uint8_t status, int pitch);
    void StoreName();
    void MarkChanged() const;

    TAbstrIOController* IOController = nullptr;
    TKVOutputCheck Output;
    TAbstrCompositionEngine* Engine = nullptr;
    TAlgoParms* Parms;
    TVoicing* Voicing;
    int CurrentPitch = 0;
    int PitchVariable = 0;
    int ChordID = 0;
    std::vector<int16_t> ChordPitches;
    bool FirstActivation = true;
    bool Shown = false;
    // The pitches a held preview button sounds, so its release silences
    // them even when the click changes them.
    std::vector<int> HeldPreview;
    // The last press of -12 or +12 asked for an output and shifted: its
    // click, should the release still come, shifts no more.
    bool ClickMade = false;
    // The track each line of the list stands for, as last drawn.
    std::vector<TAbstrParameters*> ShownTracks;
};

}  // namespace kvvoicing
