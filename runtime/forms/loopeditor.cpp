/*
 * Builds the looping dialog and keeps its controls and the object's "LoopOn" and "LoopCount" in
 * step. showEvent loads both attributes into the controls, and each user click or count step
 * writes back at once through Write, which goes through TObjectDialog::Change and so marks the
 * composition changed. The Loop toggle and the two radio buttons together make up the one LoopOn
 * value, while the count is written on its own.
 */
#include "loopeditor.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "abstrparameters.h"

namespace {

// The count shows in a read-only edit: only the arrows change it.
class TUpDown : public QSpinBox {
public:
    explicit TUpDown(QWidget* parent) : QSpinBox(parent)
    {
        // The count runs from 0 to 99 without wrapping, so stepping down from 0 stays at 0.
        setRange(0, 99);
        setWrapping(false);
        lineEdit()->setReadOnly(true);
    }
};

}  // namespace

TLoopingForm::TLoopingForm(QWidget* owner, TAbstrParameters* parameters)
    : TObjectDialog(owner, parameters)
{
    setWindowTitle(QStringLiteral("Data Sequencing"));
    setToolTip(QStringLiteral("Apply data sequence multiple times"));
    auto* countGroup = new QGroupBox(QStringLiteral("Looping Cycle Count"), this);
    Loop = new QPushButton(QStringLiteral("Looping On"), countGroup);
    Loop->setCheckable(true);
    Loop->setChecked(true);
    Loop->setAutoDefault(false);
    LoopCount = new TUpDown(countGroup);
    auto* countRow = new QHBoxLayout(countGroup);
    countRow->addWidget(Loop);
    countRow->addWidget(LoopCount);

    auto* fromGroup = new QGroupBox(QStringLiteral("Loop From"), this);
    FirstEvent = new QRadioButton(QStringLiteral("First Event"), fromGroup);
    Beginning = new QRadioButton(QStringLiteral("Beginning"), fromGroup);
    FirstEvent->setChecked(true);
    auto* fromColumn = new QVBoxLayout(fromGroup);
    fromColumn->addWidget(FirstEvent);
    fromColumn->addWidget(Beginning);
    auto* from = new QButtonGroup(this);
    from->addButton(FirstEvent, 0);
    from->addButton(Beginning, 1);

    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(countGroup);
    layout->addWidget(fromGroup);
    layout->addWidget(OkBtn, 0, Qt::AlignHCenter);

    // The toggle and the radio buttons give LoopOn together: for example, switching Loop on while
    // Beginning is checked writes -1, and ShowLoopState then enables the count and relabels the
    // button.
    connect(Loop, &QPushButton::clicked, this, [this] {
        Write("LoopOn", LoopOnValue());
        ShowLoopState();
    });
    // While Loop is up, LoopOnValue gives 0, so a radio click writes 0.
    connect(from, &QButtonGroup::idClicked, this, [this](int) { Write("LoopOn", LoopOnValue()); });
    connect(LoopCount, &QSpinBox::valueChanged, this, [this](int count) {
        // setValue in showEvent also emits valueChanged; without the Loading guard, showing the
        // dialog would write the stored count back and mark the composition changed.
        if (!Loading)
            Write("LoopCount", count);
    });
    connect(OkBtn, &QPushButton::clicked, this, &QWidget::close);
    ShowLoopState();
}

int TLoopingForm::LoopOnValue() const
{
    if (!Loop->isChecked())
        return 0;
    return Beginning->isChecked() ? -1 : 1;
}

void TLoopingForm::ShowLoopState()
{
    LoopCount->setEnabled(Loop->isChecked());
    Loop->setText(QString::fromLatin1(Loop->isChecked() ? "Looping On" : "Looping Off"));
}

void TLoopingForm::showEvent(QShowEvent* event)
{
    TObjectDialog::showEvent(event);
    if (!Parameters)
        return;
    // setChecked on the toggle and the radio buttons emits neither clicked nor idClicked, so
    // loading them writes nothing; only the count needs the Loading guard.
    const int on = AttributeInt("LoopOn");
    Loading = true;
    LoopCount->setValue(AttributeInt("LoopCount"));
    Loading = false;
    Loop->setChecked(on != 0);
    (on == -1 ? Beginning : FirstEvent)->setChecked(true);
    ShowLoopState();
}

void TLoopingForm::Write(const char* name, int value)
{
    if (!Parameters)
        return;
    Change([&] {
        // The value is narrowed to 16 bits; LoopOn (-1 to 1) and the count (0 to 99) both fit.
        Parameters->SetAttributeValue(QString::fromLatin1(name), QVariant::fromValue<qint16>(int16_t(value)));
    });
}
