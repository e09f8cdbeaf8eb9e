// One MIDI output port of the toolkit. During a run it asks the tracks of the
// instruments connected to it for their events, one 240-tick window at a
// time, keeps them in a time-ordered queue and hands them to the toolkit as
// deltas, which the sync clock then plays. It also sends the channel volumes
// that make mute and solo, and sets the port's device volume.
#pragma once

#include <QString>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "abstriodevice.h"

class QObject;
class TMaxMidi;

// The record an output port hands out: the event, then the instrument whose
// track was being asked when the record was taken.
struct TMidiOutEvent : MidiEvent {
    TAbstrInstrument* Instrument = nullptr;
    bool Queued = false;  // a record queued twice would be handed out twice
};

class TMidiOutDevice : public TAbstrIODevice {
public:
    // Ticks of one feed.
    static constexpr int WindowTicks = 240;

    TMidiOutDevice(TMaxMidi* midi, int syncHandle, QObject* window, int portIndex, const QString& name);
    ~TMidiOutDevice() override;
    TMidiOutDevice(const TMidiOutDevice&) = delete;
    TMidiOutDevice& operator=(const TMidiOutDevice&) = delete;

    const QString& GetName() override;
    int GetVolume() override;
    // Safe on any thread.
    MidiEvent* NewEvent() override;
    bool IsOpen() override;
    void SetVolume(int value) override;
    void AddInstrument(TAbstrInstrument* instrument) override;
    void Prepare(int start, int end) override;
    // Safe on any thread; the queue owns the record from then on.
    void QueueEvent(MidiEvent* event) override;

    int GetPortHandle() const { return Handle; }
    int GetPortIndex() const { return PortIndex; }
    bool OpenPort();
    void ClosePort();
    void Feed();
    void SendVolumes();
    void SendSoloVolumes();
    // The channel volumes of one channel again, in the form last sent: after
    // a mute switched during a run.
    void SendChannelVolume(int channel);
    // An instrument's volume changed during a run: its channel volume in
    // the form last sent (on a channel that tracks share, the mix's).
    void SendVolumeOf(TAbstrInstrument* instrument);
    // Whether the instrument's track is to sound in the form last sent (not
    // muted, and soloed while any instrument is).
    bool Sounds(TAbstrInstrument* instrument);
    void ClearQueue();
    void ResetPosition();
    void StopOutput();
    void DisconnectAll();

    // One message at once; false when the port is closed or the toolkit
    // refuses it.
    bool SendNow(uint8_t status, uint8_t data1, uint8_t data2);
    bool PutNow(const MidiEvent& event);
    // An instrument freed during a run leaves the port.
    void RemoveInstrument(TAbstrInstrument* instrument);
    const std::vector<TAbstrInstrument*>& GetInstruments() const { return Instruments; }
    int GetPosition() const { return Position; }
    int QueuedCount();

private:
    // Mute and solo: a channel's volume, 0 where none of its tracks is to
    // sound; where tracks share a channel that one of them sounds on, the
    // channel keeps the mix's volume and the notes of those not to sound are
    // held back instead.
    void SendChannelVolumes(bool solo, int onlyChannel = -1);
    // The voice of an instrument's notes at the toolkit, 1 up; 0 for none.
    int VoiceOf(TAbstrInstrument* instrument) const;
    void ForgetVoices();
    TMidiOutEvent* TakeRecord();                // Lock held
    TMidiOutEvent* Adopt(MidiEvent* event);     // Lock held; null: already queued
    void ReturnRecord(TMidiOutEvent* record);   // Lock held

    TMaxMidi* MaxMidi;
    std::mutex Lock;
    int SyncHandle;
    QObject* Window;
    int Handle = 0;
    std::vector<TAbstrInstrument*> Instruments;
    // The instruments of this run by voice (index + 1), kept in place when
    // one leaves, so that what the toolkit holds keeps its voice.
    std::vector<TAbstrInstrument*> Voices;
    bool SoloForm = false;
    TAbstrInstrument* CurrentInstrument = nullptr;
    QString Name;
    bool Open = false;
    int Position = 0;
    int LastSent = 0;
    int Start = 0;
    int End = 0;
    int PortIndex;
    TMidiEventSet Queue;
    std::vector<TMidiOutEvent*> Pool;
    std::unordered_set<const MidiEvent*> Owned;  // every record this port made
};
