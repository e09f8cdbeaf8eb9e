// The arpeggio span editor: see algoprmsform.h.
#include "algoprmsform.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "algoparms.h"
#include "kvalgoform.h"
#include "kvparameters.h"
#include "kvpatternstore.h"
#include "midirecords.h"

namespace kvarpeggio {

namespace {

// Default bar ranges; FormShow widens them for a span whose size falls outside them.
constexpr int kShortest = 2, kLongest = 24;  // pattern length
constexpr int kLowestRange = 2, kHighestRange = 32;
// Row r plays note 72 − r, so row 0 is the highest note; SendNote sends no rows below 72.
constexpr int kTopNote = 72;  // the note of grid row 0
constexpr int kVelocity = 120;

QSlider* bar(QWidget* parent, const char* name, int low, int high, int frequency)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QLatin1String(name));
    slider->setRange(low, high);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(frequency);
    return slider;
}

// A group box holding a bar and its label side by side.
QGroupBox* barGroup(QWidget* parent, const char* title, QSlider*& slider, QLabel*& label, const char* barName,
                    const char* labelName, int low, int high, int frequency, const char* text)
{
    auto* box = new QGroupBox(QLatin1String(title), parent);
    auto* layout = new QHBoxLayout(box);
    slider = bar(box, barName, low, high, frequency);
    label = new QLabel(QLatin1String(text), box);
    label->setObjectName(QLatin1String(labelName));
    label->setMinimumWidth(60);
    layout->addWidget(slider, 1);
    layout->addWidget(label);
    return box;
}

// Radio buttons in a titled box, their ids the item indexes.
QButtonGroup* radioGroup(QWidget* parent, QBoxLayout* into, const char* name, const char* title,
                         std::initializer_list<const char*> items)
{
    auto* box = new QGroupBox(QLatin1String(title), parent);
    box->setObjectName(QLatin1String(name));
    auto* layout = new QHBoxLayout(box);
    // Button ids are the item positions: Chord 0 to Default 3 match PitchSource, and Forward 0 and
    // Reverse 1 match Direction.
    auto* group = new QButtonGroup(box);
    int id = 0;
    for (const char* item : items) {
        auto* button = new QRadioButton(QLatin1String(item), box);
        group->addButton(button, id++);
        layout->addWidget(button);
    }
    into->addWidget(box);
    return group;
}

QAction* checkItem(QMenu* menu, const char* name, const char* text)
{
    QAction* action = menu->addAction(QLatin1String(text));
    action->setObjectName(QLatin1String(name));
    action->setCheckable(true);
    return action;
}

// Unpacks red from the low byte, green from the next byte and blue from bits 16 to 23; 0xFFFF
// therefore gives red plus green, the yellow of the grid dots.
QColor windowsColor(int32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

}  // namespace

TArpGrid::TArpGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Grid"));
    setToolTip(QStringLiteral("Arpeggiation Pattern Grid"));
    SetSize(8, 8);
}

void TArpGrid::SetSize(int rows, int columns)
{
    // Negative sizes become 0, which leaves a grid with no cells.
    Rows = std::max(rows, 0);
    Columns = std::max(columns, 0);
    // The grid shows a stored span of any size, so its extent is held to
    // what a widget can be.
    const auto extent = [](int count, int cell) {
        // Each cell takes its size plus a one-pixel line, plus one leading line: 8 columns take 8
        // × (W + 1) + 1 pixels. The 64-bit product is capped at the widget limit.
        return int(std::min<int64_t>(int64_t(count) * (cell + 1) + 1, QWIDGETSIZE_MAX));
    };
    setFixedSize(extent(Columns, kCellWidth), extent(Rows, kCellHeight));
    update();
}

QRect TArpGrid::CellRect(int row, int column) const
{
    // The inverse of the layout in SetSize: a one-pixel line comes before each cell.
    return QRect(1 + column * (kCellWidth + 1), 1 + row * (kCellHeight + 1), kCellWidth, kCellHeight);
}

void TArpGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Silver cells between grey lines; a set cell carries a dot, navy in the
    // first column (where the pattern starts) and yellow in the others.
    painter.fillRect(rect(), windowsColor(0x808080));
    painter.setRenderHint(QPainter::Antialiasing);
    for (int c = 0; c < Columns; ++c)
        for (int r = 0; r < Rows; ++r) {
            const QRect cell = CellRect(r, c);
            painter.fillRect(cell, windowsColor(0xC0C0C0));
            // IsSet may be empty, in which case every cell is drawn blank.
            if (IsSet && IsSet(r, c)) {
                painter.setPen(Qt::black);
                painter.setBrush(windowsColor(c == 0 ? 0x800000 : 0xFFFF));
                painter.drawEllipse(cell.adjusted(1, 1, -1, -1));
            }
        }
}

void TArpGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // A press on a separator line lies in no cell and emits nothing; the button is passed on so
    // the form can ignore right clicks.
    for (int c = 0; c < Columns; ++c)
        for (int r = 0; r < Rows; ++r)
            if (CellRect(r, c).contains(p)) {
                emit CellPressed(r, c, event->button());
                return;
            }
}

TAlgoParmsForm::TAlgoParmsForm(TAlgoParms& algo, TRhythm& event, QWidget* parent)
    : QDialog(parent), Algo(algo), Event(event)
{
    setWindowTitle(QStringLiteral("Arpeggiator"));
    resize(529, 419);
    setMinimumSize(316, 324);
    auto* layout = new QVBoxLayout(this);

    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    QMenu* patterns = menus->addMenu(QStringLiteral("Patterns"));
    QAction* reset = patterns->addAction(QStringLiteral("&Reset"));
    reset->setObjectName(QStringLiteral("New1"));
    QAction* randomize = patterns->addAction(QStringLiteral("Randomize"));
    randomize->setObjectName(QStringLiteral("Randomize1"));
    randomize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    patterns->addSeparator();
    QAction* load = patterns->addAction(QStringLiteral("&Load..."));
    load->setObjectName(QStringLiteral("Load1"));
    QAction* save = patterns->addAction(QStringLiteral("&Save..."));
    save->setObjectName(QStringLiteral("Save1"));
    connect(reset, &QAction::triggered, this, &TAlgoParmsForm::New1Click);
    connect(randomize, &QAction::triggered, this, &TAlgoParmsForm::Randomize1Click);
    connect(load, &QAction::triggered, this, &TAlgoParmsForm::Load1Click);
    connect(save, &QAction::triggered, this, &TAlgoParmsForm::Save1Click);

    QMenu* options = menus->addMenu(QStringLiteral("Options"));
    AllowOverlap = checkItem(options, "AllowOverlap", "Allow overlapping arpeggios");
    EndOption = checkItem(options, "EndOption", "End all notes at chord end");
    EndOption->setToolTip(QStringLiteral("All arpeggio notes end when chord ends"));
    options->addSeparator();
    Offset0 = checkItem(options, "Offset0", "Offset time: TICKS");
    Offset1 = checkItem(options, "Offset1", "Offset time: DURATION %");
    Offset2 = checkItem(options, "Offset2", "Auto Offset-Duration");
    // Clicking the checked mode unchecks it, and the mode falls back to ticks.
    auto* offsets = new QActionGroup(this);
    offsets->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction* item : {Offset0, Offset1, Offset2}) {
        offsets->addAction(item);
        connect(item, &QAction::triggered, this, &TAlgoParmsForm::OffsetClick);
    }
    Offset0->setChecked(true);
    options->addSeparator();
    NoGeneration = checkItem(options, "NoGeneration", "No Generation between events");
    // "End all notes at chord end" checked means bit 0 of Options is clear, the inverse of the
    // bit; overlap sets bit 4 directly.
    connect(EndOption, &QAction::triggered, this, [this](bool checked) {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        Event.Options = int16_t(checked ? Event.Options & ~1 : Event.Options | 1);
    });
    connect(AllowOverlap, &QAction::triggered, this, [this](bool checked) {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        Event.Options = int16_t(checked ? Event.Options | 0x10 : Event.Options & ~0x10);
    });
    connect(NoGeneration, &QAction::triggered, this, [this](bool checked) {
        // This option belongs to the group, not the span, and is read and written through two
        // locked calls.
        const int32_t options = Algo.GetGroupOptions();
        Algo.SetGroupOptions(checked ? options | kNoGenerationBetween : options & ~kNoGenerationBetween);
    });
    kvplugin::AddHelpAndAbout(menus, &Algo, QString::fromLatin1(kAboutText));

    auto* top = new QHBoxLayout;
    EventName = new QLineEdit(this);
    EventName->setObjectName(QStringLiteral("EventName"));
    // The box names a pattern record of the database, which keeps every
    // character: no note on what a project file cannot store.
    QPalette info = EventName->palette();
    info.setColor(QPalette::Base, windowsColor(0xE1FFFF));  // clInfoBk
    EventName->setPalette(info);
    EventColor = new kvplugin::TColorPanel(this);
    EventColor->setObjectName(QStringLiteral("EventColor"));
    top->addWidget(EventName, 1);
    top->addWidget(EventColor);
    layout->addLayout(top);
    // The colour reaches the span as soon as it is chosen, as the other settings do.
    connect(EventColor, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t color) {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        Event.Color = color;
    });

    PitchSource = radioGroup(this, layout, "PitchSource", "Pitch Source", {"Chord", "Scale", "All", "Default"});
    // The tooltip goes on the group box, the parent of the buttons.
    PitchSource->buttons().first()->parentWidget()->setToolTip(QStringLiteral("Select Default to use Track settings"));
    connect(PitchSource, &QButtonGroup::idClicked, this, [this](int id) {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        Event.PitchSource = int16_t(id);
    });

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    Grid = new TArpGrid;
    // Painting reads the span through CellSet under the lock, so the grid always shows Event's
    // cells rather than a copy.
    Grid->IsSet = [this](int row, int column) { return CellSet(row, column); };
    auto* scroller = new QScrollArea(this);
    scroller->setWidget(Grid);
    scroller->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    left->addWidget(scroller, 1);
    connect(Grid, &TArpGrid::CellPressed, this, &TAlgoParmsForm::GridMouseDown);
    Direction = radioGroup(this, left, "Direction", "Pattern Direction", {"Forward", "Reverse"});
    connect(Direction, &QButtonGroup::idClicked, this, [this](int id) {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        Event.Direction = int16_t(id);
    });
    middle->addLayout(left, 3);

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel3"));
    auto* right = new QVBoxLayout(panel);
    right->addWidget(barGroup(panel, "Pattern Length", LengthBar, LengthLabel, "LengthBar", "LengthLabel", kShortest,
                              kLongest, 1, "8"));
    right->addWidget(barGroup(panel, "Pattern Pitch Range", RangeBar, RangeLabel, "RangeBar", "RangeLabel",
                              kLowestRange, kHighestRange, 1, "8"));
    right->addWidget(barGroup(panel, "Starting Time Offsets", DurBar, DurLb, "DurBar", "DurLb", 5, 220, 20,
                              "5 ticks"));
    right->addWidget(barGroup(panel, "Relative Note Durations", RatioBar, RatioLb, "RatioBar", "RatioLb", 5, 100, 10,
                              "100%"));
    // These starting values are set before the valueChanged connections below, so they write
    // nothing to the span; FormShow replaces them.
    LengthBar->setValue(8);
    RangeBar->setValue(8);
    RatioBar->setValue(100);
    right->addStretch();
    auto* buttons = new QHBoxLayout;
    PreviewBtn = new QPushButton(QStringLiteral("Audition"), panel);
    PreviewBtn->setObjectName(QStringLiteral("PreviewBtn"));
    PreviewBtn->setToolTip(QStringLiteral("Click and hold to preview pattern"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), panel);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    buttons->addWidget(PreviewBtn);
    buttons->addWidget(BitBtn1);
    right->addLayout(buttons);
    middle->addWidget(panel, 2);
    layout->addLayout(middle, 1);

    connect(LengthBar, &QSlider::valueChanged, this, &TAlgoParmsForm::LengthBarChange);
    connect(RangeBar, &QSlider::valueChanged, this, &TAlgoParmsForm::RangeBarChange);
    connect(RatioBar, &QSlider::valueChanged, this, &TAlgoParmsForm::RatioBarChange);
    connect(DurBar, &QSlider::valueChanged, this, &TAlgoParmsForm::DurBarChange);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    // Each 100 ms tick plays the next column of the pattern.
    Timer->setInterval(100);
    connect(Timer, &QTimer::timeout, this, &TAlgoParmsForm::TimerTimer);
    connect(PreviewBtn, &QPushButton::clicked, this, &TAlgoParmsForm::PreviewBtnClick);
    // The filter turns the Audition button into press-and-hold.
    PreviewBtn->installEventFilter(this);
}

