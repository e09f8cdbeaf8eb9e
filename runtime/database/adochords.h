// The chord repository window: the interval set of the current chord as a
// row of cells to click, the chords listed by name with the shared
// navigator, and an audition of the row through the input/output
// controller's preview output. The scale window (adoscales) is the same
// window with its own table, texts and stepped audition.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "abstrdbconnect.h"
#include "auditionclock.h"
#include "intervalblob.h"
#include "kvoutputcheck.h"
#include "repositoryform.h"

class QPushButton;
class TAbstrFactory;
class TAbstrIOController;

// The row of interval cells under its octave labels: column c stands for the
// interval of c semitones; row 0 is the header, a press in row 1 toggles.
class TIntervalGrid : public QWidget {
public:
    static const int ColumnWidth = 10;
    static const int LabelHeight = 25;
    static const int RowHeight = 34;

    TIntervalGrid(int columns, bool whiteCells, QWidget* parent);

    const TIntervalSet* Set = nullptr;
    std::function<void(int column)> OnToggle;

    int Columns() const { return ColumnCount; }
    // The cell's rectangle in the widget (row 0 lies under the labels).
    QRect CellRect(int column, int row) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int ColumnCount;
    bool WhiteCells;
};

struct TIntervalWindowKind {
    TRepositoryKind Repository;
    int GridColumns;
    const char* NewName;
    int TimerMs;
    bool WhiteCells;
};

class TADOChordsForm : public TRepositoryForm {
public:
    TADOChordsForm(QWidget* owner, TAbstrFactory* factory);
    ~TADOChordsForm() override;

    // Shows the window modally; the ID of the record current when it closes.
    int Execute();
    // Shows the window modally; the current record's Name and the row's
    // intervals, ascending; their count.
    int Pick(QString& name, TPitchList& intervals);

    // What the window does when it is shown: asks for the controller (and
    // stops it), then lists the records. Execute and Pick run it first.
    void Prepare();

    // The row from a blob (an empty one leaves HeaderWord), or to a blob.
    TBlobRead ReadIntervals(const QByteArray& blob);
    QByteArray WriteIntervals() const;

    void NoteOn(int pitch);
    void NoteOff(int pitch);

    // The test's clock in place of the window's timer.
    void SetAuditionClock(std::unique_ptr<TAuditionClock> clock);

    QPushButton* AuditionButton() const { return Audition; }
    TIntervalGrid* Grid() const { return FGrid; }
    TAbstrIOController* IOController() const { return FIOController; }

    TIntervalSet Row;  // LowMask, HighMask and HeaderWord of the row on screen
    TPitchList Pitches;
    int AuditionIndex = 0;

    void done(int result) override;

protected:
    TADOChordsForm(QWidget* owner, TAbstrFactory* factory, const TIntervalWindowKind& kind);

    // The Audition button's handlers and the timer's tick.
    virtual void AuditionDown();
    virtual void AuditionUp();
    virtual void AuditionTick();
    // The notes of the row: 48 + i for the low mask's bits, 112 + i for the
    // high mask's; notes past 127 have no MIDI number and are left out.
    void BuildNotes();
    // Whether the controller has an output to sound the notes on; asked at
    // each press.
    bool CanSound();
    // Every sounding note off and the timer stopped, when a window closes
    // during an audition.
    void Silence();

    void InsertClicked() override;
    void EditClicked() override;
    void CurrentRecordChanged(int id) override;

    TAuditionClock& Clock() { return *FClock; }
    bool Sounding = false;
    const TIntervalWindowKind IntervalKind;

private:
    void toggle(int column);
    // One preview event at once through the controller.
    void sendNote(uint8_t status, int pitch);

    TAbstrFactory* Factory;
    TAbstrIOController* FIOController = nullptr;
    TKVOutputCheck Output;
    TIntervalGrid* FGrid = nullptr;
    QPushButton* Audition = nullptr;
    std::unique_ptr<TAuditionClock> FClock;
};
