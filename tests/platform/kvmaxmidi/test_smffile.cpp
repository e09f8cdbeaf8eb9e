// The byte-level reader and writer of standard MIDI files. The fixtures under
// tests/data/smf-*.mid were written by hand as the hex shown beside each test
// and turned into bytes with `xxd -r -p`.
#include <gtest/gtest.h>

#include "smffile.h"
#include "smftestutil.h"

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// A file of one track chunk holding the given track bytes.
QByteArray oneTrackFile(const char* divisionHex, const char* trackHex)
{
    const QByteArray track = hex(trackHex);
    QByteArray file = hex("4D546864 00000006 0000 0001") + hex(divisionHex) + QByteArray("MTrk");
    for (int shift = 24; shift >= 0; shift -= 8)
        file.append(char(track.size() >> shift));
    return file + track;
}

std::vector<uint32_t> timesOf(const SmfTrack& track)
{
    std::vector<uint32_t> times;
    for (const MidiEvent& e : track.Events)
        times.push_back(e.Time);
    return times;
}

}  // namespace

TEST(SmfVlq, EncodesAndDecodesTheTable)
{
    struct Case {
        uint32_t value;
        const char* bytes;
    };
    const Case cases[] = {
        {0, "00"},           {0x40, "40"},           {0x7F, "7F"},         {0x80, "8100"},
        {0x2000, "C000"},    {0x3FFF, "FF7F"},       {0x4000, "818000"},   {0x1FFFFF, "FFFF7F"},
        {0x200000, "81808000"}, {0x8000000, "C0808000"}, {0x0FFFFFFF, "FFFFFF7F"},
    };
    for (const Case& c : cases) {
        QByteArray out;
        AppendVlq(out, c.value);
        EXPECT_EQ(out.toHex().toUpper(), QByteArray(c.bytes)) << c.value;

        const QByteArray in = hex(c.bytes) + hex("55");  // a byte after it stays unread
        const auto* p = reinterpret_cast<const uint8_t*>(in.constData());
        EXPECT_EQ(ReadVlq(p, p + in.size()), c.value) << c.bytes;
        EXPECT_EQ(*p, 0x55) << c.bytes;
    }
}

TEST(SmfVlq, RefusesWhatFourBytesCannotHold)
{
    QByteArray out;
    EXPECT_THROW(AppendVlq(out, 0x10000000), EMidiFileError);
    EXPECT_TRUE(out.isEmpty());

    for (const char* bytes : {"FFFFFFFF7F", "8080808000", "81", "FFFF", ""}) {
        const QByteArray in = hex(bytes);
        const auto* begin = reinterpret_cast<const uint8_t*>(in.constData());
        const uint8_t* p = begin;
        EXPECT_THROW(ReadVlq(p, begin + in.size()), EMidiFileError) << bytes;
        EXPECT_EQ(p, begin) << "a refused quantity consumes nothing: " << bytes;
    }
}

// smf-format1-three-tracks.mid, format 1, 240 ticks per quarter:
//   MThd 00000006 0001 0003 00F0
//   MTrk 00000022 00FF0305"Tempo" 00FF5103 07A120 00FF5804 03021808 00FF5902 FE00 00FF2F00
//   MTrk 00000019 00FF0305"Piano" 00C005 00903C64 8170803C40 00FF2F00
//   MTrk 0000000C 78914050 82684000 00FF2F00    (the second event by running status)
TEST(SmfRead, FormatOneThreeTracks)
{
    const SmfFile file = ReadSmf(loadFixture("smf-format1-three-tracks.mid"));
    EXPECT_EQ(file.Format, 1);
    EXPECT_EQ(file.Division, 240);
    ASSERT_EQ(file.Tracks.size(), 3u);

    const std::vector<MidiEvent> map = {
        {0, 0x00, 0x07, 0xA1, 0x20}, {0, 0xFF, 0x58, 3, 2}, {0, 0xFF, 0x59, 0xFE, 0}};
    EXPECT_EQ(file.Tracks[0].Events, map);
    EXPECT_TRUE(file.Tracks[0].Name.isEmpty());

    const std::vector<MidiEvent> piano = {
        {0, 0xC0, 5, 0, 0}, {0, 0x90, 0x3C, 0x64, 0}, {240, 0x80, 0x3C, 0x40, 0}};
    EXPECT_EQ(file.Tracks[1].Events, piano);
    EXPECT_EQ(file.Tracks[1].Name, QByteArray("Piano"));

    const std::vector<MidiEvent> third = {{120, 0x91, 0x40, 0x50, 0}, {480, 0x91, 0x40, 0x00, 0}};
    EXPECT_EQ(file.Tracks[2].Events, third);
}

