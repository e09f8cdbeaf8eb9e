// The tempo track: tempo and microsecond conversions both ways (with the
// values no conversion has), the records it hands the MIDI file writer and
// takes from the reader, what a run records in each mode, its state block
// against bytes written out by hand, damaged and foreign blocks, the
// instrument part, the range operations and its drawing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <climits>
#include <cmath>
#include <memory>

#include "bytestream.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "fakemusicform.h"
#include "fakemusicobject.h"
#include "objects/objectfakes.h"
#include "qtenvironment.h"
#include "tempoparms.h"

namespace {

using kvtempo::TMusicEvent;
using kvtempo::TTrackParms;

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_tempo"));

// An environment whose tempo a test sets, as the composition object does.
struct TempoEnv : FakeCompEnvironment {
    // Run sets this before each Compose step; it starts at 0, which the track reads as no tempo
    // yet, so nothing is recorded until a step sees a positive value.
    int32_t Tempo = 0;
    int32_t GetTempo() override { return Tempo; }
};

struct Ev {
    int32_t Time, Tempo;
    bool operator==(const Ev& o) const { return Time == o.Time && Tempo == o.Tempo; }
};
std::ostream& operator<<(std::ostream& os, const Ev& e) { return os << '{' << e.Time << ", " << e.Tempo << '}'; }

// Reduces the track's events to time and tempo pairs for comparison, and checks on the way that
// every event has a duration of 0.
std::vector<Ev> eventsOf(const TTrackParms& track)
{
    std::vector<Ev> out;
    for (const TMusicEvent& e : track.EventsCopy()) {
        EXPECT_EQ(e.Duration, 0);
        out.push_back({e.Time, e.Tempo});
    }
    return out;
}

struct TempoFixture : ::testing::Test {
    TestIOController Controller;
    FakeFactory Factory;
    std::unique_ptr<TTrackParms> Track;
    TempoEnv Env;

    // The static TKVParameters::d_factory is set before the track is built, and TearDown resets
    // the track before clearing it. Tests that loop over cases call SetUp and TearDown themselves,
    // so each case starts from a new track.
    void SetUp() override
    {
        Factory.AudioController = &Controller;
        TKVParameters::d_factory = &Factory;
        Track = std::make_unique<TTrackParms>(&Factory, kvtempo::kTempoTypeID, kvtempo::kTempoFlags);
    }
    void TearDown() override
    {
        Track.reset();
        TKVParameters::d_factory = nullptr;
    }

    // One run over [start, end) whose steps see the given tempos.
    void Run(int start, int end, const std::vector<std::pair<int, int>>& steps)
    {
        // PreCompose opens [start, end), each Compose is one step that sees the tempo given for
        // it, and PostCompose closes the run at end. Callers list the steps in time order.
        Track->PreCompose(Env, start, end);
        for (const auto& [time, tempo] : steps) {
            Env.Tempo = tempo;
            Track->Compose(Env, time);
        }
        Track->PostCompose(Env, end);
    }
    void Add(int time, int tempo)
    {
        TMusicEvent e;
        e.Time = time;
        e.Tempo = tempo;
        Track->AppendEvent(e);
    }
    QByteArray Block() const
    {
        unsigned char* raw = nullptr;
        // SaveToStream is given a null pointer and fills it with the block it writes. TakeBlock
        // turns those size bytes into a QByteArray so tests can compare them as hex.
        const int size = Track->SaveToStream(&raw, 0);
        return TakeBlock(raw, size);
    }
    // The bytes are taken by value, so data() gives a writable buffer without touching the
    // caller's array.
    void Load(QByteArray bytes) { Track->LoadFromStream(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())); }
};

