// Loaded into kvtool by LD_PRELOAD, this makes every folder one of a file
// system without unnamed temporary files (NFS, SMB, FAT, most FUSE folders):
// an open that asks for one fails as those file systems answer, and every
// other open goes on as it would.
//
// The declarations of <fcntl.h> must name the plain calls, not their 64-bit
// or checked forms, for these definitions to stand in for them.
#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

bool asksForUnnamedFile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// The rights argument, present only when the call may make a file.
mode_t rightsOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || asksForUnnamedFile(flags) ? mode_t(va_arg(arguments, unsigned)) : 0;
}

template <class Call>
Call following(const char* name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);

int openPath(const char* name, const char* path, int flags, mode_t rights)
{
    if (asksForUnnamedFile(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const OpenCall call = following<OpenCall>(name);
    return call ? call(path, flags, rights) : (errno = ENOSYS, -1);
}

int openAt(const char* name, int folder, const char* path, int flags, mode_t rights)
{
    if (asksForUnnamedFile(flags)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const OpenAtCall call = following<OpenAtCall>(name);
    return call ? call(folder, path, flags, rights) : (errno = ENOSYS, -1);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t rights = rightsOf(flags, arguments);
    va_end(arguments);
    return openPath("open", path, flags, rights);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t rights = rightsOf(flags, arguments);
    va_end(arguments);
    return openPath("open64", path, flags, rights);
}

__attribute__((visibility("default"))) int openat(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t rights = rightsOf(flags, arguments);
    va_end(arguments);
    return openAt("openat", folder, path, flags, rights);
}

__attribute__((visibility("default"))) int openat64(int folder, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t rights = rightsOf(flags, arguments);
    va_end(arguments);
    return openAt("openat64", folder, path, flags, rights);
}
}