void TAlgoParmsForm::showEvent(QShowEvent* event)
{
    // FormShow runs before the base class shows the dialog, so the widgets are filled before they
    // appear.
    FormShow();
    QDialog::showEvent(event);
}

void TAlgoParmsForm::done(int result)
{
    // Audition stops first, so no tick fires after the dialog closes.
    Timer->stop();
    // Runs on every result, Cancel too, since edits reach the span at once. The pattern is rebuilt
    // from the group's current span, which picks up these edits when that span is the one edited.
    Algo.RebuildPattern();
    QDialog::done(result);
}

void TAlgoParmsForm::FormShow()
{
    TAbstrFactory* factory = TKVParameters::d_factory;
    // The audio controller is fetched on each show, and audition is disabled without one.
    AudioController = factory ? factory->GetAudioController() : nullptr;
    PreviewBtn->setEnabled(AudioController != nullptr);
    int rows = 0, columns = 0, ratio = 0, offset = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        // A PitchSource outside 0 to 3 has no button, so the previous check stays.
        if (QAbstractButton* b = PitchSource->button(Event.PitchSource))
            b->setChecked(true);
        // Any nonzero Direction is shown as Reverse.
        if (QAbstractButton* b = Direction->button(Event.Direction == 0 ? 0 : 1))
            b->setChecked(true);
        EventColor->SetColor(Event.Color);
        EventName->setText(Event.Name);
        rows = Event.Rows;
        columns = Event.Columns;
        ratio = Event.Ratio;
        offset = Event.Offset;
        // An unknown offset mode is shown as ticks; the span's value is not changed here.
        OffsetMode = Event.OffsetMode == 1 || Event.OffsetMode == 2 ? Event.OffsetMode : 0;
        EndOption->setChecked((Event.Options & 1) == 0);
        AllowOverlap->setChecked((Event.Options & 0x10) != 0);
    }
    // The grid shows the span as it is: a pattern outside the bars' ranges
    // (a stored or loaded one) widens them, and only the user's changes
    // change the span.
    {
        // Blocked so that setting the bars does not run LengthBarChange and RangeBarChange. A
        // 40-column span widens the length bar to the range 2 to 40.
        const QSignalBlocker quietLength(LengthBar), quietRange(RangeBar);
        LengthBar->setRange(std::min(kShortest, columns), std::max(kLongest, columns));
        RangeBar->setRange(std::min(kLowestRange, rows), std::max(kHighestRange, rows));
        LengthBar->setValue(columns);
        RangeBar->setValue(rows);
    }
    Grid->SetSize(rows, columns);
    LengthLabel->setText(QString::number(LengthBar->value()));
    RangeLabel->setText(QString::number(RangeBar->value()));
    {
        const QSignalBlocker quiet(RatioBar);
        // Signals are blocked, so the span keeps its Ratio even when the bar clamps it: a ratio of
        // 0 shows as 5 %.
        RatioBar->setValue(ratio);
    }
    RatioLb->setText(QString::number(RatioBar->value()) + QStringLiteral(" %"));
    // The range must match the mode before DurBar takes the offset, so the value is clamped to the
    // right range.
    SetDurRange(OffsetMode);
    {
        const QSignalBlocker quiet(DurBar);
        DurBar->setValue(offset);
    }
    // Called by hand after the blocked setValue: it sets the label and writes the bar's value into
    // Event.Offset.
    DurBarChange(DurBar->value());
    NoGeneration->setChecked((Algo.GetGroupOptions() & kNoGenerationBetween) != 0);
    (OffsetMode == 1 ? Offset1 : OffsetMode == 2 ? Offset2 : Offset0)->setChecked(true);
    // Automatic mode disables both the offset and the ratio bar.
    DurBar->setEnabled(OffsetMode != 2);
    RatioBar->setEnabled(OffsetMode != 2);
    // Brings Cells to Rows × Columns when the stored size disagrees.
    FitGrid();
}

