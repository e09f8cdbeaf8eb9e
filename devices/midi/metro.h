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
    // The boxes into the click when all three hold numbers in range; else
    // nothing is stored, the form says why and answers false.
    bool StoreClick();
    // "Ok" stays open on a refused box; other ways out close without storing.
    void done(int result) override;

    QLineEdit* txtChannel;
    QLineEdit* txtPitch;
    QLineEdit* txtVolume;

protected:
    void showEvent(QShowEvent* e) override;

private:
    MidiEvent& Click;
};
