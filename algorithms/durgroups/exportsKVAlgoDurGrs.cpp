// The exports of the module KVAlgoDurGrs: the algorithmic duration group on the "Arrange" tab.
#include "durgrpparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvdurgroups;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kAlgoDurGroupID, "Algorithmic Duration Group"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Arrange", kAlgoGroupFlags, "Help\\Korvane5.chm::/AlgoDur.htm", kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TDurGrpParms)