void TAlgoParmsForm::SetDurRange(int mode)
{
    // Blocked so that the clamping caused by a range change does not write Offset.
    const QSignalBlocker quiet(DurBar);
    if (mode == 1) {
        DurBar->setRange(0, 100);
        DurBar->setTickInterval(10);
    } else {
        DurBar->setRange(5, 220);
        DurBar->setTickInterval(20);
    }
}

// The span takes the grid's size: cells in both sizes stay where they were,
// and a column left without a set cell gets row 0.
void TAlgoParmsForm::FitGrid()
{
    {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        const int rows = Grid->RowCount(), columns = Grid->ColumnCount();
        // Nothing changes when the sizes match and Cells holds exactly Rows × Columns bytes.
        if (rows != Event.Rows || columns != Event.Columns ||
            Event.Cells.size() != size_t(int64_t(rows) * columns)) {
            std::vector<uint8_t> cells(size_t(rows) * size_t(columns), 0);
            // Cells in the overlap keep their row and column: shrinking from 8 to 6 columns keeps
            // columns 0 to 5.
            for (int r = 0; r < std::min(rows, Event.Rows); ++r)
                for (int c = 0; c < std::min(columns, Event.Columns); ++c) {
                    const size_t from = size_t(int64_t(r) * Event.Columns + c);
                    if (from < Event.Cells.size())
                        cells[size_t(r * columns + c)] = Event.Cells[from];
                }
            // Shrinking the default grid to 6 rows loses rows 7 and 6, so columns 0 and 1 get row
            // 0 set; growing to 10 columns sets row 0 in columns 8 and 9.
            for (int c = 0; c < columns; ++c) {
                bool set = false;
                for (int r = 0; r < rows && !set; ++r)
                    set = cells[size_t(r * columns + c)] != 0;
                // With zero rows there is no cell to set, and the span gets an empty grid.
                if (!set && rows > 0)
                    cells[size_t(c)] = 1;
            }
            Event.Rows = rows;
            Event.Columns = columns;
            Event.Cells = std::move(cells);
        }
    }
    Grid->update();
}

