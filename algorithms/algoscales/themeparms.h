// The algorithmic scales: scale events laid on the algorithm's row. Inside
// an event the scale in force changes every scale duration (on any, weak or
// strong beats), its root moving by weighted or drawn steps and its type
// chosen by weight among the event's scales from the database.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "kvharmonyalgo.h"
#include "kvharmonyevents.h"
#include "typeid.h"

namespace kvalgoscales {

constexpr int kScalesTypeID = kvTypeId("Kych");
constexpr int kScalesFlags = 0x20130020;
constexpr int32_t kScalesLayout = 405;
constexpr int32_t kEventColour = 0xFFBBBB;  // Windows colour value

enum TScaleVariable { svScaleRoot, svScaleType, svScaleDuration };
constexpr int kScaleVariables = 3;

struct TThemeEvent : TMEvent {
    std::vector<uint8_t> RootSteps{1};
    std::vector<uint8_t> ScaleTypeList;
    TFVChord ScaleTypes[kvHarmonyEntries];
    // The six settings of the block, in its order.
    int16_t RootMode = 1;
    int16_t StartRoot = 1;
    int16_t ScaleDurationHigh = 4, ScaleDurationLow = 4, ScaleDurationStart = 4;
    int16_t BeatMode = 0;
    int32_t Colour = kEventColour;
    QString Name;
};

class TThemeParms : public TKVHarmonyAlgo<TThemeEvent> {
public:
    TThemeParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);

    TAbstrParameters* Clone() const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    // Another version leaves the object unchanged; so does a damaged block,
    // which throws EStreamError.
    void LoadFromStream(unsigned char* buffer, int size) override;

protected:
    void RunEditor(TThemeEvent* event) const override;

private:
    void SetVariableRanges();
    void ChangeScale(TAbstrCompEnvironment& env, int time);
    void SetScale(TAbstrCompEnvironment& env, int scaleType);

    std::vector<int16_t> ScalePitches;
    int ScaleDuration = 0;
    int TicksPerBeat = 240;
    int16_t Root = 0;
};

}  // namespace kvalgoscales
