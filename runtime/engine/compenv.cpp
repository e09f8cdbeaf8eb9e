/*
 * Implements the environment that the engine passes to algorithms and music objects during a run.
 * Harmony calls forward to KVHarmony functions on the owned HarmonyState, and push, pop and time
 * requests go to the engine when there is one. A control variable is mapped in two stages:
 * ApplyConstraintChain runs the step's first constraint for that variable, and only a nonzero
 * result lets the variable's controller pick a value inside a window around the current one. The
 * constraints sit in a multimap keyed by variable index, with one cursor that ApplyConstraintChain
 * places and GetNextConstraint walks.
 */
#include "compenv.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "abstrfactory.h"
#include "compositionengine.h"
#include "kvclamp.h"

namespace {

// The tempo belongs to the library, not to an environment: saving and
// restoring an environment leaves it alone.
std::atomic<int32_t> moduleTempo{0};

// ApplyConstraintChain's result when the variable has no constraint; being nonzero, it sends
// MapVariable and fMapVariable on to the controller.
constexpr int kNoConstraint = 99;
constexpr uint32_t kJustReset = vfJustReset;

}  // namespace

// Fetches the database connection at once when there is a factory; Reset tries again if it is
// still missing.
TCompEnvironment::TCompEnvironment(TAbstrFactory* factory, TCompositionEngine* engine)
    : Factory(factory),
      Engine(engine),
      DBConnection(factory ? factory->GetDataDBConnection() : nullptr)
{
    Controllers.reserve(130);
    HarmonyState.ScaleMap.reserve(130);
    HarmonyState.ChordMap.reserve(130);
    HarmonyState.Scale.reserve(36);
    HarmonyState.Chord.reserve(36);
    // Starting at end makes GetNextConstraint return null before any chain has run.
    ConstraintCursor = Constraints.end();
}

TCompEnvironment::~TCompEnvironment() = default;

void TCompEnvironment::Reset()
{
    // The connection may have been registered after the engine was built.
    if (!DBConnection && Factory)
        DBConnection = Factory->GetDataDBConnection();
    // The tempo is module-wide, so this zeroes it for every environment, the engine's saved ones
    // included.
    moduleTempo = 0;
    TimeStep = 60;
    // A fresh state drops any key, chord and scale before KVHarmony::Reset sets its defaults.
    HarmonyState = THarmonyState();
    KVHarmony::Reset(HarmonyState);
    // One null controller slot per registered variable; a negative count gives none, and with no
    // engine the list is empty, so GetController then throws for any index.
    Controllers.assign(size_t(std::max(0, Engine ? Engine->GetVariableCount() : 0)), nullptr);
    ClearConstraints();
}

void TCompEnvironment::Assign(const TCompEnvironment& other)
{
    if (&other == this)
        return;
    TimeStep = other.TimeStep;
    HarmonyState = other.HarmonyState;
    Controllers = other.Controllers;
    Constraints = other.Constraints;
    // The copied cursor would still point into the other environment's map, so it restarts at this
    // map's end.
    ConstraintCursor = Constraints.end();
}

void TCompEnvironment::ClearConstraints()
{
    Constraints.clear();
    // Clearing invalidates the old cursor, so it is moved to the new end.
    ConstraintCursor = Constraints.end();
}

int8_t TCompEnvironment::GetKeySignature() { return HarmonyState.KeySignature; }
int8_t TCompEnvironment::GetTonality() { return HarmonyState.Tonality; }
int8_t TCompEnvironment::GetMode() { return HarmonyState.Mode; }
int32_t TCompEnvironment::GetTimeStep() { return TimeStep; }
float TCompEnvironment::GetMetricWeight() { return HarmonyState.MetricWeight; }
bool TCompEnvironment::IsStrongBeat() { return HarmonyState.IsStrongBeat(); }
void TCompEnvironment::SetTimeStep(int32_t ticks) { TimeStep = ticks; }
void TCompEnvironment::SetMetricWeight(float weight) { HarmonyState.MetricWeight = weight; }
void TCompEnvironment::SetMetricThreshold(float threshold) { HarmonyState.MetricThreshold = threshold; }
int32_t TCompEnvironment::GetTempo() { return moduleTempo; }
void TCompEnvironment::SetTempo(int32_t tempo) { moduleTempo = tempo; }

