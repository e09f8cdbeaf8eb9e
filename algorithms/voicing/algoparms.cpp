// The fixed voicing: see algoparms.h.
#include "algoparms.h"

#include <algorithm>
#include <memory>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "algoprmsform.h"
#include "bytestream.h"
#include "editorsave.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"

namespace kvvoicing {

namespace {

// A voicing as read from a block, before the object changes.
struct TReadVoicing {
    // The defaults stand for what an older block lacks: readBlock fills ChordID and Root only for
    // layout kLayout, so a voicing read from kOldLayout keeps chord -1 and root 0.
    int32_t Time = 0, Duration = 0, ChordID = -1, Color = kVoicingColor;
    int16_t Root = 0;
    QString Name;
    std::vector<int16_t> Pitches;
};

// HasLoop is set only when the block carries the loop words (layout kLayout); LoadFromStream
// leaves the object's loop settings alone otherwise.
struct TBlock {
    bool HasLoop = false;
    int16_t LoopOn = 0, LoopCount = 0;
    int32_t Reserved = 0;
    std::vector<TReadVoicing> Voicings;
};

// The smallest record of each layout: every fixed field, a one-byte name and
// no pitches.
constexpr int kSmallestRecord = 4 * 5 + 2 * 2 + 4 + 1 + 4 + 4;
// The older record has no chord id, no two spare words and no root with its pad, so it is 8 + 5 +
// 4 + 4 = 21 bytes against 37 for the current one.
constexpr int kSmallestOldRecord = 4 * 2 + 4 + 1 + 4 + 4;

// The count goes through ReadCount with 2, the size of one stored pitch; a vector of that many
// zeros is then filled in stored order.
std::vector<int16_t> readPitches(KVByteReader& r)
{
    const int32_t count = r.ReadCount(2);
    std::vector<int16_t> pitches(size_t(count), 0);
    for (int16_t& p : pitches)
        p = r.ReadI16();
    return pitches;
}

// The whole block is read into plain values before anything of the object changes; LoadFromStream
// frees the old voicings only after this returns.
TBlock readBlock(KVByteReader& r, int32_t version)
{
    TBlock b;
    if (version == kLayout) {
        b.HasLoop = true;
        // Loop settings are stored as 32-bit words but only the low 16 bits are kept, so a stored
        // 0x00010005 reads as 5.
        b.LoopOn = int16_t(r.ReadI32() & 0xFFFF);
        b.LoopCount = int16_t(r.ReadI32() & 0xFFFF);
    }
    b.Reserved = r.ReadI32();
    // The smallest record size passed to ReadCount depends on the layout, 37 or 21 bytes.
    const int32_t count = r.ReadCount(version == kLayout ? kSmallestRecord : kSmallestOldRecord);
    b.Voicings.resize(size_t(count));
    for (TReadVoicing& v : b.Voicings) {
        v.Time = r.ReadI32();
        v.Duration = r.ReadI32();
        if (version == kLayout) {
            v.ChordID = r.ReadI32();
            // These skips step over the two zero words SaveToStream writes after ChordID, and the
            // 2 bytes after Root over the zero pad it writes there.
            r.Skip(8);
            v.Root = r.ReadI16();
            r.Skip(2);
        }
        v.Name = kvReadBlockText(r);
        v.Pitches = readPitches(r);
        v.Color = r.ReadI32();
    }
    return b;
}

}  // namespace

// The form is deleted on close, and its QPointer is then null, so only an editor still open is
// deleted here.
TVoicing::~TVoicing()
{
    if (EditorForm)
        delete EditorForm.data();
}

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVSectionParms(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QStringLiteral(":/voicing/IMAGE0"));
    PackTrim = TKVTrimBefore::ToLastClear;
}

TAlgoParms::~TAlgoParms()
{
    // The editors work on the voicings and the track list: they go first.
    FreeEvents();
}

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

