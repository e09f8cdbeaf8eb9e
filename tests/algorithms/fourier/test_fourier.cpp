// The Fourier mapper: the periods of its five components, the phase shifts,
// the weighted sum and Map, the measure taken from the root, and the block
// (against bytes written out by hand, damaged and unusable blocks).
#include <gtest/gtest.h>

#include <QVariant>
#include <cmath>
#include <limits>
#include <memory>

#include "algoparms.h"
#include "attractorworld.h"
#include "blockbytes.h"
#include "fakecompenv.h"

using namespace kvfourier;

namespace {

// A root that answers the meter attributes as the composition object does
// (0 for a known name).
class MeterRoot : public FakeMusicObject {
public:
    // With these defaults a measure is 240 × 4 = 960 ticks, the figure the first test checks.
    // Setting TicksPerBeat to 0 makes it 0.
    int TicksPerBeat = 240, BeatsPerMeasure = 4;
    // Known names set value and return 0. Any other name returns 1 and leaves value as it was.
    int GetAttributeValue(const QString& name, QVariant& value) override
    {
        if (name == QLatin1String("TicksPerBeat"))
            value = TicksPerBeat;
        else if (name == QLatin1String("BeatsPerMeasure"))
            value = BeatsPerMeasure;
        else
            return 1;
        return 0;
    }
};

// Attaches the meter root and adds a track with the single variable Pitch, whose name the block
// stores. It then places a Fourier mapper with its default settings.
class Fourier : public AttractorWorld {
protected:
    void SetUp() override
    {
        AttractorWorld::SetUp();
        Root.Adopt(Parent);
        AddTrack({QStringLiteral("Pitch")});
        Algo = std::make_unique<TAlgoParms>(&Factory, kWav0, kFourierFlags);
        Place(*Algo);
    }
    void TearDown() override
    {
        Algo.reset();
        AttractorWorld::TearDown();
    }

    // Only component `k` weighs.
    void Only(int k)
    {
        for (int i = 0; i < kComponents; ++i)
            Algo->SetWeight(i, i == k ? 1.0f : 0.0f);
    }
    // Each call starts a fresh composition over 0 to 3840 ticks, then composes one step at time
    // and returns its value. Map later answers from this step.
    float ValueAt(int time)
    {
        Algo->PreCompose(Env, 0, 3840);
        Algo->Compose(Env, time);
        return Algo->GetValue();
    }
    int MapTo(int low, int high)
    {
        TVariableProperties v;
        v.Low = low;
        v.High = high;
        return Algo->Map(Env, v);
    }

    MeterRoot Root;
    FakeCompEnvironment Env;
    std::unique_ptr<TAlgoParms> Algo;
};

}  // namespace

TEST_F(Fourier, EachComponentsPeriodIsThePreviousOneOverTheRatio)
{
    // With the default settings component 0 lasts 3840 ticks. Each next period divides the
    // previous one by 1.5 and drops the fraction: 2560, then 1706.67 to 1706, 1137.33 to 1137, and
    // 758.
    const int periods[kComponents] = {3840, 2560, 1706, 1137, 758};
    for (int k = 0; k < kComponents; ++k) {
        Only(k);
        // One tick before the period ends, and where it starts again.
        const int p = periods[k];
        // One tick before the end the value is sin((p - 1)/p × 6.1428). At p and at 3p the
        // remainder of time by the period is 0, so the value is exactly 0.
        EXPECT_FLOAT_EQ(ValueAt(p - 1), float(std::sin(double(p - 1) / p * 6.1428))) << "component " << k;
        EXPECT_EQ(ValueAt(p), 0.0f) << "component " << k;
        EXPECT_EQ(ValueAt(3 * p), 0.0f) << "component " << k;
    }
    EXPECT_EQ(Algo->GetTicksPerMeasure(), 960);
}

