// Lock files shared by processes: whatever a crash or a power cut leaves at
// a lock's name is taken over at once, something that cannot be a lock (a
// named pipe, a folder, a link of any kind) is refused with its reason and
// left as it was, without a blocking open; a lock whose system lock a live
// process holds stays held, also against Qt's own lock files, and one whose
// system lock is free is taken over whatever process it names (its contents
// decide only where a file system gives no system locks); and many takers
// at once never hold one lock together.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "kvlockfile.h"
#include "leftatlocks.h"
#include "specialfiles.h"

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A lock file as this process writes it, with one line changed.
QByteArray OwnWith(int line, const QByteArray& value)
{
    QList<QByteArray> lines = KVLockFile::OwnContents().split('\n');
    lines[line] = value;
    return lines.join('\n');
}

// Another live process of this program (a child that waits), for locks
// that name a live holder other than this process.
class LiveTwin {
public:
    LiveTwin() : Pid(::fork())
    {
        if (Pid == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~LiveTwin()
    {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
    }
    QByteArray Number() const { return QByteArray::number(qint64(Pid)); }

private:
    pid_t Pid;
};

// A live process of another program (sleep), for a number that a lock of
// ours names after a crash and the system has since given to someone else.
class LiveStranger {
public:
    LiveStranger() : Pid(::fork())
    {
        if (Pid == 0) {
            ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // The number names sleep once the exec is done.
        for (int i = 0; i < 200 && ProgramOf(Pid) != "sleep"; ++i)
            ::usleep(5000);
    }
    ~LiveStranger()
    {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
    }
    QByteArray Number() const { return QByteArray::number(qint64(Pid)); }

    static QByteArray ProgramOf(pid_t pid)
    {
        return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).section(QLatin1Char('/'), -1).toUtf8();
    }

private:
    pid_t Pid;
};

}  // namespace

TEST(LockFile, WhatIsAtTheNameIsTakenOverOrRefusedAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    using Make = std::function<bool(const QString&)>;
    auto file = [](QByteArray bytes) -> Make { return [bytes](const QString& p) { return WriteWholeFile(p, bytes); }; };
    struct Case {
        const char* name;
        Make make;
        KVLockFile::TState state;
        QString problem;  // for an unusable name
        // What the contents alone say, where a file system gives no system
        // locks: a live holder.
        bool namesHolder = false;
    };
    const QByteArray garbage("\x00\xff\x13garbage\n\n\x7f", 13);
    const LiveTwin twin;
    const QByteArray twins = OwnWith(0, twin.Number());
    QList<QByteArray> lines = twins.split('\n');
    lines[1] = "SomeOtherProgram";
    const QByteArray twinsOtherProgram = lines.join('\n');
    const LiveStranger stranger;
    ASSERT_EQ(LiveStranger::ProgramOf(pid_t(stranger.Number().toLongLong())), QByteArray("sleep"));
    // The system lock of a holder, taken here on the file its contents make.
    int systemLock = -1;
    auto held = [&](QByteArray bytes) -> Make {
        return [&systemLock, bytes](const QString& p) {
            if (!WriteWholeFile(p, bytes))
                return false;
            systemLock = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC);
            return systemLock >= 0 && ::flock(systemLock, LOCK_EX | LOCK_NB) == 0;
        };
    };
    const Case cases[] = {
        {"nothing", [](const QString&) { return true; }, KVLockFile::TState::Locked, {}},
        {"an empty file (a power cut)", file({}), KVLockFile::TState::Locked, {}},
        {"garbage", file(garbage), KVLockFile::TState::Locked, {}},
        {"a live process's number cut short", file(QByteArray::number(QCoreApplication::applicationPid())),
         KVLockFile::TState::Locked, {}},
        {"a dead process's lock", file(OwnWith(0, QByteArray::number(DeadPid()))), KVLockFile::TState::Locked, {}},
        {"a live number that another program took",
         file(twinsOtherProgram),
         KVLockFile::TState::Locked, {}},
        // What a crash or a power cut while the lock was written leaves,
        // naming a number the system has since given to another program.
        {"cut short after its first line, naming another program's live process", file(stranger.Number() + '\n'),
         KVLockFile::TState::Locked, {}},
        {"cut short after its program line, naming a live process of this program",
         file(twin.Number() + '\n' + KVLockFile::OwnContents().split('\n')[1] + '\n'), KVLockFile::TState::Locked, {}},
        {"this process's own number, not held (a sandbox's earlier run)", file(KVLockFile::OwnContents()),
         KVLockFile::TState::Locked, {}},
        {"this machine before its last start", file(OwnWith(4, "an-earlier-boot")), KVLockFile::TState::Locked, {}},
        // A crashed run's number that a live process of this program (with
        // other folders, say) has since: every live holder keeps its system
        // lock, so the lock is nobody's.
        {"a live process's whole lock, its system lock free", file(twins), KVLockFile::TState::Locked, {}, true},
        {"a live process's whole lock, its system lock held", held(twins), KVLockFile::TState::Held, {}, true},
        // The system lock alone decides: held, the lock stays whatever it says.
        {"garbage, its system lock held", held(garbage), KVLockFile::TState::Held, {}},
        {"a named pipe", MakeFifo, KVLockFile::TState::Unusable, QStringLiteral("not a regular file (a named pipe)")},
        {"a folder", MakeFolder, KVLockFile::TState::Unusable, QStringLiteral("not a regular file (a folder)")},
        {"a dangling link", [&](const QString& p) { return MakeLink(dir.filePath(QStringLiteral("none")), p); },
         KVLockFile::TState::Unusable, QStringLiteral("a link that leads to no file")},
        {"a link to a file",
         [&](const QString& p) {
             return WriteWholeFile(dir.filePath(QStringLiteral("target")), KVLockFile::OwnContents()) &&
                    MakeLink(dir.filePath(QStringLiteral("target")), p);
         },
         KVLockFile::TState::Unusable, QStringLiteral("a link to a file")},
        {"a link to a named pipe",
         [&](const QString& p) { return MakeFifo(dir.filePath(QStringLiteral("pipe"))) && MakeLink(QStringLiteral("pipe"), p); },
         KVLockFile::TState::Unusable, QStringLiteral("not a regular file (a named pipe)")},
        {"a link that loops", MakeLoopingLink, KVLockFile::TState::Unusable,
         QString::fromLocal8Bit(std::strerror(ELOOP))},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("x.lock"));
        ASSERT_TRUE(c.make(path)) << c.name;
        const NodeState before = NodeOf(path);
        if (before.Exists && S_ISREG(before.Mode))
            EXPECT_EQ(KVLockFile::NamesLiveProcess(Contents(path)), c.namesHolder) << c.name;
        KVLockFile lock(path);
        QElapsedTimer clock;
        clock.start();
        {
            FifoUnblocker guard(path, 10);
            // Only a live holder is waited for; everything else answers at once.
            EXPECT_EQ(lock.TryLock(c.state == KVLockFile::TState::Held ? 0 : 60000), c.state) << c.name;
            EXPECT_FALSE(guard.Released()) << c.name << ": the lock's open blocked";
        }
        EXPECT_LT(clock.elapsed(), 5000) << c.name;
        EXPECT_EQ(lock.Problem(), c.problem) << c.name;
        if (c.state == KVLockFile::TState::Locked) {
            EXPECT_EQ(Contents(path), KVLockFile::OwnContents()) << c.name;
            lock.Unlock();
            EXPECT_FALSE(NodeOf(path).Exists) << c.name << ": the lock's file goes with it";
        } else {
            EXPECT_TRUE(NodeOf(path) == before) << c.name << ": what was there stays";
            // The contents name the holder in what is said.
            if (c.state == KVLockFile::TState::Held)
                EXPECT_EQ(lock.HolderPid(), c.namesHolder ? twin.Number().toLongLong() : 0) << c.name;
        }
        if (systemLock >= 0)
            ::close(std::exchange(systemLock, -1));
        RemoveNode(path);
        for (const char* other : {"target", "pipe"})
            RemoveNode(dir.filePath(QString::fromLatin1(other)));
    }
}

