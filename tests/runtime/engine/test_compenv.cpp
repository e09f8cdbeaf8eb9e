// The environment's own state after a reset, its controllers and the step's
// constraint chain, and the mapping of a variable's value through them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "compenv.h"
#include "compositionengine.h"
#include "enginefakes.h"

namespace {

// Each test uses the engine's own environment, reset before the test runs.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Env = static_cast<TCompEnvironment*>(Engine.GetEnvironment());
        Env->Reset();
    }

    // Builds a variable record marked vfJustReset, with the given range, current value, change
    // limit and start value.
    static TVariableProperties Variable(int index, int high, int low, int value, int changeLimit,
                                        int setStart = 0)
    {
        TVariableProperties v;
        v.VariableIndex = index;
        v.Flags = vfJustReset;
        v.High = high;
        v.Low = low;
        v.Value = value;
        v.ChangeLimit = changeLimit;
        v.SetStart = setStart;
        return v;
    }

    TestFactory Factory;
    TCompositionEngine Engine{&Factory};
    TCompEnvironment* Env = nullptr;
};

TEST_F(EnvironmentTest, ResetStartsARunWithoutControllers)
{
    Env->SetTimeStep(240);
    Env->SetTempo(90);
    Env->SetMetricThreshold(0.5f);
    Env->Reset();
    // Reset restores the time step to 60 and the tempo to 0, and clears the metric and key fields,
    // so the beat counts as strong.
    EXPECT_EQ(Env->GetTimeStep(), 60);
    EXPECT_EQ(Env->GetTempo(), 0);
    EXPECT_TRUE(Env->IsStrongBeat());
    EXPECT_EQ(Env->GetKeySignature(), -1);
    const int count = Engine.GetVariableCount();
    // Valid indexes run from 0 to count - 1, and each has no controller after a reset. Outside
    // that range, GetController throws.
    EXPECT_EQ(Env->GetController(count - 1), nullptr);
    EXPECT_THROW(Env->GetController(count), std::out_of_range);
    EXPECT_THROW(Env->GetController(-1), std::out_of_range);
}

TEST_F(EnvironmentTest, StrongBeatFollowsWeightAndThreshold)
{
    Env->SetMetricThreshold(0.5f);
    // A beat is strong once the weight reaches the threshold: 0.2 against 0.5 is weak, and 0.5 is
    // strong.
    Env->SetMetricWeight(0.2f);
    EXPECT_FALSE(Env->IsStrongBeat());
    Env->SetMetricWeight(0.5f);
    EXPECT_TRUE(Env->IsStrongBeat());
    EXPECT_FLOAT_EQ(Env->GetMetricWeight(), 0.5f);
}

TEST_F(EnvironmentTest, SetControllerIgnoresIndexesOutsideTheRegistry)
{
    TestParameters algo;
    const int count = Engine.GetVariableCount();
    // Out-of-range indexes are ignored here without throwing, unlike in GetController.
    Env->SetController(-1, &algo);
    Env->SetController(count, &algo);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(Env->GetController(i), nullptr);
    Env->SetController(2, &algo);
    EXPECT_EQ(Env->GetController(2), &algo);
    Env->SetController(2, nullptr);
    EXPECT_EQ(Env->GetController(2), nullptr);
}

TEST_F(EnvironmentTest, MapVariableWithoutConstraintOrControllerTakesTheStartValue)
{
    TVariableProperties v = Variable(3, 100, 0, 50, 10, 42);
    // With no constraint and no controller, the start value 42 is returned and stored in Value,
    // and the reset bit is cleared.
    EXPECT_EQ(Env->MapVariable(v), 42);
    EXPECT_EQ(v.Value, 42);
    EXPECT_EQ(v.Flags & vfJustReset, 0u);
    EXPECT_EQ(v.PreviousValue, 0);  // only a controller's mapping records it
}

