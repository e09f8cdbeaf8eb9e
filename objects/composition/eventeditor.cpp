/*
 * Builds a three-tab modal dialog over one composition section and keeps the section and the
 * controls in step. The constructor lays out the Setup, Tempo and Metrics pages and connects each
 * control to a handler. It then calls FormShow, which copies the section under the settings lock
 * and loads the controls while Loading is set. Each handler writes through Edit, which holds the
 * same lock during the write, and after a tempo or key change SetLabel rebuilds the section's
 * label from the start tempo and the key text. Handlers also call one another: a mode or major-box
 * choice on an atonal section first runs MajorClick.
 */
#include "eventeditor.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "abstrmusicobject.h"
#include "compcontrols.h"
#include "compparms.h"
#include "kvalgoform.h"

namespace kvcomp {

namespace {

// Slider bounds for both tempo bars; a section tempo outside 40..240 is shown clamped to the
// nearest bound by QSlider.
constexpr int kMinTempo = 40;
constexpr int kMaxTempo = 240;
// Captions of the three curve buttons; button i is stored as tempo curve i + 1, which leaves 0 for
// a constant tempo.
const char* const kCurveCaptions[3] = {"Linear", "Exponential", "Logarithmic"};

QSlider* tempoBar(QWidget* parent)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setRange(kMinTempo, kMaxTempo);
    // Starts at 120 to match the initial "120 bpm" labels until FormShow loads the section.
    bar->setValue(120);
    return bar;
}

QString bpm(int tempo)
{
    // For example 96 gives "96 bpm"; the same text heads every label that SetLabel builds.
    return QString::number(tempo) + QStringLiteral(" bpm");
}

}  // namespace