void TCompEnvironment::PushEnvironment()
{
    if (Engine)
        Engine->PushEnvironment();
}

void TCompEnvironment::PopEnvironment()
{
    if (Engine)
        Engine->PopEnvironment();
}

void TCompEnvironment::RequestTime(int32_t time)
{
    if (Engine)
        Engine->RequestTime(time);
}

TAbstrAlgoParameters* TCompEnvironment::GetController(int32_t variableIndex)
{
    return Controllers.at(size_t(variableIndex));  // out_of_range for a negative index too
}

void TCompEnvironment::SetController(int32_t variableIndex, TAbstrAlgoParameters* algo)
{
    if (variableIndex >= 0 && size_t(variableIndex) < Controllers.size())
        Controllers[size_t(variableIndex)] = algo;
}

void TCompEnvironment::AddConstraint(int32_t variableIndex, TAbstrAlgoParameters* algo)
{
    // A multimap inserts an equal key after those already present.
    Constraints.emplace(variableIndex, algo);
}

// Steps the cursor that ApplyConstraintChain placed and returns the next constraint of v's
// variable, or null. Example: with entries 3:A, 3:B, 5:C for variable 3, the first call returns B,
// the second lands on C, whose key differs, and returns null.
TAbstrAlgoParameters* TCompEnvironment::GetNextConstraint(TVariableProperties& v)
{
    if (ConstraintCursor == Constraints.end())
        return nullptr;
    ++ConstraintCursor;
    if (ConstraintCursor == Constraints.end() || ConstraintCursor->first != v.VariableIndex)
        return nullptr;
    return ConstraintCursor->second;
}

int TCompEnvironment::ApplyConstraintChain(TVariableProperties& v)
{
    ConstraintCursor = Constraints.lower_bound(v.VariableIndex);  // the earliest added of the key
    // No constraint for this variable: the cursor goes to end so GetNextConstraint returns null.
    if (ConstraintCursor == Constraints.end() || ConstraintCursor->first != v.VariableIndex) {
        ConstraintCursor = Constraints.end();
        return kNoConstraint;
    }
    // Only the first constraint is called here; its result becomes the chain's result.
    return ConstraintCursor->second->ApplyConstraints(*this, v);
}

int32_t TCompEnvironment::MapVariable(TVariableProperties& v)
{
    // A result of 0 leaves v.Value as the constraint set it, skips the controller and keeps the
    // reset flag.
    if (ApplyConstraintChain(v) == 0)
        return v.Value;
    TAbstrAlgoParameters* controller = Controllers.at(size_t(v.VariableIndex));
    if (controller) {
        // The change limit is a share of the range; the arithmetic is wide so
        // that extreme ranges narrow instead of wrapping.
        const int64_t d = (int64_t(v.High) - v.Low) * v.ChangeLimit / 100;
        // Example: Low 0, High 100, ChangeLimit 10 give d 10; Value 50 narrows the range to
        // 40..60, Value 95 to 85..100, since the window never leaves the original range.
        const int32_t high = v.High, low = v.Low, value = v.Value;
        v.High = kvClampToInt32(std::min<int64_t>(v.High, int64_t(v.Value) + d));
        v.Low = kvClampToInt32(std::max<int64_t>(v.Low, int64_t(v.Value) - d));
        // The controller sees only the narrowed range; the original one is restored afterwards and
        // PreviousValue keeps the value from before mapping.
        v.Value = controller->Map(*this, v);
        v.High = high;
        v.Low = low;
        v.PreviousValue = value;
    } else {
        v.Value = v.SetStart;
    }
    v.Flags &= ~kJustReset;
    return v.Value;
}

