// The exports of the module KVRhythmMaker: the percussion pattern on the "Patterns" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvpatterns;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kPercussionID, "Percussion Pattern"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Patterns", kPatternFlags, "Help\\Korvane5.chm::/Drummaker.htm", kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