TEventEditor::TEventEditor(const TCompParms* parms, TCompEvent* section)
    : QDialog(nullptr), Parms(parms), Section(section)
{
    setWindowTitle(QStringLiteral("Composition Event Editor"));

    Pages = new QTabWidget(this);
    auto* setup = new QWidget(Pages);
    auto* tempo = new QWidget(Pages);
    auto* metrics = new QWidget(Pages);
    Pages->addTab(setup, QStringLiteral("Setup"));
    Pages->addTab(tempo, QStringLiteral("Tempo"));
    Pages->addTab(metrics, QStringLiteral("Metrics"));

    auto* base = new QGroupBox(QStringLiteral("Base Duration Unit"), setup);
    BaseButton = new TDurationButton(base, kBaseDurations, kBaseDurationCount, kQuarterNoteImage, false);
    BaseButton->setToolTip(QStringLiteral("Basic Quantise Unit"));
    auto* baseLayout = new QHBoxLayout(base);
    baseLayout->addWidget(BaseButton);
    baseLayout->addStretch(1);
    auto* colour = new QGroupBox(QStringLiteral("Color"), setup);
    ColorSwatch = new kvplugin::TColorPanel(colour);
    ColorSwatch->setFixedSize(40, 25);
    auto* colourLayout = new QHBoxLayout(colour);
    colourLayout->addWidget(ColorSwatch);
    colourLayout->addStretch(1);
    Keys = std::make_unique<TKeyGroup>(setup);
    auto* setupLayout = new QGridLayout(setup);
    setupLayout->addWidget(base, 0, 0);
    setupLayout->addWidget(colour, 1, 0);
    setupLayout->addWidget(Keys->Group, 0, 1, 2, 1);
    setupLayout->setRowStretch(2, 1);

    auto* curves = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        CurveButtons[i] = new QToolButton(tempo);
        CurveButtons[i]->setText(QString::fromLatin1(kCurveCaptions[i]));
        CurveButtons[i]->setCheckable(true);
        curves->addWidget(CurveButtons[i]);
        // i is captured by value so each button reports its own tag, 1 to 3.
        connect(CurveButtons[i], &QToolButton::clicked, this, [this, i] { CurveClick(i + 1); });
    }
    curves->addStretch(1);
    auto* start = new QGroupBox(QStringLiteral("Start Tempo"), tempo);
    StartBar = tempoBar(start);
    StartLabel = new QLabel(bpm(120), start);
    StartLabel->setAlignment(Qt::AlignCenter);
    auto* startLayout = new QVBoxLayout(start);
    startLayout->addWidget(StartBar);
    startLayout->addWidget(StartLabel);
    auto* end = new QGroupBox(QStringLiteral("End Tempo"), tempo);
    EndBar = tempoBar(end);
    EndLabel = new QLabel(bpm(120), end);
    EndLabel->setAlignment(Qt::AlignCenter);
    auto* endLayout = new QVBoxLayout(end);
    endLayout->addWidget(EndBar);
    endLayout->addWidget(EndLabel);
    auto* tempoLayout = new QVBoxLayout(tempo);
    tempoLayout->addLayout(curves);
    tempoLayout->addWidget(start);
    tempoLayout->addWidget(end);
    tempoLayout->addStretch(1);

    Threshold = std::make_unique<TThresholdGroup>(metrics);
    auto* metricsLayout = new QVBoxLayout(metrics);
    metricsLayout->addWidget(Threshold->Group);
    metricsLayout->addStretch(1);

    OkayBtn = new QPushButton(QStringLiteral("OK"), this);
    OkayBtn->setDefault(true);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(OkayBtn);
    bottom->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages, 1);
    layout->addLayout(bottom);

    // The duration button reports a choice in ticks through its OnChoose callback; the other
    // controls use Qt signals.
    BaseButton->OnChoose = [this](int ticks) { BaseDurationClick(ticks); };
    connect(ColorSwatch, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t c) { ColorChosen(c); });
    connect(StartBar, &QSlider::valueChanged, this, [this] { StartBarChange(); });
    connect(EndBar, &QSlider::valueChanged, this, [this] { EndBarChange(); });
    // activated fires only on a user's choice, so the setCurrentIndex calls in FormShow and in the
    // handlers run none of these box handlers.
    connect(Keys->MajorBox, &QComboBox::activated, this, [this] { MajorBoxChange(); });
    connect(Keys->MinorBox, &QComboBox::activated, this, [this] { MinorBoxChange(); });
    // clicked fires only on user clicks; code that ticks a radio button with setChecked must call
    // the matching handler itself, as MajorBoxChange and ModeBoxChange do.
    connect(Keys->Major, &QRadioButton::clicked, this, [this] { MajorClick(); });
    connect(Keys->Minor, &QRadioButton::clicked, this, [this] { MinorClick(); });
    connect(Keys->Atonal, &QRadioButton::clicked, this, [this] { AtonalClick(); });
    connect(Keys->ModeBox, &QComboBox::activated, this, [this] { ModeBoxChange(); });
    connect(Threshold->Bar, &QSlider::valueChanged, this, [this] { ThresholdBarChange(); });
    connect(OkayBtn, &QPushButton::clicked, this, &QDialog::accept);

    // Runs after every connection exists; the slider moves it makes do reach the handlers, but
    // Edit ignores them through Loading.
    FormShow();
}

TEventEditor::~TEventEditor() = default;

void TEventEditor::Edit(const std::function<void(TCompEvent&)>& edit)
{
    // Nothing is written without a section, or while FormShow loads the controls, whose slider
    // moves would otherwise write the shown values back.
    if (!Section || Loading)
        return;
    {
        // The lock lives only for this block, so it is released before the composition is marked
        // changed.
        auto lock = Parms->LockSettings();
        edit(*Section);
    }
    MarkCompositionChanged(Parms->GetOwner());
}

