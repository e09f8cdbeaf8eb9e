// The exports of the module SustainNote: one algorithm on the "Control" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvsustainnote;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kHold, "Sustain Note"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Control", kSustainNoteFlags, "Help\\Korvane5.chm::/HoldLast.htm",
    kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
