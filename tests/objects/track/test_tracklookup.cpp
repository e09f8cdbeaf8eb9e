// Finding the notes that sound at a time: the answer must be the one a plain
// walk from the front of the list gives (the first note in list order that
// sounds, and the notes right after it that start with it), whatever order
// the list is in, however long its notes, and after every kind of edit the
// track offers, also when the edit comes between two lookups.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

#include "trackworld.h"

using namespace tracktest;

namespace {

// The walk from the front, written out again as the reference.
TConstMEventVector Walk(const Probe& track, int time)
{
    TConstMEventVector out;
    if (time < 0)
        return out;
    const auto& notes = track.Notes;
    for (size_t i = 0; i < notes.size(); ++i) {
        const TMusicEvent* n = notes[i];
        // The end is summed in 64 bits so that a note near the top of int cannot overflow;
        // 2147483600+47 gives 2147483647, which lies outside the span, so that time finds nothing.
        // A note with zero or negative duration never sounds.
        if (!(n->Time <= time && int64_t(time) < int64_t(n->Time) + n->Duration))
            continue;
        // Takes the found note and the notes right after it with the same Time, even those already
        // ended. For {0,50},{0,200},{0,10} at time 100, note 0 has ended, so note 1 is found and
        // note 2 joins it, giving a count of 2; a same-time note before the found one is never
        // taken.
        for (size_t k = i; k < notes.size() && notes[k]->Time == n->Time; ++k)
            out.push_back(notes[k]);
        break;
    }
    return out;
}

void ExpectAsWalk(const Probe& track, int time)
{
    SCOPED_TRACE(testing::Message() << "time " << time);
    const TConstMEventVector want = Walk(track, time);
    // The nullptr sentinel shows that FindTMEvent appends to the vector rather than replacing it,
    // and that its return value counts only what it appended.
    TConstMEventVector found{nullptr};  // appended to, never cleared
    EXPECT_EQ(track.FindTMEvent(time, found), int(want.size()));
    ASSERT_EQ(found.size(), want.size() + 1);
    // The comparison starts past the sentinel, so the found notes must be the walk's notes in the
    // walk's order.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), found.begin() + 1));
    // The single-answer overload, called with false, must give the first note of the walk, or null
    // when there is none.
    EXPECT_EQ(track.FindTMEvent(time, false), want.empty() ? nullptr : want.front());
}

void ExpectAsWalkEverywhere(const Probe& track, int from, int to)
{
    // Checks every integer time from `from` to `to`, both ends included.
    for (int t = from; t <= to; ++t)
        ExpectAsWalk(track, t);
}

int IndexOf(const Probe& track, const TMEvent* note)
{
    const auto it = std::find(track.Notes.begin(), track.Notes.end(), note);
    // Gives -1 when the note is not in the list, which matches the -1 used by the cases for
    // "none".
    return it == track.Notes.end() ? -1 : int(it - track.Notes.begin());
}

TMusicEvent* NoteAt(Probe& track, size_t index)
{
    // No bounds check: the index must be below Notes.size().
    return track.Notes[index];
}

struct Span {
    int time, duration;
};

}  // namespace