// smf-running-status-across-meta.mid, format 0: a note on, a text meta event,
// a data byte pair under the note on's running status, a sysex, and two more
// pairs under the same status:
//   MTrk 0000001E 00903C64 00FF0103"abc" 603C00 00F0037E7FF7 003E64 603E00 00FF2F00
TEST(SmfRead, RunningStatusSurvivesMetaAndSysex)
{
    const SmfFile file = ReadSmf(loadFixture("smf-running-status-across-meta.mid"));
    ASSERT_EQ(file.Tracks.size(), 2u);
    EXPECT_TRUE(file.Tracks[0].Events.empty());
    const std::vector<MidiEvent> notes = {{0, 0x90, 0x3C, 0x64, 0},
                                          {96, 0x90, 0x3C, 0x00, 0},
                                          {96, 0x90, 0x3E, 0x64, 0},
                                          {192, 0x90, 0x3E, 0x00, 0}};
    EXPECT_EQ(file.Tracks[1].Events, notes);
}

// smf-format0-split.mid, format 0, one track holding tempo map and notes:
//   MTrk 00000034 00FF0304"Song" 00FF5103 07A120 00FF5804 04021808 00C000 00903C64
//                 8360FF5103 0927C0 00803C00 00FF5902 0100 00FF2F00
TEST(SmfRead, FormatZeroIsSplitIntoTempoMapAndNotes)
{
    const SmfFile file = ReadSmf(loadFixture("smf-format0-split.mid"));
    EXPECT_EQ(file.Format, 0);
    ASSERT_EQ(file.Tracks.size(), 2u);
    const std::vector<MidiEvent> map = {{0, 0x00, 0x07, 0xA1, 0x20},
                                        {0, 0xFF, 0x58, 4, 2},
                                        {480, 0x00, 0x09, 0x27, 0xC0},
                                        {480, 0xFF, 0x59, 1, 0}};
    EXPECT_EQ(file.Tracks[0].Events, map);
    const std::vector<MidiEvent> notes = {
        {0, 0xC0, 0, 0, 0}, {0, 0x90, 0x3C, 0x64, 0}, {480, 0x80, 0x3C, 0x00, 0}};
    EXPECT_EQ(file.Tracks[1].Events, notes);
    EXPECT_EQ(file.Tracks[1].Name, QByteArray("Song"));
}

