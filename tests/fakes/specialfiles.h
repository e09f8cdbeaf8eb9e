// Paths that name no regular file, made inside a test's own folder: named
// pipes, links that loop or lead to a device, device nodes (only with the
// rights to make them: a test skips such a case when MakeCharDevice fails),
// and sparse files of any size. NodeOf tells what a path itself is, so a test
// can check that a refused save left it exactly as it was.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

inline QByteArray NativePath(const QString& path) { return QFile::encodeName(path); }

inline bool MakeFifo(const QString& path) { return ::mkfifo(NativePath(path).constData(), 0600) == 0; }

inline bool MakeFolder(const QString& path) { return ::mkdir(NativePath(path).constData(), 0700) == 0; }

// What a lock file's name may hold instead of a file, named as a refusal
// names the kind ("not a regular file (a named pipe)").
struct NoFileKind {
    const char* name;
    bool (*make)(const QString&);
};
inline const NoFileKind noFileKinds[] = {{"a named pipe", MakeFifo}, {"a folder", MakeFolder}};

// Takes away what a test made at path, a folder too.
inline void RemoveNode(const QString& path)
{
    if (::unlink(NativePath(path).constData()) != 0)
        ::rmdir(NativePath(path).constData());
}

// A link at `path` that leads to `target` (taken as written: a relative
// target is relative to the link's folder).
inline bool MakeLink(const QString& target, const QString& path)
{
    return ::symlink(NativePath(target).constData(), NativePath(path).constData()) == 0;
}

// A link that leads to itself: every lookup through it loops.
inline bool MakeLoopingLink(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return MakeLink(name, path);
}

// A character device node (1, 3 is the null device, 1, 7 the full device);
// false without the rights to make one.
inline bool MakeCharDevice(const QString& path, unsigned major, unsigned minor)
{
    return ::mknod(NativePath(path).constData(), S_IFCHR | 0666, makedev(major, minor)) == 0;
}

// A file of `size` bytes that takes no room on the disk.
inline bool MakeSparseFile(const QString& path, qint64 size)
{
    const int fd = ::open(NativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool made = ::ftruncate(fd, off_t(size)) == 0;
    return ::close(fd) == 0 && made;
}

// What a path itself is (a link is not followed): its kind, its node, the
// device it stands for, its size, and where a link leads.
struct NodeState {
    bool Exists = false;
    mode_t Mode = 0;
    ino_t Node = 0;
    dev_t Device = 0;
    off_t Size = 0;
    QByteArray LinkTarget;
    bool operator==(const NodeState& o) const
    {
        return Exists == o.Exists && Mode == o.Mode && Node == o.Node && Device == o.Device && Size == o.Size &&
               LinkTarget == o.LinkTarget;
    }
    bool operator!=(const NodeState& o) const { return !(*this == o); }
};

inline NodeState NodeOf(const QString& path)
{
    NodeState state;
    struct stat info;
    if (::lstat(NativePath(path).constData(), &info) != 0)
        return state;
    state.Exists = true;
    state.Mode = info.st_mode;
    state.Node = info.st_ino;
    state.Device = info.st_rdev;
    state.Size = info.st_size;
    if (S_ISLNK(info.st_mode)) {
        QByteArray target(4096, '\0');
        const ssize_t size = ::readlink(NativePath(path).constData(), target.data(), size_t(target.size()));
        state.LinkTarget = size >= 0 ? target.left(int(size)) : QByteArray();
    }
    return state;
}

// Guards a test against the fault it looks for, a reader that blocks for good
// on opening the named pipe at path: after `seconds` the pipe is opened for
// writing once, which lets such a reader go on, so the test fails on what it
// then sees instead of hanging. Released() tells whether that was needed.
class FifoUnblocker {
public:
    FifoUnblocker(const QString& path, int seconds) : Path(NativePath(path))
    {
        Waiter = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(Mutex);
            if (Done.wait_for(lock, std::chrono::seconds(seconds), [this] { return Stopped; }))
                return;
            const int fd = ::open(Path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                WasReleased = true;
                ::close(fd);
            }
        });
    }
    ~FifoUnblocker()
    {
        {
            std::lock_guard<std::mutex> lock(Mutex);
            Stopped = true;
        }
        Done.notify_all();
        Waiter.join();
    }
    FifoUnblocker(const FifoUnblocker&) = delete;
    FifoUnblocker& operator=(const FifoUnblocker&) = delete;
    bool Released()
    {
        std::lock_guard<std::mutex> lock(Mutex);
        return WasReleased;
    }

private:
    QByteArray Path;
    std::mutex Mutex;
    std::condition_variable Done;
    bool Stopped = false;
    bool WasReleased = false;
    std::thread Waiter;
};
