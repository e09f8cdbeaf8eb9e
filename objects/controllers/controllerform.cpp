/*
 * Builds the controller track's window and moves values between its controls and the lane picked
 * in the tab bar. FormShow runs when the program shows the form: it sizes the form, shows the
 * composition mode and calls ParmTabsChange, which copies the current lane under the track's lock
 * and sets every control with Loading raised. Each control's handler hands a lambda to EditLane,
 * which runs it under the same lock and marks the composition changed only when the lambda reports
 * a change outside loading. The mode menu and the mode panel both go through SetMode, which asks
 * the track and shows the mode it took.
 */
#include "controllerform.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QVBoxLayout>

#include "abstrfactory.h"
#include "controllerparms.h"
#include "datarange.h"
#include "dopanel.h"
#include "kvalgoform.h"
#include "modeframe.h"

namespace kvcontrollers {

namespace {

const char* const kAboutText = "MIDI Controller Component v5.0";
const char* const kRangeHint = "Left click and drag to set range; right click to set starting value";
// FormShow sets the height to the group's fixed 225 plus this 105, giving 330, the constructor's
// starting height.
constexpr int kBelowGroup = 105;  // the form's height beyond the parameter group

// Writes value only when it differs and reports whether it did; callers join results with | rather
// than ||, so every assign runs even after an earlier one reported a change.
template <class T>
bool assign(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

QSlider* newBar(QWidget* parent, int min, int max)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setRange(min, max);
    bar->setTickPosition(QSlider::NoTicks);
    return bar;
}

// A row of the group: caption, bar, the bar's reading.
QWidget* newRow(QWidget* parent, const char* caption, QSlider* bar, QLabel* reading)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    // The caption and reading get minimum widths of 90 and 36 and the bar stretch 1, so the bar
    // takes the width that is left.
    layout->setContentsMargins(4, 0, 4, 0);
    auto* label = new QLabel(QString::fromLatin1(caption), row);
    label->setMinimumWidth(90);
    layout->addWidget(label);
    layout->addWidget(bar, 1);
    reading->setMinimumWidth(36);
    layout->addWidget(reading);
    return row;
}

}  // namespace

