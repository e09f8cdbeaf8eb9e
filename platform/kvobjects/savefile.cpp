#include "savefile.h"

#include <QSaveFile>

#include "regularfile.h"

bool kvOpenSaveFile(QSaveFile& file, QString& reason)
{
    // The save file would put a regular file in the place of a device, a
    // named pipe or a link that loops, and report success.
    if (!kvCheckSaveTarget(file.fileName(), reason))
        return false;
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    reason = file.errorString();
    return false;
}

bool kvWriteSaveFile(QSaveFile& file, const QByteArray& bytes, QString& reason)
{
    // A short write is taken up again; the write after it fails with the
    // system's reason (the short one says nothing).
    for (qint64 done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            reason = file.errorString();
            file.cancelWriting();
            return false;
        }
        done += written;
    }
    return true;
}

bool kvCommitSaveFile(QSaveFile& file, const QByteArray& bytes, QString& reason)
{
    if (!kvWriteSaveFile(file, bytes, reason))
        return false;
    if (file.commit())
        return true;
    reason = file.errorString();
    return false;
}
