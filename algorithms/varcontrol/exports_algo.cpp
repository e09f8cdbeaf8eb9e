// The exports of the module KVContAlgo: "Variables Control Algorithm" on the "Control" tab.
#include "groupparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvvarcontrol;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kcntA, "Variables Control Algorithm"}};

const kvplugin::TAlgorithmLibrary kLibrary{kAlgorithms, 1, "Control", kAlgoFlags,
                                           "Help\\Korvane5.chm::/ControlAlgo.htm", kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TKVGroupParms)