TTrackParmsForm::TTrackParmsForm(TTrackParms* parms) : TObjectDialog(nullptr, parms), Parms(parms)
{
    setWindowTitle(QStringLiteral("MIDI Controllers"));
    resize(560, 330);

    MainMenu = new QMenuBar(this);
    QMenu* modes = MainMenu->addMenu(QStringLiteral("Composition Mode"));
    auto item = [modes](const char* caption) {
        QAction* a = modes->addAction(QString::fromLatin1(caption));
        a->setCheckable(true);
        return a;
    };
    CmpMode1 = item("Compose w Erase");
    CmpMode2 = item("Compose w Merge");
    CmpMode3 = item("Arrange");
    CmpMode4 = item("Ignore");
    // Arrange is hidden from the menu, yet its action stays connected to SetMode and in ShowMode's
    // list.
    CmpMode3->setVisible(false);
    QMenu* options = MainMenu->addMenu(QStringLiteral("Options"));
    Options1 = options->menuAction();
    // Only the Options menu's title action is hidden; the empty menu still exists.
    Options1->setVisible(false);
    kvplugin::AddHelpAndAbout(MainMenu, parms, QString::fromLatin1(kAboutText));
    // Help and About are found by object name; findChild yields null when no child carries that
    // name.
    Help1 = MainMenu->findChild<QAction*>(QStringLiteral("HelpItem"));
    About1 = MainMenu->findChild<QAction*>(QStringLiteral("AboutItem"));

    // A click on the panel runs CmpModePanelClick, which steps the mode by the panel's colour.
    CmpModePanel = new TModeFrame(this, [this] { CmpModePanelClick(); });
    auto* panelLayout = new QVBoxLayout(CmpModePanel);
    panelLayout->setContentsMargins(12, 12, 12, 12);

    GroupBox2 = new QGroupBox(QStringLiteral("Controller Parameters"), CmpModePanel);
    GroupBox2->setFixedHeight(225);
    LimitBar = newBar(GroupBox2, 0, 100);
    ChangeLabel = new QLabel(QStringLiteral("100%"), GroupBox2);
    ParmTabs = new QTabBar(GroupBox2);
    ParmTabs->setShape(QTabBar::RoundedNorth);
    ParmTabs->setDrawBase(false);
    ParmTabs->setExpanding(false);
    ParmTabs->setUsesScrollButtons(true);
    DataRange = new TDataRange(GroupBox2);
    DataRange->PenColor = Qt::red;
    DataRange->FillColor = Qt::blue;
    DataRange->setToolTip(QString::fromLatin1(kRangeHint));
    ControllerBox = new QComboBox(GroupBox2);
    ControllerBox->setToolTip(QStringLiteral("Select MIDI Controller"));
    // The placeholder shows while the index is -1, as after Reset or for a lane with a zero status
    // byte.
    ControllerBox->setPlaceholderText(QStringLiteral("Controller"));
    for (const TControllerItem& c : kControllers)
        ControllerBox->addItem(QString::fromLatin1(c.Caption));
    ChannelBox = new QComboBox(GroupBox2);
    ChannelBox->setToolTip(QStringLiteral("Select MIDI channel"));
    ChannelBox->setPlaceholderText(QStringLiteral("MIDI Ch."));
    // Item index is channel - 1: index 0 is channel 1, and the index is what the lane stores.
    for (int i = 1; i <= 16; ++i)
        ChannelBox->addItem(QString::number(i));
    ResetBtn = new QPushButton(QStringLiteral("Reset"), GroupBox2);
    ResetBtn->setAutoDefault(false);
    DensityBar = newBar(GroupBox2, 0, 100);
    DensityLabel = new QLabel(QStringLiteral("100%"), GroupBox2);
    QuantaBar = newBar(GroupBox2, kMinQuanta, kMaxQuanta);
    // Arrow keys move 10 ticks and page keys 120; QuantaBarChange cuts any other position down to
    // a multiple of 10.
    QuantaBar->setSingleStep(10);
    QuantaBar->setPageStep(120);
    QuantaLabel = new QLabel(QString::number(kMaxQuanta), GroupBox2);

    auto* lane = new QFrame(GroupBox2);
    lane->setFrameShape(QFrame::StyledPanel);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(ControllerBox, 3);
    boxes->addWidget(ChannelBox, 1);
    boxes->addWidget(ResetBtn);
    auto* laneLayout = new QVBoxLayout(lane);
    laneLayout->setContentsMargins(4, 4, 4, 4);
    laneLayout->addWidget(DataRange, 1);
    laneLayout->addLayout(boxes);

    auto* groupLayout = new QVBoxLayout(GroupBox2);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    groupLayout->setSpacing(2);
    groupLayout->addWidget(newRow(GroupBox2, "Change Limit", LimitBar, ChangeLabel));
    groupLayout->addWidget(ParmTabs);
    groupLayout->addWidget(lane, 1);
    groupLayout->addWidget(newRow(GroupBox2, "Density", DensityBar, DensityLabel));
    groupLayout->addWidget(newRow(GroupBox2, "Time Quantise", QuantaBar, QuantaLabel));
    panelLayout->addWidget(GroupBox2);
    panelLayout->addStretch(1);

    OkayBtn = LayOutModeForm(this, MainMenu, CmpModePanel);

    // One tab per lane, named by the track.
    for (int i = 0; i < kLaneCount; ++i)
        ParmTabs->addTab(Parms ? Parms->GetVariableName(i) : QString());

    // Connected only after the tabs exist, so filling the tab bar runs no handler before the form
    // is shown.
    connect(ParmTabs, &QTabBar::currentChanged, this, [this] { ParmTabsChange(); });
    DataRange->OnRangeChange = [this](TDataRange*) { DataRangeRangeChange(); };
    DataRange->OnStartChange = [this](TDataRange*) { DataRangeStartChange(); };
    connect(LimitBar, &QSlider::valueChanged, this, [this] { LimitBarChange(); });
    connect(ControllerBox, &QComboBox::activated, this, [this] { ControllerBoxChange(); });
    connect(ChannelBox, &QComboBox::activated, this, [this] { ChannelBoxChange(); });
    connect(ResetBtn, &QPushButton::clicked, this, [this] { ResetClick(); });
    connect(DensityBar, &QSlider::valueChanged, this, [this] { DensityBarChange(); });
    connect(QuantaBar, &QSlider::valueChanged, this, [this] { QuantaBarChange(); });
    // OK closes the form instead of accepting it; every edit is already in the lane, and
    // closeEvent tells the track.
    connect(OkayBtn, &QPushButton::clicked, this, &QWidget::close);
    connect(CmpMode1, &QAction::triggered, this, [this] { SetMode(TAbstrParameters::cmReplace); });
    connect(CmpMode2, &QAction::triggered, this, [this] { SetMode(TAbstrParameters::cmMerge); });
    connect(CmpMode3, &QAction::triggered, this, [this] { SetMode(TAbstrParameters::cmArrange); });
    connect(CmpMode4, &QAction::triggered, this, [this] { SetMode(TAbstrParameters::cmOff); });
}

