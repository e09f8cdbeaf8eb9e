// The editors of one attack event: see algoprmsform.h.
#include "algoprmsform.h"

#include <QAction>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <mutex>

#include "attackgridview.h"
#include "datarange.h"
#include "durgrpparms.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "kvsectionparms.h"

namespace kvdurgroups {

namespace {

// Both colour values are passed through kvWindowsColor before use: this one fills the background
// of each bar's value label.
constexpr int kLabelColour = 0x80FFFF;
constexpr int kDurationMarkColour = 4227327;
constexpr int kMinMultiplier = 1;
constexpr int kMaxMultiplier = 16;
// These are the int16_t limits. FormShow clamps a stored multiplier into them before putting it on
// the bar.
constexpr int kLeastStoredMultiplier = -32768;
constexpr int kMostStoredMultiplier = 32767;

// Builds a horizontal slider with ticks below every `ticks` steps. Callers set its value here,
// before connecting valueChanged, so building a bar calls no handler and writes nothing to the
// event.
QSlider* newBar(QWidget* parent, const char* name, int min, int max, int position, int ticks, const char* hint)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QLatin1String(name));
    bar->setRange(min, max);
    bar->setValue(position);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(ticks);
    bar->setToolTip(QLatin1String(hint));
    return bar;
}

QLabel* newBarLabel(QWidget* parent, const char* name, int value)
{
    auto* label = new QLabel(QString::number(value), parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    // A QLabel paints its Window palette colour only when autoFillBackground is on, so the colour
    // set below would not show without this line.
    label->setAutoFillBackground(true);
    QPalette colours = label->palette();
    colours.setColor(QPalette::Window, kvWindowsColor(kLabelColour));
    label->setPalette(colours);
    return label;
}

// A group box holding a bar with its label below.
QGroupBox* barBox(QWidget* parent, const char* name, const char* caption, QSlider* bar, QLabel* label)
{
    auto* box = new QGroupBox(QLatin1String(caption), parent);
    box->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(box);
    // The bar and label are created with the form as parent and are moved into the box here, so
    // the box owns them from this point.
    bar->setParent(box);
    label->setParent(box);
    layout->addWidget(bar);
    layout->addWidget(label);
    return box;
}

QString aboutText(const TAttackEventAlgo& group)
{
    // The duration title needs both conditions. A count layout of the duration kind still reports
    // Attack Groups.
    return group.IsPatternLayout() && group.IsDurationKind() ? QStringLiteral("Duration Groups v5.0")
                                                              : QStringLiteral("Attack Groups v5.0");
}

}  // namespace

