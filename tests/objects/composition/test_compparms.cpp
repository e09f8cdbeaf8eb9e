// The composition object: its attributes, its sections, what it hands the
// environment at each step, its drawing, its state block and its exports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLibrary>
#include <QPainter>
#include <limits>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "compparms.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "fakemusicform.h"
#include "fakemusicobject.h"
#include "kvmessages.h"
#include "kvtestpaths.h"
#include "kvwindowmessages.h"
#include "objects/objectfakes.h"

using namespace kvcomp;

namespace {

struct CompWorld {
    TestIOController Controller;
    FakeFactory Factory;
    CompWorld() { Factory.AudioController = &Controller; }
};

// One instance serves the whole test binary and is built on first use. Tests that change
// Controller.Tempo set it back to 120 because later tests read the same object.
CompWorld& World()
{
    static CompWorld world;
    return world;
}

// Exposes the protected fields of TCompParms through using-declarations, and wraps the attribute,
// section and block calls that the tests repeat.
class Probe : public TCompParms {
public:
    // Every Probe shares World()'s factory, so tempo reads and writes by any composition land on
    // the one shared controller; kCompTypeID is the ID the clone test checks the copy against.
    Probe() : TCompParms(&World().Factory, kCompTypeID, kCompFlags) {}

    using TCompParms::BaseDuration;
    using TCompParms::BeatsPerMeasure;
    using TCompParms::Changed;
    using TCompParms::Events;
    using TCompParms::KeySignature;
    using TCompParms::Label;
    using TCompParms::Length;
    using TCompParms::LoopCount;
    using TCompParms::LoopOn;
    using TCompParms::Measures;
    using TCompParms::MetricThreshold;
    using TCompParms::Mode;
    using TCompParms::SeedValue;
    using TCompParms::TicksPerBeat;
    using TCompParms::Tonality;

    // Events holds the base event type; the cast relies on every entry of a composition being a
    // TCompEvent.
    TCompEvent* Section(int i) const { return static_cast<TCompEvent*>(Events[size_t(i)]); }
    TCompEvent* AddSection(int time, int duration)
    {
        // NewTMEvent places the section in time order, so the returned pointer need not be the
        // last entry of Events.
        return static_cast<TCompEvent*>(NewTMEvent(time, duration));
    }
    // Fails the current test unless the getter answers 0 for the name, then returns the value as
    // an int; the name is streamed so a failing row can be identified.
    int Read(const char* name) const
    {
        QVariant value;
        EXPECT_EQ(GetAttributeValue(QString::fromLatin1(name), value), 0) << name;
        return value.toInt();
    }
    // Returns the setter's own answer, which AttributeWrites checks: 0 where the composition
    // handled the name, 1 where it passed the name on.
    int Write(const char* name, int value) const
    {
        return SetAttributeValue(QString::fromLatin1(name), QVariant(value));
    }
    QByteArray Block() const
    {
        // SaveToStream fills raw and returns its byte count; TakeBlock turns that pair into a
        // QByteArray so that blocks can be compared byte for byte.
        unsigned char* raw = nullptr;
        const int size = SaveToStream(&raw, 0);
        return TakeBlock(raw, size);
    }
    // bytes is taken by value so data() gives a writable pointer into a copy, leaving the caller's
    // array untouched.
    void Load(QByteArray bytes)
    {
        LoadFromStream(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size()));
    }
};

// Records what the composition hands the environment in a step.
class RecordingEnvironment : public FakeCompEnvironment {
public:
    // Each vector gets one entry per call of the matching setter, in call order, so tests can
    // assert on counts as well as values.
    std::vector<int32_t> TimeSteps;
    std::vector<float> Thresholds;
    std::vector<std::tuple<int, int, int>> Keys;
    std::vector<int32_t> Tempos;

    // Lets one environment serve several Compose calls whose recordings are checked separately.
    void Clear()
    {
        TimeSteps.clear();
        Thresholds.clear();
        Keys.clear();
        Tempos.clear();
    }
    void SetTimeStep(int32_t ticks) override { TimeSteps.push_back(ticks); }
    void SetMetricThreshold(float threshold) override { Thresholds.push_back(threshold); }
    // Stored as a (key, tonality, mode) tuple so a case can compare all three at once with
    // make_tuple.
    void SetKey(int8_t key, int8_t tonality, int8_t mode) override
    {
        Keys.emplace_back(key, tonality, mode);
    }
    void SetTempo(int32_t tempo) override { Tempos.push_back(tempo); }
};

// As owner of a composition, counts how many attribute writes asked the views to redraw;
// AttributeWrites expects four.
class RefreshCountingObject : public FakeMusicObject {
public:
    int Refreshes = 0;
    void RefreshViews() override { ++Refreshes; }
};

// Qt needs a live QApplication before painters or widgets are used. argc and argv are static
// because QApplication keeps using them for its whole life.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "test_composition";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A new section opens its editor, a modal window: a recording sink runs
// none, and the widgets need the application.
class QuietModals : public ::testing::Environment {
public:
    // Creating the application here, before any test runs, also covers tests that never call App()
    // themselves.
    void SetUp() override
    {
        App();
        // The previous sink is kept so TearDown can put it back after the last test.
        Previous = kvSetMessageSink(&Sink);
    }
    void TearDown() override { kvSetMessageSink(Previous); }
    KVRecordingSink Sink;
    KVMessageSink* Previous = nullptr;
};
::testing::Environment* const quietModals = ::testing::AddGlobalTestEnvironment(new QuietModals);

// A view that draws into a picture and records the drawing calls.
class RecordingView : public FakeMusicForm {
public:
    // Sets up a 200 by 40 RGB32 image and a painter opened on it; GetTimelineInfo hands out this
    // painter as the canvas.
    RecordingView() : Picture(200, 40, QImage::Format_RGB32), Painter(&Picture) {}
    // Ends painting in the destructor body, before the image the painter draws on is destroyed.
    ~RecordingView() override { Painter.end(); }

    QImage Picture;
    QPainter Painter;
    // Clearing this flag makes GetTimelineInfo report no canvas; DrawsTitle expects Display to
    // draw neither a title nor blocks then.
    bool HasCanvas = true;
    QStringList Titles;
    // The brush colour is read at the moment a block is drawn, so it shows the colour Display set
    // for that section rather than the view's own brush.
    std::vector<std::tuple<int, int, QColor>> Blocks;  // from, to, brush colour
    QStringList Texts;

