// The orderings of the time-ordered MIDI queues: times compare as signed
// 32-bit values, so an event "at once" (time -1) comes before every timed one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midirecords.h"

namespace {

std::string Times(const TMidiEventSet& queue)
{
    std::string out;
    for (const MidiEvent* e : queue)
        out += (out.empty() ? "" : " ") + std::to_string(int32_t(e->Time)) + "/" + std::to_string(e->Status) +
               "/" + std::to_string(e->Data1);
    return out;
}

}  // namespace

TEST(MidiOrdering, EventsByTimeSignedThenStatusAscendingInInsertionOrder)
{
    struct Case {
        const char* name;
        std::vector<MidiEvent> events;
        const char* order;
    };
    const uint32_t atOnce = 0xFFFFFFFFu;
    const Case cases[] = {
        {"at once before time 0", {{0, 0x90, 60, 100, 0}, {atOnce, 0x90, 62, 100, 0}}, "-1/144/62 0/144/60"},
        {"at once before a late event", {{0x7FFFFFFFu, 0x80, 60, 0, 0}, {atOnce, 0x80, 62, 0, 0}},
         "-1/128/62 2147483647/128/60"},
        {"note-off before note-on at one time", {{240, 0x90, 60, 100, 0}, {240, 0x80, 61, 100, 0}},
         "240/128/61 240/144/60"},
        {"equal events keep their order", {{5, 0x90, 1, 0, 0}, {5, 0x90, 2, 0, 0}, {atOnce, 0xB0, 7, 0, 0}},
         "-1/176/7 5/144/1 5/144/2"},
    };
    for (const Case& c : cases) {
        std::vector<MidiEvent> events = c.events;
        TMidiEventSet queue;
        for (MidiEvent& e : events)
            queue.insert(&e);
        EXPECT_EQ(Times(queue), c.order) << c.name;
    }
}

TEST(MidiOrdering, NotesByTimeSignedThenTheLongerFirst)
{
    std::vector<MidiNote> notes(4);
    notes[0].Time = 0;
    notes[0].Duration = 100;
    notes[1].Time = 0xFFFFFFFFu;  // at once
    notes[1].Duration = 10;
    notes[2].Time = 0;
    notes[2].Duration = 200;
    notes[3].Time = 0;
    notes[3].Duration = 0xFFFFFFFFu;  // -1: shorter than any
    TMidiNoteSet set;
    for (MidiNote& n : notes)
        set.insert(&n);
    std::vector<const MidiNote*> order(set.begin(), set.end());
    EXPECT_EQ(order, (std::vector<const MidiNote*>{&notes[1], &notes[2], &notes[0], &notes[3]}));
}
