// The one-instance rule: a second start of the real program hands its path
// to the first (here, the test process holding the lock) and ends with 0; a
// lock left by a crashed run is taken over, one replaced under a running
// first is not; what arrives on the socket is accepted only as one bounded
// line.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "kvlockfile.h"
#include "leftatlocks.h"
#include "singleinstance.h"
#include "specialfiles.h"

namespace {

// Runs the program as a second start and lets this process's event loop
// take the hand-over while it runs.
int runSecondStart(const QStringList& arguments, const QString& workingFolder = QString())
{
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    second.setProcessEnvironment(env);
    if (!workingFolder.isEmpty())
        second.setWorkingDirectory(workingFolder);
    second.start(QStringLiteral(KORVANE32_EXE), arguments);
    if (!second.waitForStarted())
        return -1;
    // A second start that took itself for the first would run on: it is
    // ended and the case fails, rather than the whole test waiting on it.
    QDeadlineTimer deadline(60000);
    while (!second.waitForFinished(20)) {
        QCoreApplication::processEvents();
        if (deadline.hasExpired()) {
            second.kill();
            second.waitForFinished();
            return -3;
        }
    }
    QCoreApplication::processEvents();
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -2;
}

QString waitForPath(QSignalSpy& spy)
{
    if (spy.isEmpty() && !spy.wait(10000))
        return QString();
    return spy.takeFirst().at(0).toString();
}

// A later start, with `first` running, does not become the first: it hands
// `path` over, and the first receives it.
void expectHandedToTheFirst(TSingleInstance& first, TSingleInstance& second, const QString& path, const char* thing)
{
    QSignalSpy spy(&first, &TSingleInstance::PathReceived);
    EXPECT_FALSE(second.Acquire()) << thing << ": the first's lock is held";
    EXPECT_TRUE(second.HandOver(path)) << thing;
    EXPECT_EQ(waitForPath(spy), path) << thing;
}

}  // namespace

TEST(SingleInstance, ASecondStartHandsItsPathToTheFirstAndEnds)
{
    TSingleInstance first;
    ASSERT_TRUE(first.Acquire());
    QSignalSpy spy(&first, &TSingleInstance::PathReceived);

    // One path in quotes, blanks inside.
    EXPECT_EQ(runSecondStart({QStringLiteral("\"/music/my songs/a b.kvp\"")}), 0);
    EXPECT_EQ(waitForPath(spy), QStringLiteral("/music/my songs/a b.kvp"));

    // A relative path is made full in the second start's folder.
    QTemporaryDir folder;
    EXPECT_EQ(runSecondStart({QStringLiteral("song.kvp")}, folder.path()), 0);
    EXPECT_EQ(waitForPath(spy), QDir(folder.path()).filePath(QStringLiteral("song.kvp")));

    // Nothing to hand over: the second start just ends.
    EXPECT_EQ(runSecondStart({}), 0);
    EXPECT_TRUE(spy.isEmpty());
}

TEST(SingleInstance, OneLockPerName)
{
    TSingleInstance first(QStringLiteral("KorvaneTestOneLock"));
    TSingleInstance second(QStringLiteral("KorvaneTestOneLock"));
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(second.HandOver(QStringLiteral("/x.kvp")));
    QSignalSpy spy(&first, &TSingleInstance::PathReceived);
    EXPECT_EQ(waitForPath(spy), QStringLiteral("/x.kvp"));
}

