#include "kvlockfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QSysInfo>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "regularfile.h"

namespace {

// How often a wait for a held lock looks again.
constexpr int pollMs = 25;
// A lock file holds five short lines; more is not a lock of ours.
constexpr int maxContents = 4096;


// Why a link at a lock's name is not used: it is never followed (what it
// leads to may be anything, and removing a stale lock would remove the
// user's link), so it is said, with where it leads as far as that tells.
QString linkProblem(const QString& path)
{
    QString reason;
    if (!kvCheckSaveTarget(path, reason))
        return reason;  // leads to something that is no file, or loops
    struct stat target;
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return QStringLiteral("a link that leads to no file");
    return QStringLiteral("a link to a file");
}

// The name of the program a process runs, as the system gives it; empty
// when it does not say (another user's process, no /proc).
QByteArray programOf(qint64 pid)
{
    QByteArray target(4096, '\0');
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    const ssize_t size = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (size <= 0 || size >= target.size())
        return {};
    target.resize(qsizetype(size));
    const QByteArray deleted = " (deleted)";  // the program was replaced since
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target.mid(target.lastIndexOf('/') + 1);
}

QByteArray machineName() { return QSysInfo::machineHostName().toUtf8(); }

bool sameNode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void (*afterCreate)(const QString& path) = nullptr;

}  // namespace

KVLockFile::KVLockFile(const QString& path) : FPath(path) {}

void KVLockFile::SetAfterCreateHook(void (*hook)(const QString& path)) { afterCreate = hook; }

KVLockFile::~KVLockFile() { Unlock(); }

QByteArray KVLockFile::OwnContents()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return QByteArray::number(pid) + '\n' + programOf(pid) + '\n' + machineName() + '\n' +
           QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