    void GetTimelineInfo(TTimelineInfo& info) override
    {
        // 200 pixels at 100 ticks per pixel make a visible span of 20000 ticks.
        info.Canvas = HasCanvas ? &Painter : nullptr;
        info.Width = 200;
        info.TicksPerPixel = 100;
    }
    void DrawRowTitle(const QRect&, const QString& text) override { Titles << text; }
    void DrawEventBlock(const QRect&, const TMEvent*, int from, int to) override
    {
        Blocks.emplace_back(from, to, Painter.brush().color());
    }
    void DrawEventText(const QRect&, const QString& text, int, int) override { Texts << text; }
};

// The fixed part of a layout-405 block of a new composition, at its offsets.
BlockBuilder HandHeader405(int sections)
{
    // Builds fourteen four-byte fields, the last at 52 being the section count, so the first
    // section record of a layout-405 block starts at 56.
    BlockBuilder b;
    b.I32(0, 405);
    b.I32(4, 96);    // Measures
    b.I32(8, 4);     // BeatsPerMeasure
    b.I32(12, 240);  // TicksPerBeat
    b.I32(16, 120);  // BaseDuration
    b.I32(20, 0);    // KeySignature
    b.I32(24, 0);    // Tonality
    b.I32(28, -1);   // Mode
    b.F32(32, 0.0f);
    b.I32(36, 0);
    b.I32(40, 0);
    b.I32(44, 0);    // SeedValue
    b.I32(48, 120);  // the controller's tempo
    b.I32(52, sections);
    return b;
}

// A section record at `at`; returns the offset after it.
int HandSection(BlockBuilder& b, int at, int time, int duration, int16_t start, int16_t end,
                int16_t curve, const char* label)
{
    // Each record is 44 fixed bytes followed by a label whose stored length counts the terminating
    // zero. "Intro" takes 6 bytes, so its record ends at at + 50.
    b.I32(at + 0, time);
    b.I32(at + 4, duration);
    b.I16(at + 8, start);
    b.I16(at + 10, end);
    b.I16(at + 12, curve);
    b.I16(at + 14, 0);
    b.F32(at + 16, 0.25f);
    b.I32(at + 20, 60);   // BaseDuration
    b.I32(at + 24, 10);   // KeySignature: Eb major
    b.I32(at + 28, 0);    // Tonality
    b.I32(at + 32, 2);    // Mode: Phrygian
    // Uses the same colour a new section gets, so hand-written records match what a saved default
    // section carries.
    b.I32(at + 36, 0x00FFFFB7);
    const int n = int(strlen(label)) + 1;
    b.I32(at + 40, n);
    b.Text(at + 44, label);
    // Writes the terminator explicitly so the bytes match a saved block, including for an empty
    // label, whose record is then 45 bytes.
    b.U8(at + 44 + n - 1, 0);
    return at + 44 + n;
}

}  // namespace

// Reads the defaults of a fresh composition. 4 beats of 240 ticks give 960 ticks per measure, and
// 96 measures give a Length of 92160. The lower-case row shows that names match without regard to
// case.
TEST(CompParms, NewCompositionAttributes)
{
    Probe comp;
    struct Case {
        const char* name;
        int value;
    };
    const Case cases[] = {
        {"TicksPerBeat", 240}, {"BeatsPerMeasure", 4}, {"TicksPerMeasure", 960},
        {"Measures", 96},      {"Length", 92160},      {"BaseDuration", 120},
        {"KeySignature", 0},   {"Tonality", 0},        {"Changed", 0},
        {"ticksperbeat", 240},
    };
    for (const Case& c : cases)
        EXPECT_EQ(comp.Read(c.name), c.value) << c.name;
    EXPECT_EQ(comp.Label, QStringLiteral("4/4     C Major"));
    EXPECT_EQ(comp.Mode, -1);

    // Tempo lives on the controller rather than in the composition: the getter reads
    // Controller.Tempo and answers 1, so the test sets and then restores the shared value.
    World().Controller.Tempo = 97;
    QVariant tempo;
    EXPECT_EQ(comp.GetAttributeValue(QStringLiteral("Tempo"), tempo), 1);
    EXPECT_EQ(tempo.toInt(), 97);
    World().Controller.Tempo = 120;

    // Names it does not know go to the base.
    QVariant loop;
    comp.GetAttributeValue(QStringLiteral("LoopOn"), loop);
    EXPECT_EQ(loop.toInt(), 1);
}

TEST(CompParms, AttributeWrites)
{
    struct Step {
        const char* name;
        int value;
        const char* readName;
        int expected;
    };
    // The rows run in order on one composition, each on the state the previous row left. Length
    // 1000 sets Measures to 2, that is 1000/960 rounded up, and keeps Length at 1000. Measures 3
    // then gives 3 × 960 = 2880. Three beats give 3 × 3 × 240 = 2160. 480 ticks per beat give 1440
    // per measure and a Length of 4320, which the refused rows leave untouched.
    const Step steps[] = {
        {"Length", 1000, "Measures", 2},
        {"BaseDuration", 60, "Length", 1000},  // base: not writable here
        {"Measures", 3, "Length", 2880},
        {"BeatsPerMeasure", 3, "Length", 2160},
        {"TicksPerBeat", 480, "TicksPerMeasure", 1440},
        {"TicksPerBeat", 0, "TicksPerBeat", 480},       // refused: other objects divide by it
        {"BeatsPerMeasure", -2, "BeatsPerMeasure", 3},  // refused
        {"Length", -5, "Length", 4320},                 // refused
        {"KeySignature", -3, "KeySignature", -3},
        {"KeySignature", 7, "KeySignature", 7},
        {"KeySignature", 15, "KeySignature", 7},        // no such key: refused
        {"Tonality", 1, "Tonality", 1},
        {"Tonality", -1, "Tonality", 1},
        {"Tonality", 0, "Tonality", 0},
    };
    Probe comp;
    RefreshCountingObject owner;
    comp.SetOwner(&owner);
    for (const Step& s : steps) {
        // Names the composition handles stop there (0); the base does not
        // know "BaseDuration", so the root's children are asked too.
        const int handled = qstrcmp(s.name, "BaseDuration") == 0 ? 1 : 0;
        EXPECT_EQ(comp.Write(s.name, s.value), handled) << s.name;
        EXPECT_EQ(comp.Read(s.readName), s.expected) << s.name << " " << s.value;
        EXPECT_TRUE(comp.Changed) << s.name;
    }
    // The base refused the BaseDuration write, so the composition keeps its 120.
    EXPECT_EQ(comp.BaseDuration, 120);
    EXPECT_EQ(owner.Refreshes, 4);  // the four accepted meter and length writes
    // A written key of -3 is stored as index 10, that is 7 plus the number of flats, and the test
    // expects the label to be empty after the key writes.
    comp.Write("KeySignature", -3);
    EXPECT_EQ(comp.KeySignature, 10);
    EXPECT_TRUE(comp.Label.isEmpty());

    // Writing Changed clears the mark; even the value 1 leaves it false.
    comp.Write("Changed", 1);
    EXPECT_FALSE(comp.Changed);

    World().Controller.TempoCalls.clear();
    // A tempo of 90 reaches the controller as the pair (90, -1); the write of 0 makes no call at
    // all.
    comp.Write("Tempo", 90);
    comp.Write("Tempo", 0);
    EXPECT_EQ(World().Controller.TempoCalls, (std::vector<std::pair<int, int>>{{90, -1}}));
    World().Controller.Tempo = 120;
}

