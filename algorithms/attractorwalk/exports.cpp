// The exports of the attractor walk module AttractorWalk: two algorithms on
// the "General" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvattractorwalk;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {
    {kMIFS, "2D-IFS Attractor Walk"},
    {kMQRD, "2D-Quadratic Attractor Walk"},
};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 2, "General", kAttractorWalkFlags, "Help\\Korvane5.chm::/AttractorWalk.htm",
    kvplugin::TIDPastLast::Zero};

}  // namespace

KV_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
