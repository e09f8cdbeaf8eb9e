// The dynamics algorithm: the envelope's level along its curves, the step
// (controller only when there is none, constraint always), Map and the range
// the constraint narrows, the drawing of rising and falling envelopes, and
// the block of version 500 and the older ones.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "algoparms.h"
#include "fakemusicform.h"
#include "notetrackworld.h"
#include "qtenvironment.h"

using namespace kvblock;
using namespace kvdynamics;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_dynamics"));

// Each test gets an algorithm placed in the world, plus the engine's index of the Volume variable.
class Dynamics : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Algo = std::make_unique<TAlgoParms>(&Factory, kDyn0, kDynamicsFlags);
        Place(*Algo);
        Volume = Engine.FindVariable(QStringLiteral("Volume"));
    }
    void TearDown() override
    {
        Algo.reset();
        NoteTrackWorld::TearDown();
    }
    // An envelope added without its editor (the sink answers the modal form).
    TVolumeEnvelope* Envelope(int time, int duration, int start, int end, int curve = crLinear, int type = atRelative)
    {
        // Sets the four fields after NewTMEvent, so the envelope holds them whatever defaults the
        // form left.
        auto* e = static_cast<TVolumeEnvelope*>(Algo->NewTMEvent(time, duration));
        e->StartPercent = int16_t(start);
        e->EndPercent = int16_t(end);
        e->Curve = int16_t(curve);
        e->AdjustmentType = int16_t(type);
        return e;
    }
    void Step(int time)
    {
        Env.NewStep();
        Algo->Compose(Env, time);
    }
    // A base pointer, to compare with what the environment records as controller and constraint.
    TAbstrAlgoParameters* Self() { return Algo.get(); }

    std::unique_ptr<TAlgoParms> Algo;
    int Volume = -1;
};

TEST_F(Dynamics, TheLevelFollowsTheCurveWithoutRescaling)
{
    struct Case {
        const char* name;
        int start, end, curve;
        double p, level;
    };
    // Levels are fractions of 100 percent. The values fit start + (end - start) times f(p), with f
    // = p for linear, 1 - e^(-5p) for exponential and e^(-5(1-p)) for logarithmic. Without
    // rescaling, the logarithmic curve starts at e^-5 rather than 0. Falling from 100 to 20,
    // halfway gives 1.0 - 0.8 * 0.5 = 0.6.
    const Case cases[] = {
        {"linear at a quarter", 0, 100, crLinear, 0.25, 0.25},
        {"linear falling halfway", 100, 20, crLinear, 0.5, 0.6},
        {"exponential halfway", 0, 100, crExponential, 0.5, 1 - std::exp(-2.5)},
        {"exponential at the start", 0, 100, crExponential, 0.0, 0.0},
        {"logarithmic at the start", 0, 100, crLogarithmic, 0.0, std::exp(-5.0)},
        {"logarithmic halfway", 20, 120, crLogarithmic, 0.5, 0.2 + std::exp(-2.5)},
        {"an unknown curve stays at the start", 30, 90, 7, 0.5, 0.3},
    };
    for (const Case& c : cases) {
        TVolumeEnvelope e;
        e.StartPercent = int16_t(c.start);
        e.EndPercent = int16_t(c.end);
        e.Curve = int16_t(c.curve);
        EXPECT_NEAR(kvEnvelopeLevel(e, c.p), c.level, 1e-9) << c.name;
    }
}

