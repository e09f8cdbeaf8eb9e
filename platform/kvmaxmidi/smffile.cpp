#include "smffile.h"

#include <QtEndian>
#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>

namespace {

[[noreturn]] __attribute__((noinline, cold)) void fail(const std::string& what)
{
    throw EMidiFileError(what);
}

enum class VlqResult { Ok, Truncated, TooLong };

inline VlqResult decodeVlq(const uint8_t*& p, const uint8_t* end, uint32_t& value)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p == end)
            return VlqResult::Truncated;
        const uint8_t b = *p++;
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) {
            value = v;
            return VlqResult::Ok;
        }
    }
    return VlqResult::TooLong;
}

// Absolute file ticks beyond this are refused before they are scaled, which
// keeps the 64-bit arithmetic of the rescaling far from overflow.
constexpr uint64_t kMaxFileTicks = uint64_t(1) << 40;

// File ticks * Num / Den = system ticks, rounded to the nearest.
struct TickScale {
    uint64_t Num = 1;
    uint64_t Den = 1;
    uint64_t operator()(uint64_t ticks) const
    {
        return Num == Den ? ticks : (ticks * Num + Den / 2) / Den;
    }
};

struct FileTrack {
    QByteArray Name;
    bool HasName = false;
    std::vector<MidiEvent> Channel;
    std::vector<MidiEvent> Map;  // tempo, time and key signatures
    std::vector<SmfReset> Resets;
};

