// The exports of the module KVEnvGrp: the envelope group on the "Control"
// tab, which answers its id for any index.
#include "groupparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvenvelopes;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kEnvGroupID, "Envelopes Group"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Control", kEnvGroupFlags, "Help\\Korvane5.chm::/Envelalgo.htm", kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TKVGroupParms)
