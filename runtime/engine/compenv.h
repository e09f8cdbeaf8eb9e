// The composition environment: the shared state of one composing step that
// every PreCompose, Compose and PostCompose call receives. It holds the time
// step, the controllers and the step's constraints of the control variables,
// and the harmony (key, chord and scale), whose operations live in harmony.h.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "abstrcompenv.h"
#include "harmony.h"
#include "kvexport.h"

class TAbstrDBConnect;
class TAbstrFactory;
class TCompositionEngine;

class KV_API TCompEnvironment : public TAbstrCompEnvironment {
public:
    // The engine is the one that owns this environment; the database
    // connection comes from the factory's "DataDBConnection" service.
    TCompEnvironment(TAbstrFactory* factory, TCompositionEngine* engine);
    ~TCompEnvironment() override;

    // Starts a run: no key, chord or controllers, the chromatic scale, a
    // 60-tick time step and tempo 0.
    void Reset();
    // Copies everything but the constraint cursor and the module-wide tempo;
    // the algorithms are shared, not copied.
    void Assign(const TCompEnvironment& other);
    // Removes the step's constraints (the worker does so at every step).
    void ClearConstraints();

    int8_t GetKeySignature() override;
    int8_t GetTonality() override;
    int8_t GetMode() override;
    int32_t GetTimeStep() override;
    float GetMetricWeight() override;
    bool IsStrongBeat() override;
    int32_t GetHarmonyTone(TACEPitchMap which, int8_t index) override;
    void CollectHarmonyPitches(int16_t top, int16_t bottom, TACEPitchMap which,
                               TPitchList& out) override;
    TAbstrAlgoParameters* GetController(int32_t variableIndex) override;
    TAbstrAlgoParameters* GetNextConstraint(TVariableProperties& v) override;
    void PushEnvironment() override;
    void PopEnvironment() override;
    void RequestTime(int32_t time) override;
    void SetKey(int8_t keySignature, int8_t tonality, int8_t mode) override;
    void SetTimeStep(int32_t ticks) override;
    void SetMetricWeight(float weight) override;
    void SetMetricThreshold(float threshold) override;
    void SetChordByID(int32_t chordID, int16_t root, int16_t bass, int32_t chordKey) override;
    void SetChordPitches(int16_t bass, const TPitchList& pitches) override;
    void SetScaleByID(int32_t scaleID, int16_t root, int32_t scaleKey) override;
    void SetScalePitches(const TPitchList& pitches) override;
    void SetController(int32_t variableIndex, TAbstrAlgoParameters* algo) override;
    void AddConstraint(int32_t variableIndex, TAbstrAlgoParameters* algo) override;
    int32_t MapPitchVariable(TVariableProperties& v, TPitchSource source) override;
    int32_t SnapPitch(int32_t pitch, TPitchSource source) override;
    int32_t MapVariable(TVariableProperties& v) override;
    float fMapVariable(TVariableProperties& v) override;
    int32_t GetTempo() override;
    void SetTempo(int32_t tempo) override;
    int32_t GetScaleDegreePitch(int32_t degree) override;
    int32_t SetDiatonicChord(int32_t degree, int32_t voices) override;
    void GetChordPitches(TPitchList& out) override;
    void GetScalePitches(TPitchList& out) override;
    void GetChordVoicing(int16_t pitch, TPitchList& out, int32_t a, int32_t b) override;

    const THarmonyState& Harmony() const { return HarmonyState; }

private:
    using TConstraintMap = std::multimap<int32_t, TAbstrAlgoParameters*>;

    // Runs the constraints of v's variable from the earliest added; 99 when
    // there is none.
    int ApplyConstraintChain(TVariableProperties& v);

    TAbstrFactory* Factory;
    TCompositionEngine* Engine;
    TAbstrDBConnect* DBConnection;
    int32_t TimeStep = 60;
    THarmonyState HarmonyState;
    std::vector<TAbstrAlgoParameters*> Controllers;
    TConstraintMap Constraints;
    TConstraintMap::iterator ConstraintCursor;
};
