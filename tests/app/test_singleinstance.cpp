// The one-instance rule: a second start of the real program hands its path
// to the first (here, the test process holding the lock) and ends with 0; a
// lock left by a crashed run is taken over; what arrives on the socket is
// accepted only as one bounded line.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
