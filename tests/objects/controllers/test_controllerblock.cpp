// The controller track's state block (layout 500, 406 read): the bytes of a
// track against bytes written out by hand at the layout's offsets, what
// saving resets, the older layout, and damaged or odd blocks, which are
// refused or mended without harm.
#include <gtest/gtest.h>

#include "bytestream.h"
#include "controllerworld.h"

namespace {

using namespace controllertest;

constexpr int kLanes = 20;       // offset of the first lane record
// Twenty header bytes and eight lanes of 100 bytes each: 20 + 800 = 820, where the message count
// starts.
constexpr int kAfterLanes = 820;

// One lane as a reset writes it: the working fields from the defaults.
struct HandLane {
    // Has no default because each lane is built with its own engine index, which writeLane puts in
    // the second word.
    int32_t engineIndex;
    int32_t low = 0, high = 0, start = 0, limit = 100;
    int32_t item = 0;
    int16_t quanta = 960, density = 100;
    uint8_t status = 0, channel = 0, number = 0;
};

void writeLane(BlockBuilder& b, int at, const HandLane& l)
{
    // Twenty-one 4-byte words fill the lane's first 84 bytes, and high, low, start and limit recur
    // three times with the same values.
    const int32_t words[21] = {0,      l.engineIndex, int32_t(0x40000000), 127,    0,      l.high,  l.low,
                               l.start, l.start,      l.limit,             1,      l.high, l.low,   l.start,
                               l.limit, 0,            0,                   l.high, l.low,  l.start, l.limit};
    for (int i = 0; i < 21; ++i)
        b.I32(at + 4 * i, words[i]);
    b.I32(at + 84, 0);  // NextTime
    b.I32(at + 88, l.item);
    b.I16(at + 92, l.quanta);
    b.I16(at + 94, l.density);
    b.U8(at + 96, l.status);
    b.U8(at + 97, l.channel);
    b.U8(at + 98, l.number);
    // The last byte pads the record to 100, so lane i starts at 20 + 100 * i.
    b.U8(at + 99, 0);
}

// The engine's index of a lane's name (a track registers it the same way).
int32_t engineIndex(int lane)
{
    return World().Engine.RegisterVariable(QStringLiteral("Ctrl %1").arg(lane + 1));
}

// The block of a track in cmMerge with seed 77, lane 0 on "Main Volume"
// (channel 3, grid 240, density 50, range 10..100, start 64), one message
// and the test instrument.
BlockBuilder handBlock(int version = 500)
{
    BlockBuilder b;
    int at = 0;
    // The version word comes first, then the mode word; 2 is what a track in cmMerge writes, as
    // the first test's comparison requires.
    b.I32(at, version);
    b.I32(at + 4, 2);
    at += 8;
    // Layout 406 lacks the seed and the word after it, so every later field sits 8 bytes earlier.
    if (version == 500) {
        b.I32(at, 77);
        b.I32(at + 4, 0);
        at += 8;
    }
    b.I32(at, 8);
    at += 4;
    for (int i = 0; i < 8; ++i) {
        HandLane lane{engineIndex(i)};
        if (i == 0)
            lane = {engineIndex(0), 10, 100, 64, 100, 6, 240, 50, 0xB0, 2, 7};
        writeLane(b, at + 100 * i, lane);
    }
    at += 800;
    // One message: its time, a zero word, then four bytes, 12 bytes after the count; 0xB2 is 0xB0
    // with channel 2.
    b.I32(at, 1);
    b.I32(at + 4, 480);
    b.I32(at + 8, 0);
    b.U8(at + 12, 0xB2);
    b.U8(at + 13, 7);
    b.U8(at + 14, 64);
    b.U8(at + 15, 0);
    at += 16;
    // The instrument part is a device word, a size of 20 and twenty bytes, so the block is 820 + 4
    // + 12 + 8 + 20 = 864, which is 852 + 12.
    b.U32(at, 0x4944494D);  // "MIDI"
    b.I32(at + 4, 20);
    b.U8(at + 8 + 2, 0x40);
    b.U8(at + 8 + 3, 0x40);
    b.U8(at + 8 + 19, 0xFF);
    return b;
}

void setUpHandTrack(Probe& track)
{
    track.SetInstrument(new TestInstrument());
    track.SetCompositionMode(TAbstrParameters::cmMerge);
    track.SeedValue = 77;
    track.SetLane(0, 6, 2, 240, 50, 10, 100, 64);
    TMusicEvent e;
    e.Time = 480;
    e.Status = 0xB2;
    e.Data1 = 7;
    e.Data2 = 64;
    track.AppendEvent(e);
}

TEST(ControllerBlock, TheBytesAreTheLayoutsFields)
{
    Probe track;
    setUpHandTrack(track);
    StepEnv env;
    track.SetCompositionMode(TAbstrParameters::cmMerge);
    // In cmMerge the run adds its own messages beside the hand-made one, and each lane's grid
    // moves on to 960.
    track.Run(env, 0, 960, {0, 240, 480, 720});  // the working fields and grids move
    ASSERT_EQ(track.Lane(0)->NextTime, 960);
    const int count = track.EventCount();
    EXPECT_EQ(track.Block().size(), 852 + 12 * count) << "a saved block is 852 bytes and 12 per message";
    // Only the hand-made message stays; the run's (density 50) go.
    track.DeleteTMEventRange(0, 960);
    // Deleting [0, 960) took the hand-made message at 480 too, so it is appended again to match
    // handBlock.
    TMusicEvent e;
    e.Time = 480;
    e.Status = 0xB2;
    e.Data1 = 7;
    e.Data2 = 64;
    track.AppendEvent(e);
    const QByteArray again = track.Block();
    EXPECT_EQ(again.size(), 852 + 12);
    // The second save can only equal the hand block byte for byte if saving put every lane's
    // working fields back to the defaults.
    EXPECT_EQ(firstDifference(again, handBlock().Bytes), -1);
    EXPECT_EQ(track.Lane(0)->NextTime, 0) << "saving resets every lane";
    // The value is back at the default start of 64.
    EXPECT_EQ(track.Lane(0)->Value, 64);
}

TEST(ControllerBlock, ABlockReadBackIsWrittenTheSame)
{
    BlockBuilder b = handBlock();
    Probe track;
    track.SetInstrument(new TestInstrument());
    track.Load(b.Bytes);
    EXPECT_EQ(track.GetCompositionMode(), TAbstrParameters::cmMerge);
    EXPECT_EQ(track.SeedValue, 77);
    EXPECT_EQ(messagesOf(track), (std::vector<Msg>{{480, 0xB2, 7, 64, 0}}));
    // Loading points each lane back at the track that read it.
    EXPECT_EQ(track.Lane(0)->Owner, &track);
    EXPECT_EQ(firstDifference(track.Block(), b.Bytes), -1);
}

TEST(ControllerBlock, Layout406HasNoSeed)
{
    Probe track;
    track.SetInstrument(new TestInstrument());
    track.SeedValue = 5;
    // The earlier seed of 5 does not survive, because a layout-406 block sets it to 0.
    track.Load(handBlock(406).Bytes);
    EXPECT_EQ(track.SeedValue, 0);
    EXPECT_EQ(track.Lane(0)->StatusByte, 0xB0);
    EXPECT_EQ(messagesOf(track).size(), 1u);
    BlockBuilder wanted = handBlock();
    // Offset 8 holds the seed in layout 500, so the hand block's 77 becomes 0 here.
    wanted.I32(8, 0);
    EXPECT_EQ(firstDifference(track.Block(), wanted.Bytes), -1) << "written back in layout 500 with seed 0";
}

TEST(ControllerBlock, OddFieldsAreMendedAndTheEngineIndexIsThisRunsOwn)
{
    BlockBuilder b = handBlock();
    b.I16(kLanes + 92, 0);      // a grid of 0 would hold a run at one time
    // Lane 1's grid of 9, under 10, is raised to 10 as well.
    b.I16(kLanes + 100 + 92, 9);
    b.I32(kLanes + 4, 999);     // the index of another program run
    Probe track;
    track.SetInstrument(new TestInstrument());
    track.Load(b.Bytes);
    EXPECT_EQ(track.Lane(0)->Quanta, 10);
    EXPECT_EQ(track.Lane(1)->Quanta, 10);
    // The stored 999 gives way to the index this process's engine gives the lane's name.
    EXPECT_EQ(track.Lane(0)->VariableIndex, engineIndex(0));
}

TEST(ControllerBlock, DamagedAndForeignBlocksLeaveTheTrackAsItWas)
{
    BlockBuilder sevenLanes = handBlock();
    // Offset 16 holds the lane count, and only 8 is accepted.
    sevenLanes.I32(16, 7);
    BlockBuilder nineLanes = handBlock();
    nineLanes.I32(16, 9);
    BlockBuilder tooManyMessages = handBlock();
    // Three messages are claimed where one is stored.
    tooManyMessages.I32(kAfterLanes, 3);
    BlockBuilder other = handBlock();
    // An unknown version word is passed over without an exception.
    other.I32(0, 501);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool throws;
    } cases[] = {
        {"seven lanes", sevenLanes.Bytes, true},
        {"nine lanes", nineLanes.Bytes, true},
        {"a message count beyond the bytes", tooManyMessages.Bytes, true},
        {"cut inside the lanes", handBlock().Bytes.left(500), true},
        {"layout 501", other.Bytes, false},
    };
    for (const Case& c : cases) {
        Probe track;
        // The block of an untouched track, to compare with after the load.
        const QByteArray before = track.Block();
        if (c.throws)
            EXPECT_THROW(track.Load(c.bytes), EStreamError) << c.name;
        else
            EXPECT_NO_THROW(track.Load(c.bytes)) << c.name;
        // Whether it threw or not, the load must leave the saved bytes as they were.
        EXPECT_EQ(track.Block(), before) << c.name;
    }
}