TEST(SingleInstance, ALockLeftByACrashedRunIsTakenOver)
{
    TSingleInstance instance(QStringLiteral("KorvaneTestStale"));
    // A process that has ended stands for the crashed run.
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    ASSERT_GT(dead, 0);
    waitpid(dead, nullptr, 0);
    QFile lock(instance.LockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray::number(qint64(dead)) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n' +
               QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();
    // And the socket file it left behind.
    QFile socket(instance.SocketPath());
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    EXPECT_TRUE(instance.Acquire());
    TSingleInstance second(QStringLiteral("KorvaneTestStale"));
    QSignalSpy spy(&instance, &TSingleInstance::PathReceived);
    EXPECT_TRUE(second.HandOver(QStringLiteral("/after/crash.kvp")));
    EXPECT_EQ(waitForPath(spy), QStringLiteral("/after/crash.kvp"));
}

// Something else at the lock's name: a named pipe blocked the start for good
// in the lock's open; a folder made every start take itself for a second one
// and end without a word. Each start now runs as a first instance, without
// lock or hand-over, and says why, naming the lock file.
TEST(SingleInstance, ALockThatIsNoFileMakesAFirstInstanceThatSaysWhy)
{
    for (const NoFileKind& c : noFileKinds) {
        TSingleInstance first(QStringLiteral("KorvaneTestOddLock"));
        const QString lock = first.LockPath();
        ASSERT_TRUE(c.make(lock)) << c.name;
        {
            FifoUnblocker guard(lock, 20);
            EXPECT_TRUE(first.Acquire()) << c.name;
            EXPECT_FALSE(guard.Released()) << c.name << ": the lock's open blocked";
        }
        EXPECT_EQ(first.Problem().section(QLatin1Char('\n'), 0, 0),
                  QStringLiteral("The lock file \"%1\" cannot be used: not a regular file (%2).")
                      .arg(lock, QString::fromLatin1(c.name)))
            << c.name;
        TSingleInstance second(QStringLiteral("KorvaneTestOddLock"));
        EXPECT_TRUE(second.Acquire()) << c.name;
        EXPECT_FALSE(QFileInfo(lock).isFile()) << c.name << ": what was there stays";
        RemoveNode(lock);
    }
    // A usable lock says nothing.
    TSingleInstance plain(QStringLiteral("KorvaneTestOddLock"));
    EXPECT_TRUE(plain.Acquire());
    EXPECT_TRUE(plain.Problem().isEmpty());
}

TEST(SingleInstance, AcceptsOnlyOneBoundedLineOfText)
{
    struct Case {
        const char* name;
        QByteArray line;
        const char* path;
    } cases[] = {
        {"a path", "/home/u/a.kvp", "/home/u/a.kvp"},
        {"non-ASCII path", "/home/u/\xc3\xa9t\xc3\xa9.kvp", "/home/u/\xc3\xa9t\xc3\xa9.kvp"},
        {"empty", "", ""},
        {"control character", "/a\tb.kvp", ""},
        {"carriage return", "/a.kvp\r", ""},
        {"NUL inside", QByteArray("/a\0b.kvp", 8), ""},
        {"not UTF-8", "/a\xff.kvp", ""},
        {"too long", QByteArray(TSingleInstance::MaxPathBytes + 1, 'a'), ""},
        {"longest", QByteArray(TSingleInstance::MaxPathBytes, 'a'), nullptr},
    };
    for (const Case& c : cases) {
        const QString expected = c.path ? QString::fromUtf8(c.path) : QString::fromLatin1(c.line);
        EXPECT_EQ(TSingleInstance::AcceptedPath(c.line), expected) << c.name;
    }
}

TEST(SingleInstance, APeerSendingTooMuchIsCutOff)
{
    TSingleInstance first(QStringLiteral("KorvaneTestFlood"));
    ASSERT_TRUE(first.Acquire());
    QSignalSpy spy(&first, &TSingleInstance::PathReceived);
    QLocalSocket flood;
    flood.connectToServer(first.SocketPath());
    ASSERT_TRUE(flood.waitForConnected(5000));
    flood.write(QByteArray(3 * TSingleInstance::MaxPathBytes, 'x') + "\n/late.kvp\n");
    flood.waitForBytesWritten(5000);
    // The server ends the connection without taking anything from it.
    for (int turn = 0; turn < 1000 && flood.state() != QLocalSocket::UnconnectedState; ++turn) {
        QCoreApplication::processEvents();
        flood.waitForDisconnected(10);
    }
    EXPECT_EQ(flood.state(), QLocalSocket::UnconnectedState);
    EXPECT_TRUE(spy.isEmpty());

    TSingleInstance second(QStringLiteral("KorvaneTestFlood"));
    EXPECT_TRUE(second.HandOver(QStringLiteral("/fine.kvp")));
    EXPECT_EQ(waitForPath(spy), QStringLiteral("/fine.kvp"));
}

// Whatever is left at the lock's name, a start runs as the first instance
// at once: a lock that names no live instance is taken over without a word
// (and a later start hands its file to this one); something that cannot be
// a lock is said, naming it, and never opened.
TEST(SingleInstance, WhateverIsLeftAtTheLocksNameAStartRunsAsTheFirst)
{
    struct Expect {
        const char* thing;
        const char* reason;  // nullptr: taken over
    } expected[] = {
        {"a dangling link", "a link that leads to no file"},
        {"an empty file", nullptr},
        {"garbage", nullptr},
        {"a dead process's lock", nullptr},
        {"a lock cut short after its first line, naming another program's live process", nullptr},
        {"a folder", "not a regular file (a folder)"},
        {"a named pipe", "not a regular file (a named pipe)"},
    };
    const QString name = QStringLiteral("KorvaneTestLeftLock");
    for (const Expect& e : expected) {
        const auto thing = std::find_if(LeftThings().begin(), LeftThings().end(),
                                        [&](const LeftThing& t) { return qstrcmp(t.name, e.thing) == 0; });
        ASSERT_NE(thing, LeftThings().end()) << e.thing;
        TSingleInstance first(name);
        const QString lock = first.LockPath();
        ASSERT_TRUE(thing->make(lock)) << e.thing;
        QElapsedTimer clock;
        clock.start();
        {
            FifoUnblocker guard(lock, 10);
            EXPECT_TRUE(first.Acquire()) << e.thing;
            EXPECT_FALSE(guard.Released()) << e.thing << ": the lock's open blocked";
        }
        EXPECT_LT(clock.elapsed(), 2000) << e.thing;
        TSingleInstance second(name);
        if (e.reason) {
            EXPECT_EQ(first.Problem().section(QLatin1Char('\n'), 0, 0),
                      QStringLiteral("The lock file \"%1\" cannot be used: %2.").arg(lock, QString::fromLatin1(e.reason)))
                << e.thing;
            EXPECT_TRUE(second.Acquire()) << e.thing;
        } else {
            EXPECT_EQ(first.Problem(), QString()) << e.thing;
            expectHandedToTheFirst(first, second, QStringLiteral("/left/a.kvp"), e.thing);
        }
        RemoveLeftThing(lock);
    }
}

// Whatever is left at the socket's name, the first instance listens, or
// says, naming the socket, that it cannot (a folder no start can remove).
TEST(SingleInstance, WhateverIsLeftAtTheSocketsNameTheFirstListensOrSaysWhy)
{
    const QString name = QStringLiteral("KorvaneTestLeftSocket");
    for (const LeftThing& thing : LeftThings()) {
        const bool folder = qstrcmp(thing.name, "a folder") == 0;
        const QString socket = TSingleInstance(name).SocketPath();
        ASSERT_TRUE(thing.make(socket)) << thing.name;
        {
            TSingleInstance first(name);
            EXPECT_TRUE(first.Acquire()) << thing.name;
            if (folder) {
                EXPECT_EQ(first.Problem().section(QLatin1Char('\n'), 0, 0),
                          QStringLiteral("The socket \"%1\" cannot be used: a folder is in its place.").arg(socket))
                    << thing.name;
            } else {
                EXPECT_EQ(first.Problem(), QString()) << thing.name;
                TSingleInstance second(name);
                expectHandedToTheFirst(first, second, QStringLiteral("/left/b.kvp"), thing.name);
            }
        }
        RemoveLeftThing(socket);
    }
}

// A start that finds the lock held while the first is still coming up (it
// holds the lock before it listens) keeps trying; when the first goes it
// becomes the first; when the first can never listen, or does not answer in
// time, it says so naming its file and the lock file that holds it off.
TEST(SingleInstance, ASecondStartWaitsForTheFirstOrTakesItsPlaceOrSaysWhy)
{
    const QString name = QStringLiteral("KorvaneTestComingUp");
    const QString file = QStringLiteral("/songs/b.kvp");
    {
        // The first listens only after a while (a plain socket in a thread
        // of its own, as this thread is busy handing over).
        KVLockFile held(TSingleInstance(name).LockPath());
        ASSERT_EQ(held.TryLock(0), KVLockFile::TState::Locked);
        TSingleInstance second(name);
        ASSERT_FALSE(second.Acquire());
        const QByteArray socketPath = QFile::encodeName(second.SocketPath());
        QByteArray received;
        std::thread late([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socketPath.constData(), sizeof(address.sun_path) - 1);
            if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(server, 4) != 0)
                return;
            const int peer = ::accept(server, nullptr, nullptr);
            char buffer[256];
            ssize_t got;
            while (!received.contains('\n') && (got = ::read(peer, buffer, sizeof(buffer))) > 0)
                received.append(buffer, got);
            ::close(peer);
            ::close(server);
        });
        EXPECT_EQ(second.HandOverOrTakeOver(file, 5000), TSingleInstance::THandOver::Delivered);
        late.join();
        EXPECT_EQ(received, file.toUtf8() + '\n');
        ::unlink(socketPath.constData());
    }
    {
        // The first goes before it ever listens.
        auto held = std::make_unique<KVLockFile>(TSingleInstance(name).LockPath());
        ASSERT_EQ(held->TryLock(0), KVLockFile::TState::Locked);
        TSingleInstance second(name);
        ASSERT_FALSE(second.Acquire());
        std::thread goes([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            held->Unlock();
        });
        EXPECT_EQ(second.HandOverOrTakeOver(file, 5000), TSingleInstance::THandOver::TakenOver);
        goes.join();
        EXPECT_EQ(second.Problem(), QString());
        TSingleInstance third(name);
        EXPECT_FALSE(third.Acquire()) << "the second holds the lock now";
    }
    struct Case {
        const char* name;
        bool folderAtSocket;
        const char* reason;
    } cases[] = {
        {"a folder at the socket's name", true, "a folder is in the place of its socket \"%1\""},
        {"nobody answers", false, "it does not answer at \"%1\""},
    };
    for (const Case& c : cases) {
        KVLockFile held(TSingleInstance(name).LockPath());
        ASSERT_EQ(held.TryLock(0), KVLockFile::TState::Locked) << c.name;
        TSingleInstance second(name);
        ASSERT_FALSE(second.Acquire()) << c.name;
        if (c.folderAtSocket)
            ASSERT_TRUE(MakeFolder(second.SocketPath())) << c.name;
        QElapsedTimer clock;
        clock.start();
        // The folder is never taken away: said at once, not after the wait.
        EXPECT_EQ(second.HandOverOrTakeOver(file, c.folderAtSocket ? 60000 : 300), TSingleInstance::THandOver::Failed)
            << c.name;
        EXPECT_LT(clock.elapsed(), 5000) << c.name;
        EXPECT_EQ(second.Problem().section(QLatin1Char('\n'), 0, 0),
                  QStringLiteral("The file \"%1\" could not be handed to the Korvane that is running: %2; its lock "
                                 "file \"%3\" is held by process %4.")
                      .arg(file, QString::fromLatin1(c.reason).arg(second.SocketPath()), second.LockPath())
                      .arg(QCoreApplication::applicationPid()))
            << c.name;
        RemoveNode(second.SocketPath());
    }
}

