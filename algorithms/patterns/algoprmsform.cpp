// The pattern generator's event editor: see algoprmsform.h.
#include "algoprmsform.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "algoparms.h"
#include "kvmessages.h"
#include "kvpatternstore.h"
#include "kvsectionparms.h"
#include "ansitext.h"
#include "storabletext.h"

namespace kvpatterns {

namespace {

// The bar shows the column count minus one, so these bounds give events of 3 to 65 columns;
// LoadClick checks presets against the same range plus one.
constexpr int kShortestLength = 2;
constexpr int kLongestLength = 64;
constexpr int kSmallestRange = 4;
constexpr int kLargestRange = 64;
// Each timer tick releases one column and sounds the next, so a whole pattern of N played columns
// takes N × 200 ms.
constexpr int kAuditionStep = 200;  // ms
// Row r sounds note 72 - r, so the bottom row of an 8-row grid (row 7) sounds 65; lower rows give
// lower notes.
constexpr int kTopNote = 72;        // row 0
constexpr int kVelocity = 120;
constexpr int kNoteOn = 0x90;
const QColor kInfoBackground(0xFF, 0xFF, 0xE1);

}  // namespace

TPatternGrid::TPatternGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    // One arrow click scrolls exactly one cell in either direction.
    horizontalScrollBar()->setSingleStep(kCellWidth);
    verticalScrollBar()->setSingleStep(kCellHeight);
    // paintEvent fills the whole viewport itself, so the widget's own background fill is not
    // needed.
    viewport()->setAutoFillBackground(false);
}

void TPatternGrid::SetSize(int rows, int columns)
{
    RowCount = std::max(rows, 0);
    ColumnCount = std::max(columns, 0);
    UpdateScrollBars();
    viewport()->update();
}

void TPatternGrid::UpdateScrollBars()
{
    const QSize view = viewport()->size();
    // The range is the content size beyond the viewport, clamped at 0, so a grid smaller than the
    // view does not scroll.
    horizontalScrollBar()->setRange(0, std::max(0, ColumnCount * kCellWidth - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    verticalScrollBar()->setRange(0, std::max(0, RowCount * kCellHeight - view.height()));
    verticalScrollBar()->setPageStep(view.height());
}

QRect TPatternGrid::CellRect(int row, int column) const
{
    // Outside the grid the rectangle is empty, and paintEvent skips it.
    if (row < 0 || column < 0 || row >= RowCount || column >= ColumnCount)
        return {};
    // Column 0 stays at x = 0 whatever the horizontal scroll; only the other columns move.
    const int x = column == 0 ? 0 : column * kCellWidth - horizontalScrollBar()->value();
    const int y = row * kCellHeight - verticalScrollBar()->value();
    QRect cell(x, y, kCellWidth, kCellHeight);
    // A scrolled column that reaches under the fixed column loses the covered part. At x = 5 it
    // keeps 5 visible pixels. At x = 0 or less its left edge passes its right edge, so the
    // rectangle is empty and the cell is not drawn.
    if (column > 0 && x < kCellWidth)  // under the fixed column
        cell.setLeft(std::min(kCellWidth, cell.right() + 1));
    return cell.intersected(viewport()->rect());
}

void TPatternGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), kInfoBackground);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int r = 0; r < RowCount; ++r)
        for (int c = ColumnCount - 1; c >= 0; --c) {
            const QRect cell = CellRect(r, c);
            // Cells scrolled out of view, or fully hidden behind column 0, are skipped.
            if (cell.isEmpty())
                continue;
            // The full, unclipped cell is rebuilt with the same formula as CellRect, so the border
            // and the dot keep their full size and the clip cuts them to the visible part.
            const QRect whole(c == 0 ? 0 : c * kCellWidth - horizontalScrollBar()->value(),
                              r * kCellHeight - verticalScrollBar()->value(), kCellWidth, kCellHeight);
            painter.save();
            painter.setClipRect(cell);
            if (c == 0)
                painter.fillRect(whole, palette().button());
            painter.setPen(Qt::gray);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(whole.adjusted(0, 0, -1, -1));
            // IsSet is an optional callback; without one the grid draws only empty cells.
            if (IsSet && IsSet(r, c)) {
                painter.setPen(Qt::black);
                painter.setBrush(c == 0 ? kvWindowsColor(0x800000) : kvWindowsColor(0x00FFFF));
                painter.drawEllipse(whole.adjusted(1, 1, -2, -2));
            }
            painter.restore();
        }
}

void TPatternGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        return;
    const QPoint p = event->position().toPoint();
    // This mirrors CellRect. Any x below one cell width is column 0; beyond that the scroll is
    // added. With no scroll, x = 2·kCellWidth gives (2w - w)/w + 1 = column 2.
    const int column =
        p.x() < kCellWidth ? 0 : (p.x() - kCellWidth + horizontalScrollBar()->value()) / kCellWidth + 1;
    const int row = (p.y() + verticalScrollBar()->value()) / kCellHeight;
    // Clicks past the last row or column, or at negative coordinates, are ignored without calling
    // back.
    if (p.x() < 0 || p.y() < 0 || row >= RowCount || column >= ColumnCount)
        return;
    if (OnCellPressed)
        OnCellPressed(row, column);
    viewport()->update();
}

void TPatternGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The scroll ranges depend on the viewport size, so they are recomputed after each resize.
    UpdateScrollBars();
}

// Cell positions are computed from the scroll values at paint time, so scrolling only needs a
// repaint, not a pixel shift.
void TPatternGrid::scrollContentsBy(int, int) { viewport()->update(); }

TAlgoParmsForm::TAlgoParmsForm(TAlgoParms& parms, TRhythm& event, QWidget* parent)
    : QDialog(parent), Parms(parms), Event(event)
{
    const bool bass = IsBassRelative();
    setWindowTitle(bass ? QStringLiteral("Bass-Relative Pattern Generator") : QStringLiteral("Pattern Generator"));
    setMinimumSize(332, 300);
    resize(420, 360);
    auto* layout = new QVBoxLayout(this);

    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    QMenu* patterns = menus->addMenu(bass ? QStringLiteral("Pattern") : QStringLiteral("Patterns"));
    auto addItem = [&](const char* text, const char* name, void (TAlgoParmsForm::*slot)()) {
        QAction* item = patterns->addAction(QString::fromLatin1(text));
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, slot);
        return item;
    };
    addItem("&Reset", "New1", &TAlgoParmsForm::NewClick);
    if (bass)
        addItem("Clear", "Clear1", &TAlgoParmsForm::ClearClick);
    addItem("Randomize", "Randomize1", &TAlgoParmsForm::RandomizeClick)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    patterns->addSeparator();
    addItem("&Load...", "Load1", &TAlgoParmsForm::LoadClick);
    addItem("&Save...", "Save1", &TAlgoParmsForm::SaveClick);
    QMenu* options = menus->addMenu(QStringLiteral("Options"));
    NoGeneration = options->addAction(QStringLiteral("No Generation between events"));
    NoGeneration->setObjectName(QStringLiteral("NoGeneration"));
    NoGeneration->setCheckable(true);
    NoGeneration->setChecked(true);
    // A tick means no generation between events, so the parameters receive the inverse. FormShow
    // resets the tick from the parameters, which replaces the initial tick set above.
    connect(NoGeneration, &QAction::triggered, this,
            [this](bool ticked) { Parms.SetGenerateBetweenEvents(!ticked); });
    kvplugin::AddHelpAndAbout(menus, &Parms,
                              QString::fromLatin1(bass ? kBassRelativeAboutText : kFreeAboutText));

    auto* top = new QHBoxLayout;
    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    TStorableTextNote::Watch(txtName);
    ColorBox = new kvplugin::TColorPanel(this);
    ColorBox->setObjectName(QStringLiteral("ColorBox"));
    ColorBox->SetColor(bass ? 0xC080FF : 0x4080FF);
    connect(ColorBox, &kvplugin::TColorPanel::ColorChosen, this,
            [this](int32_t color) { Parms.ChangeEvent(Event, [color](TRhythm& e) { e.Color = color; }); });
    top->addWidget(txtName, 1);
    top->addWidget(ColorBox);
    layout->addLayout(top);

    Grid = new TPatternGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // The grid keeps no cells of its own; it reads the event on every paint.
    Grid->IsSet = [this](int row, int column) { return Event.IsSet(row, column); };
    Grid->OnCellPressed = [this](int row, int column) { GridCellPressed(row, column); };
    layout->addWidget(Grid, 1);

    auto* bottom = new QHBoxLayout;
    auto addBar = [&](const char* title, const char* barName, const char* labelName, int from, int to,
                      QSlider*& bar, QLabel*& label) {
        auto* box = new QGroupBox(QString::fromLatin1(title), this);
        auto* boxLayout = new QHBoxLayout(box);
        bar = new QSlider(Qt::Horizontal, box);
        bar->setObjectName(QString::fromLatin1(barName));
        bar->setRange(from, to);
        bar->setTickPosition(QSlider::TicksBelow);
        bar->setTickInterval(4);
        label = new QLabel(box);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setMinimumWidth(20);
        boxLayout->addWidget(bar, 1);
        boxLayout->addWidget(label);
        bottom->addWidget(box, 1);
    };
    addBar("Pattern Length", "LengthBar", "LengthLabel", kShortestLength, kLongestLength, LengthBar, LengthLabel);
    addBar("Pitch Range", "RangeBar", "RangeLabel", kSmallestRange, kLargestRange, RangeBar, RangeLabel);
    // Both bars are connected only after their ranges are set, so the setup itself does not resize
    // the event.
    connect(LengthBar, &QSlider::valueChanged, this, &TAlgoParmsForm::LengthBarChange);
    connect(RangeBar, &QSlider::valueChanged, this, &TAlgoParmsForm::RangeBarChange);
    auto* buttons = new QVBoxLayout;
    PreviewBtn = new QPushButton(QStringLiteral("Audition"), this);
    PreviewBtn->setObjectName(QStringLiteral("PreviewBtn"));
    PreviewBtn->setToolTip(QStringLiteral("Click and hold to preview pattern"));
    connect(PreviewBtn, &QPushButton::pressed, this, &TAlgoParmsForm::PreviewPressed);
    connect(PreviewBtn, &QPushButton::released, this, &TAlgoParmsForm::PreviewReleased);
    // Qt emits pressed, then released, then clicked. For the bass-relative kind, the column is
    // therefore set after the audition has stopped, ready for the next press.
    connect(PreviewBtn, &QPushButton::clicked, this, &TAlgoParmsForm::PreviewClicked);
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    buttons->addWidget(PreviewBtn);
    buttons->addWidget(ok);
    bottom->addLayout(buttons);
    layout->addLayout(bottom);

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(kAuditionStep);
    connect(Timer, &QTimer::timeout, this, &TAlgoParmsForm::TimerTimer);

    // The free kind shows its size in FormShow on every show; the bass-relative kind shows it once
    // here.
    if (bass)
        ShowSize();
}

