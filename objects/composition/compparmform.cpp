/*
 * A non-modal dialog that edits a TCompParms's length, meter, key, tonality, mode, base duration
 * and metric threshold. Every control handler writes through Edit, which runs the change under the
 * settings lock and then marks the object changed unless Loading is set. FormShow copies the
 * settings into the controls with Loading set, so the handlers it sets off write the values back
 * without marking a change. Meter and key changes also rebuild the parameters' Label from the
 * meter caption, a gap and the key text. Closing tells the main form about the owner and hands the
 * form back to the parameters through EditorClosed.
 */
#include "compparmform.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "compcontrols.h"
#include "compparms.h"
#include "kvalgoform.h"
#include "kvwindowmessages.h"

namespace kvcomp {

namespace {

const char* const kAboutText = "Composition Component v5.0";
// These are the length bar's range in measures and the range of beats per measure, which both the
// up/down buttons and the edit keep within 1 to 32.
constexpr int kMinMeasures = 2;
constexpr int kMaxMeasures = 3000;
constexpr int kMinBeats = 1;
constexpr int kMaxBeats = 32;
constexpr int kDefaultBeats = 4;

}  // namespace

TCompParmForm::TCompParmForm(TCompParms* parms) : TObjectDialog(nullptr, parms), Parms(parms)
{
    setWindowTitle(QStringLiteral("Composition Base Parameters"));
    setModal(false);

    MainMenu = new QMenuBar(this);
    kvplugin::AddHelpAndAbout(MainMenu, parms, QString::fromLatin1(kAboutText));
    // Both actions are looked up by object name among what AddHelpAndAbout added; either pointer
    // is null if no action has that name.
    Help1 = MainMenu->findChild<QAction*>(QStringLiteral("HelpItem"));
    About1 = MainMenu->findChild<QAction*>(QStringLiteral("AboutItem"));

    Pages = new QTabWidget(this);
    auto* basic = new QWidget(Pages);
    auto* advanced = new QWidget(Pages);
    Pages->addTab(basic, QStringLiteral("Basic Settings"));
    Pages->addTab(advanced, QStringLiteral("Advanced Settings"));

    auto* length = new QGroupBox(QStringLiteral("Composition Length"), basic);
    LengthBar = new QSlider(Qt::Horizontal, length);
    LengthBar->setRange(kMinMeasures, kMaxMeasures);
    LengthBar->setPageStep(24);
    LengthLabel = new QLabel(length);
    LengthLabel->setMinimumWidth(40);
    auto* lengthLayout = new QHBoxLayout(length);
    lengthLayout->addWidget(LengthBar, 1);
    lengthLayout->addWidget(LengthLabel);

    auto* meter = new QGroupBox(QStringLiteral("Time Signature"), basic);
    BeatsEdit = new QLineEdit(QString::number(kDefaultBeats), meter);
    BeatsEdit->setMaximumWidth(40);
    BeatsUp = new QToolButton(meter);
    BeatsUp->setArrowType(Qt::UpArrow);
    BeatsDown = new QToolButton(meter);
    BeatsDown->setArrowType(Qt::DownArrow);
    BeatButton = new TDurationButton(meter, kBeatUnits, kBeatUnitCount, kQuarterBeatImage, true);
    MeterLabel = new QLabel(QStringLiteral("4/4"), meter);
    QFont big = MeterLabel->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    MeterLabel->setFont(big);
    auto* meterGrid = new QGridLayout(meter);
    meterGrid->addWidget(new QLabel(QStringLiteral("Beats per Measure:"), meter), 0, 0);
    auto* upDown = new QVBoxLayout;
    upDown->setSpacing(0);
    upDown->addWidget(BeatsUp);
    upDown->addWidget(BeatsDown);
    auto* beats = new QHBoxLayout;
    beats->addWidget(BeatsEdit);
    beats->addLayout(upDown);
    beats->addStretch(1);
    meterGrid->addLayout(beats, 0, 1);
    meterGrid->addWidget(new QLabel(QStringLiteral("Beat:"), meter), 1, 0);
    meterGrid->addWidget(BeatButton, 1, 1, Qt::AlignLeft);
    meterGrid->addWidget(MeterLabel, 0, 2, 2, 1, Qt::AlignCenter);

    // The key and threshold groups are plain structs whose widgets are parented to the pages, so
    // the unique pointers own only the structs.
    Keys = std::make_unique<TKeyGroup>(basic);

    auto* base = new QGroupBox(QStringLiteral("Base Duration Unit"), basic);
    BaseButton = new TDurationButton(base, kBaseDurations, kBaseDurationCount, kQuarterNoteImage, false);
    BaseButton->setToolTip(QStringLiteral("Basic Quantise Unit"));
    auto* baseLayout = new QHBoxLayout(base);
    baseLayout->addWidget(BaseButton);
    baseLayout->addStretch(1);

    auto* basicLayout = new QGridLayout(basic);
    basicLayout->addWidget(length, 0, 0, 1, 2);
    basicLayout->addWidget(meter, 1, 0);
    basicLayout->addWidget(Keys->Group, 1, 1);
    basicLayout->addWidget(base, 2, 0);
    basicLayout->setRowStretch(3, 1);

    Threshold = std::make_unique<TThresholdGroup>(advanced);
    auto* advancedLayout = new QVBoxLayout(advanced);
    advancedLayout->addWidget(Threshold->Group);
    advancedLayout->addStretch(1);

    OkayBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkayBtn->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(OkayBtn);
    bottom->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu);
    layout->addWidget(Pages, 1);
    layout->addLayout(bottom);

