// The stored forms of the cadence, melodic-group, theme and progression
// records, read and written without a window, so that the windows, the
// command-line tool and the tests share one reading. Every reader checks
// its counts against the bytes: a damaged blob reads nothing and leaves
// what it was to fill as it was.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "intervalblob.h"

// Cadences: int16 version 501, int16 N, N times (int32 mask, int32 duration).
const int CadenceBlobVersion = 501;
struct TCadenceChords {
    std::vector<int32_t> Masks;
    std::vector<int32_t> Durations;  // as long as Masks
};
// Writes one pair per mask; a mask without a duration gets 1.
QByteArray WriteCadenceBlob(const TCadenceChords& chords);
// Read: the chords (none for another version, whose number goes to
// `version`); Empty: no data; Damaged: fewer bytes than the count says.
TBlobRead ReadCadenceBlob(const QByteArray& blob, TCadenceChords& chords, int* version = nullptr);
// What the record of a cadence holds at most: 65535 chords.
const qint64 LargestCadenceBlob = 4 + 8 * qint64(65535);

// Melodic groups: int32 L, int32 R, int32 level of the first step, L step
// words (no version word). L and R run 2 to 24.
const int GroupMinSize = 2;
const int GroupMaxSize = 24;
struct TGroupPattern {
    int32_t Range = 4;       // R, the number of pitch levels
    int32_t FirstLevel = 1;  // 1 is the top level
    std::vector<int32_t> Steps;
};
QByteArray WriteGroupBlob(const TGroupPattern& group);
// Damaged: L or R outside 2..24, or fewer words than L.
TBlobRead ReadGroupBlob(const QByteArray& blob, TGroupPattern& group);
const qint64 LargestGroupBlob = 12 + 4 * GroupMaxSize;

// A one-step note at pitch value 0, duration value 1, starting and ending.
int32_t DefaultStepWord();
// Gives every step of each note (the steps up to one with gsNoteEnd) the
// note's attributes: gsFirstNote for the first note, gsStepDown and the
// pitch value for its distance in levels from the previous note, and its
// length in steps as the duration value. `levels` is as long as `steps`.
void ComputeStepWords(std::vector<int32_t>& steps, const std::vector<int32_t>& levels);
// The level of every step from the first step's level and the words.
std::vector<int32_t> RebuildStepLevels(const std::vector<int32_t>& steps, int32_t firstLevel);

// Progressions: int32 version 500, int32 N, N chord records (22 bytes, int32
// L, the name and a byte 0).
const int ProgressionBlobVersion = 500;
struct TCEChordEvent;
using TChordEventList = std::vector<TCEChordEvent*>;
QByteArray WriteProgressionBlob(const TChordEventList& chords);
// Read: the chords appended to `chords` (any version word is accepted);
// Empty: nothing added; Damaged: a count or a name past the end, and
// nothing added.
TBlobRead ReadProgressionBlob(const QByteArray& blob, TChordEventList& chords);
const qint64 LargestProgressionBlob = qint64(64) << 20;

// The texts of a stored progression's list columns, from the composition's
// "TicksPerBeat" and "BeatsPerMeasure", and its "KeySignature".
QString TimeSigText(int ticksPerBeat, int beatsPerMeasure);
QString KeySigText(int keySignature);

// Themes: int32 500, int32 0, int32 key signature, int32 base duration,
// int32 T, then T blocks of int32 M and M 12-byte notes.
const int ThemeBlobVersion = 500;
struct TThemeNote {
    int32_t Time = 0;
    int32_t Duration = 0;
    uint8_t Status = 0;  // the track's position in the builder's list
    uint8_t Note = 0;
    uint8_t Velocity = 0;
    uint8_t Articulation = 0;
};
struct TTheme {
    int32_t KeySignature = 0;
    int32_t BaseDuration = 0;
    std::vector<std::vector<TThemeNote>> Tracks;
};
QByteArray WriteThemeBlob(const TTheme& theme);
TBlobRead ReadThemeBlob(const QByteArray& blob, TTheme& theme);
const qint64 LargestThemeBlob = qint64(256) << 20;

// Chords as text, for the command-line tool: one chord per ";"-separated
// item, its fields "Time,Duration,ChordID,ScaleID,ScaleRoot,ChordRoot,
// AltBass,Name" (the name is the rest of the item, commas and all).
QString ChordsText(const TChordEventList& chords);
// New chords appended to `chords`; false, with the item in `error` and
// nothing added, when an item is not of that form.
bool ParseChordsText(const QString& text, TChordEventList& chords, QString& error);
