// The exports of the Fourier mapper module KVFourier: one algorithm on the
// "General" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvfourier;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {{kWav0, "Fourier Mapper"}};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 1, "General", kFourierFlags, "Help\\Korvane5.chm::/Fourier.htm", kvplugin::TIDPastLast::Zero};

}  // namespace

KV_SINGLE_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
