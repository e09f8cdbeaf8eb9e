/*
 * Implements the toolkit's port object: port numbers are routed to back ends, and each output
 * keeps a queue of events by absolute tick, which either the timing thread (RunClock, PlayDue)
 * releases by the steady clock at the sync's tempo, or StepSync releases by hand through
 * AdvanceByHand. Every event that reaches a port passes through Dispatch, which records sounding
 * notes, the voices that struck them and pressed sustain pedals, so that Silence and SetHeldVoices
 * can end them later. Back end reader threads call Receive, which queues each message with its
 * sync tick and posts one window message; GetInputEvent then hands the queue out as deltas. One
 * Lock guards the outputs, inputs and syncs, and ports are opened and closed outside it.
 */
#include "maxmidi.h"

#include <QPointer>
#include <algorithm>
#include <bitset>
#include <chrono>
#include <cmath>
#include <deque>

#include "kvwindowmessages.h"
#include "maxmidialsa.h"
#include "maxmidisynth.h"

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A Time with this value means "send now" rather than a delta, and it is also the Time of every
// Note Off and pedal release that Silence and SetHeldVoices build.
constexpr uint32_t kAtOnce = 0xFFFFFFFFu;
// Outputs, inputs and syncs all draw handles from one counter, so a number never names two objects
// at once.
constexpr int kFirstHandle = 100;  // well above the failure range (below 33)
// A port nobody reads keeps at most this many received events.
constexpr size_t kMaxReceived = 65536;
// Above ordinary threads and below the audio drivers' own (FluidSynth's is 60).
constexpr int kTimingPriority = 40;

// Whether an exclusion mask keeps the message back.
bool isFiltered(int mask, uint8_t status)
{
    // A mask of 0 excludes nothing, so no status needs to be decoded.
    if (mask == 0)
        return false;
    // Channel messages are tested by their high nibble: status 0x93, a Note On on the fourth
    // channel, becomes 0x90 and tests bit 0x2. Note Off and Note On have a bit each, which the
    // header's 0x3 covers together.
    switch (status & 0xF0) {
    case 0x80:
        return mask & 0x1;
    case 0x90:
        return mask & 0x2;
    case 0xA0:
        return mask & 0x4;
    case 0xB0:
        return mask & 0x8;
    case 0xC0:
        return mask & 0x10;
    case 0xD0:
        return mask & 0x20;
    case 0xE0:
        return mask & 0x40;
    default:
        break;
    }
    // System real-time Start, Continue and Stop each have a bit; any other status, such as the
    // timing clock, always passes.
    switch (status) {
    case 0xFA:
        return mask & 0x10000;
    case 0xFB:
        return mask & 0x20000;
    case 0xFC:
        return mask & 0x40000;
    default:
        return false;
    }
}

// Events waiting on an output in tick order. A ring that only the caller
// grows, so the timing thread takes events off without freeing memory.
class ScheduledEvents {
public:
    // Tick is absolute (the sum of the deltas put on the output so far), and Voice is 0 for an
    // event of no voice.
    struct Entry {
        int64_t Tick;
        MidiEvent Event;
        uint8_t Voice;
    };
    // Starts with 1024 slots and only grows, by doubling.
    ScheduledEvents() : Slots(1024) {}
    bool empty() const { return Count == 0; }
    // Only valid while the ring is not empty, and so is pop.
    const Entry& front() const { return Slots[Head]; }
    Entry pop()
    {
        const Entry entry = Slots[Head];
        Head = (Head + 1) % Slots.size();
        --Count;
        return entry;
    }
    // Entries stay in tick order because deltas are never negative, so each push is at or after
    // the last one.
    void push(const Entry& entry)
    {
        // When the ring is full it is unrolled into a vector of twice the size, oldest entry
        // first. For example, 1024 full slots with Head 1000 copy slots 1000..1023 and then 0..999
        // to indices 0..1023, and the new entry lands at 1024.
        if (Count == Slots.size()) {
            std::vector<Entry> grown(Slots.size() * 2);
            for (size_t i = 0; i < Count; ++i)
                grown[i] = Slots[(Head + i) % Slots.size()];
            Slots.swap(grown);
            Head = 0;
        }
        Slots[(Head + Count) % Slots.size()] = entry;
        ++Count;
    }
    // Only the indices reset; the slots and the capacity stay and are overwritten by later pushes.
    void clear() { Head = Count = 0; }

private:
    std::vector<Entry> Slots;
    size_t Head = 0;
    size_t Count = 0;
};

}  // namespace

struct TMaxMidi::SyncState {
    QPointer<QObject> Window;
    // 500000 microseconds per quarter note, so a play tick every 240 ticks falls on each quarter
    // note at the default resolution.
    int TempoUs = 500000;
    int Resolution = kvPlayTickTicks;
    bool Running = false;
    bool Paused = false;
    // Ticks since the start while stopped, paused or stepped by hand; on the
    // real clock the position runs from the anchor at the current tempo.
    double Position = 0;
    Clock::time_point AnchorTime;
    double AnchorTick = 0;
    // The first play tick is posted at tick 240, not at tick 0.
    int64_t NextTick = kvPlayTickTicks;
    // Counts StartSync calls and goes out as lParam of each play tick, so a window can tell ticks
    // of an earlier run from the current one.
    int Starts = 0;

