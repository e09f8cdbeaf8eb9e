// The state block of the chord and scale tracks (version 500; version 400
// read): loop settings, data id, end time and the events, each its 22-byte
// record followed by its name. A block is outside input: it is read whole
// into a new list first, and only a block that fits replaces the events.
#include <memory>

#include "bytestream.h"
#include "chordparms.h"

namespace kvchords {

namespace {

// Owns events read so far until they are handed over.
struct TReadEvents {
    TChordEventList List;
    ~TReadEvents()
    {
        for (TCEChordEvent* e : List)
            kvFreeEvent(e);
    }
};

}  // namespace

int TChordParms::SaveToStream(unsigned char** buffer, int) const
{
    KVByteWriter w;
    w.WriteI32(kChordLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(GetDataID());
    auto lock = LockEvents();
    w.WriteI32(EndTime);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events)
        kvWriteChordEvent(w, *static_cast<const TCEChordEvent*>(e));
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// Another version leaves the track as it is; a block that ends before what
// it claims throws EStreamError and leaves it as it is too.
void TChordParms::LoadFromStream(unsigned char* buffer, int size)
{
    if (!buffer || size < 4)
        throw EStreamError("Chord track block is truncated: " + std::to_string(size) + " bytes");
    KVByteReader r(reinterpret_cast<const char*>(buffer), size);
    const int32_t version = r.ReadI32();
    if (version != kChordLayout && version != kChordLayout400)
        return;
    int16_t loopOn = LoopOn;
    int16_t loopCount = LoopCount;
    if (version == kChordLayout) {
        loopOn = int16_t(r.ReadI32());
        loopCount = int16_t(r.ReadI32());
    }
    const int32_t dataID = r.ReadI32();
    const int32_t endTime = r.ReadI32();
    const int32_t count = r.ReadCount(kvChordEventMinBytes);
    TReadEvents read;
    read.List.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        read.List.push_back(kvReadChordEvent(r));

    ClearEvents();
    LoopOn = loopOn;
    LoopCount = loopCount;
    SetDataID(dataID);
    EndTime = endTime;
    auto lock = LockEvents();
    Events.assign(read.List.begin(), read.List.end());
    read.List.clear();
}

}  // namespace kvchords