bool TAlgoParmsForm::CellSet(int row, int column) const
{
    std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
    // Bounds are checked against the span, not the widget, so a grid briefly larger than the span
    // shows its extra cells as empty.
    if (row < 0 || column < 0 || row >= Event.Rows || column >= Event.Columns)
        return false;
    const size_t index = size_t(int64_t(row) * Event.Columns + column);
    return index < Event.Cells.size() && Event.Cells[index] != 0;
}

void TAlgoParmsForm::GridMouseDown(int row, int column, Qt::MouseButton button)
{
    // Only the right button is ignored; the left and middle buttons both set cells.
    if (button == Qt::RightButton)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        if (row >= Event.Rows || column >= Event.Columns)
            return;
        // The pressed cell becomes the column's only set cell. Pressing a cell that is already set
        // leaves it set, so the grid never empties a column.
        for (int r = 0; r < Event.Rows; ++r) {
            const size_t index = size_t(int64_t(r) * Event.Columns + column);
            if (index < Event.Cells.size())
                Event.Cells[index] = r == row ? 1 : 0;
        }
    }
    Grid->update();
}

void TAlgoParmsForm::LengthBarChange(int position)
{
    LengthLabel->setText(QString::number(position));
    // The widget is resized first, and FitGrid then carries its new size into the span.
    Grid->SetSize(Grid->RowCount(), position);
    FitGrid();
}

