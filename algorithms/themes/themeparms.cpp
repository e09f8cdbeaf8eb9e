// The thematic sequence: see themeparms.h.
#include "themeparms.h"

#include <algorithm>
#include <climits>
#include <string>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"
#include "kvsectionparms.h"
#include "themeform.h"

namespace kvthemes {

// Implements the thematic-sequence object, which owns a list of themes and a list of theme events;
// each event points at one theme and carries a track mask plus transpose, mirror and invert
// values. LinkThemes makes the first event of each theme the source of its later ones, and
// RebuildTracks keeps the mask bits matched to the note tracks under the parent. A run goes
// PreCompose, then Compose once per step, then PostCompose. During it, the source's notes are
// copied from each selected track into a per-track copy group and handed out as they come due.
// Blocks are parsed fully before the lists are replaced.
const char* const kAboutText = "Themes v5.00";

namespace {

const char* const kImageResource = ":/KVThemes/IMAGE0";
const char* const kFirstThemeName = "Theme A";

// Every event in Events is created as a TThemeGroup (NewTMEvent, LoadFromStream), so the downcast
// holds; const is cast away because links and masks are changed from const methods.
TThemeGroup* groupOf(const TMEvent* event)
{
    return static_cast<TThemeGroup*>(const_cast<TMEvent*>(event));
}

// Narrows a 64-bit sum to the int32 range instead of wrapping: for example 2147483000 + 1000 gives
// 2147483647.
int32_t clampedTime(int64_t t)
{
    return int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX));
}

// A block as read, before anything of the object changes.
struct TBlock {
    // Only blocks of the current or loop layout set HasLoop; an older block leaves the object's
    // loop fields as they are.
    bool HasLoop = false;
    int16_t LoopOn = 1, LoopCount = 0;
    struct TThemeRead {
        QString Name;
        int32_t Colour;
    };
    std::vector<TThemeRead> Themes;
    struct TEventRead {
        int32_t Time, Duration, Theme;
        int16_t Transpose, Mirror, Invert, Reserved;
        std::vector<bool> Mask;
    };
    std::vector<TEventRead> Events;
};

void parseThemes(KVByteReader& r, TBlock& b)
{
    b.Themes.resize(size_t(r.ReadCount(8)));  // colour and name length
    for (TBlock::TThemeRead& t : b.Themes) {
        t.Colour = r.ReadI32();
        t.Name = kvReadBlockText(r);
    }
}

void parseBlock(KVByteReader& r, int32_t version, TBlock& b)
{
    const bool current = version == kThemeLayout;
    if (current || version == kLoopLayout) {
        b.HasLoop = true;
        b.LoopOn = int16_t(r.ReadI32());
        b.LoopCount = int16_t(r.ReadI32());
    }
    // The current layout has two more 32-bit words after the loop fields; SaveToStream writes them
    // as zeros and they are skipped here.
    if (current)
        r.Skip(8);
    parseThemes(r, b);
    // An event of the current layout takes at least 24 bytes (time 4, duration 4, four 16-bit
    // values 8, mask count 4, theme 4); an older one has no invert, reserved or mask fields and
    // takes 16.
    b.Events.resize(size_t(r.ReadCount(current ? 24 : 16)));
    for (TBlock::TEventRead& e : b.Events) {
        e.Time = r.ReadI32();
        e.Duration = r.ReadI32();
        e.Transpose = r.ReadI16();
        e.Mirror = r.ReadI16();
        // Older layouts give invert and reserved 0 and leave the mask empty.
        e.Invert = current ? r.ReadI16() : 0;
        e.Reserved = current ? r.ReadI16() : 0;
        if (current) {
            e.Mask.resize(size_t(r.ReadCount(2)));
            for (size_t k = 0; k < e.Mask.size(); ++k)
                e.Mask[k] = r.ReadI16() != 0;
        }
        e.Theme = r.ReadI32();
        // The theme index is checked while parsing, before anything of the object changes, so
        // LoadFromStream can index Themes without a check.
        if (e.Theme < 0 || size_t(e.Theme) >= b.Themes.size())
            throw EStreamError("a theme event of theme " + std::to_string(e.Theme) + " of " +
                               std::to_string(b.Themes.size()) + " (out of range)");
    }
}

}  // namespace