// A structure change rebuilds the track list before the editors are refreshed, so they draw the
// new list; the value is 1 for every event.
int TAlgoParms::Signal(TAMOCodes::AMOEvent event, int) const
{
    if (event == TAMOCodes::amoStructureChanged)
        RebuildTracks();
    // An open editor lists the tracks as they are now (added, removed,
    // moved or renamed while it is open), so no row names another track.
    if (event == TAMOCodes::amoStructureChanged || event == TAMOCodes::amoContentsChanged)
        RefreshEditors();
    return 1;
}

// The editor pointers are collected under the lock and the refresh is asked for outside it, so the
// lock is not held while the editors run their refresh.
void TAlgoParms::RefreshEditors() const
{
    std::vector<QPointer<QWidget>> forms;
    {
        auto lock = LockSections();
        for (const TMEvent* e : Events)
            if (const auto* v = static_cast<const TVoicing*>(e); v->EditorForm)
                forms.push_back(v->EditorForm);
    }
    for (const QPointer<QWidget>& form : forms) {
        auto* editor = qobject_cast<TAlgoParmsForm*>(form.data());
        if (!editor)
            continue;
        // At once on the editor's thread, else queued there (and dropped if
        // the editor is gone by then).
        QMetaObject::invokeMethod(editor, &TAlgoParmsForm::RefreshTrackList);
    }
}

// Without an owner or parent nothing changes. The tracks are found outside the lock, then
// Layout.Follow turns the old list into the new one and each voicing's pitches move with it: with
// tracks [A, B] and pitches [60, 64], a new list [B, C] gives [64, 0], and A's 60 is parked in
// ParkedPitches.
void TAlgoParms::RebuildTracks() const
{
    TAbstrMusicObject* parent = Owner ? Owner->GetParent() : nullptr;
    if (!parent)
        return;
    std::vector<TAbstrParameters*> found = kvNoteTracksUnder(parent);
    auto lock = LockSections();
    const TKVTargetMove move = Layout.Follow(found);
    Tracks = std::move(found);
    // Pitches past the list stay, saved and ignored.
    for (TMEvent* e : Events) {
        auto* v = static_cast<TVoicing*>(e);
        kvFollowMove(v->Pitches, v->ParkedPitches, move, int16_t(0), TKVPastList::Keep);
    }
}

// A negative track or one past the voicing's pitches gives 0, which reads as silent.
int TAlgoParms::GetPitch(const TVoicing& voicing, int track) const
{
    auto lock = LockSections();
    return track >= 0 && size_t(track) < voicing.Pitches.size() ? voicing.Pitches[size_t(track)] : 0;
}

void TAlgoParms::SetPitch(TVoicing& voicing, int track, int pitch) const
{
    auto lock = LockSections();
    if (track >= 0 && size_t(track) < voicing.Pitches.size())
        voicing.Pitches[size_t(track)] = int16_t(pitch);
}

// The tracks are rebuilt so the run uses the tree as it is at its start; CompTime at start lets
// the first Compose at or after start play.
TAbstrParameters::CompState TAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    RebuildTracks();
    CompTime = start;
    FoundOffset = 0;
    return TKVAlgoParameters::PreCompose(env, start, end);
}

// Nothing plays while the object is inactive or before CompTime, which each played voicing moves
// to its end, so a voicing sounds once per run even though Compose is called at many times inside
// it.
TAbstrParameters::CompState TAlgoParms::Compose(TAbstrCompEnvironment&, int time)
{
    if (CompositionState != csActive || CompTime > time)
        return CompositionState;
    TVoicingCopy v;
    int offset = 0;
    {
        auto lock = LockSections();
        // FoundOffset is reset before the lookup and read after it, so a lookup that leaves it
        // alone gives an offset of 0.
        FoundOffset = 0;
        const auto* found = static_cast<const TVoicing*>(FindTMEvent(time, true));
        if (!found)
            return CompositionState;
        offset = FoundOffset;
        v.Time = found->Time;
        v.Duration = found->Duration;
        // The list and the pitches change together under the lock (a track
        // moved during the run keeps its pitch).
        for (size_t i = 0; i < Tracks.size() && i < found->Pitches.size(); ++i)
            if (found->Pitches[i] > 0)
                v.Sounding.emplace_back(Tracks[i], found->Pitches[i]);
    }
    // The notes start where the found offset puts them: at time 120 with an offset of 20, they
    // start at 100.
    const int start = time - offset;
    // The sum is taken in 64 bits and capped, so a start of INT32_MAX - 10 with a duration of 50
    // gives INT32_MAX rather than a negative time.
    CompTime = int(std::min<int64_t>(int64_t(start) + v.Duration, INT32_MAX));
    for (const auto& [track, pitch] : v.Sounding) {
        // Each sounding track is made active from the voicing's start before its note goes in; a
        // track whose copy fails gets no note and the others still do.
        track->SetCompositionState(csActive, start);
        TMEvent* note = track->CopyTMEvent(nullptr, TAbstrCompEnvironment::pmDefault);
        if (!note)
            continue;
        note->Time = start;
        note->Duration = v.Duration;
        track->SetTMEPropertyValue(note, QStringLiteral("Pitch"), int(pitch));
        track->InsertTMEvent(note, track);
    }
    return CompositionState;
}

