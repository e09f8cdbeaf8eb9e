// The exports of the picture scan module PictureScan: three algorithms on
// the "General" tab.
#include "algoparms.h"
#include "kvalgorithmplugin.h"
#include "kvexport.h"

namespace {

using namespace kvpicturescan;

const kvplugin::TAlgorithmEntry kAlgorithms[] = {
    {kAifs, "2D-IFS Picture Scan"},
    {kAqrd, "2D-Quadratic Picture Scan"},
    {kAfre, "Free-Form Picture Scan"},
};

const kvplugin::TAlgorithmLibrary kLibrary{
    kAlgorithms, 3, "General", kPictureScanFlags, "Help\\Korvane5.chm::/PictureScan.htm",
    kvplugin::TIDPastLast::Zero};

}  // namespace

KV_ALGORITHM_EXPORTS(kLibrary, TAlgoParms)