    // Nanoseconds per tick: 500000 microseconds at 240 ticks per quarter give about 2083333.3 ns.
    double TickNs() const { return TempoUs * 1000.0 / Resolution; }
    Clock::time_point DueTime(int64_t tick) const
    {
        // Ticks are measured from the anchor, so a tempo or resolution change only moves what
        // comes after it. At the defaults, tick 240 falls 0.5 s after an anchor at tick 0.
        return AnchorTime + std::chrono::nanoseconds(int64_t(std::llround((double(tick) - AnchorTick) * TickNs())));
    }
    double TickAt(Clock::time_point now) const
    {
        // The inverse of DueTime; it can be fractional, and callers floor it.
        return AnchorTick + double(std::chrono::duration_cast<std::chrono::nanoseconds>(now - AnchorTime).count()) /
                                TickNs();
    }
};

// Per open output: the port, its clock, its schedule and what it has made sound.
struct TMaxMidi::OutputState {
    std::unique_ptr<KVMidiOutPort> Port;
    int PortNumber = 0;
    // A sync handle that names no sync leaves the scheduled events waiting, because PutVoiceEvent
    // and the clocks only release events for syncs that exist.
    int Sync = 0;
    int Filter = 0;
    int64_t LastTick = 0;  // where the next delta counts from
    ScheduledEvents Scheduled;
    // One bit per key and channel, set by a Note On and cleared by a Note Off or by a Note On of
    // velocity 0.
    std::bitset<128> Sounding[16];
    // The voice that struck each sounding note, and the voices held back.
    uint8_t StruckBy[16][128] = {};
    // Bit 0 is always kept clear by SetHeldVoices, so voice 0 is never held.
    std::bitset<256> Held;
    // Channels whose sustain pedal went down since the last silence (a port
    // that schedules ahead may drop the clock's release of it).
    std::bitset<16> Pedal;
};

// Per open input: its filter, whether it is started, and the messages received but not yet read.
struct TMaxMidi::InputState {
    std::unique_ptr<KVMidiInPort> Port;
    QObject* Window = nullptr;
    int Sync = 0;
    int Filter = 0;
    bool Started = false;
    // Each message is paired with the absolute sync tick at which it arrived; the queue never
    // grows beyond kMaxReceived.
    std::deque<std::pair<int64_t, MidiEvent>> Received;
    // The tick of the last event handed out, from which the next delta counts; StartInput resets
    // it to 0.
    int64_t LastTick = 0;
    // GetInputEvent returns a pointer to this copy, so it is overwritten by the next call.
    MidiEvent Current;
};

// The ALSA back end numbers the ports from 0, and the synthesizer answers only to kvMidiMapper;
// the clock is the real one.
TMaxMidi::TMaxMidi()
{
    Ports.push_back(std::make_unique<KVAlsaMidiPorts>());
    Mapper = std::make_unique<KVSynthMidiPorts>();
}

// Mapper may be null, and BackendOf then refuses kvMidiMapper.
TMaxMidi::TMaxMidi(KVMaxMidiSetup setup)
    : Ports(std::move(setup.Ports)), Mapper(std::move(setup.Mapper)), ManualClock(setup.ManualClock)
{
}

// The timing thread is stopped before anything it touches is destroyed; ClockQuit is set under
// Lock so the thread cannot miss it between its check and its wait.
TMaxMidi::~TMaxMidi()
{
    if (ClockThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(Lock);
            ClockQuit = true;
        }
        ClockWake.notify_all();
        ClockThread.join();
    }
    // Input ports first: closing them ends the reader threads that call back.
    std::map<int, std::unique_ptr<InputState>> inputs;
    {
        std::lock_guard<std::mutex> lock(Lock);
        // The inputs are taken out under the lock but destroyed outside it, because a reader
        // thread may be inside Receive waiting for Lock; once the map is empty, it finds no handle
        // and returns.
        inputs.swap(Inputs);
    }
    inputs.clear();
    // Each output sends Note Offs for its sounding notes before its port goes, so no note hangs
    // after the object is gone.
    for (auto& entry : Outputs)
        Silence(*entry.second);
    Outputs.clear();
}

// Runs under Lock in each caller, so that two threads never get the same number.
int TMaxMidi::NewHandle()
{
    if (NextHandle < kFirstHandle)
        NextHandle = kFirstHandle;
    return NextHandle++;
}

