// Loaded into kvtool by LD_PRELOAD, this makes one folder one of a file
// system of short names (Minix, old System V, some FUSE and network
// folders): the folder KV_SHORT_NAMES_FOLDER says its longest name is
// KV_SHORT_NAMES_MAX bytes, and a file, link, folder or new name longer than
// that is refused there with "File name too long", as such a file system
// refuses it. Everything else goes on as it would.

#include "openshim.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// The longest name of the short folder, 0 when none is set.
long shortMax()
{
    const char* max = std::getenv("KV_SHORT_NAMES_MAX");
    return max ? std::strtol(max, nullptr, 10) : 0;
}

// Whether folder (a path as given, relative to at) is the short folder.
bool isShortFolder(int at, const char* folder)
{
    const char* wanted = std::getenv("KV_SHORT_NAMES_FOLDER");
    if (!wanted || shortMax() <= 0)
        return false;
    char whole[PATH_MAX];
    if (folder[0] == '/') {
        std::snprintf(whole, sizeof whole, "%s", folder);
    } else {
        char base[PATH_MAX];
        if (at == AT_FDCWD) {
            if (!::getcwd(base, sizeof base))
                return false;
        } else {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", at);
            const ssize_t size = ::readlink(link, base, sizeof base - 1);
            if (size < 0)
                return false;
            base[size] = '\0';
        }
        std::snprintf(whole, sizeof whole, "%s/%s", base, folder);
    }
    char real[PATH_MAX], short_[PATH_MAX];
    return ::realpath(whole, real) && ::realpath(wanted, short_) && std::strcmp(real, short_) == 0;
}

// Whether a new name at path (relative to at) is too long for its folder.
bool tooLong(int at, const char* path)
{
    const long max = shortMax();
    if (!path || max <= 0)
        return false;
    char copy[PATH_MAX];
    std::snprintf(copy, sizeof copy, "%s", path);
    size_t length = std::strlen(copy);
    while (length > 1 && copy[length - 1] == '/')
        copy[--length] = '\0';
    char* slash = std::strrchr(copy, '/');
    const char* name = slash ? slash + 1 : copy;
    if (long(std::strlen(name)) <= max)
        return false;
    if (!slash)
        return isShortFolder(at, ".");
    if (slash == copy)
        return isShortFolder(at, "/");
    *slash = '\0';
    return isShortFolder(at, copy);
}

int refuse()
{
    errno = ENAMETOOLONG;
    return -1;
}

bool makes(int flags) { return (flags & O_CREAT) && (flags & O_TMPFILE) != O_TMPFILE; }

int openPath(const char* name, const char* path, int flags, mode_t rights)
{
    if (makes(flags) && tooLong(AT_FDCWD, path))
        return refuse();
    const OpenCall call = following<OpenCall>(name);
    return call ? call(path, flags, rights) : (errno = ENOSYS, -1);
}

int openAt(const char* name, int folder, const char* path, int flags, mode_t rights)
{
    if (makes(flags) && tooLong(folder, path))
        return refuse();
    const OpenAtCall call = following<OpenAtCall>(name);
    return call ? call(folder, path, flags, rights) : (errno = ENOSYS, -1);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) long pathconf(const char* path, int which)
{
    if (which == _PC_NAME_MAX && path && isShortFolder(AT_FDCWD, path))
        return shortMax();
    using Call = long (*)(const char*, int);
    const Call call = following<Call>("pathconf");
    return call ? call(path, which) : (errno = ENOSYS, -1);
}

__attribute__((visibility("default"))) int link(const char* from, const char* to)
{
    if (tooLong(AT_FDCWD, to))
        return refuse();
    using Call = int (*)(const char*, const char*);
    const Call call = following<Call>("link");
    return call ? call(from, to) : (errno = ENOSYS, -1);
}

__attribute__((visibility("default"))) int linkat(int fromFolder, const char* from, int toFolder, const char* to,
                                                  int flags)
{
    if (tooLong(toFolder, to))
        return refuse();
    using Call = int (*)(int, const char*, int, const char*, int);
    const Call call = following<Call>("linkat");
    return call ? call(fromFolder, from, toFolder, to, flags) : (errno = ENOSYS, -1);
}

__attribute__((visibility("default"))) int rename(const char* from, const char* to)
{
    if (tooLong(AT_FDCWD, to))
        return refuse();
    using Call = int (*)(const char*, const char*);
    const Call call = following<Call>("rename");
    return call ? call(from, to) : (errno = ENOSYS, -1);
}

__attribute__((visibility("default"))) int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    if (tooLong(toFolder, to))
        return refuse();
    using Call = int (*)(int, const char*, int, const char*);
    const Call call = following<Call>("renameat");
    return call ? call(fromFolder, from, toFolder, to) : (errno = ENOSYS, -1);
}

__attribute__((visibility("default"))) int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                                                     unsigned flags)
{
    if (tooLong(toFolder, to))
        return refuse();
    using Call = int (*)(int, const char*, int, const char*, unsigned);
    const Call call = following<Call>("renameat2");
    return call ? call(fromFolder, from, toFolder, to, flags) : (errno = ENOSYS, -1);
}

__attribute__((visibility("default"))) int mkdir(const char* path, mode_t rights)
{
    if (tooLong(AT_FDCWD, path))
        return refuse();
    using Call = int (*)(const char*, mode_t);
    const Call call = following<Call>("mkdir");
    return call ? call(path, rights) : (errno = ENOSYS, -1);
}

__attribute__((visibility("default"))) int symlink(const char* to, const char* path)
{
    if (tooLong(AT_FDCWD, path))
        return refuse();
    using Call = int (*)(const char*, const char*);
    const Call call = following<Call>("symlink");
    return call ? call(to, path) : (errno = ENOSYS, -1);
}
}
