// The exports of the module KVFreeMeter: one algorithm on the "Rhythm / Meter"
// tab.
#include "kvalgorithmplugin.h"
#include "kvexport.h"
#include "metricparms.h"

namespace {

using namespace kvfreemeter;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kFreeMeter, "Free Meter"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Rhythm / Meter", kFreeMeterFlags, "Help\\Korvane5.chm::/FreeMeter.htm",
    kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TMetricParms)