TEST_F(Dynamics, AStepInsideAnEnvelopeControlsVolumeAndMapsTheStartValue)
{
    Envelope(0, 3840, 0, 100);
    Algo->PreCompose(Env, 0, 3840);
    // Before any step the factor is 1.
    EXPECT_EQ(Algo->GetFactor(), 1.0);
    Step(960);
    // 960 of 3840 ticks is a quarter, and on a 0 to 100 linear envelope the factor is 0.25 as
    // well.
    EXPECT_DOUBLE_EQ(Algo->GetProgress(), 0.25);
    EXPECT_DOUBLE_EQ(Algo->GetFactor(), 0.25);
    EXPECT_EQ(Env.GetController(Volume), Self());
    EXPECT_EQ(Env.Constraints[Volume], std::vector<TAbstrAlgoParameters*>{Self()});
    TVariableProperties v;
    v.VariableIndex = Volume;
    v.SetStart = 100;
    // Map scales the start value by the factor, 100 * 0.25 = 25, and fMap does the same for a
    // float stored in the field.
    EXPECT_EQ(Algo->Map(Env, v), 25);
    v.SetStart = kvFloatAsField(100.0f);
    EXPECT_FLOAT_EQ(Algo->fMap(Env, v), 25.0f);

    // Past the envelope, with the loop off.
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    // Cleared so only the next step's actions are seen. At 3840 the envelope is over, and with the
    // loop off the step takes neither control nor a constraint.
    Env.Controllers.clear();
    Env.ControllerCalls.clear();
    Step(3840);
    EXPECT_TRUE(Env.ControllerCalls.empty());
    EXPECT_TRUE(Env.Constraints[Volume].empty());
}

TEST_F(Dynamics, ExponentialHalfwayGivesAFactorOfAbout0918)
{
    Envelope(0, 1000, 0, 100, crExponential);
    Algo->PreCompose(Env, 0, 1000);
    Step(500);
    // 1 - e^-2.5 is 1 - 0.082 = 0.918.
    EXPECT_NEAR(Algo->GetFactor(), 0.918, 0.0005);
}

TEST_F(Dynamics, UnderAnotherControllerOnlyTheRangeNarrows)
{
    Envelope(0, 3840, 0, 100);
    Answering other(1);
    // Another controller is already set for Volume, so the step only adds its constraint and makes
    // no controller call.
    Env.Controllers[Volume] = &other;
    Algo->PreCompose(Env, 0, 3840);
    Step(960);
    EXPECT_EQ(Env.GetController(Volume), &other);
    EXPECT_TRUE(Env.ControllerCalls.empty());
    EXPECT_EQ(Env.Constraints[Volume], std::vector<TAbstrAlgoParameters*>{Self()});
}

TEST_F(Dynamics, TheConstraintTakesTheRangeByTheAdjustmentType)
{
    struct Case {
        const char* name;
        int type;
        int chainAnswer;  // -1: no further constraint
        int high, low, answer;
    };
    // The default envelope is linear 0 to 100, so at 960 of 3840 the level is 0.25. Relative
    // places it within the set range 20 to 120: low 20, high 20 + 100 * 0.25 = 45. Absolute places
    // it within 0 to 127: low 0, high 127 * 0.25 = 31.75, cut to 31. With nothing after it the
    // answer is 99, and a chained answer is passed on.
    const Case cases[] = {
        {"relative", atRelative, -1, 45, 20, 99},
        {"absolute", atAbsolute, -1, 31, 0, 99},
        {"the chain's answer is kept", atRelative, 0, 45, 20, 0},
    };
    for (const Case& c : cases) {
        TAlgoParms algo(&Factory, kDyn0, kDynamicsFlags);
        auto* e = static_cast<TVolumeEnvelope*>(algo.NewTMEvent(0, 3840));
        e->AdjustmentType = int16_t(c.type);
        FakeCompEnvironment env;
        algo.PreCompose(env, 0, 3840);
        algo.Compose(env, 960);
        Answering next(c.chainAnswer);
        TVariableProperties v;
        v.VariableIndex = Volume;
        v.Minimum = 0;
        v.Maximum = 127;
        v.SetLow = 20;
        v.SetHigh = 120;
        // The constraint must clear vfJustReset and leave the other bits, 0x5.
        v.Flags = vfJustReset | 0x5;
        env.NewStep();
        // Added for this step only when the case has a chained answer.
        if (c.chainAnswer >= 0)
            env.AddConstraint(Volume, &next);
        EXPECT_EQ(algo.ApplyConstraints(env, v), c.answer) << c.name;
        EXPECT_EQ(v.High, c.high) << c.name;
        EXPECT_EQ(v.Low, c.low) << c.name;
        EXPECT_EQ(v.Flags, 0x5u) << c.name;
    }
}

