// Offline composing speed: a new composition of eight default note tracks
// composed by the engine over 1000 measures of 4/4 (960,000 ticks, 2000
// seconds at 120 beats a minute), from ComposeAll to the done message. The
// goal is under 200 ms (10,000 times real time), with memory that grows only
// with the notes written: a second run replaces the first one's notes.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "abstrmusicobject.h"
#include "compositionengine.h"
#include "factory.h"
#include "factorysetupfrm.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "kvwindowmessages.h"
#include "meiterator.h"
#include "newobfrm.h"

namespace {

constexpr int kEnd = 1000 * 960;
constexpr double kSecondsOfMusic = 2000.0;

// The main form: ends a local event loop at the done message.
class DoneWaiter : public QObject {
public:
    bool Wait()
    {
        Done = false;
        QEventLoop loop;
        Loop = &loop;
        QTimer::singleShot(600000, &loop, &QEventLoop::quit);
        if (!Done)
            loop.exec();
        Loop = nullptr;
        return Done;
    }

protected:
    bool event(QEvent* e) override
    {
        if (int(e->type()) == WM_COMPOSEDONE) {
            Done = true;
            if (Loop)
                Loop->quit();
            return true;
        }
        return QObject::event(e);
    }

private:
    bool Done = false;
    QEventLoop* Loop = nullptr;
};

// A program folder with the two modules, the factory and the engine, and a
// new composition: built once for every benchmark.
struct World {
    QTemporaryDir Folder;
    KVRecordingSink Sink;
    DoneWaiter Waiter;
    std::unique_ptr<TFactory> Factory;
    std::unique_ptr<TCompositionEngine> Engine;
    TAbstrMusicObject* Root = nullptr;
    std::vector<TAbstrMusicObject*> Nodes;

    World()
    {
        kvSetMessageSink(&Sink);
        kvSetMainForm(&Waiter);
        const QString components = Folder.path() + QStringLiteral("/Components");
        QDir().mkpath(components);
        for (const char* module : {"KV01Comp.so", "KV03Track.so"})
            QFile::copy(QStringLiteral(KV_BIN_DIR "/Components/") + QLatin1String(module),
                        components + QLatin1Char('/') + QLatin1String(module));
        KVSetProgramFolder(Folder.path());
        Factory = std::make_unique<TFactory>(nullptr, nullptr);
        TKVParameters::d_factory = Factory.get();
        Engine = std::make_unique<TCompositionEngine>(Factory.get());
        Root = Factory->NewComposition();
        if (Root) {
            Root->CollectObjects(Nodes);
            for (TAbstrMusicObject* node : Nodes)
                node->GetParameters()->SetAttributeValue(QStringLiteral("SeedValue"), QVariant(7));
        }
        Sink.Messages.clear();  // the folder holds no view modules, which the factory reports
    }
    ~World()
    {
        delete Root;
        Engine.reset();
        delete Factory->GetNewObjectForm();
        delete Factory->GetSetUpForm();
        Factory.reset();
        TKVParameters::d_factory = nullptr;
        kvSetMainForm(nullptr);
        kvSetMessageSink(nullptr);
    }

    bool Compose()
    {
        Engine->ComposeAll(Root, 0, kEnd, false);
        return Waiter.Wait();
    }

    long Notes() const
    {
        long count = 0;
        for (size_t i = 1; i < Nodes.size(); ++i) {
            std::unique_ptr<TMEIterator> it(Nodes[i]->GetParameters()->GetTMEventEnumerator());
            for (TMEvent* e = it ? it->First() : nullptr; e; e = it->Next())
                ++count;
        }
        return count;
    }
};

World* world = nullptr;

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

void BM_ComposeEightTracks1000Measures(benchmark::State& state)
{
    if (!world->Root || world->Nodes.size() != 9) {
        state.SkipWithError("no new composition: are the modules built?");
        return;
    }
    world->Compose();  // the first run's notes are in place; every timed run replaces them
    const double before = residentMegabytes();
    for (auto _ : state) {
        if (!world->Compose()) {
            state.SkipWithError("no done message");
            return;
        }
    }
    const long notes = world->Notes();
    state.counters["notes"] = double(notes);
    state.counters["rss_growth_MB"] = residentMegabytes() - before;
    state.counters["x_real_time"] =
        benchmark::Counter(kSecondsOfMusic * double(state.iterations()), benchmark::Counter::kIsRate);
    if (!world->Sink.Messages.isEmpty())
        state.SetLabel(world->Sink.Messages.last().toStdString());
}
BENCHMARK(BM_ComposeEightTracks1000Measures)->Unit(benchmark::kMillisecond)->UseRealTime();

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
