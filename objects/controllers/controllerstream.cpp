// The controller track's state block: written in layout 500, read in 500
// and 406. A block is outside input: it is parsed and checked whole before
// the track changes, and a damaged one is refused with a clear error.
#include <memory>
#include <string>
#include <vector>

#include "bytestream.h"
#include "controllerparms.h"

namespace kvcontrollers {

namespace {

constexpr int kEventBytes = 12;

void writeLane(KVByteWriter& w, const TLaneRecord& v)
{
    w.WriteI32(0);  // the writer's object reference, which no reader uses
    w.WriteI32(v.VariableIndex);
    w.WriteU32(v.Flags);
    for (int32_t field : {v.Maximum, v.Minimum, v.High, v.Low, v.Value, v.PreviousValue, v.ChangeLimit, v.Step,
                          v.SetHigh, v.SetLow, v.SetStart, v.SetChangeLimit, v.Reserved1, v.Reserved2,
                          v.DefaultHigh, v.DefaultLow, v.DefaultStart, v.DefaultChangeLimit, v.NextTime,
                          v.ControllerIndex})
        w.WriteI32(field);
    w.WriteI16(v.Quanta);
    w.WriteI16(v.Density);
    w.WriteU8(v.StatusByte);
    w.WriteU8(v.Channel);
    w.WriteU8(v.ControllerNumber);
    w.WriteU8(v.Padding);
}

TLaneRecord readLane(KVByteReader& r)
{
    TLaneRecord v;
    r.ReadU32();  // the writer's object reference
    v.VariableIndex = r.ReadI32();
    v.Flags = r.ReadU32();
    for (int32_t* field : {&v.Maximum, &v.Minimum, &v.High, &v.Low, &v.Value, &v.PreviousValue, &v.ChangeLimit,
                           &v.Step, &v.SetHigh, &v.SetLow, &v.SetStart, &v.SetChangeLimit, &v.Reserved1,
                           &v.Reserved2, &v.DefaultHigh, &v.DefaultLow, &v.DefaultStart, &v.DefaultChangeLimit,
                           &v.NextTime, &v.ControllerIndex})
        *field = r.ReadI32();
    v.Quanta = r.ReadI16();
    v.Density = r.ReadI16();
    v.StatusByte = r.ReadU8();
    v.Channel = r.ReadU8();
    v.ControllerNumber = r.ReadU8();
    v.Padding = r.ReadU8();
    // A lane of no grid would hold a run at one time.
    if (v.Quanta < kMinQuanta)
        v.Quanta = kMinQuanta;
    return v;
}

}  // namespace

// Saving resets every lane from its defaults and due at 0, as the layout
// keeps the user's settings in the defaults.
int TTrackParms::SaveToStream(unsigned char** buffer, int) const
{
    auto settings = LockSettings();
    ResetLanes(0);
    KVByteWriter w;
    w.WriteI32(kControllerLayout);
    w.WriteI32(int8_t(CompositionMode));
    w.WriteI32(SeedValue);
    w.WriteI32(0);
    w.WriteI32(kLaneCount);
    for (int i = 0; i < kLaneCount; ++i)
        writeLane(w, *Lane(i));
    {
        auto lock = LockEvents();
        w.WriteI32(int32_t(Events.size()));
        for (const TMusicEvent* e : Events) {
            w.WriteI32(e->Time);
            w.WriteI32(e->Duration);
            w.WriteU8(e->Status);
            w.WriteU8(e->Data1);
            w.WriteU8(e->Data2);
            w.WriteU8(e->Reserved);
        }
    }
    kvWriteInstrumentPart(w, Instrument);
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// Another layout leaves the track as it is; so does a damaged one, which
// throws EStreamError.
void TTrackParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    int32_t version = 0;
    uint8_t mode = 0;
    int32_t seed = 0;
    std::vector<TLaneRecord> lanes;
    std::vector<TMusicEvent> events;
    TKVInstrumentPart part;
    try {
        version = r.ReadI32();
        if (version != kControllerLayout && version != kControllerLayout406)
            return;
        mode = uint8_t(r.ReadU32());
        if (version == kControllerLayout) {
            seed = r.ReadI32();
            r.Skip(4);
        }
        const int32_t laneCount = r.ReadCount(kLaneBytes);
        if (laneCount != kLaneCount)
            throw EStreamError("a controller track has eight lanes, the block " + std::to_string(laneCount));
        for (int i = 0; i < kLaneCount; ++i)
            lanes.push_back(readLane(r));
        const int32_t count = r.ReadCount(kEventBytes);
        events.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) {
            TMusicEvent e;
            e.Time = r.ReadI32();
            e.Duration = r.ReadI32();
            e.Status = r.ReadU8();
            e.Data1 = r.ReadU8();
            e.Data2 = r.ReadU8();
            e.Reserved = r.ReadU8();
            events.push_back(e);
        }
        kvReadInstrumentPart(r, part);
    } catch (const EStreamError& e) {
        throw EStreamError("The controller track's state block (layout " + std::to_string(version) +
                           ") is damaged and was not read: " + e.what());
    }

    std::unique_ptr<TAbstrInstrument> replacement(kvInstrumentForPart(part, Instrument, d_factory));
    {
        auto settings = LockSettings();
        AppendEvents(events);  // the one step that can fail, so it goes first
        for (int i = 0; i < kLaneCount; ++i) {
            TLaneRecord* lane = Lane(i);
            // The stored engine index is that of the run that wrote the
            // block; the lane keeps the one registered for its name.
            const int32_t index = lane->VariableIndex;
            *lane = lanes[size_t(i)];
            lane->Owner = this;
            lane->VariableIndex = index;
        }
        // A mode word no mode has reads as cmReplace; the state follows at
        // the next run.
        CompositionMode = mode >= cmReplace && mode <= cmOff ? CompMode(mode) : cmReplace;
        SeedValue = seed;
    }
    kvApplyInstrumentPart(*this, part, replacement.release());
}

}  // namespace kvcontrollers