// Sections end up in time order whatever order they are added in. A new one has tempo 120 at both
// ends, a constant curve, base duration 120, no key (-1), and a label built from its tempo and
// key.
TEST(CompParms, SectionsStaySorted)
{
    Probe comp;
    TCompEvent* late = comp.AddSection(960, 480);
    TCompEvent* early = comp.AddSection(0, 480);
    TCompEvent* middle = comp.AddSection(480, 480);
    ASSERT_EQ(comp.Events.size(), 3u);
    EXPECT_EQ(comp.Section(0), early);
    EXPECT_EQ(comp.Section(1), middle);
    EXPECT_EQ(comp.Section(2), late);
    EXPECT_EQ(early->StartTempo, 120);
    EXPECT_EQ(early->EndTempo, 120);
    EXPECT_EQ(early->TempoCurve, 0);
    EXPECT_EQ(early->BaseDuration, 120);
    EXPECT_EQ(early->KeySignature, -1);
    EXPECT_EQ(early->Tonality, -1);
    EXPECT_EQ(early->Mode, -1);
    EXPECT_EQ(early->Color, 0xFFFFB7);
    EXPECT_EQ(early->Label, QStringLiteral("120bpm      ATONAL"));

    // Changing Time through the property setter re-sorts the list, so the section moved to 2000
    // becomes the last.
    comp.SetTMEPropertyValue(early, QStringLiteral("Time"), QVariant(2000));
    EXPECT_EQ(comp.Section(2), early);
    // Once middle is deleted, late at 960 becomes the first section.
    comp.DeleteTMEvent(middle);
    ASSERT_EQ(comp.Events.size(), 2u);
    EXPECT_EQ(comp.Section(0), late);
    TCompEvent stranger;
    comp.DeleteTMEvent(&stranger);  // not a section of this object: nothing happens
    EXPECT_EQ(comp.Events.size(), 2u);

    // The block lists the sections in order, and a read keeps them sorted.
    Probe reader;
    // The reader already holds a section at 100; loading adds the block's two sections to it
    // instead of replacing it, giving three in time order.
    reader.AddSection(100, 10);
    reader.Load(comp.Block());
    ASSERT_EQ(reader.Events.size(), 3u);
    EXPECT_EQ(reader.Section(0)->Time, 100);
    EXPECT_EQ(reader.Section(1)->Time, 960);
    EXPECT_EQ(reader.Section(2)->Time, 2000);
}

TEST(CompParms, WhatAStepHandsTheEnvironment)
{
    struct Case {
        const char* name;
        int16_t loopOn, loopCount;
        int time;
        bool inSection;
        int tempo;
    };
    // One section 0..9600, linear 60 -> 120, step 60, key Eb major Phrygian.
    const Case cases[] = {
        {"middle of the section", 1, 0, 4800, true, 90},
        {"start of the section", 1, 0, 0, true, 60},
        {"wrapped once", 1, 0, 9600 + 4800, true, 90},
        {"no looping falls back", 0, 0, 9600 + 4800, false, 0},
        {"second pass of two", 1, 2, 9600 + 2400, true, 75},
        {"third pass of two finds none", 1, 2, 2 * 9600 + 4800, false, 0},
        {"before time 0", 1, 0, -10, false, 0},
    };
    // Each case builds a fresh composition with key index 2 and threshold 0.75, plus one section.
    // A linear position of 4800/9600 = 0.5 gives 60 + 0.5 × 60 = 90. On the second pass of two,
    // 9600 + 2400 is position 0.25, which gives 75. The third pass lies past LoopCount 2 and finds
    // nothing, as does a negative time.
    for (const Case& c : cases) {
        Probe comp;
        comp.Write("KeySignature", 2);
        comp.MetricThreshold = 0.75f;
        TCompEvent* s = comp.AddSection(0, 9600);
        s->StartTempo = 60;
        s->EndTempo = 120;
        s->TempoCurve = tcLinear;
        s->BaseDuration = 60;
        s->MetricThreshold = 0.25f;
        s->KeySignature = 10;
        s->Tonality = 0;
        s->Mode = 2;
        comp.LoopOn = c.loopOn;
        comp.LoopCount = c.loopCount;
        RecordingEnvironment env;
        // Compose must answer csActive and set the step and key exactly once whether or not a
        // section is found.
        EXPECT_EQ(comp.Compose(env, c.time), TAbstrParameters::csActive) << c.name;
        ASSERT_EQ(env.TimeSteps.size(), 1u) << c.name;
        ASSERT_EQ(env.Keys.size(), 1u) << c.name;
        // Inside a section the step, threshold, key and tempo all come from the section. Outside,
        // the step 120 and threshold 0.75 come from the composition, the key is the composition's
        // own with mode -1, and no tempo is set.
        if (c.inSection) {
            EXPECT_EQ(env.TimeSteps[0], 60) << c.name;
            EXPECT_EQ(env.Thresholds, std::vector<float>{0.25f}) << c.name;
            EXPECT_EQ(env.Keys[0], std::make_tuple(10, 0, 2)) << c.name;
            EXPECT_EQ(env.Tempos, std::vector<int32_t>{c.tempo}) << c.name;
        } else {
            EXPECT_EQ(env.TimeSteps[0], 120) << c.name;
            EXPECT_EQ(env.Thresholds, std::vector<float>{0.75f}) << c.name;
            EXPECT_EQ(env.Keys[0], std::make_tuple(2, 0, -1)) << c.name;
            EXPECT_TRUE(env.Tempos.empty()) << c.name;
        }
    }
}

