// The dynamics editor: see algoprmsform.h.
#include "algoprmsform.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "algoparms.h"
#include "kvmessages.h"

namespace kvdynamics {

// Declared extern in the header, so the text is reachable outside this file as well as from the
// About item's handler below.
const char* const kAboutText = "Dynamics v5.0";

namespace {

// Both labels use this form, so each label reads as its bar's value followed by " %", e.g. 40
// becomes "40 %".
QString percentText(int value) { return QString::number(value) + QStringLiteral(" %"); }

// The range is set before the value: a fresh QSlider's range is 0..99, so setting 100 first would
// be clamped to 99. Arrow keys move the bar by 10, the same spacing as the ticks.
QSlider* percentBar(QWidget* parent, const char* objectName, int initial)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setObjectName(QLatin1String(objectName));
    bar->setRange(0, 100);
    bar->setSingleStep(10);
    bar->setTickInterval(10);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setValue(initial);
    return bar;
}

}  // namespace

// The envelope is edited in place through the pointer, and Parms supplies only the lock. Both
// button groups are children of the dialog, so Qt frees them with it. The constructor builds the
// controls with default values, connects them, and then loads the real envelope.
TAlgoParmsForm::TAlgoParmsForm(TAlgoParms* parms, TVolumeEnvelope* envelope)
    : QDialog(nullptr), Parms(parms), Envelope(envelope), Curves(new QButtonGroup(this)),
      Adjustment(new QButtonGroup(this))
{
    setWindowTitle(QStringLiteral("Dynamics"));
    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    menus->addAction(QStringLiteral("Help"))->setObjectName(QStringLiteral("HelpItem"));
    QAction* about = menus->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("AboutItem"));
    connect(about, &QAction::triggered, this, [] { kvShowMessage(QLatin1String(kAboutText)); });
    layout->setMenuBar(menus);

    auto* curves = new QGroupBox(QStringLiteral("Volume Envelopes"), this);
    auto* curveRow = new QHBoxLayout(curves);
    const char* names[3] = {"LinearBtn", "ExpBtn", "LogBtn"};
    const char* texts[3] = {"Linear", "Exponential", "Logarithmic"};
    // The TCurve values 1..3 are used as button ids, so idClicked hands over the value that goes
    // straight into Curve. The name tables are indexed by tag - 1 because crLinear is 1.
    for (int tag = crLinear; tag <= crLogarithmic; ++tag) {
        auto* button = new QToolButton(curves);
        button->setObjectName(QLatin1String(names[tag - 1]));
        button->setText(QLatin1String(texts[tag - 1]));
        button->setCheckable(true);
        Curves->addButton(button, tag);
        curveRow->addWidget(button);
    }
    // Only one curve can be checked at a time. Linear stays checked only until showEvent loads the
    // envelope's own curve.
    Curves->setExclusive(true);
    Curves->button(crLinear)->setChecked(true);
    layout->addWidget(curves);

    auto* adjustment = new QGroupBox(QStringLiteral("Volume Adjustment Type"), this);
    adjustment->setObjectName(QStringLiteral("RadioGroup"));
    auto* adjustmentRow = new QGridLayout(adjustment);
    const char* items[2] = {"Relative", "Absolute"};
    // The ids 0 and 1 equal atRelative and atAbsolute, so button(atRelative) finds Relative and
    // idClicked stores the type unchanged.
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(QLatin1String(items[i]), adjustment);
        Adjustment->addButton(item, i);
        adjustmentRow->addWidget(item, 0, i);
    }
    Adjustment->button(atRelative)->setChecked(true);
    layout->addWidget(adjustment);

    auto* endBox = new QGroupBox(QStringLiteral("End Volume"), this);
    auto* endRow = new QHBoxLayout(endBox);
    // The initial 100 and 0 match the TVolumeEnvelope defaults. The End box is placed above the
    // Start box.
    EndP = percentBar(endBox, "EndP", 100);
    lbEnd = new QLabel(percentText(100), endBox);
    endRow->addWidget(EndP, 1);
    endRow->addWidget(lbEnd);
    layout->addWidget(endBox);

    auto* startBox = new QGroupBox(QStringLiteral("Start Volume"), this);
    auto* startRow = new QHBoxLayout(startBox);
    StartP = percentBar(startBox, "StartP", 0);
    lbStart = new QLabel(percentText(0), startBox);
    startRow->addWidget(StartP, 1);
    startRow->addWidget(lbStart);
    layout->addWidget(startBox);

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("CloseBtn"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignLeft);

    // The signals are connected only after every control holds its initial value, so building the
    // form writes nothing into the envelope.
    connect(Curves, &QButtonGroup::idClicked, this,
            [this](int tag) { Change([tag](TVolumeEnvelope& e) { e.Curve = int16_t(tag); }); });
    connect(Adjustment, &QButtonGroup::idClicked, this,
            [this](int type) { Change([type](TVolumeEnvelope& e) { e.AdjustmentType = int16_t(type); }); });
    connect(StartP, &QSlider::valueChanged, this, [this](int value) {
        Change([value](TVolumeEnvelope& e) { e.StartPercent = int16_t(value); });
        lbStart->setText(percentText(value));
    });
    connect(EndP, &QSlider::valueChanged, this, [this](int value) {
        Change([value](TVolumeEnvelope& e) { e.EndPercent = int16_t(value); });
        lbEnd->setText(percentText(value));
    });
    // The controls show the envelope from the start, whether the launcher
    // shows the form or not.
    showEvent(nullptr);
}

