// How late the MIDI toolkit's sync clock plays each event against its due
// time, on the real clock through a port that notes when each event reaches
// it: eight tracks of dense notes for 10 s at 120 bpm, fed 240 ticks at a
// time from the main thread at each play tick as the device layer feeds them,
// once with the main thread idle and once with it busy 20 ms of every 50 ms
// (a repaint or a dialog at work). A plain thread sleeping until each due
// time is measured the same way, as the floor this machine allows now.
//
// Counters are milliseconds of lateness; run with --benchmark_repetitions
// and compare the best runs, since a loaded machine stalls now and then.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <pthread.h>
#include <sched.h>
#include <chrono>
#include <thread>
#include <vector>

#include "kvwindowmessages.h"
#include "maxmidi.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTracks = 8;
constexpr int kTempoUs = 500000;  // 120 bpm
constexpr int kSeconds = 10;
constexpr int kTicks = kSeconds * 2 * kvPlayTickTicks;  // two quarters a second
constexpr int kNoteEvery = 6;                           // ticks: 12.5 ms per track
constexpr double kTickUs = double(kTempoUs) / kvPlayTickTicks;
constexpr size_t kMaxArrivals = 1 << 16;

// Every note of the run as (tick, status, key, velocity), in time order: each
// track starts a note every 6 ticks, shifted by its number so that the eight
// tracks fall on different ticks, and ends it 3 ticks later.
std::vector<MidiEvent> denseTracks()
{
    std::vector<std::pair<int, MidiEvent>> timed;
    for (int track = 0; track < kTracks; ++track)
        for (int start = track % kNoteEvery; start + 3 < kTicks; start += kNoteEvery) {
            MidiEvent on;
            on.Status = uint8_t(0x90 | track);
            on.Data1 = uint8_t(48 + (start / kNoteEvery + track * 5) % 36);
            on.Data2 = 100;
            MidiEvent off = on;
            off.Status = uint8_t(0x80 | track);
            off.Data2 = 0;
            timed.push_back({start, on});
            timed.push_back({start + 3, off});
        }
    std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.Status < b.second.Status;
    });
    std::vector<MidiEvent> events;
    for (auto& [tick, event] : timed) {
        event.Time = uint32_t(tick);  // absolute here; made a delta when put
        events.push_back(event);
    }
    return events;
}

// Notes the moment and the tick of each event it is sent, without a lock
// or an allocation on the sending thread.
class ArrivalPort : public KVMidiOutPort {
public:
    struct Arrival {
        Clock::time_point At;
        int64_t Tick;
    };
    explicit ArrivalPort(std::vector<Arrival>& log, std::atomic<size_t>& count) : Log(log), Count(count) {}
    void Send(const MidiEvent&, int64_t tick) override
    {
        const Clock::time_point now = Clock::now();
        const size_t at = Count.fetch_add(1, std::memory_order_relaxed);
        if (at < Log.size())
            Log[at] = {now, tick};
    }

private:
    std::vector<Arrival>& Log;
    std::atomic<size_t>& Count;
};

class ArrivalPorts : public KVMidiBackend {
public:
    ArrivalPorts() : Log(kMaxArrivals) {}
    int CountOutputs() override { return 1; }
    QString OutputName(int) override { return QStringLiteral("Arrivals"); }
    std::unique_ptr<KVMidiOutPort> OpenOutput(int) override { return std::make_unique<ArrivalPort>(Log, Count); }
    int CountInputs() override { return 0; }
    QString InputName(int) override { return {}; }
    std::unique_ptr<KVMidiInPort> OpenInput(int, KVMidiReceiver) override { return nullptr; }

    std::vector<ArrivalPort::Arrival> Log;
    std::atomic<size_t> Count{0};
};

// Feeds the port one 240-tick window ahead at each play tick, as the device
// layer does: four windows at the start, then one per tick message.
class Feeder : public QObject {
public:
    Feeder(TMaxMidi& midi, const std::vector<MidiEvent>& events) : Midi(midi), Events(events) {}
    int Handle = 0;
    void FeedWindow()
    {
        const int end = Position + kvPlayTickTicks;
        for (; Next < Events.size() && int(Events[Next].Time) < end; ++Next) {
            MidiEvent event = Events[Next];
            event.Time = Events[Next].Time - LastSent;
            LastSent = Events[Next].Time;
            Midi.PutEvent(Handle, &event);
        }
        Position = end;
    }

protected:
    bool event(QEvent* e) override
    {
        if (auto* m = dynamic_cast<KVMessageEvent*>(e)) {
            if (m->Message() == WM_PLAYTICK)
                FeedWindow();
            return true;
        }
        return QObject::event(e);
    }

private:
    TMaxMidi& Midi;
    const std::vector<MidiEvent>& Events;
    size_t Next = 0;
    int Position = 0;
    uint32_t LastSent = 0;
};

