// A composition environment whose MapVariable gives the start value, as an
// uncontrolled variable gets, or keeps the value as a constraint answering 0
// does, and remembers the flags it saw. Nothing else is used by the harmony.
#pragma once

#include "abstrcompenv.h"

class FakeMapEnvironment : public TAbstrCompEnvironment {
public:
    bool KeepValue = false;  // act as a constraint chain that answered 0
    uint32_t FlagsSeen = 0;
    int MapCalls = 0;

    int32_t MapVariable(TVariableProperties& v) override
    {
        ++MapCalls;
        FlagsSeen = v.Flags;
        if (KeepValue)
            return v.Value;
        v.PreviousValue = v.Value;
        v.Value = v.SetStart;
        v.Flags &= ~vfJustReset;
        return v.Value;
    }

    int8_t GetKeySignature() override { return -1; }
    int8_t GetTonality() override { return -1; }
    int8_t GetMode() override { return -1; }
    int32_t GetTimeStep() override { return 0; }
    float GetMetricWeight() override { return 0; }
    bool IsStrongBeat() override { return true; }
    int32_t GetHarmonyTone(TACEPitchMap, int8_t) override { return 0; }
    void CollectHarmonyPitches(int16_t, int16_t, TACEPitchMap, TPitchList&) override {}
    TAbstrAlgoParameters* GetController(int32_t) override { return nullptr; }
    TAbstrAlgoParameters* GetNextConstraint(TVariableProperties&) override { return nullptr; }
    void PushEnvironment() override {}
    void PopEnvironment() override {}
    void RequestTime(int32_t) override {}
    void SetKey(int8_t, int8_t, int8_t) override {}
    void SetTimeStep(int32_t) override {}
    void SetMetricWeight(float) override {}
    void SetMetricThreshold(float) override {}
    void SetChordByID(int32_t, int16_t, int16_t, int32_t) override {}
    void SetChordPitches(int16_t, const TPitchList&) override {}
    void SetScaleByID(int32_t, int16_t, int32_t) override {}
    void SetScalePitches(const TPitchList&) override {}
    void SetController(int32_t, TAbstrAlgoParameters*) override {}
    void AddConstraint(int32_t, TAbstrAlgoParameters*) override {}
    int32_t MapPitchVariable(TVariableProperties&, TPitchSource) override { return 0; }
    int32_t SnapPitch(int32_t pitch, TPitchSource) override { return pitch; }
    float fMapVariable(TVariableProperties&) override { return 0; }
    int32_t GetTempo() override { return 0; }
    void SetTempo(int32_t) override {}
    int32_t GetScaleDegreePitch(int32_t) override { return 0; }
    int32_t SetDiatonicChord(int32_t, int32_t) override { return 0; }
    void GetChordPitches(TPitchList&) override {}
    void GetScalePitches(TPitchList&) override {}
    void GetChordVoicing(int16_t, TPitchList&, int32_t, int32_t) override {}
};
