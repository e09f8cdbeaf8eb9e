// The metronome dialog: the click's channel, pitch and velocity.
#pragma once

#include <QDialog>

#include "midirecords.h"

class QLineEdit;

class TMetroForm : public QDialog {
    Q_OBJECT
public:
    explicit TMetroForm(MidiEvent& click, QWidget* parent = nullptr);

    // Shown modally; the click takes the boxes' numbers when it closes.
    int ShowModal();
    // The boxes into the click, in order, up to the first that is no number.
    void StoreClick();

    QLineEdit* txtChannel;
    QLineEdit* txtPitch;
    QLineEdit* txtVolume;

protected:
    void showEvent(QShowEvent* e) override;

private:
    MidiEvent& Click;
};
