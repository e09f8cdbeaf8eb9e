// The stored form of a scale or chord: a set of intervals 0 to 127 above a
// root as two 64-bit masks in a 22-byte blob, and the pitches it gives.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>

#include "abstrdbconnect.h"

struct TIntervalSet {
    uint64_t LowMask = 0;   // bit i: the interval of i semitones
    uint64_t HighMask = 0;  // bit i: the interval of 64 + i semitones
    int16_t HeaderWord = 1;

    bool Contains(int interval) const;
    void Add(int interval);  // intervals outside 0-127 are ignored
};

const int IntervalBlobVersion = 500;
const int IntervalBlobSize = 22;
// A blob longer than this cannot be an interval set; readers do not fetch it.
const int LargestIntervalBlob = 64;

TIntervalSet MakeIntervalSet(std::initializer_list<int> intervals);
QByteArray WriteIntervalBlob(const TIntervalSet& set);

enum class TBlobRead { Read, Empty, Damaged };
// An empty blob is a record without data; any length but 0 and 22 is damage.
TBlobRead ReadIntervalBlob(const QByteArray& blob, TIntervalSet& set);

// Root plus every interval, ascending; the sums are 16-bit, never clamped.
void IntervalSetPitches(const TIntervalSet& set, int16_t root, TPitchList& pitches);
