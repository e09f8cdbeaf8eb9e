// The exports of the module Contours: one algorithm on the "Melody / Harmony" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvcontours;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kCntr, "Melodic Contours"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Melody / Harmony", kContoursFlags, "Help\\Korvane5.chm::/Countours.htm",
    kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
