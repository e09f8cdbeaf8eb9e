// The hierarchical meter: the weight pattern of a stack of levels, the time
// step and weight a step gets inside a structure, the block written out by
// hand, and blocks that are refused whole.
#include <gtest/gtest.h>

#include "meterworld.h"
#include "qtenvironment.h"

using namespace kvblock;
using namespace kvmetric;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_metric"));

class Meter : public MeterWorld {
protected:
    StepRecordingEnvironment Steps;
    // Empties the recording before each Compose, so a step that sets no time step or weight shows
    // as empty optionals instead of the previous step's values.
    void Step(int time)
    {
        Steps.Clear();
        Algo->Compose(Steps, time);
    }
};

// Reads the pattern one position at a time up to PatternLength, so an empty vector means a pattern
// of length 0.
std::vector<int32_t> patternOf(const TMetricStructure& s)
{
    std::vector<int32_t> out;
    for (int64_t i = 0; i < s.PatternLength(); ++i)
        out.push_back(s.PatternValue(i));
    return out;
}

}  // namespace

TEST(MetricPattern, TheLevelsAddTheirWeightsAtTheirUnitStarts)
{
    struct Case {
        const char* name;
        std::vector<TMetricLevel> levels;
        std::vector<int32_t> pattern;
        int32_t maxWeight;
    };
    // Levels are (size, weight) pairs, each size counted in units of the level below. For "two of
    // two" the cycle is 1 * 2 * 2 = 4. Position 0 starts a unit of every level: 1 + 2 + 4 = 7.
    // Position 2 starts units of levels 0 and 1: 3. Positions 1 and 3 get only level 0's 1.
    // MaxWeight is the largest entry, so {1,5},{2,-4} gives 1 at position 0 but a maximum of 5.
    const Case cases[] = {
        {"only level 0", {{1, 1}}, {}, 1},
        {"two of two", {{1, 1}, {2, 2}, {2, 4}}, {7, 1, 3, 1}, 7},
        {"three", {{1, 1}, {3, 2}}, {3, 1, 1}, 3},
        {"two then three", {{1, 1}, {2, 1}, {3, 1}}, {3, 1, 2, 1, 2, 1}, 3},
        {"a level 0 of several units", {{2, 1}, {2, 1}}, {2, 0, 1, 0}, 2},
        {"a later weight larger than all", {{1, 5}, {2, -4}}, {1, 5}, 5},
    };
    for (const Case& c : cases) {
        TMetricStructure s;
        s.Levels = c.levels;
        s.BuildPattern();
        EXPECT_EQ(patternOf(s), c.pattern) << c.name;
        EXPECT_EQ(s.MaxWeight, c.maxWeight) << c.name;
    }
}

TEST(MetricPattern, ALongCycleNeedsNoTable)
{
    TMetricStructure s;
    // Five levels of six give 6^5 = 7776 positions. Position 1296 = 6^4 starts a unit of every
    // level but the top, so it gets 5; position 7775 gets only level 0's 1.
    s.Levels = {{1, 1}, {6, 1}, {6, 1}, {6, 1}, {6, 1}, {6, 1}};
    s.BuildPattern();
    EXPECT_EQ(s.PatternLength(), 7776);
    EXPECT_EQ(s.MaxWeight, 6);
    EXPECT_EQ(s.PatternValue(1296), 5);
    EXPECT_EQ(s.PatternValue(7775), 1);
    EXPECT_TRUE(s.IsSound());
}

TEST_F(Meter, ANewStructureSetsItsBaseUnitAndNoWeight)
{
    TMetricStructure& s = *static_cast<TMetricStructure*>(Algo->NewTMEvent(0, 960));
    EXPECT_EQ(s.Name, QStringLiteral("Meter"));
    EXPECT_EQ(s.Color, 0x9F9FFF);
    EXPECT_EQ(s.Levels, (std::vector<TMetricLevel>{{1, 1}}));
    Algo->PreCompose(Steps, 0, 960);
    // With only level 0, the step gets a time step of 120 but no weight.
    Step(240);
    EXPECT_EQ(Steps.TimeStep, 120);
    EXPECT_FALSE(Steps.Weight.has_value());
}

TEST_F(Meter, EachStepGetsItsUnitsShareOfTheStrongestWeight)
{
    AddStructure(0, 3840, 240, {{1, 1}, {3, 2}});
    Algo->PreCompose(Steps, 0, 3840);
    struct Case {
        int time;
        float weight;
    };
    // The weight is the pattern entry over MaxWeight: {3, 1, 1} over 3 gives 1, 1/3 and 1/3, and
    // at 720 the cycle of three 240-tick units starts again with 1.
    for (const Case& c : {Case{0, 1.0f}, Case{240, 1.0f / 3}, Case{480, 1.0f / 3}, Case{720, 1.0f}}) {
        Step(c.time);
        EXPECT_EQ(Steps.TimeStep, 240) << c.time;
        ASSERT_TRUE(Steps.Weight.has_value()) << c.time;
        EXPECT_FLOAT_EQ(*Steps.Weight, c.weight) << c.time;
    }
}

