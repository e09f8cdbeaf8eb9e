// Drum kit files: see drumkit.h.
#include "drumkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "regularfile.h"

namespace kvpatterns {

// ReadDrumKit matches this name in the kit folder without regard to case.
const char* const kDefaultDrumKit = "GMMidiDrum.kit";

namespace {

// One override for the whole process, empty until SetDrumKitProgramFolder sets it.
QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

QString programFolder()
{
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    // applicationDirPath needs a QCoreApplication; without one the current directory is taken.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

// The entry `name` of `folder`, exact first, else the first one that
// differs only in case; empty when there is none.
QString findNoCase(const QString& folder, const QString& name)
{
    const QString exact = QDir(folder).filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    // Entries sorted by name, so among several case variants the first in that order wins.
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const QString& entry) {
        return entry.compare(name, Qt::CaseInsensitive) == 0;
    });
    return found == entries.end() ? QString() : QDir(folder).filePath(*found);
}

QString refused(const QString& fileName, const char* why)
{
    return QStringLiteral("The drum kit \"%1\" %2 and is not used.").arg(fileName, QLatin1String(why));
}

}  // namespace

void SetDrumKitProgramFolder(const QString& folder) { programFolderOverride() = folder; }

QString DrumKitFolder()
{
    const QString plugins = findNoCase(programFolder(), QStringLiteral("Plugins"));
    // A file named like the folder does not count as one.
    if (plugins.isEmpty() || !QFileInfo(plugins).isDir())
        return {};
    const QString kits = findNoCase(plugins, QStringLiteral("DrumKits"));
    return !kits.isEmpty() && QFileInfo(kits).isDir() ? kits : QString();
}

QStringList DrumKitFiles()
{
    const QString folder = DrumKitFolder();
    if (folder.isEmpty())
        return {};
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.kit")});
    // Hidden and system files are listed too; a directory is not, whatever its name.
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    dir.setSorting(QDir::Name);
    return dir.entryList();
}

TDrumKitNames ReadDrumKit(const QString& fileName)
{
    TDrumKitNames kit;
    const QString folder = DrumKitFolder();
    // An empty file name reads nothing rather than finding the folder itself.
    const QString path = folder.isEmpty() || fileName.isEmpty() ? QString() : findNoCase(folder, fileName);
    if (path.isEmpty())
        return kit;
    // A pipe or a device would block or never end: only a regular file is
    // read, and no more of it than a kit can hold.
    QByteArray bytes;
    QString reason;
    switch (kvReadRegularFile(path, kMaxDrumKitSize, bytes, reason)) {
    case KVFileRefusal::None:
        break;
    case KVFileRefusal::NotRegularFile:
        kit.Error = refused(fileName, "is not a file");
        return kit;
    case KVFileRefusal::TooLarge:
        kit.Error = refused(fileName, "is larger than 1 MB");
        return kit;
    default:
        kit.Error = refused(fileName, "cannot be read");
        return kit;
    }
    // A NUL byte means binary data rather than a list of names.
    if (bytes.contains('\0')) {
        kit.Error = refused(fileName, "is not a text file");
        return kit;
    }
    // Line i names note i: lines past 127 are ignored, a shorter file leaves the remaining notes
    // empty, and Latin-1 maps every byte to a character.
    const QList<QByteArray> lines = bytes.split('\n');
    for (int note = 0; note < kDrumNoteCount; ++note) {
        QByteArray line = note < lines.size() ? lines[note] : QByteArray();
        if (line.endsWith('\r'))
            line.chop(1);
        kit.Names << QString::fromLatin1(line);
    }
    // Set once the file is taken, even if every name in it is empty.
    kit.Read = true;
    return kit;
}

}  // namespace kvpatterns
