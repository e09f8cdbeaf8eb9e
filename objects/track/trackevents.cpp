// The note track's event operations: how the view, the undo buffer, the edit
// operations and the algorithms find, copy, paste, change and delete notes,
// hand notes over, and listen to the notes a track places.
#include <algorithm>
#include <cstdint>

#include "abstrcompenv.h"
#include "trackparms.h"

namespace kvtrack {

namespace {

TMusicEvent* noteOf(const TMEvent* event)
{
    // The interface hands every kind's records around as TMEvent; a note
    // track is only ever given its own notes (or copies of them).
    return const_cast<TMusicEvent*>(static_cast<const TMusicEvent*>(event));
}

bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool covers(const TMusicEvent* note, int time)
{
    return note->Time <= time && int64_t(time) < int64_t(note->Time) + note->Duration;
}

void eraseAll(std::vector<TMusicEvent*>& list, const TMusicEvent* note)
{
    list.erase(std::remove(list.begin(), list.end(), note), list.end());
}

constexpr uint16_t kSnapFlags = nfOwnPitchSource | nfSnapToChord | nfSnapToScale;

}  // namespace

event_in_range::event_in_range(int start, int end, int lowest, int highest)
    : Start(start), End(end), Lowest(lowest), Highest(highest)
{
}

bool event_in_range::operator()(const TMEvent* event) const
{
    if (!event)
        return false;
    const TMusicEvent* note = static_cast<const TMusicEvent*>(event);
    return note->Time >= Start && note->Time < End && note->Pitch >= Lowest &&
           note->Pitch <= Highest;
}

TMusicEventIter::TMusicEventIter(const TTrackParms* track) : Track(track)
{
    First();
}

TMEvent* TMusicEventIter::First()
{
    auto lock = Track->LockNotes();
    if (Track->Notes.empty())
        return nullptr;
    Position = 0;
    return Track->Notes.front();
}

TMEvent* TMusicEventIter::Next()
{
    auto lock = Track->LockNotes();
    const long size = long(Track->Notes.size());
    if (Position == kNone || Position >= size)
        return nullptr;
    ++Position;
    return Position < size ? Track->Notes[size_t(Position)] : nullptr;
}

TMEvent* TMusicEventIter::Find(int time)
{
    auto lock = Track->LockNotes();
    const auto& notes = Track->Notes;
    if (notes.empty())
        return nullptr;
    for (size_t i = 0; i < notes.size(); ++i)
        if (notes[i]->Time >= time) {
            Position = long(i);
            return notes[i];
        }
    Position = long(notes.size());
    return nullptr;
}

TMEvent* TMusicEventIter::Current()
{
    auto lock = Track->LockNotes();
    if (Position == kNone || Position >= long(Track->Notes.size()))
        return nullptr;
    return Track->Notes[size_t(Position)];
}

TMEvent* TTrackParms::GetCurrentTMEvent() const
{
    return CurrentNote;
}

TMEvent* TTrackParms::NewTMEvent(int time, int duration) const
{
    auto* note = new TMusicEvent;
    note->Time = time;
    note->Duration = duration;
    auto lock = LockNotes();
    if (CurrentNote) {
        note->Pitch = CurrentNote->Pitch;
        note->Volume = CurrentNote->Volume;
        note->Articulation = CurrentNote->Articulation;
        note->Pressure = CurrentNote->Pressure;
    } else {
        note->Pitch = 63;
        note->Volume = 68;
        note->Articulation = 100;
        note->Pressure = 64;
    }
    Notes.push_back(note);
    NoteAppended(note);
    return note;
}

TMEvent* TTrackParms::CopyTMEvent(const TMEvent* event, int8_t pitchMap) const
{
    TMusicEvent* copy = event ? new TMusicEvent(*noteOf(event)) : new TMusicEvent;
    if (!event)
        copy->Flags = nfNew;
    copy->Flags &= uint16_t(~kSnapFlags);
    switch (pitchMap) {
    case TAbstrCompEnvironment::pmDefault:
        copy->Flags |= nfOwnPitchSource;
        break;
    case TAbstrCompEnvironment::pmChord:
        copy->Flags |= nfSnapToChord;
        break;
    case TAbstrCompEnvironment::pmScale:
        copy->Flags |= nfSnapToScale;
        break;
    default:
        break;
    }
    return copy;
}

// A note handed over by another note track (an algorithm repeating a melody)
// waits in PendingNotes for the next Compose step; notes from another kind
// stay the caller's.
void TTrackParms::InsertTMEvent(const TMEvent* event, const TAbstrParameters* source) const
{
    if (!event || !source || source->GetParmTypeID() != ParmTypeID)
        return;
    auto lock = LockNotes();
    if (source != InsertSource) {
        DropPendingNotes();
        InsertSource = source;
    }
    if (CompositionState == csActive)
        PendingNotes.push_back(noteOf(event));
    else
        FreeNotes.push_back(noteOf(event));
}

// The note leaves every list of the track before it is freed, so no list
// keeps a dangling pointer; a copy that was never inserted is simply freed.
void TTrackParms::DeleteTMEvent(const TMEvent* event) const
{
    if (!event)
        return;
    TMusicEvent* note = noteOf(event);
    auto lock = LockNotes();
    RemoveEvent(note);  // tells NotesRemoved
    eraseAll(StepNotes, note);
    eraseAll(PendingNotes, note);
    eraseAll(FreeNotes, note);
    if (CurrentNote == note)
        CurrentNote = nullptr;
    delete note;
}

void TTrackParms::DeleteTMEventRange(int start, int end) const
{
    RemoveNoteRange(start, end, false);
}

// A run that replaces the range takes the removed records back for its own
// notes (each is reset when taken): composing the same span again then costs
// no allocation per note. They go under the records the pool already holds,
// so the run takes those first as it always did.
void TTrackParms::RemoveNoteRange(int start, int end, bool reuse) const
{
    auto lock = LockNotes();
    std::vector<TMusicEvent*> reused;
    const auto inRange = [start, end](const TMusicEvent* n) { return n->Time >= start && n->Time < end; };
    const auto doomed = std::stable_partition(Notes.begin(), Notes.end(),
                                              [&](const TMusicEvent* n) { return !inRange(n); });
    for (auto it = doomed; it != Notes.end(); ++it) {
        eraseAll(StepNotes, *it);
        if (CurrentNote == *it)
            CurrentNote = nullptr;
        if (reuse) {
            reused.push_back(*it);
        } else {
            delete *it;
        }
    }
    Notes.erase(doomed, Notes.end());
    FreeNotes.insert(FreeNotes.begin(), reused.rbegin(), reused.rend());
    NotesRemoved();
}

// An algorithm repeating a span asks for it again and again over a long
// track: the notes are sorted only when they are not, and the span is found
// by halving.
void TTrackParms::CopyTMEventRange(TMEventVector& out, int start, int end) const
{
    auto lock = LockNotes();
    if (!NotesSorted())
        SortNotes();
    const auto first = std::partition_point(Notes.begin(), Notes.end(),
                                            [start](const TMusicEvent* n) { return n->Time < start; });
    for (auto it = first; it != Notes.end() && (*it)->Time < end; ++it) {
        auto* copy = new TMusicEvent(**it);
        copy->Time = (*it)->Time - start;
        out.push_back(copy);
    }
}

void TTrackParms::PasteTMEvents(TMEventVector& events, int time, int end) const
{
    auto lock = LockNotes();
    for (const TMEvent* event : events) {
        if (!event)
            continue;
        if (int64_t(event->Time) + time >= end)
            break;
        auto* copy = new TMusicEvent(*noteOf(event));
        copy->Time = event->Time + time;
        Notes.push_back(copy);
    }
    SortNotes();
}

void TTrackParms::NoteAppended(const TMusicEvent* note) const
{
    const size_t size = Notes.size();
    if (NoteOrder == TNoteOrder::Unknown || KnownCount + 1 != size || Notes.back() != note) {
        NoteOrder = TNoteOrder::Unknown;
        return;
    }
    if (NoteOrder == TNoteOrder::Sorted && size > 1 && Notes[size - 2]->Time > note->Time)
        NoteOrder = TNoteOrder::Unsorted;
    LongestNote = std::max<int64_t>(LongestNote, note->Duration);
    KnownCount = size;
}

// The bound only grows: a shortened note still lasts no longer than it.
void TTrackParms::NoteLengthened(const TMusicEvent* note) const
{
    LongestNote = std::max<int64_t>(LongestNote, note->Duration);
}

// Taking notes out keeps a sorted list sorted; an unsorted one may have lost
// the note that was out of place.
void TTrackParms::NotesRemoved() const
{
    if (NoteOrder == TNoteOrder::Sorted)
        KnownCount = Notes.size();
    else
        NoteOrder = TNoteOrder::Unknown;
}

void TTrackParms::LearnNoteOrder() const
{
    bool sorted = true;
    int64_t longest = 0;
    for (size_t i = 0; i < Notes.size(); ++i) {
        if (i > 0 && Notes[i - 1]->Time > Notes[i]->Time)
            sorted = false;
        longest = std::max<int64_t>(longest, Notes[i]->Duration);
    }
    NoteOrder = sorted ? TNoteOrder::Sorted : TNoteOrder::Unsorted;
    LongestNote = longest;
    KnownCount = Notes.size();
}

bool TTrackParms::NotesSorted() const
{
    // A list changed in size without a word is not trusted.
    if (NoteOrder == TNoteOrder::Unknown || KnownCount != Notes.size())
        LearnNoteOrder();
    return NoteOrder == TNoteOrder::Sorted;
}

size_t TTrackParms::FirstSounding(int time) const
{
    const size_t size = Notes.size();
    if (!NotesSorted()) {
        for (size_t i = 0; i < size; ++i)
            if (covers(Notes[i], time))
                return i;
        return size;
    }
    const int64_t ended = int64_t(time) - LongestNote;  // a note starting here has ended by `time`
    auto it = std::partition_point(Notes.begin(), Notes.end(),
                                   [ended](const TMusicEvent* n) { return n->Time <= ended; });
    for (; it != Notes.end() && (*it)->Time <= time; ++it)
        if (covers(*it, time))
            return size_t(it - Notes.begin());
    return size;
}

// The function returns the number of notes appended to `found`: the first
// note that sounds at `time` and the notes right after it in the list that
// start with it (a chord).
int TTrackParms::FindTMEvent(int time, TConstMEventVector& found) const
{
    if (time < 0)
        return 0;
    auto lock = LockNotes();
    const size_t i = FirstSounding(time);
    if (i == Notes.size())
        return 0;
    const int32_t start = Notes[i]->Time;
    size_t k = i;
    for (; k < Notes.size() && Notes[k]->Time == start; ++k)
        found.push_back(Notes[k]);
    return int(k - i);
}

const TMEvent* TTrackParms::FindTMEvent(int time, bool) const
{
    if (time < 0)
        return nullptr;
    auto lock = LockNotes();
    const size_t i = FirstSounding(time);
    return i == Notes.size() ? nullptr : Notes[i];
}

// The view row's height runs from pitch 0 at the bottom to 127 at the top.
TMEvent* TTrackParms::FindTMEvent(const TEventPosition& position) const
{
    const event_in_range hit(position.StartTime, position.EndTime, int(127.0 * position.Low),
                             int(127.0 * position.High));
    auto lock = LockNotes();
    for (TMusicEvent* note : Notes)
        if (hit(note))
            return note;
    return nullptr;
}

TMEIterator* TTrackParms::GetTMEventEnumerator() const
{
    return new TMusicEventIter(this);
}

void TTrackParms::EditTMEvent(const TMEvent*) const {}

int TTrackParms::GetTMEPropertyCount() const
{
    return 6;
}

int TTrackParms::GetTMEPropertyInfo(TMEPropertySpecs&, QString& name, int index) const
{
    name = PropertyName(index);
    return 0;
}

int TTrackParms::GetTMEPropertyValue(const TMEvent* event, const QString& name,
                                     QVariant& value) const
{
    if (!event)
        return 0;
    const TMusicEvent* note = noteOf(event);
    if (sameName(name, "Start") || sameName(name, "Time"))
        value = QVariant::fromValue<qint32>(note->Time);
    else if (sameName(name, "Duration"))
        value = QVariant::fromValue<qint32>(note->Duration);
    else if (sameName(name, "Pitch"))
        value = QVariant::fromValue<qint16>(note->Pitch);
    else if (sameName(name, "Volume"))
        value = QVariant::fromValue<qint16>(note->Volume);
    else if (sameName(name, "Pressure"))
        value = QVariant::fromValue<qint16>(note->Pressure);
    else if (sameName(name, "Articulation"))
        value = QVariant::fromValue<qint16>(note->Articulation);
    else
        return 0;
    return 1;
}

// Pitches are 16-bit and not clamped here: the pitch range treatment and the
// MIDI conversion decide what an out-of-range pitch means.
int TTrackParms::SetTMEPropertyValue(const TMEvent* event, const QString& name,
                                     const QVariant& value) const
{
    if (!event)
        return 0;
    TMusicEvent* note = noteOf(event);
    const int v = value.toInt();
    auto lock = LockNotes();
    if (sameName(name, "Transpose")) {
        note->Pitch = int16_t(note->Pitch + v);
    } else if (sameName(name, "Mirror")) {
        note->Pitch = int16_t(2 * v - note->Pitch);
    } else if (sameName(name, "Invert")) {
        // Pitch class c becomes 12 - c above the octave's C, so C goes to the next C.
        note->Pitch = int16_t(12 * (note->Pitch / 12) + (12 - note->Pitch % 12));
    } else if (sameName(name, "Pitch")) {
        note->Pitch = int16_t(v);
    } else if (sameName(name, "Start") || sameName(name, "Time")) {
        note->Time = v;
        ForgetNoteOrder();
    } else if (sameName(name, "Volume")) {
        note->Volume = int16_t(v);
    } else if (sameName(name, "Pressure")) {
        note->Pressure = int16_t(v);
    } else if (sameName(name, "Articulation")) {
        note->Articulation = int16_t(v);
    } else if (sameName(name, "Duration")) {
        note->Duration = v;
        // A listener that lengthens the main note of the step being composed
        // lengthens the rest of its chord or arpeggio with it.
        if (!StepNotes.empty() && StepNotes.front() == note) {
            for (size_t k = 1; k < StepNotes.size(); ++k) {
                TMusicEvent* before = StepNotes[k - 1];
                TMusicEvent* cur = StepNotes[k];
                if (before->Time < cur->Time) {
                    before->Duration = cur->Time - before->Time;
                    cur->Duration = int32_t(int64_t(note->Time) + v - cur->Time);
                } else {
                    cur->Duration = before->Duration;
                }
            }
            for (const TMusicEvent* voice : StepNotes)
                NoteLengthened(voice);
        }
        NoteLengthened(note);
    } else {
        return 0;
    }
    return 1;
}

int TTrackParms::AddEventListener(TAbstrParameters* listener) const
{
    auto lock = LockNotes();
    if (std::find(Listeners.begin(), Listeners.end(), listener) == Listeners.end())
        Listeners.push_back(listener);
    return 1;
}

}  // namespace kvtrack
