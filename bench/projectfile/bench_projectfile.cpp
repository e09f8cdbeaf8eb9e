// Saving and reading back a project of 100,000 and of 1,000,000 notes (eight
// note tracks of 12,500 or 125,000 notes each, the real composition and note
// track modules of the build), through the factory as the program does it:
// saving should cost about what reading costs (at most twice). Reading and
// saving in place over the file read, at about 20 and 50 MB, as Ctrl+S does:
// finding out that nobody else changed the file should cost next to nothing. And the
// largest tree the reader takes, made of empty leaves, which shows what the
// reader's limit on objects costs at worst; its runs of one read each show
// that the first read of a process costs no more than the next ones (the
// kinds' pictures are decoded once, not once per object).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "factory.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "maxmidismf.h"
#include "projectfiler.h"
#include "typeid.h"

namespace {

constexpr int kTracks = 8;

struct World {
    QTemporaryDir Folder;
    TMaxMidiSMF SMF;
    std::unique_ptr<TFactory> Factory;
    KVRecordingSink Sink;

    World()
    {
        kvSetMessageSink(&Sink);
        KV_SetWithoutViews(1);
        KVSetProgramFolder(QStringLiteral(KV_BIN_DIR));
        Factory = std::make_unique<TFactory>(nullptr, &SMF);
        TKVParameters::d_factory = Factory.get();
    }
    QString Path(const char* name) const { return Folder.filePath(QString::fromLatin1(name)); }

    // A new composition whose eight tracks hold the notes.
    std::unique_ptr<TAbstrMusicObject> Song(int notesPerTrack)
    {
        std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
        TParametersVector parms;
        root->CollectParameters(parms, obfNoteTrack);
        std::vector<MidiNote> notes(static_cast<size_t>(notesPerTrack));
        TMidiNoteVector pointers;
        for (int i = 0; i < notesPerTrack; ++i) {
            notes[size_t(i)] = MidiNote{uint32_t(i * 120), 110, 0, uint8_t(36 + i % 60), uint8_t(40 + i % 80), 90};
            pointers.push_back(&notes[size_t(i)]);
        }
        for (TAbstrParameters* p : parms)
            p->MidiToData(pointers);
        return root;
    }
};

World& world()
{
    // No display is needed: the objects' forms are never shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "bench_projectfile";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    static World* instance = new World;
    return *instance;
}

void BM_SaveProject(benchmark::State& state)
{
    World& w = world();
    auto song = w.Song(int(state.range(0)) / kTracks);
    const QString path = w.Path("save.kvp");
    for (auto _ : state)
        w.Factory->Save(path, song.get());
    const qint64 size = QFile(path).size();
    state.counters["MB"] = double(size) / 1e6;
    state.counters["messages"] = double(w.Sink.Messages.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_ReadProject(benchmark::State& state)
{
    World& w = world();
    const QString path = w.Path("read.kvp");
    w.Factory->Save(path, w.Song(int(state.range(0)) / kTracks).get());
    int64_t notes = 0;
    for (auto _ : state) {
        std::unique_ptr<TAbstrMusicObject> root(w.Factory->OpenFile(path));
        state.PauseTiming();
        notes = 0;
        TParametersVector parms;
        if (root)
            root->CollectParameters(parms, obfNoteTrack);
        for (TAbstrParameters* p : parms) {
            MidiEvent* events = nullptr;
            notes += p->DataToMidi(&events, false) / 3;
            delete[] events;
        }
        state.ResumeTiming();
    }
    state.counters["notes"] = double(notes);
    state.SetBytesProcessed(int64_t(state.iterations()) * QFile(path).size());
}

// Ctrl+S on a project opened from its file: the save in place, with what
// it does first to find out whether someone else changed the file.
void BM_SaveProjectInPlace(benchmark::State& state)
{
    World& w = world();
    const QString path = w.Path("inplace.kvp");
    w.Factory->Save(path, w.Song(int(state.range(0)) / kTracks).get());
    std::unique_ptr<TAbstrMusicObject> root(w.Factory->OpenFile(path));
    if (!root) {
        state.SkipWithError("the project did not open");
        return;
    }
    const size_t questions = w.Sink.Questions.size();
    for (auto _ : state)
        w.Factory->Save(path, root.get());
    const qint64 size = QFile(path).size();
    state.counters["MB"] = double(size) / 1e6;
    state.counters["questions"] = double(w.Sink.Questions.size() - questions);
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_SaveMidi(benchmark::State& state)
{
    World& w = world();
    auto song = w.Song(12500);
    const QString path = w.Path("save.mid");
    for (auto _ : state)
        w.Factory->Save(path, song.get());
    state.counters["MB"] = double(QFile(path).size()) / 1e6;
}

void BM_ReadMidi(benchmark::State& state)
{
    World& w = world();
    const QString path = w.Path("read.mid");
    w.Factory->Save(path, w.Song(12500).get());
    for (auto _ : state) {
        std::unique_ptr<TAbstrMusicObject> root(w.Factory->OpenFile(path));
        benchmark::DoNotOptimize(root.get());
    }
}

// A root holding the largest number of leaves the reader takes, each with
// an empty note track object: every leaf added tells the whole tree.
void BM_ReadMostObjects(benchmark::State& state)
{
    World& w = world();
    QByteArray file("KVPR\0\0\0\0CNTR\0\0\0\0", 16);
    const QByteArray leaf("OBJT\x08\0\0\0TRAK\0\0\0\0", 16);
    for (int i = 0; i < int(state.range(0)); ++i)
        file += leaf;
    const auto put = [&file](int at, int32_t value) { std::memcpy(file.data() + at, &value, 4); };
    put(4, int32_t(file.size()));
    put(12, int32_t(file.size() - 16));
    for (auto _ : state) {
        std::unique_ptr<TAbstrMusicObject> root(w.Factory->NewMusicObjectOfKind(1));
        TProjectFiler filer(w.Factory.get());
        filer.ReadBytes(root.get(), file);
    }
}

}  // namespace

BENCHMARK(BM_SaveProject)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
// 1,000,000 notes are a file of about 20 MB, 2,500,000 of about 50 MB.
BENCHMARK(BM_ReadProject)->Arg(100000)->Arg(1000000)->Arg(2500000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SaveProjectInPlace)->Arg(1000000)->Arg(2500000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_SaveMidi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMidi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMostObjects)->Arg(1024)->Arg(TProjectFiler::kMaxNodes)->Unit(benchmark::kMillisecond);
// Run alone (--benchmark_filter=OneReadEach), its first repetition is the
// process's first read, to be compared with the two after it.
BENCHMARK(BM_ReadMostObjects)
    ->Name("BM_ReadMostObjectsOneReadEach")
    ->Arg(TProjectFiler::kMaxNodes)
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

BENCHMARK_MAIN();