TAlgoParmsForm::~TAlgoParmsForm() = default;

bool TAlgoParmsForm::IsBassRelative() const { return Parms.Kind() == TPatternKind::BassRelative; }

int TAlgoParmsForm::FirstPlayedColumn() const { return IsBassRelative() ? 1 : 0; }

void TAlgoParmsForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TAlgoParmsForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && IsBassRelative()) {
        // The size bars change the event that a run may be playing, so they are disabled while the
        // parameters compose. This is checked again each time the window is activated.
        LengthBar->setEnabled(!Parms.IsComposing());
        RangeBar->setEnabled(!Parms.IsComposing());
    }
}

void TAlgoParmsForm::FormShow()
{
    // The controller is fetched again on each show; without one, the audition button stays
    // disabled.
    Controller = TKVParameters::d_factory ? TKVParameters::d_factory->GetAudioController() : nullptr;
    PreviewBtn->setEnabled(Controller != nullptr);
    txtName->setText(Event.Name);
    ColorBox->SetColor(Event.Color);
    NoGeneration->setChecked(!Parms.GetGenerateBetweenEvents());
    if (IsBassRelative()) {
        LengthBar->setEnabled(!Parms.IsComposing());
        RangeBar->setEnabled(!Parms.IsComposing());
    } else {
        ShowSize();
    }
}

