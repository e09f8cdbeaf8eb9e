// What a duration group costs: a new composition cut to three note tracks,
// composed over 1000 measures of 4/4, once as it is and once with the three
// tracks under a duration group whose one event spans the run with the
// pattern [2, 1] (each held note rewritten at its segment's end, the members
// asking its constraint for "Voice Count" at every step). The goal is at
// most twice the time without it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

#include "abstrmusicobject.h"
#include "compositionengine.h"
#include "donewaiter.h"
#include "factory.h"
#include "factorysetupfrm.h"
#include "kvalgorithmscan.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "kvwindowmessages.h"
#include "meiterator.h"
#include "newobfrm.h"
#include "typeid.h"

namespace {

constexpr int kEnd = 1000 * 960;
constexpr int kTracks = 3;

QByteArray i32(int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray i16(int16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }

struct World {
    QTemporaryDir Folder;
    KVRecordingSink Sink;
    DoneWaiter Waiter;
    std::unique_ptr<TFactory> Factory;
    std::unique_ptr<TCompositionEngine> Engine;
    TAbstrMusicObject* Plain = nullptr;
    TAbstrMusicObject* WithGroup = nullptr;

    World()
    {
        kvSetMessageSink(&Sink);
        kvSetMainForm(&Waiter);
        for (const char* module : {"Components/KV01Comp.so", "Components/KV03Track.so", "Plugins/KVDurGrs.so"}) {
            const QString to = Folder.path() + QLatin1Char('/') + QLatin1String(module);
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(QStringLiteral(KV_BIN_DIR "/") + QLatin1String(module), to);
        }
        KVSetProgramFolder(Folder.path());
        Factory = std::make_unique<TFactory>(nullptr, nullptr);
        TKVParameters::d_factory = Factory.get();
        kvplugin::ScanAlgorithmModules(Folder.path() + QStringLiteral("/Plugins"), Factory.get(), nullptr);
        Engine = std::make_unique<TCompositionEngine>(Factory.get());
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
        // Version 500, LoopOn 0, one event 0..kEnd holding [2, 1] times 1.
        QByteArray block = i32(500) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(kEnd) +
                           i32(1) + i32(2) + i16(2) + i16(1) + i32(0xFFD891) + i32(0) + i32(2) + QByteArray("E\0", 2);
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
        Engine.reset();
        delete Factory->GetNewObjectForm();
        delete Factory->GetSetUpForm();
        Factory.reset();
        TKVParameters::d_factory = nullptr;
        kvSetMainForm(nullptr);
        kvSetMessageSink(nullptr);
    }

    static std::vector<TAbstrMusicObject*> Tracks(TAbstrMusicObject* root)
    {
        std::vector<TAbstrMusicObject*> nodes, tracks;
        root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetParameters() && (node->GetParameters()->GetParmTypeFlags() & obfNoteTrack))
                tracks.push_back(node);
        return tracks;
    }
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
    static TAbstrMusicObject* Seeded(TAbstrMusicObject* root)
    {
        std::vector<TAbstrMusicObject*> nodes;
        root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetParameters())
                node->GetParameters()->SetAttributeValue(QStringLiteral("SeedValue"), QVariant(7));
        return root;
    }
    bool Compose(TAbstrMusicObject* root)
    {
        Engine->ComposeAll(root, 0, kEnd, false);
        return Waiter.Wait(600000);
    }
};

World* world = nullptr;

void composeRoot(benchmark::State& state, TAbstrMusicObject* root)
{
    if (!root || World::Tracks(root).size() != size_t(kTracks)) {
        state.SkipWithError("no composition of three tracks: are the modules built?");
        return;
    }
    world->Compose(root);
    for (auto _ : state)
        if (!world->Compose(root)) {
            state.SkipWithError("no done message");
            return;
        }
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

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    world = new World;
    benchmark::RunSpecifiedBenchmarks();
    delete world;
    benchmark::Shutdown();
    return 0;
}
