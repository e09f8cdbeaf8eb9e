// KVFactry's getter and the program's folder that every scan starts from.
#include "kvfactry.h"

#include <QCoreApplication>
#include <QDir>
#include <atomic>
#include <memory>

#include "factory.h"

namespace {

// Empty until KVSetProgramFolder stores a path; while it is empty, KVProgramFolder falls back to
// the application's folder.
QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

// The factory lives until the library is unloaded.
std::unique_ptr<TFactory>& processFactory()
{
    static std::unique_ptr<TFactory> factory;
    return factory;
}

}  // namespace

TAbstrFactory* KV_GetFactory(TMaxMidi* midi, TMaxMidiSMF* smf)
{
    std::unique_ptr<TFactory>& factory = processFactory();
    if (!factory) {
        // If the constructor throws, the pointer stays empty and null is returned, so a later call
        // tries to build the factory again.
        try {
            factory.reset(new TFactory(midi, smf));
        } catch (...) {
            return nullptr;
        }
    }
    return factory.get();
}

void KVSetProgramFolder(const QString& folder) { programFolderOverride() = folder; }

namespace {
std::atomic<bool> withoutViews{false};
}  // namespace

void KV_SetWithoutViews(int on) { withoutViews = on != 0; }

bool KVWithoutViews() { return withoutViews; }

QString KVProgramFolder()
{
    // A relative override is resolved against the working directory at the time of each call, not
    // when it was set.
    if (!programFolderOverride().isEmpty())
        return QDir::cleanPath(QDir(programFolderOverride()).absolutePath());
    // With no application object the result is empty, and KVFindSubfolder then finds no folder.
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString KVFindSubfolder(const QString& parent, const QString& name)
{
    if (parent.isEmpty())
        return {};
    const QDir dir(parent);
    // The exact name is tried first; otherwise subfolders are compared without regard to case in
    // name order, so "views" answers a request for "Views".
    if (QFileInfo(dir.filePath(name)).isDir())
        return QDir::cleanPath(dir.absoluteFilePath(name));
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return QDir::cleanPath(dir.absoluteFilePath(entry));
    return {};
}
