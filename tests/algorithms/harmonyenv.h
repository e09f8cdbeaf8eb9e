// A composition environment for the chord and scale progressions: a fixed
// time step, a strong-beat answer the test sets, C major degrees, scripted
// draws per variable (otherwise the start value), and logs of the chords and
// scales handed to it.
#pragma once

#include <deque>
#include <map>
#include <vector>

#include "fakecompenv.h"

class HarmonyEnv : public FakeCompEnvironment {
public:
    int32_t TimeStep = 240;
    bool Strong = false;
    std::vector<int> Degrees;  // every GetScaleDegreePitch asked
    std::vector<TPitchList> Chords;
    std::vector<TPitchList> Scales;
    std::vector<std::pair<int, int>> Diatonic;  // (degree, voices)
    std::map<int, std::deque<int>> Draws;       // by engine variable index

    int32_t GetTimeStep() override { return TimeStep; }
    bool IsStrongBeat() override { return Strong; }
    int32_t GetHarmonyTone(TACEPitchMap, int8_t) override { return 0; }
    int32_t GetScaleDegreePitch(int32_t degree) override
    {
        static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
        Degrees.push_back(degree);
        return 60 + major[(degree - 1 + 7) % 7];
    }
    int32_t SetDiatonicChord(int32_t degree, int32_t voices) override
    {
        Diatonic.emplace_back(degree, voices);
        return degree;
    }
    void SetChordPitches(int16_t, const TPitchList& pitches) override { Chords.push_back(pitches); }
    void SetScalePitches(const TPitchList& pitches) override { Scales.push_back(pitches); }
    int32_t MapVariable(TVariableProperties& v) override
    {
        auto it = Draws.find(v.VariableIndex);
        if (it != Draws.end() && !it->second.empty()) {
            v.Value = it->second.front();
            it->second.pop_front();
        } else {
            v.Value = v.SetStart;
        }
        return v.Value;
    }
};