TTrackParmsForm::~TTrackParmsForm() = default;

TTrackParms* TTrackParmsForm::Track() const
{
    // Parms is handed back only while the base dialog still holds Parameters; once that is
    // cleared, every handler finds no track and does nothing.
    return Parameters ? Parms : nullptr;
}

TLaneRecord* TTrackParmsForm::CurrentLane() const
{
    TTrackParms* track = Track();
    // The lane index is the tab index.
    return track ? track->Lane(ParmTabs->currentIndex()) : nullptr;
}

void TTrackParmsForm::EditLane(const std::function<bool(TLaneRecord&)>& edit)
{
    TTrackParms* track = Track();
    TLaneRecord* lane = CurrentLane();
    if (!track || !lane)
        return;
    bool changed = false;
    {
        // The lock covers only the edit; MarkChanged runs after it is released.
        auto lock = track->LockSettings();
        changed = edit(*lane);
    }
    // While Loading the lambda has still written the lane; only the change mark is withheld.
    if (changed && !Loading)
        MarkChanged();
}

void TTrackParmsForm::showEvent(QShowEvent* event)
{
    TObjectDialog::showEvent(event);
    // Only a show that the program asks for reloads the form; a spontaneous one from the window
    // system leaves the controls as they are.
    if (!event->spontaneous())
        FormShow();
}

void TTrackParmsForm::FormShow()
{
    TTrackParms* track = Track();
    if (!track)
        return;
    Loading = true;
    resize(width(), GroupBox2->height() + kBelowGroup);
    ShowMode(track->GetCompositionMode());
    // Loads the current lane with Loading already set, which ParmTabsChange keeps.
    ParmTabsChange();
    Loading = false;
}