    connect(LengthBar, &QSlider::valueChanged, this, [this] { LengthBarChange(); });
    connect(BeatsEdit, &QLineEdit::textEdited, this, [this] { BeatsEditChange(); });
    connect(BeatsUp, &QToolButton::clicked, this, [this] { BeatsUpDownClick(1); });
    connect(BeatsDown, &QToolButton::clicked, this, [this] { BeatsUpDownClick(-1); });
    // The duration buttons report the chosen value in ticks through callbacks rather than signals.
    BeatButton->OnChoose = [this](int ticks) { BeatUnitClick(ticks); };
    connect(Keys->MajorBox, &QComboBox::activated, this, [this] { MajorBoxChange(); });
    connect(Keys->MinorBox, &QComboBox::activated, this, [this] { MinorBoxChange(); });
    connect(Keys->Major, &QRadioButton::clicked, this, [this] { MajorClick(); });
    connect(Keys->Minor, &QRadioButton::clicked, this, [this] { MinorClick(); });
    connect(Keys->Atonal, &QRadioButton::clicked, this, [this] { AtonalClick(); });
    connect(Keys->ModeBox, &QComboBox::activated, this, [this] { ModeBoxChange(); });
    BaseButton->OnChoose = [this](int ticks) { BaseDurationClick(ticks); };
    connect(Threshold->Bar, &QSlider::valueChanged, this, [this] { ThresholdBarChange(); });
    connect(OkayBtn, &QPushButton::clicked, this, &QWidget::close);
}

TCompParmForm::~TCompParmForm() = default;

TCompParms* TCompParmForm::Comp() const
{
    // Returns null once the dialog's Parameters is null, which turns every handler into a no-op.
    return Parameters ? Parms : nullptr;
}

void TCompParmForm::Edit(const std::function<void(TCompParms&)>& edit)
{
    TCompParms* comp = Comp();
    if (!comp)
        return;
    {
        // The lock covers only the change itself and is released before MarkChanged.
        auto lock = comp->LockSettings();
        edit(*comp);
    }
    if (!Loading)
        MarkChanged();
}

void TCompParmForm::showEvent(QShowEvent* event)
{
    TObjectDialog::showEvent(event);
    // Only shows that the program asks for reload the controls. A spontaneous show, such as the
    // window system restoring the window, keeps what the form already displays.
    if (!event->spontaneous())
        FormShow();
}

