#include "savefile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <set>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#include "regularfile.h"

namespace {

const char* const temporaryTag = ".kvsave-";
constexpr int randomLength = 6;
// Hexadecimal digits of a cut name's digest, where the folder has room.
constexpr int digestLength = 8;
// Names tried before a save gives up on its folder.
constexpr int namesTried = 16;


QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString nameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

// A file without a name, made in the target's folder, is given one only
// when it is complete: a save cut off while it writes leaves nothing. It
// gets its name through /proc; file systems without such files (and systems
// without /proc) take a named temporary file.
bool unnamedFilesMayWork()
{
    static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
    return proc;
}

// The longest name, in bytes, that the folder holds.
int nameMaxOf(const QString& folder)
{
    const long longest = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return longest > 0 && longest < 65536 ? int(longest) : 255;
}

// What a temporary name begins with: the target's name when it leaves room
// bytes, else as much of it as leaves room for "~" and a digest of the whole
// name too, cut between characters. A name that fits its folder is then
// saved again in place: the temporary name fits wherever it fits. The digest
// keeps apart names that are cut to the same start (a score and its
// orchestra, whose extensions are cut off): the clean-up of one save never
// takes the other's leftovers for its own. In a folder of short names it
// has fewer digits, where needed none: the clean-up may then take what an
// interrupted save of another name left, but never a file a save still
// writes (what a save of this process has open is kept from every clean-up
// whatever its name says, another program's while that program runs).
QString temporaryStem(const QString& target, int room)
{
    const QByteArray whole = QFile::encodeName(target);
    if (whole.size() <= room)
        return target;
    if (room <= 0)
        return QString();
    const QString digest =
        QLatin1Char('~') + QString::fromLatin1(QCryptographicHash::hash(whole, QCryptographicHash::Sha1)
                                                   .toHex()
                                                   .left(std::min(digestLength, room - 1)));
    QString stem = target;
    while (!stem.isEmpty() && QFile::encodeName(stem).size() > room - digest.size())
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() && stem[stem.size() - 2].isHighSurrogate() ? 2 : 1);
    return stem + digest;
}

// How a save of target names its temporary files in a folder of names of at
// most nameMax bytes, from a process number of pidDigits digits: what the
// name begins with, and how many random letters end it. Where even the
// process number and six letters do not fit, the name is only the tag, the
// number and as many letters as fill the folder's longest name; below one
// letter no temporary name fits (Letters < 1).
struct TTemporaryShape {
    QString Stem;
    int Letters;
};

TTemporaryShape temporaryShape(const QString& target, int nameMax, int pidDigits)
{
    const int room = nameMax - int(std::strlen(temporaryTag)) - pidDigits - 1 - randomLength;
    if (room < 0)
        return {QString(), randomLength + room};
    return {temporaryStem(target, room), randomLength};
}

// The files that saves of this process have open now, as device and inode:
// no save's clean-up removes one, whatever its name says. A name of this
// process's number that is not among them was left by an earlier run that
// had the same number (a sandbox gives every start the same). Lock is held
// while a save makes its file and adds it, and while a clean-up judges and
// removes a name, so that a file being made is never judged in between.
struct TOpenTemporaries {
    std::mutex Lock;
    std::set<std::pair<dev_t, ino_t>> Files;
};

TOpenTemporaries& openTemporaries()
{
    static TOpenTemporaries files;
    return files;
}

std::pair<dev_t, ino_t> nodeOf(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 ? std::make_pair(info.st_dev, info.st_ino) : std::pair<dev_t, ino_t>();
}

bool isAlnum(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

}  // namespace

KVSaveFile::KVSaveFile(const QString& path) : Path(path) {}

KVSaveFile::~KVSaveFile()
{
    if (Handle >= 0)
        cancelWriting();
}

