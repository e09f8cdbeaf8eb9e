// The free meter's event editor: see metricform.h.
#include "metricform.h"

#include <QAction>
#include <QByteArray>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "bytestream.h"
#include "kvdurationbutton.h"
#include "kvparameters.h"
#include "kvpatternstore.h"
#include "metricparms.h"
#include "ansitext.h"
#include "storabletext.h"

namespace kvfreemeter {

namespace {

// The range of the pattern-length bar.
constexpr int kShortestPattern = 2;
constexpr int kLongestPattern = 32;
constexpr int kCellWidth = 30;
constexpr int kCellHeight = 20;
// Narrow enough that the spin box shows only its arrows.
constexpr int kUpDownWidth = 16;

}  // namespace

// Every change made here goes straight into Event, and each read or write of Event's fields takes
// the lock from Parms.LockSections first.
TMetricsForm::TMetricsForm(TMetricParms& parms, TMetricStructure& event, QWidget* parent)
    : QDialog(parent), Parms(parms), Event(event)
{
    setWindowTitle(QStringLiteral("Free Meter"));
    resize(331, 281);
    setMinimumSize(260, 260);
    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    QMenu* pattern = menus->addMenu(QStringLiteral("Pattern"));
    QAction* reset = pattern->addAction(QStringLiteral("&Reset"));
    pattern->addSeparator();
    QAction* load = pattern->addAction(QStringLiteral("&Load..."));
    QAction* save = pattern->addAction(QStringLiteral("&Save..."));
    reset->setObjectName(QStringLiteral("Reset1"));
    load->setObjectName(QStringLiteral("Load1"));
    save->setObjectName(QStringLiteral("Save1"));
    connect(reset, &QAction::triggered, this, &TMetricsForm::ResetClick);
    connect(load, &QAction::triggered, this, &TMetricsForm::LoadClick);
    connect(save, &QAction::triggered, this, &TMetricsForm::SaveClick);
    kvplugin::AddHelpAndAbout(menus, &Parms, QString::fromLatin1(kAboutText));

    auto* top = new QHBoxLayout;
    RhythmName = new QLineEdit(this);
    RhythmName->setObjectName(QStringLiteral("RhythmName"));
    TStorableTextNote::Watch(RhythmName);
    ColorPanel = new kvplugin::TColorPanel(this);
    ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
    ColorPanel->SetDialogKeepsItsColour(true);
    top->addWidget(RhythmName, 1);
    top->addWidget(ColorPanel);
    layout->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* unitBox = new QGroupBox(QStringLiteral("Base Unit"), this);
    auto* unitLayout = new QVBoxLayout(unitBox);
    BaseDuration = new kvplugin::TDurationButton(unitBox, kvplugin::kBaseDurations, kvplugin::kBaseDurationCount,
                                                 kvplugin::kQuarterNoteImage, false);
    BaseDuration->setObjectName(QStringLiteral("BaseDuration"));
    BaseDuration->setText(QStringLiteral("Quantise"));
    BaseDuration->setToolTip(QStringLiteral("Basic Quantise Unit"));
    BaseDuration->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The chosen duration, in ticks, becomes the event's base unit.
    BaseDuration->OnChoose = [this](int ticks) {
        auto lock = Parms.LockSections();
        Event.BaseUnit = ticks;
    };
    unitLayout->addWidget(BaseDuration);
    middle->addWidget(unitBox);

    auto* lengthBox = new QGroupBox(QStringLiteral("Pattern Length"), this);
    auto* lengthLayout = new QVBoxLayout(lengthBox);
    LengthBar = new QSlider(Qt::Horizontal, lengthBox);
    LengthBar->setObjectName(QStringLiteral("LengthBar"));
    LengthBar->setRange(kShortestPattern, kLongestPattern);
    // Matches the grid's initial eight columns; FormShow sets the real length before the form is
    // seen.
    LengthBar->setValue(8);
    LengthBar->setTickPosition(QSlider::TicksBelow);
    LengthBar->setTickInterval(2);
    Label1 = new QLabel(QStringLiteral("8"), lengthBox);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    lengthLayout->addWidget(LengthBar);
    lengthLayout->addWidget(Label1);
    middle->addWidget(lengthBox, 1);
    layout->addLayout(middle);
    // Connected after the initial value is set, so building the form does not resize the event's
    // weights.
    connect(LengthBar, &QSlider::valueChanged, this, &TMetricsForm::LengthBarChange);

    // Row 0 holds the column numbers, row 1 the weights; cells are never edited directly, only
    // through the up-down.
    Grid = new QTableWidget(2, 8, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->horizontalHeader()->setMinimumSectionSize(kCellWidth);
    Grid->horizontalHeader()->setDefaultSectionSize(kCellWidth);
    Grid->verticalHeader()->setDefaultSectionSize(kCellHeight);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(Grid, 1);
    // The up-down rides on the focused weight cell.
    UpDown = new QSpinBox(Grid->viewport());
    UpDown->setObjectName(QStringLiteral("UpDown"));
    UpDown->setRange(1, 29);
    UpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    UpDown->hide();
    // Repositioned when the current cell changes or the grid scrolls, so it stays beside its cell.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] { PlaceUpDown(); });
    connect(Grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceUpDown(); });
    connect(UpDown, qOverload<int>(&QSpinBox::valueChanged), this, &TMetricsForm::UpDownClick);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);

    // FormShow's setText emits textChanged; Filling keeps that from being written back as an edit.
    connect(RhythmName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (Filling)
            return;
        auto lock = Parms.LockSections();
        Event.Name = kvAsStored(text);
    });
    connect(ColorPanel, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t color) {
        auto lock = Parms.LockSections();
        Event.Color = color;
    });
}

