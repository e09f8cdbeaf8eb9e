/*
 * Tests two event-list kinds, TKVVectorParms and TKVVectorAlgo, by running each table-driven check
 * on both through probe subclasses that make their protected loop settings and event list public.
 * A Fixture owns the events in a deque and inserts them one by one, so the tests can compare the
 * list's own order with insertion order and map found pointers back to insertion indices. The
 * checks cover overlap mending by FixData, looped lookup, property writes, removal and stable
 * sorting. Further tests exercise the free looped-lookup function, the event iterator's snapshot
 * and index access in time order.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <type_traits>
#include <utility>

#include "kvvectoralgo.h"
#include "kvvectorparms.h"
#include "meiterator.h"
#include "typeid.h"

namespace {

// Lifts the protected Events, LoopCount and LoopOn into public view so the checks can set and read
// them directly; the constructor passes a null first argument, the type id "VECT" and 0.
template <class Base>
class VectorProbe : public Base {
public:
    VectorProbe() : Base(nullptr, kvTypeId("VECT"), 0) {}
    using Base::Events;
    using Base::LoopCount;
    using Base::LoopOn;
};

// Also exposes FoundOffset, which checkFind reads only when the probe is this type.
class AlgoProbe : public VectorProbe<TKVVectorAlgo> {
public:
    using TKVVectorAlgo::FoundOffset;
};
using ParmsProbe = VectorProbe<TKVVectorParms>;

using Span = std::pair<int, int>;  // time, duration
using Spans = std::vector<Span>;

// Events owned by the test, inserted in the given order.
template <class Probe>
struct Fixture {
    // The deque matters: push_back on a deque keeps earlier elements in place, so each pointer
    // already handed to InsertData stays valid as more events are stored.
    explicit Fixture(const Spans& spans)
    {
        for (const Span& s : spans) {
            storage.push_back(TMEvent{s.first, s.second});
            object.InsertData(&storage.back());
        }
    }
    // Reads the list's own order rather than storage order, so a comparison checks sorting and
    // mending together.
    Spans Listed() const
    {
        Spans out;
        for (const TMEvent* e : object.Events)
            out.emplace_back(e->Time, e->Duration);
        return out;
    }
    // Returns -1 both for null and for a pointer outside storage, such as a test's local stranger
    // event.
    int IndexOf(const TMEvent* e) const
    {
        for (size_t i = 0; i < storage.size(); ++i)
            if (&storage[i] == e)
                return int(i);
        return -1;
    }
    std::deque<TMEvent> storage;
    Probe object;
};

// With this mode set, the ctrl cases expect later events to be packed end to start instead of only
// shortening the changed one.
TShiftState ctrl()
{
    return TShiftState().Include(TShiftState::ssCtrl);
}

// Worked cases: in "chain forward" the first event is cut to end at 500 and the second to end at
// 900 (duration 400). With {0,480},{60,480} the first is cut only to 120 and the overlap remains.
// In "ctrl: later events packed" the third event moves to 600+240=840.
template <class Probe>
void checkFixData(const char* kind)
{
    struct Case {
        const char* name;
        Spans events;
        int changed;  // insertion index; -1: an event the list does not hold
        bool ctrlHeld;
        Spans expected;
    };
    const Case cases[] = {
        {"overlap shortened", {{0, 480}, {240, 480}}, 0, false, {{0, 240}, {240, 480}}},
        {"shortened to the minimum, overlap stays", {{0, 480}, {60, 480}}, 0, false,
         {{0, 120}, {60, 480}}},
        {"chain forward", {{0, 1000}, {500, 1000}, {900, 100}}, 0, false,
         {{0, 500}, {500, 400}, {900, 100}}},
        {"events before the changed one untouched", {{0, 960}, {480, 240}}, 1, false,
         {{0, 960}, {480, 240}}},
        {"ctrl: later events packed", {{0, 480}, {600, 240}, {700, 240}}, 1, true,
         {{0, 480}, {600, 240}, {840, 240}}},
        {"ctrl: earlier event shortened", {{0, 960}, {480, 240}}, 1, true,
         {{0, 480}, {480, 240}}},
        {"ctrl: earlier ones to the minimum", {{0, 960}, {100, 960}, {150, 10}}, 2, true,
         {{0, 120}, {100, 120}, {150, 10}}},
        {"ctrl: packing from the first", {{0, 480}, {100, 200}, {200, 100}}, 0, true,
         {{0, 480}, {480, 200}, {680, 100}}},
        // With ctrl an event put where another starts goes before it and
        // the other is packed on behind; without, the order stays.
        {"ctrl: put at another's start, the other packed behind", {{0, 480}, {480, 240}, {480, 960}}, 2, true,
         {{0, 480}, {480, 960}, {1440, 240}}},
        {"put at another's start, the order stays", {{0, 480}, {480, 240}, {480, 960}}, 2, false,
         {{0, 480}, {480, 240}, {480, 960}}},
        {"one event", {{0, 480}}, 0, false, {{0, 480}}},
        {"unknown event: sorted only", {{480, 960}, {0, 960}}, -1, false, {{0, 960}, {480, 960}}},
    };
    for (const Case& c : cases) {
        Fixture<Probe> f(c.events);
        if (c.ctrlHeld)
            f.object.SetTMEventEditMode(ctrl());
        // Never inserted; when changed is -1, FixData is handed this pointer and the list is
        // expected only to be sorted.
        TMEvent stranger{0, 100000};
        f.object.FixData(c.changed < 0 ? &stranger : &f.storage[size_t(c.changed)]);
        EXPECT_EQ(f.Listed(), c.expected) << kind << ": " << c.name;
    }
}

// Worked trace for the two events {960,480},{1440,480} with LoopOn 1: the loop runs 960..1920, a
// span of 960. At time 2900, 2900-960=1940 gives pass 2 and remainder 20, so the first event is
// found at offset 20. That is allowed with LoopCount 0 or 3 but not with 2. With LoopOn -1 the
// span starts at 0 (length 1920): 2920 leaves 1000, which is 40 into the first event, while 500
// lands in the gap.
template <class Probe>
void checkFind(const char* kind, bool checkOffset)
{
    struct Case {
        const char* name;
        Spans events;
        int loopOn, loopCount;
        bool looping;
        int time;
        int expected;  // insertion index, -1 for none
        int offset;
    };
    const Spans two = {{960, 480}, {1440, 480}};
    const Case cases[] = {
        {"third pass wraps to the first event", two, 1, 0, true, 2900, 0, 20},
        {"loop count 2 ends before the third pass", two, 1, 2, true, 2900, -1, 0},
        {"loop count 3 allows the third pass", two, 1, 3, true, 2900, 0, 20},
        {"not looping", two, 1, 0, false, 2900, -1, 0},
        {"LoopOn 0 does not loop", two, 0, 0, true, 2900, -1, 0},
        {"first pass, second event", two, 1, 0, false, 1500, 1, 60},
        {"end of the last event is not covered", two, 1, 0, false, 1920, -1, 0},
        {"before the first event", two, 1, 0, true, 900, -1, 0},
        {"LoopOn -1: gap from time 0", two, -1, 0, true, 500, -1, 0},
        {"LoopOn -1: second pass from time 0", two, -1, 0, true, 2920, 0, 40},
        {"gap between events", {{0, 100}, {200, 100}}, 1, 0, true, 150, -1, 0},
        {"span 0: a single empty event", {{0, 0}}, 1, 0, true, 0, -1, 0},
        {"span 0 while looping later", {{480, 0}}, 1, 0, true, 5000, -1, 0},
        {"negative span from time 0", {{-100, 50}}, -1, 0, true, 10, -1, 0},
        {"empty list", {}, 1, 0, true, 0, -1, 0},
    };
    for (const Case& c : cases) {
        Fixture<Probe> f(c.events);
        f.object.LoopOn = int16_t(c.loopOn);
        f.object.LoopCount = int16_t(c.loopCount);
        const TMEvent* found = f.object.FindTMEvent(c.time, c.looping);
        EXPECT_EQ(f.IndexOf(found), c.expected) << kind << ": " << c.name;
        // Only the algo probe has FoundOffset, and the offset is compared only when an event was
        // found.
        if constexpr (std::is_same_v<Probe, AlgoProbe>) {
            if (found && checkOffset) {
                EXPECT_EQ(f.object.FoundOffset, c.offset) << kind << ": " << c.name;
            }
        }
    }
}

// Property names are matched regardless of case, and "start" sets the time. A duration of 2000 is
// cut back to 960 because the list is mended after the write. An unknown name returns 0 and leaves
// the events as they were.
template <class Probe>
void checkProperties(const char* kind)
{
    struct Case {
        const char* name;
        const char* property;
        int value;
        int result;
        Spans expected;
    };
    const Case cases[] = {
        {"duration in other case", "duration", 600, 1, {{0, 600}, {960, 480}}},
        {"duration overlapping is fixed", "Duration", 2000, 1, {{0, 960}, {960, 480}}},
        {"TIME", "TIME", 100, 1, {{100, 480}, {960, 480}}},
        {"Start names property 0", "start", 200, 1, {{200, 480}, {960, 480}}},
        {"moved behind the other: earlier one untouched", "Time", 1000, 1, {{960, 480}, {1000, 480}}},
        {"unknown name", "Pitch", 5, 0, {{0, 480}, {960, 480}}},
    };
    for (const Case& c : cases) {
        Fixture<Probe> f({{0, 480}, {960, 480}});
        EXPECT_EQ(f.object.SetTMEPropertyValue(&f.storage[0], c.property, c.value), c.result)
            << kind << ": " << c.name;
        EXPECT_EQ(f.Listed(), c.expected) << kind << ": " << c.name;
    }

    // Creates an overlap by a direct write that bypasses the list, to show that even a call with
    // an unknown name mends it.
    Fixture<Probe> f({{0, 480}, {960, 480}});
    f.storage[0].Duration = 2000;
    EXPECT_EQ(f.object.SetTMEPropertyValue(&f.storage[0], "Pitch", 1), 0);
    EXPECT_EQ(f.storage[0].Duration, 960) << kind << ": the list is mended for any name";

    // Has the same field values as nothing in the list; the list rejects it by address, so it is
    // neither written nor counted.
    TMEvent stranger{0, 10};
    EXPECT_EQ(f.object.SetTMEPropertyValue(&stranger, "Time", 50), 0) << kind;
    EXPECT_EQ(stranger.Time, 0) << kind << ": an event the list does not hold is not written";
    EXPECT_EQ(f.object.GetTMEPropertyCount(), 2) << kind;
}

template <class Probe>
void checkRemoveAndSort(const char* kind)
{
    // Inserted out of order; the two events at time 100 must keep their insertion order after
    // sorting.
    Fixture<Probe> f({{100, 10}, {100, 20}, {0, 30}});
    EXPECT_EQ(f.Listed(), (Spans{{0, 30}, {100, 10}, {100, 20}})) << kind << ": stable";

    TMEvent stranger{100, 10};
    // Removal goes by pointer, so an equal-valued copy returns null and leaves all three events
    // listed.
    EXPECT_EQ(f.object.RemoveTMEvent(&stranger), nullptr) << kind;
    EXPECT_EQ(f.object.Events.size(), 3u) << kind;
    EXPECT_EQ(f.object.RemoveTMEvent(&f.storage[0]), &f.storage[0]) << kind;
    EXPECT_EQ(f.Listed(), (Spans{{0, 30}, {100, 20}})) << kind;
    EXPECT_EQ(f.storage[0].Duration, 10) << kind << ": removed, not freed";

    // Enough equal start times that an unstable sort would reorder them.
    Spans many;
    // Times cycle 2,1,0 while durations rise with i, so a stable sort leaves durations increasing
    // within each time. The first event at time 0 comes from i=2, since (59-2)%3 is 0, which is
    // why the front's duration must be 2.
    for (int i = 0; i < 60; ++i)
        many.emplace_back((59 - i) % 3, i);
    Fixture<Probe> g(many);
    for (size_t i = 1; i < g.object.Events.size(); ++i) {
        const TMEvent* a = g.object.Events[i - 1];
        const TMEvent* b = g.object.Events[i];
        ASSERT_TRUE(a->Time < b->Time || (a->Time == b->Time && a->Duration < b->Duration))
            << kind << ": position " << i;
    }
    g.object.SortData();
    EXPECT_EQ(g.object.Events.front()->Duration, 2) << kind;

    // On this two-event list the collecting overload is expected to return 0 and add nothing, and
    // a default position finds nothing.
    TConstMEventVector found;
    EXPECT_EQ(f.object.FindTMEvent(100, found), 0) << kind;
    EXPECT_TRUE(found.empty()) << kind;
    EXPECT_EQ(f.object.FindTMEvent(TEventPosition{}), nullptr) << kind;
    f.object.InsertData(nullptr);
    EXPECT_EQ(f.object.Events.size(), 2u) << kind << ": a null event is not listed";
}

}  // namespace

// Each test runs its check on both kinds, labelling every failure with the kind.
TEST(KVVector, FixData)
{
    checkFixData<ParmsProbe>("parms");
    checkFixData<AlgoProbe>("algo");
}

TEST(KVVector, FindTMEventWithLooping)
{
    checkFind<ParmsProbe>("parms", false);
    checkFind<AlgoProbe>("algo", true);
}

TEST(KVVector, SetTMEPropertyValue)
{
    checkProperties<ParmsProbe>("parms");
    checkProperties<AlgoProbe>("algo");
}

TEST(KVVector, RemoveAndStableSort)
{
    checkRemoveAndSort<ParmsProbe>("parms");
    checkRemoveAndSort<AlgoProbe>("algo");
}

TEST(KVVector, ALookupFromTheFirstEventIgnoresTheOriginOfLoopOn)
{
    struct Case {
        const char* name;
        TKVLoopOrigin from;
        int time;
        int expectedTime;  // -1 for none
        int offset;
    };
    TMEvent first{1000, 500};
    const TKVEventList events{&first};
    const Case cases[] = {
        {"LoopOn -1 from tick 0: a gap", TKVLoopOrigin::ByLoopOn, 1600, -1, 0},
        {"from the first event: found again", TKVLoopOrigin::FirstEvent, 1600, 1000, 100},
        {"from the first event: nothing before it", TKVLoopOrigin::FirstEvent, 500, -1, 0},
    };
    for (const Case& c : cases) {
        int offset = 77;
        const TMEvent* found = kvFindLoopedEvent(events, c.time, true, -1, 0, &offset, c.from);
        EXPECT_EQ(found ? found->Time : -1, c.expectedTime) << c.name;
        EXPECT_EQ(offset, c.offset) << c.name << ": 0 when nothing is found";
    }
}

namespace {

// Clearing the source list right after the iterator is made shows the iterator works from its own
// copy. Find returns the first event starting at or after the given time, makes it current, and
// returns null past the last start.
TEST(EventIterator, WalksASnapshotOfTheListInOrder)
{
    TMEvent a{0, 10}, b{100, 10}, c{200, 10};
    TKVEventList events{&a, &b, &c};
    std::unique_ptr<TMEIterator> it(kvNewEventIterator(events));
    events.clear();  // the iterator keeps what it was given
    std::vector<TMEvent*> seen;
    for (TMEvent* e = it->First(); e; e = it->Next())
        seen.push_back(e);
    EXPECT_EQ(seen, (std::vector<TMEvent*>{&a, &b, &c}));
    EXPECT_EQ(it->Current(), nullptr);
    EXPECT_EQ(it->Next(), nullptr);
    EXPECT_EQ(it->Find(100), &b);
    EXPECT_EQ(it->Current(), &b);
    EXPECT_EQ(it->Find(101), &c);
    EXPECT_EQ(it->Find(201), nullptr);
    std::unique_ptr<TMEIterator> none(kvNewEventIterator({}));
    EXPECT_EQ(none->First(), nullptr);
}

}  // namespace

// Indices follow time order, not insertion order, and any index outside 0..count-1 gives null.
TEST(KVVector, EventsAreReachedByTheirPlaceInTimeOrder)
{
    Fixture<AlgoProbe> f({{100, 10}, {0, 30}});
    EXPECT_EQ(f.object.EventCount(), 2);
    EXPECT_EQ(f.object.EventAt(0), &f.storage[1]);
    EXPECT_EQ(f.object.EventAt(1), &f.storage[0]);
    for (int outside : {-1, 2, 1000})
        EXPECT_EQ(f.object.EventAt(outside), nullptr) << outside;
}