TEST_F(Fourier, TheSumAndMapFollowTheTimeThePhaseAndTheWeights)
{
    struct Case {
        const char* name;
        int only;  // -1: every weight 1
        int patternLength, phase, time;
        float value;
        int low, high, mapped;
    };
    // Pattern length 2 makes component 0 last 1920, so 480 is a quarter: sin(0.25 × 6.1428) is
    // 0.99938. That maps on 0 to 127 to 125 (63 + 63 × 0.99938 = 125.96, truncated). On 48 to 72,
    // the value 0 maps to the middle, 60, and -0.99938 maps to 48.
    const Case cases[] = {
        {"at 0 every remainder is 0", -1, 4, 0, 0, 0.0f, 48, 72, 60},
        {"a quarter of component 0", 0, 2, 0, 480, 0.99938f, 0, 127, 125},
        {"phase 50 at 0 is half the period", 0, 2, 50, 0, float(std::sin(0.5 * 6.1428)), 0, 127, 67},
        {"phase -25 at 0 is a negative quarter", 0, 2, -25, 0, -0.99938f, 0, 127, 0},
        {"a time before 0", 0, 2, 0, -480, -0.99938f, 48, 72, 48},
    };
    // The cases share the object. The first keeps the default weights, the rest leave component 0
    // alone, and each case sets its own length and phase.
    for (const Case& c : cases) {
        if (c.only >= 0)
            Only(c.only);
        Algo->SetPatternLength(c.patternLength);
        Algo->SetPhase(0, c.phase);
        EXPECT_NEAR(ValueAt(c.time), c.value, 1e-5) << c.name;
        EXPECT_EQ(MapTo(c.low, c.high), c.mapped) << c.name;
    }
    // Phase 50 at 0 is exactly the unshifted value at half the period.
    Algo->SetPhase(0, 50);
    const float shifted = ValueAt(0);
    Algo->SetPhase(0, 0);
    EXPECT_EQ(shifted, ValueAt(960));
}

TEST_F(Fourier, ZeroToOneHundredTwentySevenNeverGives127)
{
    Only(0);
    Algo->SetPatternLength(2);
    int highest = -1;
    // Samples every 5 ticks over one full 1920-tick period. The peak, 0.99938, maps to 125, so 127
    // is never reached.
    for (int t = 0; t < 1920; t += 5) {
        ValueAt(t);
        highest = std::max(highest, MapTo(0, 127));
    }
    EXPECT_LT(highest, 127);
    EXPECT_EQ(highest, 125);
}

TEST_F(Fourier, NoWeightOrNoMeterGivesTheMiddle)
{
    for (int k = 0; k < kComponents; ++k)
        Algo->SetWeight(k, 0.0f);
    // With every weight 0 the sum is 0, and 48 to 72 maps to its middle, 60.
    EXPECT_EQ(ValueAt(480), 0.0f);
    EXPECT_EQ(MapTo(48, 72), 60);

    Only(0);
    // Zero ticks per beat leaves no measure to build periods from. The value is then 0, and so is
    // the measure.
    Root.TicksPerBeat = 0;
    EXPECT_EQ(ValueAt(480), 0.0f);
    EXPECT_EQ(Algo->GetTicksPerMeasure(), 0);
}

TEST_F(Fourier, AnInactiveObjectKeepsItsValue)
{
    Only(0);
    Algo->SetPatternLength(2);
    ValueAt(480);
    // Switching off makes Compose report csInactive and keep the 0.99938 from the step at 480.
    Algo->SetCompositionMode(TAbstrParameters::cmOff);
    Algo->PreCompose(Env, 0, 960);
    EXPECT_EQ(Algo->Compose(Env, 0), TAbstrParameters::csInactive);
    EXPECT_NEAR(Algo->GetValue(), 0.99938f, 1e-5);
}

// The step's value belongs to the settings the step began with, however
// late it is asked for: a change made after the step (from the form, while
// composing) waits for the next one.
TEST_F(Fourier, AStepsValueKeepsTheSettingsItWasComposedWith)
{
    Only(0);
    Algo->SetPatternLength(2);
    const float atHalf = ValueAt(480);
    EXPECT_NEAR(atHalf, 0.99938f, 1e-5);

    Algo->PreCompose(Env, 0, 3840);
    Algo->Compose(Env, 480);
    // These changes come after Compose at 480, so the value and Map still follow the step's
    // settings: 50 × value + 50 for 0 to 100.
    Algo->SetWeight(0, 0.0f);
    Algo->SetWeight(1, 1.0f);
    Algo->SetPhase(0, 50);
    Algo->SetRatio(3.0f);
    Algo->SetPatternLength(7);
    EXPECT_EQ(Algo->GetValue(), atHalf);
    EXPECT_EQ(MapTo(0, 100), int(50.0 * double(atHalf) + 50.0));

    // The next step hears the new settings: component 1 alone, 7 measures
    // over a ratio of 3.
    Algo->Compose(Env, 480);
    // 7 measures of 960 ticks make 6720. Over the ratio 3, component 1 lasts 2240, and 480 ticks
    // is 480/2240 of that.
    EXPECT_FLOAT_EQ(Algo->GetValue(), float(std::sin(480.0 / 2240.0 * 6.1428)));
}