TEST(CompParms, LoopFromTimeZeroAndGaps)
{
    // Times before the first section or in a gap between sections get the composition's step of
    // 120 and no tempo call. Only 1000, inside the section starting at 960, yields that section's
    // start tempo of 100.
    Probe comp;
    comp.AddSection(960, 480)->StartTempo = 100;
    comp.AddSection(2000, 480)->StartTempo = 110;
    comp.LoopOn = -1;
    RecordingEnvironment env;
    comp.Compose(env, 1000);
    EXPECT_EQ(env.Tempos, std::vector<int32_t>{100});
    env.Clear();
    comp.Compose(env, 500);   // before the first section
    comp.Compose(env, 1600);  // a gap
    EXPECT_TRUE(env.Tempos.empty());
    EXPECT_EQ(env.TimeSteps, (std::vector<int32_t>{120, 120}));
}

// SectionTempo takes a position from 0 to 1 within the section and drops any fraction: linear at
// 0.25 gives 60 + 15 = 75, 55.07 becomes 55 and 4.92 becomes 4, and the curve value 7, which no
// case names, is read as constant.
TEST(CompParms, TempoCurves)
{
    struct Case {
        const char* name;
        int16_t curve;
        float position;
        int tempo;
    };
    // 60 -> 120: Δ 60.
    const Case cases[] = {
        {"constant", tcConstant, 0.5f, 60},
        {"linear", tcLinear, 0.25f, 75},
        {"exponential at the start", tcExponential, 0.0f, 60},
        {"exponential half way", tcExponential, 0.5f, 60 + 55},   // 60 * (1 - e^-2.5) = 55.07
        {"logarithmic half way", tcLogarithmic, 0.5f, 60 + 4},    // 60 / e^2.5 = 4.92
        {"logarithmic at the start", tcLogarithmic, 0.0f, 60},    // 60 / e^5 = 0.40
        {"unknown curve is constant", 7, 0.5f, 60},
    };
    for (const Case& c : cases) {
        TCompEvent s;
        s.StartTempo = 60;
        s.EndTempo = 120;
        s.TempoCurve = c.curve;
        EXPECT_EQ(TCompParms::SectionTempo(s, c.position), c.tempo) << c.name;
    }
}

// The file export's tempo map, written out by hand: a 3/4 composition in G
// major at the tempo field's 190 with a section of 90 bpm in C minor over
// its second beat pair, no looping. After the section the tempo stays at 90,
// as composing leaves it, and the key returns to the composition's.
TEST(CompParms, TheFileExportGivesTheTempoMap)
{
    Probe comp;
    // 3 beats of 240 ticks make 720-tick measures, so two measures are 1440 ticks and the section
    // at 480 covers ticks 480 to 960.
    comp.Write("BeatsPerMeasure", 3);
    comp.Write("Measures", 2);  // 1440 ticks
    comp.KeySignature = 1;
    comp.Tonality = 0;
    TCompEvent* section = comp.AddSection(480, 480);
    section->StartTempo = section->EndTempo = 90;
    section->KeySignature = 10;  // three flats
    section->Tonality = 1;
    comp.LoopOn = 0;
    World().Controller.Tempo = 190;
    MidiEvent* raw = nullptr;
    // DataToMidi allocates the records and returns their count; the unique_ptr over an array frees
    // them with delete[].
    const int count = comp.DataToMidi(&raw, true);
    std::unique_ptr<MidiEvent[]> events(raw);
    World().Controller.Tempo = 120;
    struct Record {
        uint32_t time;
        uint8_t status, data1, data2, data3;
    };
    // Tempo records carry status 0 and the microseconds per quarter as three big-endian bytes:
    // 315789 is 0x04D18D and 666666 is 0x0A2C2A. Key records give a signed count of sharps, where
    // 0xFD is -3, then 0 for major or 1 for minor. At 960 only the key returns, with no new tempo
    // record.
    const Record expected[] = {
        {0, 0xFF, 0x58, 3, 2},        // 3/4: a quarter is 2 to the power 2
        {0, 0xFF, 0x59, 1, 0},        // one sharp, major
        {0, 0x00, 0x04, 0xD1, 0x8D},  // 60000000 / 190 = 315789
        {480, 0x00, 0x0A, 0x2C, 0x2A},  // 60000000 / 90 = 666666
        {480, 0xFF, 0x59, 0xFD, 1},   // three flats, minor
        {960, 0xFF, 0x59, 1, 0},
    };
    // The count check also ensures no extra records follow the expected six.
    ASSERT_EQ(count, int(std::size(expected)));
    for (int i = 0; i < count; ++i) {
        const MidiEvent& e = events[size_t(i)];
        const Record& r = expected[i];
        // Comparing as vectors prints all five fields of a mismatching record at once.
        EXPECT_EQ(std::vector<uint32_t>({e.Time, e.Status, e.Data1, e.Data2, e.Data3}),
                  std::vector<uint32_t>({r.time, r.status, r.data1, r.data2, r.data3}))
            << "record " << i;
    }
}

// A file's map read in: the first time signature gives the meter, the first
// key signature the key; what the composition cannot hold leaves its own.
TEST(CompParms, AFilesMapGivesTheMeterAndKey)
{
    struct Case {
        const char* name;
        std::vector<MidiEvent> map;
        int beats, ticks, key, tonality;
        const char* label;
    };
    // The time signature's second byte is a power of two, and the beat is 960 divided by 2 to that
    // power: 240 for a quarter, 120 for an eighth, 480 for a half. A 64th (6) is not taken, so the
    // beat stays 240. Key bytes are signed: 0xFE is two flats, index 9, and 0xFF is one flat,
    // index 8.
    const Case cases[] = {
        {"3/4 in D major", {{0, 0x00, 0x07, 0xA1, 0x20}, {0, 0xFF, 0x58, 3, 2}, {0, 0xFF, 0x59, 2, 0}},
         3, 240, 2, 0, "3/4     D Major"},
        {"6/8 in G minor", {{0, 0xFF, 0x58, 6, 3}, {0, 0xFF, 0x59, 0xFE, 1}}, 6, 120, 9, 1, "6/8     G minor"},
        {"only the first of each",
         {{0, 0xFF, 0x58, 2, 1}, {0, 0xFF, 0x59, 0xFF, 0}, {960, 0xFF, 0x58, 4, 2}, {960, 0xFF, 0x59, 3, 0}},
         2, 480, 8, 0, "2/2     F Major"},
        {"a beat of a 64th keeps the unit", {{0, 0xFF, 0x58, 7, 6}}, 7, 240, 0, 0, "7/4     C Major"},
        {"eight sharps are no key", {{0, 0xFF, 0x59, 8, 0}}, 4, 240, 0, 0, "4/4     C Major"},
        {"no signatures", {{0, 0x00, 0x07, 0xA1, 0x20}}, 4, 240, 0, 0, "4/4     C Major"},
    };
    for (const Case& c : cases) {
        Probe comp;
        // Measures is set to 2 first, so the expected Length of 2 × beats × ticks shows the length
        // is recomputed from the new meter.
        comp.Write("Measures", 2);
        std::vector<MidiEvent> map = c.map;
        comp.MidiToData(map.data(), int(map.size()));
        // A second call with an empty map must leave unchanged everything the first call set.
        comp.MidiToData(map.data(), 0);
        EXPECT_EQ(comp.BeatsPerMeasure, c.beats) << c.name;
        EXPECT_EQ(comp.TicksPerBeat, c.ticks) << c.name;
        EXPECT_EQ(comp.KeySignature, c.key) << c.name;
        EXPECT_EQ(comp.Tonality, c.tonality) << c.name;
        EXPECT_EQ(comp.Label, QString::fromLatin1(c.label)) << c.name;
        EXPECT_EQ(comp.Length, 2 * c.beats * c.ticks) << c.name;
    }
}

