// The ALSA sequencer's MIDI ports through RtMidi. The ports are listed once,
// when the back end is made; a machine without a sequencer simply has none.
#pragma once

#include <QStringList>

#include "maxmidibackend.h"

class KVAlsaMidiPorts : public KVMidiBackend {
public:
    KVAlsaMidiPorts();

    int CountOutputs() override;
    QString OutputName(int index) override;
    std::unique_ptr<KVMidiOutPort> OpenOutput(int index) override;
    int CountInputs() override;
    QString InputName(int index) override;
    std::unique_ptr<KVMidiInPort> OpenInput(int index, KVMidiReceiver receiver) override;

private:
    QStringList OutputNames;
    QStringList InputNames;
};
