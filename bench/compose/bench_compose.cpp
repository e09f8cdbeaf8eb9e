// Offline composing speed: a new composition of eight default note tracks
// composed by the engine over 1000 measures of 4/4 (960,000 ticks, 2000
// seconds at 120 beats a minute), from ComposeAll to the done message. The
// goal is under 200 ms (10,000 times real time), with memory that grows only
// with the notes written: a second run replaces the first one's notes.
// The same with a thematic sequence over the eight tracks whose one theme
// comes every 8 measures (each repeat copies the first): at most twice the
// time without it. And the same with the eight tracks under an envelope
// group whose one event spans the run with envelopes on three variables of
// each track: at most twice the time without the group.
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "benchworld.h"
#include "bytestream.h"
#include "meiterator.h"

namespace {

constexpr int kEnd = 1000 * 960;
constexpr double kSecondsOfMusic = 2000.0;

// The program folder with the two tracks' modules and the two algorithms, and a
// new composition: built once for every benchmark.
struct World : TBenchWorld {
    TAbstrMusicObject* Root = nullptr;
    std::vector<TAbstrMusicObject*> Nodes;

    explicit World(bool withTheme = false, bool withEnvelopes = false)
        : TBenchWorld({"Components/KV01Comp.so", "Components/KV03Track.so", "Plugins/KVThemes.so",
                       "Plugins/KVEnvGrp.so"})
    {
        Root = Factory->NewComposition();
        if (Root && withTheme)
            AddTheme();
        if (Root && withEnvelopes)
            AddEnvelopeGroup();
        if (Root) {
            Seeded(Root);
            Root->CollectObjects(Nodes);
        }
        Sink.Messages.clear();  // the folder holds no view modules, which the factory reports
    }
    ~World() { delete Root; }

    // The theme object first under the root: 125 events of 8 measures,
    // each over every track.
    void AddTheme()
    {
        TAbstrMusicObject* node = Factory->InsertAlgorithm(Root, 0x6D654854);  // 'THem'
        if (!node)
            return;
        KVByteWriter w;
        for (int32_t v : {501, 0, 0, 0, 0, 1, 0x9F9FFF, 2})
            w.WriteI32(v);
        w.WriteBytes("A", 2);
        const int events = kEnd / 7680;
        w.WriteI32(events);
        for (int i = 0; i < events; ++i) {
            for (int32_t v : {i * 7680, 7680, 0, 0})
                w.WriteI32(v);
            w.WriteI32(8);
            for (int k = 0; k < 8; ++k)
                w.WriteI16(1);
            w.WriteI32(0);
        }
        QByteArray block = w.Data();
        node->GetParameters()->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
    }

    // The envelope group first under the root holding every track: one
    // event over the run, on "Volume", "Duration" and "Articulation" of each.
    void AddEnvelopeGroup()
    {
        std::vector<TAbstrMusicObject*> tracks;
        Root->CollectObjects(tracks);
        TAbstrMusicObject* group = Factory->InsertAlgorithm(Root, 0x50674E65);  // 'eNgP'
        if (!group)
            return;
        for (TAbstrMusicObject* node : tracks)
            if (node != Root && (node->GetParameters()->GetParmTypeFlags() & obfNoteTrack))
                group->AddChild(node, nullptr, cpLast);
        KVByteWriter w;
        for (int32_t v : {402, 0, 0})
            w.WriteI32(v);
        w.WriteI16(0);
        w.WriteI16(0);
        for (int32_t v : {1, 0, kEnd, 9549311, 0, 2})
            w.WriteI32(v);
        w.WriteBytes("E", 2);
        w.WriteI32(8 * 3);
        for (int32_t target = 0; target < 8; ++target)
            for (int32_t variable : {3, 4, 5}) {  // the engine's Volume, Duration, Articulation
                w.WriteI32(target);
                w.WriteI32(variable);
                for (int16_t f : {1, 1, 2, 20, 80, 60, 30, 10, 5, 5, 10, 0})
                    w.WriteI16(f);
            }
        QByteArray block = w.Data();
        group->GetParameters()->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
    }


    long Notes() const
    {
        long count = 0;
        for (size_t i = 1; i < Nodes.size(); ++i) {
            if (!(Nodes[i]->GetParameters()->GetParmTypeFlags() & obfNoteTrack))
                continue;
            std::unique_ptr<TMEIterator> it(Nodes[i]->GetParameters()->GetTMEventEnumerator());
            for (TMEvent* e = it ? it->First() : nullptr; e; e = it->Next())
                ++count;
        }
        return count;
    }
};


double residentMegabytes()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// One world at a time: each is the process's factory and main form.
void composeRuns(benchmark::State& state, bool withTheme, size_t nodes, bool withEnvelopes = false)
{
    const std::unique_ptr<World> world = std::make_unique<World>(withTheme, withEnvelopes);
    if (!world->Root || world->Nodes.size() != nodes) {
        state.SkipWithError("no new composition: are the modules built?");
        return;
    }
    double before = 0;  // after the untimed first run
    if (!world->TimeRuns(state, world->Root, kEnd, [&before] { before = residentMegabytes(); }))
        return;
    const long notes = world->Notes();
    state.counters["notes"] = double(notes);
    state.counters["rss_growth_MB"] = residentMegabytes() - before;
    state.counters["x_real_time"] =
        benchmark::Counter(kSecondsOfMusic * double(state.iterations()), benchmark::Counter::kIsRate);
    if (!world->Sink.Messages.isEmpty())
        state.SetLabel(world->Sink.Messages.last().toStdString());
}

void BM_ComposeEightTracks1000Measures(benchmark::State& state) { composeRuns(state, false, 9); }
BENCHMARK(BM_ComposeEightTracks1000Measures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeEightTracks1000MeasuresWithATheme(benchmark::State& state) { composeRuns(state, true, 10); }
BENCHMARK(BM_ComposeEightTracks1000MeasuresWithATheme)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ComposeEightTracks1000MeasuresUnderAnEnvelopeGroup(benchmark::State& state)
{
    composeRuns(state, false, 10, true);
}
BENCHMARK(BM_ComposeEightTracks1000MeasuresUnderAnEnvelopeGroup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    return kvBenchMain(argc, argv, [] { benchmark::RunSpecifiedBenchmarks(); });
}