TEST(CompParms, DamagedSectionsNeitherCrashNorStall)
{
    Probe comp;
    // A section of zero duration is never entered, neither at its own start 500 nor at a far later
    // time.
    TCompEvent* flat = comp.AddSection(500, 0);  // no span at all
    RecordingEnvironment env;
    comp.Compose(env, 500);
    comp.Compose(env, 100000);
    EXPECT_TRUE(env.Tempos.empty());
    flat->Duration = 100;
    flat->BaseDuration = 0;  // would stop the run moving on
    flat->StartTempo = 0;    // no tempo
    env.Clear();
    // Now spanning 500 to 600, the section contains 550, yet its base duration of 0 falls back to
    // the composition's step of 120 and its start tempo of 0 sends no tempo.
    comp.Compose(env, 550);
    EXPECT_EQ(env.TimeSteps, std::vector<int32_t>{120});
    EXPECT_TRUE(env.Tempos.empty());
}

TEST(CompParms, PreComposeSetsStepAndKeyAndMarksTheCompositionChanged)
{
    Probe comp;
    // The key written as -1 is stored as index 8, and PreCompose hands it over with the
    // composition's tonality 0 and mode -1.
    comp.Write("KeySignature", -1);
    comp.Changed = false;
    RecordingEnvironment env;
    EXPECT_EQ(comp.PreCompose(env, 0, 960), TAbstrParameters::csActive);
    EXPECT_TRUE(comp.Changed);
    EXPECT_EQ(env.TimeSteps, std::vector<int32_t>{120});
    EXPECT_EQ(env.Keys, (std::vector<std::tuple<int, int, int>>{{8, 0, -1}}));
}

TEST(CompParms, DrawsTitleAndTheSectionsInRange)
{
    App();
    Probe comp;
    comp.AddSection(0, 100)->Label = QStringLiteral("before");
    TCompEvent* inside = comp.AddSection(900, 200);
    inside->Label = QStringLiteral("inside");
    inside->Color = 0x0000FF;  // red, in the Windows order
    comp.AddSection(2000, 100)->Label = QStringLiteral("after");
    RecordingView view;
    view.Painter.setBrush(QColor(Qt::green));
    QRect row(0, 0, 200, 40);
    // In the range 1000 to 2000 only the section from 900 to 1100 overlaps; the one ending at 100
    // lies before it, and the one starting at 2000 is not drawn. The block is given the section's
    // full span, not one clipped to the range.
    comp.Display(view, TDataDisplayInfo(), row, 1000, 2000);
    EXPECT_EQ(view.Titles, QStringList{comp.Label});
    ASSERT_EQ(view.Blocks.size(), 1u);
    EXPECT_EQ(std::get<0>(view.Blocks[0]), 900);
    EXPECT_EQ(std::get<1>(view.Blocks[0]), 1100);
    EXPECT_EQ(std::get<2>(view.Blocks[0]), QColor(255, 0, 0));
    EXPECT_EQ(view.Texts, QStringList{QStringLiteral("inside")});
    // Display puts back the brush it changed for the red block.
    EXPECT_EQ(view.Painter.brush().color(), QColor(Qt::green));

    RecordingView blind;
    blind.HasCanvas = false;
    comp.Display(blind, TDataDisplayInfo(), row, 0, 5000);
    EXPECT_TRUE(blind.Titles.isEmpty());
    EXPECT_TRUE(blind.Blocks.empty());
}

// The row title a read composition gets: its meter, five blanks, its key.
TEST(CompParms, TheLabelIsMadeFromTheMeterAndKey)
{
    struct Case {
        const char* name;
        int beats, ticksPerBeat, key, tonality, mode;
        const char* label;
    };
    const Case cases[] = {
        {"new composition", 4, 240, 0, 0, -1, "4/4     C Major"},
        {"sharps, major, with a mode", 3, 120, 2, 0, 1, "3/8     D Major - Dorian"},
        {"flats, minor", 6, 60, 10, 1, -1, "6/16     C minor"},
        {"minor keys have no mode", 2, 480, 7, 1, 5, "2/2     A# minor"},
        {"last flat key", 4, 240, 14, 0, 6, "4/4     Cb Major - Lochrian"},
        {"atonal", 5, 960, -1, -1, -1, "5/1     ATONAL - Chromatic"},
        {"no key counts as atonal", 7, 30, -1, 0, -1, "7/32     ATONAL - Chromatic"},
        {"a beat no form offers reads as a quarter", 4, 96, 1, 0, -1, "4/4     G Major"},
    };
    // MakeLabel's denominator is 960 divided by the ticks per beat: 120 gives 8, 60 gives 16, 960
    // gives 1 and 30 gives 32. 96 divides to 10, which is no note form, so a quarter is shown. Key
    // index 0 to 7 counts sharps and 8 to 14 counts flats. Minor keys drop any mode, and a key of
    // -1 reads as "ATONAL - Chromatic" even with tonality 0.
    for (const Case& c : cases)
        EXPECT_EQ(TCompParms::MakeLabel(c.beats, c.ticksPerBeat, int8_t(c.key), int8_t(c.tonality), int8_t(c.mode)),
                  QString::fromLatin1(c.label))
            << c.name;
}