// For a user who is not root, a whole lock of ours left by a crash whose
// number now belongs to another user's live process: the system neither
// lets the process be signalled nor shows its program, which is no sign of
// a holder, so the lock is taken over. (Run as root, the taker drops to the
// user nobody; the other user's process is a child left as root.)
TEST(LockFile, AsAUserWhoIsNotRootAnotherUsersProcessHoldsNoLockOfOurs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                      QFileDevice::WriteOther | QFileDevice::ExeOther));
    const QString path = dir.filePath(QStringLiteral("x.lock"));
    const bool root = ::geteuid() == 0;
    std::unique_ptr<LiveTwin> twin;
    QByteArray holder;
    if (root) {
        twin = std::make_unique<LiveTwin>();
        holder = twin->Number();
    } else {
        holder = "1";  // the system's first process, never this user's
        if (::kill(1, 0) == 0 || errno != EPERM)
            GTEST_SKIP() << "process 1 is this user's own";
    }
    ASSERT_TRUE(WriteWholeFile(path, OwnWith(0, holder)));
    const pid_t taker = ::fork();
    if (taker == 0) {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        KVLockFile lock(path);
        QElapsedTimer clock;
        clock.start();
        const KVLockFile::TState state = lock.TryLock(60000);
        ::_exit(clock.elapsed() > 5000 ? 101 : int(state));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(taker, &status, 0), taker);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(KVLockFile::TState::Locked))
        << "100: no other user, 101: the lock was waited for, else the state it was found in";
}