TThemeParms::TThemeParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags, TKVLoopOrigin::FirstEvent, TKVTrimBefore::ToLastClear)
{
    Bitmap = kvKindPicture(QString::fromLatin1(kImageResource));
    // Without a factory or an engine, VoiceCountIndex stays -1.
    if (TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr)
        VoiceCountIndex = engine->RegisterVariable(QStringLiteral("voice count"));
}

// Copies of a run that never finished are freed here, not by their tracks,
// which may be gone already.
TThemeParms::~TThemeParms()
{
    // An open editor holds a pointer to this object, so it is closed before the lists go.
    if (EditorForm && EditorForm->isVisible())
        EditorForm->close();
    // Only the entries from Cursor on are still owned by a group; the earlier ones were handed to
    // the track by InsertTMEvent.
    for (TTrackCopyGroup& g : CopyGroups)
        if (g.Cursor != TTrackCopyGroup::kNone)
            for (size_t i = g.Cursor; i < g.Buffer.size(); ++i)
                kvFreeEvent(g.Buffer[i]);
    ClearLists();
}

TAbstrParameters* TThemeParms::Clone() const
{
    TThemeParms* copy = kvCloneThroughBlock(*this);
    // SaveToStream writes neither the name nor the voice-count index, so both are set on the copy
    // directly.
    copy->Name = Name;
    copy->VoiceCountIndex = VoiceCountIndex;
    return copy;
}

void TThemeParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                          int to) const
{
    // A copy of info with Flag cleared is drawn, so the caller's info is left as it is.
    TDataDisplayInfo solid = info;
    solid.Flag = 0;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Each event is labelled with its theme's name and colour; an event without a theme gets a
    // null name and colour 0.
    kvDisplaySectionsWith(view, solid, row, from, to, Bitmap, Events, [](const TMEvent* e) {
        const TTheme* theme = groupOf(e)->Theme;
        return theme ? TKVSectionLabel{&theme->Name, theme->Colour} : TKVSectionLabel{nullptr, 0};
    });
}

// Afterwards each theme's First is its first event in list order and Count is its number of
// events. Each later event of that theme has Source set to First. Example: events e1, e2 and e3 of
// theme A give A.Count 3, A.First e1, e1.Source null, and e2.Source and e3.Source both e1.
void TThemeParms::LinkThemes() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (auto& t : Themes) {
        t->Count = 0;
        t->First = nullptr;
    }
    for (TMEvent* e : Events) {
        TThemeGroup* g = groupOf(e);
        g->Source = nullptr;
        // A negative index means the event's theme is not in Themes; that event stays unlinked,
        // with Source null.
        const int index = kvIndexOf(Themes, g->Theme);
        if (index < 0)
            continue;
        TTheme& theme = *Themes[size_t(index)];
        if (theme.Count != 0)
            g->Source = theme.First;
        else
            theme.First = g;
        ++theme.Count;
    }
}

int TThemeParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // The track list and masks are brought up to date before the base class handles the signal.
    if (event == TAMOCodes::amoStructureChanged)
        RebuildTracks();
    return TKVVectorAlgo::Signal(event, value);
}

void TThemeParms::RebuildTracks() const
{
    // With no parent there are no tracks to collect, so Tracks and every mask stay unchanged.
    if (!Owner || !Owner->GetParent())
        return;
    std::vector<TAbstrParameters*> tracks;
    CollectNoteTracks(tracks);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The move from the layout the bits were set for to the new list is applied to every event's
    // mask, so each bit keeps naming the same track.
    const TKVTargetMove move = Layout.Follow(tracks);
    Tracks = std::move(tracks);
    for (TMEvent* e : Events) {
        TThemeGroup* g = groupOf(e);
        kvFollowMove(g->TrackMask, g->ParkedMask, move, true, TKVPastList::Drop);
    }
}

