#include "maxmidi.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <bitset>
#include <chrono>
#include <cmath>
#include <deque>

#include "kvwindowmessages.h"
#include "maxmidialsa.h"
#include "maxmidisynth.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kAtOnce = 0xFFFFFFFFu;
constexpr int kFirstHandle = 100;  // well above the failure range (below 33)
// A port nobody reads keeps at most this many received events.
constexpr size_t kMaxReceived = 65536;
constexpr int kTimerPeriodMs = 2;

// Whether an exclusion mask keeps the message back.
bool isFiltered(int mask, uint8_t status)
{
    if (mask == 0)
        return false;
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

}  // namespace

struct TMaxMidi::SyncState {
    QPointer<QObject> Window;
    int TempoUs = 500000;
    int Resolution = kvPlayTickTicks;
    bool Running = false;
    bool Paused = false;
    double Position = 0;  // ticks since the start
    int64_t NextTick = kvPlayTickTicks;
    int Starts = 0;
    Clock::time_point Last;
};

struct TMaxMidi::OutputState {
    std::unique_ptr<KVMidiOutPort> Port;
    int PortNumber = 0;
    int Sync = 0;
    int Filter = 0;
    int64_t LastTick = 0;  // where the next delta counts from
    std::deque<std::pair<int64_t, MidiEvent>> Scheduled;
    std::bitset<128> Sounding[16];
};

struct TMaxMidi::InputState {
    std::unique_ptr<KVMidiInPort> Port;
    QObject* Window = nullptr;
    int Sync = 0;
    int Filter = 0;
    bool Started = false;
    std::deque<std::pair<int64_t, MidiEvent>> Received;
    int64_t LastTick = 0;
    MidiEvent Current;
};

TMaxMidi::TMaxMidi()
{
    Ports.push_back(std::make_unique<KVAlsaMidiPorts>());
    Mapper = std::make_unique<KVSynthMidiPorts>();
}

TMaxMidi::TMaxMidi(KVMaxMidiSetup setup)
    : Ports(std::move(setup.Ports)), Mapper(std::move(setup.Mapper)), ManualClock(setup.ManualClock)
{
}

TMaxMidi::~TMaxMidi()
{
    // Input ports first: closing them ends the reader threads that call back.
    for (auto& entry : Inputs)
        entry.second->Port.reset();
    for (auto& entry : Outputs)
        Silence(*entry.second);
    Outputs.clear();
    if (Timer) {
        if (QCoreApplication::instance())
            delete Timer;
        Timer = nullptr;  // without an application its thread data is gone
    }
}

int TMaxMidi::NewHandle()
{
    if (NextHandle < kFirstHandle)
        NextHandle = kFirstHandle;
    return NextHandle++;
}