void TMetricsForm::showEvent(QShowEvent* event)
{
    // Runs on every show, before the dialog's own handling.
    FormShow();
    QDialog::showEvent(event);
}

// Showing writes nothing: a base unit off the menu shows the quarter note's
// picture and a pattern the bar cannot reach shows fitted to it, while the
// event keeps what it holds until the user changes that part of it.
void TMetricsForm::FormShow()
{
    // Read under the lock, then the bar is set with its signals blocked, so LengthBarChange does
    // not run: an event of 1 weight shows the bar at 2 and still holds 1 weight.
    int length = 0;
    {
        auto lock = Parms.LockSections();
        length = int(Event.Weights.size());
        BaseDuration->ShowValue(Event.BaseUnit);
    }
    {
        const QSignalBlocker quiet(LengthBar);
        LengthBar->setValue(std::clamp(length, kShortestPattern, kLongestPattern));
    }
    Label1->setText(QString::number(LengthBar->value()));
    FillGrid();
    Filling = true;
    RhythmName->setText(Event.Name);
    ColorPanel->SetColor(Event.Color);
    Filling = false;
}

// A user's move resizes the event: from 8 to 10 appends two weights of 1, and from 8 to 6 drops
// the last two.
void TMetricsForm::LengthBarChange(int position)
{
    Label1->setText(QString::number(position));
    {
        auto lock = Parms.LockSections();
        Event.Weights.resize(size_t(position), 1);
    }
    FillGrid();
}

// A copy of the event's weights fitted to the bar: padded with 1 or cut. An event holding [3] with
// the bar at 2 gives [3, 1].
std::vector<int16_t> TMetricsForm::ShownWeights() const
{
    std::vector<int16_t> weights;
    {
        auto lock = Parms.LockSections();
        weights = Event.Weights;
    }
    weights.resize(size_t(LengthBar->value()), 1);
    return weights;
}

void TMetricsForm::FillGrid()
{
    const std::vector<int16_t> weights = ShownWeights();
    // Blocking the grid's signals stops currentCellChanged while columns change, so the up-down is
    // placed once, at the end.
    const QSignalBlocker quiet(Grid);
    Grid->setColumnCount(int(weights.size()));
    for (int c = 0; c < int(weights.size()); ++c) {
        auto* number = new QTableWidgetItem(QString::number(c + 1));
        number->setFlags(Qt::NoItemFlags);  // the fixed title row
        number->setBackground(palette().button());
        number->setForeground(palette().buttonText());
        Grid->setItem(0, c, number);
        auto* weight = new QTableWidgetItem(QString::number(weights[size_t(c)]));
        weight->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        Grid->setItem(1, c, weight);
    }
    PlaceUpDown();
}

// Hidden unless a weight cell in a column that exists is current.
void TMetricsForm::PlaceUpDown()
{
    const int column = Grid->currentColumn();
    if (Grid->currentRow() != 1 || column < 0 || column >= Grid->columnCount()) {
        UpDown->hide();
        return;
    }
    const QRect cell = Grid->visualRect(Grid->model()->index(1, column));
    // Only the arrows show: the cell beside it holds the number.
    UpDown->setFixedSize(kUpDownWidth, cell.height() + 2);
    UpDown->move(cell.right() + 1, cell.top() - 1);
    // Set silently, so moving the up-down onto a cell does not write that cell's number into the
    // event; a number outside 1..29 shows clamped to the box's range.
    const QSignalBlocker quiet(UpDown);
    UpDown->setValue(Grid->item(1, column)->text().toInt());
    UpDown->show();
}

void TMetricsForm::UpDownClick(int value)
{
    const int column = Grid->currentColumn();
    if (Grid->currentRow() != 1 || column < 0)
        return;
    {
        auto lock = Parms.LockSections();
        // A cell the pattern shows beyond its end (a single weight shows
        // two) brings the event up to the length shown.
        if (size_t(column) >= Event.Weights.size()) {
            // Never past the columns shown.
            if (column >= LengthBar->value())
                return;
            // An event of [3] with the bar at 2 and column 1 set to 5 becomes [3, 1] and then [3,
            // 5].
            Event.Weights.resize(size_t(LengthBar->value()), 1);
        }
        Event.Weights[size_t(column)] = int16_t(value);
        // Raised with the weights, never lowered here: a divisor larger than
        // every weight stays until the block is next read.
        Event.MaxWeight = std::max<int32_t>(Event.MaxWeight, value);
    }
    // Only this cell changes; the grid is not rebuilt.
    Grid->item(1, column)->setText(QString::number(value));
}

void TMetricsForm::ResetClick()
{
    {
        auto lock = Parms.LockSections();
        // A default-built record supplies each field reset here; fields not named keep their
        // values.
        const TMetricStructure fresh;
        Event.Name = fresh.Name;
        Event.BaseUnit = fresh.BaseUnit;
        Event.Color = fresh.Color;
        Event.Weights = fresh.Weights;
        Event.MaxWeight = fresh.MaxWeight;
    }
    FormShow();
}

void TMetricsForm::SaveClick()
{
    KVByteWriter w;
    {
        auto lock = Parms.LockSections();
        // The record is written under the lock and saved under the name the name field shows.
        WritePatternRecord(w, Event);
    }
    kvSavePatternRecord(Parms, RhythmName->text(), w.Data());
}

void TMetricsForm::LoadClick()
{
    const QByteArray record = kvLoadPatternRecord(Parms, RhythmName->text());
    // An empty record leaves the event as it was; either way the form is refilled.
    if (!record.isEmpty()) {
        auto lock = Parms.LockSections();
        ReadPatternRecord(record, Event);
    }
    FormShow();
}

}  // namespace kvfreemeter
