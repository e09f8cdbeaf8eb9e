/*
 * Resolves a relative path below a folder one part at a time, going down through folders and
 * ending on a file, each part matched without regard to case.
 */
#include "kvprogramfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString KVFindProgramFile(const QString& folder, const QString& relative)
{
    if (folder.isEmpty() || relative.isEmpty())
        return {};
    QDir dir(folder);
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
        const bool last = i == parts.size() - 1;
        QString found;
        const QFileInfo exact(dir.filePath(part));
        // The exact name is tried first; only when it is missing or of the wrong kind are the
        // entries scanned in name order, so the first match in that order wins.
        if (last ? exact.isFile() : exact.isDir()) {
            found = part;
        } else {
            const QDir::Filters filter = last ? QDir::Files : QDir::Dirs | QDir::NoDotAndDotDot;
            for (const QString& entry : dir.entryList(filter, QDir::Name))
                if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                    found = entry;
                    break;
                }
        }
        if (found.isEmpty())
            return {};
        if (last)
            return QDir::cleanPath(dir.absoluteFilePath(found));
        if (!dir.cd(found))
            return {};
    }
    // Reached only when relative holds nothing but slashes.
    return {};
}