TEST_F(EnvironmentTest, ControllerSeesTheRangeNarrowedByTheChangeLimit)
{
    struct Case {
        const char* name;
        int high, low, value, changeLimit;
        int seenHigh, seenLow;
    };
    // The change limit is a percentage of the range, centred on the value, clipped to the range
    // and truncated. For example, 10% of 100 around 50 gives 40 to 60, and 98 + 10 is clipped to
    // 100. 15% of 10 is 1.5, which truncates to 1, giving 4 to 6. The last range spans 4e9, more
    // than an int holds, and 100% leaves it whole.
    const Case cases[] = {
        {"ten percent", 100, 0, 50, 10, 60, 40},
        {"no change allowed", 100, 0, 50, 0, 50, 50},
        {"near the top", 100, 0, 98, 10, 100, 88},
        {"truncated toward zero", 10, 0, 5, 15, 6, 4},
        {"whole range", 2000000000, -2000000000, 0, 100, 2000000000, -2000000000},
    };
    TestParameters controller;
    int seenHigh = 0, seenLow = 0;
    controller.OnMap = [&](TAbstrCompEnvironment&, TVariableProperties& v) {
        seenHigh = v.High;
        seenLow = v.Low;
        return v.Low;
    };
    Env->SetController(3, &controller);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVariableProperties v = Variable(3, c.high, c.low, c.value, c.changeLimit);
        EXPECT_EQ(Env->MapVariable(v), c.seenLow);
        EXPECT_EQ(seenHigh, c.seenHigh);
        EXPECT_EQ(seenLow, c.seenLow);
        // After the call the record gets back its own range. It keeps the old value in
        // PreviousValue and takes the controller's answer as Value.
        EXPECT_EQ(v.High, c.high);
        EXPECT_EQ(v.Low, c.low);
        EXPECT_EQ(v.PreviousValue, c.value);
        EXPECT_EQ(v.Value, c.seenLow);
        EXPECT_EQ(v.Flags & vfJustReset, 0u);
    }
}

TEST_F(EnvironmentTest, ConstraintsRunInTheOrderAddedBeforeTheController)
{
    std::vector<std::string> calls;
    // Each constraint hands the record on to the next one in the chain. At the end of the chain 99
    // is returned, a nonzero answer that lets the mapping go on to the controller.
    auto passOn = [](TAbstrCompEnvironment& env, TVariableProperties& v) {
        TAbstrAlgoParameters* next = env.GetNextConstraint(v);
        return next ? next->ApplyConstraints(env, v) : 99;
    };
    TestParameters first, second, other, controller;
    first.OnApplyConstraints = [&](TAbstrCompEnvironment& env, TVariableProperties& v) {
        calls.push_back("first");
        v.High = 80;
        return passOn(env, v);
    };
    second.OnApplyConstraints = [&](TAbstrCompEnvironment& env, TVariableProperties& v) {
        calls.push_back("second");
        v.Low = 20;
        return passOn(env, v);
    };
    other.OnApplyConstraints = [&](TAbstrCompEnvironment& env, TVariableProperties& v) {
        calls.push_back("other");
        return passOn(env, v);
    };
    controller.OnMap = [&](TAbstrCompEnvironment&, TVariableProperties& v) {
        calls.push_back("map " + std::to_string(v.High) + " " + std::to_string(v.Low));
        return 33;
    };
    // Only constraints added for variable 3 run, in the order they were added. other is registered
    // for variables 2 and 4 and is never called.
    Env->AddConstraint(2, &other);
    Env->AddConstraint(3, &first);
    Env->AddConstraint(4, &other);
    Env->AddConstraint(3, &second);
    Env->SetController(3, &controller);

    TVariableProperties v = Variable(3, 100, 0, 50, 100);
    EXPECT_EQ(Env->MapVariable(v), 33);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "map 80 20"}));
    // The constraints' narrowing is the record's; the controller's is undone.
    EXPECT_EQ(v.High, 80);
    EXPECT_EQ(v.Low, 20);
    EXPECT_EQ(Env->GetNextConstraint(v), nullptr);  // the chain is at its end

    calls.clear();
    // ClearConstraints removes every constraint, so afterwards only the controller runs, and it
    // sees the full range.
    Env->ClearConstraints();
    v = Variable(3, 100, 0, 50, 100);
    Env->MapVariable(v);
    EXPECT_EQ(calls, (std::vector<std::string>{"map 100 0"}));
}