// Same two stages as MapVariable, but the fields are read with kvFieldAsFloat and the window is
// worked out in float; the saved raw fields are put back exactly. Example: Low 0.0, High 1.0,
// ChangeLimit 50 give d 0.5, so Value 0.8 maps within 0.3..1.0.
float TCompEnvironment::fMapVariable(TVariableProperties& v)
{
    if (ApplyConstraintChain(v) == 0)
        return kvFieldAsFloat(v.Value);
    TAbstrAlgoParameters* controller = Controllers.at(size_t(v.VariableIndex));
    if (controller) {
        const float high = kvFieldAsFloat(v.High), low = kvFieldAsFloat(v.Low);
        const float value = kvFieldAsFloat(v.Value);
        const float d = (high - low) * kvFieldAsFloat(v.ChangeLimit) * 0.01f;
        const int32_t savedHigh = v.High, savedLow = v.Low, savedValue = v.Value;
        v.High = kvFloatAsField(std::min(high, value + d));
        v.Low = kvFloatAsField(std::max(low, value - d));
        v.Value = kvFloatAsField(controller->fMap(*this, v));
        v.High = savedHigh;
        v.Low = savedLow;
        v.PreviousValue = savedValue;
    } else {
        v.Value = v.SetStart;
    }
    v.Flags &= ~kJustReset;
    return kvFieldAsFloat(v.Value);
}

int32_t TCompEnvironment::GetHarmonyTone(TACEPitchMap which, int8_t index)
{
    return KVHarmony::GetHarmonyTone(HarmonyState, which, index);
}

void TCompEnvironment::CollectHarmonyPitches(int16_t top, int16_t bottom, TACEPitchMap which,
                                             TPitchList& out)
{
    KVHarmony::CollectHarmonyPitches(HarmonyState, top, bottom, which, out);
}

void TCompEnvironment::SetKey(int8_t keySignature, int8_t tonality, int8_t mode)
{
    KVHarmony::SetKey(HarmonyState, keySignature, tonality, mode);
}

// The ID-based setters are the ones that use the database connection fetched by the constructor or
// Reset.
void TCompEnvironment::SetChordByID(int32_t chordID, int16_t root, int16_t bass, int32_t chordKey)
{
    KVHarmony::SetChordByID(HarmonyState, DBConnection, chordID, root, bass, chordKey);
}

void TCompEnvironment::SetChordPitches(int16_t bass, const TPitchList& pitches)
{
    KVHarmony::SetChordPitches(HarmonyState, bass, pitches);
}

void TCompEnvironment::SetScaleByID(int32_t scaleID, int16_t root, int32_t scaleKey)
{
    KVHarmony::SetScaleByID(HarmonyState, DBConnection, scaleID, root, scaleKey);
}

void TCompEnvironment::SetScalePitches(const TPitchList& pitches)
{
    KVHarmony::SetScalePitches(HarmonyState, pitches);
}

int32_t TCompEnvironment::MapPitchVariable(TVariableProperties& v, TPitchSource source)
{
    return KVHarmony::MapPitchVariable(HarmonyState, *this, v, source);
}

int32_t TCompEnvironment::SnapPitch(int32_t pitch, TPitchSource source)
{
    return KVHarmony::SnapPitch(HarmonyState, pitch, source);
}

int32_t TCompEnvironment::GetScaleDegreePitch(int32_t degree)
{
    return KVHarmony::GetScaleDegreePitch(HarmonyState, degree);
}

int32_t TCompEnvironment::SetDiatonicChord(int32_t degree, int32_t voices)
{
    return KVHarmony::SetDiatonicChord(HarmonyState, degree, voices);
}

void TCompEnvironment::GetChordPitches(TPitchList& out)
{
    KVHarmony::GetChordPitches(HarmonyState, out);
}

void TCompEnvironment::GetScalePitches(TPitchList& out)
{
    KVHarmony::GetScalePitches(HarmonyState, out);
}

void TCompEnvironment::GetChordVoicing(int16_t pitch, TPitchList& out, int32_t a, int32_t b)
{
    KVHarmony::GetChordVoicing(HarmonyState, pitch, out, a, b);
}
