// The melodic contours: the cell under a step's place in its event, the
// rows a cell hands out step after step (with the alternation of a second
// row), looping, the float mapping, and the block of version 501 against
// bytes written out by hand, other versions and damaged blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "algoparms.h"
#include "notetrackworld.h"
#include "qtenvironment.h"

using namespace kvblock;
using namespace kvcontours;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_contours"));

// The object with its list reachable, to put it out of time order.
class ScramblingParms : public TAlgoParms {
public:
    using TAlgoParms::TAlgoParms;
    // Reverses the protected event list in place, leaving it out of time order;
    // AnotherVersionOnlyPutsTheEventsInTimeOrder uses this to check that a load restores the
    // order.
    void Reverse() { std::reverse(Events.begin(), Events.end()); }
};

// Fixture: each test gets a fresh ScramblingParms placed in the note-track world, plus the
// engine's index of the Pitch variable.
class Contours : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        // Built anew for every test, so events and loop attributes set by one test never reach the
        // next.
        Algo = std::make_unique<ScramblingParms>(&Factory, kCntr, kContoursFlags);
        Place(*Algo);
        // StepPitch tests this index against the step's controller, and the new-object test
        // compares it with GetPitchVariable.
        Pitch = Engine.FindVariable(QStringLiteral("Pitch"));
    }
    void TearDown() override
    {
        // The object is destroyed before the base TearDown, while the world it was placed in still
        // exists.
        Algo.reset();
        NoteTrackWorld::TearDown();
    }
    // A new contour (the sink answers its modal editor) whose cells are all `cell`.
    TRhythm* Contour(int time, int duration, int16_t cell = kBlankCell, size_t cells = 64)
    {
        // NewTMEvent also opens the event's editor through the sink;
        // ANewContourHasItsDefaultsAndTheBlockItsBytes counts that one dialog.
        auto* c = static_cast<TRhythm*>(Algo->NewTMEvent(time, duration));
        // Replaces the event's 64 default cells with `cells` copies of `cell`; passing 0 gives a
        // contour with no cells at all.
        c->Cells.assign(cells, cell);
        return c;
    }
    // The step at `time`, then the pitch a track starting at 60 is given;
    // -1 when the algorithm took no control.
    int StepPitch(int time)
    {
        // Starts a fresh step and empties the controller table, so a controller left by an earlier
        // step cannot satisfy the check below.
        Env.NewStep();
        Env.Controllers.clear();
        Algo->Compose(Env, time);
        // The algorithm counts as controlling Pitch only if Compose registered this object,
        // compared through its TAbstrAlgoParameters base, as Pitch's controller.
        if (Env.GetController(Pitch) != static_cast<TAbstrAlgoParameters*>(Algo.get()))
            return -1;
        // With a start of 60, the mapped value minus 60 is the contour's offset; cell 0x0C00, for
        // example, maps to 72.
        TVariableProperties v;
        v.VariableIndex = Pitch;
        v.SetStart = 60;
        return Algo->Map(Env, v);
    }
    std::vector<int> Offsets(int steps)
    {
        std::vector<int> out;
        for (int i = 0; i < steps; ++i) {
            // Steps are 120 ticks apart, so every step a caller asks for stays inside the
            // 3840-tick contours used with this helper.
            const int p = StepPitch(120 * i);
            // A -1 from StepPitch passes through unshifted, so an uncontrolled step stays -1 and
            // is not turned into -61.
            out.push_back(p < 0 ? p : p - 60);
        }
        return out;
    }

    // Held as the subclass so tests can call Reverse.
    std::unique_ptr<ScramblingParms> Algo;
    int Pitch = -1;
};

// Each case keeps one 960-tick contour at tick 960 but changes its cell count; the expected
// indices fit offset × cells / 960 rounded down: 14 × 64 / 960 = 0.93 gives 0, 959 × 64 / 960 =
// 63.9 gives 63, and 480 × 3 / 960 = 1.5 gives 1.
TEST_F(Contours, TheStepsPlaceInTheEventChoosesTheCell)
{
    struct Case {
        const char* name;
        int offset;
        int cells;
        int cell;
    };
    const Case cases[] = {
        {"the start", 0, 64, 0},
        {"14 ticks in, less than one cell of 15", 14, 64, 0},
        {"one cell in", 15, 64, 1},
        {"halfway", 480, 64, 32},
        {"the last tick", 959, 64, 63},
        {"halfway in three cells", 480, 3, 1},
    };
    TRhythm* c = Contour(960, 960);
    // One PreCompose covers every case, because the loop changes only the cell vector of the same
    // event.
    Algo->PreCompose(Env, 0, 3840);
    for (const Case& k : cases) {
        // The cells are replaced in place, so pointer `c` stays valid and must remain the current
        // contour.
        c->Cells.assign(size_t(k.cells), kBlankCell);
        Env.NewStep();
        Algo->Compose(Env, 960 + k.offset);
        EXPECT_EQ(Algo->GetCellIndex(), k.cell) << k.name;
        // Progress is the offset over the event's 960 ticks and does not depend on the cell count:
        // 480 ticks in gives 0.5 for both 64 and 3 cells.
        EXPECT_DOUBLE_EQ(Algo->GetProgress(), k.offset / 960.0) << k.name;
        EXPECT_EQ(Algo->GetCurrentContour(), c) << k.name;
    }
}

