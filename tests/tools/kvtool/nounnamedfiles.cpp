// Loaded into kvtool by LD_PRELOAD, this makes every folder one of a file
// system without unnamed temporary files (NFS, SMB, FAT, most FUSE folders):
// an open that asks for one fails as those file systems answer, and every
// other open goes on as it would.

#include "openshim.h"

namespace {

bool asksForUnnamedFile(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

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