// Turns a global port number into a back end and its own index by subtracting each back end's
// count in turn. With back ends of 3 and 2 outputs, port 4 is index 1 of the second. The mapper
// stands outside this numbering and is always index 0.
KVMidiBackend* TMaxMidi::BackendOf(int port, int& index, bool output)
{
    if (port == kvMidiMapper) {
        index = 0;
        if (Mapper && (output ? Mapper->CountOutputs() : Mapper->CountInputs()) > 0)
            return Mapper.get();
        return nullptr;
    }
    // Negative numbers, and numbers past the total count, find no back end.
    if (port < 0)
        return nullptr;
    for (auto& backend : Ports) {
        const int count = output ? backend->CountOutputs() : backend->CountInputs();
        if (port < count) {
            index = port;
            return backend.get();
        }
        port -= count;
    }
    return nullptr;
}

int TMaxMidi::CountOutputs()
{
    int count = 0;
    for (auto& backend : Ports)
        count += backend->CountOutputs();
    return count;
}

// Answers 1 with the name, or 0 and leaves `name` untouched when the port does not exist.
int TMaxMidi::GetOutputCaps(int port, QString& name)
{
    int index = 0;
    KVMidiBackend* backend = BackendOf(port, index, true);
    if (!backend)
        return 0;
    name = backend->OutputName(index);
    return 1;
}

// The window and flags are not used. Returns 0 on failure, else a handle of 100 or more.
int TMaxMidi::OpenOutput(QObject*, int port, int sync, int)
{
    // Cleared first, so that GetOpenError reports only the last failed open.
    OpenError.clear();
    int index = 0;
    KVMidiBackend* backend = BackendOf(port, index, true);
    if (!backend)
        return 0;
    // Opening may take long (a sound font loads): outside the lock.
    std::unique_ptr<KVMidiOutPort> opened;
    // An exception from the back end counts as a failed open.
    try {
        opened = backend->OpenOutput(index);
    } catch (...) {
        opened.reset();
    }
    if (!opened) {
        OpenError = backend->OpenError();
        return 0;
    }
    auto state = std::make_unique<OutputState>();
    state->Port = std::move(opened);
    state->PortNumber = port;
    state->Sync = sync;
    // A volume set earlier for this port number is applied to the new port before its handle is
    // handed out.
    std::lock_guard<std::mutex> lock(Lock);
    auto volume = Volumes.find(port);
    if (volume != Volumes.end())
        state->Port->SetVolume(uint16_t(volume->second), uint16_t(volume->second >> 16));
    const int handle = NewHandle();
    Outputs[handle] = std::move(state);
    return handle;
}

// Runs under Lock, or once the timing thread has ended.
void TMaxMidi::Silence(OutputState& out)
{
    // A port that schedules ahead keeps the Note Offs it was handed: each
    // ends a note that may sound already, which the list below no longer
    // names.
    out.Port->Cancel();
    MidiEvent message;
    message.Time = kAtOnce;
    for (int channel = 0; channel < 16; ++channel) {
        // The key loop stops early once no key on the channel sounds.
        for (int note = 0; out.Sounding[channel].any() && note < 128; ++note) {
            if (!out.Sounding[channel].test(size_t(note)))
                continue;
            message.Status = uint8_t(0x80 | channel);
            message.Data1 = uint8_t(note);
            message.Data2 = 0;
            out.Port->Send(message, -1);
        }
        out.Sounding[channel].reset();
        // A pedal held down would keep the ended notes sounding.
        if (out.Pedal.test(size_t(channel))) {
            message.Status = uint8_t(0xB0 | channel);
            message.Data1 = 64;
            message.Data2 = 0;
            out.Port->Send(message, -1);
        }
    }
    // Every pedal that went down since the last silence has now been released, so the record
    // starts empty again.
    out.Pedal.reset();
}

QString TMaxMidi::GetOpenError() { return OpenError; }

// The mapper comes first, then the first numbered back end that offers any audio driver.
KVMidiBackend* TMaxMidi::AudioBackend()
{
    if (Mapper && !Mapper->AudioDrivers().isEmpty())
        return Mapper.get();
    for (auto& backend : Ports)
        if (!backend->AudioDrivers().isEmpty())
            return backend.get();
    return nullptr;
}

QStringList TMaxMidi::GetAudioDrivers()
{
    KVMidiBackend* backend = AudioBackend();
    return backend ? backend->AudioDrivers() : QStringList();
}

QString TMaxMidi::GetAudioDriver()
{
    KVMidiBackend* backend = AudioBackend();
    return backend ? backend->AudioDriver() : QString();
}

bool TMaxMidi::IsAudioDriverFixed()
{
    KVMidiBackend* backend = AudioBackend();
    return backend && backend->AudioDriverFixed();
}

void TMaxMidi::SetAudioDriver(const QString& driver)
{
    if (KVMidiBackend* backend = AudioBackend())
        backend->SetAudioDriver(driver);
}

// Answers 1 for an unknown handle. Held voices and the filter stay as they were.
int TMaxMidi::ResetOutput(int handle)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Outputs.find(handle);
    if (it == Outputs.end())
        return 1;
    OutputState& out = *it->second;
    out.Scheduled.clear();
    Silence(out);
    // The next delta counts from tick 0, matching a sync that StartSync set back to 0.
    out.LastTick = 0;
    return 0;
}

