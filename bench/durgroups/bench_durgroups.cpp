// What a duration group costs: a new composition cut to three note tracks,
// composed over 1000 measures of 4/4, once as it is and once with the three
// tracks under a duration group whose one event spans the run with the
// pattern [2, 1] (each held note rewritten at its segment's end, the members
// asking its constraint for "Voice Count" at every step). The goal is at
// most twice the time without it.
#include <memory>
#include <string>

#include "benchworld.h"
#include "meiterator.h"
#include "typeid.h"

namespace {

constexpr int kEnd = 1000 * 960;
constexpr int kTracks = 3;

struct World : TBenchWorld {
    TAbstrMusicObject* Plain = nullptr;
    TAbstrMusicObject* WithGroup = nullptr;

    World() : TBenchWorld({"Components/KV01Comp.so", "Components/KV03Track.so", "Plugins/KVDurGrs.so"})
    {
        Plain = ThreeTracks(Factory->NewComposition());
        WithGroup = ThreeTracks(Factory->NewComposition());
        if (!WithGroup)
            return;
        const std::vector<TAbstrMusicObject*> tracks = Tracks(WithGroup);
        TAbstrMusicObject* group = Factory->InsertAlgorithm(WithGroup, kvTypeId("DrGp"));
        if (!group) {
            delete WithGroup;
            WithGroup = nullptr;
            return;
        }
        QByteArray block = benchDurationGroupBlock(kEnd);
        group->GetParameters()->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
        for (TAbstrMusicObject* track : tracks)
            group->AddChild(track, nullptr, cpLast);
        Seeded(WithGroup);
        Sink.Messages.clear();
    }
    ~World()
    {
        delete Plain;
        delete WithGroup;
    }

    static std::vector<TAbstrMusicObject*> Tracks(TAbstrMusicObject* root) { return NoteTracks(root); }
    // The new composition with only its first three tracks, seeded alike.
    static TAbstrMusicObject* ThreeTracks(TAbstrMusicObject* root)
    {
        if (!root)
            return nullptr;
        const std::vector<TAbstrMusicObject*> tracks = Tracks(root);
        for (size_t i = kTracks; i < tracks.size(); ++i) {
            root->RemoveChild(tracks[i]);
            delete tracks[i];
        }
        return Seeded(root);
    }
};

World* world = nullptr;

void composeRoot(benchmark::State& state, TAbstrMusicObject* root)
{
    if (!root || World::Tracks(root).size() != size_t(kTracks)) {
        state.SkipWithError("no composition of three tracks: are the modules built?");
        return;
    }
    if (!world->TimeRuns(state, root, kEnd))
        return;
    int k = 1;
    for (TAbstrMusicObject* track : World::Tracks(root)) {
        long notes = 0;
        std::unique_ptr<TMEIterator> it(track->GetParameters()->GetTMEventEnumerator());
        for (TMEvent* e = it ? it->First() : nullptr; e; e = it->Next())
            ++notes;
        state.counters["notes_track" + std::to_string(k++)] = double(notes);
    }
}

void BM_ThreeTracks1000Measures(benchmark::State& state) { composeRoot(state, world->Plain); }
void BM_ThreeTracksUnderADurationGroup1000Measures(benchmark::State& state) { composeRoot(state, world->WithGroup); }
BENCHMARK(BM_ThreeTracks1000Measures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreeTracksUnderADurationGroup1000Measures)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return kvBenchMainWith(argc, argv, world); }