std::string hexByte(uint8_t b)
{
    static const char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

class TrackParser {
public:
    TrackParser(const uint8_t* file, int index, TickScale scale, bool keepTempo)
        : File(file), Index(index), Scale(scale), KeepTempo(keepTempo)
    {
    }

    void Parse(const uint8_t* p, const uint8_t* end, FileTrack& out) const
    {
        // Dense running-status notes take three bytes an event.
        out.Channel.reserve(size_t(end - p) / 3);
        uint64_t fileTicks = 0;
        uint8_t running = 0;
        std::array<uint32_t, 16> perChannel{};
        while (p < end) {
            uint32_t delta;
            const uint8_t* at = p;
            switch (decodeVlq(p, end, delta)) {
            case VlqResult::Ok:
                break;
            case VlqResult::Truncated:
                Fail("delta time cut off by the end of the track", at);
            case VlqResult::TooLong:
                Fail("delta time longer than 4 bytes", at);
            }
            fileTicks += delta;
            if (fileTicks > kMaxFileTicks)
                Fail("event time beyond the time range", at);
            const uint64_t ticks = Scale(fileTicks);
            if (ticks > uint64_t(INT32_MAX))
                Fail("event time beyond the time range", at);
            const auto time = uint32_t(ticks);

            if (p == end)
                Fail("delta time without an event", at);
            uint8_t status = *p;
            if (status & 0x80) {
                ++p;
                // Meta and sysex events leave the running status alone: files
                // in circulation rely on that.
                if (status < 0xF0)
                    running = status;
            } else if (running) {
                status = running;
            } else {
                Fail("data byte without a status byte", p);
            }

            if (status < 0xF0) {
                const int size = (status & 0xE0) == 0xC0 ? 1 : 2;
                if (end - p < size)
                    Fail("channel message cut off by the end of the track", p);
                const uint8_t data1 = p[0];
                const uint8_t data2 = size == 2 ? p[1] : 0;
                if ((data1 | data2) & 0x80)
                    Fail("channel message " + hexByte(status) + " lacks a data byte", p);
                p += size;
                out.Channel.push_back(MidiEvent{time, status, data1, data2, 0});
                ++perChannel[status & 0x0F];
            } else if (status == 0xF0 || status == 0xF7) {
                // The system has no place for sysex: skipped by its length,
                // but for a reset, which changes what every channel plays.
                const uint32_t length = SkipLength(p, end, "sysex");
                if (status == 0xF0 && IsSmfReset(p - length, length))
                    out.Resets.push_back(SmfReset{time, Index, perChannel});
            } else if (status == 0xFF) {
                if (p == end)
                    Fail("meta event cut off by the end of the track", p);
                const uint8_t type = *p++;
                const uint32_t length = SkipLength(p, end, "meta event");
                const uint8_t* data = p - length;
                if (type == 0x2F)
                    return;  // whatever follows the end of the track is not read
                AddMeta(type, data, length, time, out);
            } else {
                Fail("status byte " + hexByte(status) + " is not allowed in a file track", p - 1);
            }
        }
        // A track without its end-of-track event is accepted when its last
        // event is whole: many files in circulation lack it.
    }

private:
    const uint8_t* File;
    int Index;
    TickScale Scale;
    bool KeepTempo;

    [[noreturn]] void Fail(const std::string& what, const uint8_t* where) const
    {
        fail("Track " + std::to_string(Index) + ": " + what + " at offset " +
             std::to_string(where - File));
    }

    uint32_t SkipLength(const uint8_t*& p, const uint8_t* end, const char* what) const
    {
        const uint8_t* at = p;
        uint32_t length;
        if (decodeVlq(p, end, length) != VlqResult::Ok || length > uint64_t(end - p))
            Fail(std::string(what) + " longer than its track", at);
        p += length;
        return length;
    }

    void AddMeta(uint8_t type, const uint8_t* data, uint32_t length, uint32_t time,
                 FileTrack& out) const
    {
        switch (type) {
        case 0x03:
            if (!out.HasName) {
                out.Name = QByteArray(reinterpret_cast<const char*>(data), int(length));
                out.HasName = true;
            }
            break;
        case 0x51:
            // A tempo of 0 microseconds would divide by zero downstream.
            if (KeepTempo && length == 3 && (data[0] | data[1] | data[2]))
                out.Map.push_back(MidiEvent{time, kSmfTempoStatus, data[0], data[1], data[2]});
            break;
        case kSmfTimeSignature:
        case kSmfKeySignature:
            if (length >= 2)
                out.Map.push_back(MidiEvent{time, kSmfMetaStatus, type, data[0], data[1]});
            break;
        default:
            break;
        }
    }
};

// A track of the system plays on one channel. A file track whose notes
// use several channels (every part of a format-0 file in one track) becomes
// one track per such channel, in the order of their first notes, each with
// the channel's own messages; a message of a channel without notes stays
// with the first of them. A file track of one note channel, or of none,
// stays one track.
void splitByChannel(FileTrack& source, int index, std::vector<SmfTrack>& out)
{
    constexpr int unused = -1;
    int slotOf[16];
    std::fill(std::begin(slotOf), std::end(slotOf), unused);
    int parts = 0;
    for (const MidiEvent& e : source.Channel)
        if ((e.Status & 0xF0) == 0x90 && e.Data2 > 0 && slotOf[e.Status & 0x0F] == unused)
            slotOf[e.Status & 0x0F] = parts++;
    if (parts <= 1) {
        out.push_back(SmfTrack{std::move(source.Name), std::move(source.Channel), index});
        return;
    }
    const size_t first = out.size();
    out.resize(first + size_t(parts), SmfTrack{source.Name, {}, index});
    for (const MidiEvent& e : source.Channel) {
        const int slot = slotOf[e.Status & 0x0F];
        out[first + size_t(slot == unused ? 0 : slot)].Events.push_back(e);
    }
}

std::string chunkName(const uint8_t* id)
{
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += id[i] >= 0x20 && id[i] < 0x7F ? char(id[i]) : '?';
    return name;
}

// The scale from the header's division word to the system's ticks.
TickScale scaleFor(uint16_t division)
{
    if (!(division & 0x8000)) {
        if (division == 0)
            fail("Header: a division of 0 ticks per quarter note");
        return {uint64_t(kSmfTicksPerQuarter), division};
    }
    // SMPTE: frames per second (negative) in the high byte, ticks per frame
    // in the low one; read at 120 quarter notes per minute, i.e. two
    // quarter notes a second. 29 stands for 30000/1001 frames a second.
    const int fps = -int(int8_t(division >> 8));
    const uint64_t perFrame = division & 0xFF;
    if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || perFrame == 0)
        fail("Header: SMPTE division of " + std::to_string(fps) + " frames and " +
             std::to_string(perFrame) + " ticks per frame is not a valid timing");
    const uint64_t perQuarterSecond = 2 * kSmfTicksPerQuarter;
    if (fps == 29)
        return {perQuarterSecond * 1001, 30000 * perFrame};
    return {perQuarterSecond, uint64_t(fps) * perFrame};
}

void appendBigEndian32(QByteArray& out, uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

uint8_t dataByte(uint8_t b)
{
    return b > 0x7F ? 0x7F : b;
}

}  // namespace

