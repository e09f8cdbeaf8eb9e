// The free meter: the time step and weight a step gets inside an event, the
// looping of the event list, the block written out by hand, and blocks and
// pattern records that are refused whole.
#include <gtest/gtest.h>

#include "freemeterworld.h"
#include "qtenvironment.h"

using namespace kvblock;
using namespace kvfreemeter;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_freemeter"));

// Fixture for the free meter's composing tests: it composes one time at a time through a recording
// environment and collects what each time was given.
class FreeMeter : public FreeMeterWorld {
protected:
    // Passed to both PreCompose and Compose, so the recorded time step and weight are exactly what
    // the algorithm handed out.
    StepRecordingEnvironment Steps;
    void Step(int time)
    {
        // Cleared before each Compose, so a time at which the algorithm sets nothing reads as
        // unset rather than keeping the previous time's values.
        Steps.Clear();
        Algo->Compose(Steps, time);
    }
    // (time step, weight or -1 for none) at each time.
    struct Seen {
        int Step;
        float Weight;
        bool operator==(const Seen& o) const { return Step == o.Step && Weight == o.Weight; }
    };
    // Composes each time in the given order and pairs the recorded step with the weight. An unset
    // time step reads 0 and an unset weight reads -1, so {0, -1} means the algorithm set nothing
    // at that time.
    std::vector<Seen> Run(const std::vector<int>& times)
    {
        std::vector<Seen> out;
        for (int t : times) {
            Step(t);
            out.push_back({Steps.TimeStep.value_or(0), Steps.Weight.value_or(-1)});
        }
        return out;
    }
};

// Builds the bytes of one event in block order: the name as `text` writes it, then time, duration,
// base unit, colour, stored divisor and the weight count as 32-bit values, then each weight as 16
// bits.
QByteArray event(const QByteArray& name, int32_t time, int32_t duration, int32_t base, int32_t color,
                 int32_t maxWeight, std::vector<int16_t> weights)
{
    QByteArray b = text(name) + i32(time) + i32(duration) + i32(base) + i32(color) + i32(maxWeight) +
                   i32(int32_t(weights.size()));
    for (int16_t w : weights)
        b += i16(w);
    return b;
}

}  // namespace

// A new event, created with no further setup, must carry these defaults: eight weights of 1 with a
// divisor of 1, and a base unit of 120.
TEST_F(FreeMeter, ANewEventHasTheDefaults)
{
    const auto& s = *static_cast<TMetricStructure*>(Algo->NewTMEvent(0, 960));
    EXPECT_EQ(s.Name, QStringLiteral("Free Meter Event"));
    EXPECT_EQ(s.BaseUnit, 120);
    EXPECT_EQ(s.MaxWeight, 1);
    EXPECT_EQ(s.Weights, std::vector<int16_t>(8, 1));
    EXPECT_EQ(s.Color, 0x9F9FFF);
}

// With a base unit of 120 and weights {4, 1, 2, 1} over 4: at 120 the step is cell 1, giving 1/4 =
// 0.25; at 240 it is cell 2, giving 0.5. At 480 the four-cell pattern wraps to cell 0, giving 1.0,
// and 530 lies inside that same step, so it also gets 1.0.
TEST_F(FreeMeter, EachStepGetsItsCellsWeightOverTheLargest)
{
    AddEvent(0, 3840, 120, {4, 1, 2, 1}, 4);
    Algo->PreCompose(Steps, 0, 3840);
    EXPECT_EQ(Run({0, 120, 240, 360, 480, 530}),
              (std::vector<Seen>{{120, 1.0f}, {120, 0.25f}, {120, 0.5f}, {120, 0.25f}, {120, 1.0f}, {120, 1.0f}}));
}

// With an empty pattern the base unit of 240 still becomes the time step, but no weight is
// recorded, which Run shows as -1.
TEST_F(FreeMeter, AnEventWithoutWeightsSetsTheStepLengthOnly)
{
    AddEvent(0, 960, 240, {}, 1);
    Algo->PreCompose(Steps, 0, 960);
    EXPECT_EQ(Run({0, 240}), (std::vector<Seen>{{240, -1}, {240, -1}}));
}