std::vector<TAbstrParameters*> TThemeParms::GetTracks() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Returns a copy taken under the lock, so the caller can walk it while the list changes.
    return Tracks;
}

TAbstrParameters::CompState TThemeParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    // Copies left over from an earlier run go back first; links and tracks are then refreshed so
    // Source and the bits match the lists before one copy group is laid out per track.
    FreeCopyGroups();
    LinkThemes();
    RebuildTracks();
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // CompTime 0 makes the first occurrence reached load its copies.
        CompTime = 0;
        InvertValue = QVariant::fromValue<qint32>(0);
        for (TAbstrParameters* track : Tracks) {
            TTrackCopyGroup group;
            group.Track = track;
            CopyGroups.push_back(std::move(group));
        }
    }
    return TKVVectorAlgo::PreCompose(env, start, end);
}

TAbstrParameters::CompState TThemeParms::Compose(TAbstrCompEnvironment& env, int time)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const TThemeGroup* q = groupOf(FindTMEvent(time, true));
    if (!q || !q->Theme)
        return CompositionState;
    // An event with no Source is its theme's first occurrence. Inside its own span the tracks
    // compose it; past its end (a looped pass) it is copied like a repeat, with itself as the
    // source.
    if (!q->Source && int64_t(time) < int64_t(q->Time) + q->Duration)
        return CompositionState;  // a first occurrence: the tracks compose it
    const int offset = FoundOffset;

    // Entering an occurrence: each selected track's notes of the source span.
    if (time >= CompTime) {
        // CompTime marks the end of the current occurrence; until time reaches it, the copies
        // loaded on entry keep being handed out. Example: time 1000, offset 0 and duration 480
        // give CompTime 1480.
        CompTime = clampedTime(int64_t(time) - offset + q->Duration);
        const TThemeGroup* src = q->Source ? q->Source : q;
        const int32_t a = src->Time;
        // The span taken is the source's start plus this occurrence's own duration, clamped to
        // int32.
        const int32_t b = clampedTime(int64_t(a) + q->Duration);
        for (TTrackCopyGroup& g : CopyGroups) {
            // The bit of the run's track where the list has it now (a move
            // during the run does not stop it).
            const size_t k = size_t(std::find(Tracks.begin(), Tracks.end(), g.Track) - Tracks.begin());
            // A bit past the mask counts as off, so the track is inactive for this occurrence.
            if (k < q->TrackMask.size() && q->TrackMask[k]) {
                g.Active = 1;
                // Copies not yet handed out from the previous occurrence are deleted through the
                // track before the new ones are taken.
                ClearCopyGroup(g);
                g.Track->CopyTMEventRange(g.Buffer, a, b);
                // An empty copy leaves Cursor at kNone, which Compose, ClearCopyGroup and the
                // destructor treat as nothing owned.
                g.Cursor = g.Buffer.empty() ? TTrackCopyGroup::kNone : 0;
            } else {
                g.Active = 0;
            }
        }
    }

    if (CompositionState == csActive) {
        // The voice-count constraint is registered with this object on each active step, so
        // ApplyConstraints is asked about each track's own notes.
        env.AddConstraint(VoiceCountIndex, static_cast<TAbstrAlgoParameters*>(this));
        const int64_t shift = int64_t(time) - offset;
        TransposeValue = QVariant::fromValue<qint16>(q->Transpose);
        MirrorValue = QVariant::fromValue<qint16>(q->Mirror);
        for (TTrackCopyGroup& g : CopyGroups) {
            if (!g.Active)
                continue;
            g.Inserted = 0;
            if (g.Cursor == TTrackCopyGroup::kNone || g.Cursor >= g.Buffer.size())
                continue;
            const int32_t c = g.Buffer[g.Cursor]->Time;
            // Each copy is moved by shift, and it is due once its moved start is at or before
            // time. Example: a start of 200 with shift 800 is due at time 1000.
            if (c + shift > time)
                continue;  // not due yet
            // The due copies that share the earliest pending start.
            while (true) {
                TMEvent* e = g.Buffer[g.Cursor];
                // The copy's Time is changed in place, because it is inserted right after; the
                // loop's check compares the next entry's original start with c.
                e->Time = clampedTime(e->Time + shift);
                if (q->Mirror != 0)
                    g.Track->SetTMEPropertyValue(e, QStringLiteral("Mirror"), MirrorValue);
                if (q->Invert != 0)
                    g.Track->SetTMEPropertyValue(e, QStringLiteral("Invert"), InvertValue);
                if (q->Transpose != 0)
                    g.Track->SetTMEPropertyValue(e, QStringLiteral("Transpose"), TransposeValue);
                // From here the track owns the copy; only the entries from Cursor on stay with the
                // group.
                g.Track->InsertTMEvent(e, g.Track);
                g.Inserted = 1;
                if (++g.Cursor >= g.Buffer.size()) {
                    g.Cursor = TTrackCopyGroup::kNone;
                    break;
                }
                if (g.Buffer[g.Cursor]->Time != c)
                    break;
            }
        }
    }
    return CompositionState;
}