bool IsSmfReset(const uint8_t* data, uint32_t length)
{
    // As General MIDI players take them: to every device (7F) or to the
    // first (10, the device a GS or XG player answers to by default).
    static const uint8_t generalMidiOn[] = {0x7E, 0xFF, 0x09, 0x01};
    static const uint8_t generalMidi2On[] = {0x7E, 0xFF, 0x09, 0x03};
    static const uint8_t gsReset[] = {0x41, 0xFF, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41};
    static const uint8_t xgSystemOn[] = {0x43, 0xFF, 0x4C, 0x00, 0x00, 0x7E, 0x00};
    if (length > 0 && data[length - 1] == 0xF7)
        --length;
    auto is = [&](const uint8_t* message, uint32_t size) {
        if (length != size)
            return false;
        for (uint32_t i = 0; i < size; ++i)
            if (i == 1 ? data[i] != 0x7F && data[i] != 0x10 : data[i] != message[i])
                return false;
        return true;
    };
    return is(generalMidiOn, 4) || is(generalMidi2On, 4) || is(gsReset, 9) || is(xgSystemOn, 7);
}

void AppendVlq(QByteArray& out, uint32_t value)
{
    if (value > kSmfMaxVlq)
        fail("Value " + std::to_string(value) + " does not fit a variable-length quantity");
    // Seven bits a byte, most significant first; all but the last byte
    // carry the continuation bit.
    char bytes[4];
    int first = 3;
    bytes[3] = char(value & 0x7F);
    while (value >>= 7)
        bytes[--first] = char(0x80 | (value & 0x7F));
    out.append(bytes + first, 4 - first);
}

uint32_t ReadVlq(const uint8_t*& pos, const uint8_t* end)
{
    uint32_t value = 0;
    const uint8_t* p = pos;
    switch (decodeVlq(p, end, value)) {
    case VlqResult::Ok:
        pos = p;
        return value;
    case VlqResult::Truncated:
        fail("Variable-length quantity cut off by the end of the data");
    case VlqResult::TooLong:
        break;
    }
    fail("Variable-length quantity longer than 4 bytes");
}

SmfFile ReadSmf(const QByteArray& bytes)
{
    const auto* file = reinterpret_cast<const uint8_t*>(bytes.constData());
    const uint64_t size = uint64_t(bytes.size());
    if (size < 8 || std::memcmp(file, "MThd", 4) != 0)
        fail("Not a standard MIDI file: no MThd header");
    const uint32_t headerLength = qFromBigEndian<uint32_t>(file + 4);
    if (headerLength < 6)
        fail("Header: chunk of " + std::to_string(headerLength) + " bytes, 6 needed");
    if (headerLength > size - 8)
        fail("Header: chunk of " + std::to_string(headerLength) + " bytes beyond the end of the file");
    const uint16_t format = qFromBigEndian<uint16_t>(file + 8);
    const uint16_t declaredTracks = qFromBigEndian<uint16_t>(file + 10);
    const uint16_t division = qFromBigEndian<uint16_t>(file + 12);
    if (format > 1)
        fail("Header: format " + std::to_string(format) + " files are not read, only formats 0 and 1");
    const TickScale scale = scaleFor(division);
    const bool smpte = division & 0x8000;

    std::vector<FileTrack> tracks;
    tracks.reserve(std::min<uint64_t>(declaredTracks, size / 8));
    uint64_t pos = 8 + uint64_t(headerLength);
    while (tracks.size() < declaredTracks) {
        if (pos == size)
            fail("The file declares " + std::to_string(declaredTracks) + " tracks but holds " +
                 std::to_string(tracks.size()));
        if (size - pos < 8)
            fail("Chunk header cut off by the end of the file at offset " + std::to_string(pos));
        const uint8_t* chunk = file + pos;
        const uint32_t length = qFromBigEndian<uint32_t>(chunk + 4);
        if (length > size - pos - 8)
            fail("Chunk '" + chunkName(chunk) + "' at offset " + std::to_string(pos) + " declares " +
                 std::to_string(length) + " bytes, " + std::to_string(size - pos - 8) +
                 " remain in the file");
        if (std::memcmp(chunk, "MTrk", 4) == 0) {
            tracks.emplace_back();
            TrackParser(file, int(tracks.size()) - 1, scale, !smpte)
                .Parse(chunk + 8, chunk + 8 + length, tracks.back());
        }
        // Chunks of other kinds are skipped by their length.
        pos += 8 + uint64_t(length);
    }

    SmfFile result;
    result.Format = format;
    result.Division = int16_t(division);
    if (tracks.empty())
        return result;

    SmfTrack map;
    if (smpte)
        map.Events.push_back(MidiEvent{0, kSmfTempoStatus, 0x07, 0xA1, 0x20});  // 500000 us
    for (const FileTrack& t : tracks)
        map.Events.insert(map.Events.end(), t.Map.begin(), t.Map.end());
    std::stable_sort(map.Events.begin(), map.Events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.Time < b.Time; });
    result.Tracks.reserve(tracks.size() + 1);
    result.Tracks.push_back(std::move(map));
    for (size_t i = 0; i < tracks.size(); ++i) {
        result.Resets.insert(result.Resets.end(), tracks[i].Resets.begin(), tracks[i].Resets.end());
        if (i == 0 && tracks[i].Channel.empty())
            continue;
        splitByChannel(tracks[i], int(i), result.Tracks);
    }
    return result;
}

