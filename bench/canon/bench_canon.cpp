// What a canon costs: a new composition of eight default note tracks composed
// over 1000 measures of 4/4, once as it is and once with Track 8 in a canon
// that follows Track 1 half a measure later, five semitones higher, through
// the whole run. The goal is at most three times the time without it.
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
#include "newobfrm.h"
#include "typeid.h"

namespace {

constexpr int kEnd = 1000 * 960;

QByteArray i32(int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray i16(int16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }

struct World {
    QTemporaryDir Folder;
    KVRecordingSink Sink;
    DoneWaiter Waiter;
    std::unique_ptr<TFactory> Factory;
    std::unique_ptr<TCompositionEngine> Engine;
    TAbstrMusicObject* Plain = nullptr;
    TAbstrMusicObject* WithCanon = nullptr;

    World()
    {
        kvSetMessageSink(&Sink);
        kvSetMainForm(&Waiter);
        for (const char* module : {"Components/KV01Comp.so", "Components/KV03Track.so", "Plugins/KVCanon.so"}) {
            const QString to = Folder.path() + QLatin1Char('/') + QLatin1String(module);
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(QStringLiteral(KV_BIN_DIR "/") + QLatin1String(module), to);
        }
        KVSetProgramFolder(Folder.path());
        Factory = std::make_unique<TFactory>(nullptr, nullptr);
        TKVParameters::d_factory = Factory.get();
        kvplugin::ScanAlgorithmModules(Folder.path() + QStringLiteral("/Plugins"), Factory.get(), nullptr);
        Engine = std::make_unique<TCompositionEngine>(Factory.get());
        Plain = Seeded(Factory->NewComposition());
        WithCanon = Factory->NewComposition();
        if (!WithCanon)
            return;
        TAbstrMusicObject* canon = Factory->InsertAlgorithm(WithCanon, kvTypeId("Fug0"));
        std::vector<TAbstrMusicObject*> nodes;
        WithCanon->CollectObjects(nodes);
        if (!canon || nodes.empty())
            return;
        QByteArray block = i32(402) + i32(0) + i32(0) + i32(7) + i32(0) + i32(0) + i32(1) + i32(0) + i32(kEnd) +
                           i32(0xFFB5DA) + i32(480) + i32(0) + i16(60) + i16(100) + i16(100) + i16(0) + i16(5) +
                           i16(12) + i16(-12) + i16(0) + i16(0) + i16(0) + i32(0) + i32(1) + QByteArray(1, '\0') +
                           i32(0);
        canon->GetParameters()->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
        canon->AddChild(nodes.back(), nullptr, cpLast);
        Seeded(WithCanon);
        Sink.Messages.clear();
    }
    TAbstrMusicObject* Seeded(TAbstrMusicObject* root)
    {
        std::vector<TAbstrMusicObject*> nodes;
        if (root)
            root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetParameters())
                node->GetParameters()->SetAttributeValue(QStringLiteral("SeedValue"), QVariant(7));
        return root;
    }
    ~World()
    {
        delete Plain;
        delete WithCanon;
        Engine.reset();
        delete Factory->GetNewObjectForm();
        delete Factory->GetSetUpForm();
        Factory.reset();
        TKVParameters::d_factory = nullptr;
        kvSetMainForm(nullptr);
        kvSetMessageSink(nullptr);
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
    if (!root) {
        state.SkipWithError("no composition: are the modules built?");
        return;
    }
    world->Compose(root);
    for (auto _ : state)
        if (!world->Compose(root)) {
            state.SkipWithError("no done message");
            return;
        }
}

void BM_EightTracks1000Measures(benchmark::State& state) { composeRoot(state, world->Plain); }
void BM_EightTracksWithACanon1000Measures(benchmark::State& state) { composeRoot(state, world->WithCanon); }
BENCHMARK(BM_EightTracks1000Measures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EightTracksWithACanon1000Measures)->Unit(benchmark::kMillisecond)->UseRealTime();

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
