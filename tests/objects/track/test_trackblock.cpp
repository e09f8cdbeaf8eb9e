// The note track's state block: the bytes of a new track against bytes
// written out by hand at the layout's field offsets, blocks with notes in the
// three layouts, and damaged blocks that must be refused without change.
#include <gtest/gtest.h>

#include <QtEndian>
#include <stdexcept>

#include "kvpreset.h"
#include "trackworld.h"

using namespace tracktest;

namespace {

// Tests that the note track writes and reads its state block correctly. A new track's 888 written
// bytes are compared with a block assembled field by field through BlockBuilder. HandBlock builds
// blocks holding three notes in layouts 501, 500 and 402, and the tests check that these read back
// to the same notes, modes and variables. Damaged or foreign blocks must leave the track's written
// block as it was. HandRecord, HandInstrument, kTable and kNotes are shared between building the
// blocks and checking what was read. Each test makes its own Probe, but World() state is shared,
// so tests that inspect CreatedFor or swap Factory.AudioController clear or restore it themselves.
struct Limits {
    int32_t maximum, minimum, high, low, start;
};
// Indexed by track variable number in the order the track writes its records; entry four, {40, 0,
// 10, 10, 10}, is the one the layout 402 test expects for the accent record.
const Limits kTable[kTrackVariableCount] = {
    {127, 0, 72, 48, 64}, {25, 0, 3, 1, 1},     {24, -12, 4, 2, 3},      {127, 1, 90, 30, 64},
    {40, 0, 10, 10, 10},  {127, 1, 90, 30, 64}, {127, 1, 90, 30, 64},    {24, 1, 4, 1, 1},
    {12, 1, 1, 1, 1},     {100, 20, 100, 20, 80}, {15, -15, 5, -5, 0},   {100, 0, 100, 0, 100},
};

// One 68-byte variable record at `at`, as a freshly reset track writes it.
void HandRecord(BlockBuilder& b, int at, int variable, int32_t engineIndex)
{
    // Each record is seventeen four-byte fields, 17 * 4 = 68 bytes; the start value appears at
    // offsets 28, 32 and 52, and high and low appear twice.
    const Limits& l = kTable[variable];
    b.U32(at + 0, 0);
    b.I32(at + 4, engineIndex);
    // Only the pitch variable gets the other word here, so a record built for any other variable
    // with the pitch index would not match.
    b.U32(at + 8, variable == tvPitch ? 0xC0000000u : 0x40000000u);
    b.I32(at + 12, l.maximum);
    b.I32(at + 16, l.minimum);
    b.I32(at + 20, l.high);
    b.I32(at + 24, l.low);
    b.I32(at + 28, l.start);
    b.I32(at + 32, l.start);
    b.I32(at + 36, 100);
    b.I32(at + 40, 1);
    b.I32(at + 44, l.high);
    b.I32(at + 48, l.low);
    b.I32(at + 52, l.start);
    b.I32(at + 56, 100);
    b.I32(at + 60, 0);
    b.I32(at + 64, 0);
}

// The MIDI instrument's record of a new instrument.
void HandInstrument(BlockBuilder& b, int at)
{
    // The whole instrument record is 28 bytes: tag, size, then the 20 bytes below; the truncation
    // test relies on that 28.
    b.U32(at, 0x4944494D);  // "MIDI"
    b.I32(at + 4, 20);
    // Only bytes 2, 3 and 19 are non-zero.
    const uint8_t record[20] = {0, 0, 0x40, 0x40, 0, 0, 0, 0, 0, 0,
                                0, 0, 0,    0,    0, 0, 0, 0, 0, 0xFF};
    for (int i = 0; i < 20; ++i)
        b.U8(at + 8 + i, record[i]);
}

// Twenty bytes on disk per note: two four-byte times, two 16-bit words, then four 16-bit values,
// matching the offsets HandBlock writes.
struct NoteSpec {
    int32_t time, duration;
    uint16_t channel, flags;
    int16_t pitch, volume, pressure, articulation;
};
// The second note has a flags word and values outside the usual ranges; reading must keep them as
// stored rather than clamp or drop them.
const NoteSpec kNotes[] = {
    {960, 240, 3, 0x0000, 60, 100, 64, 80},
    {0, 480, 0, 0x4000, -2, 1, 127, 100},  // silent, out of range: kept as it is
    {1440, 120, 15, 0x0400, 127, 127, 0, 20},
};

// A block of `layout` with the three notes, the rhythm "2R1" and, when asked,
// the MIDI instrument. Layout 501 has a 36-byte header (the record count at
// 32); 500 and 402 have 20 bytes (the count at 16); 402 has no "Accent".
QByteArray HandBlock(int layout, bool instrument = true, int32_t indexShift = 0)
{
    BlockBuilder b;
    b.I32(0, layout);
    // These bits and modes differ from a new track's defaults (ExtendRange only, cmReplace,
    // psScale), so a successful read is visible in the fields.
    b.U32(4, 0x2 | 0x8 | 0x80000);  // ExtendRange, WrapRange, ArpForward
    b.I32(8, 2);                      // cmMerge
    b.I32(12, 0);                     // psChord
    int at = 16;
    // Only layout 501 carries the seed, chord mode and generated-chords word, which is why its
    // record count sits at 32 instead of 16.
    if (layout == 501) {
        b.I32(16, 1234);  // seed
        b.I32(20, 0);
        b.I32(24, 0);
        b.I16(28, 1);  // ChordMode
        b.U16(30, 1);  // UseGeneratedChords
        at = 32;
    }
    // Layout 402 writes eleven records because the accent record is skipped in the loop below.
    const int records = layout == 402 ? 11 : 12;
    b.I32(at, records);
    at += 4;
    for (int i = 0; i < kTrackVariableCount; ++i) {
        if (layout == 402 && i == tvAccent)
            continue;
        // indexShift moves every stored engine index, imitating a block written by a run whose
        // engine numbered the variables differently.
        HandRecord(b, at, i, kEngineIndex[i] + indexShift);
        at += 68;
    }
    // The rhythm length 4 counts the three characters of "2R1" plus the terminating zero byte at
    // at + 7.
    b.I32(at, 4);
    b.Text(at + 4, "2R1");
    b.U8(at + 7, 0);
    at += 8;
    b.I32(at, 3);
    at += 4;
    for (const NoteSpec& n : kNotes) {
        b.I32(at + 0, n.time);
        b.I32(at + 4, n.duration);
        b.U16(at + 8, n.channel);
        b.U16(at + 10, n.flags);
        b.I16(at + 12, n.pitch);
        b.I16(at + 14, n.volume);
        b.I16(at + 16, n.pressure);
        b.I16(at + 18, n.articulation);
        at += 20;
    }
    // Leaving out the instrument makes the block end right after the notes, the one short form the
    // truncation test accepts.
    if (instrument)
        HandInstrument(b, at);
    return b.Bytes;
}

// from skips notes the track held before loading; the ASSERT stops the loop from reading past the
// end when the count is wrong.
void ExpectNotes(const Probe& track, size_t from = 0)
{
    ASSERT_EQ(track.Notes.size(), from + 3);
    for (size_t i = 0; i < 3; ++i) {
        const TMusicEvent& got = *track.Notes[from + i];
        const NoteSpec& want = kNotes[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(got.Time, want.time);
        EXPECT_EQ(got.Duration, want.duration);
        EXPECT_EQ(got.Channel, want.channel);
        EXPECT_EQ(got.Flags, want.flags);
        EXPECT_EQ(got.Pitch, want.pitch);
        EXPECT_EQ(got.Volume, want.volume);
        EXPECT_EQ(got.Pressure, want.pressure);
        EXPECT_EQ(got.Articulation, want.articulation);
    }
}

}  // namespace

// 888 = 36 header bytes + 12 records * 68 + 4 for the rhythm length + 4 for the note count + 28
// for the instrument record.
TEST(TrackBlock, NewTrackWritesTheDescribedEightHundredEightyEightBytes)
{
    Probe track;
    // Without an instrument no instrument record would be written and the block would end at 860.
    track.SetInstrument(new TestInstrument);

    BlockBuilder b(888);
    b.I32(0, 501);
    b.U32(4, 0x2);  // ExtendRange
    b.I32(8, 1);    // cmReplace
    b.I32(12, 1);   // psScale
    b.I32(16, 0);   // seed from the clock
    b.I32(20, 0);
    b.I32(24, 0);
    b.I16(28, 0);
    b.U16(30, 0);
    b.I32(32, 12);
    for (int i = 0; i < kTrackVariableCount; ++i)
        HandRecord(b, 36 + 68 * i, i, kEngineIndex[i]);
    b.I32(852, 0);  // empty rhythm string
    b.I32(856, 0);  // no notes
    HandInstrument(b, 860);

    const QByteArray written = track.Block();
    ASSERT_EQ(written.size(), 888);
    // Comparing one byte at a time reports the first differing offset instead of two unreadable
    // byte arrays.
    for (int i = 0; i < 888; ++i)
        ASSERT_EQ(uint8_t(written[i]), uint8_t(b.Bytes[i])) << "offset " << i;
}

TEST(TrackBlock, RhythmStringAndOptionWordAreWrittenFromTheFlags)
{
    Probe track;
    track.RhythmText = QStringLiteral("2R1");
    track.TransposeRange = true;
    track.ExtendRange = false;
    (void)track.Block();
    track.TransposeRange = false;
    track.WrapRange = true;
    const QByteArray block = track.Block();
    // 852: the rhythm string follows the 36-byte header and the twelve 68-byte records.
    const int rhythmAt = 36 + 12 * 68;
    BlockBuilder want;
    want.I32(0, 4);
    want.Text(4, "2R1");
    want.U8(7, 0);
    EXPECT_EQ(block.mid(rhythmAt, 8), want.Bytes);
    // Only the low 16 bits are read; the mask 0xE keeps the Extend (0x2), Transpose (0x4) and Wrap
    // (0x8) bits, so exactly the Wrap bit must be set.
    const uint32_t options = uint8_t(block[4]) | uint8_t(block[5]) << 8;
    EXPECT_EQ(options & 0xE, 0x8u);

    Probe reader;
    reader.Load(block);
    EXPECT_TRUE(reader.WrapRange);
    EXPECT_FALSE(reader.TransposeRange);
    EXPECT_FALSE(reader.ExtendRange);
    EXPECT_EQ(reader.RhythmText, QStringLiteral("2R1"));
}

TEST(TrackBlock, SavingWithoutNotesWritesACountOfZero)
{
    Probe track;
    track.AddNote(0, 240);
    const QByteArray block = track.Block(kSaveWithoutNotes);
    // 860 bytes: the header and records, an empty rhythm and a zero note count; the note added
    // above is not written, and no instrument is set.
    EXPECT_EQ(block.size(), 36 + 12 * 68 + 4 + 4);
    EXPECT_EQ(block.right(4), QByteArray(4, '\0'));
}

TEST(TrackBlock, BlocksWithNotesInEachLayoutReadBackToTheSameNotes)
{
    struct Case {
        const char* name;
        int layout;
    };
    for (const Case& c : {Case{"501", 501}, Case{"500", 500}, Case{"402", 402}}) {
        SCOPED_TRACE(c.name);
        Probe track;
        // These fields are set to values the blocks do not hold, so the else branch can show that
        // the older layouts leave them untouched.
        track.ChordMode = 2;
        track.UseGeneratedChords = false;
        track.ArpBackward = true;
        track.SeedValue = 99;
        World().Controller.CreatedFor.clear();
        track.Load(HandBlock(c.layout));

        ExpectNotes(track);
        EXPECT_EQ(track.RhythmText, QStringLiteral("2R1"));
        EXPECT_EQ(track.CompositionMode, TAbstrParameters::cmMerge);
        EXPECT_EQ(track.PitchMap, psChord);
        EXPECT_TRUE(track.ExtendRange);
        EXPECT_TRUE(track.WrapRange);
        // One created instrument, for the device ID stored in the block's instrument record.
        ASSERT_EQ(World().Controller.CreatedFor, std::vector<int>{0x4944494D});
        auto* instrument = static_cast<TestInstrument*>(track.GetInstrument());
        ASSERT_TRUE(instrument);
        EXPECT_EQ(instrument->LoadedSizes, std::vector<int>{20});
        ASSERT_EQ(track.Variables.size(), size_t(kTrackVariableCount));
        for (int i = 0; i < kTrackVariableCount; ++i) {
            EXPECT_EQ(track.Variables[size_t(i)]->VariableIndex, kEngineIndex[i]) << i;
            EXPECT_EQ(track.Variables[size_t(i)]->Maximum, kTable[i].maximum) << i;
            EXPECT_EQ(track.Variables[size_t(i)]->DefaultStart, kTable[i].start) << i;
            // Every record read must point back at this track as its owner.
            EXPECT_EQ(track.Variables[size_t(i)]->Owner, static_cast<TAbstrParameters*>(&track));
        }
        if (c.layout == 501) {
            EXPECT_EQ(track.SeedValue, 1234);
            EXPECT_EQ(track.ChordMode, 1);
            EXPECT_TRUE(track.UseGeneratedChords);
            EXPECT_TRUE(track.ArpForward);
            EXPECT_FALSE(track.ArpBackward);
        } else {
            // The old layouts reset the seed and leave what they do not carry.
            EXPECT_EQ(track.SeedValue, 0);
            EXPECT_EQ(track.ChordMode, 2);
            EXPECT_FALSE(track.UseGeneratedChords);
            EXPECT_TRUE(track.ArpBackward);
            EXPECT_FALSE(track.ArpForward);
        }
    }
}

TEST(TrackBlock, ATracksNotesAreWrittenTwentyBytesEachInTheirOrder)
{
    Probe track;
    track.Load(HandBlock(501));
    ExpectNotes(track);
    const QByteArray hand = HandBlock(501);
    const QByteArray written = track.Block();
    // The note count and the three notes follow the rhythm string "2R1".
    const int countAt = 36 + 12 * 68 + 8;
    ASSERT_EQ(written.size(), hand.size());
    EXPECT_EQ(written.mid(countAt, 4 + 3 * 20), hand.mid(countAt, 4 + 3 * 20));
    // The second comparison covers the instrument record after the notes; the header is not
    // compared.
    EXPECT_EQ(written.mid(countAt + 4 + 3 * 20), hand.mid(countAt + 4 + 3 * 20));
}

TEST(TrackBlock, Layout402GetsAnAccentRecordFifth)
{
    Probe track;
    track.Load(HandBlock(402));
    // Although layout 402 stores eleven records, the track ends up with twelve, the accent one
    // added at its own place.
    ASSERT_EQ(track.Variables.size(), 12u);
    const TVariablePropertiesEx& accent = *track.Variables[tvAccent];
    EXPECT_EQ(accent.VariableIndex, kEngineIndex[tvAccent]);
    EXPECT_EQ(accent.Maximum, 40);
    EXPECT_EQ(accent.Minimum, 0);
    EXPECT_EQ(accent.DefaultHigh, 10);
    EXPECT_EQ(accent.DefaultLow, 10);
    EXPECT_EQ(accent.DefaultStart, 10);
    // The record after the accent one must still get its own engine index, so the stored records
    // after the gap are not shifted by one.
    EXPECT_EQ(track.Variables[tvRelease]->VariableIndex, kEngineIndex[tvRelease]);
}

// A block written by a run whose engine gave the names other indexes (say,
// another kind registered its names first) is read by name: each record gets
// the index this run's engine has for the name of its place in its layout's
// order. The block itself is not changed.
TEST(TrackBlock, StoredVariableIndexesAreMappedByName)
{
    struct Case {
        const char* name;
        int layout;
        int32_t shift;
    };
    const Case cases[] = {
        {"501 shifted up", 501, 17},  {"501 shifted down", 501, -3}, {"500 shifted", 500, 40},
        {"402 shifted", 402, 5},      {"402 unshifted", 402, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray block = HandBlock(c.layout, true, c.shift);
        const QByteArray before = block;
        Probe track;
        // LoadFromStream takes a writable pointer, so the comparison below proves the read leaves
        // the caller's bytes unchanged.
        track.LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
        EXPECT_EQ(block, before);
        ASSERT_EQ(track.Variables.size(), size_t(kTrackVariableCount));
        for (int i = 0; i < kTrackVariableCount; ++i)
            EXPECT_EQ(track.Variables[size_t(i)]->VariableIndex, kEngineIndex[i]) << track.GetVariableName(i).toStdString();
        // The written block carries this run's indexes.
        const QByteArray written = track.Block();
        for (int i = 0; i < kTrackVariableCount; ++i) {
            // Offset 4 within each record is the engine index field that HandRecord writes from
            // its engineIndex argument.
            const int32_t stored = qFromLittleEndian<int32_t>(written.constData() + 36 + 68 * i + 4);
            EXPECT_EQ(stored, kEngineIndex[i]) << i;
        }
    }
}

// Records past the twelve the track names keep the index stored with them.
TEST(TrackBlock, RecordsPastTheNamedOnesKeepTheirStoredIndex)
{
    Probe source;
    QByteArray block = source.Block();
    BlockBuilder b;
    // The 13th record is spliced in between the twelve records and the rhythm string, and the
    // count at 32 is raised to match.
    b.Bytes = block.left(36 + 12 * 68);
    b.I32(32, 13);
    HandRecord(b, 36 + 12 * 68, tvProbability, 4242);
    b.Bytes += block.mid(36 + 12 * 68);
    Probe track;
    track.Load(b.Bytes);
    ASSERT_EQ(track.Variables.size(), 13u);
    // The same variable stored as record 12 with index 4242 does not disturb record tvProbability,
    // which still maps by name.
    EXPECT_EQ(track.Variables[tvProbability]->VariableIndex, kEngineIndex[tvProbability]);
    EXPECT_EQ(track.Variables[12]->VariableIndex, 4242);
}

TEST(TrackBlock, OptionWordAndModeWordCases)
{
    struct Case {
        const char* name;
        uint32_t options;
        int32_t mode;
        bool extend, transpose, wrap, outliers;
        TAbstrParameters::CompMode wantMode;
    };
    // Option bits: 0x2 Extend, 0x4 Transpose, 0x8 Wrap, 0x10 delete outliers; mode words 1 to 4
    // read as replace, merge, arrange and off, and 0 or any unknown word reads as replace.
    const Case cases[] = {
        {"no range bit gives Extend", 0x0, 1, true, false, false, false, TAbstrParameters::cmReplace},
        {"transpose only", 0x4, 2, false, true, false, false, TAbstrParameters::cmMerge},
        {"outliers only", 0x10, 4, false, false, false, true, TAbstrParameters::cmOff},
        {"mode 0 reads as replace", 0x2, 0, true, false, false, false, TAbstrParameters::cmReplace},
        {"arrange with no notes is taken", 0x2, 3, true, false, false, false, TAbstrParameters::cmArrange},
        {"a mode no mode has reads as replace", 0x2, 0x47, true, false, false, false,
         TAbstrParameters::cmReplace},
    };
    for (const Case& c : cases) {
        Probe track;
        QByteArray block = track.Block();
        BlockBuilder b;
        b.Bytes = block;
        b.U32(4, c.options);
        b.I32(8, c.mode);
        track.Load(b.Bytes);
        EXPECT_EQ(track.ExtendRange, c.extend) << c.name;
        EXPECT_EQ(track.TransposeRange, c.transpose) << c.name;
        EXPECT_EQ(track.WrapRange, c.wrap) << c.name;
        EXPECT_EQ(track.DeleteOutliers, c.outliers) << c.name;
        EXPECT_EQ(track.CompositionMode, c.wantMode) << c.name;
        // Whatever bits the range flags are derived from, the raw option word is kept as stored.
        EXPECT_EQ(track.Options, c.options) << c.name;
    }
}

TEST(TrackBlock, LoadingKeepsTheNotesTheTrackHas)
{
    Probe track;
    track.AddNote(5000, 10, 50);
    // Load appends the block's notes after existing ones instead of clearing the track, so the
    // note at 5000 stays first.
    track.Load(HandBlock(501));
    ASSERT_EQ(track.Notes.size(), 4u);
    EXPECT_EQ(track.Notes[0]->Time, 5000);
    ExpectNotes(track, 1);
}

// A preset takes the place of the track's state, its notes among them; one
// that the reader refuses leaves the track as it was.
TEST(TrackBlock, APresetTakesThePlaceOfTheNotesAndARefusedOneChangesNothing)
{
    struct Case {
        const char* name;
        QByteArray preset;
        bool taken;
    };
    // 952 bytes; cutting 30 removes the 28-byte instrument record and the last two bytes of the
    // third note.
    const QByteArray current = HandBlock(501);
    const Case cases[] = {
        {"the current layout", current, true},
        {"an older layout", HandBlock(500), true},
        {"cut short", current.left(current.size() - 30), false},
        {"a layout the track does not read", HandBlock(502), false},
    };
    for (const Case& c : cases) {
        Probe track;
        track.AddNote(5000, 10, 50);
        // Written before the preset is applied, so a refused preset must give back exactly these
        // bytes.
        const QByteArray before = track.Block();
        EXPECT_EQ(kvLoadPreset(track, c.preset), c.taken) << c.name;
        if (c.taken) {
            SCOPED_TRACE(c.name);
            // Unlike a plain Load, an accepted preset leaves only the preset's three notes, with
            // the note at 5000 gone.
            ExpectNotes(track);
        } else {
            EXPECT_EQ(track.Block(), before) << c.name;
        }
    }
}

TEST(TrackBlock, InstrumentOfTheStoredDeviceOnly)
{
    // A track with an instrument of the stored device keeps it and loads the record.
    {
        Probe track;
        auto* own = new TestInstrument;
        // The default TestInstrument is expected to report the stored device ID, so it is kept and
        // handed the 20-byte record.
        track.SetInstrument(own);
        World().Controller.CreatedFor.clear();
        track.Load(HandBlock(501));
        EXPECT_EQ(track.GetInstrument(), own);
        EXPECT_TRUE(World().Controller.CreatedFor.empty());
        EXPECT_EQ(own->LoadedSizes, std::vector<int>{20});
    }
    // One of another device is replaced by one the controller makes.
    {
        Probe track;
        // A different device ID makes the track drop this instrument and ask the controller for
        // one of the stored device.
        track.SetInstrument(new TestInstrument(0x12345678));
        World().Controller.CreatedFor.clear();
        track.Load(HandBlock(501));
        ASSERT_TRUE(track.GetInstrument());
        EXPECT_EQ(track.GetInstrument()->GetDeviceID(), 0x4944494D);
        EXPECT_EQ(World().Controller.CreatedFor, std::vector<int>{0x4944494D});
    }
    // Without a controller the track stays without one and the block still reads.
    {
        Probe track;
        World().Factory.AudioController = nullptr;
        track.Load(HandBlock(501));
        // The controller is put back before any check, so later tests, which share World(), find
        // it again.
        World().Factory.AudioController = &World().Controller;
        EXPECT_EQ(track.GetInstrument(), nullptr);
        ExpectNotes(track);
    }
}

TEST(TrackBlock, OlderInstrumentRecordsAreHandedOnWithTheirSize)
{
    // Both sizes are shorter than the 20-byte record, and each is handed to the instrument as
    // stored, not padded.
    for (int size : {6, 16}) {
        BlockBuilder b;
        b.Bytes = HandBlock(501, false);
        const int at = b.Size();
        b.U32(at, 0x4944494D);
        b.I32(at + 4, size);
        for (int i = 0; i < size; ++i)
            b.U8(at + 8 + i, uint8_t(i + 1));
        Probe track;
        track.Load(b.Bytes);
        auto* instrument = static_cast<TestInstrument*>(track.GetInstrument());
        ASSERT_TRUE(instrument) << size;
        EXPECT_EQ(instrument->LoadedSizes, std::vector<int>{size});
        // Byte i holds i + 1, so byte 5 holds 6; both sizes are at least 6 bytes long.
        EXPECT_EQ(instrument->Record[5], 6) << size;
    }
}

TEST(TrackBlock, ABlockEndingAfterItsNotesIsATrackWithoutAnInstrument)
{
    Probe track;
    auto* own = new TestInstrument;
    track.SetInstrument(own);
    track.Load(HandBlock(501, false));
    ExpectNotes(track);
    EXPECT_EQ(track.GetInstrument(), own);
    // With no instrument record the existing instrument is kept and receives no load call.
    EXPECT_TRUE(own->LoadedSizes.empty());
}

TEST(TrackBlock, AnotherVersionLeavesTheTrackUnchanged)
{
    Probe track;
    track.AddNote(0, 100);
    const QByteArray before = track.Block();
    BlockBuilder b;
    b.Bytes = HandBlock(501);
    b.I32(0, 502);
    // Load is called outside EXPECT_THROW, so an unknown layout number must be ignored without
    // throwing as well as without change.
    track.Load(b.Bytes);
    EXPECT_EQ(track.Block(), before);
    EXPECT_EQ(track.Notes.size(), 1u);
}

// Every cut of a good block is refused, except the one right after the notes.
TEST(TrackBlock, TruncatedBlocksAreRefusedWithoutChange)
{
    for (int layout : {501, 500, 402}) {
        const QByteArray full = HandBlock(layout);
        // Cutting at the start of the 28-byte instrument record gives a complete block without an
        // instrument, so that cut is skipped.
        const int notesEnd = full.size() - 28;
        Probe track;
        track.AddNote(7, 7, 7);
        // The track is given non-default notes, rhythm and instrument, so any partial reset before
        // the throw would show in the written block.
        track.RhythmText = QStringLiteral("9");
        auto* own = new TestInstrument;
        track.SetInstrument(own);
        const QByteArray before = track.Block();
        // Cut 0, an empty block, is included; every other length must throw runtime_error and
        // change neither the block nor the instrument pointer.
        for (int cut = 0; cut < full.size(); ++cut) {
            if (cut == notesEnd)
                continue;
            SCOPED_TRACE("layout " + std::to_string(layout) + " cut at " + std::to_string(cut));
            EXPECT_THROW(track.Load(full.left(cut)), std::runtime_error);
            ASSERT_EQ(track.Block(), before);
            ASSERT_EQ(track.GetInstrument(), own);
        }
    }
}

TEST(TrackBlock, InflatedCountsAreRefusedWithoutChange)
{
    const QByteArray good = HandBlock(501);
    const int recordCountAt = 32;
    const int rhythmAt = 36 + 12 * 68;
    const int noteCountAt = rhythmAt + 8;
    // The extra 4 skips the device tag so the offset lands on the instrument size; 21 asks for one
    // byte more than the 20 that follow.
    const int instrumentSizeAt = noteCountAt + 4 + 3 * 20 + 4;
    struct Case {
        const char* name;
        int offset;
        int32_t value;
    };
    const Case cases[] = {
        {"record count past the end", recordCountAt, 13},
        {"huge record count", recordCountAt, 0x7FFFFFFF},
        {"negative record count", recordCountAt, -1},
        {"rhythm longer than the block", rhythmAt, 100000},
        {"huge rhythm length", rhythmAt, 0x7FFFFFFF},
        {"note count past the end", noteCountAt, 5},
        {"negative note count", noteCountAt, -3},
        {"instrument record past the end", instrumentSizeAt, 21},
        {"negative instrument record", instrumentSizeAt, -20},
    };
    for (const Case& c : cases) {
        Probe track;
        track.AddNote(1, 2, 3);
        const QByteArray before = track.Block();
        BlockBuilder b;
        b.Bytes = good;
        b.I32(c.offset, c.value);
        EXPECT_THROW(track.Load(b.Bytes), std::runtime_error) << c.name;
        EXPECT_EQ(track.Block(), before) << c.name;
        // A refused block must not create an instrument either, even though the good block names a
        // device.
        EXPECT_EQ(track.GetInstrument(), nullptr) << c.name;
    }
}

TEST(TrackBlock, ALayout402BlockWithFewerThanFourRecordsIsRefused)
{
    BlockBuilder b;
    b.I32(0, 402);
    // The record count sits at 16 in layout 402; after the three records come a zero rhythm length
    // and a zero note count, so only the count is too small.
    b.I32(16, 3);
    for (int i = 0; i < 3; ++i)
        HandRecord(b, 20 + 68 * i, i, i);
    b.I32(20 + 3 * 68, 0);
    b.I32(24 + 3 * 68, 0);
    Probe track;
    const QByteArray before = track.Block();
    EXPECT_THROW(track.Load(b.Bytes), std::runtime_error);
    EXPECT_EQ(track.Block(), before);
}

TEST(TrackBlock, FewerRecordsAreAcceptedAndMoreGetTheSpareLimits)
{
    Probe track;
    QByteArray block = track.Block();
    // Thirteen records: a copy of the last one appended.
    BlockBuilder more;
    // The copied record stores maximum 100 and minimum 0, yet the 13th variable below is expected
    // to get 2 and 1, so these limits do not come from the stored record.
    more.Bytes = block.left(36 + 12 * 68) + block.mid(36 + 11 * 68, 68) + block.mid(36 + 12 * 68);
    more.I32(32, 13);
    track.Load(more.Bytes);
    ASSERT_EQ(track.Variables.size(), 13u);
    EXPECT_EQ(track.Variables[12]->Maximum, 2);
    EXPECT_EQ(track.Variables[12]->Minimum, 1);
    // The track still reports twelve named variables even though it holds thirteen records.
    EXPECT_EQ(track.GetVariableCount(), 12);

    BlockBuilder fewer;
    fewer.Bytes = block.left(36 + 2 * 68) + block.mid(36 + 12 * 68);
    fewer.I32(32, 2);
    track.Load(fewer.Bytes);
    EXPECT_EQ(track.Variables.size(), 2u);
    FakeCompEnvironment env;
    // After reading only two records, tvVolume has no record, and composing it must throw
    // out_of_range.
    EXPECT_THROW(track.ComposeVariable(tvVolume, env), std::out_of_range);
}
