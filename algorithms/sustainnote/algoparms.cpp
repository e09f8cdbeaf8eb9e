// The sustain note: see algoparms.h.
#include "algoparms.h"

#include <algorithm>
#include <memory>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "bytestream.h"
#include "holdform.h"

namespace kvsustainnote {

namespace {

// A block read aside: the object changes only once all of it has been read.
struct TBlock {
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    int32_t Reserved = 0;
    std::vector<bool> Checked;
    std::vector<std::pair<int32_t, int32_t>> Sections;
};

TBlock readBlock(KVByteReader& r)
{
    TBlock b;
    b.LoopOn = int16_t(r.ReadI32() & 0xFFFF);
    b.LoopCount = int16_t(r.ReadI32() & 0xFFFF);
    b.Reserved = r.ReadI32();
    const int32_t flags = r.ReadCount(2);
    b.Checked.reserve(size_t(flags));
    for (int32_t i = 0; i < flags; ++i)
        b.Checked.push_back(r.ReadI16() != 0);
    r.Skip(4);
    const int32_t sections = r.ReadCount(8);
    b.Sections.reserve(size_t(sections));
    for (int32_t i = 0; i < sections; ++i) {
        const int32_t time = r.ReadI32();
        b.Sections.emplace_back(time, r.ReadI32());
    }
    return b;
}

}  // namespace

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVSectionParms(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = QImage(QStringLiteral(":/SustainNote/IMAGE0"));
    if (TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr)
        VoiceCountVariable = engine->RegisterVariable(QStringLiteral("Voice Count"));
}

TAlgoParms::~TAlgoParms()
{
    // The form shows the track list: it goes before the list does.
    if (EditorForm) {
        EditorForm->close();
        delete EditorForm.data();
    }
}

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

void TAlgoParms::RebuildTrackList()
{
    TParametersVector tracks;
    if (TAbstrMusicObject* parent = Owner ? Owner->GetParent() : nullptr)
        parent->CollectParameters(tracks, obfNoteTrack);
    auto lock = LockSections();
    TrackList.clear();
    for (TAbstrParameters* track : tracks)
        if (track && (track->GetParmTypeFlags() & obfNoteTrack))
            TrackList.push_back(track);
    TrackChecked.resize(TrackList.size(), true);
}

std::vector<bool> TAlgoParms::GetTrackChecked() const
{
    auto lock = LockSections();
    return TrackChecked;
}

void TAlgoParms::SetTrackChecked(int index, bool checked)
{
    auto lock = LockSections();
    if (index >= 0 && size_t(index) < TrackChecked.size())
        TrackChecked[size_t(index)] = checked;
}

void TAlgoParms::ShowEditor()
{
    RebuildTrackList();
    if (!EditorForm) {
        QWidget* form = new THoldForm(this);
        form->setAttribute(Qt::WA_DeleteOnClose);
        EditorForm = form;
    }
    TKVAlgoParameters::ShowEditor();
}

TAbstrParameters::CompState TAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    RebuildTrackList();
    {
        auto lock = LockSections();
        RunTracks = TrackList;
    }
    HeldTracks.clear();
    CompTime = start;
    FoundOffset = 0;
    return TKVAlgoParameters::PreCompose(env, start, end);
}

TAbstrParameters::CompState TAlgoParms::Compose(TAbstrCompEnvironment& env, int time)
{
    if (CompositionState != csActive)
        return CompositionState;
    bool inSection = false;
    int32_t duration = 0;
    std::vector<bool> checked;
    {
        auto lock = LockSections();
        FoundOffset = 0;
        if (const TMEvent* section = FindTMEvent(time, true)) {
            inSection = true;
            duration = section->Duration;
            checked = TrackChecked;
        }
    }
    if (inSection) {
        const int64_t end = int64_t(time) - FoundOffset + duration;
        CompTime = int(std::min<int64_t>(end, INT32_MAX));
        if (int64_t(CompTime) - time < duration / 2) {
            TAbstrAlgoParameters* self = this;
            env.AddConstraint(VoiceCountVariable, self);
        }
        for (size_t i = 0; i < RunTracks.size() && i < checked.size(); ++i) {
            if (!checked[i])
                continue;
            TAbstrParameters* track = RunTracks[i];
            if (track->GetCompositionState() != csActive || track->GetCompTime() >= CompTime)
                continue;
            const TMEvent* note = track->GetCurrentTMEvent();
            if (!note)
                continue;
            const int32_t start = note->Time;
            TConstMEventVector struck;
            track->FindTMEvent(start, struck);
            for (const TMEvent* e : struck)
                track->SetTMEPropertyValue(e, QStringLiteral("Duration"), int(CompTime - start));
            HeldTracks.push_back(int16_t(i));
            track->SetCompositionState(csInactive, CompTime);
        }
    } else if (!HeldTracks.empty()) {
        std::sort(HeldTracks.begin(), HeldTracks.end());
        HeldTracks.erase(std::unique(HeldTracks.begin(), HeldTracks.end()), HeldTracks.end());
        for (int16_t i : HeldTracks)
            if (i >= 0 && size_t(i) < RunTracks.size())
                RunTracks[size_t(i)]->SetCompositionState(csActive, time);
        HeldTracks.clear();
    }
    return CompositionState;
}

int TAlgoParms::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    return kvApplyZeroConstraint(env, v);
}

TMEvent* TAlgoParms::NewTMEvent(int time, int duration) const
{
    auto* section = new TVoicing;
    section->Time = time;
    section->Duration = duration;
    return InsertSection(section);
}

int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    auto lock = LockSections();
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(Reserved);
    w.WriteI32(int32_t(TrackChecked.size()));
    for (bool on : TrackChecked)
        w.WriteI16(on ? 1 : 0);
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

void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    if (r.Remaining() < 4 || r.ReadI32() != kLayout)
        return;
    const TBlock b = readBlock(r);
    auto lock = LockSections();
    LoopOn = b.LoopOn;
    LoopCount = b.LoopCount;
    Reserved = b.Reserved;
    TrackChecked = b.Checked;
    FreeEvents();
    for (const auto& s : b.Sections) {
        auto* section = new TVoicing;
        section->Time = s.first;
        section->Duration = s.second;
        Events.push_back(section);
    }
}

}  // namespace kvsustainnote
