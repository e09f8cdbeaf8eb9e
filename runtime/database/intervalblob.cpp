/*
 * Holds a set of intervals from 0 to 127 semitones above a root as two 64-bit masks, bits 0 to 63
 * in the low mask and 64 to 127 in the high one. WriteIntervalBlob stores the set as three 16-bit
 * words followed by the two masks, and ReadIntervalBlob reads back only blobs of exactly that
 * length. IntervalSetPitches turns a set into ascending pitches.
 */
#include "intervalblob.h"

#include "bytestream.h"

bool TIntervalSet::Contains(int interval) const
{
    if (interval < 0 || interval > 127)
        return false;
    // Intervals from 64 up are found in the high mask at interval - 64. For example, 70 is bit 6
    // of HighMask.
    return interval < 64 ? (LowMask >> interval) & 1 : (HighMask >> (interval - 64)) & 1;
}

void TIntervalSet::Add(int interval)
{
    if (interval < 0 || interval > 127)
        return;
    if (interval < 64)
        LowMask |= uint64_t(1) << interval;
    else
        HighMask |= uint64_t(1) << (interval - 64);
}

TIntervalSet MakeIntervalSet(std::initializer_list<int> intervals)
{
    TIntervalSet set;
    for (int i : intervals)
        set.Add(i);
    return set;
}

namespace {

// Writes the low 32 bits first and then the high 32 bits; readU64 puts them back together in the
// same order.
void writeU64(KVByteWriter& w, uint64_t v)
{
    w.WriteU32(uint32_t(v));
    w.WriteU32(uint32_t(v >> 32));
}

uint64_t readU64(KVByteReader& r)
{
    const uint64_t low = r.ReadU32();
    return low | (uint64_t(r.ReadU32()) << 32);
}

}  // namespace

QByteArray WriteIntervalBlob(const TIntervalSet& set)
{
    KVByteWriter w;
    w.WriteI16(IntervalBlobVersion);
    w.WriteI16(set.HeaderWord);
    w.WriteI16(0);
    writeU64(w, set.LowMask);
    writeU64(w, set.HighMask);
    return w.Data();
}

TBlobRead ReadIntervalBlob(const QByteArray& blob, TIntervalSet& set)
{
    if (blob.isEmpty())
        return TBlobRead::Empty;
    // Three 16-bit words plus two 8-byte masks make 22 bytes. Any other non-zero length is
    // rejected before reading, so the reads below never run past the end.
    if (blob.size() != IntervalBlobSize)
        return TBlobRead::Damaged;
    KVByteReader r(blob);
    r.ReadI16();  // layout version: readers skip it
    const int16_t header = r.ReadI16();
    // The third word is always written as 0 and is ignored here.
    r.ReadI16();
    const uint64_t low = readU64(r);
    const uint64_t high = readU64(r);
    // The set changes only after every read has succeeded, and all three fields are replaced
    // together.
    set.HeaderWord = header;
    set.LowMask = low;
    set.HighMask = high;
    return TBlobRead::Read;
}

void IntervalSetPitches(const TIntervalSet& set, int16_t root, TPitchList& pitches)
{
    pitches.clear();
    // The low mask is walked before the high one, so pitches come out ascending. For example, root
    // 60 with {0, 4, 7} gives 60, 64, 67.
    for (int i = 0; i < 64; ++i)
        if ((set.LowMask >> i) & 1)
            pitches.push_back(int16_t(root + i));
    for (int i = 0; i < 64; ++i)
        if ((set.HighMask >> i) & 1)
            pitches.push_back(int16_t(root + 64 + i));
}
