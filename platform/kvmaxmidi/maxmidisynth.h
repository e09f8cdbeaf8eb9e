// The software synthesizer that stands in for the system's MIDI mapper:
// FluidSynth playing a General MIDI sound font through an audio driver.
#pragma once

#include <QString>

#include "kvexport.h"
#include "maxmidibackend.h"

struct KV_API KVSynthOptions {
    // Empty: the General MIDI sound font of the system.
    QString SoundFont;
    // FluidSynth's "audio.driver", fixed for the ports' life; empty: the
    // environment's KORVANE_AUDIO_DRIVER, else the user's choice, else
    // FluidSynth's own default. The "file" driver writes what is played to
    // FileName.
    QString AudioDriver;
    QString FileName;

    static QString DefaultSoundFont();
};

class KV_API KVSynthMidiPorts : public KVMidiBackend {
public:
    explicit KVSynthMidiPorts(KVSynthOptions options = {});

    // One output when the library and the sound font are there.
    int CountOutputs() override;
    QString OutputName(int index) override;
    std::unique_ptr<KVMidiOutPort> OpenOutput(int index) override;
    int CountInputs() override { return 0; }
    QString InputName(int) override { return {}; }
    std::unique_ptr<KVMidiInPort> OpenInput(int, KVMidiReceiver) override { return nullptr; }
    QString OpenError() override;

    QStringList AudioDrivers() override;
    // The driver an open uses, as the options say.
    QString AudioDriver() override;
    bool AudioDriverFixed() override;
    void SetAudioDriver(const QString& driver) override;

private:
    KVSynthOptions Options;
    QString Chosen;
    QString LastError;
};