// The grid and both bars from the event; showing never changes the event,
// even one whose size lies outside the bars' ranges.
void TAlgoParmsForm::ShowSize()
{
    Grid->SetSize(Event.Rows, Event.Columns);
    // The blockers stop setValue from calling LengthBarChange and RangeBarChange, which would
    // resize the event. setValue clamps to the bar's range, so a label can show a size different
    // from the grid.
    const QSignalBlocker quietLength(LengthBar);
    const QSignalBlocker quietRange(RangeBar);
    LengthBar->setValue(Event.Columns - 1);
    RangeBar->setValue(Event.Rows);
    LengthLabel->setText(QString::number(LengthBar->value()));
    RangeLabel->setText(QString::number(RangeBar->value()));
}

void TAlgoParmsForm::ResizeEventToGrid()
{
    const int rows = Grid->Rows();
    const int columns = Grid->Columns();
    // Resize keeps each cell that both sizes hold, so shrinking and then growing the grid loses
    // the cells that were cut off.
    Parms.ChangeEvent(Event, [rows, columns](TRhythm& e) { e.Resize(rows, columns); });
}

void TAlgoParmsForm::GridCellPressed(int row, int column)
{
    Parms.ChangeEvent(Event, [row, column](TRhythm& e) {
        // Column 0 holds exactly one reference row: the press clears the column and sets the
        // pressed row. Other columns toggle.
        if (column == 0) {
            e.ClearColumn(0);
            e.SetCell(row, 0, true);
        } else {
            e.SetCell(row, column, !e.IsSet(row, column));
        }
    });
}

void TAlgoParmsForm::LengthBarChange(int position)
{
    LengthLabel->setText(QString::number(position));
    // Position 8 gives 9 columns; the row count is kept.
    Grid->SetSize(Grid->Rows(), position + 1);
    ResizeEventToGrid();
}

void TAlgoParmsForm::RangeBarChange(int position)
{
    RangeLabel->setText(QString::number(position));
    Grid->SetSize(position, Grid->Columns());
    const int rows = Grid->Rows();
    const int columns = Grid->Columns();
    Parms.ChangeEvent(Event, [rows, columns](TRhythm& e) {
        e.Resize(rows, columns);
        // If the reference cell fell in a dropped row, the reference moves to the bottom row. For
        // example, a reference at row 10 with the range cut to 8 ends at row 7.
        if (e.SetCellsIn(0) == 0)
            e.SetCell(e.Rows - 1, 0, true);
    });
    Grid->viewport()->update();
}

void TAlgoParmsForm::NewClick()
{
    const bool bass = IsBassRelative();
    Parms.ChangeEvent(Event, [bass](TRhythm& e) {
        // Size and cells are zeroed first, so Resize keeps nothing and yields an all-clear grid.
        // Bass-relative events get a ninth column because their column 0 is not played.
        e.Rows = 0;
        e.Columns = 0;
        e.Cells.clear();
        e.Resize(8, bass ? 9 : 8);
        // The reference is placed on the bottom row (row 7 of 8).
        e.SetCell(7, 0, true);
        e.Name = QStringLiteral("New Pattern");
    });
    txtName->setText(Event.Name);
    Parms.SetDataID(0);
    if (bass)
        ShowSize();
    else
        FormShow();
    Grid->viewport()->update();
}

void TAlgoParmsForm::ClearClick()
{
    Parms.ChangeEvent(Event, [](TRhythm& e) {
        std::fill(e.Cells.begin(), e.Cells.end(), 0);
        // With zero rows the row index is -1, and SetCell does nothing outside the grid.
        e.SetCell(e.Rows - 1, 0, true);
    });
    Grid->viewport()->update();
}

void TAlgoParmsForm::RandomizeClick()
{
    Parms.ChangeEvent(Event, [this](TRhythm& e) {
        for (int c = 0; c < e.Columns; ++c) {
            e.ClearColumn(c);
            // Every column, including reference column 0, gets exactly one set cell. The clamp
            // keeps the random row inside 0..Rows-1 whatever KVRandom returns.
            e.SetCell(std::clamp(Parms.KVRandom(e.Rows - 1), 0, e.Rows - 1), c, true);
        }
    });
    Grid->viewport()->update();
}

