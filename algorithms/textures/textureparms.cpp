// The instrumental texture: see textureparms.h.
#include "textureparms.h"

#include <algorithm>
#include <string>
#include <utility>

#include "abstrmusicobject.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"
#include "kvsectionparms.h"
#include "texturesform.h"

namespace kvtextures {

namespace {

const char* const kImageResource = ":/KVTextures/IMAGE0";
const char* const kFirstTextureName = "Texture";

// The cast relies on every event in Events being a TTextureGroup made here, in NewTMEvent or
// LoadFromStream. Const is dropped so that callers holding a const event can change its Texture.
TTextureGroup* groupOf(const TMEvent* event)
{
    return static_cast<TTextureGroup*>(const_cast<TMEvent*>(event));
}

// A block as read, before anything of the object changes.
struct TBlock {
    // Only layout 401 stores the loop fields. For 400, HasLoop stays false and LoadFromStream
    // keeps the object's own LoopOn and LoopCount.
    bool HasLoop = false;
    int16_t LoopOn = 1, LoopCount = 0;
    std::vector<TTexture> Textures;
    struct TEvent {
        int32_t Time, Duration, Texture;
    };
    std::vector<TEvent> Events;
};

// Fills b without touching the object, so a throw from the reader or from the check at the end
// leaves the object as it was. The two loop words are read as 32 bits and narrowed to 16.
void parseBlock(KVByteReader& r, int32_t version, TBlock& b)
{
    if (version == kTextureLayout) {
        b.HasLoop = true;
        b.LoopOn = int16_t(r.ReadI32());
        b.LoopCount = int16_t(r.ReadI32());
    }
    // Smallest texture: colour, name length and bit count; smallest event:
    // three words.
    b.Textures.resize(size_t(r.ReadCount(12)));
    for (TTexture& t : b.Textures) {
        t.Colour = r.ReadI32();
        t.Name = kvReadBlockText(r);
        // The bit count is stored per texture, so masks of different lengths can be read.
        // ResizeMasks later evens them out to the track count.
        t.TrackMask.resize(size_t(r.ReadCount(2)));
        for (size_t k = 0; k < t.TrackMask.size(); ++k)
            t.TrackMask[k] = kvReadBlockFlag(r);
    }
    b.Events.resize(size_t(r.ReadCount(12)));
    for (TBlock::TEvent& e : b.Events) {
        e.Time = r.ReadI32();
        e.Duration = r.ReadI32();
        e.Texture = r.ReadI32();
    }
    // Each event must point at a texture, and LoadFromStream falls back to index 0, so a block
    // with events but no textures is refused here, before anything changes.
    if (!b.Events.empty() && b.Textures.empty())
        throw EStreamError(std::to_string(b.Events.size()) + " texture events in a block without textures");
}

}  // namespace

TTextureParms::TTextureParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags, TKVLoopOrigin::FirstEvent, TKVTrimBefore::ToLastClear)
{
    Bitmap = kvKindPicture(QString::fromLatin1(kImageResource));
}

TTextureParms::~TTextureParms()
{
    if (EditorForm && EditorForm->isVisible())
        EditorForm->close();
    // The Events vector holds raw pointers owned by this object, so ClearLists deletes each one.
    ClearLists();
}

TAbstrParameters* TTextureParms::Clone() const
{
    // Name is set by hand because SaveToStream does not write it.
    TTextureParms* copy = kvCloneThroughBlock(*this);
    copy->Name = Name;
    return copy;
}

int TTextureParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // Only a structure change is handled here: the control-variable list is rebuilt, the tracks
    // are collected again and 1 is returned. Every other event goes to the base class.
    if (event != TAMOCodes::amoStructureChanged)
        return TKVVectorAlgo::Signal(event, value);
    CreateControlVariablesList();
    CollectTracks();
    return 1;
}

// The owner only: the control-variable list follows the first structure
// change.
void TTextureParms::SetOwner(TAbstrMusicObject* owner)
{
    TKVParameters::SetOwner(owner);
    // With a null owner only the base call runs. A real owner gets the two owner colours, flag 0
    // and pen style 0.
    if (!owner)
        return;
    TDataDisplayInfo info;
    info.Color = kOwnerColor;
    info.Color2 = kOwnerColor2;
    info.Flag = 0;
    info.PenStyle = 0;
    owner->SetDisplayInfo(info);
}