// The same as a reset, so it also restarts the delta chain.
int TMaxMidi::FlushOutput(int handle)
{
    return ResetOutput(handle);
}

// The output is silenced and taken off the map under the lock, so the timing thread cannot pick it
// up again from NextDue.
int TMaxMidi::CloseOutput(int handle)
{
    std::unique_ptr<OutputState> closed;
    {
        std::lock_guard<std::mutex> lock(Lock);
        auto it = Outputs.find(handle);
        if (it == Outputs.end())
            return 1;
        Silence(*it->second);
        closed = std::move(it->second);
        Outputs.erase(it);
    }
    // The timing thread can no longer reach the port; closing it may wait
    // for an audio driver, so it happens outside the lock.
    closed.reset();
    return 0;
}

// Runs under Lock, both for events sent at once and for events released by either clock.
void TMaxMidi::Dispatch(OutputState& out, const MidiEvent& event, int64_t tick, Clock::time_point due, bool atOnce,
                        int voice)
{
    // Status 0 is never sent to the port; it only changes the tempo of the output's sync.
    if (event.Status == 0) {
        // A tempo record: microseconds per quarter note, high byte first. It
        // takes effect at its own tick, so later events keep their distance
        // from it even when it is handled a little late.
        const int tempo = event.Data1 << 16 | event.Data2 << 8 | event.Data3;
        // When it is sent at once with no running clock, the tick is -1, and the change is
        // anchored at the sync's current position instead.
        auto sync = Syncs.find(out.Sync);
        if (sync != Syncs.end())
            SetTempo(*sync->second, tempo, due, tick < 0 ? PositionOf(*sync->second, due) : double(tick));
        return;
    }
    // Messages of unknown size and filtered messages are dropped before any note or pedal is
    // recorded, so Silence never ends a note that was not sent.
    if (kvMidiMessageSize(event.Status) == 0 || isFiltered(out.Filter, event.Status))
        return;
    const int channel = event.Status & 0x0F;
    // Masked to 0..127 so the key always indexes the bitsets.
    const size_t note = event.Data1 & 0x7F;
    const int kind = event.Status & 0xF0;
    const bool strikes = kind == 0x90 && event.Data2 != 0;
    // Only Note Off, Note On and key pressure of a held voice are checked; its controllers and
    // other messages still go out.
    if (voice > 0 && voice < 256 && out.Held.test(size_t(voice)) && kind <= 0xA0) {
        // A held voice's notes stay back; its Note Off or pressure goes only
        // to a note it struck itself, never to another voice's of that key.
        if (strikes || !out.Sounding[channel].test(note) || out.StruckBy[channel][note] != voice)
            return;
    }
    // A sustain pedal counts as down at value 64 or more. Its release does not clear the bit; only
    // Silence does.
    if (strikes) {
        out.Sounding[channel].set(note);
        out.StruckBy[channel][note] = uint8_t(voice);
    } else if (kind == 0x80 || kind == 0x90) {
        out.Sounding[channel].reset(note);
    } else if (kind == 0xB0 && event.Data1 == 64 && event.Data2 >= 64) {
        out.Pedal.set(size_t(channel));
    }
    // Both calls receive the tick and the due time; whether the port uses them is its own concern.
    if (atOnce)
        out.Port->SendAtOnce(event, tick, due);
    else
        out.Port->SendAt(event, tick, due);
}

// An event of no voice, so it is never held back.
int TMaxMidi::PutEvent(int handle, const MidiEvent* event)
{
    return PutVoiceEvent(handle, event, 0);
}

// Only voices newly held end their notes. For example, going from held {3} to {3, 5} ends the
// notes that voice 5 struck, and releasing a hold sends nothing.
int TMaxMidi::SetHeldVoices(int handle, const std::bitset<256>& held)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Outputs.find(handle);
    if (it == Outputs.end())
        return 1;
    OutputState& out = *it->second;
    std::bitset<256> newlyHeld = held & ~out.Held;
    newlyHeld.reset(0);  // what belongs to no voice is never held
    out.Held = held;
    out.Held.reset(0);
    if (newlyHeld.none())
        return 0;
    MidiEvent off;
    off.Time = kAtOnce;
    // Each ending note is cleared from Sounding, so a later Silence does not send its Note Off
    // again.
    for (int channel = 0; channel < 16; ++channel)
        for (int note = 0; out.Sounding[channel].any() && note < 128; ++note)
            if (out.Sounding[channel].test(size_t(note)) && newlyHeld.test(out.StruckBy[channel][note])) {
                out.Sounding[channel].reset(size_t(note));
                off.Status = uint8_t(0x80 | channel);
                off.Data1 = uint8_t(note);
                out.Port->Send(off, -1);
            }
    return 0;
}