// A track of the current repeat passes in a step in which it was handed a
// copy; so does one the repeat does not select. Any other (a selected track
// without a copy due, or a track this object does not know) makes no note.
int TThemeParms::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    TAbstrAlgoParameters* next = env.GetNextConstraint(v);
    // Without a further constraint the chain counts as passing (1); a zero from the chain is
    // returned without looking at the groups.
    const int r = next ? next->ApplyConstraints(env, v) : 1;
    if (r == 0)
        return 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        for (const TTrackCopyGroup& g : CopyGroups)
            if (g.Track == v.Owner && (g.Active == 0 || g.Inserted == 1))
                return r;
    }
    // Value 0 is how the track's own note is held back.
    v.Value = 0;
    return 0;
}

void TThemeParms::ClearCopyGroup(TTrackCopyGroup& g) const
{
    // Only the entries from Cursor on are still owned, so only those are deleted through the
    // track; the buffer is then emptied either way.
    if (g.Cursor != TTrackCopyGroup::kNone)
        for (size_t i = g.Cursor; i < g.Buffer.size(); ++i)
            g.Track->DeleteTMEvent(g.Buffer[i]);
    g.Buffer.clear();
    g.Cursor = TTrackCopyGroup::kNone;
}

// Copies never inserted go back to their tracks to be freed.
void TThemeParms::FreeCopyGroups() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (TTrackCopyGroup& g : CopyGroups)
        ClearCopyGroup(g);
    CopyGroups.clear();
}

void TThemeParms::PostCompose(TAbstrCompEnvironment& env, int time)
{
    // Copies left at the end of a run go back to their tracks before the base class finishes.
    FreeCopyGroups();
    TKVVectorAlgo::PostCompose(env, time);
}