// The first's lock file removed, written anew or replaced by rename under it
// (a restore, a sync tool, an editor saving by rename): the file no longer
// shows the first, but its socket answers, and a later start hands over to
// it rather than removing that socket and listening in its place.
TEST(SingleInstance, ALockFileReplacedUnderTheFirstStillHandsLaterStartsToIt)
{
    const QString name = QStringLiteral("KorvaneTestReplaced");
    TSingleInstance first(name);
    ASSERT_TRUE(first.Acquire());
    const QString lock = first.LockPath();
    QFile held(lock);
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    const QByteArray contents = held.readAll();
    held.close();
    struct Case {
        const char* name;
        std::function<bool()> change;
    } cases[] = {
        {"removed", [&] { return QFile::remove(lock); }},
        {"written anew",
         [&] {
             QFile::remove(lock);
             return WriteWholeFile(lock, contents);
         }},
        {"replaced by rename",
         [&] {
             return WriteWholeFile(lock + QStringLiteral(".new"), contents) &&
                    ::rename(QFile::encodeName(lock + QStringLiteral(".new")).constData(),
                             QFile::encodeName(lock).constData()) == 0;
         }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.change()) << c.name;
        {
            TSingleInstance second(name);
            expectHandedToTheFirst(first, second, QStringLiteral("/replaced/a.kvp"), c.name);
            EXPECT_TRUE(second.Problem().isEmpty()) << c.name;
        }
        TSingleInstance third(name);
        expectHandedToTheFirst(first, third, QStringLiteral("/replaced/b.kvp"), c.name);
    }
    QFile::remove(lock);
}

// The first's lock file and socket both taken away (a cleaner of the runtime
// folder): a later start becomes the first, and when the old one ends it
// leaves the new one's socket in place; starts after it hand over to the new
// one. Only a socket an instance made is one it removes.
TEST(SingleInstance, AnInstanceEndingRemovesOnlyTheSocketItMade)
{
    const QString name = QStringLiteral("KorvaneTestTakenAway");
    auto old = std::make_unique<TSingleInstance>(name);
    ASSERT_TRUE(old->Acquire());
    ASSERT_TRUE(QFile::remove(old->LockPath()));
    ASSERT_TRUE(QFile::remove(old->SocketPath()));
    TSingleInstance first(name);
    ASSERT_TRUE(first.Acquire()) << "nothing shows the old one";
    EXPECT_TRUE(first.Problem().isEmpty());
    old.reset();
    EXPECT_TRUE(QFileInfo::exists(first.SocketPath()));
    EXPECT_TRUE(QFileInfo::exists(first.LockPath()));
    TSingleInstance later(name);
    expectHandedToTheFirst(first, later, QStringLiteral("/taken/away.kvp"), "after the old one ended");
}