// Answers 1 for an unknown handle or a null event, and 0 otherwise, even when the event only
// waits.
int TMaxMidi::PutVoiceEvent(int handle, const MidiEvent* event, int voice)
{
    std::unique_lock<std::mutex> lock(Lock);
    auto it = Outputs.find(handle);
    if (it == Outputs.end() || !event)
        return 1;
    OutputState& out = *it->second;
    auto sync = Syncs.find(out.Sync);
    SyncState* state = sync != Syncs.end() ? sync->second.get() : nullptr;
    const Clock::time_point now = Clock::now();
    if (event->Time == kAtOnce) {
        // Sent at once, the event carries the floored position of a running clock, or -1 when the
        // sync does not exist or is stopped.
        int64_t tick = -1;
        if (state && state->Running)
            tick = int64_t(std::floor(PositionOf(*state, now)));
        Dispatch(out, *event, tick, now, true, voice);
        return 0;
    }
    // Deltas of a damaged stream never run the schedule backwards.
    const int32_t delta = int32_t(event->Time);
    // The delta is read as signed, so 0xFFFFFFF0 is -16 and adds nothing.
    out.LastTick += delta > 0 ? delta : 0;
    const bool wasEmpty = out.Scheduled.empty();
    // A voice outside 1..255 is stored as 0.
    out.Scheduled.push({out.LastTick, *event, uint8_t(voice > 0 && voice < 256 ? voice : 0)});
    // With no clock, or a clock that is stopped or paused, the event waits in the queue until
    // StartSync, ResumeSync or a step releases it.
    if (!state || !state->Running || state->Paused)
        return 0;
    // Without a thread, an event already due is released right away through AdvanceByHand.
    if (ManualClock) {
        // Already due: played at once rather than a whole window late.
        if (out.LastTick <= int64_t(std::floor(state->Position)))
            AdvanceByHand(out.Sync, *state, int64_t(std::floor(state->Position)));
        return 0;
    }
    // Later events wait behind the first one, which the thread knows of.
    if (wasEmpty) {
        lock.unlock();
        WakeClock();
    }
    return 0;
}

int TMaxMidi::CountInputs()
{
    int count = 0;
    for (auto& backend : Ports)
        count += backend->CountInputs();
    return count;
}

int TMaxMidi::GetInputCaps(int port, QString& name)
{
    int index = 0;
    KVMidiBackend* backend = BackendOf(port, index, false);
    if (!backend)
        return 0;
    name = backend->InputName(index);
    return 1;
}

// The state is registered before the port opens, because the reader may call back during the open;
// Started is false, so such messages are dropped until StartInput.
int TMaxMidi::OpenInput(QObject* window, int port, int sync, int)
{
    int index = 0;
    KVMidiBackend* backend = BackendOf(port, index, false);
    if (!backend)
        return 0;
    int handle = 0;
    {
        auto state = std::make_unique<InputState>();
        state->Window = window;
        state->Sync = sync;
        std::lock_guard<std::mutex> lock(Lock);
        handle = NewHandle();
        Inputs[handle] = std::move(state);
    }
    std::unique_ptr<KVMidiInPort> opened;
    try {
        // The callback captures the handle, not the state, and Receive looks it up under Lock
        // every time, so it stays harmless once the entry is erased.
        opened = backend->OpenInput(
            index, [this, handle](const uint8_t* message, size_t size) { Receive(handle, message, size); });
    } catch (...) {
        opened.reset();
    }
    // On failure the reserved handle is erased again and 0 is returned.
    if (!opened) {
        std::lock_guard<std::mutex> lock(Lock);
        Inputs.erase(handle);
        return 0;
    }
    std::lock_guard<std::mutex> lock(Lock);
    Inputs[handle]->Port = std::move(opened);
    return handle;
}

// Runs on a back end's reader thread. Data bytes are masked to seven bits, bytes past the expected
// size are ignored, and shorter messages are dropped.
void TMaxMidi::Receive(int handle, const uint8_t* message, size_t size)
{
    if (!message || size == 0)
        return;
    const uint8_t status = message[0];
    const int expected = kvMidiMessageSize(status);
    if (expected == 0 || size < size_t(expected))
        return;
    MidiEvent event;
    event.Status = status;
    event.Data1 = expected > 1 ? message[1] & 0x7F : 0;
    event.Data2 = expected > 2 ? message[2] & 0x7F : 0;
    QObject* window = nullptr;
    {
        std::lock_guard<std::mutex> lock(Lock);
        auto it = Inputs.find(handle);
        if (it == Inputs.end())
            return;
        InputState& in = *it->second;
        // Messages are dropped while stopped, when filtered, or once 65536 messages wait unread.
        if (!in.Started || isFiltered(in.Filter, status) || in.Received.size() >= kMaxReceived)
            return;
        // An input with no sync stamps every message with tick 0, so all deltas come out as 0.
        int64_t tick = 0;
        auto sync = Syncs.find(in.Sync);
        if (sync != Syncs.end())
            tick = int64_t(std::floor(PositionOf(*sync->second, Clock::now())));
        // A window message is posted only when the queue goes from empty to one entry, so the
        // window must read until it gets null.
        in.Received.emplace_back(tick, event);
        // One message announces what has come until it is read.
        if (in.Received.size() == 1)
            window = in.Window;
    }
    // Posted outside the lock.
    if (window)
        kvPostMessage(window, MM_MIM_DATA, handle, 0);
}

