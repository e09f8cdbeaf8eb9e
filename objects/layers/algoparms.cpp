// The layer group: see algoparms.h.
#include "algoparms.h"

#include "abstrfactory.h"
#include "kvkindpicture.h"

namespace kvlayers {

namespace {

// What LastSection holds before a run's first step: it matches no section
// and is not null, so the first step always counts as a change.
const TMEvent kBeforeFirstStep{};

}  // namespace

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVSectionParms(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QStringLiteral(":/KVLayerGroup/ICONIMAGE"));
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
    return SaveTrackFlagsBlock(buffer, Reserved, TrackFlags);
}

// Another version leaves the group as it is; a damaged block throws before
// anything has changed. The block keeps no names: a section read back (or
// copied) is "Layer On", as it was made, which says what it does.
void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    LoadTrackFlagsBlock(buffer, size, Reserved, TrackFlags);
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
