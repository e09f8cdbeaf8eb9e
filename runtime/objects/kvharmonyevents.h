// What the chord and scale progression kinds share: the chord or scale type
// entry of their events with its block record, weighted lists of small
// indexes in blocks, their own variable records, the beat rule of a change
// and the root moves of root cycles.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "abstrcompenv.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "variableproperties.h"

// A chord or scale type picked from the database: its name and its
// intervals, semitones above the root. A blank entry has neither.
struct TFVChord {
    QString Name;
    std::vector<uint8_t> Intervals;
};

// The entries a block holds per event, for weighted lists and types alike.
constexpr int kvHarmonyEntries = 8;

// Count (int16), reserved (int16), the interval bytes, the name.
inline void kvWriteFVChord(KVByteWriter& w, const TFVChord& c)
{
    w.WriteI16(int16_t(c.Intervals.size()));
    w.WriteI16(0);
    for (uint8_t i : c.Intervals)
        w.WriteU8(i);
    kvWriteBlockText(w, c.Name);
}

inline TFVChord kvReadFVChord(KVByteReader& r)
{
    TFVChord c;
    const int16_t count = r.ReadI16();
    r.Skip(2);
    if (count < 0)
        throw EStreamError("a chord of " + std::to_string(count) + " intervals");
    const QByteArray intervals = r.ReadBytes(count);
    c.Intervals.assign(intervals.begin(), intervals.end());
    c.Name = kvReadBlockText(r);
    return c;
}

// A weighted list: its length (int32) and one byte per entry.
inline void kvWriteByteList(KVByteWriter& w, const std::vector<uint8_t>& list)
{
    w.WriteI32(int32_t(list.size()));
    for (uint8_t v : list)
        w.WriteU8(v);
}

inline std::vector<uint8_t> kvReadByteList(KVByteReader& r)
{
    const QByteArray bytes = r.ReadBytes(r.ReadCount(1));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The count word before an event's type or cadence entries: at most 8.
inline int kvReadEntryCount(KVByteReader& r)
{
    const int32_t n = r.ReadI32();
    if (n < 0 || n > kvHarmonyEntries)
        throw EStreamError(std::to_string(n) + " entries where an event holds at most 8");
    return n;
}

// An own variable record: Flags 0x10000, Step 1, change limit 100.
inline TVariablePropertiesEx* kvNewOwnVariable(int32_t maximum, int32_t minimum, int32_t low, int32_t start)
{
    auto* v = new TVariablePropertiesEx;
    v->Flags = 0x10000;
    v->Step = 1;
    v->ChangeLimit = v->SetChangeLimit = v->DefaultChangeLimit = 100;
    v->Maximum = maximum;
    v->Minimum = minimum;
    v->DefaultLow = low;
    v->DefaultStart = start;
    return v;
}

// Beat mode 0 changes on any beat, 1 on weak beats, 2 and above on strong
// beats.
inline bool kvBeatAllows(TAbstrCompEnvironment& env, int16_t beatMode)
{
    if (beatMode <= 0)
        return true;
    return beatMode == 1 ? !env.IsStrongBeat() : env.IsStrongBeat();
}

// A root degree moved by `step` in root cycles (1 keeps it); above 7 it is
// taken modulo 7.
inline int16_t kvCycleRoot(int16_t root, int step)
{
    int r = root + step - 1;
    if (r > 7)
        r %= 7;
    return int16_t(r);
}
