// The exports of the module KVMetric: one algorithm on the "Rhythm / Meter" tab.
#include "kvalgorithmplugin.h"
#include "kvexport.h"
#include "metricparms.h"

namespace {

using namespace kvmetric;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kMetric, "Hierarchical Meter"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Rhythm / Meter", kMetricFlags, "Help\\Korvane5.chm::/Meter.htm",
    kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TMetricParms)
