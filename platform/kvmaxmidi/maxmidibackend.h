// What the toolkit needs of a family of MIDI ports: their names, and ports
// opened for output or input. The ALSA sequencer, the software synthesizer
// and the in-memory ports of the tests each implement it.
#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "kvexport.h"
#include "midirecords.h"

class KV_API KVMidiOutPort {
public:
    virtual ~KVMidiOutPort() = default;
    // One channel message at once. `tick` is the sync clock's tick that the
    // message belongs to, -1 when it was sent outside the clock.
    virtual void Send(const MidiEvent& event, int64_t tick) = 0;
    // The same from the sync clock's timing thread, with the moment the
    // message was due (it is sent at that moment or a little after). A port
    // that plays through its own scheduler places it by that moment.
    virtual void SendAt(const MidiEvent& event, int64_t tick, std::chrono::steady_clock::time_point due)
    {
        Send(event, tick);
    }
    // A message sent at once, outside the clock's schedule (a run's program
    // changes, a mute, an audition's notes), at `now`. A port that plays
    // through its own scheduler places it after what it has placed so far,
    // and Cancel never drops it: it was sent, as a port without a schedule
    // would have played it already.
    virtual void SendAtOnce(const MidiEvent& event, int64_t tick, std::chrono::steady_clock::time_point now)
    {
        SendAt(event, tick, now);
    }
    // Drops what the port itself still holds of the clock's schedule, before
    // the toolkit silences the notes that sound.
    virtual void Cancel() {}
    // The device volume, 0xFFFF at full volume (left and right).
    virtual void SetVolume(uint16_t left, uint16_t right) {}
};

class KV_API KVMidiInPort {
public:
    virtual ~KVMidiInPort() = default;
};

// Called with each complete message a port receives, on any thread.
using KVMidiReceiver = std::function<void(const uint8_t* message, size_t size)>;

class KV_API KVMidiBackend {
public:
    virtual ~KVMidiBackend() = default;
    virtual int CountOutputs() = 0;
    virtual QString OutputName(int index) = 0;
    // Null when the port cannot be opened.
    virtual std::unique_ptr<KVMidiOutPort> OpenOutput(int index) = 0;
    virtual int CountInputs() = 0;
    virtual QString InputName(int index) = 0;
    virtual std::unique_ptr<KVMidiInPort> OpenInput(int index, KVMidiReceiver receiver) = 0;

    // Why the last OpenOutput failed, in words for the user; empty when
    // there is nothing to add to the port's name.
    virtual QString OpenError() { return {}; }

    // Ports that play through an audio driver (the software synthesizer):
    // the drivers they can use on this machine, the one the next open uses,
    // whether the environment has fixed it, and the user's choice (empty:
    // the library's own default). Other back ends have none.
    virtual QStringList AudioDrivers() { return {}; }
    virtual QString AudioDriver() { return {}; }
    virtual bool AudioDriverFixed() { return false; }
    virtual void SetAudioDriver(const QString& driver) {}
};

// The length of a channel or system message by its status byte (0 for a
// byte that starts no message the toolkit passes on).
inline int kvMidiMessageSize(uint8_t status)
{
    if (status < 0x80)
        return 0;
    switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
        return 2;
    case 0xF0:
        switch (status) {
        case 0xF1:
        case 0xF3:
            return 2;
        case 0xF2:
            return 3;
        case 0xF6:
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
        case 0xFF:
            return 1;
        default:
            return 0;  // system exclusive and undefined bytes
        }
    default:
        return 3;
    }
}