// Qt's lock files and these see each other's locks as held while their
// holder keeps them, and take them once let go.
TEST(LockFile, QtsLockFilesAndTheseSeeEachOther)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.lock"));
    {
        KVLockFile ours(path);
        ASSERT_EQ(ours.TryLock(0), KVLockFile::TState::Locked);
        QLockFile qts(path);
        EXPECT_FALSE(qts.tryLock(0));
        qint64 pid = 0;
        QString host, program;
        ASSERT_TRUE(qts.getLockInfo(&pid, &host, &program));
        EXPECT_EQ(pid, QCoreApplication::applicationPid());
        EXPECT_EQ(host, QSysInfo::machineHostName());
        ours.Unlock();
        EXPECT_TRUE(qts.tryLock(0));
        KVLockFile again(path);
        EXPECT_EQ(again.TryLock(0), KVLockFile::TState::Held);
        qts.unlock();
        EXPECT_EQ(again.TryLock(0), KVLockFile::TState::Locked);
    }
    EXPECT_FALSE(QFile::exists(path));
}

// A lock whose file says nothing yet (its maker is between making and
// writing it) is held while its maker keeps its system lock.
TEST(LockFile, ALockBeingWrittenIsHeld)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.lock"));
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    KVLockFile lock(path);
    EXPECT_EQ(lock.TryLock(100), KVLockFile::TState::Held);
    EXPECT_TRUE(QFile::exists(path));
    ::close(fd);
    EXPECT_EQ(lock.TryLock(0), KVLockFile::TState::Locked);
}

// Takers that come and go, while empty files (what a power cut leaves)
// keep appearing at the name: never two holders at once, and each taker
// gets its turn.
TEST(LockFile, ManyTakersAtOnceNeverHoldItTogether)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.lock"));
    std::atomic<int> holders{0}, most{0}, taken{0};
    std::atomic<bool> stop{false};
    std::thread leftovers([&] {
        while (!stop) {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<std::thread> takers;
    for (int t = 0; t < 3; ++t)
        takers.emplace_back([&] {
            for (int round = 0; round < 20; ++round) {
                KVLockFile lock(path);
                if (lock.TryLock(10000) != KVLockFile::TState::Locked)
                    continue;
                const int now = ++holders;
                most = std::max(most.load(), now);
                std::this_thread::yield();
                --holders;
                ++taken;
            }
        });
    for (std::thread& t : takers)
        t.join();
    stop = true;
    leftovers.join();
    EXPECT_EQ(most.load(), 1);
    EXPECT_EQ(taken.load(), 60);
}

// A taker that comes between another's making of the file and its system
// lock finds the file empty, removes it as stale and takes the lock with a
// file of its own: the first then holds a lock on a file that is no longer
// at the name, and must not count itself as holding the lock.
TEST(LockFile, ATakerWhoseFileWasRemovedBeforeItsSystemLockDoesNotHoldIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.lock"));
    static KVLockFile* between = nullptr;
    KVLockFile second(path);
    between = &second;
    KVLockFile::SetAfterCreateHook([](const QString&) {
        if (KVLockFile* other = std::exchange(between, nullptr))
            EXPECT_EQ(other->TryLock(0), KVLockFile::TState::Locked);
    });
    KVLockFile first(path);
    const KVLockFile::TState state = first.TryLock(0);
    KVLockFile::SetAfterCreateHook(nullptr);
    EXPECT_TRUE(second.IsLocked());
    EXPECT_EQ(state, KVLockFile::TState::Held);
    EXPECT_FALSE(first.IsLocked());
}
