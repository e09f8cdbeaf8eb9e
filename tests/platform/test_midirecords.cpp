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

// A table row: events inserted into a queue in this order, and the order
// the queue gives them.
struct OrderCase {
    const char* name;
    std::vector<MidiEvent> events;
    const char* order;
};

void expectOrders(const std::vector<OrderCase>& cases)
{
    for (const OrderCase& c : cases) {
        std::vector<MidiEvent> events = c.events;
        TMidiEventSet queue;
        for (MidiEvent& e : events)
            queue.insert(&e);
        EXPECT_EQ(Times(queue), c.order) << c.name;
    }
}

}  // namespace

TEST(MidiOrdering, EventsByTimeSignedThenStatusAscendingInInsertionOrder)
{
    const uint32_t atOnce = 0xFFFFFFFFu;
    const std::vector<OrderCase> cases = {
        {"at once before time 0", {{0, 0x90, 60, 100, 0}, {atOnce, 0x90, 62, 100, 0}}, "-1/144/62 0/144/60"},
        {"at once before a late event", {{0x7FFFFFFFu, 0x80, 60, 0, 0}, {atOnce, 0x80, 62, 0, 0}},
         "-1/128/62 2147483647/128/60"},
        {"note-off before note-on at one time", {{240, 0x90, 60, 100, 0}, {240, 0x80, 61, 100, 0}},
         "240/128/61 240/144/60"},
        {"equal events keep their order", {{5, 0x90, 1, 0, 0}, {5, 0x90, 2, 0, 0}, {atOnce, 0xB0, 7, 0, 0}},
         "-1/176/7 5/144/1 5/144/2"},
    };
    expectOrders(cases);
}

// At one tick a note's life decides: the key pressure and Note Off of each
// note that ends there, then the Note Ons, then the end of a note that starts
// and ends there (marked in its fourth byte); other events by status.
TEST(MidiOrdering, AtOneTickNotesEndBeforeTheyStartAndANoteWithoutLengthEndsLast)
{
    const uint8_t once = kMidiEndsAtOnce;
    const std::vector<OrderCase> cases = {
        {"legato: pressure and Note Off before the Note On",
         {{240, 0x90, 60, 100, 0}, {240, 0x80, 60, 100, 0}, {240, 0xA0, 60, 64, 0}},
         "240/160/60 240/128/60 240/144/60"},
        {"without length: the Note On before its end",
         {{0, 0x80, 60, 100, once}, {0, 0xA0, 60, 64, once}, {0, 0x90, 60, 100, 0}},
         "0/144/60 0/160/60 0/128/60"},
        {"one ends, one without length starts and ends",
         {{240, 0x80, 60, 100, once}, {240, 0xA0, 60, 64, once}, {240, 0x90, 60, 100, 0},
          {240, 0x80, 60, 100, 0}, {240, 0xA0, 60, 64, 0}},
         "240/160/60 240/128/60 240/144/60 240/160/60 240/128/60"},
        {"every channel's ends before any start",
         {{5, 0x91, 62, 100, 0}, {5, 0x83, 64, 0, 0}, {5, 0x90, 60, 100, 0}, {5, 0xA2, 61, 64, 0}},
         "5/162/61 5/131/64 5/144/60 5/145/62"},
        {"tempo first, controllers and programs after the notes",
         {{7, 0xC0, 1, 0, 0}, {7, 0xB0, 7, 100, 0}, {7, 0x90, 60, 100, 0}, {7, 0x00, 7, 161, 32},
          {7, 0xA0, 60, 64, 0}},
         "7/0/7 7/160/60 7/144/60 7/176/7 7/192/1"},
        {"the mark means nothing on a Note On or a controller",
         {{9, 0xB0, 7, 100, once}, {9, 0x90, 60, 100, once}, {9, 0x80, 60, 100, 0}},
         "9/128/60 9/144/60 9/176/7"},
    };
    expectOrders(cases);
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
