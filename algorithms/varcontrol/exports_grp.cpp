// The exports of the module KVContGrp: "Variables Control Group" on the "Control" tab.
#include "groupparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvvarcontrol;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kcgRP, "Variables Control Group"}};

const kvplugin::TAlgorithmLibrary kLibrary{kAlgorithms, 1, "Control", kGroupFlags,
                                           "Help\\Korvane5.chm::/ControlAlgo.htm", kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TKVGroupParms)
