// The algorithmic scales: new events, the own variables, the scale changes
// (the four root modes, the beat rule, an empty type list) and the state
// block against bytes written out by hand.
#include <gtest/gtest.h>

#include <memory>

#include "blockbytes.h"
#include "harmonyenv.h"
#include "meiterator.h"
#include "notetrackworld.h"
#include "qtenvironment.h"
#include "themeparms.h"

using namespace kvalgoscales;
using namespace kvblock;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_algoscales"));

// Fixture holding one algorithmic-scales object placed in the note-track world; tests reach it
// through Algo() and drive it with Env.
class Scales : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        // Made once the engine is there, which gives the own variables their
        // indexes.
        AlgoPtr = std::make_unique<TThemeParms>(&Factory, kScalesTypeID, kScalesFlags);
        Place(Algo());
    }
    // A new event over [0, duration) whose scale type 0 is major.
    TThemeEvent& NewEvent(int duration)
    {
        auto* e = static_cast<TThemeEvent*>(Algo().NewTMEvent(0, duration));
        e->ScaleTypes[0].Intervals = {0, 2, 4, 5, 7, 9, 11};
        e->ScaleTypeList = {0};
        return *e;
    }
    // The engine's index for the named variable, used as the key of Env.Draws.
    int Index(const char* name) { return Engine.RegisterVariable(QString::fromLatin1(name)); }
    // Steps of 240 from `from` to before `to`; `strong` tells each step's beat.
    void Run(int from, int to, const std::function<bool(int)>& strong = nullptr)
    {
        // One PreCompose over the whole span, then one Compose every 240 ticks: Run(0, 1200)
        // composes at 0, 240, 480, 720 and 960.
        Algo().PreCompose(Env, from, to);
        for (int time = from; time < to; time += 240) {
            // With no strong function every step is weak.
            Env.Strong = strong && strong(time);
            Algo().Compose(Env, time);
        }
    }

    HarmonyEnv Env;
    TThemeParms& Algo() { return *AlgoPtr; }
    std::unique_ptr<TThemeParms> AlgoPtr;
};

// The bytes of a freshly made event: four integers, an empty type list, one root step of 1, eight
// empty scale types, six shorts and the name.
QByteArray defaultEvent(const char* name)
{
    QByteArray b = i32(0) + i32(960) + i32(0xFFBBBB) + i32(0);
    b += i32(0);                     // ScaleTypeList
    b += i32(1) + QByteArray(1, 1);  // RootSteps [1]
    b += i32(8);
    for (int i = 0; i < 8; ++i)
        b += i16(0) + i16(0) + text("");
    for (int v : {1, 1, 4, 4, 4, 0})
        b += i16(int16_t(v));
    return b + text(name);
}

}  // namespace

TEST_F(Scales, NewEventsAndTheOwnVariables)
{
    auto* e = static_cast<TThemeEvent*>(Algo().NewTMEvent(0, 960));
    EXPECT_EQ(e->Name, QStringLiteral("Scale 1"));
    EXPECT_EQ(e->RootSteps, std::vector<uint8_t>{1});
    EXPECT_EQ(Sink.Dialogs.size(), 1u);
    EXPECT_EQ(Algo().GetVariableCount(), 3);
    EXPECT_EQ(Algo().GetVariableName(2), QStringLiteral("Scale Duration"));
    EXPECT_TRUE(Algo().GetVariableName(3).isEmpty());
}

TEST_F(Scales, TheFourRootModesMoveTheRoot)
{
    struct Case {
        const char* name;
        int16_t mode;
        int16_t start;
        std::vector<uint8_t> steps;
        int position;
        int expected;
    };
    // Each case expects Degrees to hold the start root and then the root after one change; a
    // position that moves nothing repeats the start, e.g. {2, 2}.
    const Case cases[] = {
        {"weighted roots", 0, 2, {0, 4}, 1, 4},
        {"weighted roots, no change", 0, 2, {0, 4}, 0, 2},
        {"weighted cycles", 1, 6, {5}, 0, 3},
        {"algorithmic roots", 2, 1, {1}, 9, 9},
        {"algorithmic cycles", 3, 6, {1}, 5, 3},
        {"algorithmic cycles, position 0 keeps", 3, 6, {1}, 0, 6},
        {"a position outside the steps keeps", 0, 2, {3}, 4, 2},
    };
    for (const Case& c : cases) {
        TThemeEvent& e = NewEvent(1920);
        e.RootMode = c.mode;
        e.StartRoot = c.start;
        e.RootSteps = c.steps;
        // Env is shared by every case, so the degrees of the previous case are cleared.
        Env.Degrees.clear();
        Env.Draws[Index("Scale Root")] = {c.position};
        Run(0, 1200);
        EXPECT_EQ(Env.Degrees, (std::vector<int>{c.start, c.expected})) << c.name;
        // Deleting the event leaves the next case's new event as the only one.
        Algo().DeleteTMEvent(&e);
    }
}

