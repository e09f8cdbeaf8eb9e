// The note track's event operations: finding, iterating, properties, copy,
// paste and delete over a time range, notes handed over by other objects, and
// the listeners that hear each placed note.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "trackworld.h"

using namespace tracktest;

namespace {

// Records what a listener is told.
class ListeningParms : public TKVParameters {
public:
    // A null log only works while the object is never registered as a listener, because
    // ListenerNotify writes through it. The insertion test passes null for just such a bystander.
    explicit ListeningParms(std::vector<std::pair<ListeningParms*, const TMEvent*>>* log)
        : TKVParameters(&World().Factory, kvTypeId("LSTN"), 0), Log(log)
    {
    }
    std::vector<std::pair<ListeningParms*, const TMEvent*>>* Log;
    TAbstrParameters* LastSource = nullptr;
    void ListenerNotify(TAbstrParameters* source, TMEvent& event) const override
    {
        // ListenerNotify is const, so recording the source and appending to the log both need
        // const_cast. LastSource keeps only the most recent caller.
        const_cast<ListeningParms*>(this)->LastSource = source;
        Log->emplace_back(const_cast<ListeningParms*>(this), &event);
    }
};

// Returns start times in vector order, so the comparisons below check both which events came back
// and the order they came in.
std::vector<int> Times(const TMEventVector& events)
{
    std::vector<int> times;
    for (const TMEvent* e : events)
        times.push_back(e->Time);
    return times;
}

// Reads the track's Notes in stored order, which lets tests check that a list was sorted or
// trimmed.
std::vector<int> Times(const Probe& track)
{
    std::vector<int> times;
    for (const TMusicEvent* n : track.Notes)
        times.push_back(n->Time);
    return times;
}

// Frees each caller-owned copy with kvFreeEvent and empties the vector, so no freed pointer is
// left in it.
void FreeAll(TMEventVector& events)
{
    for (TMEvent* e : events)
        kvFreeEvent(e);
    events.clear();
}

}  // namespace

// With no current note, a new note takes the fixed defaults checked here. With one set, it copies
// pitch, volume, articulation and pressure from it, while time and duration still come from the
// arguments.
TEST(TrackEvents, NewNoteTakesDefaultsOrTheCurrentNotesValues)
{
    Probe track;
    track.AddNote(0, 10);
    auto* note = static_cast<TMusicEvent*>(track.NewTMEvent(480, 240));
    ASSERT_EQ(track.Notes.back(), note);
    EXPECT_EQ(note->Time, 480);
    EXPECT_EQ(note->Duration, 240);
    EXPECT_EQ(note->Pitch, 63);
    EXPECT_EQ(note->Volume, 68);
    EXPECT_EQ(note->Articulation, 100);
    EXPECT_EQ(note->Pressure, 64);
    EXPECT_EQ(note->Channel, 0);
    EXPECT_EQ(note->Flags, 0);

    TMusicEvent current;
    current.Pitch = 70;
    current.Volume = 90;
    current.Articulation = 50;
    current.Pressure = 10;
    track.CurrentNote = &current;
    auto* second = static_cast<TMusicEvent*>(track.NewTMEvent(960, 120));
    // Cleared at once because current lives on the stack, and the track must not keep pointing at
    // it.
    track.CurrentNote = nullptr;
    EXPECT_EQ(second->Pitch, 70);
    EXPECT_EQ(second->Volume, 90);
    EXPECT_EQ(second->Articulation, 50);
    EXPECT_EQ(second->Pressure, 10);
}

