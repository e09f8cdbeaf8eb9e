#include "filestamp.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The lanes and rounds of a well-known 64-bit multiply-rotate hash
// (XXH64's): cheap enough to run over every byte a project read or save
// moves, and it spreads a change of any byte over the whole value.
constexpr quint64 P1 = 0x9E3779B185EBCA87ULL;
constexpr quint64 P2 = 0xC2B2AE3D27D4EB4FULL;
constexpr quint64 P3 = 0x165667B19E3779F9ULL;
constexpr quint64 P4 = 0x85EBCA77C2B2AE63ULL;
constexpr quint64 P5 = 0x27D4EB2F165667C5ULL;

constexpr quint64 rotl(quint64 value, int bits) { return (value << bits) | (value >> (64 - bits)); }

inline quint64 read64(const unsigned char* bytes)
{
    quint64 value;
    std::memcpy(&value, bytes, 8);
    return qFromLittleEndian(value);
}

quint32 read32(const unsigned char* bytes)
{
    quint32 value;
    std::memcpy(&value, bytes, 4);
    return qFromLittleEndian(value);
}

inline quint64 mixLane(quint64 lane, quint64 input) { return rotl(lane + input * P2, 31) * P1; }

quint64 mergeLane(quint64 hash, quint64 lane) { return (hash ^ mixLane(0, lane)) * P1 + P4; }

qint64 nanoseconds(const struct timespec& time) { return qint64(time.tv_sec) * 1000000000 + time.tv_nsec; }

// Within this of now a file's time cannot tell a write that follows.
constexpr qint64 racyWindow = 2000000000;

qint64 now()
{
    struct timespec time;
    ::clock_gettime(CLOCK_REALTIME, &time);
    return nanoseconds(time);
}

bool isRecent(qint64 time) { return now() - time < racyWindow; }

void stampOf(const struct stat& info, KVFileStamp& stamp)
{
    stamp.Known = true;
    stamp.Device = quint64(info.st_dev);
    stamp.Inode = quint64(info.st_ino);
    stamp.Size = qint64(info.st_size);
    stamp.Modified = nanoseconds(info.st_mtim);
    stamp.Changed = nanoseconds(info.st_ctim);
}

std::atomic<KVFileCheckReadHook> readHook{nullptr};

// The hash of the regular file's bytes, read in pieces, when it is still
// the stamped file and holds exactly its size; false when it cannot be read
// or is not.
bool hashOfFile(const QString& path, const KVFileStamp& stamp, quint64& hash)
{
    if (KVFileCheckReadHook hook = readHook.load())
        if (!hook(path))
            return false;
    // The name outlives each call, so errno is the call's own when read.
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do
        fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    struct stat opened;
    bool same = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && quint64(opened.st_dev) == stamp.Device &&
                quint64(opened.st_ino) == stamp.Inode && qint64(opened.st_size) == stamp.Size;
    constexpr qint64 piece = 1 << 20;
    std::unique_ptr<char[]> buffer(same ? new char[piece] : nullptr);
    KVContentHash content;
    qint64 total = 0;
    while (same) {
        const ssize_t got = ::read(fd, buffer.get(), size_t(piece));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            same = got == 0;
            break;
        }
        total += got;
        if (total > stamp.Size) {
            same = false;
            break;
        }
        content.Add(buffer.get(), got);
    }
    ::close(fd);
    if (!same || total != stamp.Size)
        return false;
    hash = content.Result();
    return true;
}

}  // namespace

KVContentHash::KVContentHash() : Lanes{P1 + P2, P2, 0, 0 - P1} {}

void KVContentHash::Stripe(const unsigned char* bytes)
{
    for (int lane = 0; lane < 4; ++lane)
        Lanes[lane] = mixLane(Lanes[lane], read64(bytes + 8 * lane));
}

