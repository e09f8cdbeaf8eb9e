// The exports of the module KVAttGrps: the attack group on the "Arrange" tab.
#include "attgrpparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvdurgroups;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kAttGroupID, "Attack Group"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Arrange", kGroupFlags, "Help\\Korvane5.chm::/AttGroup.htm", kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAttGrpParms)