TEST(TempoConversion, TempoAndMicrosecondsBothWays)
{
    struct Case {
        const char* name;
        int32_t tempo, microseconds;
    } cases[] = {
        {"120 is half a second", 120, 500000},
        {"90 truncates", 90, 666666},
        {"60 is a second", 60, 1000000},
        {"240", 240, 250000},
        {"1 is clamped to 24 bits", 1, 0xFFFFFF},
        {"0 has no length", 0, 0},
        {"a negative tempo has none", -5, 0},
    };
    // MicrosecondsOf truncates 60,000,000 / tempo. For example, 60,000,000 / 90 = 666,666.7
    // becomes 666666, and 60,000,000 / 1 does not fit in 24 bits, so it clamps to 0xFFFFFF. Tempos
    // of 0 or below give 0.
    for (const Case& c : cases)
        EXPECT_EQ(TTrackParms::MicrosecondsOf(c.tempo), c.microseconds) << c.name;
    struct Back {
        const char* name;
        int32_t microseconds, tempo;
    } back[] = {
        {"500000 is 120", 500000, 120},
        {"666666 is 90", 666666, 90},
        // Writers that round store these; each is the nearest tempo.
        {"666667 is 90", 666667, 90},
        {"545455 is 110", 545455, 110},
        {"779221 is 77", 779221, 77},
        {"halfway between 89 and 90 rounds up", 670391, 90},
        {"the largest value is 3.58", 0xFFFFFF, 4},
        {"0 is no tempo", 0, 0},
    };
    // TempoOf rounds to the nearest whole tempo. For example, 60,000,000 / 670391 is about 89.5
    // and gives 90, and 60,000,000 / 16,777,215 is about 3.58 and gives 4.
    for (const Back& c : back)
        EXPECT_EQ(TTrackParms::TempoOf(c.microseconds), c.tempo) << c.name;
}

// Every whole tempo a composition uses comes back as itself, whether the
// file stores its microseconds rounded (as most writers do) or truncated
// (as the export does).
TEST(TempoConversion, EveryWholeTempoFrom40To240ComesBackFromRoundedAndTruncatedMicroseconds)
{
    // Each tempo must survive two round trips: one through a rounded microsecond value, and one
    // through the track's own truncating MicrosecondsOf.
    for (int32_t tempo = 40; tempo <= 240; ++tempo) {
        const int32_t rounded = int32_t(std::lround(60000000.0 / tempo));
        EXPECT_EQ(TTrackParms::TempoOf(rounded), tempo) << rounded << " us";
        EXPECT_EQ(TTrackParms::TempoOf(TTrackParms::MicrosecondsOf(tempo)), tempo) << tempo;
    }
}

TEST_F(TempoFixture, TheFileExportGivesATempoRecordPerEventHighByteFirst)
{
    Add(0, 120);
    Add(480, 0);  // no tempo: left out
    Add(960, 90);
    Add(1200, 1);
    MidiEvent* raw = nullptr;
    // The event at 480 has tempo 0 and is dropped, so four events give three records. Each record
    // has Status 0, and Data1 to Data3 hold the microseconds high byte first: 500000 is 0x07A120.
    const int count = Track->DataToMidi(&raw, true);
    std::unique_ptr<MidiEvent[]> records(raw);
    ASSERT_EQ(count, 3);
    const uint8_t wanted[3][5] = {{0, 0x00, 0x07, 0xA1, 0x20},   // 500000 at 0
                                  {0, 0x00, 0x0A, 0x2C, 0x2A},   // 666666 at 960
                                  {0, 0x00, 0xFF, 0xFF, 0xFF}};  // clamped
    const uint32_t times[3] = {0, 960, 1200};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].Time, times[i]) << i;
        // Column 0 of each wanted row is never compared; only columns 1 to 4 are matched against
        // Status and Data1 to Data3.
        EXPECT_EQ((std::vector<int>{records[i].Status, records[i].Data1, records[i].Data2, records[i].Data3}),
                  (std::vector<int>{wanted[i][1], wanted[i][2], wanted[i][3], wanted[i][4]}))
            << i;
    }
}

TEST_F(TempoFixture, AnEmptyMapExportsNothing)
{
    MidiEvent* raw = nullptr;
    // An empty map returns a count of 0 and leaves the pointer null, so there is nothing to free.
    EXPECT_EQ(Track->DataToMidi(&raw, false), 0);
    EXPECT_EQ(raw, nullptr);
}

TEST_F(TempoFixture, TheFileImportTakesTempoRecordsAndSkipsTheRest)
{
    MidiEvent records[] = {
        {0, 0x00, 0x07, 0xA1, 0x20},    // 500000: 120
        {0, 0xFF, 0x58, 4, 2},          // a time signature
        {480, 0x00, 0, 0, 0},           // 0 microseconds: no tempo
        {960, 0x00, 0x0A, 0x2C, 0x2A},  // 666666: 90
        {960, 0x90, 60, 100, 0},        // a note
    };
    // Only records with Status 0 become events. The 0xFF and 0x90 records are skipped, and a
    // 0-microsecond record gives no event, so five records give two events.
    Track->MidiToData(records, 5);
    Track->MidiToData(records, 0);  // the end of the import
    EXPECT_EQ(eventsOf(*Track), (std::vector<Ev>{{0, 120}, {960, 90}}));
    MidiEvent* raw = nullptr;
    ASSERT_EQ(Track->DataToMidi(&raw, true), 2);
    std::unique_ptr<MidiEvent[]> back(raw);
    // The three data bytes rebuild 0x07A120, which is 500000.
    EXPECT_EQ(back[0].Data1 << 16 | back[0].Data2 << 8 | back[0].Data3, 500000) << "imported and exported back";
}

