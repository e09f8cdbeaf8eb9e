// The state block of the chord and scale tracks, checked against bytes
// written out by hand from the layout: version 500 written, 500 and 400
// read, damaged blocks refused with the track unchanged.
#include <gtest/gtest.h>

#include "bytestream.h"
#include "chordworld.h"

using namespace chordtest;
using kvchords::kChordFlags;
using kvchords::kChordTypeID;

namespace {

// Each test gets a fresh World and a chord track probe made with the chord type ID and flags.
// Members are built in declaration order, so W exists before Track is made and is destroyed after
// it.
class ChordBlock : public ::testing::Test {
protected:
    World W;
    ChordProbe Track{kChordTypeID, kChordFlags};
};

// A version 500 header is six 32-bit fields: version, LoopOn, LoopCount, data id, end time and
// event count. A track with no events therefore writes 6 × 4 = 24 bytes. The block is then read
// into a second probe to check that each header field comes back.
TEST_F(ChordBlock, AnEmptyTrackWritesTwentyFourBytes)
{
    Track.Loop(-1, 3);
    Track.SetDataID(17);
    Track.EndTime = 1920;
    BlockBuilder expected(24);
    expected.I32(0, 500);
    expected.I32(4, -1);  // "LoopOn", sign-extended
    expected.I32(8, 3);
    expected.I32(12, 17);
    expected.I32(16, 1920);
    expected.I32(20, 0);
    const QByteArray block = Track.Block();
    EXPECT_EQ(block.toHex(), expected.Bytes.toHex());

    // Reading into a separate probe makes the check go through Load rather than through the
    // writer's own state.
    ChordProbe read(kChordTypeID, kChordFlags);
    read.Load(block);
    EXPECT_EQ(read.EventCount(), 0);
    EXPECT_EQ(read.LoopOn, -1);
    EXPECT_EQ(read.LoopCount, 3);
    EXPECT_EQ(read.GetDataID(), 17);
    EXPECT_EQ(read.EndTime, 1920);
}

// Each event record is 22 bytes of fields, a 32-bit name length at offset 22, the name bytes and a
// zero byte. "Cmaj" takes 26 + 4 + 1 = 31 bytes, which is why the second record starts at 24 + 26
// + 5 = 55. An empty name still costs the zero byte.
TEST_F(ChordBlock, EventsAreWrittenAsRecordLengthNameAndZero)
{
    // Fields takes time, duration, ChordID, ChordRoot, ScaleID, ScaleRoot and AltBass in that
    // order, as the tuple checks in the version 400 test show.
    const TCEChordEvent a = Fields(0, 960, 1, 0, -1, -1, -1);
    const TCEChordEvent b = Fields(960, 480, 9, 7, 13, 2, 11);
    Track.Add(a, QStringLiteral("Cmaj"));
    Track.Add(b, QString());
    BlockBuilder expected;
    // A track whose loop was never set writes LoopOn 1 and LoopCount 0, with data id and end time
    // 0.
    expected.I32(0, 500);
    expected.I32(4, 1);
    expected.I32(8, 0);
    expected.I32(12, 0);
    expected.I32(16, 0);
    expected.I32(20, 2);
    PutEvent(expected, 24, a, "Cmaj");
    PutEvent(expected, 24 + 26 + 5, b, "");
    EXPECT_EQ(Track.Block().toHex(), expected.Bytes.toHex());
}

// A version 400 header has only four fields (version, data id, end time and count). The events
// therefore start at 16 instead of 24, and the second one at 16 + 31, after the 31-byte "Cmaj"
// record.
TEST_F(ChordBlock, AVersion400BlockWithTwoEventsReadsBoth)
{
    BlockBuilder block;
    block.I32(0, 400);
    block.I32(4, 33);    // data id
    block.I32(8, 1920);  // end time
    block.I32(12, 2);
    PutEvent(block, 16, Fields(0, 960, 1, 0), "Cmaj");
    PutEvent(block, 16 + 31, Fields(960, 960, 2, 9, 8, 2, 4), "Am/E");
    // The loop is set before loading so that the check below can show the 400 block left it alone.
    Track.Loop(-1, 2);
    Track.Load(block.Bytes);
    ASSERT_EQ(Track.EventCount(), 2);
    EXPECT_EQ(Track.GetDataID(), 33);
    EXPECT_EQ(Track.EndTime, 1920);
    EXPECT_EQ(Track.LoopOn, -1);  // a 400 block holds no loop settings
    EXPECT_EQ(Track.At(0)->Name(), QStringLiteral("Cmaj"));
    const TCEChordEvent* e = Track.At(1);
    EXPECT_EQ(e->Name(), QStringLiteral("Am/E"));
    EXPECT_EQ(std::make_tuple(e->Time, e->Duration, e->ChordID, e->ScaleID, e->ScaleRoot, e->ChordRoot, e->AltBass),
              std::make_tuple(960, 960, 2, 8, int16_t(2), int16_t(9), int16_t(4)));
    // No pitches are held after a load, so ChordPitchCount stays 0.
    EXPECT_EQ(e->ChordPitchCount, 0);
}

// A 300-character name must come through Block and Load unchanged by way of its length field.
TEST_F(ChordBlock, ALongNameRoundTrips)
{
    const QString name(300, QLatin1Char('L'));
    Track.Add(Fields(0, 960), name);
    ChordProbe read(kChordTypeID, kChordFlags);
    read.Load(Track.Block());
    ASSERT_EQ(read.EventCount(), 1);
    EXPECT_EQ(read.At(0)->Name(), name);
}

// Both records end right after their length field. The length is overwritten with 0 and then with
// -5, and chop(1) drops the zero byte PutEvent wrote. The reader must therefore take no name bytes
// and no terminator for any length of 0 or less.
TEST_F(ChordBlock, NameLengthsOfZeroOrLessGiveAnEmptyName)
{
    BlockBuilder block;
    block.I32(0, 500);
    block.I32(20, 2);
    PutEvent(block, 24, Fields(0, 960), "");
    block.I32(24 + 22, 0);  // L = 0, no name bytes
    block.Bytes.chop(1);
    // The second record begins where the trimmed first one ends, at 24 + 26 = 50.
    const int second = int(block.Bytes.size());
    PutEvent(block, second, Fields(960, 960), "");
    block.I32(second + 22, -5);
    block.Bytes.chop(1);
    Track.Load(block.Bytes);
    ASSERT_EQ(Track.EventCount(), 2);
    EXPECT_EQ(Track.At(0)->Name(), QString());
    EXPECT_EQ(Track.At(1)->Name(), QString());
}

// Every case must leave the one "kept" event and data id 9 in place. Damaged blocks throw
// EStreamError, while a block of another version is ignored without throwing.
TEST_F(ChordBlock, DamagedBlocksAndOtherVersionsLeaveTheTrackUnchanged)
{
    Track.Add(Fields(0, 960), QStringLiteral("kept"));
    Track.SetDataID(9);
    ChordProbe source(kChordTypeID, kChordFlags);
    source.Add(Fields(0, 480), QStringLiteral("new"));
    source.Add(Fields(480, 480), QStringLiteral("new"));
    const QByteArray good = source.Block();

    struct Case {
        const char* name;
        QByteArray bytes;
        bool throws;
    };
    QByteArray inflatedCount = good;
    // The count is little-endian at byte 20: byte 0 going from F4 to F5 turns 500 into 501. This
    // edit raises the count from 2 to 3 with only two events present.
    inflatedCount[20] = 3;
    QByteArray inflatedName = good;
    inflatedName[24 + 22] = char(0x70);  // L far past the end
    QByteArray hugeCount = good;
    // Byte 23 is the count's high byte. A 0x7F there gives a count above two thousand million,
    // more than any block could hold.
    hugeCount[23] = char(0x7F);
    QByteArray otherVersion = good;
    otherVersion[0] = char(0xF5);  // 501
    const Case cases[] = {
        {"cut inside the second event", good.left(good.size() - 3), true},
        {"cut inside the header", good.left(10), true},
        {"count above the events held", inflatedCount, true},
        {"count past any block", hugeCount, true},
        {"name length past the end", inflatedName, true},
        {"empty", QByteArray(), true},
        {"another version", otherVersion, false},
    };
    for (const Case& c : cases) {
        if (c.throws)
            EXPECT_THROW(Track.Load(c.bytes), EStreamError) << c.name;
        else
            EXPECT_NO_THROW(Track.Load(c.bytes)) << c.name;
        // The checks run after every case, so a case that loaded part of a block would also show
        // in the cases after it.
        ASSERT_EQ(Track.EventCount(), 1) << c.name;
        EXPECT_EQ(Track.At(0)->Name(), QStringLiteral("kept")) << c.name;
        EXPECT_EQ(Track.GetDataID(), 9) << c.name;
    }
}

}  // namespace
