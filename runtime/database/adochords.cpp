/*
 * Builds the interval repository window: a grid of one header row and one row of pitch cells, an
 * Audition button and the shared record list. The form's Row, an interval set split into a low and
 * a high 64-bit mask, is what the grid paints through its Set pointer and what clicks toggle;
 * blobs are read into and written from it. Audition sends note-ons for Row's pitches above a fixed
 * root through the factory's audio controller, and sends the note-offs when the clock ticks or the
 * button is released, whichever comes first.
 */
#include "adochords.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "kvmessages.h"
#include "midirecords.h"

namespace {

// The texts the user sees, in one place.
const char* const OptionsText = "Options";
const char* const AuditionText = "Audition";
const char* const AuditionHint = "Click and hold to preview pattern";

const TIntervalWindowKind ChordKind = {
    {"Chords", dfCmpData, "tblChords", "ChordData", "chord", {QStringLiteral("Name")}, {}, 480, 306, false},
    121,
    "New Chord",
    1000,
    false,
};

// Notes of an audition: the root, and how loud (the note-off too).
const int AuditionRoot = 48;
const int AuditionVelocity = 120;

}  // namespace

TIntervalGrid::TIntervalGrid(int columns, bool whiteCells, QWidget* parent)
    : QWidget(parent), ColumnCount(columns), WhiteCells(whiteCells)
{
    // The size never changes, so the scroll area scrolls the grid sideways.
    setFixedSize(sizeHint());
}

QSize TIntervalGrid::sizeHint() const
{
    // Two cell rows under the label band, plus one pixel each way for the last border.
    return QSize(ColumnCount * ColumnWidth + 1, LabelHeight + 2 * RowHeight + 1);
}

QRect TIntervalGrid::CellRect(int column, int row) const
{
    return QRect(column * ColumnWidth, LabelHeight + row * RowHeight, ColumnWidth, RowHeight);
}

void TIntervalGrid::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Columns outside the dirty rectangle are skipped.
    const QRect dirty = event->rect();
    p.fillRect(QRect(0, 0, width(), LabelHeight), palette().window());
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    const QColor cells = WhiteCells ? QColor(Qt::white) : palette().toolTipBase().color();
    const QColor header = palette().window().color();
    for (int c = 0; c < ColumnCount; ++c) {
        const QRect column(c * ColumnWidth, 0, ColumnWidth, height());
        if (!column.intersects(dirty))
            continue;
        for (int r = 0; r < 2; ++r) {
            const QRect cell = CellRect(c, r);
            // Later assignments win: the header cell of each C is blue, a black key's cells are
            // black, and a set interval's lower cell is red, paler on a white key; column c is
            // judged as pitch c.
            QColor fill = r == 0 ? header : cells;
            if (c % 12 == 0 && r == 0)
                fill = QColor(0, 128, 255);
            if (IsBlackKey(c))
                fill = Qt::black;
            if (r == 1 && Set && Set->Contains(c))
                fill = IsBlackKey(c) ? QColor(255, 0, 0) : QColor(255, 112, 112);
            p.fillRect(cell, fill);
            p.setPen(palette().mid().color());
            p.drawRect(cell);
        }
        // Every twelfth column from 0 is a C and is labelled by octave: column 24 reads "C 3".
        if (c % 12 == 0) {
            // Over its column, running on to the right as the labels do.
            p.setPen(palette().windowText().color());
            p.drawText(QRect(c * ColumnWidth + 1, 2, 12 * ColumnWidth, LabelHeight - 3),
                       Qt::AlignLeft | Qt::AlignTop, QStringLiteral("C %1").arg(c / 12 + 1));
        }
    }
}

void TIntervalGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // Clicks on the label band are ignored, and in the cell rows only the lower row toggles.
    if (at.x() < 0 || at.y() < LabelHeight)
        return;
    const int column = at.x() / ColumnWidth;
    const int row = (at.y() - LabelHeight) / RowHeight;
    // The border pixel at the right edge maps to column ColumnCount and is ignored.
    if (row == 1 && column < ColumnCount && OnToggle)
        OnToggle(column);
}

