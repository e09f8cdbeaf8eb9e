// The chord event that the chord and scale tracks and the database's stored
// progressions share, with its 22-byte record and the name that follows it
// in state blocks and progression data.
//
// Holders that do not know the kind (the undo buffer, the clipboard) free a
// copy with kvFreeEvent, which releases one plain allocation. So the record
// is plain: the pitch lists are fixed arrays with their counts, and the name
// lives in the same allocation right behind the record. An event is made
// by the functions below, which leave room for a name of kvChordNameReserve
// bytes at least, so that an edited event usually keeps its record (a view
// that holds the event's address keeps a valid one).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "abstrparameters.h"
#include "kvexport.h"

class KVByteReader;
class KVByteWriter;

using TPitchList = std::vector<int16_t>;

struct TCEChordEvent : TMEvent {
    // Intervals run 0..127 above the root, so no chord or scale has more.
    static constexpr int MaxPitches = 128;
    // Time, Duration, ChordID, ScaleID, ScaleRoot, ChordRoot, AltBass.
    static constexpr int RecordSize = 22;

    int32_t ChordID = 0;
    int32_t ScaleID = -1;    // <= 0: no scale
    int16_t ScaleRoot = -1;  // pitch class, -1 none
    int16_t ChordRoot = 0;
    int16_t AltBass = -1;    // pitch class, -1 none
    int16_t ChordPitchCount = 0;
    int16_t ChordPitches[MaxPitches] = {};
    int16_t ScalePitchCount = 0;
    int16_t ScalePitches[MaxPitches] = {};
    int32_t NameLength = 0;    // bytes of the name behind the record, no zero byte
    int32_t NameCapacity = 0;  // bytes the allocation holds for a name

    QString Name() const;
    QByteArray NameBytes() const;
    TPitchList ChordPitchList() const;
    TPitchList ScalePitchList() const;
    // Pitches past MaxPitches are dropped (the database gives no more).
    void SetChordPitches(const TPitchList& pitches);
    void SetScalePitches(const TPitchList& pitches);
};

static_assert(std::is_trivially_destructible_v<TCEChordEvent>,
              "kvFreeEvent releases a chord event without running a destructor");

using TChordEventList = std::vector<TCEChordEvent*>;

// A new event with the fields (pitch lists included) of `fields` and the
// name; the name is kept as its Latin-1 bytes up to a first zero byte.
KV_API TCEChordEvent* kvNewChordEvent(const TCEChordEvent& fields, const QString& name);
KV_API TCEChordEvent* kvNewChordEventBytes(const TCEChordEvent& fields, const QByteArray& name);
// A full copy: every field, both pitch lists and the name.
KV_API TCEChordEvent* kvCopyChordEvent(const TCEChordEvent& event);
// Gives the event a new name in its own record when the name fits, else
// replaces it by a renamed copy and frees the old one.
KV_API void kvRenameChordEvent(TCEChordEvent*& event, const QString& name);
// Writes every field and the name of `from` into `to`'s own record; false,
// and `to` unchanged, when the name does not fit there.
KV_API bool kvAssignChordEvent(TCEChordEvent& to, const TCEChordEvent& from);
constexpr int kvChordNameReserve = 63;

// The 22-byte record, then a 32-bit L = name length + 1, the name and a zero
// byte.
KV_API void kvWriteChordEvent(KVByteWriter& out, const TCEChordEvent& event);
// Reads what kvWriteChordEvent writes into a new event with empty pitch
// lists; L is checked against the bytes left (L <= 0: no name). Throws
// EStreamError on a block that ends too early.
KV_API TCEChordEvent* kvReadChordEvent(KVByteReader& in);
// The smallest number of bytes one written event takes.
constexpr int kvChordEventMinBytes = TCEChordEvent::RecordSize + 4;