void TAlgoParmsForm::RangeBarChange(int position)
{
    RangeLabel->setText(QString::number(position));
    Grid->SetSize(position, Grid->ColumnCount());
    FitGrid();
}

void TAlgoParmsForm::RatioBarChange(int position)
{
    RatioLb->setText(QString::number(position) + QStringLiteral(" %"));
    std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
    Event.Ratio = int16_t(position);
}

void TAlgoParmsForm::DurBarChange(int position)
{
    // The unit follows OffsetMode; automatic mode shows ticks.
    DurLb->setText(QString::number(position) + (OffsetMode == 1 ? QStringLiteral(" %") : QStringLiteral(" ticks")));
    std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
    Event.Offset = int16_t(position);
}

void TAlgoParmsForm::OffsetClick()
{
    // With ExclusiveOptional no item may be checked, and the chain then gives 0, ticks.
    OffsetMode = Offset0->isChecked() ? 0 : Offset1->isChecked() ? 1 : Offset2->isChecked() ? 2 : 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        Event.OffsetMode = int16_t(OffsetMode);
    }
    const bool automatic = OffsetMode == 2;
    DurBar->setEnabled(!automatic);
    RatioBar->setEnabled(!automatic);
    // Switching to ticks or percent resets the bar to the range minimum (5 ticks or 0 %), and
    // DurBarChange stores it in Offset. Automatic keeps the bar's value and writes it back.
    if (!automatic) {
        SetDurRange(OffsetMode);
        const QSignalBlocker quiet(DurBar);
        DurBar->setValue(DurBar->minimum());
    }
    DurBarChange(DurBar->value());
}

void TAlgoParmsForm::New1Click()
{
    {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        // Only the grid (back to 8 × 8) and the name are reset; the other settings stay, and
        // FormShow refreshes the widgets.
        SetDefaultGrid(Event);
        Event.Name = QStringLiteral("Arpeggio");
    }
    FormShow();
}

void TAlgoParmsForm::Randomize1Click()
{
    {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        for (int c = 0; c < Event.Columns; ++c) {
            // The clamp keeps whatever KVRandom returns inside the rows; each column gets exactly
            // one set cell, and the size does not change.
            const int row = std::clamp(Algo.KVRandom(Event.Rows - 1), 0, std::max(Event.Rows - 1, 0));
            for (int r = 0; r < Event.Rows; ++r) {
                const size_t index = size_t(int64_t(r) * Event.Columns + c);
                if (index < Event.Cells.size())
                    Event.Cells[index] = r == row ? 1 : 0;
            }
        }
    }
    Grid->update();
}

void TAlgoParmsForm::Save1Click()
{
    TAbstrDBConnect* db = TKVParameters::d_factory ? TKVParameters::d_factory->GetDataDBConnection() : nullptr;
    // Without a database connection nothing is saved.
    if (!db)
        return;
    QByteArray record;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        record = PatternRecord(Event);
    }
    // The record is stored under the name in the box, which may differ from Event.Name.
    QString name = EventName->text();
    db->SavePattern(Algo.GetParmTypeID(), name, 0, &record);
}

