// The exports of the module rhythm: one algorithm on the "Rhythm / Meter" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvrhythm;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kRhym, "Rhythm"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Rhythm / Meter", kRhythmFlags, "Help\\Korvane5.chm::/Rhythm.htm", kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