void TTextureParms::CollectTracks() const
{
    // With no owner, or an owner without a parent, Tracks and the masks keep their last values.
    // The new list is gathered before the lock is taken.
    if (!Owner || !Owner->GetParent())
        return;
    std::vector<TAbstrParameters*> tracks;
    CollectNoteTracks(tracks);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The move from Layout.Follow is applied to every texture's mask and parked bits under the
    // same lock that replaces Tracks, so bit k and Tracks[k] change together.
    const TKVTargetMove move = Layout.Follow(tracks);
    Tracks = std::move(tracks);
    for (auto& t : Textures)
        kvFollowMove(t->TrackMask, t->ParkedMask, move, true, TKVPastList::Drop);
    // A run applies its texture to the tracks where they are now.
    if (!move.IsIdentity())
        ForgetCurrent();
}

void TTextureParms::ResizeMasks() const
{
    // Each mask is cut or padded with true to Tracks.size(). For example, a 3-bit mask over 5
    // tracks gains two selected bits; over 2 tracks it loses its last bit.
    CollectTracks();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (auto& t : Textures)
        t->TrackMask.resize(Tracks.size(), true);
}

std::vector<TAbstrParameters*> TTextureParms::GetTracks() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // A copy is returned, so the caller can walk it after the lock is released.
    return Tracks;
}

int TTextureParms::TextureCount() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return int(Textures.size());
}

bool TTextureParms::GetTexture(int index, TTexture& out) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (index < 0 || size_t(index) >= Textures.size())
        return false;
    // out receives a full copy, parked bits included, so the form reads it without holding the
    // lock.
    out = *Textures[size_t(index)];
    return true;
}

int TTextureParms::EditingTextureIndex() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!EditingEvent)
        return -1;
    // The texture is found by pointer, so the index follows deletions of other textures.
    return kvIndexOf(Textures, groupOf(EditingEvent)->Texture);
}

const TMEvent* TTextureParms::GetEditingEvent() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return EditingEvent;
}

int TTextureParms::AddTexture(const QString& name, int32_t colour)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    auto texture = std::make_unique<TTexture>();
    texture->Name = name;
    texture->Colour = colour;
    // A new texture selects every current track.
    texture->TrackMask.assign(Tracks.size(), true);
    Textures.push_back(std::move(texture));
    return int(Textures.size()) - 1;
}

void TTextureParms::RenameTexture(int index, const QString& name)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // An index outside the list is ignored without a word; the same holds for SetTextureColour and
    // SetTextureMask.
    if (index >= 0 && size_t(index) < Textures.size())
        Textures[size_t(index)]->Name = name;
}

void TTextureParms::SetTextureColour(int index, int32_t colour)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (index >= 0 && size_t(index) < Textures.size())
        Textures[size_t(index)]->Colour = colour;
}

void TTextureParms::SetTextureMask(int index, const std::vector<bool>& mask)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (index < 0 || size_t(index) >= Textures.size())
        return;
    // The mask is stored as given, whatever its length. ForgetCurrent makes the next Compose step
    // apply it even when the event under the step has not changed.
    Textures[size_t(index)]->TrackMask = mask;
    ForgetCurrent();
}

bool TTextureParms::DeleteTexture(int index)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Refused when it would leave no texture, because the edited event below falls back to
    // Textures.front().
    if (Textures.size() < 2 || index < 0 || size_t(index) >= Textures.size())
        return false;
    // The texture is moved out first so each event's Texture can still be compared with it. It is
    // freed when doomed leaves scope, after the loop.
    const std::unique_ptr<TTexture> doomed = std::move(Textures[size_t(index)]);
    Textures.erase(Textures.begin() + index);
    TKVEventList kept;
    // For example, with textures A, B and C and events e1(A), e2(B) and e3(B, being edited),
    // deleting B frees e2, moves e3 to A and keeps e1.
    for (TMEvent* e : Events) {
        TTextureGroup* g = groupOf(e);
        if (g->Texture != doomed.get())
            kept.push_back(e);
        else if (e == EditingEvent) {
            g->Texture = Textures.front().get();
            kept.push_back(e);
        } else {
            delete g;
        }
    }
    Events = std::move(kept);
    ForgetCurrent();
    return true;
}

