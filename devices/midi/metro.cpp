#include "metro.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "kvmessages.h"

namespace {
const char kCaption[] = "Metronome Settings";
const char kNotANumber[] = "'%1' is not a valid integer value";
}  // namespace

TMetroForm::TMetroForm(MidiEvent& click, QWidget* parent) : QDialog(parent), Click(click)
{
    setWindowTitle(QString::fromLatin1(kCaption));
    auto* group = new QGroupBox(tr("Midi Channel, Pitch, and Volume"));
    auto* boxes = new QFormLayout(group);
    txtChannel = new QLineEdit;
    txtPitch = new QLineEdit;
    txtVolume = new QLineEdit;
    boxes->addRow(txtChannel);
    boxes->addRow(txtPitch);
    boxes->addRow(txtVolume);
    auto* ok = new QPushButton(tr("Ok"));
    ok->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(ok, 0, Qt::AlignRight);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The click is stored however the dialog closes.
    connect(this, &QDialog::finished, this, [this] { StoreClick(); });
}

void TMetroForm::showEvent(QShowEvent* e)
{
    txtChannel->setText(QString::number(Click.Status & 0x0F));
    txtPitch->setText(QString::number(Click.Data1));
    txtVolume->setText(QString::number(Click.Data2));
    QDialog::showEvent(e);
}

int TMetroForm::ShowModal()
{
    return kvExecModal(this);
}

void TMetroForm::StoreClick()
{
    const QLineEdit* boxes[] = {txtChannel, txtPitch, txtVolume};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int value = boxes[i]->text().trimmed().toInt(&ok);
        if (!ok) {
            kvShowMessage(QString::fromLatin1(kNotANumber).arg(boxes[i]->text()));
            return;
        }
        if (i == 0)
            Click.Status = uint8_t(value | 0x90);
        else if (i == 1)
            Click.Data1 = uint8_t(value);
        else
            Click.Data2 = uint8_t(value);
    }
}
