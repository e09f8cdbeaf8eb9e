// Our own reader and writer of standard MIDI files (formats 0 and 1), in
// plain C++ over byte arrays. The toolkit object TMaxMidiSMF puts files on
// disk around it; tests and the benchmark use it directly.
//
// Events travel as MidiEvent records. Meta events that the system uses are
// given these forms (the fourth byte is Data3):
//   tempo:          Status 0x00, microseconds per quarter note in Data1..Data3,
//                   high byte first (the tempo track's own form)
//   time signature: Status 0xFF, Data1 0x58, Data2 numerator,
//                   Data3 denominator as a power of two
//   key signature:  Status 0xFF, Data1 0x59, Data2 sharps (flats negative,
//                   as a signed byte), Data3 1 for minor, 0 for major
// Channel messages keep their status and data bytes; the byte after the last
// data byte is 0.
#pragma once

#include <QByteArray>
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "kvexport.h"
#include "midirecords.h"

// A file that is damaged, of a kind we do not read, or data that cannot be
// written; what() says where and why.
class KV_API EMidiFileError : public std::runtime_error {
public:
    explicit EMidiFileError(const std::string& what) : std::runtime_error(what) {}
};

// The system's time base: every track read is handed over in these ticks.
constexpr int kSmfTicksPerQuarter = 240;

// The largest value a variable-length quantity of four bytes holds.
constexpr uint32_t kSmfMaxVlq = 0x0FFFFFFF;

// Appends value as a variable-length quantity; values above kSmfMaxVlq are
// refused with EMidiFileError.
KV_API void AppendVlq(QByteArray& out, uint32_t value);

// Reads a variable-length quantity at pos, which it advances; refuses one that
// runs past end or is longer than four bytes.
KV_API uint32_t ReadVlq(const uint8_t*& pos, const uint8_t* end);

struct KV_API SmfTrack {
    QByteArray Name;                 // the first track name meta event, as stored
    std::vector<MidiEvent> Events;   // absolute times at kSmfTicksPerQuarter
    int Source = -1;                 // the file track (from 0) of its channel messages; -1 for the tempo map
};

// A General MIDI, GS or XG reset message of a file track: a player sets
// every channel back to its start there. It has no place among the channel
// messages, so it is kept apart with what places it among them.
struct KV_API SmfReset {
    uint32_t Time = 0;  // at kSmfTicksPerQuarter
    int Source = 0;     // the file track (from 0) that holds it
    // Per channel, how many of the file track's messages of that channel
    // come before it.
    std::array<uint32_t, 16> Before{};
};

// True when the bytes of a sysex event (after its F0, its length and any
// closing F7 included) are a General MIDI system on, a GS reset or an XG
// system on, sent to every device or to the first.
KV_API bool IsSmfReset(const uint8_t* data, uint32_t length);

struct KV_API SmfFile {
    int Format = 1;
    int Division = kSmfTicksPerQuarter;  // the header's word as stored; negative for SMPTE
    // Track 0 is the tempo map (the tempo, time and key signature events of
    // every file track, merged in time order); the channel messages follow,
    // one track per file track, or one per channel of its notes when they
    // use several (a format-0 file's parts), each named as the file track.
    // The first file track gets a track of its own only when it holds
    // channel messages, so no note is left in the tempo track.
    std::vector<SmfTrack> Tracks;
    // The file's resets, by file track, each in time order.
    std::vector<SmfReset> Resets;
};

// No standard MIDI file comes near this; a bigger file is not read into memory.
constexpr qint64 kMaxSmfFileSize = qint64(256) << 20;

// Parses a whole file; throws EMidiFileError for anything damaged. Times are
// rescaled to kSmfTicksPerQuarter from the absolute times of the file (to the
// nearest tick, so no rounding error piles up). An SMPTE file is timed in
// seconds: it is read as if at 120 quarter notes per minute, and its tempo map
// is that one tempo (its own tempo events do not time anything).
KV_API SmfFile ReadSmf(const QByteArray& bytes);

// Builds a format-1 file at kSmfTicksPerQuarter, one track at a time. Every
// channel message is written with its status byte (no running status), data
// bytes above 127 are clamped to 127, and events the file cannot carry
// (sysex, other meta forms, unknown status bytes, a tempo of 0) are left out
// with their delta time carried over to the next event.
class KV_API SmfWriter {
public:
    // Adds a track of events whose times are deltas, each to the event before
    // it (the first to the track's start). On an error the writer is unchanged.
    void AddTrack(const MidiEvent* events, int count, const QByteArray& name = QByteArray());
    int TrackCount() const { return Count; }
    // The header and every track added so far.
    QByteArray Bytes() const;

private:
    QByteArray Body;
    int Count = 0;
};