int TThemeParms::SaveToStream(unsigned char** buffer, int) const
{
    // The bits are written by position in the list a reader finds.
    RebuildTracks();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteWriter w;
    // Order: version, loop on, loop count, two zero words, then the themes and the events, the
    // same order parseBlock reads for the current layout.
    w.WriteI32(kThemeLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteI32(int32_t(Themes.size()));
    for (const auto& t : Themes) {
        w.WriteI32(t->Colour);
        kvWriteBlockText(w, t->Name);
    }
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const TThemeGroup* g = groupOf(e);
        w.WriteI32(g->Time);
        w.WriteI32(g->Duration);
        w.WriteI16(g->Transpose);
        w.WriteI16(g->Mirror);
        w.WriteI16(g->Invert);
        w.WriteI16(g->Reserved);
        // The mask count comes first, then one 16-bit word per bit.
        w.WriteI32(int32_t(g->TrackMask.size()));
        for (bool bit : g->TrackMask)
            w.WriteI16(bit ? 1 : 0);
        w.WriteI32(std::max(kvIndexOf(Themes, g->Theme), 0));  // 0 when it is not there
    }
    // The size is returned whether or not a buffer is given.
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TThemeParms::LoadFromStream(unsigned char* buffer, int size)
{
    // A null buffer is read as an empty block.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    const int32_t version = r.ReadI32();
    if (version < kOldestLayout)
        return;
    TBlock b;
    parseBlock(r, version, b);

    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Running copies go first, then the old events and themes.
    FreeCopyGroups();
    ClearLists();
    if (b.HasLoop) {
        LoopOn = b.LoopOn;
        LoopCount = b.LoopCount;
    }
    for (const TBlock::TThemeRead& read : b.Themes) {
        auto theme = std::make_unique<TTheme>();
        theme->Name = read.Name;
        theme->Colour = read.Colour;
        Themes.push_back(std::move(theme));
    }
    for (TBlock::TEventRead& read : b.Events) {
        auto* e = new TThemeGroup;
        e->Time = read.Time;
        e->Duration = read.Duration;
        e->Transpose = read.Transpose;
        e->Mirror = read.Mirror;
        e->Invert = read.Invert;
        e->Reserved = read.Reserved;
        e->TrackMask = std::move(read.Mask);
        // read.Theme was range-checked in parseBlock.
        e->Theme = Themes[size_t(read.Theme)].get();
        Events.push_back(e);
    }
    // The old track layout is dropped, so the loaded bits are matched against the next list
    // RebuildTracks finds.
    Layout.Forget();
}

void TThemeParms::ClearLists() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Each event is deleted as a TThemeGroup, since that is how each was allocated.
    for (TMEvent* e : Events)
        delete groupOf(e);
    Events.clear();
    // The themes are freed only after the events that point at them.
    Themes.clear();
    // Cleared so the editor's setters cannot reach a deleted event.
    EditingEvent = nullptr;
}

TMEvent* TThemeParms::NewTMEvent(int time, int duration) const
{
    auto* e = new TThemeGroup;
    e->Time = time;
    e->Duration = duration;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // A first event creates a default theme, so every event has a theme and Themes.front()
        // exists.
        if (Themes.empty()) {
            auto theme = std::make_unique<TTheme>();
            theme->Name = QString::fromLatin1(kFirstThemeName);
            theme->Colour = kThemeColour;
            Themes.push_back(std::move(theme));
        }
        InsertData(e);
        e->Theme = Themes.front().get();
    }
    // The new event opens in the editor at once; NewTMEvent returns only after the modal form
    // closes.
    EditTMEvent(e);
    return e;
}

// The links of the other events are made again at once, so none keeps
// pointing at the removed one.
TMEvent* TThemeParms::RemoveTMEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TMEvent* removed = TKVVectorAlgo::RemoveTMEvent(event);
    if (!removed)
        return nullptr;
    // The editor's pointer is dropped if it named this event.
    if (removed == EditingEvent)
        EditingEvent = nullptr;
    LinkThemes();
    return removed;
}

void TThemeParms::DeleteTMEvent(const TMEvent* event) const
{
    // The event is deleted only if RemoveTMEvent found it in the list.
    if (TMEvent* removed = RemoveTMEvent(event))
        delete groupOf(removed);
}

void TThemeParms::EditTMEvent(const TMEvent* event) const
{
    // An event not held here is ignored; a null event still opens the editor, with no event to
    // edit.
    if (event && !HoldsEvent(event))
        return;
    auto* self = const_cast<TThemeParms*>(this);
    // The editor lists the tracks as they stand; the masks already follow
    // them, so opening it writes nothing.
    RebuildTracks();
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        EditingEvent = event;
    }
    // Run blocks until the form closes; the form is then destroyed and EditingEvent cleared, so
    // the editing setters do nothing afterwards.
    std::unique_ptr<TThemeForm> form(new TThemeForm(self));
    self->EditorForm = form.get();
    form->Run();
    form.reset();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    EditingEvent = nullptr;
}

