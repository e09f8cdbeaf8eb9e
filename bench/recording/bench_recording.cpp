// Delivering a full input's take (65536 events, 32768 notes of overlapping
// pitches) to two armed note tracks: each gets its own copy and pairs its
// notes. Goal: under 20 ms per track (the time shown is for both).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QObject>
#include <memory>

#include "fakefactory.h"
#include "fakeinstrument.h"
#include "maxmidi.h"
#include "maxmidimemory.h"
#include "midiindevice.h"
#include "trackparms.h"

namespace {

using namespace kvtrack;

// Half of this is the number of notes each track must end with: the loop below sends 32768
// note-ons, and a note-off for each pitch from the ninth note on, so 32760 offs.
constexpr int kEvents = 65536;

// Only exposes how many paired notes the track holds, so each iteration can check that both tracks
// received the whole take.
class BenchTrack : public TTrackParms {
public:
    explicit BenchTrack(TAbstrFactory* factory) : TTrackParms(factory, kTrackTypeID, kTrackFlags) {}
    size_t NoteCount() const { return Notes.size(); }
};

void DeliverToTwoTracks(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_recording";
    static char* argv[] = {name, nullptr};
    // Static, so one application object serves every run the benchmark library makes of this
    // function.
    static QCoreApplication app(argc, argv);

    KVMaxMidiSetup setup;
    // Time moves only through the StepSync calls below, 30 per note, so the take's timing does not
    // depend on how fast the loop runs.
    setup.ManualClock = true;
    auto ports = std::make_unique<KVMemoryMidiPorts>(QStringList{}, QStringList{QStringLiteral("In")});
    KVMemoryMidiPorts* in = ports.get();
    setup.Ports.push_back(std::move(ports));
    TMaxMidi midi(std::move(setup));
    QObject window;
    const int sync = midi.CreateSync(0, &window, 0, 10);
    TMidiInDevice device(&midi, sync, &window, 0, QStringLiteral("In"));
    device.OpenPort();

    FakeFactory factory;
    BenchTrack first(&factory), second(&factory);
    FakeInstrument a, b;
    a.Owner = &first;
    b.Owner = &second;
    for (auto _ : state) {
        // Arming, preparing and filling the input with the take stay outside the timing; only
        // Deliver is measured.
        state.PauseTiming();
        device.AddInstrument(&a);
        device.AddInstrument(&b);
        device.Prepare(0, 1 << 30);
        device.StartReading();
        midi.StartSync(sync);
        // Eight voices on pitches 40..71, each held across the next ones.
        for (int i = 0; i < kEvents / 2; ++i) {
            midi.StepSync(sync, 30);
            const uint8_t pitch = uint8_t(40 + (i % 32));
            // Each note-off releases the pitch pressed eight notes earlier: at i = 8 pitch 40 is
            // released and 48 pressed.
            if (i >= 8) {
                const uint8_t old = uint8_t(40 + ((i - 8) % 32));
                in->Receive(0, {0x80, old, 0});
            }
            in->Receive(0, {0x90, pitch, 100});
        }
        device.ReadEvents(false);
        state.ResumeTiming();
        device.Deliver();
        state.PauseTiming();
        benchmark::DoNotOptimize(first.NoteCount() + second.NoteCount());
        if (first.NoteCount() != size_t(kEvents / 2) || second.NoteCount() != size_t(kEvents / 2))
            state.SkipWithError("not every note was delivered");
        // Back to empty tracks, no armed instruments and a stopped clock, so the next iteration
        // starts as the first did.
        first.ClearNotes();
        second.ClearNotes();
        device.ForgetArmed();
        midi.StopSync(sync);
        // Drops what was posted to the window during the run, so it does not pile up across the
        // twenty iterations.
        QCoreApplication::removePostedEvents(&window);
        state.ResumeTiming();
    }
}
BENCHMARK(DeliverToTwoTracks)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