// The preset is checked against its bytes and the bars' ranges before it
// replaces anything; one that does not fit is refused with a message.
void TAlgoParmsForm::LoadClick()
{
    const QByteArray record = kvLoadPatternRecord(Parms, txtName->text());
    // An empty record leaves the event untouched.
    if (record.isEmpty())
        return;
    TPresetGrid grid;
    QString message;
    // The column bounds are the length bar's range plus one, matching how the bar shows columns.
    if (!kvReadPresetRecord(record, kSmallestRange, kLargestRange, kShortestLength + 1, kLongestLength + 1, grid,
                            message)) {
        kvShowMessage(message);
        return;
    }
    Parms.ChangeEvent(Event, [&grid](TRhythm& e) {
        e.Rows = grid.Rows;
        e.Columns = grid.Columns;
        // The cells are moved only after the check, so a rejected preset changes nothing.
        e.Cells = std::move(grid.Cells);
    });
    if (IsBassRelative())
        ShowSize();
    else
        FormShow();
    Grid->viewport()->update();
}

void TAlgoParmsForm::SaveClick()
{
    const int dataID = Parms.GetDataID();
    kvSavePatternRecord(Parms, txtName->text(), kvPresetRecord(Event));
    // For the free kind, the data ID is put back to its value before the save; only the
    // bass-relative kind keeps whatever the save did to it.
    if (!IsBassRelative())
        Parms.SetDataID(dataID);
}

// Without an output each step's notes would meet the controller's question
// every 200 ms, and the release would be lost to it: ask once at the press.
void TAlgoParmsForm::PreviewPressed()
{
    if (!Output.Ready(Controller, TKVOutputCheck::askAgain))
        return;
    // Starting at the last column makes the first tick wrap to column 0, so playback begins at the
    // left.
    if (!IsBassRelative())
        AuditionColumn = Grid->Columns() - 1;
    Timer->start();
}

void TAlgoParmsForm::PreviewClicked()
{
    if (IsBassRelative())
        AuditionColumn = Grid->Columns() - 1;
}

void TAlgoParmsForm::PreviewReleased()
{
    // A press refused by the output check never started the timer, so there is nothing to stop.
    if (Timer->isActive())
        StopAudition();
}

void TAlgoParmsForm::StopAudition()
{
    // The timer is stopped first, so each TimerTimer call below only releases the current column
    // and returns before advancing.
    Timer->stop();
    TimerTimer();
    TimerTimer();
    // Every played column is released in turn, so no note sounded during the audition is left on.
    for (int c = FirstPlayedColumn(); c < Event.Columns; ++c)
        SendColumn(c, 0);
    if (Controller)
        Controller->Stop();
}

void TAlgoParmsForm::SendColumn(int column, int velocity)
{
    for (int r = 0; r < Event.Rows; ++r)
        if (Event.IsSet(r, column))
            kvSendAuditionNote(Controller, kNoteOn, kTopNote - r, velocity, true);
}

void TAlgoParmsForm::TimerTimer()
{
    // The previous column is released before any check, which is what lets StopAudition use this
    // call for release alone.
    SendColumn(AuditionColumn, 0);
    if (!Timer->isActive())
        return;
    AuditionColumn += 1;
    // The bass-relative kind wraps to column 1, skipping the reference column. With 9 columns,
    // column 8 steps to 9 and wraps to 1.
    if (AuditionColumn >= Grid->Columns())
        AuditionColumn = FirstPlayedColumn();
    SendColumn(AuditionColumn, kVelocity);
}

void TAlgoParmsForm::done(int result)
{
    // The audition is stopped before the dialog closes, so no notes keep sounding after it.
    if (Timer->isActive())
        StopAudition();
    const QString name = kvAsStored(txtName->text());
    // The name is stored whatever the result, so closing without Ok still keeps the edited name.
    Parms.ChangeEvent(Event, [&name](TRhythm& e) { e.Name = name; });
    QDialog::done(result);
}

int kvRunPatternEditor(TAlgoParms& parms, TRhythm& event)
{
    // The form lives only for the modal run; the result of kvExecModal is returned unchanged.
    TAlgoParmsForm form(parms, event);
    return kvExecModal(&form);
}

}  // namespace kvpatterns
