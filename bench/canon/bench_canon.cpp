// What a canon costs: a new composition of eight default note tracks composed
// over 1000 measures of 4/4, once as it is and once with Track 8 in a canon
// that follows Track 1 half a measure later, five semitones higher, through
// the whole run. The goal is at most three times the time without it.
#include <memory>

#include "benchworld.h"
#include "typeid.h"

namespace {

constexpr int kEnd = 1000 * 960;

struct World : TBenchWorld {
    TAbstrMusicObject* Plain = nullptr;
    TAbstrMusicObject* WithCanon = nullptr;

    World() : TBenchWorld({"Components/KV01Comp.so", "Components/KV03Track.so", "Plugins/KVCanon.so"})
    {
        Plain = Seeded(Factory->NewComposition());
        WithCanon = Factory->NewComposition();
        if (!WithCanon)
            return;
        TAbstrMusicObject* canon = Factory->InsertAlgorithm(WithCanon, kvTypeId("Fug0"));
        std::vector<TAbstrMusicObject*> nodes;
        WithCanon->CollectObjects(nodes);
        if (!canon || nodes.empty())
            return;
        QByteArray block = benchI32(402) + benchI32(0) + benchI32(0) + benchI32(7) + benchI32(0) + benchI32(0) +
                           benchI32(1) + benchI32(0) + benchI32(kEnd) + benchI32(0xFFB5DA) + benchI32(480) +
                           benchI32(0) + benchI16(60) + benchI16(100) + benchI16(100) + benchI16(0) + benchI16(5) +
                           benchI16(12) + benchI16(-12) + benchI16(0) + benchI16(0) + benchI16(0) + benchI32(0) +
                           benchI32(1) + QByteArray(1, '\0') + benchI32(0);
        canon->GetParameters()->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
        canon->AddChild(nodes.back(), nullptr, cpLast);
        Seeded(WithCanon);
        Sink.Messages.clear();
    }
    ~World()
    {
        delete Plain;
        delete WithCanon;
    }
};

World* world = nullptr;

void composeRoot(benchmark::State& state, TAbstrMusicObject* root)
{
    if (!root) {
        state.SkipWithError("no composition: are the modules built?");
        return;
    }
    world->TimeRuns(state, root, kEnd);
}

void BM_EightTracks1000Measures(benchmark::State& state) { composeRoot(state, world->Plain); }
void BM_EightTracksWithACanon1000Measures(benchmark::State& state) { composeRoot(state, world->WithCanon); }
BENCHMARK(BM_EightTracks1000Measures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EightTracksWithACanon1000Measures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return kvBenchMainWith(argc, argv, world); }
