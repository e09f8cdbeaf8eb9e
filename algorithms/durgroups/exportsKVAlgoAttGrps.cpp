// The exports of the module KVAlgoAttGrps: the algorithmic attack group on the "Arrange" tab.
#include "attgrpparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvdurgroups;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kAlgoAttGroupID, "Algorithmic Attack Group"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Arrange", kAlgoGroupFlags, "Help\\Korvane5.chm::/AlgoAttGrp.htm", kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAttGrpParms)