TEST_F(Contours, ACellsRowsGiveTheOffsetsStepAfterStep)
{
    struct Case {
        const char* name;
        int16_t cell;
        std::vector<int> offsets;
    };
    // The expected offsets fit 24 minus the row in the cell's high byte: 0x0C (12) gives +12 and
    // 0x30 (48) gives -24. For 0x1418, row 20 (+4) alternates with the low byte's row 24 (0). For
    // 0x1814, the values pass through the midpoint 2 on the way between 0 and 4: 2, 0, 2, 4.
    const Case cases[] = {
        {"a new cell keeps the start pitch", kBlankCell, {0, 0, 0, 0}},
        {"row 12 is an octave up", 0x0C00, {12, 12, 12, 12}},
        {"row 48 two octaves down", 0x3000, {-24, -24, -24}},
        {"a secondary row below alternates from the primary", 0x1418, {4, 0, 4, 0, 4}},
        {"a secondary row above passes through the middle", 0x1814, {2, 0, 2, 4, 2, 0, 2, 4}},
        {"equal rows alternate between equal values", 0x1414, {4, 4, 4, 4}},
    };
    for (const Case& k : cases) {
        // Each case adds a single contour over the whole 3840 ticks and deletes it afterwards
        // through ContourAt(0), so every case again sees exactly one event.
        Contour(0, 3840, k.cell);
        Algo->PreCompose(Env, 0, 3840);
        EXPECT_EQ(Offsets(int(k.offsets.size())), k.offsets) << k.name;
        Algo->DeleteTMEvent(Algo->ContourAt(0));
    }
}

// With 0x1814 the first three steps are 2, 0, 2; a second run that carried the alternation on
// would begin with 4 instead.
TEST_F(Contours, EachRunStartsTheAlternationAnew)
{
    Contour(0, 3840, 0x1814);
    for (int run = 0; run < 2; ++run) {
        Algo->PreCompose(Env, 0, 3840);
        EXPECT_EQ(Offsets(3), (std::vector<int>{2, 0, 2})) << "run " << run;
        // PostCompose must also drop the current contour, as the next line checks.
        Algo->PostCompose(Env, 3840);
        EXPECT_EQ(Algo->GetCurrentContour(), nullptr);
    }
}

// With LoopOn 1 the event's own 960 ticks repeat after it: tick 2000 is 80 ticks into the second
// pass, and tick 2900 falls in the third pass, beyond a LoopCount of 2. LoopCount 0 repeats
// endlessly, so tick 38400 lands at the start of a pass. With LoopOn -1 the whole 0..1920 span
// repeats: 2000 maps to 80, which is before the event, and 2900 maps to 980, which is inside it.
TEST_F(Contours, OutsideEveryEventNothingIsControlled)
{
    struct Case {
        const char* name;
        int loopOn, loopCount;
        int time;
        int offset;  // -1: no control
    };
    // One contour of 960 ticks at 960, raising by 12.
    const Case cases[] = {
        {"before the first event", 1, 0, 480, -1},
        {"inside", 0, 0, 1000, 12},
        {"after it, without looping", 0, 0, 2000, -1},
        {"the second pass", 1, 2, 2000, 12},
        {"the third pass of two", 1, 2, 2900, -1},
        {"looping without end", 1, 0, 960 * 40, 12},
        {"looping from tick 0: the gap before the event", -1, 0, 2000, -1},
        {"looping from tick 0: the event again", -1, 0, 2900, 12},
    };
    Contour(960, 960, 0x0C00);
    for (const Case& k : cases) {
        Algo->SetAttributeValue(QStringLiteral("LoopOn"), k.loopOn);
        Algo->SetAttributeValue(QStringLiteral("LoopCount"), k.loopCount);
        // PreCompose runs after every change to the attributes, before the step is composed.
        Algo->PreCompose(Env, 0, 3840);
        const int p = StepPitch(k.time);
        EXPECT_EQ(p < 0 ? -1 : p - 60, k.offset) << k.name;
    }
}