// The messages already queued stay, and the first delta after a start counts from tick 0.
int TMaxMidi::StartInput(int handle)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Inputs.find(handle);
    if (it == Inputs.end())
        return 1;
    it->second->Started = true;
    it->second->LastTick = 0;
    return 0;
}

int TMaxMidi::StopInput(int handle)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Inputs.find(handle);
    if (it == Inputs.end())
        return 1;
    // Messages already queued stay readable.
    it->second->Started = false;
    return 0;
}

// Started is cleared first so that the reader's last messages are dropped, and the port is
// destroyed outside the lock because its reader may be waiting in Receive.
int TMaxMidi::CloseInput(int handle)
{
    std::unique_ptr<KVMidiInPort> port;
    {
        std::lock_guard<std::mutex> lock(Lock);
        auto it = Inputs.find(handle);
        if (it == Inputs.end())
            return 1;
        it->second->Started = false;
        port = std::move(it->second->Port);
    }
    // Outside the lock: closing waits for a reader that may be calling Receive.
    port.reset();
    // The entry is erased only after the port is gone, so no callback can still look it up.
    std::lock_guard<std::mutex> lock(Lock);
    Inputs.erase(handle);
    return 0;
}

// Turns the absolute ticks into deltas: ticks 100, 100 and 340, with LastTick 0, come out as 100,
// 0 and 240.
MidiEvent* TMaxMidi::GetInputEvent(int handle)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Inputs.find(handle);
    if (it == Inputs.end() || it->second->Received.empty())
        return nullptr;
    InputState& in = *it->second;
    const auto [tick, event] = in.Received.front();
    in.Received.pop_front();
    in.Current = event;
    // A tick earlier than the last one, as after a sync restart, gives a delta of 0.
    in.Current.Time = uint32_t(tick >= in.LastTick ? tick - in.LastTick : 0);
    // LastTick never goes back, so deltas stay relative to the latest tick handed out.
    in.LastTick = std::max(in.LastTick, tick);
    return &in.Current;
}

// Mode, reserved and period are not used; the sync starts stopped, at 500000 microseconds per
// quarter and 240 ticks per quarter.
int TMaxMidi::CreateSync(int, QObject* window, int, int)
{
    auto state = std::make_unique<SyncState>();
    state->Window = window;
    std::lock_guard<std::mutex> lock(Lock);
    const int handle = NewHandle();
    Syncs[handle] = std::move(state);
    return handle;
}

// Outputs and inputs that still name the sync keep their number, but find no clock from then on.
int TMaxMidi::DestroySync(int sync)
{
    std::lock_guard<std::mutex> lock(Lock);
    return Syncs.erase(sync) == 0 ? 1 : 0;
}

// On the real clock a running sync is read from its anchor, but never earlier than Position;
// otherwise Position is the answer.
double TMaxMidi::PositionOf(const SyncState& state, Clock::time_point now) const
{
    if (ManualClock || !state.Running || state.Paused)
        return state.Position;
    return std::max(state.Position, state.TickAt(now));
}

int TMaxMidi::StopSync(int sync)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Syncs.find(sync);
    if (it == Syncs.end())
        return 1;
    SyncState& state = *it->second;
    // The position is frozen where it stood, and the scheduled events stay queued.
    state.Position = PositionOf(state, Clock::now());
    state.Running = false;
    state.Paused = false;
    return 0;
}

// Each start sets the clock back to tick 0 and counts the start.
int TMaxMidi::StartSync(int sync)
{
    {
        std::lock_guard<std::mutex> lock(Lock);
        auto it = Syncs.find(sync);
        if (it == Syncs.end())
            return 1;
        SyncState& state = *it->second;
        state.Position = 0;
        state.AnchorTick = 0;
        state.AnchorTime = Clock::now();
        state.NextTick = kvPlayTickTicks;
        ++state.Starts;
        state.Running = true;
        state.Paused = false;
        // A manual clock needs no thread; the events due at tick 0 go out at once.
        if (ManualClock) {
            AdvanceByHand(sync, state, 0);  // what is due at tick 0 goes out now
            return 0;
        }
        // The timing thread is started by the first start and runs until the destructor.
        if (!ClockThread.joinable())
            ClockThread = std::thread([this] { RunClock(); });
    }
    WakeClock();
    return 0;
}

int TMaxMidi::PauseSync(int sync, int flags)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Syncs.find(sync);
    if (it == Syncs.end())
        return 1;
    SyncState& state = *it->second;
    // Pausing a sync that is stopped or already paused does nothing.
    if (state.Running && !state.Paused) {
        state.Position = PositionOf(state, Clock::now());
        state.Paused = true;
        // Held notes would sound through the pause.
        if (flags & 1)
            for (auto& out : Outputs)
                if (out.second->Sync == sync)
                    Silence(*out.second);
    }
    return 0;
}