TEST_F(Meter, TheOffsetIntoTheStructureChoosesTheUnitOfTheCycle)
{
    AddStructure(0, 3840, 240, {{1, 1}, {2, 2}, {2, 4}});
    Algo->PreCompose(Steps, 0, 3840);
    Step(1000);  // (1000 mod 960) div 240 = 0
    EXPECT_FLOAT_EQ(*Steps.Weight, 1.0f);
    // 1240 is 280 ticks into the second 960-tick cycle, so unit 1, whose entry 1 over MaxWeight 7
    // gives 1/7.
    Step(1240);
    EXPECT_FLOAT_EQ(*Steps.Weight, 1.0f / 7);
}

TEST_F(Meter, OutsideEveryStructureOrSwitchedOffNothingIsSet)
{
    AddStructure(480, 960, 240, {{1, 1}, {2, 1}});
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    Algo->PreCompose(Steps, 0, 3840);
    // The structure covers 480 up to 1440, so 0 lies before it, 1440 at its end and 2000 after it;
    // none of them gets a time step or a weight.
    for (int time : {0, 1440, 2000}) {
        Step(time);
        EXPECT_FALSE(Steps.TimeStep.has_value()) << time;
        EXPECT_FALSE(Steps.Weight.has_value()) << time;
    }
    // Switched off, even a time inside the structure sets nothing.
    Algo->SetCompositionMode(TAbstrParameters::cmOff);
    Algo->PreCompose(Steps, 0, 3840);
    Step(480);
    EXPECT_FALSE(Steps.TimeStep.has_value());
}

TEST_F(Meter, TheBlockIsVersion401WithNamesAndLevels)
{
    AddStructure(0, 960, 240, {{1, 1}, {3, 2}}).Name = QStringLiteral("Waltz");
    // The version, the two loop fields, the structure count, then for each structure its name,
    // start, duration, base unit, colour and level count, followed by (size, weight) pairs.
    const QByteArray expected = i32(401) + i32(1) + i32(0) + i32(1) + text("Waltz") + i32(0) + i32(960) +
                                i32(240) + i32(0x9F9FFF) + i32(2) + i32(1) + i32(1) + i32(3) + i32(2);
    EXPECT_EQ(blockOf(*Algo), expected);

    TMetricParms copy(&Factory, kMetric, kMetricFlags);
    load(copy, expected);
    EXPECT_EQ(blockOf(copy), expected);
    // Loading rebuilds the pattern from the levels, so {1,1},{3,2} gives {3,1,1} with maximum 3.
    EXPECT_EQ(patternOf(*copy.SectionAt(0)), (std::vector<int32_t>{3, 1, 1}));
    EXPECT_EQ(copy.SectionAt(0)->MaxWeight, 3);

    // Version 400 has no loop fields; the loop settings stay.
    TMetricParms old(&Factory, kMetric, kMetricFlags);
    old.SetAttributeValue(QStringLiteral("LoopOn"), -1);
    // Version 400 goes straight to the structure count: one structure "Old" at 0, 480 long, with
    // base unit 120, colour 5 and one level (1, 1).
    load(old, i32(400) + i32(1) + text("Old") + i32(0) + i32(480) + i32(120) + i32(5) + i32(1) + i32(1) + i32(1));
    ASSERT_EQ(old.SectionCount(), 1);
    EXPECT_EQ(old.SectionAt(0)->Name, QStringLiteral("Old"));
    EXPECT_EQ(old.SectionAt(0)->BaseUnit, 120);
    // The LoopOn of -1 set before loading is still what the block writes right after the version.
    EXPECT_EQ(blockOf(old).mid(4, 4), i32(-1));

    std::unique_ptr<TAbstrParameters> clone(Algo->Clone());
    EXPECT_EQ(blockOf(*clone), expected);
}

TEST_F(Meter, AnOlderOrDamagedBlockIsRefusedWhole)
{
    AddStructure(0, 960, 240, {{1, 1}, {2, 1}});
    // The version, the two loop fields, and one structure named "M" at 0 lasting 960. The lambda
    // appends the base unit, colour 0, the level count and the levels.
    const QByteArray head = i32(401) + i32(1) + i32(0) + i32(1) + text("M") + i32(0) + i32(960);
    auto structure = [&](int32_t base, std::vector<std::pair<int32_t, int32_t>> levels) {
        QByteArray b = head + i32(base) + i32(0) + i32(int32_t(levels.size()));
        for (auto [size, weight] : levels)
            b += i32(size) + i32(weight);
        return b;
    };
    // Each block must leave the object as it was. For the last case, 65536 * 65536 = 2^32 units,
    // beyond 32 bits.
    expectBlocksChangeNothing(*Algo, {
        {"version 399", i32(399) + i32(0) + i32(0) + i32(0), false},
        {"empty", QByteArray(), false},
        {"a count past the end", i32(401) + i32(1) + i32(0) + i32(5), true},
        {"truncated levels", structure(240, {{1, 1}, {2, 1}}).left(50), true},
        {"a base unit of 0", structure(0, {{1, 1}}), true},
        {"a negative base unit", structure(-120, {{1, 1}}), true},
        {"no levels", structure(240, {}), true},
        {"a size of 0", structure(240, {{1, 1}, {0, 1}}), true},
        {"a largest weight of 0", structure(240, {{1, 0}}), true},
        {"a cycle past 32 bits", structure(240, {{1, 1}, {65536, 1}, {65536, 1}}), true},
    });
}
