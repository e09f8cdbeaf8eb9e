// The "Plugins" scan: see kvalgorithmscan.h.
#include "kvalgorithmscan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <dlfcn.h>

#include "abstrfactory.h"

namespace kvplugin {

namespace {

using TEnumAlgorithms = const char* (*)(int index);
using TAssignMenu = const char* (*)(int index);
using TGetUniqueID = int (*)(int index);

// A module that reports more algorithms than this is not believed.
constexpr int maxAlgorithms = 1000;

// A null from a module's function becomes an empty string, and an empty name ends the enumeration
// below.
QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

}  // namespace

void ScanAlgorithmModules(const QString& pluginFolder, TAbstrFactory* factory,
                          const std::function<void(const TAlgorithmListing&)>& found)
{
    // An empty or missing folder gives no listings and no factory registrations.
    if (pluginFolder.isEmpty() || !QFileInfo(pluginFolder).isDir())
        return;
    const QDir folder(pluginFolder);
    // Only "*.so" files are taken, hidden and system ones included, sorted by name.
    const QStringList files =
        folder.entryList({QStringLiteral("*.so")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    QString group;
    for (const QString& file : files) {
        const QString path = folder.absoluteFilePath(file);
        const QByteArray nativePath = QFile::encodeName(path);
        // A library already open in the process (the factory's) stays open.
        void* before = dlopen(nativePath.constData(), RTLD_NOW | RTLD_NOLOAD);
        QLibrary module(path);
        try {
            if (!module.load())
                continue;
            auto enumAlgorithms = reinterpret_cast<TEnumAlgorithms>(module.resolve("EnumAlgorithms"));
            auto assignMenu = reinterpret_cast<TAssignMenu>(module.resolve("AssignMenu"));
            auto getUniqueID = reinterpret_cast<TGetUniqueID>(module.resolve("GetUniqueID"));
            // All three entry points must resolve; a library lacking any of them is opened and
            // closed without listings.
            if (enumAlgorithms && assignMenu && getUniqueID) {
                TAlgorithmListing listing;
                listing.ModuleBaseName = QFileInfo(file).completeBaseName();
                // Indexes run from 0 until EnumAlgorithms gives null or an empty name, at most
                // maxAlgorithms of them.
                for (int i = 0; i < maxAlgorithms; ++i) {
                    const QString name = text(enumAlgorithms(i));
                    if (name.isEmpty())
                        break;
                    listing.Index = i;
                    listing.Name = name;
                    listing.UniqueID = getUniqueID(i);
                    try {
                        // group is declared outside the loops, so when AssignMenu throws, this
                        // listing keeps the menu last read, from this library or an earlier one,
                        // and the factory registration is skipped.
                        group = text(assignMenu(i));
                        // The library's native path is registered so the factory can open it again
                        // when an algorithm is first made.
                        if (factory)
                            factory->RegisterComponent(listing.UniqueID, obfAlgorithm, nativePath.constData(),
                                                       nullptr);
                    } catch (...) {
                    }
                    listing.Menu = group;
                    if (found)
                        found(listing);
                }
            }
        } catch (...) {
        }
        // A library the probe found not yet open is unloaded; for one that was already open, only
        // the probe's handle is closed.
        if (!before)
            module.unload();
        else
            dlclose(before);
    }
}

}  // namespace kvplugin
