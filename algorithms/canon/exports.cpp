// The exports of the module KVCanon: one algorithm on the "Arrange" tab.
#include "kvalgorithmplugin.h"
#include "kvexport.h"
#include "themeparms.h"

namespace {

using namespace kvcanon;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kCanon, "Canon"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Arrange", kCanonFlags, "Help\\Korvane5.chm::/Canon.htm", kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TThemeParms)
