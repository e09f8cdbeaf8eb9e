// The composition environment handed to every compose call, and the engine
// that runs composing. The engine is never deleted through its interface.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "abstrparameters.h"
#include "kvexport.h"
#include "variableproperties.h"

// Declares the two composition interfaces. The environment is what a compose call reads and sets:
// key, time step, metric weight, chord and scale pitches, tempo, and the controllers and
// constraints of each variable. The engine registers variables by name, holds algorithms, and
// composes either a whole tree or chosen parameter objects over a time range. The engine hands out
// its current environment through GetEnvironment, and both interfaces offer PushEnvironment and
// PopEnvironment. Progress reaches the main window as the Qt event types at the end of the file.
class TAbstrMusicObject;

using TPitchList = std::vector<int16_t>;

class KV_API TAbstrCompEnvironment {
public:
    // Backed by int8_t, so -1 fits as pmDefault. TAbstrParameters::CopyTMEvent takes a map of this
    // kind as a plain int8_t.
    enum TACEPitchMap : int8_t { pmDefault = -1, pmChord = 0, pmScale = 1, pmAll = 2 };

    virtual int8_t GetKeySignature() = 0;
    virtual int8_t GetTonality() = 0;
    virtual int8_t GetMode() = 0;
    virtual int32_t GetTimeStep() = 0;
    virtual float GetMetricWeight() = 0;
    virtual bool IsStrongBeat() = 0;
    virtual int32_t GetHarmonyTone(TACEPitchMap which, int8_t index) = 0;
    virtual void CollectHarmonyPitches(int16_t top, int16_t bottom, TACEPitchMap which,
                                       TPitchList& out) = 0;
    virtual TAbstrAlgoParameters* GetController(int32_t variableIndex) = 0;
    virtual TAbstrAlgoParameters* GetNextConstraint(TVariableProperties& v) = 0;
    virtual void PushEnvironment() = 0;
    virtual void PopEnvironment() = 0;
    virtual void RequestTime(int32_t time) = 0;
    virtual void SetKey(int8_t keySignature, int8_t tonality, int8_t mode) = 0;
    virtual void SetTimeStep(int32_t ticks) = 0;
    virtual void SetMetricWeight(float weight) = 0;
    virtual void SetMetricThreshold(float threshold) = 0;
    virtual void SetChordByID(int32_t chordID, int16_t root, int16_t bass, int32_t chordKey) = 0;
    virtual void SetChordPitches(int16_t bass, const TPitchList& pitches) = 0;
    virtual void SetScaleByID(int32_t scaleID, int16_t root, int32_t scaleKey) = 0;
    virtual void SetScalePitches(const TPitchList& pitches) = 0;
    virtual void SetController(int32_t variableIndex, TAbstrAlgoParameters* algo) = 0;
    virtual void AddConstraint(int32_t variableIndex, TAbstrAlgoParameters* algo) = 0;
    virtual int32_t MapPitchVariable(TVariableProperties& v, TPitchSource source) = 0;
    virtual int32_t SnapPitch(int32_t pitch, TPitchSource source) = 0;
    virtual int32_t MapVariable(TVariableProperties& v) = 0;
    virtual float fMapVariable(TVariableProperties& v) = 0;
    virtual int32_t GetTempo() = 0;
    virtual void SetTempo(int32_t tempo) = 0;
    virtual int32_t GetScaleDegreePitch(int32_t degree) = 0;
    virtual int32_t SetDiatonicChord(int32_t degree, int32_t voices) = 0;
    virtual void GetChordPitches(TPitchList& out) = 0;
    virtual void GetScalePitches(TPitchList& out) = 0;
    virtual void GetChordVoicing(int16_t pitch, TPitchList& out, int32_t a, int32_t b) = 0;
    // Public and virtual, unlike the engine's destructor, so an environment may be deleted through
    // this interface.
    virtual ~TAbstrCompEnvironment() = default;
};

class KV_API TAbstrCompositionEngine {
public:
    virtual int RegisterVariable(const QString& name) = 0;
    virtual int GetVariableCount() = 0;
    virtual const QString* GetVariableName(int index) = 0;
    virtual int FindVariable(const QString& name) = 0;
    virtual void AddAlgorithm(TAbstrAlgoParameters* algo) = 0;
    virtual void ComposeAll(TAbstrMusicObject* root, int start, int end, bool realTime) = 0;
    virtual void ComposeSelected(std::vector<TAbstrParameters*>& objects, int start, int end,
                                 bool realTime) = 0;
    virtual void PushEnvironment() = 0;
    virtual void PopEnvironment() = 0;
    virtual TAbstrCompEnvironment* GetEnvironment() = 0;
    virtual void Stop() = 0;
    virtual bool IsComposing(TAbstrMusicObject* obj) = 0;
    virtual void Reserved() = 0;

protected:
    // Protected and not virtual, so code that holds only a TAbstrCompositionEngine pointer cannot
    // delete it. The object is destroyed only through its own type.
    ~TAbstrCompositionEngine() = default;
};

// The engine's messages to the main window (Qt event types).
enum : int {
    // These four values run from 0x4564 (17764) to 0x4567 (17767), inside Qt's user event range
    // from QEvent::User (1000) to QEvent::MaxUser (65535).
    WM_COMPOSESTARTED = 0x4564,
    WM_COMPOSEPROGRESS = 0x4565,
    WM_COMPOSESTEP = 0x4566,
    WM_COMPOSEDONE = 0x4567,
};
