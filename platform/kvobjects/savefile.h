// Files written whole: nothing takes the old file's place unless every byte
// reached the disk. A save writes a temporary file beside its target and
// renames it over the target once complete; a save that is interrupted
// (killed, the power gone) leaves the old file, and the next save of that
// name removes the temporary file it may have left.
//
// QSaveFile alone checks only the writes that reach the disk at once; a short
// write of what its buffer holds until the commit (a full disk, a file size
// limit) would be put in place, cut off. And its temporary names (the
// target's name and six letters) cannot be told from a user's own file, so
// what it leaves would stay for ever: KVSaveFile names its own.
#pragma once

#include <QByteArray>
#include <QString>

#include "filestamp.h"
#include "kvexport.h"

class QSaveFile;

// A file written through a temporary file, with the calls of QSaveFile that
// the writers use. Every write reaches the system at once and reports what
// it said.
class KV_API KVSaveFile {
public:
    explicit KVSaveFile(const QString& path);
    // A file neither committed nor cancelled is dropped.
    ~KVSaveFile();
    KVSaveFile(const KVSaveFile&) = delete;
    KVSaveFile& operator=(const KVSaveFile&) = delete;

    QString fileName() const { return Path; }
    // The temporary file's descriptor while it is open, else -1.
    int handle() const { return Handle; }
    QString errorString() const { return Error; }
    // Bytes written, or -1 with errorString().
    qint64 write(const char* bytes, qint64 count);
    // Puts the file in place of the target; false with errorString(), the
    // temporary file then dropped and the target untouched.
    bool commit();
    // Drops the temporary file.
    void cancelWriting();
    // What the file system says of the file put in place (its content hash
    // left to the writer); unknown before a commit.
    const KVFileStamp& stamp() const { return Stamp; }

    // The name a save of target gives its temporary file: the target's own
    // name, ".kvsave-", the process id, "-" and six letters or digits. Where
    // the whole would not fit the folder's longest name of nameMax bytes,
    // the target's name is cut short (between characters) and followed by
    // "~" and the first eight hexadecimal digits of the SHA-1 of the whole
    // name, so that the temporary names of two targets cut to the same
    // start differ. In a folder of names too short for that, the digest
    // has as many digits as fit after the "~", and nothing of the target's
    // name is left; where not even ".kvsave-", the process id and six
    // letters fit, the name is only those, with as many letters as fill the
    // folder's longest name (at least one).
    static bool IsTemporaryName(const QString& targetName, const QString& name, qint64* pid = nullptr,
                                int nameMax = 255);

    // What kvOpenSaveFile does: opens a new temporary file for the target,
    // after the target's links; false with the reason.
    bool Begin(QString& reason);

private:
    // A new name for the temporary file in the target's folder.
    QString TemporaryName() const;
    // Removes what interrupted saves of the target left beside it.
    void RemoveLeftovers() const;
    // Closes the file, no longer one that this process writes.
    void CloseHandle();
    bool Fail(int code);

    QString Path;
    QString Target;     // where the links lead: the file replaced
    QString Temporary;  // the temporary file's name; empty while it has none
    int Handle = -1;
    QString Error;
    KVFileStamp Stamp;
};

// Opens the save file for writing; false with the system's reason. Only a
// regular file or a new name is written (kvCheckSaveTarget): anything else
// is refused before it is touched.
KV_API bool kvOpenSaveFile(KVSaveFile& file, QString& reason);
KV_API bool kvOpenSaveFile(QSaveFile& file, QString& reason);

// Writes all the bytes to a file kvOpenSaveFile opened (a file written in
// pieces takes each but the last this way); false with the system's reason,
// the file then dropped.
KV_API bool kvWriteSaveFile(KVSaveFile& file, const QByteArray& bytes, QString& reason);
KV_API bool kvWriteSaveFile(QSaveFile& file, const QByteArray& bytes, QString& reason);

// Writes all the bytes to a file kvOpenSaveFile opened and puts it in place;
// false with the system's reason, the file then dropped and the old one
// untouched.
KV_API bool kvCommitSaveFile(KVSaveFile& file, const QByteArray& bytes, QString& reason);
KV_API bool kvCommitSaveFile(QSaveFile& file, const QByteArray& bytes, QString& reason);