TEST(TrackEvents, CopyTakesThePitchMapAsItsSnappingFlag)
{
    struct Case {
        const char* name;
        int8_t map;
        uint16_t flag;
    };
    // Each pitch map index selects one snapping flag: -1 own pitch source, 0 chord, 1 scale, 2
    // none. The copy keeps its other flags but drops the old snap bit, so a scale-snapped silent
    // note copied with map 0 comes out as nfSilent | nfSnapToChord.
    const Case cases[] = {
        {"default: own pitch source", -1, nfOwnPitchSource},
        {"chord", 0, nfSnapToChord},
        {"scale", 1, nfSnapToScale},
        {"all: none", 2, 0},
    };
    Probe track;
    TMusicEvent* source = track.AddNote(240, 120, 61);
    source->Flags = nfSnapToScale | nfSilent;
    for (const Case& c : cases) {
        std::unique_ptr<TMusicEvent> copy(static_cast<TMusicEvent*>(track.CopyTMEvent(source, c.map)));
        EXPECT_EQ(copy->Pitch, 61) << c.name;
        EXPECT_EQ(copy->Time, 240) << c.name;
        EXPECT_EQ(copy->Flags, nfSilent | c.flag) << c.name;
        // A null source yields a blank note marked nfNew plus the map's flag.
        std::unique_ptr<TMusicEvent> blank(static_cast<TMusicEvent*>(track.CopyTMEvent(nullptr, c.map)));
        EXPECT_EQ(blank->Flags, nfNew | c.flag) << c.name;
    }
    // Copies go to the caller and are never added to the track.
    EXPECT_EQ(track.Notes.size(), 1u);
}

TEST(TrackEvents, FindByTimeCollectsTheChordThatSounds)
{
    Probe track;
    track.AddNote(0, 240, 50);
    const TMusicEvent* a = track.AddNote(480, 240, 60);
    const TMusicEvent* b = track.AddNote(480, 240, 64);
    const TMusicEvent* c = track.AddNote(480, 120, 67);
    track.AddNote(900, 240, 70);

    TConstMEventVector found;
    // At 500 the three notes started at 480 are sounding, including the one of length 120 that
    // ends at 600. The note at 0 ended at 240 and the one at 900 has not begun. They come back in
    // list order.
    EXPECT_EQ(track.FindTMEvent(500, found), 3);
    EXPECT_EQ(found, (TConstMEventVector{a, b, c}));
    // The single-result form returns the first sounding note.
    EXPECT_EQ(track.FindTMEvent(500, false), a);

    found.clear();
    EXPECT_EQ(track.FindTMEvent(-1, found), 0);
    EXPECT_EQ(track.FindTMEvent(300, found), 0);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(track.FindTMEvent(-1, false), nullptr);
    // A note starting at 480 with length 240 ends at 720, and a search at 720 finds nothing, so a
    // note's end is exclusive.
    EXPECT_EQ(track.FindTMEvent(720, false), nullptr);
}

TEST(TrackEvents, FindByPositionTestsStartAndPitchBand)
{
    Probe track;
    track.AddNote(0, 2000, 100);     // sounds at 500 but starts before the range
    track.AddNote(480, 240, 62);     // below the band
    const TMusicEvent* hit = track.AddNote(600, 10, 63);
    TEventPosition position;
    position.StartTime = 400;
    position.EndTime = 800;
    position.Low = 0.5;   // pitch 63
    position.High = 1.0;  // pitch 127
    // A note counts only if it starts inside the time range and its pitch lies in the band.
    // Sounding inside the range is not enough, as the long note at 0 shows.
    EXPECT_EQ(track.FindTMEvent(position), hit);

    // The band's low edge is inclusive: the hit's pitch 63 equals the predicate's lower bound.
    const event_in_range predicate(400, 800, 63, 127);
    EXPECT_TRUE(predicate(hit));
    EXPECT_FALSE(predicate(track.Notes[0]));
    EXPECT_FALSE(predicate(track.Notes[1]));
    // A null event is rejected, not dereferenced.
    EXPECT_FALSE(predicate(nullptr));
}

