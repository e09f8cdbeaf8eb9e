// Real starts of Korvane32, as a user makes them, each in private folders
// and seen through the probe loaded into it: whatever a crash, a power cut
// or a user left at a lock's name or at the socket's name (a lock naming a
// live Korvane of other folders too), a window with the file comes up
// within seconds, with at most one message, which names the path; two
// starts at the same moment with two files open both, in every round; and a
// lock file replaced under a running Korvane leaves one instance.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <functional>
#include <string>
#include <gtest/gtest.h>
#include <memory>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "leftatlocks.h"
#include "specialfiles.h"

namespace {

// The folders of one user: the runtime folder of the single-instance lock
// and socket, the data folder of the databases, the probe's log.
class Home {
public:
    Home()
    {
        QDir(Dir.path()).mkpath(QStringLiteral("data/Korvane"));
        QDir(Dir.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(Run(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString Run() const { return Dir.filePath(QStringLiteral("run")); }
    QString Data() const { return Dir.filePath(QStringLiteral("data/Korvane")); }
    QString File(const QString& name) const { return Dir.filePath(name); }

    // Starts the program with the file (none when it is empty); as the user
    // `asUser` (through setpriv) when it is not empty.
    void Start(QProcess& program, const QString& file, const QString& asUser = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Run());
        env.insert(QStringLiteral("XDG_DATA_HOME"), Dir.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Dir.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("KV_PROBE_LOG"), Dir.filePath(QStringLiteral("probe.log")));
        const QString probe = QStringLiteral(KV_PROGRAM_PROBE);
        if (asUser.isEmpty())
            env.insert(QStringLiteral("LD_PRELOAD"), probe);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        const QStringList files = file.isEmpty() ? QStringList() : QStringList{file};
        if (asUser.isEmpty())
            program.start(QStringLiteral(KORVANE32_EXE), files);
        else  // the probe goes into the program, not into setpriv
            program.start(QStringLiteral("setpriv"),
                          QStringList{QStringLiteral("--reuid=") + asUser, QStringLiteral("--regid=") + asUser,
                                      QStringLiteral("--clear-groups"), QStringLiteral("/usr/bin/env"),
                                      QStringLiteral("LD_PRELOAD=") + probe, QStringLiteral(KORVANE32_EXE)} +
                              files);
    }
    // Gives every folder and file of the home to the user number uid.
    bool GiveTo(uid_t uid) const
    {
        bool given = ::chown(QFile::encodeName(Dir.path()).constData(), uid, uid) == 0;
        QDirIterator it(Dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            given = ::lchown(QFile::encodeName(it.next()).constData(), uid, uid) == 0 && given;
        return given;
    }

    // The probe's lines of one kind ("message", "windows"), without it.
    QStringList Seen(const char* kind) const
    {
        QFile log(Dir.filePath(QStringLiteral("probe.log")));
        QStringList lines;
        if (!log.open(QIODevice::ReadOnly))
            return lines;
        const QByteArray prefix = QByteArray(kind) + ' ';
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.startsWith(prefix))
                lines << QString::fromUtf8(line.mid(prefix.size()));
        return lines;
    }
    // True when the last windows seen include one of each file.
    bool Shows(const QStringList& files) const
    {
        const QStringList windows = Seen("windows");
        if (windows.isEmpty())
            return false;
        const QStringList captions = windows.last().split(QLatin1Char('|'));
        for (const QString& file : files)
            if (!std::any_of(captions.begin(), captions.end(),
                             [&](const QString& c) { return c.endsWith(QLatin1Char('-') + file); }))
                return false;
        return true;
    }

private:
    QTemporaryDir Dir;
};

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(20);
        // Lets the processes' ends be seen.
        QCoreApplication::processEvents();
    }
    return true;
}

void end(QProcess& program)
{
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
}

// A project file made by the tool, once for all the starts.
QByteArray projectBytes()
{
    static const QByteArray bytes = [] {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("song.kvp"));
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(KVTOOL_EXE), {QStringLiteral("new"), path});
        tool.waitForFinished(30000);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

bool writeProject(const QString& path) { return WriteWholeFile(path, projectBytes()); }

// How many starts run side by side: the test's time is that of its slowest
// start, not the sum.
constexpr int sideBySide = 6;

// The sanitizers' build runs the program several times slower: the times
// a user waits are those of the plain build, and the sanitizers' run checks
// fewer rounds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif
constexpr int windowWithinMs = sanitized ? 30000 : 5000;

}  // namespace

TEST(ProgramStarts, WhateverIsLeftAtALockOrTheSocketAWindowComesUpWithAtMostOneMessageNamingIt)
{
    ASSERT_FALSE(projectBytes().isEmpty());
    struct Name {
        const char* name;
        bool inRun;  // else beside the databases
        const char* file;
    } names[] = {
        {"the single-instance lock", true, "Korvane32Instance.lock"},
        {"the single-instance lock's second name", true, "Korvane32Instance.lock.rmlock"},
        {"the single-instance socket", true, "Korvane32Instance"},
        {"the database's lock", false, "KVCmpData.mdb.lock"},
        {"the database lock's second name", false, "KVCmpData.mdb.lock.rmlock"},
        {"the presets' lock", false, "KVPresets.mdb.lock"},
        {"the presets lock's second name", false, "KVPresets.mdb.lock.rmlock"},
    };
    const std::vector<LeftThing>& things = LeftThings();
    struct Run {
        std::string name;
        QString path;
        std::unique_ptr<Home> home;
        std::unique_ptr<QProcess> program;
        QElapsedTimer clock;
        qint64 windowAfter = -1;
    };
    std::vector<Run> runs;
    for (const Name& n : names)
        for (const LeftThing& t : things)
            runs.push_back({std::string(t.name) + " at " + n.name, {}, std::make_unique<Home>(),
                            std::make_unique<QProcess>(), {}});
    qint64 slowest = 0;
    for (size_t first = 0; first < runs.size(); first += sideBySide) {
        const size_t last = std::min(runs.size(), first + sideBySide);
        for (size_t i = first; i < last; ++i) {
            Run& r = runs[i];
            const Name& n = names[i / std::size(things)];
            const LeftThing& t = things[i % std::size(things)];
            r.path = QDir(n.inRun ? r.home->Run() : r.home->Data()).filePath(QString::fromLatin1(n.file));
            ASSERT_TRUE(t.make(r.path)) << r.name;
            ASSERT_TRUE(writeProject(r.home->File(QStringLiteral("song.kvp")))) << r.name;
            r.clock.start();
            r.home->Start(*r.program, r.home->File(QStringLiteral("song.kvp")));
        }
        for (size_t i = first; i < last; ++i) {
            Run& r = runs[i];
            if (waitFor([&] { return r.home->Shows({QStringLiteral("song.kvp")}); },
                        windowWithinMs - int(r.clock.elapsed())))
                r.windowAfter = r.clock.elapsed();
        }
        // A message that comes after the window still counts.
        QThread::msleep(300);
        for (size_t i = first; i < last; ++i) {
            Run& r = runs[i];
            end(*r.program);
            EXPECT_GE(r.windowAfter, 0) << r.name << ": no window with the file within " << windowWithinMs << " ms";
            slowest = std::max(slowest, r.windowAfter);
            const QStringList messages = r.home->Seen("message");
            EXPECT_LE(messages.size(), 1) << r.name << ": " << messages.join(QStringLiteral(" | ")).toStdString();
            for (const QString& m : messages)
                EXPECT_TRUE(m.contains(QLatin1Char('"') + r.path + QLatin1Char('"')))
                    << r.name << ": the message names no path: " << m.toStdString();
            // Without a word, the databases work: the start read its settings.
            if (messages.isEmpty())
                EXPECT_TRUE(QFile::exists(QDir(r.home->Data()).filePath(QStringLiteral("KVCmpData.mdb")))) << r.name;
        }
    }
    RecordProperty("SlowestWindowMs", int(slowest));
}

// For a user who is not root, a whole lock of ours that a crash left, its
// number since given to another user's live process: the system neither
// lets that process be signalled nor shows its program, which is no sign of
// a holder. At the single-instance lock and at each database's lock, the
// window with the file comes up without a word, the lock taken over (it
// stalled a minute at a database, and at the single-instance lock the start
// ended without a window). Run as root, the program runs as the user nobody
// and the other user's process is this test; else it is the system's first.
TEST(ProgramStarts, AsAUserWhoIsNotRootAnotherUsersProcessHoldsNoLockOfOurs)
{
    ASSERT_FALSE(projectBytes().isEmpty());
    const bool root = ::geteuid() == 0;
    const QString nobody = QStringLiteral("65534");
    qint64 holder = root ? qint64(::getpid()) : 1;
    if (!root && (::kill(1, 0) == 0 || errno != EPERM))
        GTEST_SKIP() << "process 1 is this user's own";
    if (root) {
        QProcess check;
        check.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                QStringLiteral("--clear-groups"), QStringLiteral("test"),
                                                QStringLiteral("-x"), QStringLiteral(KORVANE32_EXE)});
        if (!check.waitForFinished(10000) || check.exitStatus() != QProcess::NormalExit || check.exitCode() != 0)
            GTEST_SKIP() << "the program cannot be run as the user nobody here (setpriv, or its folders' rights)";
    }
    const QByteArray lock = QByteArray::number(holder) + "\nKorvane32\n" + QSysInfo::machineHostName().toUtf8() +
                            '\n' + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
    struct Run {
        const char* name;
        bool inRun;
        const char* file;
        std::unique_ptr<Home> home = std::make_unique<Home>();
        std::unique_ptr<QProcess> program = std::make_unique<QProcess>();
        QElapsedTimer clock = {};
    } runs[] = {
        {"the single-instance lock", true, "Korvane32Instance.lock"},
        {"the database's lock", false, "KVCmpData.mdb.lock"},
        {"the presets' lock", false, "KVPresets.mdb.lock"},
    };
    for (Run& r : runs) {
        ASSERT_TRUE(WriteWholeFile(QDir(r.inRun ? r.home->Run() : r.home->Data()).filePath(QString::fromLatin1(r.file)),
                                   lock))
            << r.name;
        ASSERT_TRUE(writeProject(r.home->File(QStringLiteral("song.kvp")))) << r.name;
        if (root)
            ASSERT_TRUE(r.home->GiveTo(65534)) << r.name;
        r.clock.start();
        r.home->Start(*r.program, r.home->File(QStringLiteral("song.kvp")), root ? nobody : QString());
    }
    for (Run& r : runs) {
        EXPECT_TRUE(waitFor([&] { return r.home->Shows({QStringLiteral("song.kvp")}); }, windowWithinMs))
            << r.name << ": no window with the file within " << windowWithinMs << " ms";
        RecordProperty(std::string("WindowMs ") + r.name, int(r.clock.elapsed()));
    }
    QThread::msleep(300);
    for (Run& r : runs) {
        end(*r.program);
        EXPECT_EQ(r.home->Seen("message"), QStringList()) << r.name;
    }
}