void KVContentHash::Add(const char* bytes, qint64 count)
{
    if (count <= 0)
        return;
    auto* at = reinterpret_cast<const unsigned char*>(bytes);
    Total += quint64(count);
    if (PendingCount > 0) {
        const int take = int(std::min<qint64>(count, 32 - PendingCount));
        std::memcpy(Pending + PendingCount, at, size_t(take));
        PendingCount += take;
        at += take;
        count -= take;
        if (PendingCount < 32)
            return;
        Stripe(Pending);
        PendingCount = 0;
    }
    // The lanes stay in registers over the stripes.
    quint64 a = Lanes[0], b = Lanes[1], c = Lanes[2], d = Lanes[3];
    for (; count >= 32; at += 32, count -= 32) {
        a = mixLane(a, read64(at));
        b = mixLane(b, read64(at + 8));
        c = mixLane(c, read64(at + 16));
        d = mixLane(d, read64(at + 24));
    }
    Lanes[0] = a;
    Lanes[1] = b;
    Lanes[2] = c;
    Lanes[3] = d;
    std::memcpy(Pending, at, size_t(count));
    PendingCount = int(count);
}

quint64 KVContentHash::Result() const
{
    quint64 hash;
    if (Total >= 32) {
        hash = rotl(Lanes[0], 1) + rotl(Lanes[1], 7) + rotl(Lanes[2], 12) + rotl(Lanes[3], 18);
        for (quint64 lane : Lanes)
            hash = mergeLane(hash, lane);
    } else {
        hash = P5;
    }
    hash += Total;
    const unsigned char* at = Pending;
    int left = PendingCount;
    for (; left >= 8; at += 8, left -= 8)
        hash = rotl(hash ^ mixLane(0, read64(at)), 27) * P1 + P4;
    if (left >= 4) {
        hash = rotl(hash ^ (quint64(read32(at)) * P1), 23) * P2 + P3;
        at += 4;
        left -= 4;
    }
    for (; left > 0; ++at, --left)
        hash = rotl(hash ^ (*at * P5), 11) * P1;
    hash ^= hash >> 33;
    hash *= P2;
    hash ^= hash >> 29;
    hash *= P3;
    hash ^= hash >> 32;
    return hash;
}

bool kvStampOpenFile(int fd, KVFileStamp& stamp)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    stampOf(info, stamp);
    stamp.Racy = isRecent(stamp.Modified);
    return true;
}

qint64 kvMarkWrittenFile(int fd)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    return ::futimens(fd, times) == 0 ? nanoseconds(times[1]) : 0;
}

bool kvStampWrittenFile(int fd, qint64 modifiedAt, KVFileStamp& stamp)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return false;
    stampOf(info, stamp);
    // The file system's clock steps by ticks, at best: a later write is
    // given a time of a tick, which is the time set here only by chance of
    // the nanosecond. A file system that kept less than was set steps
    // coarser.
    stamp.Racy = modifiedAt == 0 || stamp.Modified != modifiedAt;
    return true;
}

KVFileState kvFileStateSince(const QString& path, KVFileStamp& stamp)
{
    struct stat info;
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? KVFileState::Absent : KVFileState::Changed;
    if (!S_ISREG(info.st_mode))
        return KVFileState::Absent;
    KVFileStamp found;
    stampOf(info, found);
    if (!stamp.Known || found.Device != stamp.Device || found.Inode != stamp.Inode || found.Size != stamp.Size ||
        found.Modified != stamp.Modified)
        return KVFileState::Changed;
    if (found.Changed == stamp.Changed && !stamp.Racy)
        return KVFileState::Unchanged;
    quint64 content = 0;
    if (!hashOfFile(path, stamp, content) || content != stamp.Content)
        return KVFileState::Changed;
    stamp.Changed = found.Changed;
    stamp.Racy = stamp.Racy && isRecent(stamp.Modified);
    return KVFileState::Unchanged;
}

void kvSetFileCheckReadHook(KVFileCheckReadHook hook) { readHook.store(hook); }
