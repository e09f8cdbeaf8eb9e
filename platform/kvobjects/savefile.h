// Files written whole through QSaveFile: nothing takes the old file's place
// unless every byte reached the disk. QSaveFile alone checks only the writes
// that reach the disk at once; a short write of what its buffer holds until
// the commit (a full disk, a file size limit) would be put in place, cut off.
#pragma once

#include <QByteArray>
#include <QString>

#include "kvexport.h"

class QSaveFile;

// Opens the save file for writing, unbuffered, so that each write reaches
// the disk and reports what the system said; false with that reason. Only a
// regular file or a new name is written (kvCheckSaveTarget): anything else
// is refused before it is touched.
KV_API bool kvOpenSaveFile(QSaveFile& file, QString& reason);

// Writes all the bytes to a file kvOpenSaveFile opened (a file written in
// pieces takes each but the last this way); false with the system's reason,
// the file then dropped.
KV_API bool kvWriteSaveFile(QSaveFile& file, const QByteArray& bytes, QString& reason);

// Writes all the bytes to a file kvOpenSaveFile opened and puts it in place;
// false with the system's reason, the file then dropped and the old one
// untouched.
KV_API bool kvCommitSaveFile(QSaveFile& file, const QByteArray& bytes, QString& reason);
