// In-memory MIDI ports: output ports that record what they are sent, with
// the clock tick of each message, and input ports that a test feeds. Headless
// runs and tests drive the whole MIDI layer through them.
#pragma once

#include <QStringList>
#include <chrono>
#include <mutex>
#include <vector>

#include "kvexport.h"
#include "maxmidibackend.h"

class KV_API KVMemoryMidiPorts : public KVMidiBackend {
public:
    struct Sent {
        MidiEvent Event;
        int64_t Tick;  // -1: sent outside the clock
        // When the sync clock's thread sent it: the moment it was due, and
        // the moment it arrived. Empty for messages sent at once.
        std::chrono::steady_clock::time_point Due{};
        std::chrono::steady_clock::time_point At{};
    };

    explicit KVMemoryMidiPorts(const QStringList& outputs, const QStringList& inputs = {});

    // Everything the output port was sent, over all its opens, in order.
    std::vector<Sent> SentTo(int port) const;
    void ClearSent();
    int OpenCount(int port) const;
    uint32_t VolumeOf(int port) const;  // left | right << 16
    void SetOpenFails(int port, bool fails);
    // Hands a message to every open input of the port.
    void Receive(int port, const std::vector<uint8_t>& message);
    // Outputs that play through an audio driver, as the synthesizer's do:
    // the drivers there are (the first is the default), one whose opens
    // fail, and one the environment fixes (empty: none).
    void SetAudioDrivers(const QStringList& drivers, const QString& failing = {}, const QString& fixed = {});
    // The driver of the last open that succeeded.
    QString LastOpenDriver() const;

    int CountOutputs() override;
    QString OutputName(int index) override;
    std::unique_ptr<KVMidiOutPort> OpenOutput(int index) override;
    int CountInputs() override;
    QString InputName(int index) override;
    std::unique_ptr<KVMidiInPort> OpenInput(int index, KVMidiReceiver receiver) override;
    QString OpenError() override;
    QStringList AudioDrivers() override;
    QString AudioDriver() override;
    bool AudioDriverFixed() override;
    void SetAudioDriver(const QString& driver) override;

private:
    class OutPort;
    class InPort;

    QStringList OutputNames;
    QStringList InputNames;
    mutable std::mutex Lock;
    std::vector<std::vector<Sent>> Logs;
    std::vector<int> Opens;
    std::vector<uint32_t> Volumes;
    std::vector<bool> Fails;
    std::vector<std::vector<std::pair<InPort*, KVMidiReceiver>>> Listeners;
    QStringList Drivers;
    QString FailingDriver, FixedDriver, ChosenDriver, OpenedDriver, LastError;
};
