// The attractor walk: the position of a chaotic attractor's point and its
// movement between two steps drive the control variables each track has
// given a channel. One class for both algorithms; the type id picks the
// attractor.
#pragma once

#include "kvattractoralgo.h"
#include "typeid.h"

namespace kvattractorwalk {

constexpr int kMIFS = kvTypeId("MIFS");
constexpr int kMQRD = kvTypeId("MQRD");
constexpr int kAttractorWalkFlags = 0x002B0020;
constexpr int kChannelCount = 8;

// The grid's texts of channel codes 1..8.
extern const char* const kChannelNames[kChannelCount];

class TAlgoParms : public TKVAttractorAlgo {
public:
    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override;

    // 0 IFS, 1 quadratic: what the editor shows.
    int GetAttractorKind() const;

protected:
    QWidget* NewEditorForm() override;
};

}  // namespace kvattractorwalk