bool KVSaveFile::IsTemporaryName(const QString& targetName, const QString& name, qint64* pid, int nameMax)
{
    const qsizetype tag = name.lastIndexOf(QLatin1String(temporaryTag));
    if (targetName.isEmpty() || tag < 0)
        return false;
    const QStringView rest = QStringView(name).mid(tag + qsizetype(std::strlen(temporaryTag)));
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash <= 0 || dash > std::numeric_limits<pid_t>::digits10 + 1)
        return false;
    for (qsizetype i = 0; i < rest.size(); ++i)
        if (i < dash ? !rest[i].isDigit() || rest[i].unicode() > '9' : i > dash && !isAlnum(rest[i]))
            return false;
    // Exactly what a save of this target by that process makes in a folder
    // of such names.
    const TTemporaryShape shape = temporaryShape(targetName, nameMax, int(dash));
    if (shape.Letters < 1 || rest.size() - dash - 1 != shape.Letters || QStringView(name).left(tag) != shape.Stem)
        return false;
    bool number = false;
    const qint64 id = rest.left(dash).toLongLong(&number);
    if (pid)
        *pid = id;
    return number && id > 0 && id <= std::numeric_limits<pid_t>::max();
}

QString KVSaveFile::TemporaryName() const
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QString folder = folderOf(Target);
    const QString pid = QString::number(qint64(::getpid()));
    const TTemporaryShape shape = temporaryShape(nameOf(Target), nameMaxOf(folder), int(pid.size()));
    if (shape.Letters < 1)
        return QString();
    QString random;
    for (int i = 0; i < shape.Letters; ++i)
        random += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))]);
    return folder + QLatin1Char('/') + shape.Stem + QLatin1String(temporaryTag) + pid + QLatin1Char('-') + random;
}

void KVSaveFile::RemoveLeftovers() const
{
    // Only a regular file of exactly this save's naming goes, and only when
    // the save that made it has ended: another program of ours writing the
    // same name now keeps its file, and so does every save of this process
    // still open. Nothing else in the folder is touched.
    const QString folder = folderOf(Target);
    const QString target = nameOf(Target);
    const int nameMax = nameMaxOf(folder);
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const QString name = QFile::decodeName(entry->d_name);
        qint64 pid = 0;
        if (!IsTemporaryName(target, name, &pid, nameMax))
            continue;
        if (pid != qint64(::getpid()) && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue;
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
        TOpenTemporaries& open = openTemporaries();
        const std::lock_guard<std::mutex> hold(open.Lock);
        struct stat info;
        if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            open.Files.count({info.st_dev, info.st_ino}) == 0)
            ::unlink(path.constData());
    }
    ::closedir(listing);
}

bool KVSaveFile::Begin(QString& reason)
{
    // A regular file would take the place of a device, a named pipe or a
    // link that loops, and the save report success.
    cancelWriting();
    Error.clear();
    Stamp = KVFileStamp();
    if (!kvResolveSaveTarget(Path, Target, reason))
        return false;
    // A file that exists keeps its rights; until it has them, nobody else
    // reads the new one.
    struct stat existing;
    const bool exists = ::stat(QFile::encodeName(Target).constData(), &existing) == 0 && S_ISREG(existing.st_mode);
    const mode_t rights = exists ? 0600 : 0666;
    RemoveLeftovers();
    int fd = -1;
    int failure = 0;
    {
        TOpenTemporaries& open = openTemporaries();
        const std::lock_guard<std::mutex> hold(open.Lock);
        const QByteArray folder = QFile::encodeName(folderOf(Target));
        if (unnamedFilesMayWork())
            fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, rights);
        for (int tries = 0; fd < 0 && tries < namesTried; ++tries) {
            const QString name = TemporaryName();
            if (name.isEmpty()) {
                errno = ENAMETOOLONG;
                break;
            }
            const QByteArray native = QFile::encodeName(name);
            fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, rights);
            if (fd >= 0)
                Temporary = name;
            else if (errno != EEXIST)
                break;
        }
        if (fd >= 0) {
            Handle = fd;
            open.Files.insert(nodeOf(fd));
        } else {
            failure = errno;
        }
    }
    if (fd >= 0 && exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        failure = errno;
    if (failure != 0) {
        Fail(failure);
        reason = Error;
        return false;
    }
    return true;
}

