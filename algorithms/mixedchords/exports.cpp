// The exports of KVMixedChords01: one algorithm on the "Melody / Harmony"
// tab.
#include "kvalgorithmplugin.h"
#include "kvexport.h"
#include "themeparms.h"

namespace {

using namespace kvmixedchords;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {
    {kChordsTypeID, "Algorithmic Chords"},
};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Melody / Harmony", kChordsFlags, "Help\\Korvane5.chm::/MixedChords.htm",
    kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TThemeParms)