void TCompParmForm::FormShow()
{
    TCompParms* comp = Comp();
    if (!comp)
        return;
    Loading = true;
    int8_t key, tonality, mode;
    float threshold;
    {
        // The values are copied out under the lock and used after it is released, because the
        // tonality handlers below take the lock again through Edit.
        auto lock = comp->LockSettings();
        key = comp->KeySignature;
        tonality = comp->Tonality;
        mode = comp->Mode;
        threshold = comp->MetricThreshold;
    }
    // Both boxes get the same key index. A key outside 0 to 14 leaves both boxes on the atonal
    // placeholder, and a mode outside 0 to 6 leaves no mode chosen.
    Keys->MajorBox->setCurrentIndex(key >= 0 && key <= 14 ? key : -1);
    Keys->MinorBox->setCurrentIndex(key >= 0 && key <= 14 ? key : -1);
    Keys->ModeBox->setCurrentIndex(mode >= 0 && mode <= 6 ? mode : -1);
    // When the bar's value changes, moving it runs ThresholdBarChange, which stores the threshold
    // cut to hundredths; for example, 0.257 is stored back as 0.25.
    Threshold->Show(threshold);
    // The tonality's button runs its handler, as a click does.
    if (tonality == 0) {
        Keys->Major->setChecked(true);
        MajorClick();
    } else if (tonality == 1) {
        Keys->Minor->setChecked(true);
        MinorClick();
    } else {
        Keys->Atonal->setChecked(true);
        AtonalClick();
    }
    // Length and meter are shown only for parameters with an owner. When the value differs,
    // setting the bar runs LengthBarChange, which stores the bar's value, kept within 2 to 3000,
    // and recomputes the length.
    if (comp->GetOwner()) {
        LengthBar->setValue(comp->Measures);
        LengthLabel->setText(QString::number(LengthBar->value()));
        // BeatsPosition is the count the up/down buttons step from; a beat count outside 1 to 32
        // is shown clamped.
        BeatsPosition = std::clamp(int(comp->BeatsPerMeasure), kMinBeats, kMaxBeats);
        BeatsEdit->setText(QString::number(BeatsPosition));
        BeatButton->ShowValue(comp->TicksPerBeat);
        ShowMeter();
        BaseButton->ShowValue(comp->BaseDuration);
    }
    Loading = false;
}

void TCompParmForm::LengthBarChange()
{
    const int measures = LengthBar->value();
    LengthLabel->setText(QString::number(measures));
    Edit([&](TCompParms& c) {
        c.Measures = measures;
        c.RecomputeLength();
    });
}

// Typing only checks the text; the meter changes with the up/down.
void TCompParmForm::BeatsEditChange()
{
    bool number = false;
    // Typed text is only corrected in place: "40" becomes 32, "0" becomes 1, and empty or
    // non-numeric text becomes 4. textEdited fires only on user edits, so these setText calls do
    // not re-enter. BeatsPosition and the parameters stay unchanged, so with 4 stored and 9 typed,
    // the next up click gives 5.
    const int value = BeatsEdit->text().toInt(&number);
    if (!number)
        BeatsEdit->setText(QString::number(kDefaultBeats));
    else if (value > kMaxBeats)
        BeatsEdit->setText(QString::number(kMaxBeats));
    else if (value < kMinBeats)
        BeatsEdit->setText(QString::number(kMinBeats));
}

void TCompParmForm::BeatsUpDownClick(int step)
{
    // The count is clamped, so at 32 an up click still stores 32 and rebuilds the label.
    BeatsPosition = std::clamp(BeatsPosition + step, kMinBeats, kMaxBeats);
    BeatsEdit->setText(QString::number(BeatsPosition));
    const int beats = BeatsPosition;
    Edit([&](TCompParms& c) {
        c.BeatsPerMeasure = beats;
        c.RecomputeLength();
    });
    ShowMeter();
    RebuildMeterLabel();
}

void TCompParmForm::BeatUnitClick(int ticks)
{
    Edit([&](TCompParms& c) {
        c.TicksPerBeat = ticks;
        c.RecomputeLength();
    });
    ShowMeter();
    RebuildMeterLabel();
}

QString TCompParmForm::MeterCaption() const
{
    TCompParms* comp = Comp();
    if (!comp)
        return QString();
    // The caption is the beats over the note value that BeatNoteValue gives for the beat's ticks,
    // for example "3/4".
    return QStringLiteral("%1/%2").arg(comp->BeatsPerMeasure).arg(TCompParms::BeatNoteValue(comp->TicksPerBeat));
}

void TCompParmForm::ShowMeter()
{
    MeterLabel->setText(MeterCaption());
}