TEST_F(Contours, AContourWithoutCellsControlsNothing)
{
    // Zero cells leave nothing to read, even at a tick inside the event.
    Contour(0, 960, kBlankCell, 0);
    Algo->PreCompose(Env, 0, 960);
    EXPECT_EQ(StepPitch(480), -1);
    EXPECT_EQ(Algo->GetCurrentContour(), nullptr);
}

TEST_F(Contours, AContourDeletedDuringAStepIsNeverReadAgain)
{
    TRhythm* c = Contour(0, 960, 0x0C00);
    Algo->PreCompose(Env, 0, 960);
    Env.NewStep();
    // Composing at tick 0 makes `c` the current contour before it is deleted.
    Algo->Compose(Env, 0);
    Algo->DeleteTMEvent(c);
    EXPECT_EQ(Algo->GetCurrentContour(), nullptr);
    TVariableProperties v;
    v.VariableIndex = Pitch;
    v.SetStart = 60;
    // With its contour gone, Map returns the start value 60 instead of adding the deleted cell's
    // +12.
    EXPECT_EQ(Algo->Map(Env, v), 60);
    EXPECT_EQ(StepPitch(480), -1);
}

TEST_F(Contours, AnInactiveObjectFindsNothing)
{
    Contour(0, 960, 0x0C00);
    // With composition mode off, not even tick 0 inside a contour gives control.
    Algo->SetCompositionMode(TAbstrParameters::cmOff);
    Algo->PreCompose(Env, 0, 960);
    EXPECT_EQ(StepPitch(0), -1);
}

TEST_F(Contours, TheFloatMappingAddsFive)
{
    TVariableProperties v;
    // kvFloatAsField stores the float 60.5 in the integer SetStart field, which fMap reads back
    // and raises to 65.5.
    v.SetStart = kvFloatAsField(60.5f);
    EXPECT_FLOAT_EQ(Algo->fMap(Env, v), 65.5f);
    // Without a step in an event Map answers the start value.
    v.SetStart = 64;
    // No step has been composed in this test, so the integer Map leaves 64 unchanged.
    EXPECT_EQ(Algo->Map(Env, v), 64);
}

TEST_F(Contours, ANewContourHasItsDefaultsAndTheBlockItsBytes)
{
    // A new object loops (LoopOn 1).
    EXPECT_EQ(blockOf(*Algo), i32(501) + i32(1) + i32(0) + i32(0) + i32(0) + i32(0));
    // Six 32-bit words: version, LoopOn, LoopCount, two further words, and an event count of 0.
    EXPECT_EQ(blockOf(*Algo).size(), 24);
    EXPECT_EQ(Algo->GetPitchVariable(), Pitch);
    // Created directly rather than through Contour, so its default cells are kept.
    TRhythm* c = static_cast<TRhythm*>(Algo->NewTMEvent(480, 960));
    EXPECT_EQ(Sink.Dialogs.size(), 1);
    EXPECT_EQ(c->Name, QStringLiteral("Contour"));
    EXPECT_EQ(c->Color, 0x95B8FF);
    EXPECT_EQ(c->Cells, std::vector<int16_t>(64, 0x1800));
    QByteArray cells;
    // Each 0x1800 cell is written low byte first as the two bytes 0x00, 0x18.
    for (int i = 0; i < 64; ++i)
        cells += QByteArray("\x00\x18", 2);
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), -1);
    Algo->SetAttributeValue(QStringLiteral("LoopCount"), 3);
    const QByteArray expected = i32(501) + i32(-1) + i32(3) + i32(0) + i32(0) + i32(1) + i32(480) + i32(960) +
                                i32(0x95B8FF) + i32(0) + i32(0) + text("Contour") + i32(64) + cells;
    EXPECT_EQ(blockOf(*Algo), expected);
    // 188 bytes = 24 for the head + 20 for the event's five words + 12 for the name + 4 for the
    // cell count + 128 for the 64 cells.
    EXPECT_EQ(blockOf(*Algo).size(), 188);
}