// A whole lock that a crash left, its number since given to a live
// Korvane32 of the same user that runs with other private folders (here a
// copy of that one's own lock): every live holder keeps its system lock on
// its lock file, and nobody holds this one's. At the single-instance lock a
// start without a file ended after a second without a window, and one with
// a file waited 10 s and said the hand-over failed; at the database's lock
// the start waited a minute. Each gets its window at once, without a word.
TEST(ProgramStarts, ALockNamingALiveKorvaneWithOtherFoldersIsTakenOver)
{
    ASSERT_FALSE(projectBytes().isEmpty());
    Home other;
    QProcess running;
    ASSERT_TRUE(writeProject(other.File(QStringLiteral("other.kvp"))));
    other.Start(running, other.File(QStringLiteral("other.kvp")));
    ASSERT_TRUE(waitFor([&] { return other.Shows({QStringLiteral("other.kvp")}); }, windowWithinMs));
    QFile held(QDir(other.Run()).filePath(QStringLiteral("Korvane32Instance.lock")));
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    const QByteArray lock = held.readAll();
    ASSERT_TRUE(lock.startsWith(QByteArray::number(running.processId()) + "\nKorvane32\n")) << lock.constData();
    struct Run {
        const char* name;
        bool inRun;
        const char* lockFile;
        const char* file;  // empty: a start without a file
        std::unique_ptr<Home> home = std::make_unique<Home>();
        std::unique_ptr<QProcess> program = std::make_unique<QProcess>();
        QElapsedTimer clock = {};
        qint64 windowAfter = -1;
    } runs[] = {
        {"a start with a file at the single-instance lock", true, "Korvane32Instance.lock", "song.kvp"},
        {"a start without a file at the single-instance lock", true, "Korvane32Instance.lock", ""},
        {"a start with a file at the database's lock", false, "KVCmpData.mdb.lock", "song.kvp"},
    };
    for (Run& r : runs) {
        ASSERT_TRUE(WriteWholeFile(
            QDir(r.inRun ? r.home->Run() : r.home->Data()).filePath(QString::fromLatin1(r.lockFile)), lock))
            << r.name;
        ASSERT_TRUE(writeProject(r.home->File(QStringLiteral("song.kvp")))) << r.name;
        r.clock.start();
        r.home->Start(*r.program, *r.file ? r.home->File(QString::fromLatin1(r.file)) : QString());
    }
    for (Run& r : runs) {
        const QStringList files = *r.file ? QStringList{QString::fromLatin1(r.file)} : QStringList();
        if (waitFor([&] { return r.home->Shows(files); }, windowWithinMs - int(r.clock.elapsed())))
            r.windowAfter = r.clock.elapsed();
        EXPECT_GE(r.windowAfter, 0) << r.name << ": no window within " << windowWithinMs << " ms ("
                                    << (r.program->state() == QProcess::NotRunning ? "ended" : "running") << ")";
        RecordProperty(std::string("WindowMs ") + r.name, int(r.windowAfter));
    }
    QThread::msleep(300);
    for (Run& r : runs) {
        end(*r.program);
        EXPECT_EQ(r.home->Seen("message"), QStringList()) << r.name;
    }
    EXPECT_EQ(running.state(), QProcess::Running) << "the other Korvane runs on";
    end(running);
}

