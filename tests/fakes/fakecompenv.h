// A composition environment for tests: records SetController and
// AddConstraint calls and hands the constraints of a variable out one by one
// through GetNextConstraint, in the order they were added. Harmony queries
// answer nothing.
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "abstrcompenv.h"

class FakeCompEnvironment : public TAbstrCompEnvironment {
public:
    // Holds every SetController call in order, repeats and null algorithms included, while
    // Controllers below keeps only the latest algorithm for each variable index.
    std::vector<std::pair<int32_t, TAbstrAlgoParameters*>> ControllerCalls;
    std::map<int32_t, TAbstrAlgoParameters*> Controllers;
    // Constraints per variable index, in the order AddConstraint received them; ConstraintCursor
    // holds, for each variable, the position of the next one GetNextConstraint hands out.
    std::map<int32_t, std::vector<TAbstrAlgoParameters*>> Constraints;
    std::map<int32_t, size_t> ConstraintCursor;
    // Counts every GetNextConstraint call, including those that answer null.
    int NextConstraintCalls = 0;

    // Drops the step's constraints, as the worker does at every step.
    void NewStep()
    {
        // Clearing the cursors as well lets constraints added after NewStep be handed out from
        // their first again; controllers and ControllerCalls survive a step.
        Constraints.clear();
        ConstraintCursor.clear();
    }

    TAbstrAlgoParameters* GetController(int32_t variableIndex) override
    {
        auto it = Controllers.find(variableIndex);
        // Null for a variable that never had a controller set.
        return it == Controllers.end() ? nullptr : it->second;
    }
    TAbstrAlgoParameters* GetNextConstraint(TVariableProperties& v) override
    {
        // Counted before the lookup, so calls for a variable without constraints still count.
        ++NextConstraintCalls;
        auto it = Constraints.find(v.VariableIndex);
        if (it == Constraints.end())
            return nullptr;
        // The map's operator[] makes a zero cursor the first time a variable is asked for, so that
        // first call answers the first constraint added.
        size_t& cursor = ConstraintCursor[v.VariableIndex];
        // Once the cursor passes the end, every later call answers null until NewStep; with two
        // constraints for variable 3, the calls answer the first, the second, then null, null.
        return cursor < it->second.size() ? it->second[cursor++] : nullptr;
    }
    void SetController(int32_t variableIndex, TAbstrAlgoParameters* algo) override
    {
        ControllerCalls.emplace_back(variableIndex, algo);
        Controllers[variableIndex] = algo;
    }
    void AddConstraint(int32_t variableIndex, TAbstrAlgoParameters* algo) override
    {
        // Duplicates are kept, so adding the same algorithm twice hands it out twice.
        Constraints[variableIndex].push_back(algo);
    }

    int8_t GetKeySignature() override { return 0; }
    int8_t GetTonality() override { return 0; }
    int8_t GetMode() override { return 0; }
    int32_t GetTimeStep() override { return 0; }
    float GetMetricWeight() override { return 0; }
    bool IsStrongBeat() override { return false; }
    int32_t GetHarmonyTone(TACEPitchMap, int8_t) override { return 0; }
    void CollectHarmonyPitches(int16_t, int16_t, TACEPitchMap, TPitchList&) override {}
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
    // The mapping calls answer the variable's value unchanged, and SnapPitch answers its pitch;
    // fMapVariable only converts the value through kvFieldAsFloat.
    int32_t MapPitchVariable(TVariableProperties& v, TPitchSource) override { return v.Value; }
    int32_t SnapPitch(int32_t pitch, TPitchSource) override { return pitch; }
    int32_t MapVariable(TVariableProperties& v) override { return v.Value; }
    float fMapVariable(TVariableProperties& v) override { return kvFieldAsFloat(v.Value); }
    int32_t GetTempo() override { return 0; }
    void SetTempo(int32_t) override {}
    int32_t GetScaleDegreePitch(int32_t) override { return 0; }
    int32_t SetDiatonicChord(int32_t, int32_t) override { return 0; }
    void GetChordPitches(TPitchList&) override {}
    void GetScalePitches(TPitchList&) override {}
    void GetChordVoicing(int16_t, TPitchList&, int32_t, int32_t) override {}
};

// An environment that keeps the last time step and metric weight a meter
// algorithm hands it.
class StepRecordingEnvironment : public FakeCompEnvironment {
public:
    std::optional<int32_t> TimeStep;
    std::optional<float> Weight;
    void Clear()
    {
        // Emptying both lets a test tell "not set since" apart from a set value of zero.
        TimeStep.reset();
        Weight.reset();
    }
    // These overrides keep only the latest value handed in; earlier ones are overwritten.
    void SetTimeStep(int32_t ticks) override { TimeStep = ticks; }
    void SetMetricWeight(float weight) override { Weight = weight; }
};