void TTextureParms::SetEventTexture(const TMEvent* event, int index)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Ignored for an event this object does not hold or for an index outside the list.
    if (!HoldsEvent(event) || index < 0 || size_t(index) >= Textures.size())
        return;
    groupOf(event)->Texture = Textures[size_t(index)].get();
    ForgetCurrent();
}

// Solid blocks in each texture's colour, its name after the picture.
void TTextureParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                            int to) const
{
    TDataDisplayInfo solid = info;
    solid.Flag = 0;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    kvDisplaySectionsWith(view, solid, row, from, to, Bitmap, Events, [](const TMEvent* e) {
        const TTexture* texture = groupOf(e)->Texture;
        // An event without a texture is drawn with no name and colour 0.
        return texture ? TKVSectionLabel{&texture->Name, texture->Colour} : TKVSectionLabel{nullptr, 0};
    });
}

TAbstrParameters::CompState TTextureParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    {
        // A null CurrentEvent that is known means a first step outside every event matches it, so
        // Compose leaves the tracks alone until the step enters an event.
        std::lock_guard<std::recursive_mutex> guard(Lock);
        CurrentEvent = nullptr;
        CurrentKnown = true;
    }
    // The masks are fitted to the tracks before the run, so bit i in Compose refers to Tracks[i].
    ResizeMasks();
    return TKVVectorAlgo::PreCompose(env, start, end);
}

// The switches are worked out under the lock and made after it, so no track
// is called while this object's data is held.
TAbstrParameters::CompState TTextureParms::Compose(TAbstrCompEnvironment&, int time)
{
    std::vector<std::pair<TAbstrParameters*, CompState>> switches;
    CompState result = CompositionState;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const TMEvent* q = FindTMEvent(time, true);
        // Nothing is switched while the object is not active, or while the same event (or still no
        // event) is under the step. Tracks therefore change only at event borders or after
        // ForgetCurrent.
        if (CompositionState != csActive || (CurrentKnown && q == CurrentEvent))
            return CompositionState;
        CurrentEvent = q;
        CurrentKnown = true;
        const TTexture* texture = q ? groupOf(q)->Texture : nullptr;
        if (texture) {
            // Only the first min(mask, tracks) tracks are touched. For example, mask 1,0,1 over 4
            // tracks turns track 2 inactive, turns tracks 1 and 3 active if they are inactive now,
            // and leaves track 4 alone.
            const size_t n = std::min(texture->TrackMask.size(), Tracks.size());
            for (size_t i = 0; i < n; ++i) {
                if (!texture->TrackMask[i])
                    switches.emplace_back(Tracks[i], csInactive);
                else if (Tracks[i]->GetCompositionState() == csInactive)
                    switches.emplace_back(Tracks[i], csActive);
            }
        } else {
            // Outside every event with no events at all, nothing is switched. Otherwise every
            // track the first event's mask reaches is set active, so leaving a texture brings
            // those tracks back.
            if (Events.empty())
                return csActive;
            const TTexture* first = groupOf(Events.front())->Texture;
            const size_t n = std::min(first ? first->TrackMask.size() : 0, Tracks.size());
            for (size_t i = 0; i < n; ++i)
                switches.emplace_back(Tracks[i], csActive);
            result = csActive;
        }
    }
    for (const auto& [track, state] : switches)
        track->SetCompositionState(state, time);
    return result;
}

