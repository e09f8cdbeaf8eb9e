// What the composing benchmarks share: a program folder holding the modules
// they name, the factory and the engine over it, compositions seeded alike
// so that two of them compose the same notes, a run waited for until its
// done message, and the program's main.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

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

inline QByteArray benchI32(int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
inline QByteArray benchI16(int16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }

// A duration group's block: version 500, LoopOn 0, one event 0..length
// holding the pattern [2, 1] once.
inline QByteArray benchDurationGroupBlock(int32_t length)
{
    QByteArray block;
    for (int32_t v : {500, 0, 0, 0, 0, 0, 1, 0, length, 1, 2})
        block += benchI32(v);
    return block + benchI16(2) + benchI16(1) + benchI32(0xFFD891) + benchI32(0) + benchI32(2) + QByteArray("E\0", 2);
}

struct TBenchWorld {
    QTemporaryDir Folder;
    KVRecordingSink Sink;
    DoneWaiter Waiter;
    std::unique_ptr<TFactory> Factory;
    std::unique_ptr<TCompositionEngine> Engine;

    // `modules` are paths under the program folder ("Components/KV03Track.so");
    // the algorithms among them are registered as the palette scan does.
    explicit TBenchWorld(std::initializer_list<const char*> modules)
    {
        kvSetMessageSink(&Sink);
        kvSetMainForm(&Waiter);
        for (const char* module : modules) {
            const QString to = Folder.path() + QLatin1Char('/') + QLatin1String(module);
            QDir().mkpath(QFileInfo(to).path());
            QFile::copy(QStringLiteral(KV_BIN_DIR "/") + QLatin1String(module), to);
        }
        KVSetProgramFolder(Folder.path());
        Factory = std::make_unique<TFactory>(nullptr, nullptr);
        TKVParameters::d_factory = Factory.get();
        kvplugin::ScanAlgorithmModules(Folder.path() + QStringLiteral("/Plugins"), Factory.get(), nullptr);
        Engine = std::make_unique<TCompositionEngine>(Factory.get());
    }
    ~TBenchWorld()
    {
        Engine.reset();
        delete Factory->GetNewObjectForm();
        delete Factory->GetSetUpForm();
        Factory.reset();
        TKVParameters::d_factory = nullptr;
        kvSetMainForm(nullptr);
        kvSetMessageSink(nullptr);
    }

    // The note tracks of the tree, in tree order.
    static std::vector<TAbstrMusicObject*> NoteTracks(TAbstrMusicObject* root)
    {
        std::vector<TAbstrMusicObject*> nodes, tracks;
        root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetParameters() && (node->GetParameters()->GetParmTypeFlags() & obfNoteTrack))
                tracks.push_back(node);
        return tracks;
    }
    // Every object of the tree with the same seed.
    static TAbstrMusicObject* Seeded(TAbstrMusicObject* root)
    {
        std::vector<TAbstrMusicObject*> nodes;
        if (root)
            root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetParameters())
                node->GetParameters()->SetAttributeValue(QStringLiteral("SeedValue"), QVariant(7));
        return root;
    }
    bool Compose(TAbstrMusicObject* root, int end)
    {
        Engine->ComposeAll(root, 0, end, false);
        return Waiter.Wait(600000);
    }
    // One untimed run puts the first notes in place (then `afterFirst`
    // runs); each timed run replaces them. False (the benchmark skipped) when
    // a run never ends.
    bool TimeRuns(benchmark::State& state, TAbstrMusicObject* root, int end,
                  const std::function<void()>& afterFirst = nullptr)
    {
        Compose(root, end);
        if (afterFirst)
            afterFirst();
        for (auto _ : state)
            if (!Compose(root, end)) {
                state.SkipWithError("no done message");
                return false;
            }
        return true;
    }
};

// The benchmarks' main: one widget application (offscreen unless the
// caller chose a platform) around `run`, which makes the world and runs the
// benchmarks.
template <class TRun>
int kvBenchMain(int argc, char** argv, TRun run)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    run();
    benchmark::Shutdown();
    return 0;
}

// The same for benchmarks that share one world: made before they run and
// deleted after.
template <class TWorld>
int kvBenchMainWith(int argc, char** argv, TWorld*& world)
{
    return kvBenchMain(argc, argv, [&world] {
        world = new TWorld;
        benchmark::RunSpecifiedBenchmarks();
        delete world;
        world = nullptr;
    });
}