qint64 KVSaveFile::write(const char* bytes, qint64 count)
{
    if (Handle < 0) {
        Error = kvSystemReason(EBADF);
        return -1;
    }
    for (;;) {
        const ssize_t written = ::write(Handle, bytes, size_t(count));
        if (written >= 0)
            return written;
        if (errno != EINTR) {
            Error = kvSystemReason(errno);
            return -1;
        }
    }
}

bool KVSaveFile::commit()
{
    if (Handle < 0) {
        Error = kvSystemReason(EBADF);
        return false;
    }
    // A time no later write can give by chance: the file's stamp tells such
    // a write without reading the file.
    const qint64 marked = kvMarkWrittenFile(Handle);
    if (::fdatasync(Handle) != 0)
        return Fail(errno);
    const QByteArray target = QFile::encodeName(Target);
    if (Temporary.isEmpty()) {
        // A new file takes its name at once; over an old one it takes a
        // temporary name, then the old one's in one step.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(Handle);
        bool placed = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) == 0;
        if (!placed && errno != EEXIST)
            return Fail(errno);
        for (int tries = 0; !placed && Temporary.isEmpty() && tries < namesTried; ++tries) {
            const QString name = TemporaryName();
            if (name.isEmpty())
                return Fail(ENAMETOOLONG);
            const QByteArray native = QFile::encodeName(name);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, native.constData(), AT_SYMLINK_FOLLOW) == 0)
                Temporary = name;
            else if (errno != EEXIST)
                return Fail(errno);
        }
        if (!placed && Temporary.isEmpty())
            return Fail(EEXIST);
    }
    if (!Temporary.isEmpty()) {
        const QByteArray temporary = QFile::encodeName(Temporary);
        if (::rename(temporary.constData(), target.constData()) != 0)
            return Fail(errno);
        Temporary.clear();
    }
    // Taken from the file itself, now in place: nobody else's file can be
    // stamped in its stead.
    if (!kvStampWrittenFile(Handle, marked, Stamp))
        Stamp = KVFileStamp();
    CloseHandle();
    return true;
}

void KVSaveFile::CloseHandle()
{
    if (Handle < 0)
        return;
    {
        TOpenTemporaries& open = openTemporaries();
        const std::lock_guard<std::mutex> hold(open.Lock);
        open.Files.erase(nodeOf(Handle));
    }
    ::close(Handle);
    Handle = -1;
}

void KVSaveFile::cancelWriting()
{
    CloseHandle();
    if (!Temporary.isEmpty())
        ::unlink(QFile::encodeName(Temporary).constData());
    Temporary.clear();
}

bool KVSaveFile::Fail(int code)
{
    Error = kvSystemReason(code);
    cancelWriting();
    return false;
}

bool kvOpenSaveFile(KVSaveFile& file, QString& reason) { return file.Begin(reason); }

bool kvOpenSaveFile(QSaveFile& file, QString& reason)
{
    if (!kvCheckSaveTarget(file.fileName(), reason))
        return false;
    // Unbuffered, so that each write reaches the disk and reports what the
    // system said.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    reason = file.errorString();
    return false;
}

namespace {

// A short write is taken up again; the write after it fails with the
// system's reason (the short one says nothing).
template <class File>
bool writeAll(File& file, const QByteArray& bytes, QString& reason)
{
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            reason = file.errorString();
            file.cancelWriting();
            return false;
        }
        done += written;
    }
    return true;
}

template <class File>
bool commitAll(File& file, const QByteArray& bytes, QString& reason)
{
    if (!writeAll(file, bytes, reason))
        return false;
    if (file.commit())
        return true;
    reason = file.errorString();
    return false;
}

}  // namespace

bool kvWriteSaveFile(KVSaveFile& file, const QByteArray& bytes, QString& reason)
{
    return writeAll(file, bytes, reason);
}
bool kvWriteSaveFile(QSaveFile& file, const QByteArray& bytes, QString& reason)
{
    return writeAll(file, bytes, reason);
}
bool kvCommitSaveFile(KVSaveFile& file, const QByteArray& bytes, QString& reason)
{
    return commitAll(file, bytes, reason);
}
bool kvCommitSaveFile(QSaveFile& file, const QByteArray& bytes, QString& reason)
{
    return commitAll(file, bytes, reason);
}