TEST_F(Contours, ABlockIsReadAsWrittenAndPutInTimeOrder)
{
    const QByteArray block = i32(501) + i32(1) + i32(2) + i32(7) + i32(0) + i32(2) +
                             // a later event first, three cells
                             i32(1920) + i32(960) + i32(0x123456) + i32(9) + i32(9) + text("Late") + i32(3) +
                             i16(0x0C00) + i16(0x1418) + i16(0x1814) +
                             // an empty name and no cells
                             i32(0) + i32(960) + i32(0xFF) + i32(0) + i32(0) + text("") + i32(0);
    // The block holds LoopOn 1, LoopCount 2, a word 7, a zero word and a count of 2, followed by
    // the later event first.
    load(*Algo, block);
    ASSERT_EQ(Algo->ContourCount(), 2);
    QVariant loopOn, loopCount;
    Algo->GetAttributeValue(QStringLiteral("LoopOn"), loopOn);
    Algo->GetAttributeValue(QStringLiteral("LoopCount"), loopCount);
    EXPECT_EQ(std::vector<int>({loopOn.toInt(), loopCount.toInt()}), std::vector<int>({1, 2}));
    EXPECT_EQ(Algo->GetReserved(), 7);
    const TRhythm* first = Algo->ContourAt(0);
    const TRhythm* second = Algo->ContourAt(1);
    // The event written second, at tick 0, now comes first because loading sorted the events by
    // time.
    EXPECT_EQ(std::vector<int>({first->Time, first->Duration, first->Color}), std::vector<int>({0, 960, 0xFF}));
    // A name stored with length zero reads back as a null QString.
    EXPECT_EQ(first->Name, QString());
    EXPECT_TRUE(first->Cells.empty());
    EXPECT_EQ(std::vector<int>({second->Time, second->Duration, second->Color}),
              std::vector<int>({1920, 960, 0x123456}));
    EXPECT_EQ(second->Name, QStringLiteral("Late"));
    EXPECT_EQ(second->Cells, (std::vector<int16_t>{0x0C00, 0x1418, 0x1814}));

    // Written back in time order, the skipped words as zeros.
    const QByteArray sorted = i32(501) + i32(1) + i32(2) + i32(7) + i32(0) + i32(2) + i32(0) + i32(960) + i32(0xFF) +
                              i32(0) + i32(0) + text("") + i32(0) + i32(1920) + i32(960) + i32(0x123456) + i32(0) +
                              i32(0) + text("Late") + i32(3) + i16(0x0C00) + i16(0x1418) + i16(0x1814);
    EXPECT_EQ(blockOf(*Algo), sorted);

    // The clone has to give the same sorted bytes and keep the same pitch variable.
    std::unique_ptr<TAbstrParameters> copy(Algo->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(blockOf(*copy), sorted);
    EXPECT_EQ(dynamic_cast<TAlgoParms*>(copy.get())->GetPitchVariable(), Pitch);
}

TEST_F(Contours, AnotherVersionOnlyPutsTheEventsInTimeOrder)
{
    // Two contours at ticks 0 and 960; `before` captures their block in time order.
    Contour(0, 960, 0x0C00);
    Contour(960, 960, 0x1418);
    const QByteArray before = blockOf(*Algo);
    Algo->Reverse();
    EXPECT_EQ(Algo->ContourAt(0)->Time, 960);
    for (int32_t version : {500, 400, 502}) {
        // These blocks carry loop words 1 and 1 and no events, yet the output must equal `before`,
        // so for these versions the load changes only the order of the events.
        load(*Algo, i32(version) + i32(1) + i32(1) + i32(0) + i32(0) + i32(0));
        EXPECT_EQ(blockOf(*Algo), before) << version;
    }
}

TEST_F(Contours, ADamagedBlockIsRefusedWhole)
{
    // An existing contour makes any partial change by a refused block show up in the comparison.
    Contour(0, 960, 0x0C00);
    // The head's five words are version, LoopOn, LoopCount and two further words; the event count
    // follows it.
    const QByteArray head = i32(501) + i32(1) + i32(0) + i32(0) + i32(0);
    // The five words that open each event record: time, duration, color and two further words.
    const QByteArray event = i32(0) + i32(960) + i32(0) + i32(0) + i32(0);
    expectBlocksChangeNothing(
        *Algo, {
                   {"no version", QByteArray("\x01", 1), true},
                   {"cut in the head", i32(501) + i32(1), true},
                   {"more events than bytes", head + i32(1000), true},
                   {"a negative count", head + i32(-1), true},
                   {"a name without its zero byte", head + i32(1) + event + i32(0) + i32(0), true},
                   {"a name longer than the block", head + i32(1) + event + i32(99) + "ab", true},
                   {"more cells than bytes", head + i32(1) + event + text("C") + i32(3) + i16(0x0C00), true},
                   {"a negative cell count", head + i32(1) + event + text("C") + i32(-2), true},
               });
}

}  // namespace