TEST(TrackEvents, IteratorWalksTheLiveList)
{
    Probe empty;
    // An empty track gives null from every call, including Find.
    std::unique_ptr<TMEIterator> none(empty.GetTMEventEnumerator());
    EXPECT_EQ(none->First(), nullptr);
    EXPECT_EQ(none->Next(), nullptr);
    EXPECT_EQ(none->Find(0), nullptr);
    EXPECT_EQ(none->Current(), nullptr);

    Probe track;
    TMusicEvent* a = track.AddNote(0, 10);
    TMusicEvent* b = track.AddNote(480, 10);
    TMusicEvent* c = track.AddNote(960, 10);
    std::unique_ptr<TMEIterator> it(track.GetTMEventEnumerator());
    // A fresh iterator already stands on the first note, without First being called.
    EXPECT_EQ(it->Current(), a);
    EXPECT_EQ(it->Next(), b);
    EXPECT_EQ(it->Next(), c);
    EXPECT_EQ(it->Next(), nullptr);
    // Once past the end, Current stays null and Next keeps returning null rather than wrapping
    // around.
    EXPECT_EQ(it->Current(), nullptr);
    EXPECT_EQ(it->Next(), nullptr);
    // Find moves to the first note starting at or after the time: 481 skips b at 480 and lands on
    // c at 960.
    EXPECT_EQ(it->Find(481), c);
    EXPECT_EQ(it->Find(2000), nullptr);
    // First rewinds even after the iterator has run off the end.
    EXPECT_EQ(it->First(), a);
    // Notes removed under the iterator give null, never a freed note.
    it->Find(960);
    // The range removes b and c, including the note the iterator was standing on.
    track.DeleteTMEventRange(480, 2000);
    EXPECT_EQ(it->Current(), nullptr);
    EXPECT_EQ(it->Next(), nullptr);
}

TEST(TrackEvents, PropertiesOnASelection)
{
    struct Case {
        const char* name;
        const char* property;
        int value;
        std::vector<int> before;
        std::vector<int> after;
    };
    // Mirror reflects about the value, so 64 becomes 2 × 60 − 64 = 56. Property names match
    // regardless of case, as the second row shows. Pitch writes the same absolute value to every
    // selected note.
    const Case cases[] = {
        {"transpose", "Transpose", 2, {60, 64, 67}, {62, 66, 69}},
        {"transpose down, other case", "transpose", -12, {60, 64, 67}, {48, 52, 55}},
        {"mirror around 60", "Mirror", 60, {64, 60, 67}, {56, 60, 53}},
        {"invert", "Invert", 0, {60, 64, 67}, {72, 68, 65}},
        {"pitch", "Pitch", 40, {60, 64, 67}, {40, 40, 40}},
    };
    for (const Case& c : cases) {
        Probe track;
        track.AddNote(0, 100, 30);  // not selected
        for (int pitch : c.before)
            track.AddNote(480, 240, pitch);
        TConstMEventVector selection;
        // The lookup at 500 picks up only the notes at 480, because the unselected note ends at
        // 100. The selection keeps list order, so after[i] lines up with before[i].
        track.FindTMEvent(500, selection);
        ASSERT_EQ(selection.size(), c.before.size()) << c.name;
        for (const TMEvent* note : selection)
            EXPECT_EQ(track.SetTMEPropertyValue(note, QString::fromLatin1(c.property), QVariant(c.value)), 1)
                << c.name;
        for (size_t i = 0; i < c.after.size(); ++i) {
            QVariant pitch;
            EXPECT_EQ(track.GetTMEPropertyValue(selection[i], QStringLiteral("Pitch"), pitch), 1);
            EXPECT_EQ(pitch.toInt(), c.after[i]) << c.name << " note " << i;
        }
        // Changes reach only the notes passed in, never the rest of the track.
        EXPECT_EQ(track.Notes[0]->Pitch, 30) << c.name;
    }
}

TEST(TrackEvents, NamedFieldsReadAndWriteAndSetOnlyNamesDoNotRead)
{
    Probe track;
    TMusicEvent* note = track.AddNote(0, 100);
    const struct {
        const char* name;
        int value;
    } writable[] = {{"Start", 960}, {"Time", 480}, {"Duration", 77}, {"Pitch", 61},
                    {"Volume", 99},  {"Pressure", 12}, {"Articulation", 55}};
    for (const auto& w : writable) {
        EXPECT_EQ(track.SetTMEPropertyValue(note, QString::fromLatin1(w.name), QVariant(w.value)), 1) << w.name;
        QVariant read;
        EXPECT_EQ(track.GetTMEPropertyValue(note, QString::fromLatin1(w.name), read), 1) << w.name;
        EXPECT_EQ(read.toInt(), w.value) << w.name;
    }
    // Time is 480 because the Time entry, written after Start 960, sets the same start field.
    EXPECT_EQ(note->Time, 480);
    EXPECT_EQ(note->Duration, 77);
    EXPECT_EQ(note->Volume, 99);
    EXPECT_EQ(note->Pressure, 12);
    EXPECT_EQ(note->Articulation, 55);
    // Set-only names answer 0 to a read and leave the caller's variant holding its sentinel 12345.
    for (const char* setOnly : {"Transpose", "Mirror", "Invert", "Colour"}) {
        QVariant read(12345);
        EXPECT_EQ(track.GetTMEPropertyValue(note, QString::fromLatin1(setOnly), read), 0) << setOnly;
        EXPECT_EQ(read.toInt(), 12345) << setOnly;
    }
    // An unknown name and a null note are both refused with 0.
    EXPECT_EQ(track.SetTMEPropertyValue(note, QStringLiteral("Colour"), QVariant(3)), 0);
    EXPECT_EQ(track.SetTMEPropertyValue(nullptr, QStringLiteral("Pitch"), QVariant(3)), 0);

    // Time is accepted on read and write but is not among the six listed properties, which come in
    // the order of names.
    EXPECT_EQ(track.GetTMEPropertyCount(), 6);
    const char* names[] = {"Start", "Duration", "Pitch", "Volume", "Pressure", "Articulation"};
    for (int i = 0; i < 6; ++i) {
        TMEPropertySpecs specs;
        QString name;
        EXPECT_EQ(track.GetTMEPropertyInfo(specs, name, i), 0);
        EXPECT_EQ(name, QString::fromLatin1(names[i]));
    }
}