TEST_F(TempoFixture, ARunRecordsEachChangeOfTheEnvironmentsTempo)
{
    // 0 until the composition object sets a tempo: nothing is recorded.
    Run(0, 960, {{0, 0}, {120, 0}, {240, 60}, {360, 60}, {480, 61}, {600, 60}, {720, 60}});
    // Only changes are kept. The repeats at 360 and 720 are dropped, but 60 at 600 follows 61 and
    // so counts as a change.
    EXPECT_EQ(eventsOf(*Track), (std::vector<Ev>{{240, 60}, {480, 61}, {600, 60}}));
}

TEST_F(TempoFixture, ModesDecideWhatARunKeeps)
{
    const std::vector<std::pair<int, int>> steps = {{0, 100}, {480, 110}};
    struct Case {
        const char* name;
        TAbstrParameters::CompMode mode;
        std::vector<Ev> afterTwoRuns;
    } cases[] = {
        {"replace clears the range first", TAbstrParameters::cmReplace, {{0, 100}, {480, 110}}},
        {"arrange adds a second set", TAbstrParameters::cmArrange, {{0, 100}, {0, 100}, {480, 110}, {480, 110}}},
        {"off records nothing", TAbstrParameters::cmOff, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        // SetCompositionMode returns the mode in force afterwards, which is why the cmMerge
        // request below comes back as cmReplace.
        EXPECT_EQ(Track->SetCompositionMode(c.mode), c.mode) << c.name;
        Run(0, 960, steps);
        Run(0, 960, steps);
        EXPECT_EQ(eventsOf(*Track), c.afterTwoRuns) << c.name;
        TearDown();
    }
    // This SetUp also leaves the fixture a track for its own TearDown to reset.
    SetUp();
    EXPECT_EQ(Track->SetCompositionMode(TAbstrParameters::cmMerge), TAbstrParameters::cmReplace)
        << "the kind refuses merging";
}

TEST_F(TempoFixture, ReplaceClearsOnlyTheComposedRange)
{
    Add(0, 100);
    Add(960, 100);
    Add(1920, 100);
    // The events at 0 and 1920 lie outside [960, 1920) and survive. The one at 960 is inside and
    // is replaced by the run's events.
    Run(960, 1920, {{960, 70}, {1440, 80}});
    EXPECT_EQ(eventsOf(*Track), (std::vector<Ev>{{0, 100}, {960, 70}, {1440, 80}, {1920, 100}}));
}

TEST_F(TempoFixture, TheBlockIsTheModeTheEventsAndTheInstrumentPart)
{
    Track->SetInstrument(new TestInstrument());
    Track->SetCompositionMode(TAbstrParameters::cmArrange);
    Add(0, 120);
    Add(960, 90);
    // The expected bytes run as follows. Bytes 0, 4 and 8 hold 402, the mode and the event count.
    // Each event then takes three 32-bit words: time, a zero word and tempo. After that come the
    // instrument tag, the record size 20 and 20 bytes of the record, all zero except bytes 2, 3
    // and 19.
    BlockBuilder b;
    b.I32(0, 402);
    b.I32(4, 3);  // cmArrange
    b.I32(8, 2);
    b.I32(12, 0);
    b.I32(16, 0);
    b.I32(20, 120);
    b.I32(24, 960);
    b.I32(28, 0);
    b.I32(32, 90);
    b.U32(36, 0x4944494D);  // "MIDI"
    b.I32(40, 20);
    b.U8(44 + 2, 0x40);
    b.U8(44 + 3, 0x40);
    b.U8(44 + 19, 0xFF);
    EXPECT_EQ(Block().toHex(), b.Bytes.toHex());

    TearDown();
    // A new track with its own instrument reads the block back. CreatedFor stays empty because the
    // stored device matches the instrument already there.
    SetUp();
    Track->SetInstrument(new TestInstrument());
    Load(b.Bytes);
    EXPECT_EQ(eventsOf(*Track), (std::vector<Ev>{{0, 120}, {960, 90}}));
    EXPECT_EQ(Track->GetCompositionMode(), TAbstrParameters::cmArrange);
    EXPECT_EQ(Block().toHex(), b.Bytes.toHex()) << "read back and written again";
    EXPECT_TRUE(Controller.CreatedFor.empty()) << "the instrument is of the stored device";
}

TEST_F(TempoFixture, ForeignAndDamagedBlocksLeaveTheTrackAsItWas)
{
    Add(0, 120);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool throws;
    };
    BlockBuilder v401;
    v401.I32(0, 401);
    v401.I32(4, 1);
    v401.I32(8, 0);
    // Count 2 would need 24 bytes of events after byte 12, but only one 12-byte event follows.
    BlockBuilder overCount;  // claims two events, holds one
    overCount.I32(0, 402);
    overCount.I32(4, 1);
    overCount.I32(8, 2);
    overCount.I32(12, 0);
    overCount.I32(16, 0);
    overCount.I32(20, 60);
    // The size word says 20 bytes, but only one byte follows it.
    BlockBuilder cutRecord;  // instrument record shorter than its size
    cutRecord.I32(0, 402);
    cutRecord.I32(4, 1);
    cutRecord.I32(8, 0);
    cutRecord.U32(12, 0x4944494D);
    cutRecord.I32(16, 20);
    cutRecord.U8(20, 0);
    const Case cases[] = {
        {"layout 401 is ignored", v401.Bytes, false},
        {"a count beyond the bytes", overCount.Bytes, true},
        {"an instrument record cut short", cutRecord.Bytes, true},
        {"three bytes", QByteArray(3, '\0'), true},
    };
    for (const Case& c : cases) {
        if (c.throws)
            EXPECT_THROW(Load(c.bytes), EStreamError) << c.name;
        else
            EXPECT_NO_THROW(Load(c.bytes)) << c.name;
        // Whether the block throws or is ignored, the single event and the cmReplace mode must
        // remain.
        EXPECT_EQ(eventsOf(*Track), (std::vector<Ev>{{0, 120}})) << c.name;
        EXPECT_EQ(Track->GetCompositionMode(), TAbstrParameters::cmReplace) << c.name;
    }
}