// Two starts at the same moment with two files, as a file manager makes
// them: the second, finding the lock held before the first listens, keeps
// handing its file over, and the first opens both, in each of 50 rounds
// (10 in the sanitizers' build; KV_START_PAIRS sets another number).
TEST(ProgramStarts, TwoStartsAtOnceWithTwoFilesOpenBoth)
{
    ASSERT_FALSE(projectBytes().isEmpty());
    const int pairs = qEnvironmentVariableIsSet("KV_START_PAIRS") ? qEnvironmentVariableIntValue("KV_START_PAIRS")
                                                                 : sanitized ? 10 : 50;
    struct Pair {
        std::unique_ptr<Home> home = std::make_unique<Home>();
        QProcess a, b;
    };
    int bothOpen = 0;
    for (int first = 0; first < pairs; first += sideBySide / 2) {
        std::vector<std::unique_ptr<Pair>> round;
        for (int i = first; i < std::min(pairs, first + sideBySide / 2); ++i) {
            round.push_back(std::make_unique<Pair>());
            Pair& p = *round.back();
            ASSERT_TRUE(writeProject(p.home->File(QStringLiteral("a.kvp"))));
            ASSERT_TRUE(writeProject(p.home->File(QStringLiteral("b.kvp"))));
        }
        for (auto& p : round) {
            p->home->Start(p->a, p->home->File(QStringLiteral("a.kvp")));
            p->home->Start(p->b, p->home->File(QStringLiteral("b.kvp")));
        }
        for (size_t i = 0; i < round.size(); ++i) {
            Pair& p = *round[i];
            const QStringList files{QStringLiteral("a.kvp"), QStringLiteral("b.kvp")};
            // Either start may be the first; the other hands over and ends.
            const bool opened = waitFor(
                [&] {
                    return (p.b.state() == QProcess::NotRunning && p.home->Shows(files)) ||
                           (p.a.state() == QProcess::NotRunning && p.home->Shows(files));
                },
                4 * windowWithinMs);
            QProcess& second = p.b.state() == QProcess::NotRunning ? p.b : p.a;
            auto state = [](QProcess& start) {
                return start.state() != QProcess::NotRunning ? std::string("running")
                       : start.exitStatus() == QProcess::CrashExit ? std::string("crashed")
                                                                  : "ended with " + std::to_string(start.exitCode());
            };
            EXPECT_TRUE(opened) << "round " << first + int(i) << ": a " << state(p.a) << ", b " << state(p.b)
                                << ", windows " << p.home->Seen("windows").join(QStringLiteral(" / ")).toStdString();
            EXPECT_EQ(second.exitCode(), 0) << "round " << first + int(i);
            EXPECT_EQ(p.home->Seen("message"), QStringList()) << "round " << first + int(i);
            bothOpen += opened ? 1 : 0;
            end(p.a);
            end(p.b);
        }
    }
    EXPECT_EQ(bothOpen, pairs);
    RecordProperty("PairsWithBothFilesOpen", bothOpen);
}