// A new voicing has one silent pitch per current track and opens its editor at once.
TMEvent* TAlgoParms::NewTMEvent(int time, int duration) const
{
    auto* voicing = new TVoicing;
    voicing->Time = time;
    voicing->Duration = duration;
    {
        auto lock = LockSections();
        voicing->Pitches.assign(Tracks.size(), 0);
    }
    InsertSection(voicing);
    EditTMEvent(voicing);
    return voicing;
}

void TAlgoParms::EditSection(TVoicing& voicing) const
{
    // A voicing has at most one editor: an open one is brought to the front instead of making a
    // second.
    if (voicing.EditorForm) {
        voicing.EditorForm->show();
        voicing.EditorForm->raise();
        voicing.EditorForm->activateWindow();
        return;
    }
    auto* form = new TAlgoParmsForm(const_cast<TAlgoParms*>(this), &voicing);
    // Deleted on close, the form nulls EditorForm through the QPointer, and its closeEvent clears
    // it too.
    form->setAttribute(Qt::WA_DeleteOnClose);
    voicing.EditorForm = form;
    kvGiveSaveKey(form, [this] { return GetOwner(); });
    WatchEditor(form, false);  // the form marks its edits as it makes them
    form->setWindowTitle(voicing.Name);
    form->show();
}

int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    // The pitches are written by position in the list a reader finds.
    RebuildTracks();
    auto lock = LockSections();
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(Reserved);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const auto* v = static_cast<const TVoicing*>(e);
        w.WriteI32(v->Time);
        w.WriteI32(v->Duration);
        w.WriteI32(v->ChordID);
        // These zero words and the zero after Root are what readBlock skips.
        w.WriteI32(0);
        w.WriteI32(0);
        w.WriteI16(v->Root);
        w.WriteI16(0);
        kvWriteBlockText(w, v->Name);
        w.WriteI32(int32_t(v->Pitches.size()));
        for (int16_t p : v->Pitches)
            w.WriteI16(p);
        w.WriteI32(v->Color);
    }
    // With a null buffer only the size is returned.
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    // A null buffer is read as an empty block.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    const int32_t version = r.ReadI32();
    // An unknown layout leaves the object as it was.
    if (version != kLayout && version != kOldLayout)
        return;
    const TBlock b = readBlock(r, version);
    // The replaced voicings close their editors.
    FreeEvents();
    auto lock = LockSections();
    if (b.HasLoop) {
        LoopOn = b.LoopOn;
        LoopCount = b.LoopCount;
    }
    Reserved = b.Reserved;
    // Forgetting the layout makes the next RebuildTracks take the list it finds as the one the
    // read pitches are laid out for.
    Layout.Forget();
    for (const TReadVoicing& read : b.Voicings) {
        auto* v = new TVoicing;
        v->Time = read.Time;
        v->Duration = read.Duration;
        v->ChordID = read.ChordID;
        v->Root = read.Root;
        v->Name = read.Name;
        v->Pitches = read.Pitches;
        v->Color = read.Color;
        Events.push_back(v);
    }
}

}  // namespace kvvoicing
