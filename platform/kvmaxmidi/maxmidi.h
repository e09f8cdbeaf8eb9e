// The MIDI toolkit's port object: output ports that play events at delta
// times by a sync clock, the clock that posts a play tick to a window every
// 240 ticks, input ports that hand received events over as deltas, and the
// exclusion filters of both. The program gets it first and hands it to the
// factory together with the standard-MIDI-file object; the device layer
// reaches it through the factory.
//
// The real clock runs on a timing thread of the toolkit: it sleeps until the
// next due event or play tick, sends what is due and posts the play ticks.
// Everything it shares with the callers is guarded by one lock, which no
// caller holds across a slow call (opening or closing a port), so a stop,
// reset, flush or close returns only when the thread no longer touches what
// it stopped.
//
// Handles returned by the open and create operations are 33 or more; a
// smaller one means failure. The other operations answer 0 on success.
#pragma once

#include <QString>
#include <QStringList>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kvexport.h"
#include "maxmidibackend.h"
#include "midirecords.h"

class QObject;

// Messages the toolkit posts to the windows it is given (Qt event types).
enum : int {
    MM_MIM_DATA = 963,        // wParam: the input handle that received data
    WM_PLAYTICK = 0x5452,     // wParam: the sync handle, lParam: its start count
    WM_OUTPUTNOTIFY = 0x5457,
};

// The port number that stands for the system's default synthesizer.
constexpr int kvMidiMapper = 0xFFFF;
// Ticks of the sync clock between two play ticks.
constexpr int kvPlayTickTicks = 240;

// Which ports a toolkit object drives. Numbered ports come from the back
// ends in order; the mapper back end's first output is port 0xFFFF.
struct KVMaxMidiSetup {
    std::vector<std::unique_ptr<KVMidiBackend>> Ports;
    std::unique_ptr<KVMidiBackend> Mapper;
    // The clock moves only through StepSync (tests, no thread); otherwise
    // the toolkit's timing thread drives it by the steady clock.
    bool ManualClock = false;
};

class KV_API TMaxMidi {
public:
    // The machine's ports: the ALSA sequencer's and the software
    // synthesizer as the mapper.
    TMaxMidi();
    explicit TMaxMidi(KVMaxMidiSetup setup);
    TMaxMidi(const TMaxMidi&) = delete;
    TMaxMidi& operator=(const TMaxMidi&) = delete;
    virtual ~TMaxMidi();

    virtual int CountOutputs();
    // Non-zero when the port exists; its name then goes into `name`.
    virtual int GetOutputCaps(int port, QString& name);
    virtual int OpenOutput(QObject* window, int port, int sync, int flags);
    // Drops what is scheduled, silences the notes that sound (also those
    // whose Note Off the port still held for later), lets up the sustain
    // pedals that went down, and starts the delta chain again at the
    // clock's tick 0.
    virtual int ResetOutput(int handle);
    // Drops what is scheduled and silences the notes that sound.
    virtual int FlushOutput(int handle);
    virtual int CloseOutput(int handle);
    // Time 0xFFFFFFFF sends at once; any other time is a delta in ticks after
    // the previous event put on the handle, played by the handle's sync
    // clock. A status-0 event sets the clock's tempo from its three data
    // bytes (microseconds per quarter note, high byte first).
    virtual int PutEvent(int handle, const MidiEvent* event);
    // The same for a note message of one voice (1..255; 0: of none): the
    // track it belongs to, so that the voice's notes can be held back.
    virtual int PutVoiceEvent(int handle, const MidiEvent* event, int voice);
    // The voices whose notes are held back from now on: a Note On of theirs
    // is not sent (nor its Note Off or key pressure, which would reach
    // another voice's note of that key on a shared channel), and the notes
    // they have sounding end at once.
    virtual int SetHeldVoices(int handle, const std::bitset<256>& held);
    virtual int CountInputs();
    virtual int GetInputCaps(int port, QString& name);
    virtual int OpenInput(QObject* window, int port, int sync, int flags);
    virtual int StartInput(int handle);
    virtual int StopInput(int handle);
    virtual int CloseInput(int handle);
    // The next received event, its time a delta in ticks after the previous
    // received one; null when none is waiting. Valid until the next call.
    virtual MidiEvent* GetInputEvent(int handle);
    virtual int CreateSync(int mode, QObject* window, int reserved, int period);
    virtual int DestroySync(int sync);
    // Returns when the timing thread sends nothing more for the sync.
    virtual int StopSync(int sync);
    // The clock starts at tick 0.
    virtual int StartSync(int sync);
    virtual int PauseSync(int sync, int flags);
    virtual int ResumeSync(int sync);
    virtual int SetSyncTempo(int sync, int microsecondsPerQuarter);
    virtual int SetSyncResolution(int sync, int ticksPerQuarter);
    virtual int GetSyncTime(int sync, int reserved);
    // Exclusion masks: 0x3 notes, 0x4 key pressure, 0x8 control change,
    // 0x10 program change, 0x20 channel pressure, 0x40 pitch bend,
    // 0x70000 start/stop.
    virtual int SetInputFilter(int handle, int mask);
    virtual int SetOutputFilter(int handle, int mask);

