// The sustain note: see algoparms.h.
#include "algoparms.h"

#include <algorithm>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "holdform.h"
#include "kvkindpicture.h"

namespace kvsustainnote {

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVSectionParms(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QStringLiteral(":/SustainNote/IMAGE0"));
    // Without a factory or an engine VoiceCountVariable stays -1.
    PackTrim = TKVTrimBefore::ToLastClear;
    if (TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr)
        VoiceCountVariable = engine->RegisterVariable(QStringLiteral("Voice Count"));
}

TAlgoParms::~TAlgoParms()
{
    // The form shows the track list: it goes before the list does.
    if (EditorForm) {
        // Closing first runs the form's own close handling. The delete then destroys it at once
        // rather than on the pending deferred delete, before the track list it reads goes away.
        EditorForm->close();
        delete EditorForm.data();
    }
}

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

int TAlgoParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // The list is rebuilt before the form refills, so the form lists the new tracks.
    if (event == TAMOCodes::amoStructureChanged)
        RebuildTrackList();
    // An open form lists the tracks as they are now (added, removed, moved
    // or renamed while it is open), so no line ticks another track: at once
    // on the form's thread, else queued there.
    if ((event == TAMOCodes::amoStructureChanged || event == TAMOCodes::amoContentsChanged) && EditorForm)
        if (auto* form = qobject_cast<THoldForm*>(EditorForm.data()))
            QMetaObject::invokeMethod(form, &THoldForm::FillTracks);
    return TKVSectionParms::Signal(event, value);
}

void TAlgoParms::RebuildTrackList() const
{
    // Without an owner or a parent the list and the flags stay as they are.
    TAbstrMusicObject* parent = Owner ? Owner->GetParent() : nullptr;
    if (!parent)
        return;
    // The tracks are gathered before the section lock is taken; only the flag move and the swap of
    // the list happen under it.
    std::vector<TAbstrParameters*> tracks = kvNoteTracksUnder(parent);
    auto lock = LockSections();
    kvFollowMove(TrackChecked, ParkedChecked, Layout.Follow(tracks), true, TKVPastList::Drop);
    TrackList = std::move(tracks);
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
    // The form is built once per opening. WA_DeleteOnClose nulls EditorForm after a close, so the
    // next call builds a new one. The list is rebuilt first, so the form's showEvent fills from
    // the current tree.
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
    HeldTracks.clear();
    // CompTime starts at the run's start, and no track is held yet.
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
    int offset = 0;
    std::vector<TAbstrParameters*> ticked;
    {
        auto lock = LockSections();
        // FoundOffset is cleared before the lookup, so a miss never leaves the offset of an
        // earlier step.
        FoundOffset = 0;
        if (const TMEvent* section = FindTMEvent(time, true)) {
            inSection = true;
            offset = FoundOffset;
            duration = section->Duration;
            for (size_t i = 0; i < TrackList.size() && i < TrackChecked.size(); ++i)
                if (TrackChecked[i])
                    ticked.push_back(TrackList[i]);
        }
    }
    if (inSection) {
        // The end of the section is computed in 64 bits and clamped. Example: a section at 100 of
        // length 40, reached at step 110 with offset 10, ends at 140. Since 140−110 = 30 is not
        // below 20, no constraint is added; at step 125, 15 < 20 adds one.
        const int64_t end = int64_t(time) - offset + duration;
        CompTime = int(std::min<int64_t>(end, INT32_MAX));
        if (int64_t(CompTime) - time < duration / 2) {
            TAbstrAlgoParameters* self = this;
            env.AddConstraint(VoiceCountVariable, self);
        }
        for (TAbstrParameters* track : ticked) {
            // A track already off, or one that has composed up to the section's end, is left
            // alone.
            if (track->GetCompositionState() != csActive || track->GetCompTime() >= CompTime)
                continue;
            const TMEvent* note = track->GetCurrentTMEvent();
            if (!note)
                continue;
            const int32_t start = note->Time;
            TConstMEventVector struck;
            // Every event struck at the sounding note's start (a chord) is stretched to the
            // section's end. The track is then switched off until that end.
            track->FindTMEvent(start, struck);
            for (const TMEvent* e : struck)
                track->SetTMEPropertyValue(e, QStringLiteral("Duration"), int(CompTime - start));
            HeldTracks.push_back(track);
            track->SetCompositionState(csInactive, CompTime);
        }
    } else if (!HeldTracks.empty()) {
        // Each track once, in the order it was held.
        std::vector<TAbstrParameters*> once;
        for (TAbstrParameters* track : HeldTracks)
            if (std::find(once.begin(), once.end(), track) == once.end())
                once.push_back(track);
        for (TAbstrParameters* track : once)
            track->SetCompositionState(csActive, time);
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
    // The flags are written by position in the list a reader finds.
    RebuildTrackList();
    // A rebuild first, so the flags are written against the current list.
    return SaveTrackFlagsBlock(buffer, Reserved, GetTrackChecked());
}

void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    int32_t reserved = 0;
    std::vector<bool> checked;
    // A block that fails to read leaves every flag as it was.
    if (!LoadTrackFlagsBlock(buffer, size, reserved, checked))
        return;
    auto lock = LockSections();
    Reserved = reserved;
    TrackChecked = std::move(checked);
    // The parked flags and the layout are forgotten, so the next rebuild fits the flags just read
    // to the first list it finds.
    ParkedChecked.clear();
    Layout.Forget();
}

}  // namespace kvsustainnote