// Changes of the tree and of its contents reach the root's composition
// object as signals; both mark it changed. Only the structure signal goes on
// to the objects below, whose control-variable lists follow the tree.
TEST(CompParms, TreeAndContentSignalsMarkTheCompositionChanged)
{
    Probe comp;
    ASSERT_FALSE(comp.Changed);
    EXPECT_EQ(comp.Signal(TAMOCodes::amoStructureChanged, 0), 1);
    EXPECT_TRUE(comp.Changed);
    comp.Changed = false;
    EXPECT_EQ(comp.Signal(TAMOCodes::amoContentsChanged, 0), 0);
    EXPECT_TRUE(comp.Changed);
    comp.Changed = false;
    // Saving seeds is not a change to the composition and leaves Changed unset.
    comp.Signal(TAMOCodes::amoSaveSeeds, 0);
    EXPECT_FALSE(comp.Changed);
}

TEST(CompBlock, NewCompositionWithASectionAgainstTheHandWrittenBlock)
{
    // Sets every field of a section, saves it and compares the result byte by byte with the
    // hand-built block. Reading the block back into a new object restores each field, sends the
    // header's tempo of 120 to the controller, and gives the label made from the meter and key.
    Probe comp;
    TCompEvent* s = comp.AddSection(960, 4800);
    s->StartTempo = 80;
    s->EndTempo = 140;
    s->TempoCurve = tcExponential;
    s->MetricThreshold = 0.25f;
    s->BaseDuration = 60;
    s->KeySignature = 10;
    s->Tonality = 0;
    s->Mode = 2;
    s->Label = QStringLiteral("Intro");
    comp.Changed = true;

    BlockBuilder b = HandHeader405(1);
    const int end = HandSection(b, 56, 960, 4800, 80, 140, 2, "Intro");
    ASSERT_EQ(end, 56 + 44 + 6);

    const QByteArray written = comp.Block();
    // Saving clears the changed mark.
    EXPECT_FALSE(comp.Changed);
    ASSERT_EQ(written.size(), b.Size());
    for (int i = 0; i < b.Size(); ++i)
        ASSERT_EQ(uint8_t(written[i]), uint8_t(b.Bytes[i])) << "offset " << i;
    EXPECT_EQ(comp.Block(), written);  // saving twice gives the same block

    Probe reader;
    World().Controller.TempoCalls.clear();
    reader.Load(written);
    EXPECT_EQ(reader.Label, QStringLiteral("4/4     C Major"));  // as before saving
    EXPECT_EQ(reader.Read("Length"), 92160);
    EXPECT_EQ(World().Controller.TempoCalls, (std::vector<std::pair<int, int>>{{120, -1}}));
    ASSERT_EQ(reader.Events.size(), 1u);
    const TCompEvent& r = *reader.Section(0);
    EXPECT_EQ(r.Time, 960);
    EXPECT_EQ(r.Duration, 4800);
    EXPECT_EQ(r.StartTempo, 80);
    EXPECT_EQ(r.EndTempo, 140);
    EXPECT_EQ(r.TempoCurve, 2);
    EXPECT_EQ(r.MetricThreshold, 0.25f);
    EXPECT_EQ(r.BaseDuration, 60);
    EXPECT_EQ(r.KeySignature, 10);
    EXPECT_EQ(r.Tonality, 0);
    EXPECT_EQ(r.Mode, 2);
    EXPECT_EQ(r.Color, 0xFFFFB7);
    EXPECT_EQ(r.Label, QStringLiteral("Intro"));
}

TEST(CompBlock, OlderLayouts)
{
    struct Case {
        const char* name;
        int version;
        int size;  // of a 401 block; 0 for 402
        int tempo;
    };
    const Case cases[] = {
        {"401 of 32 bytes", 401, 32, 120},
        {"401 of 36 bytes", 401, 36, 88},
        {"401 of 40 bytes", 401, 40, 120},
        {"402", 402, 0, 88},
    };
    // Layout 401 holds the eight header fields and, at most, a tempo at offset 32. Layout 402 adds
    // a section count at 36 and sections from 40. The tempo 88 reaches the controller only from
    // the 36-byte 401 block and from 402; the 32- and 40-byte blocks send 120.
    for (const Case& c : cases) {
        BlockBuilder b;
        b.I32(0, c.version);
        b.I32(4, 10);    // Measures
        b.I32(8, 3);     // BeatsPerMeasure
        b.I32(12, 480);  // TicksPerBeat
        b.I32(16, 60);   // BaseDuration
        b.I32(20, 0x0105);  // key: the low byte, 5
        b.I32(24, 1);
        b.I32(28, 4);
        if (c.version == 401) {
            b.I32(32, 88);
            b.Bytes.resize(c.size);
        } else {
            b.I32(32, 88);
            b.I32(36, 1);
            HandSection(b, 40, 0, 960, 100, 100, 0, "A");
        }
        Probe comp;
        // The threshold is reset to 0 on reading these layouts, while SeedValue keeps the 42 set
        // here.
        comp.MetricThreshold = 0.5f;
        comp.SeedValue = 42;
        World().Controller.TempoCalls.clear();
        comp.Load(b.Bytes);
        EXPECT_EQ(comp.Measures, 10) << c.name;
        EXPECT_EQ(comp.Length, 10 * 3 * 480) << c.name;
        EXPECT_EQ(comp.BaseDuration, 60) << c.name;
        EXPECT_EQ(comp.KeySignature, 5) << c.name;
        EXPECT_EQ(comp.Tonality, 1) << c.name;
        EXPECT_EQ(comp.Mode, 4) << c.name;
        EXPECT_EQ(comp.MetricThreshold, 0.0f) << c.name;
        EXPECT_EQ(comp.SeedValue, 42) << c.name;
        EXPECT_EQ(comp.Label, QStringLiteral("3/2     G# minor")) << c.name;  // minor keys have no mode
        EXPECT_EQ(comp.Events.size(), c.version == 402 ? 1u : 0u) << c.name;
        EXPECT_EQ(World().Controller.TempoCalls, (std::vector<std::pair<int, int>>{{c.tempo, -1}}))
            << c.name;
    }
}

TEST(CompBlock, AnotherVersionLeavesTheCompositionUnchanged)
{
    Probe comp;
    BlockBuilder b = HandHeader405(0);
    // A version the reader does not know is skipped without an exception, and the composition
    // keeps its 96 measures and its label.
    b.I32(0, 406);
    b.I32(4, 7);
    comp.Load(b.Bytes);
    EXPECT_EQ(comp.Measures, 96);
    EXPECT_EQ(comp.Label, QStringLiteral("4/4     C Major"));
}

