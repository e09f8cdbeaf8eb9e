// The exports of the twelve-tone module KV12Tone: one group algorithm on the
// "Melody / Harmony" tab, which answers its id for any index.
#include "kvalgorithmplugin.h"
#include "kvexport.h"
#include "sergrpparms.h"

namespace {

using namespace kvtwelvetone;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kSer0, "12-tone Composition Group"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Melody / Harmony", kTwelveToneFlags, "Help\\Korvane5.chm::/12Tone.htm",
    kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TSerGrpParms)
