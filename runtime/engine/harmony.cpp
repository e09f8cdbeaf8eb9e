// Keys, scales, chord maps and fitting pitches to them for the composition
// environment.
#include "harmony.h"

#include "abstrdbconnect.h"

namespace KVHarmony {

void Reset(THarmonyState&) {}
void SetKey(THarmonyState&, int8_t, int8_t, int8_t) {}
int32_t GetHarmonyTone(THarmonyState&, TACEPitchMap, int8_t) { return 0; }
void CollectHarmonyPitches(THarmonyState&, int16_t, int16_t, TACEPitchMap, TPitchList&) {}
void SetChordByID(THarmonyState&, TAbstrDBConnect*, int32_t, int16_t, int16_t, int32_t) {}
void SetChordPitches(THarmonyState&, int16_t, const TPitchList&) {}
void SetScaleByID(THarmonyState&, TAbstrDBConnect*, int32_t, int16_t, int32_t) {}
void SetScalePitches(THarmonyState&, const TPitchList&) {}
int32_t MapPitchVariable(THarmonyState&, TAbstrCompEnvironment&, TVariableProperties&, TPitchSource) { return 0; }
int32_t SnapPitch(THarmonyState&, int32_t, TPitchSource) { return 0; }
int32_t GetScaleDegreePitch(THarmonyState&, int32_t) { return 0; }
int32_t SetDiatonicChord(THarmonyState&, int32_t, int32_t) { return 0; }
void GetChordPitches(THarmonyState&, TPitchList&) {}
void GetScalePitches(THarmonyState&, TPitchList&) {}
void GetChordVoicing(THarmonyState&, int16_t, TPitchList&, int32_t, int32_t) {}

}  // namespace KVHarmony