TEST_F(TempoFixture, TheInstrumentPartKeepsOrReplacesTheInstrument)
{
    BlockBuilder other;  // an instrument of device 7
    other.I32(0, 402);
    other.I32(4, 1);
    other.I32(8, 0);
    other.I32(12, 7);
    other.I32(16, 6);
    other.U8(20, 5);  // channel 5
    // The record size at 16 is 6 and the record starts at 20, so growing the block to 26 bytes
    // makes the record exactly complete.
    other.Grow(26);
    BlockBuilder none;  // written by a track without an instrument
    none.I32(0, 402);
    none.I32(4, 1);
    none.I32(8, 0);
    struct Case {
        const char* name;
        bool hasInstrument, controllerMakes;
        QByteArray bytes;
        bool replaced;
        int wantedDevice;  // -1: no instrument
        std::vector<int> asked;
    } cases[] = {
        {"another device is replaced", true, true, other.Bytes, true, 7, {7}},
        {"the controller makes none: kept", true, false, other.Bytes, false, kvMidiDeviceID, {7}},
        {"no instrument part: kept", true, true, none.Bytes, false, kvMidiDeviceID, {}},
        {"a track without an instrument gets none", false, true, other.Bytes, false, -1, {}},
    };
    for (const Case& c : cases) {
        SetUp();
        Controller.MakesInstruments = c.controllerMakes;
        auto* kept = c.hasInstrument ? new TestInstrument() : nullptr;
        Track->SetInstrument(kept);
        Load(c.bytes);
        TAbstrInstrument* now = Track->GetInstrument();
        EXPECT_EQ(now ? now->GetDeviceID() : -1, c.wantedDevice) << c.name;
        EXPECT_EQ(now != kept, c.replaced) << c.name;
        EXPECT_EQ(Controller.CreatedFor, c.asked) << c.name;
        if (c.replaced) {
            EXPECT_EQ(now->GetAttributeValue(QStringLiteral("Channel"), -1), 5) << c.name << ": the stored record";
        }
        // CreatedFor is cleared by hand because the controller outlives the per-case SetUp and
        // TearDown. The SetUp after the loop leaves a track for the fixture's TearDown.
        TearDown();
        Controller.CreatedFor.clear();
    }
    SetUp();
}

