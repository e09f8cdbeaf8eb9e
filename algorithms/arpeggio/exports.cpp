// The exports of the Arpeggio module: one group algorithm on the "Patterns"
// tab, which answers 0 past its index.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvarpeggio;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kArp1, "Arpeggio"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Patterns", kArpeggioFlags, "Help\\Korvane5.chm::/Arpegio.htm", kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