TEST(TrackEvents, DurationOfTheStepsMainNoteCarriesOverToItsChordOrArpeggio)
{
    Probe track;
    // An arpeggio: 0, 100, 200.
    TMusicEvent* first = track.AddNote(0, 300);
    TMusicEvent* second = track.AddNote(100, 300);
    TMusicEvent* third = track.AddNote(200, 300);
    // StepNotes groups these notes as one step, with first as its main note.
    track.StepNotes = {first, second, third};
    // In an arpeggio, each earlier note is cut to reach the next onset, here 100. The last note
    // stretches so the step ends where the main note's new length would: 200 + 400 = 0 + 600.
    track.SetTMEPropertyValue(first, QStringLiteral("Duration"), QVariant(600));
    EXPECT_EQ(first->Duration, 100);
    EXPECT_EQ(second->Duration, 100);
    EXPECT_EQ(third->Duration, 400);

    // A block chord follows the main note's new length.
    TMusicEvent* root = track.AddNote(1000, 240);
    TMusicEvent* third2 = track.AddNote(1000, 240);
    track.StepNotes = {root, third2};
    // With equal onsets, every note of the chord takes the main note's new length, 480.
    track.SetTMEPropertyValue(root, QStringLiteral("Duration"), QVariant(480));
    EXPECT_EQ(root->Duration, 480);
    EXPECT_EQ(third2->Duration, 480);

    // A note that is not the step's main note changes alone.
    track.SetTMEPropertyValue(third2, QStringLiteral("Duration"), QVariant(10));
    EXPECT_EQ(root->Duration, 480);
    track.StepNotes.clear();
}

TEST(TrackEvents, CopyRangeGivesSortedCopiesRelativeToTheStart)
{
    Probe track;
    track.AddNote(1920, 10);
    track.AddNote(960, 10);
    track.AddNote(1440, 10);
    TMEventVector out;
    // The range is start-inclusive and end-exclusive: 960 and 1440 are copied but 1920 is not.
    // Times are shifted to the range start, giving 0 and 480 even though the notes were added out
    // of order.
    track.CopyTMEventRange(out, 960, 1920);
    EXPECT_EQ(Times(out), (std::vector<int>{0, 480}));
    EXPECT_EQ(Times(track), (std::vector<int>{960, 1440, 1920}));
    // The output holds new events owned by the caller, not the track's own notes.
    EXPECT_NE(out[0], track.Notes[0]);
    FreeAll(out);
}