TEST_F(TempoFixture, RangeOperationsAndLookups)
{
    Add(0, 100);
    Add(480, 110);
    Add(960, 120);
    TMEventVector copies;
    // [480, 1920) picks up the events at 480 and 960 and shifts them by -480.
    Track->CopyTMEventRange(copies, 480, 1920);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0]->Time, 0) << "relative to the range's start";
    EXPECT_EQ(copies[1]->Time, 480);
    // [0, 481) takes the events at 0 and 480 and leaves the one at 960.
    Track->DeleteTMEventRange(0, 481);
    EXPECT_EQ(eventsOf(*Track), (std::vector<Ev>{{960, 120}}));
    // The copies at 0 and 480 land at 100 and 580, both before 600, so both are kept.
    Track->PasteTMEvents(copies, 100, 600);
    EXPECT_EQ(eventsOf(*Track), (std::vector<Ev>{{100, 110}, {580, 120}, {960, 120}}));
    // The second copy would land at 2480, past 2100.
    Track->PasteTMEvents(copies, 2000, 2100);  // the second lands past the end: left out
    EXPECT_EQ(eventsOf(*Track).back(), (Ev{2000, 110}));
    // The copies belong to the test and are freed with kvFreeEvent.
    for (TMEvent* e : copies)
        kvFreeEvent(e);

    TConstMEventVector found;
    EXPECT_EQ(Track->FindTMEvent(100, found), 0) << "an event of no length covers no time";
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(Track->FindTMEvent(100, false), nullptr);
    // The track makes no events by hand and cannot be cloned, so both calls return null.
    EXPECT_EQ(Track->NewTMEvent(0, 10), nullptr);
    EXPECT_EQ(Track->Clone(), nullptr) << "a composition holds one tempo map";
}

// The row of a tempo track in a view: green lines, 3 pixels wide, as high as
// the tempo over 240, from the row's bottom.
class LineView : public FakeMusicForm {
public:
    QPainter* Canvas = nullptr;
    struct Line {
        int Time, Y;
        QColor Colour;
        int Width;
    };
    std::vector<Line> Lines;
    void GetTimelineInfo(TTimelineInfo& info) override { info.Canvas = Canvas; }
    void DrawVerticalLine(const QRect&, const TMEvent*, int time, int y) override
    {
        // Each line records the pen in force when it is drawn, so the test can check the colour
        // and width Display set.
        Lines.push_back({time, y, Canvas->pen().color(), Canvas->pen().width()});
    }
};

TEST_F(TempoFixture, DisplayDrawsGreenLinesScaledToTheRow)
{
    Add(0, 240);
    Add(480, 120);
    Add(960, 60);
    Add(2000, 120);  // past the range
    QImage image(100, 100, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::black, 1));
    LineView view;
    view.Canvas = &painter;
    // The 2000 event falls outside 0..1000. The others map to 40 pixels per 240: 240, 120 and 60
    // rise 40, 20 and 10 pixels above the bottom at 54.
    QRect row(0, 10, 100, 45);  // bottom 54, 40 pixels for the tempos
    TDataDisplayInfo info;
    Track->Display(view, info, row, 0, 1000);
    ASSERT_EQ(view.Lines.size(), 3u);
    const int ys[3] = {54 - 40, 54 - 20, 54 - 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view.Lines[size_t(i)].Y, ys[i]) << i;
        EXPECT_EQ(view.Lines[size_t(i)].Colour, QColor(0, 0x80, 0)) << i;
        EXPECT_EQ(view.Lines[size_t(i)].Width, 3) << i;
    }
    // Display must restore the painter's pen after drawing its green lines.
    EXPECT_EQ(painter.pen().color(), QColor(Qt::black)) << "the pen is given back";
    EXPECT_EQ(painter.pen().width(), 1);
}

TEST_F(TempoFixture, TheRowTakesTheTracksColours)
{
    struct Node : FakeMusicObject {
        TDataDisplayInfo Info;
        void SetDisplayInfo(const TDataDisplayInfo& info) override { Info = info; }
    } node;
    // SetOwner hands the owner its display info straight away. The owner is cleared again before
    // the local node goes out of scope.
    Track->SetOwner(&node);
    EXPECT_EQ(node.Info.Color, 0xFF0000);
    EXPECT_EQ(node.Info.Color2, 0xC0C0C0);
    Track->SetOwner(nullptr);
}

}  // namespace