int TTextureParms::SaveToStream(unsigned char** buffer, int) const
{
    // The masks are fitted first, so each written mask has one bit per track in the current list.
    ResizeMasks();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteWriter w;
    w.WriteI32(kTextureLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(int32_t(Textures.size()));
    for (const auto& t : Textures) {
        w.WriteI32(t->Colour);
        kvWriteBlockText(w, t->Name);
        w.WriteI32(int32_t(t->TrackMask.size()));
        for (bool bit : t->TrackMask)
            kvWriteBlockFlag(w, bit);
    }
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        w.WriteI32(e->Time);
        w.WriteI32(e->Duration);
        // A texture kvIndexOf cannot find is written as index 0.
        w.WriteI32(std::max(kvIndexOf(Textures, groupOf(e)->Texture), 0));
    }
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TTextureParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    const int32_t version = r.ReadI32();
    if (version < kOldestLayout)
        return;
    TBlock b;
    parseBlock(r, version, b);

    // The lock is taken only after the whole block has parsed.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    ClearLists();
    // A layout-400 block keeps the loop settings the object already has.
    if (b.HasLoop) {
        LoopOn = b.LoopOn;
        LoopCount = b.LoopCount;
    }
    for (TTexture& t : b.Textures)
        Textures.push_back(std::make_unique<TTexture>(std::move(t)));
    for (const TBlock::TEvent& read : b.Events) {
        auto* e = new TTextureGroup;
        e->Time = read.Time;
        e->Duration = read.Duration;
        // An index outside the list falls back to texture 0; for example, index 7 with 3 textures
        // becomes 0. parseBlock makes sure a texture exists whenever there are events.
        const bool listed = read.Texture >= 0 && size_t(read.Texture) < Textures.size();
        e->Texture = Textures[listed ? size_t(read.Texture) : 0].get();
        Events.push_back(e);
    }
    Layout.Forget();
}

void TTextureParms::ClearLists() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Each event owns its TTextureGroup and is deleted first. Clearing Textures then frees the
    // textures those events pointed at.
    for (TMEvent* e : Events)
        delete groupOf(e);
    Events.clear();
    Textures.clear();
    EditingEvent = nullptr;
    ForgetCurrent();
}

TMEvent* TTextureParms::NewTMEvent(int time, int duration) const
{
    auto* e = new TTextureGroup;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // An event always needs a texture. When there is none, a first one is made with an empty
        // mask, which ResizeMasks later pads with selected bits.
        if (Textures.empty()) {
            auto texture = std::make_unique<TTexture>();
            texture->Name = QString::fromLatin1(kFirstTextureName);
            texture->Colour = kTextureColour;
            Textures.push_back(std::move(texture));
        }
        e->Texture = Textures.front().get();
        e->Time = time;
        // A requested duration of 100 becomes 480.
        e->Duration = std::max(duration, kShortestEvent);
        InsertData(e);
    }
    // The modal editor opens after the lock is released.
    RunEditor(e);
    return e;
}

TMEvent* TTextureParms::RemoveTMEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TMEvent* removed = TKVVectorAlgo::RemoveTMEvent(event);
    // If the removed event was the one last applied, the next step applies again. EditingEvent is
    // cleared so that it no longer refers to the removed event.
    if (removed && removed == CurrentEvent)
        ForgetCurrent();
    if (removed && removed == EditingEvent)
        EditingEvent = nullptr;
    return removed;
}

void TTextureParms::DeleteTMEvent(const TMEvent* event) const
{
    // Only an event this object actually removed is deleted.
    if (TMEvent* removed = RemoveTMEvent(event))
        delete groupOf(removed);
}

void TTextureParms::EditTMEvent(const TMEvent* event) const
{
    if (HoldsEvent(event))
        RunEditor(event);
}

void TTextureParms::RunEditor(const TMEvent* event) const
{
    // Const is cast away because the form edits the object through a non-const pointer.
    auto* self = const_cast<TTextureParms*>(this);
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // The form reads this through GetEditingEvent and EditingTextureIndex, so it is set before
        // the form is built.
        EditingEvent = event;
    }
    std::unique_ptr<TTexturesForm> form(new TTexturesForm(self));
    self->EditorForm = form.get();
    // Run blocks until the dialog ends. The form is then destroyed, and only after that is the
    // edited event cleared.
    form->Run();
    form.reset();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    EditingEvent = nullptr;
}

}  // namespace kvtextures