TEST(ControllerBlock, TheInstrumentPartKeepsOrReplacesTheInstrument)
{
    BlockBuilder withDevice7 = handBlock();
    // Offset 836 is the instrument part's device word, right after the one 16-byte message.
    withDevice7.I32(kAfterLanes + 16, 7);
    // The block ends right after the message, with no instrument part.
    const QByteArray withoutPart = handBlock().Bytes.left(kAfterLanes + 16);
    struct Case {
        const char* name;
        bool hasInstrument, controllerMakes;
        QByteArray bytes;
        int wantedDevice;
    } cases[] = {
        {"another device is replaced", true, true, withDevice7.Bytes, 7},
        {"the controller makes none: kept", true, false, withDevice7.Bytes, kvMidiDeviceID},
        {"no instrument part: kept", true, true, withoutPart, kvMidiDeviceID},
        {"a track without one gets one", false, true, withDevice7.Bytes, 7},
    };
    for (const Case& c : cases) {
        // The controller lives in the shared world, so this setting reaches every Probe made later
        // in the process.
        World().Controller.MakesInstruments = c.controllerMakes;
        Probe track;
        if (c.hasInstrument)
            track.SetInstrument(new TestInstrument());
        track.Load(c.bytes);
        TAbstrInstrument* now = track.GetInstrument();
        // -1 stands for a track left without an instrument.
        EXPECT_EQ(now ? now->GetDeviceID() : -1, c.wantedDevice) << c.name;
        // Whatever happens to the instrument, the message still loads.
        EXPECT_EQ(messagesOf(track).size(), 1u) << c.name;
    }
    // This is put back because later tests share the same world.
    World().Controller.MakesInstruments = true;
}

}  // namespace