// A folder at the socket's name: the first start says it cannot listen; a
// later start with a file, which used to end without a word while its file
// was never opened, says that it could not hand the file over, naming it
// and the lock file that the first holds.
TEST(ProgramStarts, AStartThatCannotHandItsFileOverSaysSoNamingTheFile)
{
    ASSERT_FALSE(projectBytes().isEmpty());
    Home home;
    const QString socket = QDir(home.Run()).filePath(QStringLiteral("Korvane32Instance"));
    ASSERT_TRUE(MakeFolder(socket));
    ASSERT_TRUE(writeProject(home.File(QStringLiteral("a.kvp"))));
    ASSERT_TRUE(writeProject(home.File(QStringLiteral("b.kvp"))));
    QProcess first, second;
    home.Start(first, home.File(QStringLiteral("a.kvp")));
    const qint64 firstPid = first.processId();
    ASSERT_TRUE(waitFor([&] { return home.Shows({QStringLiteral("a.kvp")}); }, windowWithinMs));
    ASSERT_TRUE(waitFor([&] { return home.Seen("message").size() == 1; }, windowWithinMs));
    home.Start(second, home.File(QStringLiteral("b.kvp")));
    EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, windowWithinMs));
    EXPECT_EQ(second.exitCode(), 1);
    end(first);
    end(second);
    const QStringList messages = home.Seen("message");
    ASSERT_EQ(messages.size(), 2) << messages.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("The socket \"%1\" cannot be used").arg(socket)))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("The file \"%1\" could not be handed to the Korvane that is running")
                                           .arg(home.File(QStringLiteral("b.kvp")))))
        << messages[1].toStdString();
    // What holds the start off is named, for the user to find.
    EXPECT_TRUE(messages[1].contains(
        QStringLiteral("its lock file \"%1\" is held by process %2")
            .arg(QDir(home.Run()).filePath(QStringLiteral("Korvane32Instance.lock")))
            .arg(firstPid)))
        << messages[1].toStdString();
}

