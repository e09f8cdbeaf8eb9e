// The scan of the "Plugins" folder that the program's palette and kvtool
// share: every library offering EnumAlgorithms, AssignMenu and GetUniqueID is
// opened, its algorithms are registered with the factory (flag word
// obfAlgorithm alone) and handed to the caller, and the library is closed
// again; the factory reopens it when an algorithm is first made.
#pragma once

#include <QString>
#include <functional>

#include "kvexport.h"

class TAbstrFactory;

namespace kvplugin {

struct TAlgorithmListing {
    QString ModuleBaseName;  // the library's file name without ".so"
    int Index = 0;           // its "IMAGE<Index>" picture
    int UniqueID = 0;
    QString Name;
    QString Menu;            // the palette tab
};

// Folder order is by file name. `found` runs while the library is still
// open, so it may read the library's resources; the factory may be null.
KV_API void ScanAlgorithmModules(const QString& pluginFolder, TAbstrFactory* factory,
                                 const std::function<void(const TAlgorithmListing&)>& found);

}  // namespace kvplugin