// The chord window is the general interval window given ChordKind.
TADOChordsForm::TADOChordsForm(QWidget* owner, TAbstrFactory* factory) : TADOChordsForm(owner, factory, ChordKind) {}

TADOChordsForm::TADOChordsForm(QWidget* owner, TAbstrFactory* factory, const TIntervalWindowKind& kind)
    : TRepositoryForm(kind.Repository, owner), IntervalKind(kind), Factory(factory)
{
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    FGrid = new TIntervalGrid(kind.GridColumns, kind.WhiteCells, left);
    FGrid->setObjectName(QStringLiteral("IntervalGrid"));
    // The grid reads Row through this pointer at each paint, so a change to Row shows after
    // FGrid->update().
    FGrid->Set = &Row;
    FGrid->OnToggle = [this](int column) { toggle(column); };
    auto* gridArea = new QScrollArea(left);
    gridArea->setWidget(FGrid);
    gridArea->setWidgetResizable(false);
    gridArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Fixed to the grid's height and the frame plus 18 pixels, with the horizontal bar always
    // shown.
    gridArea->setFixedHeight(FGrid->height() + 2 * gridArea->frameWidth() + 18);
    leftLayout->addWidget(gridArea);

    auto* options = new QGroupBox(QString::fromLatin1(OptionsText), left);
    auto* optionsLayout = new QHBoxLayout(options);
    Audition = new QPushButton(QString::fromLatin1(AuditionText), options);
    Audition->setToolTip(QString::fromLatin1(AuditionHint));
    Audition->setStatusTip(QString::fromLatin1(AuditionHint));
    Audition->setAutoDefault(false);
    // Enabled by Prepare once a controller is found.
    Audition->setEnabled(false);
    optionsLayout->addWidget(Audition);
    optionsLayout->addStretch(1);
    leftLayout->addWidget(options);
    leftLayout->addStretch(1);
    // Pressed starts the audition and released ends it, so the notes last while the button is
    // held, at most until the clock ticks.
    connect(Audition, &QPushButton::pressed, this, [this] { AuditionDown(); });
    connect(Audition, &QPushButton::released, this, [this] { AuditionUp(); });

    ListPanel()->setFixedWidth(180);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(ListPanel());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    SetBody(splitter);

    SetAuditionClock(std::make_unique<TTimerAuditionClock>());
}

TADOChordsForm::~TADOChordsForm()
{
    // Notes still sounding are stopped before the form goes.
    if (Sounding)
        Silence();
}

void TADOChordsForm::SetAuditionClock(std::unique_ptr<TAuditionClock> clock)
{
    // The clock being replaced is stopped first, so it cannot tick into the form later.
    if (FClock)
        FClock->Stop();
    FClock = std::move(clock);
    // Each tick of the clock ends the audition.
    FClock->Tick = [this] { AuditionTick(); };
}

void TADOChordsForm::Prepare()
{
    // The controller is looked up again at each showing and stopped; without one, Audition stays
    // disabled.
    FIOController = Factory ? Factory->GetAudioController() : nullptr;
    if (FIOController)
        FIOController->Stop();
    Audition->setEnabled(FIOController != nullptr);
    OpenTable();
}

int TADOChordsForm::Execute()
{
    Prepare();
    kvExecModal(this);
    // Returns the id of the record current when the window closed.
    return CurrentID();
}

int TADOChordsForm::Pick(QString& name, TPitchList& intervals)
{
    Prepare();
    kvExecModal(this);
    name = CurrentName();
    // Pitches above 0, so each is an interval; their count is returned.
    IntervalSetPitches(Row, 0, intervals);
    return int(intervals.size());
}

TBlobRead TADOChordsForm::ReadIntervals(const QByteArray& blob)
{
    // Reads into a copy: Row is cleared in any case and takes the copy only on a full read.
    TIntervalSet read = Row;
    const TBlobRead result = ReadIntervalBlob(blob, read);
    Row.LowMask = 0;
    Row.HighMask = 0;
    if (result == TBlobRead::Read)
        Row = read;
    FGrid->update();
    return result;
}

QByteArray TADOChordsForm::WriteIntervals() const { return WriteIntervalBlob(Row); }

