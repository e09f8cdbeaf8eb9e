// What the file-system shims loaded into kvtool by LD_PRELOAD share: the
// call each one stands in front of, and the four forms of open, each handed
// to the shim's own openPath and openAt (defined by the one file that
// includes this, first of all its includes).
//
// The declarations of <fcntl.h> must name the plain calls, not their 64-bit
// or checked forms, for these definitions to stand in for them.
#pragma once

#undef _FILE_OFFSET_BITS
#undef _FORTIFY_SOURCE
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

template <class Call>
Call following(const char* name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

// The rights argument, present only when the call may make a file.
mode_t rightsOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, unsigned)) : 0;
}

using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);

// The shim's open of a path, relative to the working folder or to a folder;
// `name` names the call it stands in front of.
int openPath(const char* name, const char* path, int flags, mode_t rights);
int openAt(const char* name, int folder, const char* path, int flags, mode_t rights);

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