// Answers 0 without any change when the sync is not paused.
int TMaxMidi::ResumeSync(int sync)
{
    {
        std::lock_guard<std::mutex> lock(Lock);
        auto it = Syncs.find(sync);
        if (it == Syncs.end())
            return 1;
        SyncState& state = *it->second;
        if (!state.Paused)
            return 0;
        state.Paused = false;
        // Re-anchoring continues from the paused position rather than jumping over the pause:
        // paused at tick 960, the clock resumes at 960 however long the pause lasted.
        state.AnchorTick = state.Position;
        state.AnchorTime = Clock::now();
    }
    WakeClock();
    return 0;
}

void TMaxMidi::SetTempo(SyncState& state, int microsecondsPerQuarter, Clock::time_point at, double tick)
{
    // The position runs on from the change at the new tempo.
    state.AnchorTick = tick;
    // The caller passes the tick at which the change happens.
    state.AnchorTime = at;
    state.TempoUs = microsecondsPerQuarter;
}

// Answers 1 for an unknown sync or a tempo of 0 or less.
int TMaxMidi::SetSyncTempo(int sync, int microsecondsPerQuarter)
{
    {
        std::lock_guard<std::mutex> lock(Lock);
        auto it = Syncs.find(sync);
        if (it == Syncs.end() || microsecondsPerQuarter <= 0)
            return 1;
        const Clock::time_point now = Clock::now();
        // Anchored at the current position, so the ticks already passed keep their times.
        SetTempo(*it->second, microsecondsPerQuarter, now, PositionOf(*it->second, now));
    }
    WakeClock();
    return 0;
}

int TMaxMidi::GetSyncTempo(int sync)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Syncs.find(sync);
    return it == Syncs.end() ? 0 : it->second->TempoUs;
}

int TMaxMidi::SetSyncResolution(int sync, int ticksPerQuarter)
{
    {
        std::lock_guard<std::mutex> lock(Lock);
        auto it = Syncs.find(sync);
        if (it == Syncs.end() || ticksPerQuarter <= 0)
            return 1;
        SyncState& state = *it->second;
        const Clock::time_point now = Clock::now();
        // Re-anchored before the change: at tick 480, going from 240 to 480 ticks per quarter
        // keeps the position at 480 and from there runs twice as many ticks per second.
        state.AnchorTick = PositionOf(state, now);
        state.AnchorTime = now;
        state.Resolution = ticksPerQuarter;
    }
    WakeClock();
    return 0;
}

// The floored position, or 0 for an unknown sync.
int TMaxMidi::GetSyncTime(int sync, int)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Syncs.find(sync);
    if (it == Syncs.end())
        return 0;
    return int(std::floor(PositionOf(*it->second, Clock::now())));
}

int TMaxMidi::SetInputFilter(int handle, int mask)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Inputs.find(handle);
    if (it == Inputs.end())
        return 1;
    it->second->Filter = mask;
    return 0;
}

int TMaxMidi::SetOutputFilter(int handle, int mask)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Outputs.find(handle);
    if (it == Outputs.end())
        return 1;
    it->second->Filter = mask;
    return 0;
}

uint32_t TMaxMidi::GetOutputVolume(int port)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Volumes.find(port);
    // Volumes are stored by port number, not by handle; a port never set answers full volume on
    // both sides.
    return it == Volumes.end() ? 0xFFFFFFFFu : it->second;
}

// Only existing port numbers are accepted; the value is remembered for later opens and applied to
// every open handle of that port.
int TMaxMidi::SetOutputVolume(int port, uint32_t volume)
{
    int index = 0;
    if (!BackendOf(port, index, true))
        return 1;
    std::lock_guard<std::mutex> lock(Lock);
    Volumes[port] = volume;
    for (auto& out : Outputs)
        if (out.second->PortNumber == port)
            out.second->Port->SetVolume(uint16_t(volume), uint16_t(volume >> 16));
    return 0;
}

// Runs under Lock. With equal ticks, the output with the lower handle wins, because the comparison
// is strict and the map is ordered by handle.
TMaxMidi::OutputState* TMaxMidi::NextDue(int sync)
{
    OutputState* first = nullptr;
    for (auto& entry : Outputs) {
        OutputState& out = *entry.second;
        if (out.Sync == sync && !out.Scheduled.empty() &&
            (!first || out.Scheduled.front().Tick < first->Scheduled.front().Tick))
            first = &out;
    }
    return first;
}