// Showing a lane moves the bars as a user would; that is no edit.
void TTrackParmsForm::ParmTabsChange()
{
    TTrackParms* track = Track();
    TLaneRecord* lane = CurrentLane();
    if (!track || !lane)
        return;
    TLaneRecord shown;
    {
        auto lock = track->LockSettings();
        shown = *lane;
    }
    // The previous Loading is restored at the end, so a call from FormShow leaves it raised for
    // FormShow to clear.
    const bool loading = Loading;
    Loading = true;
    DataRange->Min = shown.Minimum;
    DataRange->Max = shown.Maximum;
    DataRange->Low = shown.DefaultLow;
    DataRange->High = shown.DefaultHigh;
    DataRange->Start = shown.DefaultStart;
    DataRange->Quanta = shown.Step;
    DataRange->Reload();
    // When the value moves, setValue emits valueChanged, so LimitBarChange runs and also writes
    // the shown value into SetChangeLimit and ChangeLimit; Loading only stops the change mark.
    LimitBar->setValue(shown.DefaultChangeLimit);
    ChangeLabel->setText(QString::number(LimitBar->value()) + QLatin1Char('%'));
    // A zero status byte means no controller is set, and both boxes are blanked.
    if (shown.StatusByte != 0) {
        ControllerBox->setCurrentIndex(shown.ControllerIndex >= 0 && shown.ControllerIndex < kControllerCount
                                           ? shown.ControllerIndex
                                           : -1);
        // Only the low four bits pick the channel: Channel 0x13 shows index 3, the item "4".
        ChannelBox->setCurrentIndex(shown.Channel & 0x0F);
    } else {
        ControllerBox->setCurrentIndex(-1);
        ChannelBox->setCurrentIndex(-1);
    }
    DensityBar->setValue(shown.Density);
    DensityLabel->setText(QString::number(DensityBar->value()) + QLatin1Char('%'));
    // A stored step within the bar's range that is not a multiple of 10 is cut by QuantaBarChange
    // and written back, so 125 becomes 120 in the lane.
    QuantaBar->setValue(shown.Quanta);
    QuantaLabel->setText(QString::number(QuantaBar->value()));
    Loading = loading;
}

void TTrackParmsForm::DataRangeRangeChange()
{
    const int high = DataRange->High;
    const int low = DataRange->Low;
    EditLane([&](TLaneRecord& v) {
        // High and low each go to three fields: the Set value, the default kept for the reset
        // before a run, and the current value.
        bool changed = assign(v.SetHigh, high) | assign(v.DefaultHigh, high) | assign(v.High, high);
        changed |= assign(v.SetLow, low) | assign(v.DefaultLow, low) | assign(v.Low, low);
        return changed;
    });
}

void TTrackParmsForm::DataRangeStartChange()
{
    const int start = DataRange->Start;
    // Only the Set and Default start fields are written.
    EditLane([&](TLaneRecord& v) { return assign(v.SetStart, start) | assign(v.DefaultStart, start); });
}

void TTrackParmsForm::LimitBarChange()
{
    const int p = LimitBar->value();
    ChangeLabel->setText(QString::number(p) + QLatin1Char('%'));
    EditLane([&](TLaneRecord& v) {
        return assign(v.SetChangeLimit, p) | assign(v.DefaultChangeLimit, p) | assign(v.ChangeLimit, p);
    });
}

void TTrackParmsForm::ControllerBoxChange()
{
    const int item = ControllerBox->currentIndex();
    if (item < 0)
        return;
    const bool noChannel = ChannelBox->currentIndex() < 0;
    // A controller needs a channel: with none shown, channel 1 (index 0) is selected and stored as
    // 0; setCurrentIndex fires no activated signal, so ChannelBoxChange does not run.
    if (noChannel)
        ChannelBox->setCurrentIndex(0);
    EditLane([&](TLaneRecord& v) {
        // A copy taken before SetController lets the four fields it may touch be compared
        // afterwards; only those decide the change mark.
        const TLaneRecord before = v;
        if (noChannel)
            v.Channel = 0;
        TTrackParms::SetController(v, item);
        return before.Channel != v.Channel || before.ControllerIndex != v.ControllerIndex ||
               before.StatusByte != v.StatusByte || before.ControllerNumber != v.ControllerNumber;
    });
}

void TTrackParmsForm::ChannelBoxChange()
{
    const int channel = ChannelBox->currentIndex();
    if (channel < 0)
        return;
    // Index 0..15 is stored as the channel byte.
    EditLane([&](TLaneRecord& v) { return assign(v.Channel, uint8_t(channel)); });
}