// A track whose notes use several channels (all the parts of a format-0
// file) becomes one track per channel, in the order of their first notes,
// each named as the file track; a message of a channel without notes stays
// with the first.
TEST(SmfRead, ATrackOfSeveralNoteChannelsBecomesOneTrackPerChannel)
{
    const SmfFile file = ReadSmf(oneTrackFile("00F0",
                                              "00FF0304 5472696F"  // "Trio"
                                              "00C028 00C120"      // programs 40 (ch 1), 32 (ch 2)
                                              "00B90764 00B37900"  // ch 10 volume, ch 4 reset
                                              "00904C50 00912860 00992A40"
                                              "78992A00"           // the hi-hat ends at 120
                                              "78804C00 00812800"  // violin and bass end at 240
                                              "00E00040"           // a bend of the violin
                                              "00FF2F00"));
    ASSERT_EQ(file.Tracks.size(), 4u);
    EXPECT_TRUE(file.Tracks[0].Events.empty());
    const std::vector<MidiEvent> violin = {{0, 0xC0, 40, 0, 0},     {0, 0xB3, 0x79, 0, 0},
                                           {0, 0x90, 0x4C, 0x50, 0}, {240, 0x80, 0x4C, 0, 0},
                                           {240, 0xE0, 0, 0x40, 0}};
    const std::vector<MidiEvent> bass = {{0, 0xC1, 32, 0, 0}, {0, 0x91, 0x28, 0x60, 0}, {240, 0x81, 0x28, 0, 0}};
    const std::vector<MidiEvent> hihat = {{0, 0xB9, 7, 0x64, 0}, {0, 0x99, 0x2A, 0x40, 0}, {120, 0x99, 0x2A, 0, 0}};
    EXPECT_EQ(file.Tracks[1].Events, violin);
    EXPECT_EQ(file.Tracks[2].Events, bass);
    EXPECT_EQ(file.Tracks[3].Events, hihat);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(file.Tracks[size_t(i)].Name, QByteArray("Trio")) << i;

    // Notes on one channel keep their track whole, a program change of
    // another channel with them.
    const SmfFile drums = ReadSmf(oneTrackFile("00F0", "00C005 00992A40 78892A00 00FF2F00"));
    ASSERT_EQ(drums.Tracks.size(), 2u);
    EXPECT_EQ(drums.Tracks[1].Events,
              (std::vector<MidiEvent>{{0, 0xC0, 5, 0, 0}, {0, 0x99, 0x2A, 0x40, 0}, {120, 0x89, 0x2A, 0, 0}}));
}

TEST(SmfRead, TempoEventsOfEveryTrackJoinTheTempoMapInTimeOrder)
{
    // Track 0 holds notes, a tempo at 480 and a time signature at 960; track 1 a
    // tempo at 0 and one at 960 after the signature by file order.
    const QByteArray file = hex("4D546864 00000006 0001 0002 00F0"
                                "4D54726B 00000019 00903C64 8360FF5103 0927C0 8360FF5804 03021808 00FF2F00"
                                "4D54726B 00000013 00FF5103 07A120 8740FF5103 07A120 00FF2F00");
    const SmfFile read = ReadSmf(file);
    ASSERT_EQ(read.Tracks.size(), 3u);
    const std::vector<MidiEvent> map = {{0, 0x00, 0x07, 0xA1, 0x20},
                                        {480, 0x00, 0x09, 0x27, 0xC0},
                                        {960, 0xFF, 0x58, 3, 2},
                                        {960, 0x00, 0x07, 0xA1, 0x20}};
    EXPECT_EQ(read.Tracks[0].Events, map);
    EXPECT_EQ(read.Tracks[1].Events, (std::vector<MidiEvent>{{0, 0x90, 0x3C, 0x64, 0}}));
    EXPECT_TRUE(read.Tracks[2].Events.empty());
}

// smf-unknown-chunk-skipped.mid: a chunk "XFIH" of 4 bytes before the track.
//   MThd 00000006 0000 0001 00F0  XFIH 00000004 01020304  MTrk 0000000C 00903C64 81703C00 00FF2F00
TEST(SmfRead, UnknownChunksAreSkippedByTheirLength)
{
    const SmfFile file = ReadSmf(loadFixture("smf-unknown-chunk-skipped.mid"));
    ASSERT_EQ(file.Tracks.size(), 2u);
    const std::vector<MidiEvent> notes = {{0, 0x90, 0x3C, 0x64, 0}, {240, 0x90, 0x3C, 0x00, 0}};
    EXPECT_EQ(file.Tracks[1].Events, notes);
}

// smf-smpte-25fps-40-ticks.mid: division E728 (25 frames of 40 ticks, 1000
// ticks a second), a tempo of one second a quarter that times nothing, and a
// note one second long:
//   MTrk 00000014 00FF5103 0F4240 00903C64 8768803C00 00FF2F00
TEST(SmfRead, SmpteTimingIsReadAtOneHundredTwentyQuartersAMinute)
{
    const SmfFile file = ReadSmf(loadFixture("smf-smpte-25fps-40-ticks.mid"));
    EXPECT_EQ(file.Division, int16_t(0xE728));
    ASSERT_EQ(file.Tracks.size(), 2u);
    EXPECT_EQ(file.Tracks[0].Events, (std::vector<MidiEvent>{{0, 0x00, 0x07, 0xA1, 0x20}}));
    const std::vector<MidiEvent> notes = {{0, 0x90, 0x3C, 0x64, 0}, {480, 0x80, 0x3C, 0x00, 0}};
    EXPECT_EQ(file.Tracks[1].Events, notes);
}