void SmfWriter::AddTrack(const MidiEvent* events, int count, const QByteArray& name)
{
    if (count < 0 || (count > 0 && !events))
        fail("Track " + std::to_string(Count) + ": no events behind a count of " + std::to_string(count));
    if (Count >= 0xFFFF)
        fail("A file holds at most 65535 tracks");

    QByteArray data;
    data.reserve(qsizetype(count) * 4 + name.size() + 16);
    uint64_t pending = 0;  // delta of events left out, carried over
    auto putDelta = [&] {
        if (pending > kSmfMaxVlq)
            fail("Track " + std::to_string(Count) + ": a delta time of " + std::to_string(pending) +
                 " ticks does not fit a file");
        AppendVlq(data, uint32_t(pending));
        pending = 0;
    };
    auto putMeta = [&](uint8_t type, std::initializer_list<uint8_t> bytes) {
        putDelta();
        data.append(char(kSmfMetaStatus));
        data.append(char(type));
        data.append(char(bytes.size()));
        for (uint8_t b : bytes)
            data.append(char(b));
    };

    if (!name.isEmpty()) {
        data.append("\x00\xFF\x03", 3);
        if (uint64_t(name.size()) > kSmfMaxVlq)
            fail("Track " + std::to_string(Count) + ": the track name is too long for a file");
        AppendVlq(data, uint32_t(name.size()));
        data.append(name);
    }
    for (int i = 0; i < count; ++i) {
        const MidiEvent& e = events[i];
        pending += e.Time;
        if (e.Status >= 0x80 && e.Status < 0xF0) {
            putDelta();
            data.append(char(e.Status));
            data.append(char(dataByte(e.Data1)));
            if ((e.Status & 0xE0) != 0xC0)
                data.append(char(dataByte(e.Data2)));
        } else if (e.Status == kSmfTempoStatus && (e.Data1 | e.Data2 | e.Data3)) {
            putMeta(0x51, {e.Data1, e.Data2, e.Data3});
        } else if (e.Status == kSmfMetaStatus && e.Data1 == kSmfTimeSignature) {
            // 24 clocks to the metronome click, 8 thirty-seconds to the quarter.
            putMeta(kSmfTimeSignature, {e.Data2, e.Data3, 24, 8});
        } else if (e.Status == kSmfMetaStatus && e.Data1 == kSmfKeySignature) {
            putMeta(kSmfKeySignature, {e.Data2, e.Data3});
        }
    }
    putMeta(0x2F, {});
    if (uint64_t(data.size()) > UINT32_MAX)
        fail("Track " + std::to_string(Count) + " is too long for a file");

    Body.append("MTrk", 4);
    appendBigEndian32(Body, uint32_t(data.size()));
    Body.append(data);
    ++Count;
}

QByteArray SmfWriter::Bytes() const
{
    QByteArray out;
    out.reserve(14 + Body.size());
    out.append("MThd\x00\x00\x00\x06\x00\x01", 10);
    out.append(char(Count >> 8));
    out.append(char(Count & 0xFF));
    out.append(char(kSmfTicksPerQuarter >> 8));
    out.append(char(kSmfTicksPerQuarter & 0xFF));
    out.append(Body);
    return out;
}
