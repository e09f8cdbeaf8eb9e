// What each kind costs to compose: every project of "samples/Sample
// Projects" stretched to N measures, its algorithm objects' events looped
// (LoopOn 1, LoopCount 0, as the loop editor sets them) and every object
// seeded alike, composed through the runtime libraries kvtool loads, against
// the same note tracks with every other object removed, composed in the same
// process, the two runs interleaved, each on projects just opened. Per kind
// and N: the notes written, the best CPU time of the runs, its ratio to the
// plain tracks, that ratio per note, and the growth of the time from the
// first N to the last.
//
//   bench_kinds [--measures 1000,4000] [--runs 5] [--only TEXT] [--hash] [--no-plain] [--no-pin]
//
// --hash also writes each composed project (.kvp and .mid) after its first
// run and prints a digest of both files, so that two builds can be shown to
// compose the same results. --no-plain composes only the projects
// themselves, for a profiler to see them alone.
//
// The process keeps to the processor it starts on: the worker and the main
// thread, which takes the worker's messages, then share it. Spread over
// processors, the same run took from 0.7x to 3.7x its time, by how the
// system placed the two threads and what waking one from the other cost;
// --no-pin measures that way. The goal: every kind within 2x the plain tracks
// per note, and the 4000-measure time within 4.6x the 1000-measure time.
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "donewaiter.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvwindowmessages.h"
#include "meiterator.h"
#include "toolruntime.h"

namespace {

using TRoot = std::unique_ptr<TAbstrMusicObject>;

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int flagsOf(TAbstrMusicObject* node)
{
    TAbstrParameters* parms = node->GetParameters();
    return parms ? parms->GetParmTypeFlags() : 0;
}

std::vector<TAbstrMusicObject*> nodesOf(TAbstrMusicObject* root)
{
    std::vector<TAbstrMusicObject*> nodes;
    root->CollectObjects(nodes);
    return nodes;
}

struct TRunner {
    TAbstrFactory* Factory = nullptr;
    TAbstrCompositionEngine* Engine = nullptr;
    DoneWaiter Waiter;
    QTemporaryDir Out;

    TRoot Open(const QString& path, int measures)
    {
        TRoot root(Factory->OpenFile(path));
        if (!root)
            return root;
        for (TAbstrMusicObject* node : nodesOf(root.get())) {
            TAbstrParameters* parms = node->GetParameters();
            if (!parms)
                continue;
            parms->SetAttributeValue(QStringLiteral("SeedValue"), 7);
            if ((flagsOf(node) & obfAlgorithm) && !(flagsOf(node) & obfNoLoop)) {
                parms->SetAttributeValue(QStringLiteral("LoopOn"), 1);
                parms->SetAttributeValue(QStringLiteral("LoopCount"), 0);
            }
        }
        root->GetParameters()->SetAttributeValue(QStringLiteral("Measures"), measures);
        return root;
    }

    // The same project with its note tracks moved under the root and every
    // other object taken away.
    TRoot OpenPlain(const QString& path, int measures)
    {
        TRoot root = Open(path, measures);
        if (!root)
            return root;
        std::vector<TAbstrMusicObject*> tracks;
        for (TAbstrMusicObject* node : nodesOf(root.get()))
            if (node != root.get() && (flagsOf(node) & obfNoteTrack))
                tracks.push_back(node);
        for (TAbstrMusicObject* track : tracks)
            root->AddChild(track, nullptr, cpLast);
        // The root's other children are found first and deleted after: each
        // deletion frees the objects below it, which the list also holds.
        std::vector<TAbstrMusicObject*> others;
        for (TAbstrMusicObject* node : nodesOf(root.get()))
            if (node != root.get() && node->GetParent() == root.get() && !(flagsOf(node) & obfNoteTrack))
                others.push_back(node);
        for (TAbstrMusicObject* node : others) {
            root->RemoveChild(node);
            delete node;
        }
        return root;
    }

    static int End(TAbstrMusicObject* root)
    {
        QVariant length;
        root->GetParameters()->GetAttributeValue(QStringLiteral("Length"), length);
        return length.toInt();
    }

    // CPU milliseconds of one run from its start to its done message; -1
    // when no done message came.
    double Compose(TAbstrMusicObject* root)
    {
        // The done message comes to the main form, which is set only for the
        // run: with a main form the factory would open a view of each project.
        kvSetMainForm(&Waiter);
        const double before = cpuMs();
        Engine->ComposeAll(root, 0, End(root), false);
        const bool done = Waiter.Wait(600000);
        const double ms = cpuMs() - before;
        kvSetMainForm(nullptr);
        return done ? ms : -1;
    }

    static long Notes(TAbstrMusicObject* root)
    {
        long count = 0;
        for (TAbstrMusicObject* node : nodesOf(root)) {
            if (!(flagsOf(node) & obfNoteTrack))
                continue;
            std::unique_ptr<TMEIterator> it(node->GetParameters()->GetTMEventEnumerator());
            for (TMEvent* e = it ? it->First() : nullptr; e; e = it->Next())
                ++count;
        }
        return count;
    }

    QString Digest(TAbstrMusicObject* root, const QString& extension)
    {
        const QString path = Out.filePath(QStringLiteral("composed.") + extension);
        QFile::remove(path);
        Factory->Save(path, root);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("(not written)");
        return QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex().left(16));
    }
};

struct TResult {
    long Notes = 0;
    long PlainNotes = 0;
    double Ms = -1;
    double PlainMs = -1;
};

KVRecordingSink sink;

QList<int> numbersOf(const QString& text)
{
    QList<int> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << part.toInt();
    return out;
}