// Releases every event up to `target`, raises Position to it, and posts one play tick for each
// multiple of 240 passed. From NextTick 240, a target of 500 posts at 240 and 480 and leaves
// NextTick at 720.
void TMaxMidi::AdvanceByHand(int sync, SyncState& state, int64_t target)
{
    // Across the outputs in tick order, so that a tempo record leads what
    // follows it on every port.
    while (OutputState* out = NextDue(sync)) {
        if (out->Scheduled.front().Tick > target)
            break;
        const ScheduledEvents::Entry due = out->Scheduled.pop();
        Dispatch(*out, due.Event, due.Tick, Clock::now(), false, due.Voice);
    }
    state.Position = std::max(state.Position, double(target));
    while (state.NextTick <= target) {
        kvPostMessage(state.Window.data(), WM_PLAYTICK, sync, state.Starts);
        state.NextTick += kvPlayTickTicks;
    }
}

// Steps from the floored position; a step of 0 or less, or on a sync that is stopped or paused,
// does nothing.
void TMaxMidi::StepSync(int sync, int ticks)
{
    std::lock_guard<std::mutex> lock(Lock);
    auto it = Syncs.find(sync);
    if (it == Syncs.end() || ticks <= 0)
        return;
    SyncState& state = *it->second;
    if (!state.Running || state.Paused)
        return;
    AdvanceByHand(sync, state, int64_t(std::floor(state.Position)) + ticks);
}

void TMaxMidi::StepRunningSyncs(int ticks)
{
    std::vector<int> syncs;
    {
        // The handles are gathered first and stepped afterwards, because StepSync takes the lock
        // itself and the mutex does not allow taking it twice.
        std::lock_guard<std::mutex> lock(Lock);
        for (auto& entry : Syncs)
            syncs.push_back(entry.first);
    }
    for (int sync : syncs)
        StepSync(sync, ticks);
}

// Runs on the timing thread under Lock.
TMaxMidi::Clock::time_point TMaxMidi::PlayDue(int sync, SyncState& state, Clock::time_point now)
{
    Clock::time_point next = Clock::time_point::max();
    while (OutputState* out = NextDue(sync)) {
        const int64_t tick = out->Scheduled.front().Tick;
        const Clock::time_point due = state.DueTime(tick);
        // An event due in the past still goes out with its own due time, so the port learns when
        // it should have sounded.
        if (due > now) {
            next = due;
            break;
        }
        const ScheduledEvents::Entry entry = out->Scheduled.pop();
        Dispatch(*out, entry.Event, tick, due, false, entry.Voice);
    }
    // The events first: a posted message may take a moment.
    while (state.DueTime(state.NextTick) <= now) {
        kvPostMessage(state.Window.data(), WM_PLAYTICK, sync, state.Starts);
        state.NextTick += kvPlayTickTicks;
    }
    // The thread sleeps until the earlier of the next event and the next play tick.
    return std::min(next, state.DueTime(state.NextTick));
}

namespace {

// The best scheduling the process may take without asking for more: a
// real-time priority when it may have one (its limit allows it, or it runs
// with the right), else the lowest nice value it may reach; and the least
// timer slack, so wake-ups come on time. The thread only ever sleeps or
// sends, so a real-time priority cannot starve the machine.
void raiseTimingPriority()
{
    // A timer slack of 1 ns asks the kernel not to coalesce this thread's wake-ups.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    rlimit limit{};
    const int highest = sched_get_priority_max(SCHED_FIFO);
    int priority = kTimingPriority;
    // A positive RLIMIT_RTPRIO caps the priority; without one, 40 is still tried, which succeeds
    // only for a process with the right.
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur > 0)
        priority = int(std::min<rlim_t>(limit.rlim_cur, rlim_t(kTimingPriority)));
    sched_param param{};
    param.sched_priority = std::min(priority, highest);
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
        return;
    // As a fallback, the lowest nice value the process may take is tried from -20 upward, stopping
    // before the current one so the priority never drops. With a current 0 and a limit of -10,
    // values -20 to -11 fail and -10 is set.
    const id_t tid = id_t(gettid());
    const int current = getpriority(PRIO_PROCESS, tid);
    for (int nice = -20; nice < current; ++nice)
        if (setpriority(PRIO_PROCESS, tid, nice) == 0)
            return;
}

}  // namespace

// Called after the caller has released Lock; it only wakes the thread, which then recomputes every
// deadline.
void TMaxMidi::WakeClock()
{
    ClockWake.notify_all();
}

// The thread holds Lock except while it waits, so callers get in only between two passes.
void TMaxMidi::RunClock()
{
    raiseTimingPriority();
    std::unique_lock<std::mutex> lock(Lock);
    while (!ClockQuit) {
        // Each pass reads the clock once, releases what is due on every running sync, and sleeps
        // until the earliest next deadline, or until woken when nothing waits.
        const Clock::time_point now = Clock::now();
        Clock::time_point wake = Clock::time_point::max();
        for (auto& entry : Syncs) {
            SyncState& state = *entry.second;
            if (state.Running && !state.Paused)
                wake = std::min(wake, PlayDue(entry.first, state, now));
        }
        // An absolute deadline: the next sleep never adds up earlier delays.
        if (wake == Clock::time_point::max())
            ClockWake.wait(lock);
        else
            ClockWake.wait_until(lock, wake);
    }
}
