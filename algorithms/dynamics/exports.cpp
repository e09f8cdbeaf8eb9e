// The exports of the module dynamics: one algorithm on the "Control" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvdynamics;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kDyn0, "Dynamics"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "Control", kDynamicsFlags, "Help\\Korvane5.chm::/Dynamics.htm", kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