QToolButton* TAlgoParmsForm::CurveButton(int curve) const
{
    return qobject_cast<QToolButton*>(Curves->button(curve));
}

QRadioButton* TAlgoParmsForm::AdjustmentButton(int type) const
{
    return qobject_cast<QRadioButton*>(Adjustment->button(type));
}

// Every write to the envelope passes through here under the algorithm's lock, so the worker's copy
// taken under the same lock never sees a half-changed envelope.
void TAlgoParmsForm::Change(const std::function<void(TVolumeEnvelope&)>& change)
{
    std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
    change(*Envelope);
}

void TAlgoParmsForm::showEvent(QShowEvent* event)
{
    // The envelope is copied under the lock, and the controls are then filled from the copy with
    // the lock released.
    TVolumeEnvelope shown;
    {
        std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
        shown = *Envelope;
    }
    // With the bars' signals blocked, loading them does not run Change, so nothing is written
    // back. The labels are therefore set by hand, from the bar's clamped value: a stored 120 shows
    // as "100 %".
    const QSignalBlocker quietStart(StartP), quietEnd(EndP);
    StartP->setValue(shown.StartPercent);
    EndP->setValue(shown.EndPercent);
    lbStart->setText(percentText(StartP->value()));
    lbEnd->setText(percentText(EndP->value()));
    // button() returns null for a Curve or AdjustmentType with no button, and the earlier check
    // then stays as it was.
    if (QAbstractButton* curve = Curves->button(shown.Curve))
        curve->setChecked(true);
    if (QAbstractButton* type = Adjustment->button(shown.AdjustmentType))
        type->setChecked(true);
    // The event is null when the constructor calls this, and the base handler is then skipped.
    if (event)
        QDialog::showEvent(event);
}

// OK and the close box alike keep every change: the bars are written back.
void TAlgoParmsForm::done(int result)
{
    // Curve and adjustment type were already stored on each click, so only the bars are written
    // here. A stored value outside 0..100 is replaced by the bar's clamped value, e.g. 120 becomes
    // 100.
    Change([this](TVolumeEnvelope& e) {
        e.StartPercent = int16_t(StartP->value());
        e.EndPercent = int16_t(EndP->value());
    });
    QDialog::done(result);
}

}  // namespace kvdynamics