TEST(TrackEvents, PasteStopsAtTheFirstEventPastTheEnd)
{
    Probe source;
    source.AddNote(0, 10);
    source.AddNote(480, 10);
    source.AddNote(960, 10);
    source.AddNote(100, 10);  // after the one that stops the paste
    TMEventVector clip;
    // Copies made with pmAll give the clip its own notes, at offsets 0, 480, 960 and 100.
    for (const TMusicEvent* n : source.Notes)
        clip.push_back(source.CopyTMEvent(n, TAbstrCompEnvironment::pmAll));

    Probe track;
    track.AddNote(1200, 10);
    // Each clip event is placed at 1000 plus its offset until one lands past 1900. Offset 960
    // would land at 1960, so pasting stops there, and the trailing 100, which would fit at 1100,
    // is never reached. The existing note at 1200 stays, and the track reads in time order
    // afterwards.
    track.PasteTMEvents(clip, 1000, 1900);
    EXPECT_EQ(Times(track), (std::vector<int>{1000, 1200, 1480}));
    EXPECT_EQ(clip.size(), 4u);  // still the caller's
    FreeAll(clip);
}

TEST(TrackEvents, DeleteRangeFreesTheNotesThatStartInIt)
{
    Probe track;
    track.AddNote(720, 480);
    track.AddNote(960, 10);
    track.AddNote(1440, 10);
    track.AddNote(1920, 10);
    track.AddNote(2400, 10);
    // Only notes that start in [960, 1920) are deleted. The note at 720 survives even though it
    // sounds until 1200, and the note at 1920 lies outside the end.
    track.DeleteTMEventRange(960, 1920);
    EXPECT_EQ(Times(track), (std::vector<int>{720, 1920, 2400}));
}

TEST(TrackEvents, DeletingANoteTakesItOutOfEveryList)
{
    Probe track;
    TMusicEvent* a = track.AddNote(0, 10);
    TMusicEvent* b = track.AddNote(100, 10);
    track.StepNotes = {a, b};
    track.CurrentNote = a;
    // Deleting a note drops it from Notes and StepNotes, and clears CurrentNote when it pointed
    // there.
    track.DeleteTMEvent(a);
    EXPECT_EQ(track.Notes, (std::vector<TMusicEvent*>{b}));
    EXPECT_EQ(track.StepNotes, (std::vector<TMusicEvent*>{b}));
    EXPECT_EQ(track.CurrentNote, nullptr);
    // A null note is ignored.
    track.DeleteTMEvent(nullptr);

    // A pending note deleted by its finder is not freed again with the track.
    Probe other;
    TMEvent* copy = other.CopyTMEvent(b, TAbstrCompEnvironment::pmAll);
    // A note handed over by another track waits in PendingNotes.
    track.InsertTMEvent(copy, &other);
    ASSERT_EQ(track.PendingNotes.size(), 1u);
    // Deleting removes it from the pending list, so the track will not free it a second time.
    track.DeleteTMEvent(copy);
    EXPECT_TRUE(track.PendingNotes.empty());
    // A copy never inserted is simply freed.
    track.DeleteTMEvent(other.CopyTMEvent(b, TAbstrCompEnvironment::pmAll));
    track.StepNotes.clear();
}

TEST(TrackEvents, InsertedNotesWaitOrGoToTheFreeListByState)
{
    Probe track;
    Probe sourceA;
    Probe sourceB;
    TMusicEvent* melody = sourceA.AddNote(0, 240, 60);

    // Notes from the same source accumulate in PendingNotes.
    track.InsertTMEvent(sourceA.CopyTMEvent(melody, -1), &sourceA);
    track.InsertTMEvent(sourceA.CopyTMEvent(melody, -1), &sourceA);
    EXPECT_EQ(track.PendingNotes.size(), 2u);
    // A second source discards what the first left pending.
    track.InsertTMEvent(sourceB.CopyTMEvent(melody, -1), &sourceB);
    EXPECT_EQ(track.PendingNotes.size(), 1u);
    // The first source's two pending notes move to FreeNotes, and only the new one waits.
    EXPECT_EQ(track.FreeNotes.size(), 2u);

    // While inactive the note goes straight to the free list.
    track.SetCompositionMode(TAbstrParameters::cmOff);
    // cmOff sends the note to FreeNotes and leaves the pending list untouched.
    track.InsertTMEvent(sourceB.CopyTMEvent(melody, -1), &sourceB);
    EXPECT_EQ(track.PendingNotes.size(), 1u);
    EXPECT_EQ(track.FreeNotes.size(), 3u);

    // From another kind nothing is taken: the note stays the caller's.
    ListeningParms stranger(nullptr);
    std::unique_ptr<TMusicEvent> kept(static_cast<TMusicEvent*>(sourceA.CopyTMEvent(melody, -1)));
    // A ListeningParms is not a track, so nothing is taken and unique_ptr still frees the note.
    track.InsertTMEvent(kept.get(), &stranger);
    EXPECT_EQ(track.PendingNotes.size(), 1u);
    EXPECT_EQ(track.FreeNotes.size(), 3u);
    EXPECT_TRUE(track.Notes.empty());
}

