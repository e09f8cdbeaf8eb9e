// A path the user names may be anything a path can name: a folder, a device
// that reads without end, a named pipe that blocks until a writer comes, a
// link that loops. Every read of such a path takes only a regular file, and
// never more bytes than its format allows; every save writes only to a
// regular file or to a new name, and leaves anything else as it was.
#pragma once

#include <QByteArray>
#include <QString>

#include "kvexport.h"

class QFile;
struct KVFileStamp;

// Why a read was refused.
enum class KVFileRefusal {
    None,
    CannotOpen,      // missing, no rights, a link that loops: the system's reason
    NotRegularFile,  // a folder, a device, a named pipe, a socket
    TooLarge,        // more bytes than the format allows
    ReadFailed,      // the system failed half-way
};

// Opens path for reading when it is a regular file; the test comes before
// any open that could block or act on a device, and is made again on what
// was opened, so the file cannot be swapped in between. `file` is then open
// for reading (its own file name stays empty). On a refusal, `reason` says
// why, as the system's errors do, without the path: "not a regular file (a
// named pipe)", "No such file or directory".
KV_API KVFileRefusal kvOpenRegularFile(QFile& file, const QString& path, QString& reason, bool text = false);

// Reads the whole regular file at path, at most maxSize bytes: a longer file
// is refused without being read, whatever its size said at first. A stamp,
// when one is asked for, is what the file system said of the file opened
// before a byte of it was read (its content hash left to the caller).
KV_API KVFileRefusal kvReadRegularFile(const QString& path, qint64 maxSize, QByteArray& bytes, QString& reason,
                                       KVFileStamp* stamp = nullptr);

// True when a save may write to path: it names a regular file, or nothing
// yet (a new name in a folder), itself or at the end of its links. A device,
// a named pipe, a folder, a socket or a link that never ends is refused,
// with its reason as above, before anything is written.
KV_API bool kvCheckSaveTarget(const QString& path, QString& reason);

// The system's own words for an error number (errno), as the reasons above
// give them.
KV_API QString kvSystemReason(int code);
// The same, and the path a save writes: path's own, or where its links lead.
KV_API bool kvResolveSaveTarget(const QString& path, QString& target, QString& reason);

// What a node of this kind (a stat mode) is, as the reasons above name it
// ("a folder", "a named pipe"), and the reason it is refused ("not a regular
// file (a folder)"; empty for a regular file).
KV_API QString kvNodeKindName(unsigned int mode);
KV_API QString kvNotRegularReason(unsigned int mode);
