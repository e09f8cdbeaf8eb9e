// The Fourier mapper's editor: see algoparmsform.h.
#include "algoparmsform.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "kvalgoform.h"

namespace kvfourier {

namespace {

// The height Shown adds to the summed size hints of the four groups when it sizes the form.
constexpr int kHeightBeyondGroups = 85;

// Formatted in the user's locale with two decimals, so a weight of 0.35 reads "0.35", or "0,35"
// where the comma is the decimal sign.
QString weightText(float weight) { return QLocale().toString(double(weight), 'f', 2); }

}  // namespace

// The inverse of WeightOf: weight 1 gives position 0 and weight 0 gives 20, in steps of 0.05. A
// weight of 0.37 gives round(0.63 x 20) = 13, which WeightOf reads back as 0.35. A stored weight
// outside 0..1 lands on an end of the bar: 1.5 gives -10, clamped to 0.
int TAlgoParmsForm::PositionOf(float weight)
{
    const double position = std::round((1.0 - double(weight)) * 20.0);
    return int(std::clamp(position, 0.0, 20.0));
}

// A window of its own with no parent; each control writes its change straight into the object
// through its setters, while Filling keeps Shown's loading from writing back.
TAlgoParmsForm::TAlgoParmsForm(TAlgoParms* algo)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      Algo(algo), UseList(new QListWidget), TrackBar7(new QSlider(Qt::Horizontal)), Label6(new QLabel),
      SpeedButtons(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("AlgoParmsForm"));
    setWindowTitle(algo->GetName());
    setMinimumSize(400, 300);

    auto* layout = new QHBoxLayout(this);
    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    kvplugin::AddHelpAndAbout(menus, algo, QLatin1String(kAboutText));

    auto* settingsGroup = new QGroupBox(QStringLiteral("Composition Variables"));
    auto* settingsLayout = new QVBoxLayout(settingsGroup);
    UseList->setObjectName(QStringLiteral("UseList"));
    settingsLayout->addWidget(UseList);
    auto* left = new QVBoxLayout;
    left->addWidget(settingsGroup, 1);
    auto* ok = new QPushButton(QStringLiteral("Ok"));
    ok->setObjectName(QStringLiteral("BitBtn1"));
    left->addWidget(ok, 0, Qt::AlignLeft);
    layout->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    layout->addLayout(right, 2);

    Groups[0] = new QGroupBox(QStringLiteral("Pattern Length (Measures)"));
    auto* patternLayout = new QVBoxLayout(Groups[0]);
    TrackBar7->setObjectName(QStringLiteral("TrackBar7"));
    TrackBar7->setRange(2, 32);
    TrackBar7->setPageStep(1);
    TrackBar7->setToolTip(QStringLiteral("Base Frequency (measures)"));
    patternLayout->addWidget(TrackBar7);
    Label6->setAlignment(Qt::AlignHCenter);
    patternLayout->addWidget(Label6);

