// The attractor walk's editor form: see algoparmsform.h.
#include "algoparmsform.h"

#include "algoparms.h"
#include "kvmappinggrid.h"

namespace kvattractorwalk {

namespace {

const char* const kAboutText = "AttractorWalk v3.0";

// X yellow, Y lime, dX red, dY blue.
const QRgb kColours[kChannelCount / 2] = {qRgb(255, 255, 0), qRgb(0, 255, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};
const TChannelSet kChannels{kChannelCount, kChannelNames, kChannelNames, kColours, "1 - dY"};
const TAttractorFormStyle kStyle{QSize(551, 377), kChannels, "Iterate once per time step", 81, kAboutText};

}  // namespace

TAlgoParmsForm::TAlgoParmsForm(TAlgoParms* algo, int attractorKind)
    : TKVAttractorForm(algo, attractorKind, kStyle)
{
}

}  // namespace kvattractorwalk