// A stored record that does not hold what it says leaves the span as it is.
void TAlgoParmsForm::Load1Click()
{
    const QByteArray record = kvLoadPatternRecord(Algo, EventName->text());
    // An empty record reads nothing, yet FormShow still runs and resyncs the widgets with the
    // span.
    if (!record.isEmpty()) {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        ReadPatternRecord(record, Event);
    }
    FormShow();
}

// A mouse release over the button is a click that comes before the release:
// the next audition starts from the first column, and everything falls
// silent. A release elsewhere only silences, so the next press goes on.
// Without an output each step's notes would meet the controller's question
// every 100 ms, and the release would be lost to it: each press asks once.
bool TAlgoParmsForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only left-button presses and releases are taken; everything else, including any event while
    // the button is disabled, goes to the default handling.
    const bool leftButton = (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)
                            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    if (watched == PreviewBtn && PreviewBtn->isEnabled() && leftButton) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress) {
            // Refused, the press is taken here: its release went to the
            // question, and the button would stay down.
            if (!Output.Ready(AudioController, TKVOutputCheck::askAgain))
                return true;
            // AuditionStep is left as the last release set it, so a press after a release outside
            // the button resumes where it stopped.
            Timer->start();
        } else {
            if (PreviewBtn->rect().contains(mouse->position().toPoint()))
                AuditionStep = 0;
            // Sends velocity 0 to every column's set cells.
            PreviewBtnMouseUp();
            // The button would click now; the click is already taken.
            PreviewBtn->setDown(false);
            // Swallowing the release keeps the button from emitting clicked, so PreviewBtnClick
            // does not run for the mouse.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Mouse releases are swallowed by the event filter, so this runs for clicks from other sources,
// such as the keyboard, and always starts from the first column.
void TAlgoParmsForm::PreviewBtnClick()
{
    AuditionStep = 0;
    if (Output.Ready(AudioController, TKVOutputCheck::askAgain))
        Timer->start();
}

void TAlgoParmsForm::PreviewBtnMouseUp()
{
    Timer->stop();
    // Every column is silenced, not only the sounding one, since the step may have moved on.
    for (int c = 0; c < Grid->ColumnCount(); ++c)
        SendColumn(c, 0);
}

void TAlgoParmsForm::TimerTimer()
{
    // Each tick silences the previous column before sounding the current one.
    if (AuditionStep > 0)
        SendColumn(AuditionStep - 1, 0);
    SendColumn(AuditionStep, kVelocity);
    // With 8 columns, the ticks play columns 0 to 7 over 800 ms and then stop. The last column
    // keeps sounding until the release silences everything.
    if (++AuditionStep >= Grid->ColumnCount()) {
        Timer->stop();
        AuditionStep = 0;
    }
}

void TAlgoParmsForm::SendColumn(int column, int velocity)
{
    // Every set cell in the column sounds, read from the span through CellSet.
    for (int r = 0; r < Grid->RowCount(); ++r)
        if (CellSet(r, column))
            SendNote(r, velocity);
}

void TAlgoParmsForm::SendNote(int row, int velocity)
{
    // Refused, a release would ask for an output again.
    if (!AudioController || Output.Refused() || row > kTopNote)
        return;
    MidiEvent event;
    event.Time = 0xFFFFFFFFu;
    // Status 0x90 is a note-on on the first channel; by MIDI convention a note-on with velocity 0
    // ends the note.
    event.Status = 0x90;
    // Row 0 gives note 72 and row 7 gives note 65; rows above 72 were skipped, so the note is
    // never negative.
    event.Data1 = uint8_t(kTopNote - row);
    event.Data2 = uint8_t(velocity);
    AudioController->SendEvents(&event, 1, true);
}

}  // namespace kvarpeggio