// Keeps the main thread busy `busyMs` of every 50 ms while the loop runs.
void runMainLoop(int milliseconds, int busyMs)
{
    QEventLoop loop;
    QTimer busy;
    busy.setTimerType(Qt::PreciseTimer);
    QObject::connect(&busy, &QTimer::timeout, [busyMs] {
        QElapsedTimer spin;
        spin.start();
        while (spin.elapsed() < busyMs) {
        }
    });
    if (busyMs > 0)
        busy.start(50);
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void report(benchmark::State& state, std::vector<double> lateMs, size_t expected)
{
    std::sort(lateMs.begin(), lateMs.end());
    auto at = [&](double fraction) {
        return lateMs.empty() ? -1.0 : lateMs[std::min(lateMs.size() - 1, size_t(fraction * lateMs.size()))];
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["p999_ms"] = at(0.999);
    state.counters["worst_ms"] = lateMs.empty() ? -1.0 : lateMs.back();
    state.counters["events"] = double(lateMs.size());
    state.counters["missing"] = double(expected) - double(lateMs.size());
}

void BM_SyncClockLateness(benchmark::State& state)
{
    const int busyMs = int(state.range(0));
    const std::vector<MidiEvent> events = denseTracks();
    for (auto _ : state) {
        KVMaxMidiSetup setup;
        auto ports = std::make_unique<ArrivalPorts>();
        ArrivalPorts* arrivals = ports.get();
        setup.Ports.push_back(std::move(ports));
        TMaxMidi midi(std::move(setup));
        Feeder feeder(midi, events);
        const int sync = midi.CreateSync(0, &feeder, 0, 10);
        const int handle = midi.OpenOutput(nullptr, 0, sync, 0x14320);
        feeder.Handle = handle;
        midi.SetSyncResolution(sync, kvPlayTickTicks);
        midi.SetSyncTempo(sync, kTempoUs);
        // The run's first four windows, fed before the clock starts.
        for (int window = 0; window < 4; ++window)
            feeder.FeedWindow();
        const Clock::time_point start = Clock::now();
        midi.StartSync(sync);
        runMainLoop(kSeconds * 1000 + 1000, busyMs);
        midi.StopSync(sync);
        midi.CloseOutput(handle);
        midi.DestroySync(sync);

        std::vector<double> late;
        const size_t count = std::min(arrivals->Count.load(), arrivals->Log.size());
        for (size_t i = 0; i < count; ++i) {
            const auto& arrival = arrivals->Log[i];
            if (arrival.Tick < 0)
                continue;  // the note-offs of the close
            const auto due = start + std::chrono::nanoseconds(int64_t(arrival.Tick * kTickUs * 1000));
            late.push_back(std::chrono::duration<double, std::milli>(arrival.At - due).count());
        }
        report(state, std::move(late), events.size());
    }
}

// The floor: one thread sleeping until each due time of the same notes,
// while the main thread idles or works as above; at the ordinary priority,
// and (fifo:1) at the real-time priority the toolkit's timing thread takes
// when the process may have one, for a fair comparison.
void BM_PlainSleepingThread(benchmark::State& state)
{
    const int busyMs = int(state.range(0));
    const bool fifo = state.range(1) != 0;
    const std::vector<MidiEvent> events = denseTracks();
    for (auto _ : state) {
        std::vector<double> late;
        late.reserve(events.size());
        const Clock::time_point start = Clock::now() + std::chrono::milliseconds(5);
        std::thread sleeper([&] {
            if (fifo) {
                sched_param param{};
                param.sched_priority = 40;
                pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
            }
            for (size_t i = 0; i < events.size(); ++i) {
                const auto due = start + std::chrono::nanoseconds(int64_t(events[i].Time * kTickUs * 1000));
                std::this_thread::sleep_until(due);
                late.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
            }
        });
        runMainLoop(kSeconds * 1000 + 1000, busyMs);
        sleeper.join();
        report(state, std::move(late), events.size());
    }
}

}  // namespace

BENCHMARK(BM_SyncClockLateness)->ArgName("busy_ms")->Arg(0)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSleepingThread)->ArgNames({"busy_ms", "fifo"})->ArgsProduct({{0, 20}, {0, 1}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