TEST(SmfRead, RescalesAbsoluteTimesToTheNearestTick)
{
    struct Case {
        const char* name;
        const char* division;
        const char* track;  // note-on data pairs under running status
        std::vector<uint32_t> times;
    };
    const Case cases[] = {
        // 480 ticks: halves round up, 0.5 1 1.5 stay exact in sum (rounding each
        // delta would give 1 2 3)
        {"480 per quarter", "01E0", "00903C64 013C00 013C64 013C00 835D3C64 83603C00 00FF2F00",
         {0, 1, 1, 2, 240, 480}},
        // 96 ticks: 2.5 system ticks each; rounding deltas would give 3 6 9 12
        {"96 per quarter", "0060", "00903C64 013C00 013C64 013C00 013C64 00FF2F00", {0, 3, 5, 8, 10}},
        {"240 per quarter", "00F0", "00903C64 013C00 8F7F3C64 00FF2F00", {0, 1, 2048}},
        // 29.97 frames of 80 ticks: 2397.6 ticks a second, 480 system ticks
        {"SMPTE 29.97", "E350", "00903C64 925E3C00 00FF2F00", {0, 480}},
        {"SMPTE 24 of 10", "E80A", "00903C64 78 3C00 00FF2F00", {0, 240}},
        {"SMPTE 30 of 4", "E204", "00903C64 78 3C00 00FF2F00", {0, 480}},
    };
    for (const Case& c : cases) {
        const SmfFile file = ReadSmf(oneTrackFile(c.division, c.track));
        ASSERT_EQ(file.Tracks.size(), 2u) << c.name;
        EXPECT_EQ(timesOf(file.Tracks[1]), c.times) << c.name;
    }
}

TEST(SmfRead, ManySmallDeltasDoNotDrift)
{
    // 1000 deltas of one tick at 480 per quarter end at exactly 500 (rounded
    // one by one they would end at 1000).
    QByteArray track = hex("00903C64");
    for (int i = 0; i < 1000; ++i)
        track += hex(i % 2 ? "013C64" : "013C00");
    track += hex("00FF2F00");
    const SmfFile file = ReadSmf(oneTrackFile("01E0", track.toHex().constData()));
    ASSERT_EQ(file.Tracks[1].Events.size(), 1001u);
    EXPECT_EQ(file.Tracks[1].Events.back().Time, 500u);
}

TEST(SmfRead, LenientWhereFilesInCirculationAre)
{
    struct Case {
        const char* name;
        QByteArray file;
        size_t notes;
    };
    const Case cases[] = {
        {"no end-of-track event", oneTrackFile("00F0", "00903C64 60803C00"), 2},
        {"bytes after the end of the track", oneTrackFile("00F0", "00903C64 00FF2F00 0102"), 1},
        {"a longer header chunk", hex("4D546864 00000008 0000 0001 00F0 AAAA 4D54726B 00000008 00903C64 00FF2F00"), 1},
        {"chunks after the last track", oneTrackFile("00F0", "00903C64 00FF2F00") + hex("4A554E4B 00000000"), 1},
        {"a short tempo event is left out", oneTrackFile("00F0", "00903C64 00FF5102 0102 00FF2F00"), 1},
        {"a tempo of 0 is left out", oneTrackFile("00F0", "00903C64 00FF5103 000000 00FF2F00"), 1},
    };
    for (const Case& c : cases) {
        SmfFile file;
        ASSERT_NO_THROW(file = ReadSmf(c.file)) << c.name;
        ASSERT_EQ(file.Tracks.size(), 2u) << c.name;
        EXPECT_TRUE(file.Tracks[0].Events.empty()) << c.name;
        EXPECT_EQ(file.Tracks[1].Events.size(), c.notes) << c.name;
    }
}

