#include "rgseededitor.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "abstrparameters.h"

namespace {

// Typing stops at eight digits; a seed put in by the dialog itself (a clock
// seed has ten) is kept whole.
constexpr int kTypedDigits = 8;

}  // namespace

TSeedForm::TSeedForm(QWidget* owner, TAbstrParameters* parameters) : TObjectDialog(owner, parameters)
{
    setWindowTitle(QStringLiteral("Random Generator"));
    auto* group = new QGroupBox(QStringLiteral("Generator Seed Value"), this);
    Seed = new QLineEdit(group);
    Seed->setToolTip(QStringLiteral("Random number generator seed value"));
    Seed->installEventFilter(this);
    LockBtn = new QPushButton(QStringLiteral("Lock"), group);
    LockBtn->setToolTip(QStringLiteral("Retrieves last random seed value"));
    LockBtn->setAutoDefault(false);
    UnlockBtn = new QPushButton(QStringLiteral("Unlock"), group);
    UnlockBtn->setToolTip(QStringLiteral("Clears seed value"));
    UnlockBtn->setAutoDefault(false);
    auto* row = new QHBoxLayout(group);
    row->addWidget(Seed);
    row->addWidget(LockBtn);
    row->addWidget(UnlockBtn);
    OkBtn = new QPushButton(QStringLiteral("Ok"), this);
    OkBtn->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(OkBtn, 0, Qt::AlignHCenter);

    connect(Seed, &QLineEdit::textChanged, this, [this] {
        SeedChange();
        Store();
    });
    connect(LockBtn, &QPushButton::clicked, this, [this] {
        SeedValue = AttributeInt("LastSeed");
        Seed->setText(QString::number(SeedValue));
    });
    connect(UnlockBtn, &QPushButton::clicked, this, [this] {
        Seed->clear();
        SeedValue = 0;
    });
    connect(OkBtn, &QPushButton::clicked, this, &QWidget::close);
}

void TSeedForm::showEvent(QShowEvent* event)
{
    TObjectDialog::showEvent(event);
    SeedValue = AttributeInt("SeedValue");
    Seed->setText(SeedValue != 0 ? QString::number(SeedValue) : QString());
}

void TSeedForm::SeedChange()
{
    const QString text = Seed->text();
    bool ok = false;
    text.toInt(&ok);
    if (!text.isEmpty() && !ok)
        Seed->clear();
}

bool TSeedForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Seed || event->type() != QEvent::KeyPress)
        return TObjectDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste) || key->key() == Qt::Key_Backspace)
        return false;
    const QString text = key->text();
    if (text.isEmpty() || !text.at(0).isPrint())
        return false;  // cursor keys and the like keep working
    const bool digit = text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9');
    const int kept = int(Seed->text().size() - Seed->selectedText().size());
    return !(digit && kept < kTypedDigits);
}

// The dialog is modeless: the seed shown is the object's at once, so that a
// Save or a run with the dialog open uses it and closing the project asks.
// Showing the stored seed writes nothing.
void TSeedForm::Store()
{
    SeedValue = Seed->text().toInt();
    if (!Parameters || AttributeInt("SeedValue") == SeedValue)
        return;
    Change([&] { Parameters->SetAttributeValue(QStringLiteral("SeedValue"), QVariant::fromValue<qint32>(SeedValue)); });
}

void TSeedForm::closeEvent(QCloseEvent* event)
{
    Store();
    TObjectDialog::closeEvent(event);
}
