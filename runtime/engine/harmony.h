// The harmony part of the composition environment: key and mode, the current
// chord and scale with their pitch maps, and fitting pitches to them by pitch
// source and metric weight. The environment keeps one THarmonyState (saved
// and restored with it) and forwards its harmony operations here.
#pragma once

#include <cstdint>
#include <vector>

#include "abstrcompenv.h"
#include "variableproperties.h"

class TAbstrDBConnect;

struct THarmonyState {
    int8_t KeySignature = -1;  // key signature index 0-14, -1 unset
    int8_t Tonality = -1;      // 0 major, 1 minor, -1 unset
    int8_t Mode = -1;          // mode 0-6 of the key's scale, -1 unset
    float MetricWeight = 0;
    float MetricThreshold = 0;
    int16_t Bass = -1;         // pitch class of the chord's bass, -1 none
    TPitchList ScaleMap;       // pitch -> scale pitch
    TPitchList Scale;          // pitches of the current scale
    TPitchList ChordMap;       // pitch -> chord pitch; empty: no chord
    TPitchList Chord;          // pitches of the current chord
    int32_t ChordKey = 0;      // 0 none, -1 set by pitches
    int32_t ScaleKey = 0;      // 0 the key's default scale, -1 set by pitches

    bool IsStrongBeat() const { return MetricWeight >= MetricThreshold; }
};

namespace KVHarmony {

using TACEPitchMap = TAbstrCompEnvironment::TACEPitchMap;

// Resets the harmony for a new run.
void Reset(THarmonyState& h);

// Tonic pitch class (0 = C) of a key signature index in a tonality; 0 for an
// index outside 0-14 or a tonality other than 0 and 1.
int32_t KeyTonic(int8_t keySignature, int8_t tonality);

void SetKey(THarmonyState& h, int8_t keySignature, int8_t tonality, int8_t mode);
int32_t GetHarmonyTone(THarmonyState& h, TACEPitchMap which, int8_t index);
void CollectHarmonyPitches(THarmonyState& h, int16_t top, int16_t bottom, TACEPitchMap which,
                           TPitchList& out);
void SetChordByID(THarmonyState& h, TAbstrDBConnect* db, int32_t chordID, int16_t root, int16_t bass,
                  int32_t chordKey);
void SetChordPitches(THarmonyState& h, int16_t bass, const TPitchList& pitches);
void SetScaleByID(THarmonyState& h, TAbstrDBConnect* db, int32_t scaleID, int16_t root, int32_t scaleKey);
void SetScalePitches(THarmonyState& h, const TPitchList& pitches);
// Maps the variable through the environment (env.MapVariable) and fits the
// result to the harmony by the source.
int32_t MapPitchVariable(THarmonyState& h, TAbstrCompEnvironment& env, TVariableProperties& v,
                         TPitchSource source);
// The pitch fitted by the source; std::out_of_range for a pitch the chosen
// map has no entry for (below 0 or past its end).
int32_t SnapPitch(THarmonyState& h, int32_t pitch, TPitchSource source);
int32_t GetScaleDegreePitch(THarmonyState& h, int32_t degree);
int32_t SetDiatonicChord(THarmonyState& h, int32_t degree, int32_t voices);
void GetChordPitches(THarmonyState& h, TPitchList& out);
void GetScalePitches(THarmonyState& h, TPitchList& out);
void GetChordVoicing(THarmonyState& h, int16_t pitch, TPitchList& out, int32_t a, int32_t b);

}  // namespace KVHarmony