TEST(CompBlock, TruncatedBlocksAreRefusedWithoutChange)
{
    BlockBuilder full = HandHeader405(2);
    const int second = HandSection(full, 56, 0, 960, 60, 120, 1, "One");
    HandSection(full, second, 960, 960, 60, 120, 1, "");
    Probe comp;
    comp.AddSection(5, 5);
    const QByteArray before = comp.Block();
    // Every prefix of a valid two-section block, from 0 bytes up to one byte short, must throw
    // runtime_error, and the object must still save exactly the block it saved before. The whole
    // block then adds its two sections to the existing one.
    for (int cut = 0; cut < full.Size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        EXPECT_THROW(comp.Load(full.Bytes.left(cut)), std::runtime_error);
        ASSERT_EQ(comp.Block(), before);
    }
    comp.Load(full.Bytes);
    EXPECT_EQ(comp.Events.size(), 3u);
}

TEST(CompBlock, DamagedValuesAreRefusedOrReadAsNone)
{
    struct Case {
        const char* name;
        int offset;
        int32_t value;
        bool refused;
    };
    const Case cases[] = {
        {"section count past the end", 52, 2, true},
        {"huge section count", 52, 0x7FFFFFFF, true},
        {"negative section count", 52, -1, true},
        {"label longer than the block", 56 + 40, 1000, true},
        {"negative label length", 56 + 40, -4, true},
        {"zero beats per measure", 8, 0, true},
        {"zero ticks per beat", 12, 0, true},
        {"negative measures", 4, -1, true},
        {"zero base duration", 16, 0, true},
        {"key index no key has", 20, 40, false},
        {"section mode no mode has", 56 + 32, 9, false},
    };
    for (const Case& c : cases) {
        // Offsets 56 + 40 and 56 + 32 are the first section's label length and mode. Bad counts,
        // bad label lengths, and a zero or negative meter or base duration throw and leave the
        // object as it was. An unknown key index or mode is accepted but read into -1 to 14 or -1
        // to 6.
        BlockBuilder b = HandHeader405(1);
        HandSection(b, 56, 0, 960, 60, 120, 1, "Sec");
        b.I32(c.offset, c.value);
        Probe comp;
        const QByteArray before = comp.Block();
        if (c.refused) {
            EXPECT_THROW(comp.Load(b.Bytes), std::runtime_error) << c.name;
            EXPECT_EQ(comp.Block(), before) << c.name;
            EXPECT_TRUE(comp.Events.empty()) << c.name;
        } else {
            comp.Load(b.Bytes);
            ASSERT_EQ(comp.Events.size(), 1u) << c.name;
            EXPECT_GE(comp.KeySignature, -1) << c.name;
            EXPECT_LE(comp.KeySignature, 14) << c.name;
            EXPECT_GE(comp.Section(0)->Mode, -1) << c.name;
            EXPECT_LE(comp.Section(0)->Mode, 6) << c.name;
        }
    }
}

// Measures x beats x ticks near the 32-bit limit: a block whose length does
// not fit 32 bits is refused; the product is never formed where it overflows
// (the sanitizer build checks that).
TEST(CompBlock, AMeterWhoseLengthDoesNotFitIsRefused)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        int32_t measures, beats, ticks;
        bool refused;
        int32_t length;
    };
    // 1 × 2 × 1073741824 is 2^31, one past the limit, and is refused, while 7 × 151 × 2031671 =
    // 2147476247 fits. Zero measures give a length of 0 even with beats at the limit.
    const Case cases[] = {
        {"every value at the limit", kMax, kMax, kMax, true, 0},
        {"measures at the limit", kMax, 4, 240, true, 0},
        {"beats times ticks past the limit", 1, 65536, 65536, true, 0},
        {"one tick past the limit", 1, 2, 1073741824, true, 0},
        {"exactly the limit", kMax, 1, 1, false, kMax},
        {"just below the limit in three factors", 7, 151, 2031671, false, 7 * 151 * 2031671},
        {"no measures of a huge meter", 0, kMax, 1, false, 0},
    };
    for (const Case& c : cases) {
        BlockBuilder b = HandHeader405(0);
        b.I32(4, c.measures);
        b.I32(8, c.beats);
        b.I32(12, c.ticks);
        Probe comp;
        const QByteArray before = comp.Block();
        if (c.refused) {
            EXPECT_THROW(comp.Load(b.Bytes), std::runtime_error) << c.name;
            EXPECT_EQ(comp.Block(), before) << c.name;
        } else {
            comp.Load(b.Bytes);
            EXPECT_EQ(comp.Read("Measures"), c.measures) << c.name;
            EXPECT_EQ(comp.Read("Length"), c.length) << c.name;
        }
    }
}

// Attribute writes take any positive meter; the length is then bounded.
TEST(CompParms, AMeterWrittenNearTheLimitBoundsTheLength)
{
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    Probe comp;
    // Through attribute writes the same values are taken, and Length and TicksPerMeasure are
    // capped at kMax; a smaller meter afterwards gives the exact 2 × 1 × 240 = 480.
    comp.Write("Measures", kMax);
    comp.Write("BeatsPerMeasure", kMax);
    comp.Write("TicksPerBeat", kMax);
    EXPECT_EQ(comp.Read("Length"), kMax);
    EXPECT_EQ(comp.Read("TicksPerMeasure"), kMax);
    comp.Write("Measures", 2);
    comp.Write("BeatsPerMeasure", 1);
    comp.Write("TicksPerBeat", 240);
    EXPECT_EQ(comp.Read("Length"), 480);
}

TEST(CompBlock, CloneGoesThroughTheBlockAndLeavesTheSourceUnsaved)
{
    Probe comp;
    comp.AddSection(0, 960)->Label = QStringLiteral("S");
    comp.Write("Measures", 12);
    ASSERT_TRUE(comp.Changed);
    // Clone copies the composition, yet unlike saving it leaves the source's Changed mark set. The
    // copy has the same type and measures and holds its own section object at tick 10.
    std::unique_ptr<TAbstrParameters> clone(comp.Clone());
    ASSERT_TRUE(clone);
    EXPECT_TRUE(comp.Changed);
    EXPECT_EQ(clone->GetParmTypeID(), kCompTypeID);
    QVariant measures;
    clone->GetAttributeValue(QStringLiteral("Measures"), measures);
    EXPECT_EQ(measures.toInt(), 12);
    EXPECT_NE(clone->FindTMEvent(10, false), comp.FindTMEvent(10, false));
    EXPECT_TRUE(clone->FindTMEvent(10, false));
}