// With Korvane32 running, its lock file removed and written anew, or a new
// one renamed over it (as a restore, a sync tool or an editor saving by
// rename leaves it), a later start with a file took the lock, removed the
// running program's socket as a crashed run's and ran as a second instance;
// when the first then ended, it removed the socket the second listened on,
// and every later start waited 10 s and failed. Now the start hands its file
// to the program that answers and ends. Where the socket went too (a cleaner
// of the runtime folder), the later start runs as the first, and the old
// one's end leaves it its socket. In each case, after the old one has ended
// the next start's file reaches the one running, without a word.
TEST(ProgramStarts, ALockFileReplacedUnderARunningKorvaneLeavesOneInstance)
{
    ASSERT_FALSE(projectBytes().isEmpty());
    enum class Change { RemovedAndWrittenAnew, RenamedOver, LockAndSocketRemoved };
    struct Case {
        const char* name;
        Change change;
    } cases[] = {
        {"the lock removed and written anew", Change::RemovedAndWrittenAnew},
        {"a new lock renamed over it", Change::RenamedOver},
        {"the lock and the socket removed", Change::LockAndSocketRemoved},
    };
    // True when a window of either running program has shown the file.
    auto showsSomewhere = [](const Home& home, const QString& file) {
        const QStringList windows = home.Seen("windows");
        return std::any_of(windows.begin(), windows.end(),
                           [&](const QString& w) { return w.endsWith(QLatin1Char('-') + file); });
    };
    for (const Case& c : cases) {
        Home home;
        for (const char* file : {"a.kvp", "b.kvp", "c.kvp", "d.kvp"})
            ASSERT_TRUE(writeProject(home.File(QString::fromLatin1(file)))) << c.name;
        const QString lockPath = QDir(home.Run()).filePath(QStringLiteral("Korvane32Instance.lock"));
        const QString socketPath = QDir(home.Run()).filePath(QStringLiteral("Korvane32Instance"));
        QProcess first, second, third, fourth;
        home.Start(first, home.File(QStringLiteral("a.kvp")));
        ASSERT_TRUE(waitFor([&] { return home.Shows({QStringLiteral("a.kvp")}); }, windowWithinMs)) << c.name;
        QFile held(lockPath);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly)) << c.name;
        const QByteArray lock = held.readAll();
        held.close();
        switch (c.change) {
        case Change::RemovedAndWrittenAnew:
            ASSERT_TRUE(QFile::remove(lockPath)) << c.name;
            ASSERT_TRUE(WriteWholeFile(lockPath, lock)) << c.name;
            break;
        case Change::RenamedOver:
            ASSERT_TRUE(WriteWholeFile(lockPath + QStringLiteral(".new"), lock)) << c.name;
            ASSERT_EQ(::rename(QFile::encodeName(lockPath + QStringLiteral(".new")).constData(),
                               QFile::encodeName(lockPath).constData()),
                      0)
                << c.name;
            break;
        case Change::LockAndSocketRemoved:
            ASSERT_TRUE(QFile::remove(lockPath)) << c.name;
            ASSERT_TRUE(QFile::remove(socketPath)) << c.name;
            break;
        }
        QProcess* running = &first;
        home.Start(second, home.File(QStringLiteral("b.kvp")));
        if (c.change == Change::LockAndSocketRemoved) {
            // Nothing tells it of the first: it runs as the first itself.
            ASSERT_TRUE(waitFor([&] { return showsSomewhere(home, QStringLiteral("b.kvp")); }, windowWithinMs))
                << c.name;
            EXPECT_EQ(second.state(), QProcess::Running) << c.name;
            running = &second;
        } else {
            EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, windowWithinMs)) << c.name;
            EXPECT_EQ(second.exitStatus(), QProcess::NormalExit) << c.name;
            EXPECT_EQ(second.exitCode(), 0) << c.name << ": the file is handed over";
            EXPECT_TRUE(waitFor([&] { return home.Shows({QStringLiteral("a.kvp"), QStringLiteral("b.kvp")}); },
                                windowWithinMs))
                << c.name << ": the running one opens it";
        }
        // The first ends as when the user closes its window.
        ASSERT_EQ(::kill(pid_t(first.processId()), SIGUSR1), 0) << c.name;
        EXPECT_TRUE(waitFor([&] { return first.state() == QProcess::NotRunning; }, windowWithinMs)) << c.name;
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(first.exitCode(), 0) << c.name;
        if (running == &first) {
            // None runs now: the next start is the first, at once.
            home.Start(third, home.File(QStringLiteral("c.kvp")));
            EXPECT_TRUE(waitFor([&] { return home.Shows({QStringLiteral("c.kvp")}); }, windowWithinMs)) << c.name;
            running = &third;
        }
        // A start with a file hands it to the one running.
        QElapsedTimer clock;
        clock.start();
        home.Start(fourth, home.File(QStringLiteral("d.kvp")));
        EXPECT_TRUE(waitFor([&] { return fourth.state() == QProcess::NotRunning; }, windowWithinMs)) << c.name;
        EXPECT_EQ(fourth.exitCode(), 0) << c.name;
        EXPECT_TRUE(waitFor([&] { return home.Shows({QStringLiteral("d.kvp")}); }, windowWithinMs))
            << c.name << ": " << home.Seen("windows").join(QStringLiteral(" / ")).toStdString();
        EXPECT_EQ(running->state(), QProcess::Running) << c.name;
        RecordProperty(std::string("HandOverMs ") + c.name, int(clock.elapsed()));
        for (QProcess* p : {&first, &second, &third, &fourth})
            end(*p);
        EXPECT_EQ(home.Seen("message"), QStringList()) << c.name;
    }
}

