// The exports of the theme module KVThemes: one algorithm on the "Arrange"
// tab.
#include "kvalgorithmplugin.h"
#include "kvexport.h"
#include "themeparms.h"

namespace {

using namespace kvthemes;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {
    {kThemeTypeID, "Thematic Sequence"},
};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Arrange", kThemeFlags, "Help\\Korvane5.chm::/Theme.htm", kvplugin::TIDPastLast::OwnID};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TThemeParms)
