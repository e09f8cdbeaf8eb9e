// The plain MIDI records of the MIDI toolkit, in which objects exchange MIDI
// data with the file reader and writer and the MIDI devices, and the orderings
// of the time-ordered multisets of pointers to them.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

struct MidiEvent {
    uint32_t Time = 0;   // ticks (absolute, or delta in a file track)
    uint8_t Status = 0;
    uint8_t Data1 = 0;
    uint8_t Data2 = 0;
    uint8_t Data3 = 0;   // not interpreted by the system
};

// The forms of the meta records the system uses (see smffile.h): a tempo's
// status 0 with the microseconds per quarter note in Data1..Data3, high byte
// first; time and key signatures as status 0xFF with their meta type in Data1.
enum : uint8_t {
    kSmfTempoStatus = 0x00,
    kSmfMetaStatus = 0xFF,
    kSmfTimeSignature = 0x58,
    kSmfKeySignature = 0x59,
};

struct MidiNote {
    uint32_t Time = 0;
    uint32_t Duration = 0;
    uint8_t Status = 0;
    uint8_t Note = 0;
    uint8_t Velocity = 0;
    uint8_t Articulation = 0;  // share of the duration that sounds, in percent
};

// Events by time, then status byte ascending: a note-off (0x8n) goes out
// before a note-on (0x9n) at the same tick, so repeated notes do not vanish.
// Times compare as signed values: an event "at once" (time -1) comes first.
struct sort_midi {
    bool operator()(const MidiEvent* a, const MidiEvent* b) const
    {
        if (a->Time != b->Time)
            return int32_t(a->Time) < int32_t(b->Time);
        return a->Status < b->Status;
    }
};

// Notes by time (signed, as events), then the longer first.
struct sort_midinote {
    bool operator()(const MidiNote* a, const MidiNote* b) const
    {
        if (a->Time != b->Time)
            return int32_t(a->Time) < int32_t(b->Time);
        return int32_t(a->Duration) > int32_t(b->Duration);
    }
};

using TMidiEventSet = std::multiset<MidiEvent*, sort_midi>;
using TMidiNoteSet = std::multiset<MidiNote*, sort_midinote>;
using TMidiEventVector = std::vector<MidiEvent*>;
using TMidiNoteVector = std::vector<MidiNote*>;