TEST(CompExports, TheModuleAnswersAsTheCompositionKind)
{
    QLibrary module(QStringLiteral(KV_BIN_DIR "/Components/KV01Comp"));
    ASSERT_TRUE(module.load()) << module.errorString().toStdString();
    // Each export is looked up by name and cast to the signature the test calls it with; ShowHelp
    // only has to exist.
    auto getID = reinterpret_cast<int (*)()>(module.resolve("GetUniqueID"));
    auto getFlags = reinterpret_cast<int (*)()>(module.resolve("GetObjectFlags"));
    auto getName = reinterpret_cast<const char* (*)()>(module.resolve("GetObjectName"));
    auto create = reinterpret_cast<TAbstrParameters* (*)(TAbstrFactory*)>(module.resolve("CreateObject"));
    ASSERT_TRUE(getID && getFlags && getName && create && module.resolve("ShowHelp"));
    const int id = getID();
    // The ID's four bytes, read in memory order, must spell "KVEQ", and kvTypeId gives the same
    // value for the created object.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&id), 4), QByteArray("KVEQ"));
    EXPECT_EQ(getFlags(), 0x40070006);
    EXPECT_STREQ(getName(), "Composition");
    std::unique_ptr<TAbstrParameters> parms(create(&World().Factory));
    ASSERT_TRUE(parms);
    EXPECT_EQ(parms->GetParmTypeID(), kvTypeId("KVEQ"));
    EXPECT_EQ(parms->GetParmTypeFlags(), 0x40070006);
    // Only cmReplace: the flag word refuses the others.
    EXPECT_EQ(parms->SetCompositionMode(TAbstrParameters::cmMerge), TAbstrParameters::cmReplace);
    EXPECT_EQ(parms->SetCompositionMode(TAbstrParameters::cmOff), TAbstrParameters::cmReplace);
    parms.reset();
    // The module's image resource must be loadable and 42 pixels square.
    EXPECT_EQ(QImage(QStringLiteral(":/KV01Comp/IMAGE0")).size(), QSize(42, 42));
}

// The undo buffer takes copies of the sections of a range and pastes them
// back: every field and the label come back, at the range's start.
TEST(CompParms, TheSectionsOfARangeAreCopiedDeletedAndPastedBack)
{
    Probe comp;
    // Sections sit at 0, 960 and 1920; only the middle one gets non-default values, so a pasted
    // copy can be told apart from the others.
    comp.AddSection(0, 480);
    TCompEvent* kept = comp.AddSection(960, 720);
    kept->StartTempo = 80;
    kept->EndTempo = 140;
    kept->TempoCurve = tcLogarithmic;
    kept->MetricThreshold = 0.25f;
    kept->BaseDuration = 60;
    kept->KeySignature = 10;
    kept->Tonality = 1;
    kept->Mode = 5;
    kept->Color = 0x123456;
    kept->Label = QStringLiteral("Slow, C major ä");
    comp.AddSection(1920, 480);

    TMEventVector copies;
    // The range 960 to 1920 takes the section starting at 960 but not the one starting at 1920.
    comp.CopyTMEventRange(copies, 960, 1920);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0]->Time, 0);  // relative to the range's start
    EXPECT_EQ(copies[0]->Duration, 720);

    // Deleting the same range removes only the section at 960.
    comp.DeleteTMEventRange(960, 1920);
    ASSERT_EQ(comp.Events.size(), 2u);
    EXPECT_EQ(comp.Section(1)->Time, 1920);

    // Pasting at 960 adds each copy's relative time to 960 and reinserts the section in order,
    // between the two remaining ones.
    comp.PasteTMEvents(copies, 960, 1920);
    ASSERT_EQ(comp.Events.size(), 3u);
    const TCompEvent* back = comp.Section(1);
    EXPECT_EQ(std::make_tuple(back->Time, back->Duration, back->StartTempo, back->EndTempo, back->TempoCurve,
                              back->MetricThreshold, back->BaseDuration, back->KeySignature, back->Tonality,
                              back->Mode, back->Color),
              std::make_tuple(960, 720, int16_t(80), int16_t(140), int16_t(tcLogarithmic), 0.25f, 60, int8_t(10),
                              int8_t(1), int8_t(5), 0x123456));
    EXPECT_EQ(back->Label, QStringLiteral("Slow, C major ä"));
    // The copies are plain records, freed as the undo buffer frees them.
    for (TMEvent* copy : copies)
        kvFreeEvent(copy);

    // Past the range's end nothing is pasted: of the sections at 0, 960 and
    // 1920, a range ending at 1000 takes the first two.
    TMEventVector all;
    // An end of int max takes all three sections, at relative times 0, 960 and 1920.
    comp.CopyTMEventRange(all, 0, std::numeric_limits<int>::max());
    ASSERT_EQ(all.size(), 3u);
    comp.DeleteTMEventRange(0, std::numeric_limits<int>::max());
    comp.PasteTMEvents(all, 0, 1000);
    ASSERT_EQ(comp.Events.size(), 2u);
    EXPECT_EQ(std::make_pair(comp.Section(0)->Time, comp.Section(1)->Time), std::make_pair(0, 960));
    for (TMEvent* copy : all)
        kvFreeEvent(copy);
}

// The main window hears of every turn of the changed mark, and only of turns.
TEST(CompParms, EachTurnOfTheChangedMarkIsPostedToTheMainWindow)
{
    // Counts only WM_UPDATEFRAME events and passes every event on to QObject.
    struct MainWindow : QObject {
        int Updates = 0;
        bool event(QEvent* e) override
        {
            if (e->type() == QEvent::Type(WM_UPDATEFRAME))
                ++Updates;
            return QObject::event(e);
        }
    } window;
    QObject* before = kvMainForm();
    // Makes window the target of the posts; the previous form is restored after the Probe's scope
    // closes.
    kvSetMainForm(&window);
    {
        Probe comp;
        comp.Signal(TAMOCodes::amoContentsChanged, 0);
        comp.Signal(TAMOCodes::amoContentsChanged, 0);
        comp.Write("Measures", 12);
        // Posted events arrive only when sendPostedEvents runs. Two contents signals and a
        // measures write turn the mark on once, so one post arrives.
        QCoreApplication::sendPostedEvents(&window);
        EXPECT_EQ(window.Updates, 1);
        comp.Block();  // saving clears it
        QCoreApplication::sendPostedEvents(&window);
        EXPECT_EQ(window.Updates, 2);
        // Writing false while the mark is already clear is no turn, so nothing is posted.
        comp.SetAttributeValue(QStringLiteral("Changed"), QVariant(false));
        QCoreApplication::sendPostedEvents(&window);
        EXPECT_EQ(window.Updates, 2);
    }
    kvSetMainForm(before);
}