TEST_F(Dynamics, OutsideEveryEnvelopeTheConstraintLeavesTheRange)
{
    Envelope(960, 960, 0, 100);
    // The envelope starts at 960, so with the loop off a step at 0 falls outside every envelope.
    Algo->PreCompose(Env, 0, 3840);
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    Step(0);
    TVariableProperties v;
    v.High = 90;
    v.Low = 10;
    v.SetHigh = 120;
    EXPECT_EQ(Algo->ApplyConstraints(Env, v), 99);
    EXPECT_EQ(v.High, 90);
    EXPECT_EQ(v.Low, 10);
}

// Records the pen of each level line and the spans of the blocks.
class RecordingForm : public FakeMusicForm {
public:
    // The drawing goes to a real painter on a 400 by 40 image, so the pen can be read back.
    QImage Surface{400, 40, QImage::Format_RGB32};
    QPainter Painter{&Surface};
    std::vector<std::pair<int, QColor>> Lines;  // time, pen colour
    std::vector<int> Heights;
    std::vector<std::pair<int, int>> Blocks;
    void GetTimelineInfo(TTimelineInfo& info) override
    {
        info.Canvas = &Painter;
        // Ten ticks per pixel over 400 pixels covers ticks 0 to 4000.
        info.TicksPerPixel = 10;
        info.Width = 400;
    }
    void DrawVerticalLine(const QRect&, const TMEvent*, int time, int y) override
    {
        Lines.emplace_back(time, Painter.pen().color());
        Heights.push_back(y);
        // Every level line must be drawn with a 2-pixel pen.
        EXPECT_EQ(Painter.pen().width(), 2);
    }
    void DrawEventBlock(const QRect&, const TMEvent*, int from, int to) override { Blocks.emplace_back(from, to); }
};

TEST_F(Dynamics, RisingEnvelopesAreDrawnRedAndFallingOnesBlue)
{
    Envelope(0, 100, 0, 100);
    Envelope(200, 80, 100, 20);
    Envelope(4000, 100, 0, 100);  // past the range
    RecordingForm view;
    QRect row(0, 0, 400, 40);
    const QPen before = view.Painter.pen();
    Algo->Display(view, TDataDisplayInfo(), row, 0, 1000);
    const QColor red(255, 0, 0), blue(0, 0, 255);
    // Lines fall every 20 ticks from each envelope's start and stop before its end: 0 to 80 for
    // the first, and 200 to 260 for the 80-tick second. The envelope at 4000 lies past the drawn
    // range of 0 to 1000 and leaves nothing.
    const std::vector<std::pair<int, QColor>> lines = {{0, red},    {20, red},   {40, red},   {60, red},
                                                       {80, red},   {200, blue}, {220, blue}, {240, blue},
                                                       {260, blue}};
    EXPECT_EQ(view.Lines, lines);
    // Row bottom 39, height 39 - 0 - 1 - 5 = 33: level 0 at 39, level 0.8 at 12.
    EXPECT_EQ(view.Heights.front(), 39);
    // Index 4 is tick 80 of the rising envelope, level 0.8, and index 5 starts the falling one at
    // level 1.
    EXPECT_EQ(view.Heights[4], int(std::trunc(39 - 0.8 * 33)));
    EXPECT_EQ(view.Heights[5], int(std::trunc(39 - 1.0 * 33)));
    // Each block spans from its first line to its last, not to the envelope's end.
    EXPECT_EQ(view.Blocks, (std::vector<std::pair<int, int>>{{0, 80}, {200, 260}}));
    // Display must leave the painter's pen as it found it.
    EXPECT_EQ(view.Painter.pen(), before);
}