void TCompParmForm::SetLabel(const QString& keyText)
{
    // For example, "3/4", then six blanks, then "G  Major  (1 #)".
    const QString label = MeterCaption() + QLatin1String(kLabelGap) + keyText;
    Edit([&](TCompParms& c) { c.Label = label; });
}

void TCompParmForm::RebuildMeterLabel()
{
    // In minor, the minor box's text stands alone. Otherwise the label uses the major-side text
    // with any mode, or the atonal text when no key is chosen.
    if (Keys->Minor->isChecked())
        SetLabel(Keys->MinorBox->currentText());
    else
        SetLabel(Keys->MajorKeyWithMode());
}

void TCompParmForm::MajorBoxChange()
{
    const int key = Keys->MajorBox->currentIndex();
    // A box with nothing chosen stores nothing.
    if (key < 0)
        return;
    // Choosing a major key while atonal makes the composition major. setChecked emits no clicked
    // signal, so MajorClick does not run and the chosen key stays.
    const bool atonal = Keys->Atonal->isChecked();
    Edit([&](TCompParms& c) {
        c.KeySignature = int8_t(key);
        if (atonal)
            c.Tonality = 0;
    });
    if (atonal)
        Keys->Major->setChecked(true);
    SetLabel(Keys->MajorKeyWithMode());
}

void TCompParmForm::MinorBoxChange()
{
    const int key = Keys->MinorBox->currentIndex();
    if (key < 0)
        return;
    Edit([&](TCompParms& c) { c.KeySignature = int8_t(key); });
    SetLabel(Keys->MinorBox->currentText());
}

// The tonality and the shown box change; the key only with a choice in a box.
void TCompParmForm::MajorClick()
{
    Edit([](TCompParms& c) { c.Tonality = 0; });
    const int key = Keys->MinorBox->currentIndex();
    // The minor box's index carries over, so E minor (index 1) becomes G Major. With no key
    // chosen, the box shows C Major, index 0.
    Keys->MajorBox->setCurrentIndex(key >= 0 ? key : 0);
    Keys->ShowMajor();
    SetLabel(Keys->MajorKeyWithMode());
}

void TCompParmForm::MinorClick()
{
    Edit([](TCompParms& c) { c.Tonality = 1; });
    const int key = Keys->MajorBox->currentIndex();
    // The major box's index carries over the same way, so G Major (index 1) becomes E minor.
    Keys->MinorBox->setCurrentIndex(key >= 0 ? key : 0);
    Keys->ShowMinor();
    // With the minor box now shown, MajorKeyWithMode yields the minor box's text plus any chosen
    // mode.
    SetLabel(Keys->MajorKeyWithMode());
}

void TCompParmForm::AtonalClick()
{
    Edit([](TCompParms& c) {
        c.KeySignature = -1;
        c.Tonality = -1;
        c.Mode = -1;
    });
    Keys->ShowAtonal();
    SetLabel(QString::fromLatin1(kAtonalText));
}

void TCompParmForm::ModeBoxChange()
{
    const int mode = Keys->ModeBox->currentIndex();
    if (mode < 0)
        return;
    // A mode chosen while atonal first makes the composition major through MajorClick, whose label
    // already reads the new mode from the box.
    if (Keys->Atonal->isChecked()) {
        Keys->Major->setChecked(true);
        MajorClick();
    }
    Edit([&](TCompParms& c) { c.Mode = int8_t(mode); });
}

void TCompParmForm::BaseDurationClick(int ticks)
{
    Edit([&](TCompParms& c) { c.BaseDuration = ticks; });
}

void TCompParmForm::ThresholdBarChange()
{
    const float threshold = Threshold->BarMoved();
    Edit([&](TCompParms& c) { c.MetricThreshold = threshold; });
}

void TCompParmForm::closeEvent(QCloseEvent* event)
{
    if (TCompParms* comp = Comp()) {
        // The main form is told, with the owner's pointer, before the parameters learn that this
        // editor closed; the base class then closes the window.
        kvSendMessage(kvMainForm(), WM_OBJECTCHANGED, intptr_t(comp->GetOwner()), 0);
        comp->EditorClosed(this);
    }
    TObjectDialog::closeEvent(event);
}

}  // namespace kvcomp
