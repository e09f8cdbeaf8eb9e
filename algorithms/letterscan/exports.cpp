// The exports of the letter scan module LetterScan: one algorithm on the
// "General" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvletterscan;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kt2mM, "Letter Scan"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "General", kLetterScanFlags, "Help\\Korvane5.chm::/LetterScan.htm", kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