int TThemeParms::ThemeCount() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return int(Themes.size());
}

bool TThemeParms::GetTheme(int index, QString& name, int32_t& colour) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (index < 0 || size_t(index) >= Themes.size())
        return false;
    name = Themes[size_t(index)]->Name;
    colour = Themes[size_t(index)]->Colour;
    return true;
}

int TThemeParms::AddTheme(const QString& name, int32_t colour)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    auto theme = std::make_unique<TTheme>();
    theme->Name = name;
    theme->Colour = colour;
    Themes.push_back(std::move(theme));
    return int(Themes.size()) - 1;
}

void TThemeParms::RenameTheme(int index, const QString& name)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (index >= 0 && size_t(index) < Themes.size())
        Themes[size_t(index)]->Name = name;
}

void TThemeParms::SetThemeColour(int index, int32_t colour)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (index >= 0 && size_t(index) < Themes.size())
        Themes[size_t(index)]->Colour = colour;
}

bool TThemeParms::DeleteTheme(int index)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The last theme is never deleted, so the events always have a first theme to fall back on.
    if (Themes.size() < 2 || index < 0 || size_t(index) >= Themes.size())
        return false;
    // The theme is kept alive until every event pointing at it has moved to the first remaining
    // theme.
    const std::unique_ptr<TTheme> doomed = std::move(Themes[size_t(index)]);
    Themes.erase(Themes.begin() + index);
    for (TMEvent* e : Events)
        if (groupOf(e)->Theme == doomed.get())
            groupOf(e)->Theme = Themes.front().get();
    // Relinking gives the moved events their new Source and the themes their new counts.
    LinkThemes();
    return true;
}

TThemeGroup* TThemeParms::Editing() const
{
    // The callers hold Lock; Editing does not take it.
    return EditingEvent ? groupOf(EditingEvent) : nullptr;
}

bool TThemeParms::HasEditingEvent() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return EditingEvent != nullptr;
}

bool TThemeParms::GetEditingFields(TThemeEventFields& out) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const TThemeGroup* g = Editing();
    if (!g)
        return false;
    // A negative index means the event's theme is not in the list.
    out.Theme = kvIndexOf(Themes, g->Theme);
    out.TrackMask = g->TrackMask;
    out.Transpose = g->Transpose;
    out.Mirror = g->Mirror;
    out.Invert = g->Invert;
    return true;
}

void TThemeParms::SetEditingTheme(int index)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TThemeGroup* g = Editing();
    if (!g || index < 0 || size_t(index) >= Themes.size())
        return;
    g->Theme = Themes[size_t(index)].get();
    LinkThemes();
}

void TThemeParms::SetEditingMaskBit(int index, bool on)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TThemeGroup* g = Editing();
    // A mask shorter than the track list is first filled up to Tracks.size() with selected bits.
    // Example: setting bit 5 of a 3-bit mask with 8 tracks leaves bits 3, 4, 6 and 7 on. An index
    // past the track list changes nothing.
    if (g && index >= 0 && size_t(index) >= g->TrackMask.size() && size_t(index) < Tracks.size())
        g->TrackMask.resize(Tracks.size(), true);
    if (g && index >= 0 && size_t(index) < g->TrackMask.size())
        g->TrackMask[size_t(index)] = on;
}

void TThemeParms::SetEditingTranspose(int value)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The value is narrowed to 16 bits.
    if (TThemeGroup* g = Editing())
        g->Transpose = int16_t(value);
}

void TThemeParms::SetEditingMirror(int value)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (TThemeGroup* g = Editing())
        g->Mirror = int16_t(value);
}

void TThemeParms::SetEditingInvert(int value)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (TThemeGroup* g = Editing())
        g->Invert = int16_t(value);
}

}  // namespace kvthemes