// The single event covers 0 to 480, and the list is composed over 0 to 3840. Looping without end
// starts the pattern again at 480, so 480 and 960 get cell 0 (2/2 = 1.0) and 600 gets cell 1
// (0.5). With looping off, nothing is set after 480.
TEST_F(FreeMeter, TheListRepeatsAsTheLoopSettingsSay)
{
    AddEvent(0, 480, 120, {2, 1}, 2);
    struct Case {
        const char* name;
        int loopOn;
        int loopCount;
        std::vector<Seen> seen;  // at 120, 480, 600, 960
    };
    const Case cases[] = {
        {"without end", 1, 0, {{120, 0.5f}, {120, 1.0f}, {120, 0.5f}, {120, 1.0f}}},
        {"off", 0, 0, {{120, 0.5f}, {0, -1}, {0, -1}, {0, -1}}},
    };
    for (const Case& c : cases) {
        // Each case sets both attributes and then calls PreCompose before its run, on the same
        // algorithm and event.
        Algo->SetAttributeValue(QStringLiteral("LoopOn"), c.loopOn);
        Algo->SetAttributeValue(QStringLiteral("LoopCount"), c.loopCount);
        Algo->PreCompose(Steps, 0, 3840);
        EXPECT_EQ(Run({120, 480, 600, 960}), c.seen) << c.name;
    }
}

// Cell positions count from each event's own start, not from 0. At 240 the first event is in cell
// 2, giving 1/3. At 360 the second event begins at cell 0, giving 1/2. At 600, one 240 step later,
// it is in cell 1, giving 2/2. With looping off, 840 lies past both events, so nothing is set.
TEST_F(FreeMeter, EachEventStartsItsPatternAtItsOwnStart)
{
    AddEvent(0, 360, 120, {3, 1, 1}, 3);
    AddEvent(360, 480, 240, {1, 2}, 2);
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    Algo->PreCompose(Steps, 0, 840);
    EXPECT_EQ(Run({0, 240, 360, 600, 840}),
              (std::vector<Seen>{{120, 1.0f}, {120, 1.0f / 3}, {240, 0.5f}, {240, 1.0f}, {0, -1}}));
}

// Composition mode off: the event is present but Compose sets neither the step nor a weight.
TEST_F(FreeMeter, SwitchedOffNothingIsSet)
{
    AddEvent(0, 960, 120, {1, 1}, 1);
    Algo->SetCompositionMode(TAbstrParameters::cmOff);
    Algo->PreCompose(Steps, 0, 960);
    EXPECT_EQ(Run({0}), (std::vector<Seen>{{0, -1}}));
}

// The expected block holds the version 401, loop on 1, loop count 0 and an event count of 2,
// followed by each event.
TEST_F(FreeMeter, TheBlockIsVersion401WithNamesAndWeights)
{
    // The divisor is written as stored (9), even though the largest weight is 4.
    AddEvent(0, 960, 120, {4, 1, 2, 1}, 9).Name = QStringLiteral("Free");
    // An empty name is written as shown in the expected bytes: a 32-bit 1 followed by a single
    // zero byte.
    AddEvent(960, 480, 240, {1}, 1).Name = QString();
    const QByteArray expected = i32(401) + i32(1) + i32(0) + i32(2) +
                                event("Free", 0, 960, 120, 0x9F9FFF, 9, {4, 1, 2, 1}) +
                                i32(1) + QByteArray(1, '\0') + i32(960) + i32(480) + i32(240) + i32(0x9F9FFF) +
                                i32(1) + i32(1) + i16(1);
    EXPECT_EQ(blockOf(*Algo), expected);

    // Loading the expected bytes into a fresh algorithm checks that reading matches writing, apart
    // from the divisor.
    TMetricParms copy(&Factory, kFreeMeter, kFreeMeterFlags);
    load(copy, expected);
    ASSERT_EQ(copy.SectionCount(), 2);
    EXPECT_EQ(copy.SectionAt(0)->Name, QStringLiteral("Free"));
    EXPECT_EQ(copy.SectionAt(0)->Weights, (std::vector<int16_t>{4, 1, 2, 1}));
    // The stored divisor is dropped: the largest weight takes its place.
    EXPECT_EQ(copy.SectionAt(0)->MaxWeight, 4);
    EXPECT_EQ(copy.SectionAt(1)->Name, QString());

    // A clone keeps the corrected divisor and writes a block identical to its source.
    std::unique_ptr<TAbstrParameters> clone(copy.Clone());
    EXPECT_EQ(dynamic_cast<TMetricParms&>(*clone).SectionAt(0)->MaxWeight, 4);
    EXPECT_EQ(blockOf(*clone), blockOf(copy));

    // A block with no events still carries the loop settings: a stored 0xFFFF reads back as LoopOn
    // -1, and the loop count reads back as 3.
    TMetricParms looped(&Factory, kFreeMeter, kFreeMeterFlags);
    load(looped, i32(401) + i32(0xFFFF) + i32(3) + i32(0));
    QVariant loopOn, loopCount;
    looped.GetAttributeValue(QStringLiteral("LoopOn"), loopOn);
    looped.GetAttributeValue(QStringLiteral("LoopCount"), loopCount);
    EXPECT_EQ(loopOn.toInt(), -1);
    EXPECT_EQ(loopCount.toInt(), 3);
}

