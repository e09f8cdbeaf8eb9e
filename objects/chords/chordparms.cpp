// The chord progression track: see chordparms.h. The state block is in
// chordstream.cpp, the event editor in progchordfrm.cpp.
#include "chordparms.h"

#include <QPainter>
#include <algorithm>
#include <limits>
#include <memory>

#include "abstrcompenv.h"
#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "absmusicform.h"
#include "ansitext.h"
#include "kvkindpicture.h"
#include "kvsectionparms.h"  // kvWindowsColor, kvBrushStyle
#include "progchordfrm.h"

namespace kvchords {

namespace {

const char* const kImageResource = ":/KV04Chords/IMAGE0";

// Every event this class handles is taken to be a TCEChordEvent; the cast makes no check.
const TCEChordEvent* chordOf(const TMEvent* event)
{
    return static_cast<const TCEChordEvent*>(event);
}

// The end is summed in 64 bits and clamped to the int32 range, so a time of 2147483000 with a
// duration of 1000 ends at 2147483647 instead of wrapping.
int32_t endOf(const TMEvent* event)
{
    const int64_t end = int64_t(event->Time) + event->Duration;
    return int32_t(std::clamp<int64_t>(end, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Shifts are clamped the same way: time -5 shifted by -2147483647 gives -2147483648.
int32_t shifted(int32_t time, int64_t by)
{
    return int32_t(std::clamp<int64_t>(int64_t(time) + by, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Frees every event and leaves the list empty.
void freeAll(TChordEventList& events)
{
    for (TCEChordEvent* e : events)
        kvFreeEvent(e);
    events.clear();
}

}  // namespace

TChordParms::TChordParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVParameters(factory, parmTypeID, parmTypeFlags)
{
    // The track's picture is loaded from a Qt resource path.
    Bitmap = kvKindPicture(QString::fromLatin1(kImageResource));
}

TChordParms::~TChordParms()
{
    // A visible editor is closed before the events are freed.
    if (EditorForm && EditorForm->isVisible())
        EditorForm->close();
    ClearEvents();
}

TChordParms* TChordParms::NewSameKind() const
{
    return new TChordParms(d_factory, ParmTypeID, ParmTypeFlags);
}

// Copies by round trip: the state is saved to a block, and the block is loaded into a new object
// of the same kind, so everything SaveToStream writes is copied. Because the block is freed with
// delete[], SaveToStream must allocate it with new[].
TAbstrParameters* TChordParms::Clone() const
{
    std::unique_ptr<TChordParms> copy(NewSameKind());
    unsigned char* raw = nullptr;
    const int size = SaveToStream(&raw, 0);
    std::unique_ptr<unsigned char[]> block(raw);
    copy->LoadFromStream(block.get(), size);
    return copy.release();
}

// A null owner only clears the base's owner. Otherwise the owner gets the track's two colours,
// flag 0 and pen style 0.
void TChordParms::SetOwner(TAbstrMusicObject* owner)
{
    TKVParameters::SetOwner(owner);
    if (!owner)
        return;
    TDataDisplayInfo info;
    info.Color = kChordColor;
    info.Color2 = kChordColor2;
    info.Flag = 0;
    info.PenStyle = 0;
    owner->SetDisplayInfo(info);
}

TAbstrDBConnect* TChordParms::Database() const
{
    return d_factory ? d_factory->GetDataDBConnection() : nullptr;
}

std::unique_lock<std::mutex> TChordParms::LockEvents() const
{
    return std::unique_lock<std::mutex>(EventsLock);
}

int TChordParms::EventCount() const
{
    auto lock = LockEvents();
    return int(Events.size());
}

// Returns the value that PreCompose or the append command last stored, without taking the lock.
int32_t TChordParms::GetEndTime() const { return EndTime; }

// The progression commands of the view; the database shows its own dialogs,
// so the lock is only taken to change the list afterwards.
int TChordParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // Each progression command returns 1, with or without a database.
    TAbstrDBConnect* db = Database();
    switch (event) {
    case TAMOCodes::amoLoadProgression: {
        if (!db)
            return 1;
        TChordEventList loaded;
        QString name;
        const int id = db->LoadProgression(d_factory, name, &loaded);
        // Only a chosen progression replaces the events and the name: a
        // cancel, or an empty repository, keeps what the track holds.
        if (id <= 0 && loaded.empty())
            return 1;
        // ClearEvents also resets the data id to 0; the loaded events are then taken over at
        // offset 0.
        ClearEvents();
        AppendEvents(loaded, 0);
        // The database holds any character; the track's name is kept as
        // the project file will hold it.
        if (Owner)
            Owner->SetName(kvAsStored(name));
        return 1;
    }
    case TAMOCodes::amoAppendProgression: {
        {
            auto lock = LockEvents();
            // The offset is the end of the last event in time order: an event at 1920 lasting 960
            // puts the appended events from 2880 on. With no events it is 0.
            EndTime = Events.empty() ? 0 : endOf(Events.back());
        }
        if (!db)
            return 1;
        TChordEventList loaded;
        QString name;
        // The returned id is not checked: whatever events come back are appended, and an empty
        // list adds nothing.
        db->LoadProgression(d_factory, name, &loaded);
        AppendEvents(loaded, EndTime);
        return 1;
    }
    case TAMOCodes::amoSaveProgression: {
        if (!db)
            return 1;
        // The repository gets copies, so no dialog of its runs over the
        // track's own records.
        TChordEventList copies;
        {
            auto lock = LockEvents();
            for (const TMEvent* e : Events)
                copies.push_back(kvCopyChordEvent(*chordOf(e)));
        }
        const QString name = Owner ? Owner->GetName() : QString();
        db->SaveProgression(d_factory, const_cast<TChordParms*>(this), &copies, name);
        // The copies are freed right after the save.
        freeAll(copies);
        return 1;
    }
    default:
        return TKVParameters::Signal(event, value);
    }
}

// Takes the events over; they keep their order behind those already held.
void TChordParms::AppendEvents(const TChordEventList& events, int offset) const
{
    // Null entries are skipped. Each kept event is shifted, with clamping, and is owned by the
    // track from then on; the sort restores time order across the old and new events.
    auto lock = LockEvents();
    for (TCEChordEvent* e : events) {
        if (!e)
            continue;
        e->Time = shifted(e->Time, offset);
        Events.push_back(e);
    }
    kvSortEvents(Events);
}

TAbstrParameters::CompState TChordParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    {
        auto lock = LockEvents();
        // An empty track counts as ending at 1 while composing, not at 0 as after the append
        // command. The pitches are then refreshed before the base's pre-compose runs.
        EndTime = Events.empty() ? 1 : endOf(Events.back());
    }
    RecomputePitches();
    return TKVParameters::PreCompose(env, start, end);
}

// The database is asked without the lock; the answers are written into the
// events that are still in the list.
void TChordParms::RecomputePitches() const
{
    // Each query records an event's ids and roots, with empty pitch lists for the answers.
    struct TQuery {
        const TMEvent* Event;
        int32_t ChordID, ScaleID;
        int16_t ChordRoot, ScaleRoot;
        TPitchList Chord, Scale;
    };
    std::vector<TQuery> queries;
    {
        auto lock = LockEvents();
        for (const TMEvent* e : Events) {
            const TCEChordEvent* c = chordOf(e);
            queries.push_back({e, c->ChordID, c->ScaleID, c->ChordRoot, c->ScaleRoot, {}, {}});
        }
    }
    TAbstrDBConnect* db = Database();
    // Without a database no query is answered, and the loop below writes empty pitch lists into
    // the events. A scale id of 0 or less leaves the scale list empty.
    for (TQuery& q : queries) {
        if (!db)
            break;
        db->GetChordPitches(q.ChordID, q.ChordRoot, q.Chord);
        if (q.ScaleID > 0)
            db->GetScalePitches(q.ScaleID, q.ScaleRoot, q.Scale);
    }
    auto lock = LockEvents();
    for (const TQuery& q : queries) {
        // An event removed from the list while the database was asked is skipped.
        if (std::find(Events.begin(), Events.end(), q.Event) == Events.end())
            continue;
        auto* c = static_cast<TCEChordEvent*>(const_cast<TMEvent*>(q.Event));
        c->SetChordPitches(q.Chord);
        c->SetScalePitches(q.Scale);
    }
}

const TChordParms::THarmony& TChordParms::HarmonyAt(int time) const
{
    // Clears and refills the single StepHarmony, so the returned reference holds only until the
    // next call. A step with no event gets Found false and empty lists.
    THarmony& h = StepHarmony;
    h.Found = false;
    h.AltBass = -1;
    h.Chord.clear();
    h.Scale.clear();
    auto lock = LockEvents();
    const TMEvent* found = kvFindLoopedEvent(Events, time, true, LoopOn, LoopCount, nullptr);
    if (!found)
        return h;
    const TCEChordEvent* c = chordOf(found);
    // Stored counts are clamped to 0..MaxPitches, so a negative count copies nothing and a larger
    // one stops at the array's size.
    const auto count = [](int16_t n) { return size_t(std::clamp<int>(n, 0, TCEChordEvent::MaxPitches)); };
    h.Found = true;
    h.AltBass = c->AltBass;
    h.Chord.assign(c->ChordPitches, c->ChordPitches + count(c->ChordPitchCount));
    h.Scale.assign(c->ScalePitches, c->ScalePitches + count(c->ScalePitchCount));
    return h;
}

TAbstrParameters::CompState TChordParms::Compose(TAbstrCompEnvironment& env, int time)
{
    // Any state other than csActive is returned at once, without calling the environment.
    if (CompositionState != csActive)
        return CompositionState;
    const THarmony& h = HarmonyAt(time);
    if (h.Found) {
        env.SetChordPitches(h.AltBass, h.Chord);
        env.SetScalePitches(h.Scale);
    } else {
        // With no event under the step, chord and scale are cleared with ids of -1.
        env.SetChordByID(-1, -1, -1, 0);
        env.SetScaleByID(-1, -1, 0);
    }
    return CompositionState;
}

void TChordParms::PostCompose(TAbstrCompEnvironment&, int) {}

void TChordParms::InsertInOrder(TCEChordEvent* event) const
{
    // A null event is ignored. The event is appended and kvFixEvents fixes the list around it,
    // with Ctrl in the edit mode passed on.
    if (!event)
        return;
    auto lock = LockEvents();
    Events.push_back(event);
    kvFixEvents(Events, event, TMEventEditMode.Contains(TShiftState::ssCtrl), TKVTrimBefore::ToLastClear);
}

void TChordParms::InsertTMEvent(const TMEvent* event, const TAbstrParameters* source) const
{
    // Only an event whose source has the same type id is taken, and it is taken over, not copied.
    if (!event || !source || source->GetParmTypeID() != ParmTypeID)
        return;
    InsertInOrder(static_cast<TCEChordEvent*>(const_cast<TMEvent*>(event)));
}

void TChordParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                          int to) const
{
    TTimelineInfo timeline;
    view.GetTimelineInfo(timeline);
    if (!timeline.Canvas)
        return;
    QPainter* canvas = timeline.Canvas;
    const QBrush kept = canvas->brush();
    const QColor colors[2] = {kvWindowsColor(info.Color), kvWindowsColor(info.Color2)};
    const Qt::BrushStyle style = kvBrushStyle(info.Flag);
    size_t index = 0;
    for (const TMEvent* e : Events) {
        // Stops at the first event starting at or after `to`, which relies on the time order.
        if (e->Time >= to)
            break;
        // The colours alternate over every event, drawn or not.
        canvas->setBrush(QBrush(colors[index++ % 2], style));
        const int32_t end = endOf(e);
        // Events ending at or before `from` are not drawn.
        if (end <= from)
            continue;
        view.DrawEventBlock(row, e, e->Time, end);
        view.DrawEventText(row, chordOf(e)->Name(), e->Time, end);
    }
    canvas->setBrush(kept);
}

// Copies the events that start in [start, end), with times made relative to start: for start 960,
// an event at 1200 is copied at 240. An event that starts earlier is left out even when it
// overlaps the range.
void TChordParms::CopyTMEventRange(TMEventVector& out, int start, int end) const
{
    auto lock = LockEvents();
    for (const TMEvent* e : Events) {
        if (e->Time >= end)
            break;
        if (e->Time < start)
            continue;
        TCEChordEvent* copy = kvCopyChordEvent(*chordOf(e));
        copy->Time = shifted(e->Time, -int64_t(start));
        out.push_back(copy);
    }
}

// Frees the events that start in [start, end) and compacts the rest in place, keeping their order.
void TChordParms::DeleteTMEventRange(int start, int end) const
{
    auto lock = LockEvents();
    auto kept = Events.begin();
    for (auto it = Events.begin(); it != Events.end(); ++it) {
        TMEvent* e = *it;
        if (e->Time >= start && e->Time < end)
            kvFreeEvent(e);
        else
            *kept++ = e;
    }
    Events.erase(kept, Events.end());
}

// The given events are the same kind's copies (the clipboard and the undo
// buffer paste only into the kind they copied from).
void TChordParms::PasteTMEvents(TMEventVector& events, int start, int end) const
{
    // Times are relative to start: 240 pasted at 960 lands at 1200. The loop stops at the first
    // event that would begin at or after end, which drops every event after it too. The given
    // events are copied, not taken over.
    auto lock = LockEvents();
    for (const TMEvent* e : events) {
        if (!e)
            continue;
        if (int64_t(e->Time) + start >= end)
            break;
        TCEChordEvent* copy = kvCopyChordEvent(*chordOf(e));
        copy->Time = shifted(e->Time, start);
        Events.push_back(copy);
    }
    kvSortEvents(Events);
}

TCEChordEvent TChordParms::NewEventFields() const
{
    return TCEChordEvent();
}

bool TChordParms::EditEvent(TCEChordEvent*& event) const
{
    // The form is destroyed when Edit returns.
    std::unique_ptr<TProgChordForm> form(new TProgChordForm(this));
    return form->Edit(event);
}

TMEvent* TChordParms::NewTMEvent(int time, int length) const
{
    TCEChordEvent fields = NewEventFields();
    fields.Time = time;
    fields.Duration = length;
    TCEChordEvent* event = kvNewChordEvent(fields, QString());
    // If the edit is not confirmed, the new event is freed and nullptr returned. Otherwise it is
    // inserted and stays owned by the track.
    if (!EditEvent(event)) {
        kvFreeEvent(event);
        return nullptr;
    }
    InsertInOrder(event);
    return event;
}

// A copy is edited; on OK the edit is written into the event's own record
// (a new record only for a name too long for it), so a view that holds the
// event keeps a valid address. Either way the event is then put back in
// time order as after an insertion.
void TChordParms::EditTMEvent(const TMEvent* event) const
{
    TCEChordEvent* copy = nullptr;
    {
        auto lock = LockEvents();
        // An event not in the list is ignored. The copy is taken under the lock, and the dialog
        // runs without it.
        if (!event || std::find(Events.begin(), Events.end(), event) == Events.end())
            return;
        copy = kvCopyChordEvent(*chordOf(event));
    }
    const bool confirmed = EditEvent(copy);
    // The event is taken out whether or not the edit was confirmed. If it left the list meanwhile,
    // the copy is dropped.
    TCEChordEvent* edited = static_cast<TCEChordEvent*>(RemoveTMEvent(event));
    if (!edited) {
        kvFreeEvent(copy);
        return;
    }
    // When kvAssignChordEvent cannot write into the old record, the copy takes its place, and the
    // old record is freed next.
    if (confirmed && !kvAssignChordEvent(*edited, *copy))
        std::swap(edited, copy);
    kvFreeEvent(copy);
    InsertInOrder(edited);
}

TMEvent* TChordParms::CopyTMEvent(const TMEvent* event, int8_t) const
{
    return event ? kvCopyChordEvent(*chordOf(event)) : nullptr;
}

void TChordParms::DeleteTMEvent(const TMEvent* event) const
{
    if (TMEvent* removed = RemoveTMEvent(event))
        kvFreeEvent(removed);
}

// Returns only 0 or 1 and leaves the vector untouched.
int TChordParms::FindTMEvent(int time, TConstMEventVector&) const
{
    return FindTMEvent(time, true) ? 1 : 0;
}

const TMEvent* TChordParms::FindTMEvent(int time, bool looping) const
{
    auto lock = LockEvents();
    return kvFindLoopedEvent(Events, time, looping, LoopOn, LoopCount, nullptr);
}

TMEvent* TChordParms::FindTMEvent(const TEventPosition&) const { return nullptr; }
int TChordParms::GetTMEPropertyCount() const { return 2; }

// Indexes other than 0 and 1 leave the name as it was.
int TChordParms::GetTMEPropertyInfo(TMEPropertySpecs&, QString& name, int index) const
{
    if (index == 0)
        name = QStringLiteral("Start");
    else if (index == 1)
        name = QStringLiteral("Duration");
    return 0;
}

int TChordParms::GetTMEPropertyValue(const TMEvent*, const QString&, QVariant&) const { return 0; }

int TChordParms::SetTMEPropertyValue(const TMEvent* event, const QString& name,
                                     const QVariant& value) const
{
    auto lock = LockEvents();
    // The property is changed under the lock, using the same Ctrl rule as an insertion.
    return kvSetEventProperty(Events, event, name, value, TMEventEditMode.Contains(TShiftState::ssCtrl),
                              TKVTrimBefore::ToLastClear);
}

TMEvent* TChordParms::RemoveTMEvent(const TMEvent* event) const
{
    auto lock = LockEvents();
    return kvRemoveEvent(Events, event);
}

void TChordParms::ClearEvents() const
{
    {
        auto lock = LockEvents();
        for (TMEvent* e : Events)
            kvFreeEvent(e);
        Events.clear();
    }
    // After every event is freed, the data id is reset to 0.
    const_cast<TChordParms*>(this)->SetDataID(0);
}

}  // namespace kvchords
