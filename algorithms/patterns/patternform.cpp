// The percussion pattern's event editor: see patternform.h.
#include "patternform.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QToolTip>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "algoparms.h"
#include "drumgrid.h"
#include "drumkit.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "kvpatternstore.h"
#include "ansitext.h"
#include "storabletext.h"

namespace kvpatterns {

// The text the Help menu's About item shows.
const char* const kRhythmMakerAbout = "Rhythm Maker v3.0";

namespace {

constexpr int kRows = TDrumGrid::kRows;
constexpr int kFixed = TDrumGrid::kFixedColumns;
// Columns of a reset pattern and the length bar's first position.
constexpr int kResetColumns = 8;
// Note-on velocity for auditions and for pressing a cell.
constexpr int kVelocity = 120;
// Each timer tick plays the next column.
constexpr int kStepMs = 200;
// The first drum in sight is the first row named by more than this.
constexpr int kShortName = 4;

// Row 0 is note 126 and row 126 is note 0, the same mapping the grid uses to colour its keys.
int noteOf(int row) { return 126 - row; }

// The channel box is an edit with an up-down beside it, each with its own
// hint: over the arrows the up-down's hint shows, elsewhere the box's.
class TArrowHint : public QObject {
public:
    // Parented to the box, so the filter is deleted along with it.
    TArrowHint(QSpinBox* box, QString hint) : QObject(box), Box(box), Hint(std::move(hint)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning false leaves the event to the box, which shows its own hint.
        if (watched != Box || event->type() != QEvent::ToolTip)
            return false;
        auto* help = static_cast<QHelpEvent*>(event);
        QStyleOptionSpinBox option;
        option.initFrom(Box);
        // The hit test covers only the arrows; a point anywhere else is over the edit part.
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        const QStyle::SubControl over =
            Box->style()->hitTestComplexControl(QStyle::CC_SpinBox, &option, help->pos(), Box);
        if (over != QStyle::SC_SpinBoxUp && over != QStyle::SC_SpinBoxDown)
            return false;
        // Returning true keeps the box's own hint from showing as well.
        QToolTip::showText(help->globalPos(), Hint, Box);
        return true;
    }

private:
    QSpinBox* Box;
    QString Hint;
};

// Before the user's change to a cell the event holds every row the grid
// shows (an event of fewer rows gets clear ones), keeping its columns and
// any rows beyond the grid.
void CoverGrid(TRhythm& e)
{
    // Rows only grow: an event of 16 rows and 12 columns becomes 127 by 12, while one of 130 rows
    // keeps all 130.
    e.Resize(std::max<int>(e.Rows, kRows), e.Columns);
}

}  // namespace

// The form lives on the stack; its destructor silences anything still sounding.
int kvRunRhythmMaker(TAlgoParms& parms, TRhythm& event)
{
    TPatternEditor form(parms, event);
    return kvExecModal(&form);
}

TPatternEditor::TPatternEditor(TAlgoParms& parms, TRhythm& event, QWidget* parent)
    : QDialog(parent), Parms(parms), Event(event)
{
    setWindowTitle(QStringLiteral("Rhythm Maker"));
    setMinimumSize(300, 327);
    resize(560, 520);
    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    QMenu* patterns = menus->addMenu(QStringLiteral("Patterns"));
    QAction* reset = patterns->addAction(QStringLiteral("&Reset"));
    QAction* clear = patterns->addAction(QStringLiteral("Clear"));
    patterns->addSeparator();
    QAction* load = patterns->addAction(QStringLiteral("&Load..."));
    QAction* save = patterns->addAction(QStringLiteral("&Save..."));
    reset->setObjectName(QStringLiteral("New1"));
    clear->setObjectName(QStringLiteral("Clear1"));
    load->setObjectName(QStringLiteral("Load1"));
    save->setObjectName(QStringLiteral("Save1"));
    connect(reset, &QAction::triggered, this, &TPatternEditor::ResetClick);
    connect(clear, &QAction::triggered, this, &TPatternEditor::ClearClick);
    connect(load, &QAction::triggered, this, &TPatternEditor::LoadClick);
    connect(save, &QAction::triggered, this, &TPatternEditor::SaveClick);
    QMenu* options = menus->addMenu(QStringLiteral("Options"));
    NoGeneration = options->addAction(QStringLiteral("No Generation between events"));
    NoGeneration->setObjectName(QStringLiteral("NoGeneration"));
    NoGeneration->setCheckable(true);
    // A ticked item means the object does not generate between events, so the flag is stored
    // negated.
    connect(NoGeneration, &QAction::triggered, this,
            [this](bool ticked) { Parms.SetGenerateBetweenEvents(!ticked); });
    kvplugin::AddHelpAndAbout(menus, &Parms, QString::fromLatin1(kRhythmMakerAbout));

    auto* top = new QHBoxLayout;
    PatternName = new QLineEdit(this);
    PatternName->setObjectName(QStringLiteral("PatternName"));
    TStorableTextNote::Watch(PatternName);
    ColorPanel = new kvplugin::TColorPanel(this);
    ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
    connect(ColorPanel, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t color) {
        // Like every edit in this form, the colour reaches the event at once through ChangeEvent.
        Parms.ChangeEvent(Event, [color](TRhythm& e) { e.Color = color; });
    });
    DrumKitCombo = new QComboBox(this);
    DrumKitCombo->setObjectName(QStringLiteral("DrumKitCombo"));
    DrumKitCombo->setToolTip(QStringLiteral("Drum Kit Definition"));
    DrumKitCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A choice of the user's only: showing the form selects without choosing.
    connect(DrumKitCombo, qOverload<int>(&QComboBox::activated), this, &TPatternEditor::DrumKitComboChange);
    UpDown2 = new QSpinBox(this);
    UpDown2->setObjectName(QStringLiteral("UpDown2"));
    UpDown2->setRange(1, 16);
    UpDown2->setValue(Channel);
    UpDown2->setToolTip(QStringLiteral("Audition MIDI Channel"));
    UpDown2->installEventFilter(new TArrowHint(UpDown2, QStringLiteral("Set audition MIDI Channel")));
    // Channel sets the status byte of each note SendNote sends.
    connect(UpDown2, qOverload<int>(&QSpinBox::valueChanged), this, [this](int channel) { Channel = channel; });
    PreviewBtn = new QToolButton(this);
    PreviewBtn->setObjectName(QStringLiteral("PreviewBtn"));
    PreviewBtn->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    PreviewBtn->setToolTip(QStringLiteral("Click and hold to audition pattern"));
    // Pressed and released rather than clicked: the audition runs between the two.
    connect(PreviewBtn, &QToolButton::pressed, this, &TPatternEditor::PreviewBtnMouseDown);
    connect(PreviewBtn, &QToolButton::released, this, &TPatternEditor::PreviewBtnMouseUp);
    top->addWidget(PatternName, 1);
    top->addWidget(ColorPanel);
    top->addWidget(DrumKitCombo);
    top->addWidget(UpDown2);
    top->addWidget(PreviewBtn);
    layout->addLayout(top);