// Builds only the parts both editors share and leaves Panel1 and Body for the subclasses to fill.
// The controls are loaded later in the virtual FormShow, because a virtual call made from this
// constructor would not reach the subclass's override.
TAlgoParmsForm::TAlgoParmsForm(TAttackEventAlgo& group, TAttackEvent& event, QWidget* parent)
    : QDialog(parent), Group(group), Event(event)
{
    setObjectName(QStringLiteral("AlgoParmsForm"));
    setWindowTitle(QStringLiteral("Note Attacks per Track"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setMinimumSize(350, 170);
    setMaximumWidth(560);
    resize(420, 260);

    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    QMenu* options = menus->addMenu(QStringLiteral("Options"));
    // The action's checked state is set in FormShow. QAction::triggered fires on user clicks but
    // not on setChecked, so loading the state does not call NoGenerationClick.
    NoGeneration = options->addAction(QStringLiteral("No Note Generation between events"));
    NoGeneration->setObjectName(QStringLiteral("NoGeneration"));
    NoGeneration->setCheckable(true);
    connect(NoGeneration, &QAction::triggered, this, &TAlgoParmsForm::NoGenerationClick);
    kvplugin::AddHelpAndAbout(menus, &Group, aboutText(Group));

    Panel1 = new QHBoxLayout;
    // The bar starts at 1 in the usual range 1..16. FormShow may widen that range to fit the
    // stored value.
    MultiplierBar = newBar(this, "MultiplierBar", kMinMultiplier, kMaxMultiplier, 1, 1,
                           group.IsPatternLayout() && group.IsDurationKind() ? "Set attacks per grid cell."
                                                                             : "Set note attacks per cell.");
    MultiplierLabel = newBarLabel(this, "MultiplierLabel", 1);
    Panel1->addWidget(barBox(this, "GroupBox2", "Attacks Multiplier", MultiplierBar, MultiplierLabel), 1);
    connect(MultiplierBar, &QSlider::valueChanged, this, &TAlgoParmsForm::MultiplierBarChange);
    layout->addLayout(Panel1);

    Body = new QVBoxLayout;
    layout->addLayout(Body, 1);

    // Accepting goes through done, so TPatternParmsForm's done runs on Ok as well as on any other
    // way of closing.
    BitBtn1 = new QPushButton(QStringLiteral("Ok"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(BitBtn1, 0, Qt::AlignCenter);
}

void TAlgoParmsForm::showEvent(QShowEvent* event)
{
    // FormShow runs on every show, so showing the form again reloads the controls from the event.
    // The form is centred on the primary screen only when it has no parent widget.
    FormShow();
    if (!parentWidget())
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TAlgoParmsForm::FormShow()
{
    int32_t multiplier = 1;
    {
        // The option flags and the multiplier are read under one lock so they come from the same
        // moment. The bar itself is updated after the lock is released.
        std::lock_guard<std::recursive_mutex> guard(Group.DataLock());
        NoGeneration->setChecked((Group.GetOptionFlags() & kNoGenerationBetweenEvents) != 0);
        multiplier = Event.Multiplier;
    }
    // Opening writes nothing: a stored multiplier outside 1..16 (from
    // another program's block) widens the bar to it and stays until the bar
    // is moved. The bar stops at 16-bit values, which the count layout
    // stores; the label names what the event holds.
    const int shown = std::clamp<int32_t>(multiplier, kLeastStoredMultiplier, kMostStoredMultiplier);
    // Without the blocker, setRange and setValue would emit valueChanged. MultiplierBarChange
    // would then write the clamped value back into the event, and opening the form must write
    // nothing.
    const QSignalBlocker quiet(MultiplierBar);
    // For example, a stored 40 gives the range 1..40, and a stored 0 gives 0..16.
    MultiplierBar->setRange(std::min(kMinMultiplier, shown), std::max(kMaxMultiplier, shown));
    // A wide bar keeps about as many ticks as the usual one.
    MultiplierBar->setTickInterval(std::max(1, (MultiplierBar->maximum() - MultiplierBar->minimum()) / kMaxMultiplier));
    MultiplierBar->setValue(shown);
    // The label shows the raw stored value. For example, a stored 40000 puts the bar at 32767
    // while the label reads 40000.
    MultiplierLabel->setText(QString::number(multiplier));
}

// This handler is reached only when the user moves the bar, since FormShow blocks the bar's
// signals. Each position is written into the event at once.
void TAlgoParmsForm::MultiplierBarChange(int position)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Group.DataLock());
        Event.Multiplier = position;
    }
    MultiplierLabel->setText(QString::number(position));
}

void TAlgoParmsForm::NoGenerationClick(bool checked)
{
    // The flags are read and written inside one lock, so the other option bits are kept and no
    // other write can slip between the read and the write.
    std::lock_guard<std::recursive_mutex> guard(Group.DataLock());
    const uint32_t flags = Group.GetOptionFlags();
    Group.SetOptionFlags(checked ? flags | kNoGenerationBetweenEvents : flags & ~kNoGenerationBetweenEvents);
}

TPatternParmsForm::TPatternParmsForm(TAttackEventAlgo& group, TAttackEvent& event, QWidget* parent)
    : TAlgoParmsForm(group, event, parent)
{
    const bool duration = group.IsDurationKind();
    LengthBar = newBar(this, "LengthBar", TAttackGrid::kMinColumns, TAttackGrid::kMaxColumns, 8, 4,
                       duration ? "Set repeat length of duration pattern." : "Set repeat length of attacks vector.");
    LengthLabel = newBarLabel(this, "LengthLabel", 8);
    // Inserting at index 0 puts "Pattern Length" ahead of the multiplier box that the base
    // constructor already added.
    Panel1->insertWidget(0, barBox(this, "GroupBox1", "Pattern Length", LengthBar, LengthLabel), 1);
    connect(LengthBar, &QSlider::valueChanged, this, &TPatternParmsForm::LengthBarChange);
    if (duration) {
        auto* small = new QLabel(QStringLiteral("Attacks Multiplier"), this);
        small->setObjectName(QStringLiteral("Duration"));
        small->setFont(QFont(QStringLiteral("Small Fonts"), 6));
        Panel1->addWidget(small, 0, Qt::AlignBottom);
    }

    // The grid sits in a scroll area so a long pattern can scroll instead of widening the dialog.
    // The mark shape and colour depend on whether the group is of the duration kind.
    StringGrid = new TAttackGridView;
    StringGrid->setObjectName(QStringLiteral("StringGrid"));
    StringGrid->MarkShape = duration ? TAttackGridView::TMarkShape::Band : TAttackGridView::TMarkShape::Ellipse;
    StringGrid->MarkColor = duration ? kvWindowsColor(kDurationMarkColour) : QColor(Qt::magenta);
    GridArea = new QScrollArea(this);
    GridArea->setObjectName(QStringLiteral("GridArea"));
    GridArea->setWidget(StringGrid);
    GridArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Body->addWidget(GridArea, 1);
}

void TPatternParmsForm::FormShow()
{
    TAlgoParmsForm::FormShow();
    std::vector<int16_t> pattern;
    {
        std::lock_guard<std::recursive_mutex> guard(Group.DataLock());
        // The pattern is copied under the lock, and all later grid work uses the copy without
        // holding the lock.
        pattern = Event.Attacks;
    }
    // The grid shows the pattern whole, the bar widened to a total past its
    // usual 64; a total below 2 is padded to the bar's least.
    const int most = TAttackGrid::MostColumnsFor(pattern);
    StringGrid->SetPattern(pattern, TAttackGrid::kMinColumns, most);
    // Unblocked, setRange and setValue would call LengthBarChange, which would re-lay the grid
    // before Shown is taken.
    const QSignalBlocker quiet(LengthBar);
    LengthBar->setRange(TAttackGrid::kMinColumns, most);
    LengthBar->setValue(StringGrid->Grid().Columns());
    LengthLabel->setText(QString::number(LengthBar->value()));
    // Shown is taken after SetPattern has laid out the grid. done therefore compares the grid
    // against its own first layout, not against the raw stored pattern.
    Shown = StringGrid->Pattern();
}

void TPatternParmsForm::LengthBarChange(int position)
{
    // Only the grid changes here. The event's pattern is written in done, and only if the grid
    // differs from Shown.
    LengthLabel->setText(QString::number(position));
    StringGrid->SetColumns(position);
}

// Only the user's change reaches the event: a grid as it was laid out (a
// pattern padded, cut past the grid's widest or holding entries below 1)
// leaves the stored pattern byte for byte as it was.
void TPatternParmsForm::done(int result)
{
    const std::vector<int16_t> pattern = StringGrid->Pattern();
    // The lock is taken only when there is something to write.
    if (pattern != Shown) {
        std::lock_guard<std::recursive_mutex> guard(Group.DataLock());
        Event.Attacks = pattern;
    }
    TAlgoParmsForm::done(result);
}

TCountParmsForm::TCountParmsForm(TAttackEventAlgo& group, TAttackEvent& event, QWidget* parent)
    : TAlgoParmsForm(group, event, parent)
{
    auto* box = new QGroupBox(QStringLiteral("Attack Count"), this);
    box->setObjectName(QStringLiteral("GroupBox1"));
    auto* boxLayout = new QVBoxLayout(box);
    DataRange1 = new TDataRange(box);
    DataRange1->setObjectName(QStringLiteral("DataRange1"));
    DataRange1->PenColor = Qt::red;
    // These values are only defaults. FormShow replaces Start, Min, Max, Low and High from the
    // event and the group's record.
    DataRange1->FillColor = group.IsDurationKind() ? QColor(Qt::green) : QColor(0, 0x80, 0x80);
    DataRange1->Max = 20;
    DataRange1->Min = 1;
    DataRange1->Low = 2;
    DataRange1->Start = 2;
    DataRange1->setMinimumHeight(48);
    DataRange1->OnRangeChange = [this](TDataRange*) { DataRange1RangeChange(); };
    DataRange1->OnStartChange = [this](TDataRange*) { DataRange1StartChange(); };
    boxLayout->addWidget(DataRange1);
    Body->addWidget(box, 1);
}

void TCountParmsForm::FormShow()
{
    TAlgoParmsForm::FormShow();
    // The lock is held across the whole load, including Reload, so all the fields come from one
    // state of the event. Without an "Attack Count" record, the range falls back to 1..16 with
    // step 1.
    std::lock_guard<std::recursive_mutex> guard(Group.DataLock());
    const TVariablePropertiesEx* v = Group.AttackCountRecord();
    DataRange1->Start = Event.Start;
    DataRange1->Min = v ? v->Minimum : 1;
    DataRange1->Max = v ? v->Maximum : 16;
    DataRange1->High = Event.High;
    DataRange1->Low = Event.Low;
    DataRange1->IsPitch = false;
    DataRange1->Quanta = v ? v->Step : 1;
    DataRange1->Reload();
}

void TCountParmsForm::DataRange1RangeChange()
{
    std::lock_guard<std::recursive_mutex> guard(Group.DataLock());
    if (TVariablePropertiesEx* v = Group.AttackCountRecord()) {
        // The record's set, default and current values all take the new bounds. The event is
        // written whether or not a record exists, with the bounds narrowed to int16_t.
        v->SetHigh = v->DefaultHigh = v->High = DataRange1->High;
        v->SetLow = v->DefaultLow = v->Low = DataRange1->Low;
    }
    Event.High = int16_t(DataRange1->High);
    Event.Low = int16_t(DataRange1->Low);
}

void TCountParmsForm::DataRange1StartChange()
{
    std::lock_guard<std::recursive_mutex> guard(Group.DataLock());
    if (TVariablePropertiesEx* v = Group.AttackCountRecord())
        v->SetStart = v->DefaultStart = DataRange1->Start;
    Event.Start = int16_t(DataRange1->Start);
}

void kvShowAttackEventEditor(const TAttackEventAlgo& group, TAttackEvent& event)
{
    // The group is passed in as const, but both forms write through it, so the constness is cast
    // away here. Each form lives on the stack and is destroyed once its modal run returns.
    auto& editable = const_cast<TAttackEventAlgo&>(group);
    if (group.IsPatternLayout()) {
        TPatternParmsForm form(editable, event);
        kvExecModal(&form);
    } else {
        TCountParmsForm form(editable, event);
        kvExecModal(&form);
    }
}

}  // namespace kvdurgroups