// With the lock free, something that listens at the instance socket but
// never reads (a hung program of the user's, here this test) made each start
// end after a few seconds with 0, no window and no word, its file never
// opened. A connection alone is no instance: the start runs as the first,
// listens in that socket's place and opens its file, and a later start
// hands its file to it. A real Korvane that is stopped (its lock file
// written anew meanwhile) still gets the file, which it opens once it goes
// on.
TEST(ProgramStarts, WithTheLockFreeOnlyARunningKorvaneAtTheSocketTakesTheFile)
{
    ASSERT_FALSE(projectBytes().isEmpty());
    {
        Home home;
        ASSERT_TRUE(writeProject(home.File(QStringLiteral("a.kvp"))));
        ASSERT_TRUE(writeProject(home.File(QStringLiteral("b.kvp"))));
        const QByteArray socketPath =
            QFile::encodeName(QDir(home.Run()).filePath(QStringLiteral("Korvane32Instance")));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(socketPath.size()), sizeof(address.sun_path));
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(silent, 0);
        ASSERT_EQ(::bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(silent, 8), 0);
        QProcess first, second;
        home.Start(first, home.File(QStringLiteral("a.kvp")));
        EXPECT_TRUE(waitFor([&] { return home.Shows({QStringLiteral("a.kvp")}); }, windowWithinMs))
            << "the start ended with " << first.exitCode() << " and no window";
        EXPECT_EQ(first.state(), QProcess::Running);
        home.Start(second, home.File(QStringLiteral("b.kvp")));
        EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, windowWithinMs));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_TRUE(waitFor([&] { return home.Shows({QStringLiteral("a.kvp"), QStringLiteral("b.kvp")}); },
                            windowWithinMs))
            << "the later start's file reaches the first";
        end(first);
        end(second);
        ::close(silent);
        EXPECT_EQ(home.Seen("message"), QStringList());
    }
    {
        Home home;
        ASSERT_TRUE(writeProject(home.File(QStringLiteral("a.kvp"))));
        ASSERT_TRUE(writeProject(home.File(QStringLiteral("b.kvp"))));
        const QString lockPath = QDir(home.Run()).filePath(QStringLiteral("Korvane32Instance.lock"));
        QProcess first, second;
        home.Start(first, home.File(QStringLiteral("a.kvp")));
        ASSERT_TRUE(waitFor([&] { return home.Shows({QStringLiteral("a.kvp")}); }, windowWithinMs));
        QFile held(lockPath);
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        const QByteArray lock = held.readAll();
        held.close();
        ASSERT_EQ(::kill(pid_t(first.processId()), SIGSTOP), 0);
        ASSERT_TRUE(QFile::remove(lockPath));
        ASSERT_TRUE(WriteWholeFile(lockPath, lock));
        home.Start(second, home.File(QStringLiteral("b.kvp")));
        EXPECT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }, windowWithinMs));
        EXPECT_EQ(second.exitCode(), 0) << "handed over to the stopped one";
        ASSERT_EQ(::kill(pid_t(first.processId()), SIGCONT), 0);
        EXPECT_TRUE(waitFor([&] { return home.Shows({QStringLiteral("a.kvp"), QStringLiteral("b.kvp")}); },
                            windowWithinMs));
        end(first);
        end(second);
        EXPECT_EQ(home.Seen("message"), QStringList());
    }
}
