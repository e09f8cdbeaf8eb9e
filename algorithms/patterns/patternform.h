// The percussion pattern's event editor, "Rhythm Maker": the 127 note rows
// of one pattern event beside a piano-key column and the drum names of a
// kit, hits set and cleared by clicks, whole rows filled or cleared from a
// pop-up menu, a row's hits moved to another drum by dragging the row, the
// pattern length, presets in the composition database, and an audition on
// a MIDI channel of the user's choice. Every change reaches the event at
// once through the object, under its lock; the name when the form closes.
#pragma once

#include <QDialog>
#include <set>
#include <utility>

#include "kvoutputcheck.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;
class QToolButton;
class TAbstrIOController;

namespace kvplugin {
class TColorPanel;
}

namespace kvpatterns {

class TAlgoParms;
class TDrumGrid;
struct TRhythm;

extern const char* const kRhythmMakerAbout;

// Shows the editor modally for the event; its modal result.
int kvRunRhythmMaker(TAlgoParms& parms, TRhythm& event);

class TPatternEditor : public QDialog {
    Q_OBJECT
public:
    static constexpr int kShortestPattern = 4;
    static constexpr int kLongestPattern = 64;

    TPatternEditor(TAlgoParms& parms, TRhythm& event, QWidget* parent = nullptr);
    ~TPatternEditor() override;

    // What showing does (also after Reset and Load): the event shown as it
    // is, the controls, the kit list and its names, the first named drum
    // scrolled into sight.
    void FormShow();

    int GetChannel() const { return Channel; }
    int GetPressedRow() const { return PressedRow; }

protected:
    void showEvent(QShowEvent* event) override;
    // Closing by any way (Ok, close box, Escape) ends an audition first.
    void done(int result) override;

private:
    void FillKitList();
    void DrumKitComboChange();
    void ReadNames(const QString& kitFile);
    void GridMouseDown(int column, int row, Qt::MouseButton button);
    void GridMouseUp(int column, int row, Qt::MouseButton button);
    void GridRowMoved(int from, int to);
    void FillRow(bool set);
    void LengthBarChange(int position);
    void ResetClick();
    void ClearClick();
    void LoadClick();
    void SaveClick();
    void PreviewBtnMouseDown();
    void PreviewBtnMouseUp();
    void TimerTimer();
    void ReleaseAuditionColumn();
    void SendNote(int note, int velocity);
    void ReleaseSounding(std::pair<int, int> note);
    // Releases every note still sounding and stops the controller when an
    // audition ran; nothing when all is quiet.
    void FallSilent();
    bool CellSet(int row, int column) const;

    TAlgoParms& Parms;
    TRhythm& Event;
    TAbstrIOController* Controller = nullptr;
    int AuditionColumn = 0;
    int Channel = 10;
    int PressedRow = -1;
    bool Auditioning = false;
    bool Closed = false;
    // The last press on the grid asked for an output and made its click.
    bool ReleaseTaken = false;
    TKVOutputCheck Output;
    // (status, note) of every note on that has not been released, so that
    // no note is left sounding whatever the pattern became meanwhile.
    std::set<std::pair<int, int>> Sounding;
    std::pair<int, int> GridNote{-1, -1};  // sounded by the last press on the grid

    QLineEdit* PatternName;
    kvplugin::TColorPanel* ColorPanel;
    QComboBox* DrumKitCombo;
    QSpinBox* UpDown2;
    QToolButton* PreviewBtn;
    QSlider* LengthBar;
    QLabel* LengthLabel;
    TDrumGrid* Grid;
    QMenu* Popup;
    QAction* NoGeneration;
    QPushButton* OkayBtn;
    QTimer* Timer;
};

}  // namespace kvpatterns