TEST(SmfRead, RefusesDamagedFilesWithAClearError)
{
    struct Case {
        const char* name;
        QByteArray file;
        const char* message;  // part of what() that says what is wrong
    };
    const QByteArray header = hex("4D546864 00000006 0001 0001 00F0");
    const Case cases[] = {
        {"empty", QByteArray(), "no MThd"},
        {"wrong magic", hex("4D546878 00000006 0001 0001 00F0"), "no MThd"},
        {"RIFF wrapper", hex("52494646 00000006 0001 0001 00F0"), "no MThd"},
        {"header chunk too short", hex("4D546864 00000004 0001 0001"), "6 needed"},
        {"header chunk beyond the file", hex("4D546864 00000010 0001 0001 00F0"), "beyond the end"},
        {"format 2", hex("4D546864 00000006 0002 0001 00F0"), "format 2"},
        {"division 0", hex("4D546864 00000006 0001 0001 0000"), "division of 0"},
        {"SMPTE of 20 frames", oneTrackFile("EC08", "00FF2F00"), "SMPTE"},
        {"SMPTE of 0 ticks a frame", oneTrackFile("E700", "00FF2F00"), "SMPTE"},
        {"track count larger than present", hex("4D546864 00000006 0001 0003 00F0 4D54726B 00000004 00FF2F00"),
         "declares 3 tracks but holds 1"},
        {"no track chunk at all", header, "declares 1 tracks but holds 0"},
        {"chunk header cut off", header + hex("4D54726B 0000"), "cut off"},
        {"chunk length beyond the file", header + hex("4D54726B 00000100 00FF2F00"), "declares 256 bytes, 4 remain"},
        {"huge chunk length", header + hex("4D54726B FFFFFFF0 00FF2F00"), "remain in the file"},
        {"delta longer than 4 bytes", oneTrackFile("00F0", "8080808000 903C64 00FF2F00"), "longer than 4 bytes"},
        {"delta cut off", oneTrackFile("00F0", "00903C64 81"), "cut off"},
        {"delta without event", oneTrackFile("00F0", "00903C64 00"), "without an event"},
        {"data byte without status", oneTrackFile("00F0", "003C64 00FF2F00"), "without a status"},
        {"status byte for a data byte", oneTrackFile("00F0", "00903C90 00FF2F00"), "lacks a data byte"},
        {"channel message cut off", oneTrackFile("00F0", "00903C"), "cut off"},
        {"meta event longer than its track", oneTrackFile("00F0", "00FF0310 41"), "meta event longer"},
        {"meta length longer than 4 bytes", oneTrackFile("00F0", "00FF03 8080808001"), "meta event longer"},
        {"meta type cut off", oneTrackFile("00F0", "00FF"), "cut off"},
        {"sysex longer than its track", oneTrackFile("00F0", "00F0 8F7F 7E"), "sysex longer"},
        {"system common status in a track", oneTrackFile("00F0", "00F3 01 00FF2F00"), "not allowed"},
        {"time past the range", oneTrackFile("00F0", "00903C64 FFFFFF7F 3C00 FFFFFF7F 3C00 FFFFFF7F 3C00"
                                                     "FFFFFF7F 3C00 FFFFFF7F 3C00 FFFFFF7F 3C00 FFFFFF7F 3C00"
                                                     "FFFFFF7F 3C00 FFFFFF7F 3C00"),
         "beyond the time range"},
    };
    for (const Case& c : cases) {
        try {
            ReadSmf(c.file);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EMidiFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(SmfRead, EveryTruncationOfAGoodFileIsRefused)
{
    const QByteArray whole = loadFixture("smf-format1-three-tracks.mid");
    ASSERT_NO_THROW(ReadSmf(whole));
    for (int size = 0; size < whole.size(); ++size)
        EXPECT_THROW(ReadSmf(whole.left(size)), EMidiFileError) << "cut to " << size << " bytes";
}

TEST(SmfRead, AFileOfNoTracksHasNoTracks)
{
    EXPECT_TRUE(ReadSmf(hex("4D546864 00000006 0001 0000 00F0")).Tracks.empty());
}

TEST(SmfWrite, WritesStatusBytesAlwaysAndLeavesOutWhatAFileCannotCarry)
{
    // A program change (one data byte), a note pair, an event of no file form
    // (status 0x16) whose delta moves to the next note, a velocity above 127,
    // a tempo of 0 and a sysex status.
    const MidiEvent events[] = {{0, 0xC1, 5, 99, 0},     {0, 0x91, 0x3C, 0x64, 0}, {240, 0x81, 0x3C, 0x64, 0},
                                {100, 0x16, 0x3C, 0, 0}, {20, 0x91, 0x3E, 200, 0}, {5, 0x00, 0, 0, 0},
                                {5, 0xF0, 1, 2, 3},      {0, 0x81, 0x3E, 0, 0}};
    SmfWriter writer;
    writer.AddTrack(events, 8);
    EXPECT_EQ(writer.TrackCount(), 1);
    const QByteArray expected = hex("4D546864 00000006 0001 0001 00F0 4D54726B 00000018"
                                    "00C105 00913C64 8170813C64 78913E7F 0A813E00 00FF2F00");
    EXPECT_EQ(writer.Bytes().toHex(), expected.toHex());
}

TEST(SmfWrite, RefusesDeltasBeyondFourBytesAndStaysUnchanged)
{
    SmfWriter writer;
    const MidiEvent tooLate[] = {{0x10000000, 0x90, 0x3C, 0x64, 0}};
    EXPECT_THROW(writer.AddTrack(tooLate, 1), EMidiFileError);
    // Left out events still carry their delta into the end of the track.
    const MidiEvent carried[] = {{0x0FFFFFFF, 0x16, 0, 0, 0}, {1, 0x16, 0, 0, 0}};
    EXPECT_THROW(writer.AddTrack(carried, 2), EMidiFileError);
    EXPECT_THROW(writer.AddTrack(nullptr, 3), EMidiFileError);
    EXPECT_EQ(writer.TrackCount(), 0);
    EXPECT_EQ(writer.Bytes(), hex("4D546864 00000006 0001 0000 00F0"));
}

TEST(SmfWrite, WhatIsWrittenReadsBackAtAbsoluteTimes)
{
    const MidiEvent tempo[] = {{0, 0x00, 0x07, 0xA1, 0x20}, {0, 0xFF, 0x58, 6, 3},
                               {0, 0xFF, 0x59, 0xFD, 1},    {960, 0x00, 0x09, 0x27, 0xC0}};
    const MidiEvent notes[] = {{0, 0xB2, 7, 100, 0},  {0, 0x92, 60, 90, 0}, {0, 0x92, 64, 90, 0},
                               {120, 0x82, 60, 0, 0}, {0, 0xE2, 0, 64, 0},  {0x0FFFFFFF, 0x82, 64, 0, 0}};
    SmfWriter writer;
    writer.AddTrack(tempo, 4, "Tempo Track");
    writer.AddTrack(notes, 6, QByteArray("Bass \xC3\xA9", 7));
    const SmfFile file = ReadSmf(writer.Bytes());
    ASSERT_EQ(file.Tracks.size(), 2u) << "the tempo track has no channel messages";
    EXPECT_EQ(file.Tracks[0].Events, (std::vector<MidiEvent>{{0, 0x00, 0x07, 0xA1, 0x20},
                                                              {0, 0xFF, 0x58, 6, 3},
                                                              {0, 0xFF, 0x59, 0xFD, 1},
                                                              {960, 0x00, 0x09, 0x27, 0xC0}}));
    EXPECT_EQ(file.Tracks[1].Name, QByteArray("Bass \xC3\xA9", 7));
    EXPECT_EQ(file.Tracks[1].Events, (std::vector<MidiEvent>{{0, 0xB2, 7, 100, 0},
                                                              {0, 0x92, 60, 90, 0},
                                                              {0, 0x92, 64, 90, 0},
                                                              {120, 0x82, 60, 0, 0},
                                                              {120, 0xE2, 0, 64, 0},
                                                              {120 + 0x0FFFFFFF, 0x82, 64, 0, 0}}));
}