TEST_F(Dynamics, TheBlockIsVersion500With20BytesAnEnvelope)
{
    Envelope(960, 1920, 10, 90, crLogarithmic, atAbsolute);
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), -1);
    Algo->SetAttributeValue(QStringLiteral("LoopCount"), 4);
    // A 16-byte header holds the version, the 16-bit loop on and loop count, a 32-bit 0 and the
    // envelope count. Each envelope then takes 20 bytes: time, duration, start, end, curve,
    // adjustment type and a 32-bit 0.
    const QByteArray expected = i32(500) + i16(-1) + i16(4) + i32(0) + i32(1) + i32(960) + i32(1920) + i16(10) +
                                i16(90) + i16(3) + i16(1) + i32(0);
    EXPECT_EQ(expected.size(), 36);
    // Compared as hex, so a failure shows the bytes.
    EXPECT_EQ(blockOf(*Algo).toHex(), expected.toHex());

    TAlgoParms read(&Factory, kDyn0, kDynamicsFlags);
    load(read, expected);
    EXPECT_EQ(blockOf(read).toHex(), expected.toHex());
    std::unique_ptr<TAbstrParameters> copy(Algo->Clone());
    EXPECT_EQ(blockOf(*copy).toHex(), expected.toHex());
    // The clone also keeps the algorithm's volume variable.
    EXPECT_EQ(dynamic_cast<TAlgoParms&>(*copy).GetVolumeVariable(), Algo->GetVolumeVariable());
}

TEST_F(Dynamics, OlderBlocksHaveNoLoopFieldsAndBelow400NothingChanges)
{
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    Algo->SetAttributeValue(QStringLiteral("LoopCount"), 2);
    Envelope(0, 10, 0, 100);
    const QByteArray envelope = i32(480) + i32(960) + i16(100) + i16(0) + i16(2) + i16(0) + i32(0);
    // 400, 499 and 600 are all read in the older layout, with the count straight after the
    // version. They write back as 500 with loop on 0 and loop count 2, set before the load, since
    // these blocks carry no loop fields. Their one envelope replaces the one made above.
    for (int version : {400, 499, 600}) {
        load(*Algo, i32(version) + i32(1) + envelope);
        EXPECT_EQ(blockOf(*Algo).toHex(), (i32(500) + i16(0) + i16(2) + i32(0) + i32(1) + envelope).toHex())
            << version;
    }
    // A block below 400, an empty one, a short one or one that claims too many envelopes leaves
    // the algorithm as it was.
    const QByteArray head = i32(500) + i16(1) + i16(0) + i32(0);
    expectBlocksChangeNothing(*Algo, {
        {"version 399", i32(399) + i32(1) + envelope, false},
        {"empty", QByteArray(), true},
        {"a count past the end", head + i32(2) + envelope, true},
        {"an envelope of 16 bytes", head + i32(1) + envelope.left(16), true},
        {"a version-400 count past the end", i32(400) + i32(3) + envelope, true},
    });
}

TEST_F(Dynamics, DeletingTakesOnlyItsOwnEnvelopes)
{
    TMEvent* first = Envelope(0, 10, 0, 100);
    Envelope(10, 10, 0, 100);
    TVolumeEnvelope stranger;
    // An envelope the algorithm does not hold is ignored.
    Algo->DeleteTMEvent(&stranger);
    EXPECT_EQ(Algo->EnvelopeCount(), 2);
    Algo->DeleteTMEvent(first);
    EXPECT_EQ(Algo->EnvelopeCount(), 1);
    // Only the first envelope went; the one at 10 remains.
    EXPECT_EQ(Algo->EnvelopeAt(0)->Time, 10);
}

}  // namespace