TEST_F(Scales, StrongBeatModeWaitsForAStrongStep)
{
    TThemeEvent& e = NewEvent(4800);
    e.BeatMode = 2;
    e.RootSteps = {5};
    // With BeatMode 2 and only 1440 strong, the root changes once, from 1 to 5.
    Run(0, 2400, [](int time) { return time == 1440; });
    EXPECT_EQ(Env.Degrees, (std::vector<int>{1, 5})) << "changed once, at 1440";
    Env.Degrees.clear();
    Env.Scales.clear();
    // A second pass repeats the run step by step, to see that no second scale is set before the
    // strong step.
    Algo().PreCompose(Env, 0, 4800);
    for (int time = 0; time < 2400; time += 240) {
        Env.Strong = time == 1440;
        Algo().Compose(Env, time);
        if (time == 1200) {
            EXPECT_EQ(Env.Scales.size(), 1u) << "not yet at 1200";
        }
    }
    EXPECT_EQ(Env.Scales.size(), 2u);
}

TEST_F(Scales, AnEmptyTypeListSetsOnlyTheStartScale)
{
    TThemeEvent& e = NewEvent(4800);
    e.ScaleTypeList.clear();
    e.RootSteps = {5};
    Run(0, 3840);
    // With no scale types, only the start scale is set: the major intervals placed from 60.
    EXPECT_EQ(Env.Scales, (std::vector<TPitchList>{{60, 62, 64, 65, 67, 69, 71}}));
    EXPECT_EQ(Env.Degrees, (std::vector<int>{1}));
}

TEST_F(Scales, ADefaultEventBlockMatchesTheBytes)
{
    Algo().NewTMEvent(0, 960);
    // The block is a header of five integers followed by the default event, 145 bytes in all.
    const QByteArray expected = i32(405) + i32(1) + i32(0) + i32(0) + i32(1) + defaultEvent("Scale 1");
    const QByteArray block = blockOf(Algo());
    EXPECT_EQ(block.size(), 145);
    EXPECT_EQ(block.toHex(), expected.toHex());
}

TEST_F(Scales, EmptyRootStepsReadBackAsAFifthAndBadBlocksChangeNothing)
{
    QByteArray event = defaultEvent("E");
    // Bytes 20 to 24 hold the root-step count 1 and its one step; putting a count of 0 there gives
    // an event with no root steps.
    event = event.left(20) + i32(0) + event.mid(25);
    load(Algo(), i32(405) + i32(0) + i32(0) + i32(0) + i32(1) + event);
    std::unique_ptr<TMEIterator> it(Algo().GetTMEventEnumerator());
    const auto* e = static_cast<const TThemeEvent*>(it->First());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->RootSteps, std::vector<uint8_t>{5});

    const QByteArray saved = blockOf(Algo());
    QByteArray tooMany = saved;
    // Offset 45 is 20 header bytes, 16 bytes of the four integers, 4 of the empty type list and 5
    // of the root steps; the scale-type count there becomes 9.
    tooMany.replace(20 + 16 + 4 + 5, 4, i32(9));
    const std::vector<TBlockCase> cases = {
        {"another version", i32(404) + saved.mid(4), false},
        {"truncated", saved.left(saved.size() - 1), true},
        {"nine scale types", tooMany, true},
    };
    for (const TBlockCase& c : cases) {
        if (c.throws)
            EXPECT_THROW(load(Algo(), c.bytes), EStreamError) << c.name;
        else
            load(Algo(), c.bytes);
        EXPECT_EQ(blockOf(Algo()).toHex(), saved.toHex()) << c.name;
    }
}
