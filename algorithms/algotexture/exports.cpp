// The exports of the module KVAlgoText01: one algorithm on the "Arrange" tab.
#include "kvalgorithmplugin.h"
#include "kvexport.h"
#include "themeparms.h"

namespace {

using namespace kvalgotexture;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kAlgoTexture, "Algo Texture"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Arrange", kAlgoTextureFlags, "Help\\Korvane5.chm::/AlgoTexture.htm",
    kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TThemeParms)
