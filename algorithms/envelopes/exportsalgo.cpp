// The exports of the module KVEnvAlgo: the envelope algorithm on the
// "Control" tab, which answers its id for any index.
#include "groupparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvenvelopes;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kEnvAlgoID, "Envelopes Algorithm"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Control", kEnvAlgoFlags, "Help\\Korvane5.chm::/EnvelAlgo.htm", kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TKVGroupParms)
