// The exports of the module KVDurGrs: the duration group on the "Arrange" tab.
#include "durgrpparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvdurgroups;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kDurGroupID, "Duration Group"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Arrange", kGroupFlags, "Help\\Korvane5.chm::/DurGroups.htm", kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TDurGrpParms)