TEST_F(Fourier, TheBlockHoldsTheFieldsAndTheVariables)
{
    Algo->SetControlVariableSelected(0, true);
    Algo->SetPatternLength(6);
    Algo->SetRatio(2.5f);
    for (int k = 0; k < kComponents; ++k) {
        Algo->SetWeight(k, 0.25f * float(k));
        Algo->SetPhase(k, -10 * k);
    }
    // The layout is: version 402, pattern length, ratio, five weights, five phases, two reserved
    // words written as 0, the variable count 1, then the variable's entry.
    const QByteArray expected = i32(402) + i32(6) + f32(2.5f) + f32(0) + f32(0.25f) + f32(0.5f) + f32(0.75f) +
                                f32(1.0f) + i32(0) + i32(-10) + i32(-20) + i32(-30) + i32(-40) + i32(0) + i32(0) +
                                i32(1) + name("Pitch") + i32(0) + bytes({1, 0});
    EXPECT_EQ(blockOf(*Algo).toHex(), expected.toHex());

    // The reserved words read back as nothing.
    QByteArray stored = expected;
    // Offset 52 skips the version, length and ratio plus 20 bytes each of weights and phases,
    // landing on the two reserved words.
    stored.replace(4 + 4 + 4 + 20 + 20, 8, i32(77) + i32(-1));
    TAlgoParms read(&Factory, kWav0, kFourierFlags);
    load(read, stored);
    EXPECT_EQ(blockOf(read).toHex(), expected.toHex());
    EXPECT_EQ(read.GetRatio(), 2.5f);
    EXPECT_EQ(read.GetPhase(4), -40);
    EXPECT_TRUE(read.GetControlVariableSelected(0));

    // A clone writes the same bytes as its source.
    std::unique_ptr<TAbstrParameters> copy(Algo->Clone());
    EXPECT_EQ(blockOf(*copy).toHex(), expected.toHex());
}

TEST_F(Fourier, ABlockThatCannotMakePeriodsIsRefusedWhole)
{
    const QByteArray good = blockOf(*Algo);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Copies the good block with 4 bytes replaced at the given offset. The offsets are: 0 version,
    // 4 pattern length, 8 ratio, 12 first weight, 20 third weight, 60 variable count.
    auto with = [&good](int offset, const QByteArray& field) {
        QByteArray b = good;
        b.replace(offset, 4, field);
        return b;
    };
    QByteArray otherVersion = with(0, i32(401));
    std::vector<kvblock::TBlockCase> cases = {
        {"ratio 0", with(8, f32(0)), true},
        {"negative ratio", with(8, f32(-1.5f)), true},
        {"ratio not a number", with(8, f32(nan)), true},
        {"infinite ratio", with(8, f32(inf)), true},
        {"pattern length 0", with(4, i32(0)), true},
        {"negative pattern length", with(4, i32(-4)), true},
        {"a weight not a number", with(12 + 8, f32(nan)), true},
        {"an infinite weight", with(12, f32(-inf)), true},
        {"a variable count beyond the bytes", with(60, i32(1000)), true},
        {"another version", otherVersion, false},
    };
    // Cuts at 4, 11, 18 and every 7 bytes after, each short of the full block.
    for (int cut = 4; cut < good.size(); cut += 7)
        cases.push_back({"cut short", good.left(cut), true});
    kvblock::expectBlocksChangeNothing(*Algo, cases);
}

TEST_F(Fourier, StoredExtremesStayWithinTheSum)
{
    // Stores the largest int as pattern length, a ratio of 1e-30, five weights of 1, and phases
    // alternating between the two int extremes.
    QByteArray block = i32(402) + i32(std::numeric_limits<int32_t>::max()) + f32(1e-30f);
    for (int k = 0; k < kComponents; ++k)
        block += f32(1.0f);
    for (int k = 0; k < kComponents; ++k)
        block += i32(k % 2 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max());
    // The three zero words are the two reserved words and a variable count of 0.
    load(*Algo, block + i32(0) + i32(0) + i32(0));
    // The times include 0, negative values and both int extremes. Each value must stay finite and
    // within -1 to 1.
    for (int t : {0, 1, -7, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()}) {
        const float value = ValueAt(t);
        EXPECT_TRUE(std::isfinite(value)) << t;
        EXPECT_LE(std::fabs(value), 1.0f) << t;
    }
}