KVMidiBackend* TMaxMidi::BackendOf(int port, int& index, bool output)
{
    if (port == kvMidiMapper) {
        index = 0;
        if (Mapper && (output ? Mapper->CountOutputs() : Mapper->CountInputs()) > 0)
            return Mapper.get();
        return nullptr;
    }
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

int TMaxMidi::GetOutputCaps(int port, QString& name)
{
    int index = 0;
    KVMidiBackend* backend = BackendOf(port, index, true);
    if (!backend)
        return 0;
    name = backend->OutputName(index);
    return 1;
}

int TMaxMidi::OpenOutput(QObject*, int port, int sync, int)
{
    OpenError.clear();
    int index = 0;
    KVMidiBackend* backend = BackendOf(port, index, true);
    if (!backend)
        return 0;
    std::unique_ptr<KVMidiOutPort> opened;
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
    auto volume = Volumes.find(port);
    if (volume != Volumes.end())
        state->Port->SetVolume(uint16_t(volume->second), uint16_t(volume->second >> 16));
    const int handle = NewHandle();
    Outputs[handle] = std::move(state);
    return handle;
}

void TMaxMidi::Silence(OutputState& out)
{
    for (int channel = 0; channel < 16; ++channel) {
        if (out.Sounding[channel].none())
            continue;
        for (int note = 0; note < 128; ++note) {
            if (!out.Sounding[channel].test(size_t(note)))
                continue;
            MidiEvent off;
            off.Time = kAtOnce;
            off.Status = uint8_t(0x80 | channel);
            off.Data1 = uint8_t(note);
            out.Port->Send(off, -1);
        }
        out.Sounding[channel].reset();
    }
}

QString TMaxMidi::GetOpenError() { return OpenError; }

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

int TMaxMidi::ResetOutput(int handle)
{
    auto it = Outputs.find(handle);
    if (it == Outputs.end())
        return 1;
    OutputState& out = *it->second;
    out.Scheduled.clear();
    Silence(out);
    out.LastTick = 0;
    return 0;
}

int TMaxMidi::FlushOutput(int handle)
{
    return ResetOutput(handle);
}

int TMaxMidi::CloseOutput(int handle)
{
    auto it = Outputs.find(handle);
    if (it == Outputs.end())
        return 1;
    Silence(*it->second);
    Outputs.erase(it);
    return 0;
}

void TMaxMidi::Dispatch(OutputState& out, const MidiEvent& event, int64_t tick)
{
    if (event.Status == 0) {
        // A tempo record: microseconds per quarter note, high byte first.
        const int tempo = event.Data1 << 16 | event.Data2 << 8 | event.Data3;
        SetSyncTempo(out.Sync, tempo);
        return;
    }
    if (kvMidiMessageSize(event.Status) == 0 || isFiltered(out.Filter, event.Status))
        return;
    const int channel = event.Status & 0x0F;
    const size_t note = event.Data1 & 0x7F;
    switch (event.Status & 0xF0) {
    case 0x90:
        out.Sounding[channel].set(note, event.Data2 != 0);
        break;
    case 0x80:
        out.Sounding[channel].reset(note);
        break;
    default:
        break;
    }
    out.Port->Send(event, tick);
}

int TMaxMidi::PutEvent(int handle, const MidiEvent* event)
{
    auto it = Outputs.find(handle);
    if (it == Outputs.end() || !event)
        return 1;
    OutputState& out = *it->second;
    if (event->Time == kAtOnce) {
        int64_t tick = -1;
        auto sync = Syncs.find(out.Sync);
        if (sync != Syncs.end() && sync->second->Running)
            tick = int64_t(std::floor(sync->second->Position));
        Dispatch(out, *event, tick);
        return 0;
    }
    // Deltas of a damaged stream never run the schedule backwards.
    const int32_t delta = int32_t(event->Time);
    out.LastTick += delta > 0 ? delta : 0;
    out.Scheduled.emplace_back(out.LastTick, *event);
    auto sync = Syncs.find(out.Sync);
    if (sync != Syncs.end() && sync->second->Running &&
        out.LastTick <= int64_t(std::floor(sync->second->Position))) {
        // Already due: played at once rather than a whole window late.
        auto entry = out.Scheduled.back();
        out.Scheduled.pop_back();
        Dispatch(out, entry.second, entry.first);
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

int TMaxMidi::OpenInput(QObject* window, int port, int sync, int)
{
    int index = 0;
    KVMidiBackend* backend = BackendOf(port, index, false);
    if (!backend)
        return 0;
    const int handle = NewHandle();
    {
        auto state = std::make_unique<InputState>();
        state->Window = window;
        state->Sync = sync;
        std::lock_guard<std::mutex> lock(Lock);
        Inputs[handle] = std::move(state);
    }
    std::unique_ptr<KVMidiInPort> opened;
    try {
        opened = backend->OpenInput(
            index, [this, handle](const uint8_t* message, size_t size) { Receive(handle, message, size); });
    } catch (...) {
        opened.reset();
    }
    if (!opened) {
        std::lock_guard<std::mutex> lock(Lock);
        Inputs.erase(handle);
        return 0;
    }
    std::lock_guard<std::mutex> lock(Lock);
    Inputs[handle]->Port = std::move(opened);
    return handle;
}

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
        if (!in.Started || isFiltered(in.Filter, status) || in.Received.size() >= kMaxReceived)
            return;
        int64_t tick = 0;
        auto sync = Syncs.find(in.Sync);
        if (sync != Syncs.end())
            tick = int64_t(std::floor(sync->second->Position));
        in.Received.emplace_back(tick, event);
        // One message announces what has come until it is read.
        if (in.Received.size() == 1)
            window = in.Window;
    }
    if (window)
        kvPostMessage(window, MM_MIM_DATA, handle, 0);
}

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
    it->second->Started = false;
    return 0;
}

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
    std::lock_guard<std::mutex> lock(Lock);
    Inputs.erase(handle);
    return 0;
}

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
    in.Current.Time = uint32_t(tick >= in.LastTick ? tick - in.LastTick : 0);
    in.LastTick = std::max(in.LastTick, tick);
    return &in.Current;
}

int TMaxMidi::CreateSync(int, QObject* window, int, int)
{
    auto state = std::make_unique<SyncState>();
    state->Window = window;
    const int handle = NewHandle();
    std::lock_guard<std::mutex> lock(Lock);
    Syncs[handle] = std::move(state);
    return handle;
}

int TMaxMidi::DestroySync(int sync)
{
    {
        std::lock_guard<std::mutex> lock(Lock);
        if (Syncs.erase(sync) == 0)
            return 1;
    }
    UpdateTimer();
    return 0;
}

int TMaxMidi::StopSync(int sync)
{
    auto it = Syncs.find(sync);
    if (it == Syncs.end())
        return 1;
    it->second->Running = false;
    it->second->Paused = false;
    UpdateTimer();
    return 0;
}

int TMaxMidi::StartSync(int sync)
{
    auto it = Syncs.find(sync);
    if (it == Syncs.end())
        return 1;
    SyncState& state = *it->second;
    {
        std::lock_guard<std::mutex> lock(Lock);
        state.Position = 0;
    }
    state.NextTick = kvPlayTickTicks;
    ++state.Starts;
    state.Running = true;
    state.Paused = false;
    state.Last = Clock::now();
    AdvanceSync(sync, state, 0);  // what is due at tick 0 goes out now
    UpdateTimer();
    return 0;
}

