// The layer group: see algoparms.h.
#include "algoparms.h"

#include <memory>

#include "abstrfactory.h"
#include "bytestream.h"

namespace kvlayers {

namespace {

// What LastSection holds before a run's first step: it matches no section
// and is not null, so the first step always counts as a change.
const TMEvent kBeforeFirstStep{};

// What a block holds, read aside so that a damaged one changes nothing.
struct TBlock {
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    int32_t Reserved = 0;
    std::vector<bool> Flags;
    std::vector<std::unique_ptr<TVoicing>> Sections;
};

void parseBlock(KVByteReader& r, TBlock& b)
{
    // Loop words keep their low 16 bits, as every kind reads them: a stored
    // -1 (loop from tick 0) stays -1.
    b.LoopOn = int16_t(r.ReadI32() & 0xFFFF);
    b.LoopCount = int16_t(r.ReadI32() & 0xFFFF);
    b.Reserved = r.ReadI32();
    const int32_t flags = r.ReadCount(2);
    for (int32_t i = 0; i < flags; ++i)
        b.Flags.push_back(r.ReadI16() != 0);
    r.ReadI32();
    const int32_t n = r.ReadCount(8);
    for (int32_t i = 0; i < n; ++i) {
        auto s = std::make_unique<TVoicing>();
        s->Time = r.ReadI32();
        s->Duration = r.ReadI32();
        s->Name = QStringLiteral("Layer Event");
        b.Sections.push_back(std::move(s));
    }
}

}  // namespace

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVSectionParms(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = QImage(QStringLiteral(":/KVLayerGroup/ICONIMAGE"));
}

TAlgoParms::~TAlgoParms() = default;

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

void TAlgoParms::ShowEditor() {}

void TAlgoParms::RebuildMembers()
{
    Members.clear();
    if (Owner)
        Owner->CollectParameters(Members, obfNoteTrack);
}

TAbstrParameters::CompState TAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    RebuildMembers();
    CompTime = start;
    FoundOffset = 0;
    LastSection = &kBeforeFirstStep;
    TKVSectionParms::PreCompose(env, start, end);
    return csActive;
}

TAbstrParameters::CompState TAlgoParms::Compose(TAbstrCompEnvironment&, int time)
{
    if (CompositionState != csActive)
        return CompositionState;
    const TMEvent* section = nullptr;
    {
        auto lock = LockSections();
        section = FindTMEvent(time, true);
    }
    const CompState state = section ? csActive : csInactive;
    if (section != LastSection) {
        LastSection = section;
        for (TAbstrParameters* member : Members)
            member->SetCompositionState(state, time);
    }
    return state;
}

int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    auto lock = LockSections();
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(Reserved);
    w.WriteI32(int32_t(TrackFlags.size()));
    for (bool flag : TrackFlags)
        w.WriteI16(flag ? 1 : 0);
    w.WriteI32(0);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        w.WriteI32(e->Time);
        w.WriteI32(e->Duration);
    }
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// Another version leaves the group as it is; a damaged block throws before
// anything has changed.
void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    if (r.ReadI32() != kLayout)
        return;
    TBlock b;
    parseBlock(r, b);
    auto lock = LockSections();
    FreeEvents();
    LoopOn = b.LoopOn;
    LoopCount = b.LoopCount;
    Reserved = b.Reserved;
    TrackFlags = std::move(b.Flags);
    for (auto& s : b.Sections)
        Events.push_back(s.release());
}

TMEvent* TAlgoParms::NewTMEvent(int time, int duration) const
{
    auto* section = new TVoicing;
    section->Time = time;
    section->Duration = duration;
    return InsertSection(section);
}

void TAlgoParms::EditTMEvent(const TMEvent*) const {}

}  // namespace kvlayers
