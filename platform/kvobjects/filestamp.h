// Whether a file is still what this program last read or wrote there, told
// from what the file system says of it (identity, size, times) and read only
// when that cannot decide: a save in place asks before it replaces someone
// else's work, and a large project costs no second read to find out.
#pragma once

#include <QString>
#include <QtGlobal>

#include "kvexport.h"

// What the file system said of a file when it was read or written, and a
// hash of the bytes it then held.
struct KVFileStamp {
    bool Known = false;
    quint64 Device = 0;
    quint64 Inode = 0;
    qint64 Size = 0;
    qint64 Modified = 0;  // nanoseconds since the epoch
    qint64 Changed = 0;   // the status change time, as above
    quint64 Content = 0;  // KVContentHash of the bytes
    // The file's times were too recent, or too coarse, to show a write made
    // right after: while this holds, only the bytes can tell.
    bool Racy = false;
};

// A hash of bytes given in pieces of any size, a few bytes per processor
// cycle: the same bytes give the same value however they were cut.
class KV_API KVContentHash {
public:
    KVContentHash();
    void Add(const char* bytes, qint64 count);
    quint64 Result() const;

private:
    void Stripe(const unsigned char* bytes);
    quint64 Lanes[4];
    unsigned char Pending[32];
    int PendingCount = 0;
    quint64 Total = 0;
};

// The file system's side of a stamp of the open file (its content left as
// it is); false when the system gives none. A file modified less than two
// seconds ago is racy: a file system keeps times in steps of a clock tick,
// and some in whole seconds, so a write in the same step would leave them as
// they are.
KV_API bool kvStampOpenFile(int fd, KVFileStamp& stamp);

// A stamp of a file whose modification time was set to now, to the
// nanosecond, after its last byte was written: a later write gives another
// time unless the file system drops the nanoseconds (then it is racy as
// above).
KV_API bool kvStampWrittenFile(int fd, qint64 modifiedAt, KVFileStamp& stamp);
// Sets the open file's modification time to now, to the nanosecond, for
// kvStampWrittenFile; the time set, or 0 when the system refused.
KV_API qint64 kvMarkWrittenFile(int fd);

enum class KVFileState {
    Unchanged,  // the file is the one stamped, with the same bytes
    Changed,    // another file or other bytes, or bytes that cannot be read
    Absent,     // nothing a save would replace: no file, no regular file, a link that loops
};

// What became of the file at path (links followed) since it was stamped.
// Another identity, size or modification time says it changed without a
// read; all equal, it did not. Only a changed status time over the same
// size and modification time (rights or links changed, or bytes written and
// the time put back), or a racy stamp, reads the file, in pieces, to compare
// its bytes; a file that cannot be read then counts as changed. When the
// bytes are the same, the stamp takes the new status time (and stops being
// racy once its time is old enough), so the next check reads nothing.
KV_API KVFileState kvFileStateSince(const QString& path, KVFileStamp& stamp);

// For tests, which run as a user who reads every file: called with the
// path before the check reads a file's bytes; false makes the read fail as
// it does for a file without read rights. Null removes it.
using KVFileCheckReadHook = bool (*)(const QString& path);
KV_API void kvSetFileCheckReadHook(KVFileCheckReadHook hook);
