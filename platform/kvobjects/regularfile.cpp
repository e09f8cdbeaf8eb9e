#include "regularfile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "filestamp.h"

namespace {

// The links a path may pass through before it is taken as a loop, as the
// system itself counts them.
constexpr int maxLinks = 40;

QString kindName(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a file");
}

QString notRegular(mode_t mode)
{
    return QStringLiteral("not a regular file (%1)").arg(kindName(mode));
}

// Opens a regular file for reading without blocking: the file descriptor,
// or -1 with the refusal and its reason.
int openRegular(const QString& path, struct stat& opened, KVFileRefusal& refusal, QString& reason)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat named;
    // Looked at first without opening: opening a device may already act.
    if (::stat(native.constData(), &named) != 0) {
        refusal = KVFileRefusal::CannotOpen;
        reason = kvSystemReason(errno);
        return -1;
    }
    if (!S_ISREG(named.st_mode)) {
        refusal = KVFileRefusal::NotRegularFile;
        reason = notRegular(named.st_mode);
        return -1;
    }
    // Not blocking, should a named pipe have taken the file's place since.
    int fd;
    do
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        refusal = KVFileRefusal::CannotOpen;
        reason = kvSystemReason(errno);
        return -1;
    }
    if (::fstat(fd, &opened) != 0) {
        const int code = errno;
        ::close(fd);
        refusal = KVFileRefusal::CannotOpen;
        reason = kvSystemReason(code);
        return -1;
    }
    if (!S_ISREG(opened.st_mode)) {
        ::close(fd);
        refusal = KVFileRefusal::NotRegularFile;
        reason = notRegular(opened.st_mode);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    refusal = KVFileRefusal::None;
    return fd;
}

QString tooLarge(qint64 maxSize)
{
    return QStringLiteral("too large (more than %1 bytes)").arg(maxSize);
}

}  // namespace

KVFileRefusal kvOpenRegularFile(QFile& file, const QString& path, QString& reason, bool text)
{
    struct stat opened;
    KVFileRefusal refusal = KVFileRefusal::None;
    const int fd = openRegular(path, opened, refusal, reason);
    if (fd < 0)
        return refusal;
    const QIODevice::OpenMode mode = text ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly;
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        reason = file.errorString();
        ::close(fd);
        return KVFileRefusal::CannotOpen;
    }
    return KVFileRefusal::None;
}

KVFileRefusal kvReadRegularFile(const QString& path, qint64 maxSize, QByteArray& bytes, QString& reason,
                                KVFileStamp* stamp)
{
    bytes.clear();
    struct stat opened;
    KVFileRefusal refusal = KVFileRefusal::None;
    const int fd = openRegular(path, opened, refusal, reason);
    if (fd < 0)
        return refusal;
    if (stamp && !kvStampOpenFile(fd, *stamp))
        *stamp = KVFileStamp();
    if (opened.st_size > maxSize) {
        ::close(fd);
        reason = tooLarge(maxSize);
        return KVFileRefusal::TooLarge;
    }
    // The size is only what the file said when it was opened: the reading
    // stops one byte past the limit whatever it grows to.
    QByteArray read;
    read.resize(qsizetype(std::min<qint64>(opened.st_size, maxSize) + 1));
    qint64 done = 0;
    for (;;) {
        if (done == read.size()) {
            if (done > maxSize)
                break;
            read.resize(qsizetype(std::min<qint64>(maxSize + 1, std::max<qint64>(done * 2, 4096))));
        }
        const ssize_t got = ::read(fd, read.data() + done, size_t(read.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int code = errno;
            ::close(fd);
            reason = kvSystemReason(code);
            return KVFileRefusal::ReadFailed;
        }
        if (got == 0)
            break;
        done += got;
    }
    ::close(fd);
    if (done > maxSize) {
        reason = tooLarge(maxSize);
        return KVFileRefusal::TooLarge;
    }
    read.resize(qsizetype(done));
    bytes = std::move(read);
    return KVFileRefusal::None;
}

QString kvNodeKindName(unsigned int mode)
{
    return S_ISREG(mode) ? QStringLiteral("a regular file") : kindName(mode_t(mode));
}

QString kvNotRegularReason(unsigned int mode)
{
    return S_ISREG(mode) ? QString() : notRegular(mode_t(mode));
}

bool kvCheckSaveTarget(const QString& path, QString& reason)
{
    QString target;
    return kvResolveSaveTarget(path, target, reason);
}

bool kvResolveSaveTarget(const QString& path, QString& target, QString& reason)
{
    // The save file follows the links to what they lead to and puts the new
    // file in its place: that must be a regular file or a new name.
    QByteArray current = QFile::encodeName(path);
    for (int links = 0; links <= maxLinks; ++links) {
        struct stat info;
        if (::lstat(current.constData(), &info) != 0 || S_ISREG(info.st_mode)) {
            // A regular file, or a new name; any other failure (no rights,
            // no such folder) is the save file's own to report.
            target = QFile::decodeName(current);
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            reason = notRegular(info.st_mode);
            return false;
        }
        QByteArray target(4096, '\0');
        const ssize_t size = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (size < 0 || size >= target.size()) {
            reason = kvSystemReason(size < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        target.resize(size);
        if (!target.startsWith('/')) {
            const int slash = int(current.lastIndexOf('/'));
            if (slash >= 0)
                target.prepend(current.left(slash + 1));
        }
        current = target;
    }
    reason = kvSystemReason(ELOOP);
    return false;
}

QString kvSystemReason(int code) { return QString::fromLocal8Bit(std::strerror(code)); }