    Groups[1] = new QGroupBox(QStringLiteral("Component Frequency Relationship"));
    auto* ratioLayout = new QHBoxLayout(Groups[1]);
    SpeedButtons->setExclusive(true);
    // The button's id in the group is its index in kRatios, which idClicked hands back.
    for (int i = 0; i < 5; ++i) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("SpeedButton%1").arg(i + 1));
        button->setText(QStringLiteral("%1 x").arg(double(kRatios[i]), 0, 'f', 1));
        button->setCheckable(true);
        SpeedButtons->addButton(button, i);
        ratioLayout->addWidget(button);
    }

    Groups[2] = new QGroupBox(QStringLiteral("Component Weights"));
    auto* weightsLayout = new QGridLayout(Groups[2]);
    Groups[3] = new QGroupBox(QStringLiteral("Component Phase Shift (%)"));
    auto* phaseLayout = new QHBoxLayout(Groups[3]);
    for (int k = 0; k < kComponents; ++k) {
        QLabel*& label = WeightLabels[size_t(k)];
        label = new QLabel;
        label->setObjectName(QStringLiteral("Label%1").arg(k + 1));
        label->setAlignment(Qt::AlignHCenter);
        QSlider*& bar = WeightBars[size_t(k)];
        bar = new QSlider(Qt::Vertical);
        bar->setObjectName(QStringLiteral("TrackBar%1").arg(k + 1));
        // Positions 0..20 stand for weights 1.0 down to 0.0 in steps of 0.05.
        bar->setRange(0, 20);
        bar->setPageStep(1);
        // Position 0 at the top, as the weight 1 is.
        bar->setInvertedAppearance(true);
        bar->setInvertedControls(true);
        bar->setMinimumHeight(80);
        weightsLayout->addWidget(label, 0, k, Qt::AlignHCenter);
        weightsLayout->addWidget(bar, 1, k, Qt::AlignHCenter);
        // The label follows every move, loading included; only the user's moves reach the object,
        // and they store the bar's rounded weight.
        connect(bar, &QSlider::valueChanged, this, [this, k](int position) {
            WeightLabels[size_t(k)]->setText(weightText(WeightOf(position)));
            if (!Filling)
                Algo->SetWeight(k, WeightOf(position));
        });

        QSpinBox*& phase = PhaseBoxes[size_t(k)];
        phase = new QSpinBox;
        phase->setObjectName(QStringLiteral("UpDown%1").arg(k + 1));
        phase->setRange(-100, 100);
        phase->setSingleStep(5);
        // With the text read-only, only the arrows change the phase, in steps of 5 within
        // -100..100.
        if (auto* edit = phase->findChild<QLineEdit*>())
            edit->setReadOnly(true);
        phaseLayout->addWidget(phase);
        connect(phase, QOverload<int>::of(&QSpinBox::valueChanged), this, [this, k](int value) {
            if (!Filling)
                Algo->SetPhase(k, value);
        });
    }
    for (QGroupBox* group : {Groups[0], Groups[1], Groups[2], Groups[3]})
        right->addWidget(group);

    connect(TrackBar7, &QSlider::valueChanged, this, [this](int measures) {
        Label6->setText(QString::number(measures));
        if (!Filling)
            Algo->SetPatternLength(measures);
    });
    // Needs no Filling guard: idClicked comes only from a click, not from setChecked in Shown.
    connect(SpeedButtons, &QButtonGroup::idClicked, this, [this](int i) { Algo->SetRatio(kRatios[i]); });
    kvplugin::ConnectVariableList(UseList, Algo);
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
}

void TAlgoParmsForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Filled on the first show only; a later show keeps the controls as they are.
    if (!WasShown) {
        WasShown = true;
        Shown();
    }
}

// The controls show the object's fields; setting them writes nothing back.
void TAlgoParmsForm::Shown()
{
    // Without the flag each setValue would write back: a stored weight of 0.37 would become 0.35
    // through its bar.
    Filling = true;
    for (int k = 0; k < kComponents; ++k) {
        const float weight = Algo->GetWeight(k);
        WeightBars[size_t(k)]->setValue(PositionOf(weight));
        WeightLabels[size_t(k)]->setText(weightText(weight));
        PhaseBoxes[size_t(k)]->setValue(Algo->GetPhase(k));
    }
    const int measures = Algo->GetPatternLength();
    // The bar holds 2..32, so a stored length of 40 shows the bar at 32; the label is set directly
    // because a value equal to the bar's current one emits no change.
    TrackBar7->setValue(measures);
    Label6->setText(QString::number(measures));
    const float ratio = Algo->GetRatio();
    // Only an exact match checks a button; any other stored ratio leaves none checked.
    for (int i = 0; i < 5; ++i)
        if (kRatios[i] == ratio)
            SpeedButtons->button(i)->setChecked(true);
    kvplugin::FillVariableList(UseList, Algo);
    Filling = false;

    // Not shorter than the minimum height of 300.
    int groups = 0;
    for (QGroupBox* group : Groups)
        groups += group->sizeHint().height();
    resize(width(), std::max(minimumHeight(), groups + kHeightBeyondGroups));
    // Centred on the program's main window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) {
            move(w->geometry().center() - rect().center());
            break;
        }
}

}  // namespace kvfourier