    auto* lengthBox = new QGroupBox(QStringLiteral("Pattern Length"), this);
    auto* lengthLayout = new QHBoxLayout(lengthBox);
    LengthBar = new QSlider(Qt::Horizontal, lengthBox);
    LengthBar->setObjectName(QStringLiteral("LengthBar"));
    LengthBar->setRange(kShortestPattern, kLongestPattern);
    LengthBar->setTickPosition(QSlider::TicksBelow);
    LengthBar->setTickInterval(4);
    // Set before LengthBarChange is connected, so this starting value does not resize the event.
    LengthBar->setValue(kResetColumns);
    LengthLabel = new QLabel(QString::number(kResetColumns), lengthBox);
    LengthLabel->setObjectName(QStringLiteral("LengthLabel"));
    LengthLabel->setMinimumWidth(24);
    lengthLayout->addWidget(LengthBar, 1);
    lengthLayout->addWidget(LengthLabel);
    layout->addWidget(lengthBox);
    connect(LengthBar, &QSlider::valueChanged, this, &TPatternEditor::LengthBarChange);

    Grid = new TDrumGrid(this);
    // The grid holds no cells of its own; each painted cell is read from the event through
    // CellSet.
    Grid->IsSet = [this](int row, int column) { return CellSet(row, column); };
    layout->addWidget(Grid, 1);
    connect(Grid, &TDrumGrid::CellPressed, this, &TPatternEditor::GridMouseDown);
    connect(Grid, &TDrumGrid::CellReleased, this, &TPatternEditor::GridMouseUp);
    connect(Grid, &TDrumGrid::RowMoved, this, &TPatternEditor::GridRowMoved);
    Popup = new QMenu(this);
    Popup->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* fill = Popup->addAction(QStringLiteral("Fill Row..."));
    QAction* clearRow = Popup->addAction(QStringLiteral("Clear Row..."));
    fill->setObjectName(QStringLiteral("FillRow1"));
    clearRow->setObjectName(QStringLiteral("ClearRow1"));
    // The pop-up opens after CellReleased, so PressedRow already holds the right-clicked row; a
    // release below the last row leaves -1 and these do nothing.
    connect(fill, &QAction::triggered, this, [this] { FillRow(true); });
    connect(clearRow, &QAction::triggered, this, [this] { FillRow(false); });
    connect(Grid, &TDrumGrid::PopupRequested, this, [this](const QPoint& at) { Popup->popup(at); });

    OkayBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkayBtn->setObjectName(QStringLiteral("OkayBtn"));
    connect(OkayBtn, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(OkayBtn, 0, Qt::AlignRight);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(kStepMs);
    connect(Timer, &QTimer::timeout, this, &TPatternEditor::TimerTimer);
}

// Stops the audition and sends a note-off for every note still sounding, whether or not done ran.
TPatternEditor::~TPatternEditor() { FallSilent(); }

void TPatternEditor::showEvent(QShowEvent* event)
{
    // The widgets take the event's values before the window appears.
    FormShow();
    QDialog::showEvent(event);
}

void TPatternEditor::done(int result)
{
    // Closed makes the name store and the silencing happen once per showing; FormShow clears it
    // again.
    if (!Closed) {
        Closed = true;
        FallSilent();
        const QString name = kvAsStored(PatternName->text());
        Parms.ChangeEvent(Event, [&name](TRhythm& e) { e.Name = name; });
    }
    QDialog::done(result);
}

void TPatternEditor::FormShow()
{
    Closed = false;
    // The controller is fetched on every showing; without a factory or controller the audition
    // button is disabled.
    Controller = TKVParameters::d_factory ? TKVParameters::d_factory->GetAudioController() : nullptr;
    PreviewBtn->setEnabled(Controller != nullptr);
    {
        // Channel already holds this value, so the box's signal is kept quiet.
        const QSignalBlocker quiet(UpDown2);
        UpDown2->setValue(Channel);
    }
    // The grid shows the event as it is: showing changes nothing. An event
    // of another size (an older grid, another program's block) shows its
    // columns, the bar's range widened to them; rows the event lacks show
    // clear, and the event takes the grid's rows at the user's first change.
    int columns = 0;
    {
        // The event is read under the same data lock that CellSet and SaveClick take.
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        columns = std::max<int>(Event.Columns, 0);
        ColorPanel->SetColor(Event.Color);
        PatternName->setText(Event.Name);
    }
    NoGeneration->setChecked(!Parms.GetGenerateBetweenEvents());
    Grid->SetPatternColumns(columns);
    {
        const QSignalBlocker quiet(LengthBar);
        // An event longer than kLongestPattern widens the bar's maximum to its length, so setValue
        // does not clamp; the blocker keeps LengthBarChange from resizing the event.
        LengthBar->setRange(std::min(kShortestPattern, columns), std::max(kLongestPattern, columns));
        LengthBar->setValue(columns);
    }
    LengthLabel->setText(QString::number(columns));
    // The list is rebuilt on every showing, so kit files added meanwhile appear.
    FillKitList();
    // -1 means no kit was chosen: the default kit is read by name, and the box shows nothing if
    // that file is not listed.
    if (Parms.GetDrumKitIndex() == -1) {
        ReadNames(QString::fromLatin1(kDefaultDrumKit));
        DrumKitCombo->setCurrentIndex(DrumKitCombo->findText(QString::fromLatin1(kDefaultDrumKit),
                                                             Qt::MatchExactly | Qt::MatchCaseSensitive));
    } else {
        // A stored index past the list selects nothing, and DrumKitComboChange then reads no kit;
        // it is called directly because activated fires only on the user's choice.
        DrumKitCombo->setCurrentIndex(Parms.GetDrumKitIndex() < DrumKitCombo->count() ? Parms.GetDrumKitIndex() : -1);
        DrumKitComboChange();
    }
    // Scrolls so the first row whose name is longer than 4 characters is the top row.
    const QStringList& names = Grid->Names();
    for (int row = 0; row < names.size(); ++row)
        if (names[row].size() > kShortName) {
            Grid->SetTopRow(row);
            break;
        }
    Grid->viewport()->update();
}

void TPatternEditor::FillKitList()
{
    DrumKitCombo->clear();
    DrumKitCombo->addItems(DrumKitFiles());
}

void TPatternEditor::DrumKitComboChange()
{
    const int index = DrumKitCombo->currentIndex();
    if (index < 0)
        return;
    // The choice is kept as a position in the sorted file list, not as a file name.
    Parms.SetDrumKitIndex(index);
    ReadNames(DrumKitCombo->itemText(index));
}

void TPatternEditor::ReadNames(const QString& kitFile)
{
    // A missing file is silent and a refused one shows its message; either way the grid keeps the
    // names it had.
    const TDrumKitNames kit = ReadDrumKit(kitFile);
    if (!kit.Error.isEmpty())
        kvShowMessage(kit.Error);
    if (!kit.Read)
        return;
    QStringList byRow;
    // Reversed note order: byRow[0] is note 126's name, matching row 0.
    for (int row = 0; row < kRows; ++row)
        byRow << kit.Names.value(noteOf(row));
    Grid->SetNames(byRow);
}

bool TPatternEditor::CellSet(int row, int column) const
{
    // The grid calls this for every painted cell, each time under the data lock.
    std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
    return Event.IsSet(row, column);
}

void TPatternEditor::SendNote(int note, int velocity)
{
    // Without a controller, or while the output is refused, nothing is sent and nothing is
    // recorded as sounding.
    if (!Controller || Output.Refused())
        return;
    // Channel 1 gives status 0x90 and channel 16 gives 0x9F; a note-off is the same status with
    // velocity 0.
    const int status = 0x90 + Channel - 1;
    kvSendAuditionNote(Controller, status, note, velocity, false);
    // Sounding keeps each (status, note) pair sent on, so it can be turned off later even after
    // the channel changes.
    if (velocity > 0)
        Sounding.insert({status, note});
    else
        Sounding.erase({status, note});
}

void TPatternEditor::ReleaseSounding(std::pair<int, int> note)
{
    // Only a note known to sound gets a note-off, sent on the status it was started with.
    if (!Sounding.count(note))
        return;
    kvSendAuditionNote(Controller, note.first, note.second, 0, false);
    Sounding.erase(note);
}

void TPatternEditor::GridMouseDown(int column, int row, Qt::MouseButton button)
{
    PressedRow = -1;
    ReleaseTaken = false;
    // Only a left press on an empty pattern cell sounds its note; pressing a set cell is silent,
    // since the release will clear it.
    if (button != Qt::LeftButton || column < kFixed || row < 0 || CellSet(row, column - kFixed))
        return;
    if (!Output.Ready(Controller, TKVOutputCheck::askOnce)) {
        // The question took the release: the click toggles its cell now.
        if (Output.Asked()) {
            GridMouseUp(column, row, button);
            ReleaseTaken = true;
        }
        return;
    }
    SendNote(noteOf(row), kVelocity);
    // Remembered so the release ends exactly this note, even if the channel changes meanwhile.
    GridNote = {0x90 + Channel - 1, noteOf(row)};
}

void TPatternEditor::GridMouseUp(int column, int row, Qt::MouseButton button)
{
    // The release of a press that asked, come after all: its click is made.
    const bool made = ReleaseTaken && button == Qt::LeftButton;
    ReleaseTaken = false;
    PressedRow = row;
    // The cell toggled is the one under the release, not under the press; a release outside the
    // grid toggles nothing.
    if (!made && button == Qt::LeftButton && column >= kFixed && row >= 0) {
        const int patternColumn = column - kFixed;
        // Read before ChangeEvent, whose callback then sets the opposite.
        const bool wasSet = CellSet(row, patternColumn);
        Parms.ChangeEvent(Event, [&](TRhythm& e) {
            CoverGrid(e);
            e.SetCell(row, patternColumn, !wasSet);
        });
        // Setting a cell also sends a note-off for its row's note on the current channel.
        if (!wasSet)
            SendNote(noteOf(row), 0);
        Grid->viewport()->update();
    }
    // The note of the press ends with the release, wherever the pointer went.
    if (button == Qt::LeftButton) {
        ReleaseSounding(GridNote);
        GridNote = {-1, -1};
    }
}

void TPatternEditor::FillRow(bool set)
{
    // The row of the last release on the grid; -1 after a press or after a release outside the
    // rows.
    const int row = PressedRow;
    if (row < 0)
        return;
    Parms.ChangeEvent(Event, [row, set](TRhythm& e) {
        CoverGrid(e);
        // Every column of the event is set or cleared, whatever the grid shows.
        for (int c = 0; c < e.Columns; ++c)
            e.SetCell(row, c, set);
    });
    Grid->viewport()->update();
}

// The names are drawn by row and never move with a dragged row: only the
// hits go to the drum of the target row.
void TPatternEditor::GridRowMoved(int from, int to)
{
    Parms.ChangeEvent(Event, [from, to](TRhythm& e) {
        CoverGrid(e);
        for (int c = 0; c < e.Columns; ++c) {
            // The target row takes the source's hits column by column and loses its own; the
            // source row is cleared.
            e.SetCell(to, c, e.IsSet(from, c));
            e.SetCell(from, c, false);
        }
    });
    Grid->viewport()->update();
}

void TPatternEditor::LengthBarChange(int position)
{
    LengthLabel->setText(QString::number(position));
    // The event takes exactly 127 rows along with the new length.
    Parms.ChangeEvent(Event, [position](TRhythm& e) { e.Resize(kRows, position); });
    Grid->SetPatternColumns(position);
}

void TPatternEditor::ResetClick()
{
    const QString name = QStringLiteral("Drum Pattern");
    Parms.ChangeEvent(Event, [&name](TRhythm& e) {
        e.Rows = kRows;
        e.Columns = kResetColumns;
        // One byte per cell: 127 · 8 = 1016 bytes, all clear.
        e.Cells.assign(size_t(kRows) * kResetColumns, 0);
        e.Name = name;
    });
    PatternName->setText(name);
    // Showing again brings the bar, the label and the grid into line with the 8 columns.
    FormShow();
}

void TPatternEditor::ClearClick()
{
    // The size stays; only the cells are cleared.
    Parms.ChangeEvent(Event, [](TRhythm& e) { std::fill(e.Cells.begin(), e.Cells.end(), uint8_t(0)); });
    Grid->viewport()->update();
}

void TPatternEditor::LoadClick()
{
    const QByteArray record = kvLoadPatternRecord(Parms, PatternName->text());
    // An empty record ends the load with nothing changed.
    if (record.isEmpty())
        return;
    TPresetGrid grid;
    QString message;
    // Only a grid of exactly 127 rows with a length in the bar's normal range is taken; anything
    // else shows its message and leaves the event as it was.
    if (!kvReadPresetRecord(record, kRows, kRows, kShortestPattern, kLongestPattern, grid, message)) {
        kvShowMessage(message);
        return;
    }
    // Showing again fills the name box from the event: a name typed before
    // is kept there first.
    const QString name = kvAsStored(PatternName->text());
    Parms.ChangeEvent(Event, [&grid, &name](TRhythm& e) {
        e.Rows = grid.Rows;
        e.Columns = grid.Columns;
        e.Cells = std::move(grid.Cells);
        e.Name = name;
    });
    FormShow();
}

// The record's id is not kept: the object's data id stays as it is.
void TPatternEditor::SaveClick()
{
    TAbstrDBConnect* db = TKVParameters::d_factory ? TKVParameters::d_factory->GetDataDBConnection() : nullptr;
    if (!db)
        return;
    QByteArray record;
    {
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        // The record is built under the data lock, so no change to the event can come in between.
        record = kvPresetRecord(Event);
    }
    QString name = PatternName->text();
    db->SavePattern(Parms.GetParmTypeID(), name, 0, &record);
}

// An audition starts only with an output: a timer that met the
// controller's question every 200 ms would never let the user go.
void TPatternEditor::PreviewBtnMouseDown()
{
    if (Auditioning)
        return;
    if (!Output.Ready(Controller, TKVOutputCheck::askAgain)) {
        // The question took the release, which would let the button up.
        if (Output.Asked())
            TKVOutputCheck::LetUp(PreviewBtn);
        return;
    }
    Auditioning = true;
    // Starts at the last column so the first tick wraps to the first: with 8 columns this is 9,
    // and the tick makes it 10, which wraps to 2, pattern column 0.
    AuditionColumn = Grid->PatternColumns() + kFixed - 1;
    Timer->start();
}

void TPatternEditor::PreviewBtnMouseUp()
{
    if (!Auditioning)
        return;
    Auditioning = false;
    Timer->stop();
    ReleaseAuditionColumn();
    ReleaseAuditionColumn();
    // Hits are collected under the lock and their note-offs are sent after it is released.
    std::vector<std::pair<int, int>> hits;
    {
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        for (int c = 0; c < Event.Columns; ++c)
            for (int row = 0; row < Event.Rows; ++row)
                if (Event.IsSet(row, c))
                    hits.emplace_back(c, row);
    }
    for (const auto& hit : hits)
        SendNote(noteOf(hit.second), 0);
    // Notes whose cells were cleared while they sounded.
    const auto left = Sounding;
    for (const auto& note : left)
        if (note != GridNote)
            ReleaseSounding(note);
    if (Controller)
        Controller->Stop();
}

void TPatternEditor::ReleaseAuditionColumn()
{
    // Note-offs for the set cells of the column that has just played.
    for (int row = 0; row < kRows; ++row)
        if (CellSet(row, AuditionColumn - kFixed))
            SendNote(noteOf(row), 0);
}

void TPatternEditor::TimerTimer()
{
    ReleaseAuditionColumn();
    // A call while the timer is stopped only releases; it never sounds the next column.
    if (!Timer->isActive())
        return;
    // With 8 columns, AuditionColumn runs from 2 to 9 and then wraps back to 2.
    if (++AuditionColumn >= Grid->PatternColumns() + kFixed)
        AuditionColumn = kFixed;
    for (int row = 0; row < kRows; ++row)
        if (CellSet(row, AuditionColumn - kFixed))
            SendNote(noteOf(row), kVelocity);
}

void TPatternEditor::FallSilent()
{
    // The timer stops first, so no tick sounds new notes during the release.
    Timer->stop();
    if (Auditioning)
        PreviewBtnMouseUp();
    // A copy, because ReleaseSounding erases from Sounding while this loop runs.
    const auto left = Sounding;
    for (const auto& note : left)
        ReleaseSounding(note);
    // The press's note has been released above, so it is forgotten.
    GridNote = {-1, -1};
}

}  // namespace kvpatterns