bool KVLockFile::NamesLiveProcess(const QByteArray& contents)
{
    // Asked only where the file system gives no system locks (every live
    // holder of a lock of ours holds its system lock where there is one).
    // The contents count only as far as they show a holder: a whole lock
    // (the five lines this process writes) naming a process of this machine
    // and boot that runs the program it names. Anything less is no
    // evidence: a lock cut short by a crash, a number that another program
    // now has, or another user's process, whose program the system does not
    // show.
    const QList<QByteArray> lines = contents.split('\n');
    if (lines.size() < 6 || !contents.endsWith('\n'))
        return false;  // cut short: a write that never finished
    bool ok = false;
    const qint64 pid = lines[0].toLongLong(&ok);
    if (!ok || pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    // A process of another machine cannot be asked; its lock is kept only by
    // the system lock its holder has on the file.
    if (lines[2].isEmpty() || lines[2] != machineName())
        return false;
    // This machine before its last start: the number is some other process.
    if (lines[3] != QSysInfo::machineUniqueId() || lines[4] != QSysInfo::bootUniqueId())
        return false;
    // This process's own number: a lock of ours that is held has its system
    // lock held, seen before this; one that is not was left by an earlier
    // run that had the same number (a sandbox gives every start the same).
    if (pid == QCoreApplication::applicationPid())
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    const QByteArray named = lines[1].mid(lines[1].lastIndexOf('/') + 1);
    const QByteArray running = programOf(pid);
    return !named.isEmpty() && named == running;
}

KVLockFile::TAttempt KVLockFile::Attempt()
{
    const QByteArray native = QFile::encodeName(FPath);
    // A new file only: an exclusive create never opens what is there.
    int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (afterCreate)
            afterCreate(FPath);
        // Whoever looks at a lock holds its system lock while deciding, so
        // a file being made is never taken for a stale one: a maker that
        // finds the system lock taken lets the looker remove the file.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return TAttempt::Again;
        }
        // Between the create and the system lock, another taker may have
        // found the file empty, removed it as stale and made its own: the
        // lock taken is then on a file no longer at the name, and holding it
        // would let two processes hold the lock at once.
        struct stat made, named;
        if (::fstat(fd, &made) != 0 || ::lstat(native.constData(), &named) != 0 || !sameNode(made, named)) {
            ::close(fd);
            return TAttempt::Again;
        }
        const QByteArray contents = OwnContents();
        qsizetype written = 0;
        while (written < contents.size()) {
            const ssize_t got = ::write(fd, contents.constData() + written, size_t(contents.size() - written));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                FProblem = kvSystemReason(got < 0 ? errno : ENOSPC);
                ::unlink(native.constData());
                ::close(fd);
                return TAttempt::Unusable;
            }
            written += got;
        }
        ::fdatasync(fd);
        FFd = fd;
        return TAttempt::Locked;
    }
    if (errno != EEXIST) {
        FProblem = kvSystemReason(errno);
        return TAttempt::Unusable;
    }
    struct stat named;
    if (::lstat(native.constData(), &named) != 0)
        return TAttempt::Again;  // gone meanwhile
    if (S_ISLNK(named.st_mode)) {
        FProblem = linkProblem(FPath);
        return TAttempt::Unusable;
    }
    if (!S_ISREG(named.st_mode)) {
        FProblem = kvNotRegularReason(named.st_mode);
        return TAttempt::Unusable;
    }
    fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ELOOP)
            return TAttempt::Again;  // removed or replaced meanwhile
        FProblem = kvSystemReason(errno);
        return TAttempt::Unusable;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return TAttempt::Again;
    }
    const bool examined = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const bool systemLockHeld = !examined && errno == EWOULDBLOCK;
    // A file system without system locks (flock fails otherwise) leaves only
    // the contents to tell a holder by.
    const bool noSystemLocks = !examined && !systemLockHeld;
    QByteArray contents(maxContents, '\0');
    ssize_t size;
    do
        size = ::pread(fd, contents.data(), size_t(contents.size()), 0);
    while (size < 0 && errno == EINTR);
    contents.resize(size > 0 ? qsizetype(size) : 0);
    FHolder = contents.left(contents.indexOf('\n')).toLongLong();
    // Every live holder keeps its system lock: one that could be taken is
    // nobody's, whatever process the contents name (a crashed run's number
    // that a live Korvane with other folders has since, for one). They only
    // name the holder in what is said of a lock that is held.
    if (systemLockHeld || (noSystemLocks && NamesLiveProcess(contents))) {
        ::close(fd);
        return TAttempt::Held;
    }
    // Stale: removed while this process holds its system lock, and only when
    // the name still names the file looked at.
    struct stat now;
    if (::lstat(native.constData(), &now) == 0 && sameNode(now, opened) && ::unlink(native.constData()) != 0 &&
        errno != ENOENT) {
        FProblem = QStringLiteral("a lock that no process holds, which cannot be removed (%1)").arg(kvSystemReason(errno));
        ::close(fd);
        return TAttempt::Unusable;
    }
    ::close(fd);
    FHolder = 0;
    return TAttempt::Again;
}

KVLockFile::TState KVLockFile::TryLock(int timeoutMs)
{
    if (IsLocked())
        return TState::Locked;
    FProblem.clear();
    FHolder = 0;
    QDeadlineTimer deadline(qMax(timeoutMs, 0));
    for (int again = 0;;) {
        switch (Attempt()) {
        case TAttempt::Locked: return TState::Locked;
        case TAttempt::Unusable: return TState::Unusable;
        case TAttempt::Again:
            // Another process removed or made the file just now; a look that
            // keeps finding that is taken for a lock that is held.
            if (++again < 100)
                continue;
            again = 0;
            [[fallthrough]];
        case TAttempt::Held:
            if (deadline.hasExpired())
                return TState::Held;
            QThread::msleep(qMin<qint64>(pollMs, qMax<qint64>(deadline.remainingTime(), 1)));
            break;
        }
    }
}

void KVLockFile::Unlock()
{
    if (FFd < 0)
        return;
    // Removed only while it is still this lock's file.
    const QByteArray native = QFile::encodeName(FPath);
    struct stat named, held;
    if (::lstat(native.constData(), &named) == 0 && ::fstat(FFd, &held) == 0 && sameNode(named, held))
        ::unlink(native.constData());
    ::close(FFd);
    FFd = -1;
}
