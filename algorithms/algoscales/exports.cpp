// The exports of KVAlgoScales01: one algorithm on the "Melody / Harmony"
// tab.
#include "kvalgorithmplugin.h"
#include "kvexport.h"
#include "themeparms.h"

namespace {

using namespace kvalgoscales;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {
    {kScalesTypeID, "Algorithmic Scales"},
};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Melody / Harmony", kScalesFlags, "Help\\Korvane5.chm::/AlgoScales.htm",
    kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TThemeParms)