TEST(TrackEvents, ListenersAreListedOnceAndToldInOrder)
{
    std::vector<std::pair<ListeningParms*, const TMEvent*>> log;
    ListeningParms first(&log);
    ListeningParms second(&log);
    Probe track;
    // Adding returns 1 even for a listener already present, but the list keeps only one entry for
    // it.
    EXPECT_EQ(track.AddEventListener(&first), 1);
    EXPECT_EQ(track.AddEventListener(&second), 1);
    EXPECT_EQ(track.AddEventListener(&first), 1);
    EXPECT_EQ(track.Listeners.size(), 2u);

    track.NotifyListeners();  // no current note: nobody is told
    EXPECT_TRUE(log.empty());

    TMusicEvent* placed = track.AddNote(0, 240);
    track.CurrentNote = placed;
    EXPECT_EQ(track.GetCurrentTMEvent(), placed);
    // Each listener is told once, in the order added, with the track as source and the current
    // note as event.
    track.NotifyListeners();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].first, &first);
    EXPECT_EQ(log[1].first, &second);
    EXPECT_EQ(log[0].second, placed);
    EXPECT_EQ(first.LastSource, static_cast<TAbstrParameters*>(&track));
    track.CurrentNote = nullptr;
}

TEST(TrackEvents, NoteListHelpers)
{
    Probe track;
    TMusicEvent* silent = track.AddNote(480, 10);
    // Flags is replaced wholesale, leaving only nfSilent set.
    silent->Flags = nfSilent;
    track.AddNote(960, 10);
    TMusicEvent* early = track.AddNote(0, 10);
    // Notes were added at 480, 960 and 0, and SortNotes orders them by time.
    track.SortNotes();
    EXPECT_EQ(Times(track), (std::vector<int>{0, 480, 960}));
    // Silent notes leave the list and go to FreeNotes rather than being freed.
    track.PurgeSilentNotes();
    EXPECT_EQ(Times(track), (std::vector<int>{0, 960}));
    EXPECT_EQ(track.FreeNotes, (std::vector<TMusicEvent*>{silent}));
    // RemoveEvent returns the note when found and null on a second try. It does not free the note,
    // so the test deletes it.
    EXPECT_EQ(track.RemoveEvent(early), early);
    EXPECT_EQ(track.RemoveEvent(early), nullptr);
    delete early;
    track.ClearNotes();
    EXPECT_TRUE(track.Notes.empty());
}

// The compose worker appends notes while the main thread reads them; every
// reader takes the note lock, so the list is never seen half changed.
TEST(TrackEvents, NotesAreSharedBetweenTheComposerAndItsReaders)
{
    Probe track;
    constexpr int kNotes = 2000;
    std::atomic<bool> done{false};
    std::thread composer([&] {
        for (int i = 0; i < kNotes; ++i) {
            // The composer adds notes at 0, 10, 20 and so on, each with duration 10.
            track.NewTMEvent(i * 10, 10);
            // Sorting every hundred notes lets readers run into a reorder, not only appends.
            if (i % 100 == 0)
                track.SortNotes();
        }
        done = true;
    });
    int reads = 0;
    // Loops at least once, even if the composer finishes before the first read.
    while (!done || reads == 0) {
        TMEventVector copies;
        // The whole span from 0 to 20000 is copied and then freed at once.
        track.CopyTMEventRange(copies, 0, kNotes * 10);
        FreeAll(copies);
        TConstMEventVector found;
        track.FindTMEvent(5, found);
        std::unique_ptr<TMEIterator> it(track.GetTMEventEnumerator());
        // A note seen half-built or already freed would show up here as a wrong duration.
        for (TMEvent* e = it->First(); e; e = it->Next())
            ASSERT_EQ(e->Duration, 10);
        ++reads;
    }
    composer.join();
    // Every append survives the concurrent reads and sorts.
    EXPECT_EQ(track.Notes.size(), size_t(kNotes));
}
