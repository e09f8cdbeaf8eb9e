/*
 * A dialog that edits the metronome click, a MIDI event it holds by reference. showEvent copies
 * the event's channel, pitch and volume into three text boxes; done hands them to StoreClick,
 * which checks them all and writes them back as a note-on.
 */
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
// A channel above 15 would change the click's status into another message.
const char kOutOfRange[] = "The %1 must be a number from %2 to %3.";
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
}

// Only an accepted close waits on valid input; a cancel still stores valid text but closes even if
// the text is bad.
void TMetroForm::done(int result)
{
    // The click is stored however the dialog closes.
    if (!StoreClick() && result == QDialog::Accepted)
        return;
    QDialog::done(result);
}

void TMetroForm::showEvent(QShowEvent* e)
{
    // The channel is the low four bits of the status byte.
    txtChannel->setText(QString::number(Click.Status & 0x0F));
    txtPitch->setText(QString::number(Click.Data1));
    txtVolume->setText(QString::number(Click.Data2));
    QDialog::showEvent(e);
}

int TMetroForm::ShowModal()
{
    return kvExecModal(this);
}

bool TMetroForm::StoreClick()
{
    struct Box {
        const QLineEdit* edit;
        const char* name;
        int maximum;
    };
    const Box boxes[] = {{txtChannel, "channel", 15}, {txtPitch, "pitch", 127}, {txtVolume, "volume", 127}};
    int values[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // The text is trimmed, so " 9 " reads as 9; an empty box fails the parse.
        values[i] = boxes[i].edit->text().trimmed().toInt(&ok);
        if (!ok) {
            kvShowMessage(QString::fromLatin1(kNotANumber).arg(boxes[i].edit->text()));
            return false;
        }
        // On the first bad box the message is shown and nothing is written, so the click is never
        // half updated.
        if (values[i] < 0 || values[i] > boxes[i].maximum) {
            kvShowMessage(QString::fromLatin1(kOutOfRange).arg(QString::fromLatin1(boxes[i].name)).arg(0).arg(
                boxes[i].maximum));
            return false;
        }
    }
    // 0x90 is the note-on status, so channel 9 gives 0x99.
    Click.Status = uint8_t(values[0] | 0x90);
    Click.Data1 = uint8_t(values[1]);
    Click.Data2 = uint8_t(values[2]);
    return true;
}