void TTrackParmsForm::ResetClick()
{
    ControllerBox->setCurrentIndex(-1);
    ChannelBox->setCurrentIndex(-1);
    // StatusByte 0 is what ParmTabsChange reads as no controller; the channel byte is kept, but
    // with the channel box blank, the next controller choice stores channel 0 unless a channel is
    // picked first.
    EditLane([](TLaneRecord& v) { return assign(v.ControllerIndex, -1) | assign(v.StatusByte, uint8_t(0)); });
}

void TTrackParmsForm::DensityBarChange()
{
    const int p = DensityBar->value();
    DensityLabel->setText(QString::number(p) + QLatin1Char('%'));
    // The bar's 0..100 is stored as int16_t.
    EditLane([&](TLaneRecord& v) { return assign(v.Density, int16_t(p)); });
}

// The grid is in tens of ticks: a position between is cut down to one.
void TTrackParmsForm::QuantaBarChange()
{
    // Example: a drag to 127 gives 120; the setValue below re-enters with 120, which labels and
    // stores it, and this outer call stops.
    const int p = QuantaBar->value() / 10 * 10;
    if (p != QuantaBar->value()) {
        QuantaBar->setValue(p);  // runs this handler again with p
        return;
    }
    QuantaLabel->setText(QString::number(p));
    EditLane([&](TLaneRecord& v) { return assign(v.Quanta, int16_t(p)); });
}

QColor TTrackParmsForm::PanelColor() const
{
    return CmpModePanel->Colour();
}

void TTrackParmsForm::ShowMode(int mode)
{
    QAction* const items[4] = {CmpMode1, CmpMode2, CmpMode3, CmpMode4};
    // Only modes 1 to 4 are shown; any other value leaves the menu ticks and the panel colour as
    // they were.
    if (mode < 1 || mode > 4)
        return;
    // Item i is ticked for mode i + 1 and the rest are cleared, so the four items act as one
    // choice.
    for (int i = 0; i < 4; ++i)
        items[i]->setChecked(i == mode - 1);
    CmpModePanel->SetColour(TDOPanel::ModeColor(mode));
}

// A mode the track refuses leaves it as it was; the form shows what it took.
void TTrackParmsForm::SetMode(int mode)
{
    TTrackParms* track = Track();
    if (!track)
        return;
    // The earlier mode is kept so that the change mark depends on the mode the track ends with,
    // not on the request.
    const int old = track->GetCompositionMode();
    const int taken = track->SetCompositionMode(TAbstrParameters::CompMode(mode));
    // A refused Arrange request sets the track to Off: a merging track that refuses Arrange ends
    // Off and is marked changed.
    if (mode == TAbstrParameters::cmArrange && taken != mode) {
        track->SetCompositionMode(TAbstrParameters::cmOff);
        ShowMode(TAbstrParameters::cmOff);
    } else {
        ShowMode(taken);
    }
    if (track->GetCompositionMode() != old)
        MarkChanged();
}

// The panel steps by its colour: erase, merge, ignore and back to erase; a
// yellow (arrange) panel stays.
void TTrackParmsForm::CmpModePanelClick()
{
    // The step is read from the panel's colour, which ShowMode last painted, not from the track.
    const QColor colour = PanelColor();
    if (colour == TDOPanel::ModeColor(TAbstrParameters::cmReplace))
        SetMode(TAbstrParameters::cmMerge);
    else if (colour == TDOPanel::ModeColor(TAbstrParameters::cmMerge))
        SetMode(TAbstrParameters::cmOff);
    else if (colour == TDOPanel::ModeColor(TAbstrParameters::cmOff))
        SetMode(TAbstrParameters::cmReplace);
}

void TTrackParmsForm::closeEvent(QCloseEvent* event)
{
    // The track is told only while the form is still attached to it, and before the base close
    // handling.
    if (TTrackParms* track = Track())
        track->EditorClosed(this);
    TObjectDialog::closeEvent(event);
}

}  // namespace kvcontrollers
