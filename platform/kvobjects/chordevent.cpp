// The shared chord event: see chordevent.h.
#include "chordevent.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "ansitext.h"
#include "bytestream.h"

namespace {

// The name's bytes as they are kept: up to a first zero byte.
QByteArray keptName(const QByteArray& name)
{
    const int zero = int(name.indexOf('\0'));
    return zero < 0 ? name : name.left(zero);
}

// The caller has checked that the name fits the event's record.
void setName(TCEChordEvent& event, const QByteArray& name)
{
    // The name lives right behind the record in the same allocation, which holds NameCapacity + 1
    // bytes there.
    char* text = reinterpret_cast<char*>(&event + 1);
    const size_t length = size_t(name.size());
    if (length > 0)
        std::memcpy(text, name.constData(), length);
    text[length] = '\0';
    event.NameLength = int32_t(length);
}

void setPitches(int16_t* to, int16_t& count, const TPitchList& pitches)
{
    const size_t n = std::min<size_t>(pitches.size(), TCEChordEvent::MaxPitches);
    std::copy(pitches.begin(), pitches.begin() + std::ptrdiff_t(n), to);
    count = int16_t(n);
}

TPitchList pitchList(const int16_t* from, int16_t count)
{
    // The clamp keeps a damaged count from reading outside the array.
    const int n = std::clamp<int>(count, 0, TCEChordEvent::MaxPitches);
    return TPitchList(from, from + n);
}

}  // namespace

QByteArray TCEChordEvent::NameBytes() const
{
    if (NameLength <= 0)
        return {};
    return QByteArray(reinterpret_cast<const char*>(this + 1), NameLength);
}

QString TCEChordEvent::Name() const
{
    return kvFromAnsi(NameBytes());
}

TPitchList TCEChordEvent::ChordPitchList() const { return pitchList(ChordPitches, ChordPitchCount); }
TPitchList TCEChordEvent::ScalePitchList() const { return pitchList(ScalePitches, ScalePitchCount); }
void TCEChordEvent::SetChordPitches(const TPitchList& pitches) { setPitches(ChordPitches, ChordPitchCount, pitches); }
void TCEChordEvent::SetScalePitches(const TPitchList& pitches) { setPitches(ScalePitches, ScalePitchCount, pitches); }

TCEChordEvent* kvNewChordEventBytes(const TCEChordEvent& fields, const QByteArray& name)
{
    const QByteArray kept = keptName(name);
    const size_t length = size_t(kept.size());
    // The capacity is at least kvChordNameReserve. A 10-byte name gets 63 bytes of room plus one
    // for the zero.
    const size_t capacity = std::max<size_t>(length, kvChordNameReserve);
    // One allocation, released whole by kvFreeEvent.
    void* storage = ::operator new(sizeof(TCEChordEvent) + capacity + 1);
    // This copies `fields` whole, including its name length and capacity, which the next lines
    // replace with this allocation's own.
    auto* event = new (storage) TCEChordEvent(fields);
    event->NameCapacity = int32_t(capacity);
    event->NameLength = 0;
    setName(*event, kept);
    return event;
}

TCEChordEvent* kvNewChordEvent(const TCEChordEvent& fields, const QString& name)
{
    return kvNewChordEventBytes(fields, kvToAnsi(name));
}

TCEChordEvent* kvCopyChordEvent(const TCEChordEvent& event)
{
    return kvNewChordEventBytes(event, event.NameBytes());
}

void kvRenameChordEvent(TCEChordEvent*& event, const QString& name)
{
    if (!event)
        return;
    const QByteArray kept = keptName(kvToAnsi(name));
    // A name that fits is rewritten in place, and the event keeps its address.
    if (kept.size() <= event->NameCapacity) {
        setName(*event, kept);
        return;
    }
    TCEChordEvent* renamed = kvNewChordEvent(*event, name);
    // Here the event moves: the caller's pointer gets the new record and the old address is freed.
    kvFreeEvent(event);
    event = renamed;
}

bool kvAssignChordEvent(TCEChordEvent& to, const TCEChordEvent& from)
{
    if (&to == &from)
        return true;
    const QByteArray name = from.NameBytes();
    if (name.size() > to.NameCapacity)
        return false;
    // The assignment copies `from`'s capacity, so `to`'s own is saved and put back. It describes
    // `to`'s allocation.
    const int32_t capacity = to.NameCapacity;
    to = from;
    to.NameCapacity = capacity;
    setName(to, name);
    return true;
}

void kvWriteChordEvent(KVByteWriter& out, const TCEChordEvent& event)
{
    out.WriteI32(event.Time);
    out.WriteI32(event.Duration);
    out.WriteI32(event.ChordID);
    out.WriteI32(event.ScaleID);
    out.WriteI16(event.ScaleRoot);
    out.WriteI16(event.ChordRoot);
    out.WriteI16(event.AltBass);
    const QByteArray name = event.NameBytes();
    // L counts the trailing zero byte. "Cmaj" is written as L = 5, four bytes and a zero.
    out.WriteI32(int32_t(name.size() + 1));
    out.WriteBytes(name);
    out.WriteU8(0);
}

TCEChordEvent* kvReadChordEvent(KVByteReader& in)
{
    TCEChordEvent fields;
    fields.Time = in.ReadI32();
    fields.Duration = in.ReadI32();
    fields.ChordID = in.ReadI32();
    fields.ScaleID = in.ReadI32();
    fields.ScaleRoot = in.ReadI16();
    fields.ChordRoot = in.ReadI16();
    fields.AltBass = in.ReadI16();
    const int32_t length = in.ReadI32();
    QByteArray name;
    // The bytes read include the written zero. kvNewChordEventBytes cuts the name at its first
    // zero, so it comes back without it.
    if (length > 0) {
        in.Require(length);  // a length past the block's end is damage, not a name
        name = in.ReadBytes(length);
    }
    // `fields` was default-constructed, so the new event has empty pitch lists.
    return kvNewChordEventBytes(fields, name);
}