TEST_F(EnvironmentTest, AConstraintThatAnswersZeroKeepsTheValue)
{
    TestParameters stop, controller;
    int mapped = 0;
    // A zero answer ends the mapping with whatever Value the constraint wrote. The controller is
    // not called, and the reset bit and PreviousValue are left untouched.
    stop.OnApplyConstraints = [](TAbstrCompEnvironment&, TVariableProperties& v) {
        v.Value = 12;
        return 0;
    };
    controller.OnMap = [&](TAbstrCompEnvironment&, TVariableProperties&) { return ++mapped; };
    Env->SetController(3, &controller);
    Env->AddConstraint(3, &stop);
    TVariableProperties v = Variable(3, 100, 0, 50, 10, 42);
    v.PreviousValue = 7;
    EXPECT_EQ(Env->MapVariable(v), 12);
    EXPECT_EQ(mapped, 0);
    EXPECT_NE(v.Flags & vfJustReset, 0u);  // the reset bit stays
    EXPECT_EQ(v.PreviousValue, 7);
}

TEST_F(EnvironmentTest, MapVariableOfAnUnknownVariableRaisesOutOfRange)
{
    // An index equal to the variable count is as unknown as -1.
    TVariableProperties v = Variable(Engine.GetVariableCount(), 100, 0, 50, 10);
    EXPECT_THROW(Env->MapVariable(v), std::out_of_range);
    v.VariableIndex = -1;
    EXPECT_THROW(Env->MapVariable(v), std::out_of_range);
}

TEST_F(EnvironmentTest, FloatMappingNarrowsTheFloatView)
{
    TestParameters controller;
    float seenHigh = 0, seenLow = 0;
    controller.OnFMap = [&](TAbstrCompEnvironment&, TVariableProperties& v) {
        seenHigh = kvFieldAsFloat(v.High);
        seenLow = kvFieldAsFloat(v.Low);
        return 0.25f;
    };
    TVariableProperties v;
    v.VariableIndex = 3;
    // A float variable keeps its values in the integer fields through kvFloatAsField. fMapVariable
    // narrows the range the same way: 10% of range 1.0 around 0.5 gives 0.4 to 0.6.
    v.High = kvFloatAsField(1.0f);
    v.Low = kvFloatAsField(0.0f);
    v.Value = kvFloatAsField(0.5f);
    v.ChangeLimit = kvFloatAsField(10.0f);
    v.SetStart = kvFloatAsField(0.75f);

    TVariableProperties unmapped = v;
    // Without a controller, the start value 0.75 comes back.
    EXPECT_FLOAT_EQ(Env->fMapVariable(unmapped), 0.75f);

    Env->SetController(3, &controller);
    EXPECT_FLOAT_EQ(Env->fMapVariable(v), 0.25f);
    EXPECT_FLOAT_EQ(seenHigh, 0.6f);
    EXPECT_FLOAT_EQ(seenLow, 0.4f);
    EXPECT_FLOAT_EQ(kvFieldAsFloat(v.High), 1.0f);
    EXPECT_FLOAT_EQ(kvFieldAsFloat(v.PreviousValue), 0.5f);
}

TEST_F(EnvironmentTest, AssignCopiesControllersConstraintsAndTimeStep)
{
    TestParameters controller, constraint;
    int applied = 0;
    constraint.OnApplyConstraints = [&](TAbstrCompEnvironment&, TVariableProperties&) {
        ++applied;
        return 99;
    };
    Env->SetTimeStep(120);
    Env->SetController(1, &controller);
    Env->AddConstraint(1, &constraint);

    // A second environment on the same factory and engine. After Assign, its MapVariable runs the
    // copied constraint exactly once.
    TCompEnvironment copy(&Factory, &Engine);
    copy.Reset();
    copy.Assign(*Env);
    EXPECT_EQ(copy.GetTimeStep(), 120);
    EXPECT_EQ(copy.GetController(1), &controller);
    TVariableProperties v = Variable(1, 10, 0, 5, 0);
    copy.MapVariable(v);
    EXPECT_EQ(applied, 1);
}

}  // namespace