void TEventEditor::FormShow()
{
    if (!Section)
        return;
    // The widgets are filled from a copy taken under the lock, so the lock is not held while they
    // are set.
    TCompEvent shown;
    {
        auto lock = Parms->LockSettings();
        shown = *Section;
    }
    Loading = true;
    // setValue clamps to 40..240 and the label reads the bar, not the section: a StartTempo of 300
    // shows "240 bpm" while the section keeps 300.
    StartBar->setValue(shown.StartTempo);
    StartLabel->setText(bpm(StartBar->value()));
    EndBar->setValue(shown.EndTempo);
    EndLabel->setText(bpm(EndBar->value()));
    // Keys outside 0..14 become index -1, leaving both boxes blank; a valid key is shown in both
    // boxes at the same index.
    const int key = shown.KeySignature >= 0 && shown.KeySignature <= 14 ? shown.KeySignature : -1;
    Keys->MajorBox->setCurrentIndex(key);
    Keys->MinorBox->setCurrentIndex(key);
    // Modes outside 0..6 leave the mode box blank.
    Keys->ModeBox->setCurrentIndex(shown.Mode >= 0 && shown.Mode <= 6 ? shown.Mode : -1);
    Threshold->Show(shown.MetricThreshold);
    ColorSwatch->SetColor(shown.Color);
    BaseButton->ShowValue(shown.BaseDuration);
    // A TempoCurve of 0, or any value outside 1..3, leaves every curve button up.
    for (int i = 0; i < 3; ++i)
        CurveButtons[i]->setChecked(shown.TempoCurve == i + 1);
    Loading = false;
    // The tonality's button, as a click would choose it; the section already
    // holds what it shows.
    QRadioButton* tonality = shown.Tonality == 0 ? Keys->Major : shown.Tonality == 1 ? Keys->Minor : Keys->Atonal;
    tonality->setChecked(true);
    // Any tonality other than 1, atonal included, shows the major box here.
    if (shown.Tonality == 1)
        Keys->ShowMinor();
    else
        Keys->ShowMajor();
}

void TEventEditor::BaseDurationClick(int ticks)
{
    Edit([&](TCompEvent& s) { s.BaseDuration = ticks; });
}

void TEventEditor::ColorChosen(int32_t colour)
{
    Edit([&](TCompEvent& s) { s.Color = colour; });
}

QString TEventEditor::TempoText() const
{
    return bpm(StartBar->value());
}

void TEventEditor::SetLabel(const QString& keyText)
{
    // The label is always the start tempo text, kLabelGap, then the key text; the end tempo never
    // appears in it.
    const QString label = TempoText() + QLatin1String(kLabelGap) + keyText;
    Edit([&](TCompEvent& s) { s.Label = label; });
}

void TEventEditor::MajorLabel()
{
    SetLabel(Keys->MajorKeyWithMode());
}

void TEventEditor::MinorLabel()
{
    SetLabel(Keys->MinorBox->currentText());
}

// The label follows the new tempo by the section's own tonality.
void TEventEditor::StartBarChange()
{
    const int tempo = StartBar->value();
    StartLabel->setText(bpm(tempo));
    // Stays -1 when Edit runs nothing (no section, or loading), which would send the label to the
    // atonal branch.
    int8_t tonality = -1;
    // The tonality is read inside the same locked write, so the label follows the section that
    // took the tempo.
    Edit([&](TCompEvent& s) {
        s.StartTempo = int16_t(tempo);
        tonality = s.Tonality;
    });
    // No label is rebuilt while loading; the stored label stays as FormShow found it.
    if (Loading)
        return;
    if (tonality == 1)
        MinorLabel();
    else if (tonality == 0)
        MajorLabel();
    else
        SetLabel(QString::fromLatin1(kAtonalText));
}

void TEventEditor::EndBarChange()
{
    const int tempo = EndBar->value();
    EndLabel->setText(bpm(tempo));
    // The end tempo is not part of the label, so no label is rebuilt here.
    Edit([&](TCompEvent& s) { s.EndTempo = int16_t(tempo); });
}

// One of the three, or none: releasing the pressed one makes the tempo
// constant.
void TEventEditor::CurveClick(int tag)
{
    // clicked is emitted after a checkable button has toggled, so this is the new state.
    const bool pressed = CurveButtons[tag - 1]->isChecked();
    for (int i = 0; i < 3; ++i)
        if (i != tag - 1)
            CurveButtons[i]->setChecked(false);
    // Example: pressing Exponential (tag 2) stores 2; pressing it again releases it and stores 0.
    Edit([&](TCompEvent& s) { s.TempoCurve = int16_t(pressed ? tag : 0); });
}

