// The exports of the module KVPatterns02: the pattern generator on the "Patterns" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvpatterns;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kPatternGeneratorID, "Pattern Generator"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Patterns", kPatternFlags, "Help\\Korvane5.chm::/Patterns.htm", kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