void TADOChordsForm::CurrentRecordChanged(int id)
{
    // Id 0 means no record; the row on screen stays as it is.
    if (id == 0)
        return;
    QByteArray blob;
    const TFetch fetch = FetchBlob(id, LargestIntervalBlob, blob);
    if (fetch == TFetch::Failed)
        return;
    // A blob not fetched in full counts as damaged; the empty read clears Row in either case.
    const TBlobRead read = fetch == TFetch::Fetched ? ReadIntervals(blob) : TBlobRead::Damaged;
    if (read == TBlobRead::Damaged) {
        ReadIntervals(QByteArray());
        ReportDamaged(id, QStringLiteral("it shows no intervals until Insert or Edit stores a row"));
    }
}

void TADOChordsForm::toggle(int column)
{
    if (column < 0 || column >= IntervalKind.GridColumns)
        return;
    // Columns 0 to 63 live in LowMask, 64 and up in HighMask: column 70 is bit 6 of HighMask.
    if (column < 64)
        Row.LowMask ^= uint64_t(1) << column;
    else
        Row.HighMask ^= uint64_t(1) << (column - 64);
    FGrid->update();
}

void TADOChordsForm::InsertClicked()
{
    const int id = InsertRecord(QString::fromLatin1(IntervalKind.NewName), std::nullopt, WriteIntervals());
    if (id != 0)
        Refresh(id);
}

void TADOChordsForm::EditClicked()
{
    if (WriteBlob(CurrentID(), WriteIntervals()))
        Refresh();
}

void TADOChordsForm::sendNote(uint8_t status, int pitch)
{
    // Refused, each release would ask for an output again.
    if (!FIOController || Output.Refused() || pitch < 0 || pitch > 127)
        return;
    MidiEvent event;
    event.Time = 0xFFFFFFFFu;  // now
    event.Status = status;
    event.Data1 = uint8_t(pitch);
    event.Data2 = AuditionVelocity;
    FIOController->SendEvents(&event, 1, true);
}

void TADOChordsForm::NoteOn(int pitch) { sendNote(0x90, pitch); }

void TADOChordsForm::NoteOff(int pitch) { sendNote(0x80, pitch); }

void TADOChordsForm::BuildNotes()
{
    // The set's intervals above root 48; the list is cut at its first pitch above 127, which
    // sendNote would refuse too.
    IntervalSetPitches(Row, AuditionRoot, Pitches);
    Pitches.erase(std::find_if(Pitches.begin(), Pitches.end(), [](int16_t pitch) { return pitch > 127; }),
                  Pitches.end());
}

bool TADOChordsForm::CanSound()
{
    return Output.Ready(FIOController, TKVOutputCheck::askAgain);
}

void TADOChordsForm::AuditionDown()
{
    // Anything the controller is playing stops before the chord sounds.
    if (FIOController)
        FIOController->Stop();
    AuditionIndex = 0;
    BuildNotes();
    // An empty row or a refused output sounds nothing and leaves the clock stopped.
    if (Pitches.empty() || !CanSound())
        return;
    for (int16_t pitch : Pitches)
        NoteOn(pitch);
    Sounding = true;
    // The clock's interval bounds how long the chord sounds.
    Clock().Start(IntervalKind.TimerMs);
}

void TADOChordsForm::AuditionTick()
{
    // Note-offs go to every pitch of the last build, whether or not it sounded.
    for (int16_t pitch : Pitches)
        NoteOff(pitch);
    Clock().Stop();
    Sounding = false;
}

void TADOChordsForm::AuditionUp()
{
    AuditionIndex = 0;
    if (FIOController)
        FIOController->Stop();
    // Releasing ends the audition as a tick would, after stopping the controller.
    TADOChordsForm::AuditionTick();
}

void TADOChordsForm::Silence()
{
    // The clock stops first, so no later tick repeats the note-offs.
    Clock().Stop();
    for (int16_t pitch : Pitches)
        NoteOff(pitch);
    if (FIOController)
        FIOController->Stop();
    Sounding = false;
}

void TADOChordsForm::done(int result)
{
    // Closing the window with notes sounding stops them first.
    if (Sounding)
        Silence();
    TRepositoryForm::done(result);
}