void TEventEditor::MajorBoxChange()
{
    const int key = Keys->MajorBox->currentIndex();
    if (key < 0)
        return;
    // A box choice on an atonal section first makes it major; setChecked emits no clicked signal,
    // hence the direct MajorClick call.
    if (Keys->Atonal->isChecked()) {
        Keys->Major->setChecked(true);
        MajorClick();
    }
    // The mode is -1 when the mode box is blank and is stored that way.
    const int mode = Keys->ModeBox->currentIndex();
    Edit([&](TCompEvent& s) {
        s.KeySignature = int8_t(key);
        s.Mode = int8_t(mode);
    });
    MajorLabel();
}

void TEventEditor::MinorBoxChange()
{
    const int key = Keys->MinorBox->currentIndex();
    if (key < 0)
        return;
    // A minor key carries no mode, so the mode box is cleared along with the stored mode.
    Keys->ModeBox->setCurrentIndex(-1);
    Edit([&](TCompEvent& s) {
        s.KeySignature = int8_t(key);
        s.Mode = -1;
    });
    MinorLabel();
}

// The tonality and the shown box change; the key only with a choice in a box.
void TEventEditor::MajorClick()
{
    Edit([](TCompEvent& s) { s.Tonality = 0; });
    // The minor box's key is carried over when coming from minor or when the major box is blank;
    // with neither box set, index 0 is used.
    if (Keys->MinorShown() || Keys->MajorBox->currentIndex() < 0) {
        const int key = Keys->MinorBox->currentIndex();
        Keys->MajorBox->setCurrentIndex(key >= 0 ? key : 0);
    }
    Keys->ShowMajor();
    MajorLabel();
}

// Minor also takes the minor box's key, as a choice in that box does.
void TEventEditor::MinorClick()
{
    Edit([](TCompEvent& s) { s.Tonality = 1; });
    // Mirrors MajorClick: the major box's key, or index 0, is carried into the minor box.
    if (!Keys->MinorShown() || Keys->MinorBox->currentIndex() < 0) {
        const int key = Keys->MajorBox->currentIndex();
        Keys->MinorBox->setCurrentIndex(key >= 0 ? key : 0);
    }
    Keys->ShowMinor();
    // Stores the carried key with Mode -1 and rebuilds the minor label.
    MinorBoxChange();
}

void TEventEditor::AtonalClick()
{
    Edit([](TCompEvent& s) {
        // All three fields go to -1 together, which FormShow shows as blank boxes and the Atonal
        // button.
        s.KeySignature = -1;
        s.Tonality = -1;
        s.Mode = -1;
    });
    Keys->ShowAtonal();
    SetLabel(QString::fromLatin1(kAtonalText));
}

// A minor section has no mode: the choice is undone.
void TEventEditor::ModeBoxChange()
{
    const int mode = Keys->ModeBox->currentIndex();
    // A cleared box (index -1) writes nothing.
    if (mode < 0)
        return;
    if (Keys->Minor->isChecked()) {
        Keys->ModeBox->setCurrentIndex(-1);
        return;
    }
    // As in MajorBoxChange, an atonal section becomes major before the key and mode are written.
    if (Keys->Atonal->isChecked()) {
        Keys->Major->setChecked(true);
        MajorClick();
    }
    // Read after any MajorClick carry-over, so an atonal section gets the carried key.
    const int key = Keys->MajorBox->currentIndex();
    Edit([&](TCompEvent& s) {
        s.KeySignature = int8_t(key);
        s.Mode = int8_t(mode);
    });
    MajorLabel();
}

void TEventEditor::ThresholdBarChange()
{
    // Like the other bars this runs on every valueChanged, moves made while loading included,
    // which Edit drops.
    const float threshold = Threshold->BarMoved();
    Edit([&](TCompEvent& s) { s.MetricThreshold = threshold; });
}

}  // namespace kvcomp