int TMaxMidi::PauseSync(int sync, int flags)
{
    auto it = Syncs.find(sync);
    if (it == Syncs.end())
        return 1;
    if (it->second->Running && !it->second->Paused) {
        it->second->Paused = true;
        // Held notes would sound through the pause.
        if (flags & 1)
            for (auto& out : Outputs)
                if (out.second->Sync == sync)
                    Silence(*out.second);
    }
    UpdateTimer();
    return 0;
}

int TMaxMidi::ResumeSync(int sync)
{
    auto it = Syncs.find(sync);
    if (it == Syncs.end())
        return 1;
    if (it->second->Paused) {
        it->second->Paused = false;
        it->second->Last = Clock::now();
    }
    UpdateTimer();
    return 0;
}

int TMaxMidi::SetSyncTempo(int sync, int microsecondsPerQuarter)
{
    auto it = Syncs.find(sync);
    if (it == Syncs.end() || microsecondsPerQuarter <= 0)
        return 1;
    it->second->TempoUs = microsecondsPerQuarter;
    return 0;
}

int TMaxMidi::GetSyncTempo(int sync)
{
    auto it = Syncs.find(sync);
    return it == Syncs.end() ? 0 : it->second->TempoUs;
}

int TMaxMidi::SetSyncResolution(int sync, int ticksPerQuarter)
{
    auto it = Syncs.find(sync);
    if (it == Syncs.end() || ticksPerQuarter <= 0)
        return 1;
    it->second->Resolution = ticksPerQuarter;
    return 0;
}

int TMaxMidi::GetSyncTime(int sync, int)
{
    auto it = Syncs.find(sync);
    if (it == Syncs.end())
        return 0;
    return int(std::floor(it->second->Position));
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
    auto it = Outputs.find(handle);
    if (it == Outputs.end())
        return 1;
    it->second->Filter = mask;
    return 0;
}

uint32_t TMaxMidi::GetOutputVolume(int port)
{
    auto it = Volumes.find(port);
    return it == Volumes.end() ? 0xFFFFFFFFu : it->second;
}

int TMaxMidi::SetOutputVolume(int port, uint32_t volume)
{
    int index = 0;
    if (!BackendOf(port, index, true))
        return 1;
    Volumes[port] = volume;
    for (auto& out : Outputs)
        if (out.second->PortNumber == port)
            out.second->Port->SetVolume(uint16_t(volume), uint16_t(volume >> 16));
    return 0;
}

void TMaxMidi::AdvanceSync(int sync, SyncState& state, double position)
{
    const int64_t target = int64_t(std::floor(position));
    for (auto& entry : Outputs) {
        OutputState& out = *entry.second;
        if (out.Sync != sync)
            continue;
        while (!out.Scheduled.empty() && out.Scheduled.front().first <= target) {
            const auto due = out.Scheduled.front();
            out.Scheduled.pop_front();
            Dispatch(out, due.second, due.first);
        }
    }
    {
        std::lock_guard<std::mutex> lock(Lock);
        state.Position = position;
    }
    while (state.NextTick <= target) {
        kvPostMessage(state.Window.data(), WM_PLAYTICK, sync, state.Starts);
        state.NextTick += kvPlayTickTicks;
    }
}

void TMaxMidi::StepSync(int sync, int ticks)
{
    auto it = Syncs.find(sync);
    if (it == Syncs.end() || ticks <= 0)
        return;
    SyncState& state = *it->second;
    if (!state.Running || state.Paused)
        return;
    AdvanceSync(sync, state, state.Position + ticks);
}

void TMaxMidi::StepRunningSyncs(int ticks)
{
    std::vector<int> syncs;
    for (auto& entry : Syncs)
        syncs.push_back(entry.first);
    for (int sync : syncs)
        StepSync(sync, ticks);
}

void TMaxMidi::OnTimer()
{
    const Clock::time_point now = Clock::now();
    // Copies of the handles: a dispatched event may change the syncs.
    std::vector<int> running;
    for (auto& entry : Syncs)
        if (entry.second->Running && !entry.second->Paused)
            running.push_back(entry.first);
    for (int sync : running) {
        auto it = Syncs.find(sync);
        if (it == Syncs.end())
            continue;
        SyncState& state = *it->second;
        const double seconds = std::chrono::duration<double>(now - state.Last).count();
        state.Last = now;
        const double ticks = seconds * 1e6 * state.Resolution / state.TempoUs;
        AdvanceSync(sync, state, state.Position + ticks);
    }
}

void TMaxMidi::UpdateTimer()
{
    if (ManualClock || !QCoreApplication::instance())
        return;
    bool needed = false;
    for (auto& entry : Syncs)
        needed = needed || (entry.second->Running && !entry.second->Paused);
    if (!needed) {
        if (Timer)
            Timer->stop();
        return;
    }
    if (!Timer) {
        Timer = new QTimer;
        Timer->setTimerType(Qt::PreciseTimer);
        Timer->setInterval(kTimerPeriodMs);
        QObject::connect(Timer, &QTimer::timeout, [this] { OnTimer(); });
    }
    if (!Timer->isActive())
        Timer->start();
}
