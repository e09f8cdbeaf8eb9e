// The exports of the texture module KVTextures: one algorithm on the
// "Arrange" tab.
#include "kvalgorithmplugin.h"
#include "kvexport.h"
#include "textureparms.h"

namespace {

using namespace kvtextures;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {
    {kTextureTypeID, "Instrumental Texture"},
};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Arrange", kTextureFlags, "Help\\Korvane5.chm::/Texture.htm", kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TTextureParms)