int run(const QStringList& arguments)
{
    QList<int> measures{1000, 4000};
    int runs = 5;
    QString only;
    bool hash = false;
    bool withPlain = true;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (a == QLatin1String("--measures") && i + 1 < arguments.size())
            measures = numbersOf(arguments[++i]);
        else if (a == QLatin1String("--runs") && i + 1 < arguments.size())
            runs = std::max(1, arguments[++i].toInt());
        else if (a == QLatin1String("--only") && i + 1 < arguments.size())
            only = arguments[++i];
        else if (a == QLatin1String("--hash"))
            hash = true;
        else if (a == QLatin1String("--no-plain"))
            withPlain = false;
        else if (a == QLatin1String("--no-pin"))
            continue;  // taken up in main
        else {
            std::fprintf(stderr, "usage: bench_kinds [--measures 1000,4000] [--runs 5] [--only TEXT] [--hash] "
                                 "[--no-plain] [--no-pin]\n");
            return 2;
        }
    }

    kvSetMessageSink(&sink);
    // The factory finds the views and modules beside the program, which the
    // benchmark is not: it is told where they are.
    KVSetProgramFolder(QStringLiteral(KV_BIN_DIR));
    TToolRuntime runtime(QStringLiteral(KV_BIN_DIR));
    if (!runtime.Load()) {
        std::fprintf(stderr, "%s\n", qPrintable(runtime.Error));
        return 1;
    }
    TRunner runner;
    runner.Factory = runtime.Factory;
    runner.Engine = runtime.Engine;

    const QDir folder(QStringLiteral(KV_SAMPLE_PROJECTS));
    QStringList files = folder.entryList({QStringLiteral("*.kvp")}, QDir::Files, QDir::Name);
    if (!only.isEmpty())
        files = files.filter(only, Qt::CaseInsensitive);

    std::map<std::pair<QString, int>, TResult> results;
    // The runs go round every project in turn, so that a slow spell of the
    // machine falls on one run of many projects, not on every run of one;
    // and the project and its plain tracks take turns at going first.
    std::set<QString> unopened;
    for (int k = 0; k < runs; ++k)
        for (int n : measures)
            for (const QString& file : files) {
                if (unopened.count(file))
                    continue;
                const QString kind = file.section(QStringLiteral(" - "), 0, 0);
                const QString path = folder.filePath(file);
                TResult& r = results[{kind, n}];
                // Each run composes projects just opened, as a user's first
                // run does: what a list keeps from an earlier run is not reused.
                TRoot root = runner.Open(path, n);
                TRoot plain = withPlain ? runner.OpenPlain(path, n) : nullptr;
                if (!root || (withPlain && !plain)) {
                    std::fprintf(stderr, "%s: cannot be opened (%s)\n", qPrintable(file),
                                 qPrintable(sink.Messages.join(QStringLiteral(" | "))));
                    unopened.insert(file);
                    continue;
                }
                const bool plainFirst = plain && k % 2 == 1;
                const double plainBefore = plainFirst ? runner.Compose(plain.get()) : -1;
                const double ms = runner.Compose(root.get());
                const double plainMs = plainFirst ? plainBefore : plain ? runner.Compose(plain.get()) : -1;
                if (ms >= 0 && (r.Ms < 0 || ms < r.Ms))
                    r.Ms = ms;
                if (plainMs >= 0 && (r.PlainMs < 0 || plainMs < r.PlainMs))
                    r.PlainMs = plainMs;
                if (k == 0 && hash)
                    std::printf("hash %-40s %5d kvp %s mid %s\n", qPrintable(kind), n,
                                qPrintable(runner.Digest(root.get(), QStringLiteral("kvp"))),
                                qPrintable(runner.Digest(root.get(), QStringLiteral("mid"))));
                r.Notes = TRunner::Notes(root.get());
                r.PlainNotes = plain ? TRunner::Notes(plain.get()) : 0;
                std::fflush(stdout);
            }

    std::printf("%-40s %6s %8s %10s %8s %8s %10s %7s\n", "kind", "N", "notes", "CPU ms", "plain ms", "x plain",
                "x per note", "growth");
    for (const QString& file : files) {
        const QString kind = file.section(QStringLiteral(" - "), 0, 0);
        for (int n : measures) {
            const auto it = results.find({kind, n});
            if (it == results.end())
                continue;
            const TResult& r = it->second;
            const double ratio = r.PlainMs > 0 ? r.Ms / r.PlainMs : 0;
            const double perNote = r.Notes > 0 && r.PlainNotes > 0 ? ratio * double(r.PlainNotes) / double(r.Notes) : 0;
            std::printf("%-40s %6d %8ld %10.1f %8.1f %8.2f %10.2f", qPrintable(kind), n, r.Notes, r.Ms, r.PlainMs,
                        ratio, perNote);
            const auto first = results.find({kind, measures.front()});
            if (n != measures.front() && first != results.end() && first->second.Ms > 0)
                std::printf(" %7.2f", r.Ms / first->second.Ms);
            std::printf("\n");
        }
    }
    if (!sink.Messages.isEmpty())
        std::printf("messages: %s\n", qPrintable(sink.Messages.join(QStringLiteral(" | "))));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before any thread starts, so that every thread keeps to it.
    bool pin = true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--no-pin") == 0)
            pin = false;
    if (pin) {
        const int cpu = sched_getcpu();
        cpu_set_t one;
        CPU_ZERO(&one);
        if (cpu >= 0) {
            CPU_SET(cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The composition database of the run lives in a folder of its own.
    QTemporaryDir data;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    return run(QCoreApplication::arguments().mid(1));
}