    // The device volume of an output port: left in the low word, right in
    // the high word, 0xFFFF each at full volume.
    virtual uint32_t GetOutputVolume(int port);
    virtual int SetOutputVolume(int port, uint32_t volume);

    // Why the last OpenOutput that failed did, in words for the user (empty
    // when the port's back end has nothing to add).
    virtual QString GetOpenError();
    // The audio driver of the ports that play through one (the software
    // synthesizer): the drivers there are, the one an open uses, whether the
    // environment fixes it, and the user's choice (empty: the default).
    virtual QStringList GetAudioDrivers();
    virtual QString GetAudioDriver();
    virtual bool IsAudioDriverFixed();
    virtual void SetAudioDriver(const QString& driver);

    // The hand-stepped clock: moves a started, unpaused sync by `ticks`,
    // or every such sync of this object.
    void StepSync(int sync, int ticks);
    void StepRunningSyncs(int ticks);
    bool IsManualClock() const { return ManualClock; }
    int GetSyncTempo(int sync);

    struct OutputState;
    struct InputState;
    struct SyncState;

private:
    using Clock = std::chrono::steady_clock;

    KVMidiBackend* BackendOf(int port, int& index, bool output);
    // The back end whose ports play through an audio driver, or null.
    KVMidiBackend* AudioBackend();
    // The helpers below run under Lock.
    // `atOnce`: sent by the caller at once, not played by the clock.
    void Dispatch(OutputState& out, const MidiEvent& event, int64_t tick, Clock::time_point due, bool atOnce = false,
                  int voice = 0);
    void Silence(OutputState& out);
    void SetTempo(SyncState& state, int microsecondsPerQuarter, Clock::time_point at, double tick);
    double PositionOf(const SyncState& state, Clock::time_point now) const;
    // The output of the sync whose next scheduled event comes first, or null.
    OutputState* NextDue(int sync);
    // Sends what is due at `now` and posts the play ticks passed; the moment
    // of the next event or play tick, or the end of time when none waits.
    Clock::time_point PlayDue(int sync, SyncState& state, Clock::time_point now);
    void AdvanceByHand(int sync, SyncState& state, int64_t target);
    void RunClock();
    void WakeClock();
    void Receive(int handle, const uint8_t* message, size_t size);
    int NewHandle();

    std::vector<std::unique_ptr<KVMidiBackend>> Ports;
    std::unique_ptr<KVMidiBackend> Mapper;
    bool ManualClock = false;
    QString OpenError;
    int NextHandle = 100;
    std::map<int, std::unique_ptr<OutputState>> Outputs;
    std::map<int, std::unique_ptr<InputState>> Inputs;
    std::map<int, std::unique_ptr<SyncState>> Syncs;
    std::map<int, uint32_t> Volumes;  // by port number
    // Guards the outputs, inputs and syncs, which the timing thread and the
    // back ends' reader threads reach as well as the callers.
    mutable std::mutex Lock;
    std::condition_variable ClockWake;
    bool ClockQuit = false;
    std::thread ClockThread;
};
