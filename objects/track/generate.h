// The note track's composing: what a run does to the notes in each mode, and
// the note generator that turns the control variables into a step's note or
// chord. The operations are TTrackParms members (declared with the track);
// this unit adds the command bits that algorithms and the track exchange and
// the pure pieces of the generator, which the tests check on their own.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace kvtrack {

struct TMusicEvent;

// The arpeggio command: bits of the "Voice Count" record's flag word, set for
// one step by the algorithm that controls the variable (and by the track's
// own "Arpeggiate" items), read and cleared by RealizeChord.
enum : uint32_t {
    acOffsetMask = 0x000000FFu,  // lo: ticks between note starts (percent with acPercent)
    acLengthMask = 0x0000FF00u,  // hi: percent of the main note's duration
    acAutomatic = 1u << 23,      // offset = duration / notes, every note one offset long
    acOverlap = 1u << 24,        // the arpeggio never lengthens the step
    acLeadIn = 1u << 25,
    acPercent = 1u << 26,
    acFit = 1u << 27,            // the arpeggio ends where the main note ends
    acForward = 1u << 28,
    acBackward = 1u << 29,
    // The track's own commands: spread evenly over the main note.
    acTrackForward = acForward | acFit | acAutomatic,
    acTrackBackward = acBackward | acFit | acAutomatic,
    // What survives a step: the engine's bits 30 and 31 and bits 16 to 23.
    acKeptAfterStep = 0xC0FF0000u,
};

// The "Chordal Intervals" contract: bit 29 of the record's flags makes the
// value an absolute pitch; this value adds no voice.
constexpr uint32_t kAbsolutePitchFlag = 1u << 29;
constexpr int32_t kNoVoice = 2147483647;

// The most voices a step asks for: the "Voice Count" variable's maximum. A
// controller's larger value would only make the same voice over and over.
constexpr int kMostVoices = 25;

// The rhythm string as step counts: "R" or "r" is a rest (-1), a digit 1 to 9
// its value, any character above "9" its code minus that of "0"; "0", blanks,
// characters below "0" and those of 128 and above add nothing.
std::vector<int16_t> ParseRhythm(const QString& text);

// The chord a step's pitches make, lowest tone moved into 0..11 (remainder of
// signed division) and the intervals kept.
std::vector<int16_t> ChordFromPitches(const std::vector<int16_t>& pitches);

// The pitch range treatment of one pitch against [low, high].
enum class TRangeRule { Extend, Transpose, Wrap, Delete };
// Sets `pitch` to where the rule puts it; false when the rule drops it. The
// octave steps are counted, not looped, so a damaged range cannot hang.
bool FitToRange(TRangeRule rule, int low, int high, int16_t& pitch);

}  // namespace kvtrack