TEST_F(FreeMeter, AnotherVersionOrADamagedBlockIsRefusedWhole)
{
    AddEvent(0, 960, 120, {2, 1}, 2);
    // A header announcing one event. With nothing after it, the count points past the end of the
    // data.
    const QByteArray head = i32(401) + i32(0) + i32(0) + i32(1);
    expectBlocksChangeNothing(*Algo, {
        {"version 400", i32(400) + i32(0) + i32(0) + i32(0), false},
        {"empty", QByteArray(), false},
        {"a count past the end", head, true},
        {"negative count", i32(401) + i32(0) + i32(0) + i32(-1), true},
        {"truncated weights", (head + event("M", 0, 960, 120, 0, 1, {1, 2, 3})).chopped(1), true},
        {"a weight count past the end", head + event("M", 0, 960, 120, 0, 1, {}).chopped(4) + i32(50), true},
        {"a base unit of 0", head + event("M", 0, 960, 0, 0, 1, {1}), true},
        {"a negative base unit", head + event("M", 0, 960, -120, 0, 1, {1}), true},
        {"a name of length 0", head + i32(0) + i32(0) + i32(960), true},
    });
}

// A pattern record holds the base unit, colour, divisor, weight count and the 16-bit weights, but
// no name, time or duration.
TEST(FreeMeterPattern, TheRecordHoldsBaseColorDivisorAndWeights)
{
    TMetricStructure s;
    s.BaseUnit = 240;
    s.Color = 0x123456;
    s.MaxWeight = 3;
    s.Weights = {3, 1};
    KVByteWriter w;
    WritePatternRecord(w, s);
    const QByteArray record = i32(240) + i32(0x123456) + i32(3) + i32(2) + i16(3) + i16(1);
    EXPECT_EQ(w.Data(), record);

    struct Case {
        const char* name;
        QByteArray record;
        bool read;
        int32_t maxWeight;
    };
    // A divisor of 0, or one below the largest weight, is raised to that weight (3 and 5 here). A
    // divisor of 9, above the largest weight of 5, is kept.
    const Case cases[] = {
        {"as written", record, true, 3},
        {"a divisor of 0", i32(240) + i32(0) + i32(0) + i32(2) + i16(3) + i16(1), true, 3},
        {"a divisor below the largest weight", i32(240) + i32(0) + i32(2) + i32(1) + i16(5), true, 5},
        {"a divisor above it stays", i32(240) + i32(0) + i32(9) + i32(1) + i16(5), true, 9},
        {"truncated", record.chopped(1), false, 0},
        {"a base unit of 0", i32(0) + i32(0) + i32(1) + i32(0), false, 0},
        {"empty", QByteArray(), false, 0},
    };
    // Each case reads into a fresh target whose name, time and duration are set first. This proves
    // a read touches only the pattern fields, and that a refused record leaves MaxWeight at a new
    // structure's 1.
    for (const Case& c : cases) {
        TMetricStructure target;
        target.Name = QStringLiteral("Kept");
        target.Time = 480;
        target.Duration = 960;
        EXPECT_EQ(ReadPatternRecord(c.record, target), c.read) << c.name;
        EXPECT_EQ(target.Name, QStringLiteral("Kept")) << c.name;
        EXPECT_EQ(target.Time, 480) << c.name;
        EXPECT_EQ(target.Duration, 960) << c.name;
        EXPECT_EQ(target.MaxWeight, c.read ? c.maxWeight : 1) << c.name;
    }
}
