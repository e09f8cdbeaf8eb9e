// The exports of the module voicing: one algorithm on the "Melody / Harmony" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvvoicing;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kFxVc, "Fixed Voicing"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Melody / Harmony", kVoicingFlags, "Help\\Korvane5.chm::/FixedVoice.htm",
    kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