TEST(TrackLookup, AnswersAsTheWalkFromTheFront)
{
    struct Ask {
        int time;
        // The list index here is the index in the order the notes were added.
        int first;  // index in the list of the first note found, -1 for none
        // The count is the number FindTMEvent returns, that is, the note found plus the same-time
        // notes after it.
        int count;
    };
    struct Case {
        const char* name;
        std::vector<Span> notes;
        std::vector<Ask> probes;
    };
    // For example, in "a long note in the middle" the time 4005 finds note 2 (200 to 5200) rather
    // than note 4 (4000 to 4010), because note 2 comes first in the list. In "no length and less
    // than none" the time 0 skips the durations 0 and -10 and finds note 2 alone, since the next
    // note starts at 10.
    const Case cases[] = {
        {"empty", {}, {{0, -1, 0}, {100, -1, 0}}},
        {"in order", {{0, 100}, {100, 100}, {200, 100}},
         {{-1, -1, 0}, {0, 0, 1}, {99, 0, 1}, {100, 1, 1}, {299, 2, 1}, {300, -1, 0}}},
        {"a long note covers later ones", {{0, 1000}, {100, 50}, {500, 50}, {2000, 10}},
         {{120, 0, 1}, {520, 0, 1}, {999, 0, 1}, {1000, -1, 0}, {2005, 3, 1}}},
        {"a long note in the middle", {{0, 10}, {100, 10}, {200, 5000}, {300, 10}, {4000, 10}},
         {{105, 1, 1}, {305, 2, 1}, {4005, 2, 1}, {5199, 2, 1}, {5200, -1, 0}}},
        {"chords", {{0, 100}, {0, 50}, {0, 200}, {100, 100}, {100, 100}},
         {{10, 0, 3}, {60, 0, 3}, {120, 2, 1}, {199, 2, 1}, {200, -1, 0}}},
        {"a chord note found by its end", {{0, 50}, {0, 200}, {0, 10}, {300, 10}},
         {{100, 1, 2}, {5, 0, 3}}},
        {"unsorted: the first in list order wins", {{500, 100}, {0, 1000}, {520, 10}, {100, 10}},
         {{520, 0, 1}, {50, 1, 1}, {105, 1, 1}, {650, 1, 1}}},
        {"unsorted chord parts apart", {{100, 100}, {0, 50}, {100, 100}},
         {{150, 0, 1}, {10, 1, 1}}},
        {"no length and less than none", {{0, 0}, {0, -10}, {0, 5}, {10, 0}},
         {{0, 2, 1}, {10, -1, 0}}},
        {"everything far on", {{1000000, 100}, {2000000, 100}}, {{5, -1, 0}, {1000050, 0, 1}}},
        {"to the end of time", {{0, 10}, {2147483600, 47}}, {{2147483646, 1, 1}, {2147483647, -1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe track;
        for (const Span& s : c.notes)
            track.AddNote(s.time, s.duration);
        for (const Ask& p : c.probes) {
            SCOPED_TRACE(testing::Message() << "at " << p.time);
            // A fresh, empty vector, so found.front() is the first note found; the sentinel case
            // is left to ExpectAsWalk.
            TConstMEventVector found;
            EXPECT_EQ(track.FindTMEvent(p.time, found), p.count);
            EXPECT_EQ(found.empty() ? -1 : IndexOf(track, found.front()), p.first);
            ExpectAsWalk(track, p.time);
        }
        // The full sweep from -2 to 2100 runs only when the first note is near zero; "everything
        // far on" would sweep only empty ground.
        if (!c.notes.empty() && c.notes.front().time < 100000)
            ExpectAsWalkEverywhere(track, -2, 2100);
    }
}

// Each edit comes after a lookup has seen the list as it was.
TEST(TrackLookup, FollowsTheTracksOwnEdits)
{
    struct Case {
        const char* name;
        std::function<void(Probe&)> edit;
    };
    // Each property edit used by the cases must report 1 from SetTMEPropertyValue.
    const auto setProperty = [](Probe& t, size_t i, const char* name, int v) {
        EXPECT_EQ(t.SetTMEPropertyValue(NoteAt(t, i), QString::fromLatin1(name), v), 1);
    };
    // Each edit is checked against the start list further down, where notes 3 and 4 form a chord
    // at 600; "Start" set to 600 puts note 0 on that chord's time.
    const Case cases[] = {
        {"nothing", [](Probe&) {}},
        {"Time moved later", [&](Probe& t) { setProperty(t, 1, "Time", 1500); }},
        {"Time moved earlier", [&](Probe& t) { setProperty(t, 6, "Time", 10); }},
        {"Start moved onto a chord", [&](Probe& t) { setProperty(t, 0, "Start", 600); }},
        {"Duration lengthened over later notes", [&](Probe& t) { setProperty(t, 0, "Duration", 1900); }},
        {"Duration of the last lengthened", [&](Probe& t) { setProperty(t, 7, "Duration", 3000); }},
        {"Duration shortened", [&](Probe& t) { setProperty(t, 3, "Duration", 1); }},
        {"Duration made negative", [&](Probe& t) { setProperty(t, 2, "Duration", -100); }},
        {"a note added at the end", [](Probe& t) { t.AddNote(2000, 50); }},
        {"a note added before the last", [](Probe& t) { t.AddNote(5, 3000); }},
        {"a long note added after the last", [](Probe& t) { t.AddNote(1900, 10000); }},
        {"a note deleted", [](Probe& t) { t.DeleteTMEvent(NoteAt(t, 2)); }},
        {"the out-of-place note deleted after a move",
         [&](Probe& t) {
             // Moving note 1 to 1500 puts it out of time order; a lookup then runs before the note
             // at index 1 is deleted, so the deletion follows a lookup over the reordered list.
             setProperty(t, 1, "Time", 1500);
             t.FindTMEvent(700, false);
             t.DeleteTMEvent(NoteAt(t, 1));
         }},
        {"a range deleted", [](Probe& t) { t.DeleteTMEventRange(400, 900); }},
        {"pasted", [](Probe& t) {
             TMEventVector clip;
             t.CopyTMEventRange(clip, 0, 700);
             // The clip's events are created by the copy and are deleted here by the test, through
             // TMusicEvent, after the paste.
             t.PasteTMEvents(clip, 50, 5000);
             for (TMEvent* e : clip)
                 delete static_cast<TMusicEvent*>(e);
         }},
        {"a block read", [](Probe& t) {
             Probe other;
             other.AddNote(300, 40);
             // The second track holds a later note first and a long note second, so the block read
             // back gives an unsorted list with a long note in it.
             other.AddNote(10, 4000);
             const QByteArray block = other.Block();
             // The notes are cleared before loading, so the track holds only the two notes read
             // from the block.
             t.ClearNotes();
             t.Load(block);
         }},
        {"MIDI notes read", [](Probe& t) {
             MidiNote a, b;
             a.Time = 100;
             a.Duration = 5000;
             a.Note = 60;
             b.Time = 50;
             b.Duration = 10;
             // The MIDI notes are given later one first, and the first of them is long (5000).
             b.Note = 62;
             t.MidiToData(TMidiNoteVector{&a, &b});
         }},
        {"notes recorded", [](Probe& t) {
             MidiEvent on{};
             on.Time = 1200;
             // Status 0x90 is a MIDI note-on; a later event on the same key with Data2 0 serves as
             // its note-off under the MIDI convention.
             on.Status = 0x90;
             on.Data1 = 60;
             on.Data2 = 100;
             t.MidiToData(&on, 1);  // open: lasts the import length for now
             // A lookup runs while the note is still open, before the note-off at 4000 closes it.
             t.FindTMEvent(1250, false);
             MidiEvent off = on;
             off.Time = 4000;
             off.Data2 = 0;
             t.MidiToData(&off, 1);
         }},
        {"sorted", [&](Probe& t) {
             setProperty(t, 0, "Time", 1000);
             // The first note is moved to 1000 before sorting, so the sort has work to do.
             t.SortNotes();
         }},
        {"cleared", [](Probe& t) { t.ClearNotes(); }},
    };
    // Note 2 (200 to 600) ends exactly where the chord of notes 3 and 4 starts at 600.
    const std::vector<Span> start = {{0, 100}, {100, 100}, {200, 400}, {600, 50},
                                     {600, 100}, {700, 100}, {900, 30}, {1000, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Probe track;
        for (const Span& s : start)
            track.AddNote(s.time, s.duration);
        // Lookups over the whole start span run before the edit, so every edit follows lookups.
        ExpectAsWalkEverywhere(track, -1, 1300);
        c.edit(track);
        // The sweep reaches 5200 so that it covers long notes added by the edits, such as 100+5000
        // from the MIDI case.
        ExpectAsWalkEverywhere(track, -1, 5200);
        // And again, edited once more after the lookups above.
        if (!track.Notes.empty()) {
            // Lengthening the first note to 2500 makes it cover most later notes and so win most
            // lookups; the return value is not checked here.
            track.SetTMEPropertyValue(NoteAt(track, 0), QStringLiteral("Duration"), 2500);
            ExpectAsWalkEverywhere(track, -1, 5200);
        }
    }
}

// Edits and lookups in a random mix, every lookup against the walk.
TEST(TrackLookup, RandomEditsAnswerAsTheWalk)
{
    // Thirty fixed seeds give repeatable runs, and the seed in the trace names the failing one.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        // The distribution includes both ends, so pick(0, 9) < 8 is true 8 times in 10.
        const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        Probe track;
        // The walk stops early once a failure is recorded, so one fault does not repeat through
        // all 400 steps.
        for (int step = 0; step < 400 && !testing::Test::HasFailure(); ++step) {
            const size_t size = track.Notes.size();
            // any() is called only on a non-empty list, because an empty list always takes the add
            // branch below; pick(0, -1) would be an invalid range.
            const auto any = [&] { return NoteAt(track, size_t(pick(0, int(size) - 1))); };
            // Out of 100: 45 add, 15 change a Duration, 8 change a Time, 10 delete one note, 3
            // delete a range, 4 sort, 2 copy and paste, 1 change a Pitch, and the remaining 12
            // only look up.
            const int op = pick(0, 99);
            if (op < 45 || size == 0) {
                // Mostly at or after the end, as composing adds them.
                const int last = size ? track.Notes.back()->Time : 0;
                // Eight times in ten the new note starts within 120 of the last note's time;
                // otherwise it lands anywhere from 0 to 3000.
                const int time = pick(0, 9) < 8 ? last + pick(0, 120) : pick(0, 3000);
                // One note in ten is long, from 500 to 3000.
                track.AddNote(time, pick(0, 9) == 0 ? pick(500, 3000) : pick(0, 240));
            } else if (op < 60) {
                // Durations as low as -20 are included, so some notes never sound.
                track.SetTMEPropertyValue(any(), QStringLiteral("Duration"), pick(-20, 2000));
            } else if (op < 68) {
                track.SetTMEPropertyValue(any(), QStringLiteral("Time"), pick(0, 3000));
            } else if (op < 78) {
                track.DeleteTMEvent(any());
            } else if (op < 81) {
                const int from = pick(0, 3000);
                track.DeleteTMEventRange(from, from + pick(0, 300));
            } else if (op < 85) {
                track.SortNotes();
            } else if (op < 87) {
                TMEventVector clip;
                const int from = pick(0, 3000);
                track.CopyTMEventRange(clip, from, from + 200);
                // The copy sorts the list when it is not and takes the span's
                // notes in their order, moved to start at the span.
                const auto earlier = [](const TMusicEvent* a, const TMusicEvent* b) { return a->Time < b->Time; };
                // Only strictly earlier counts as out of order, so equal times in any order pass.
                EXPECT_TRUE(std::is_sorted(track.Notes.begin(), track.Notes.end(), earlier));
                std::vector<int> want, got;
                for (const TMusicEvent* n : track.Notes)
                    if (n->Time >= from && n->Time < from + 200)
                        want.push_back(n->Time - from);
                for (const TMEvent* e : clip)
                    got.push_back(e->Time);
                // The clip's times are checked relative to from; for a span at 1000, a note at
                // 1030 must come back as 30.
                EXPECT_EQ(got, want);
                track.PasteTMEvents(clip, pick(0, 3000), 4000);
                for (TMEvent* e : clip)
                    delete static_cast<TMusicEvent*>(e);
            } else if (op < 88) {
                // A Pitch change must leave every lookup answer as it was.
                track.SetTMEPropertyValue(any(), QStringLiteral("Pitch"), pick(0, 127));
            }
            for (int k = 0; k < 4; ++k)
                ExpectAsWalk(track, pick(-5, 6500));
        }
    }
}
