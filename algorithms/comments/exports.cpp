// The exports of the comments module Comments: one algorithm on the "Misc"
// tab, which answers 0 past its index.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvcomments;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kcMts, "Comments"}};

const kvplugin::TAlgorithmLibrary kLibrary{kAlgorithms, 1, "Misc", kCommentsFlags,
                                           "Help\\Korvane5.chm::/Comments.htm", kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
