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
    // A meta record's third byte; a note message's mark while it waits to be
    // ordered (kMidiEndsAtOnce).
    uint8_t Data3 = 0;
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

// The fourth byte of a note's key pressure and Note Off while they wait to
// be ordered, when the note starts at the same tick (it has no length): its
// end must follow its start. Cleared before the record goes out.
constexpr uint8_t kMidiEndsAtOnce = 1;

// True for a Note Off, Note On or polyphonic key pressure, the messages
// whose order at one tick decides which note they reach.
inline bool kvIsNoteMessage(const MidiEvent& e)
{
    return e.Status >= 0x80 && e.Status < 0xB0;
}

// Where an event goes among the events of its tick: by status byte
// ascending, except that the note messages go as a note's life asks. First
// the end of each note that ends there, its key pressure while the key still
// sounds, then its Note Off; then the Note Ons; then the end of a note that
// starts and ends at that tick. A key repeated legato so ends before it
// starts again, and neither the old note's Note Off nor its pressure reaches
// the new one; a note without length does not hang on.
inline int kvMidiTickRank(const MidiEvent& e)
{
    if (!kvIsNoteMessage(e))
        return e.Status << 8;
    const int kind = e.Status & 0xF0;
    const int step = kind == 0xA0 ? 0 : kind == 0x80 ? 1 : 2;
    const int atOnce = kind != 0x90 && e.Data3 == kMidiEndsAtOnce ? 1 : 0;
    return 0x80 << 8 | atOnce << 6 | step << 4 | (e.Status & 0x0F);
}

// Events by time, then by their rank at the tick (kvMidiTickRank): a Note
// Off goes out before a Note On at the same tick, so repeated notes do not
// vanish. Times compare as signed values: an event "at once" (time -1) comes
// first.
struct sort_midi {
    bool operator()(const MidiEvent* a, const MidiEvent* b) const
    {
        if (a->Time != b->Time)
            return int32_t(a->Time) < int32_t(b->Time);
        return kvMidiTickRank(*a) < kvMidiTickRank(*b);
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
