/*
 * Tests of the parameter base that every kind of object builds on: its seeded random numbers, the
 * composition mode and state with the signals they send to the owning object, attributes read and
 * written by name, the variable records, saving, and the instrument and editor form it owns. Each
 * test builds a Probe, which only opens the protected fields, so a test can set a field directly,
 * call a public method and read the fields back. Fake owners, filers and instruments record what
 * the object told them. The test that touches the static factory puts the old one back at its end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <ctime>
#include <memory>

#include "abstrfactory.h"
#include "fakecompenv.h"
#include "fakefiler.h"
#include "fakeinstrument.h"
#include "fakemusicobject.h"
#include "kvparameters.h"
#include "typeid.h"

namespace {

// Every Probe reports this type id, which the save test expects to find as the 'TEST' chunk.
constexpr int kTestType = kvTypeId("TEST");

// Opens the protected members to the tests.
class Probe : public TKVParameters {
public:
    // No factory is passed, so building a Probe leaves the static factory as it is (see
    // FirstFactoryIsKept).
    explicit Probe(int flags = 0) : TKVParameters(nullptr, kTestType, flags) {}
    using TKVParameters::CompTime;
    using TKVParameters::CompositionMode;
    using TKVParameters::CompositionState;
    using TKVParameters::EditorForm;
    using TKVParameters::LastSeed;
    using TKVParameters::LoopCount;
    using TKVParameters::LoopOn;
    using TKVParameters::ModeChanged;
    using TKVParameters::PitchMap;
    using TKVParameters::RandomState;
    using TKVParameters::SeedValue;
    using TKVParameters::Variables;
};

// A kind with a state block of its own.
class StatefulProbe : public Probe {
public:
    // Hands back a new three-byte block, so Save has a state to wrap in a DATA chunk.
    int SaveToStream(unsigned char** buffer, int) const override
    {
        *buffer = new unsigned char[3]{0x01, 0x02, 0x03};
        return 3;
    }
};

// The time in whole seconds, cut to 32 bits, the width LastSeed is compared at.
int32_t nowSeconds()
{
    return int32_t(std::time(nullptr));
}

}  // namespace

// Each state is (previous * 205 + 29573) mod 139968, starting from the seed: seed 1 gives 29778,
// and 29778 * 205 + 29573 = 6134063 leaves 115439. In the wrapped case the remainder -9211 becomes
// state 9211, so a negative result loses its sign.
TEST(KVParameters, RandomStatesForFixedSeeds)
{
    struct Case {
        const char* name;
        long seed;
        int32_t states[3];
    };
    const Case cases[] = {
        {"seed 1", 1, {29778, 115439, 39976}},
        // 1040000000 * 205 wraps to -1548364800; + 29573 leaves remainder -9211.
        {"clock-like seed wraps", 1040000000, {9211, 98244, 14201}},
        {"seed 0", 0, {29573, 73414, 102867}},
    };
    for (const Case& c : cases) {
        // A fresh object per case, so no state carries over between seeds.
        Probe p;
        p.KVRandomSeed(c.seed);
        for (int i = 0; i < 3; ++i) {
            p.KVRandom();
            EXPECT_EQ(p.RandomState, c.states[i]) << c.name << " draw " << i;
        }
    }
}

// Without an argument KVRandom returns the new state divided by 139968, a fraction in [0, 1).
TEST(KVParameters, RandomFractionIsStateOverModulus)
{
    Probe p;
    p.KVRandomSeed(1);
    EXPECT_DOUBLE_EQ(p.KVRandom(), 29778.0 / 139968.0);
    EXPECT_DOUBLE_EQ(p.KVRandom(), 115439.0 / 139968.0);
}

// KVRandom(n) draws once and returns state * (n + 1) / 139968 in 32-bit arithmetic, truncated
// toward zero: 29778 * 25 = 744450, and 744450 / 139968 = 5.3 gives 5. In the wrapped case
// -1317137518 / 139968 = -9410.3 gives -9410. With n + 1 = 2^31 the product is 0 because 29778 is
// even.
TEST(KVParameters, RandomIntegerFromSeedOne)
{
    struct Case {
        const char* name;
        int n;
        int expected;
    };
    const Case cases[] = {
        {"0..24", 24, 5},    // 29778 * 25 / 139968
        {"0..99", 99, 21},   // 29778 * 100 / 139968
        {"0..0", 0, 0},
        {"n + 1 wraps to 0", -1, 0},
        {"n + 1 = 2^31: product wraps to 0", 2147483647, 0},
        {"beyond 15341 the product wraps", 100000, -9410},  // 29778 * 100001 wraps to -1317137518
    };
    for (const Case& c : cases) {
        Probe p;
        p.KVRandomSeed(1);
        EXPECT_EQ(p.KVRandom(c.n), c.expected) << c.name;
        // The state check shows the integer form uses exactly one draw, like the fraction form.
        EXPECT_EQ(p.RandomState, 29778) << c.name << ": one draw";
    }
}

// A positive SeedValue seeds every PreCompose and is recorded in LastSeed, so two runs give the
// same draws.
TEST(KVParameters, PreComposeWithFixedSeedRepeatsTheSequence)
{
    Probe p;
    FakeCompEnvironment env;
    p.SeedValue = 7;
    std::vector<double> runs[2];
    for (auto& run : runs) {
        EXPECT_EQ(p.PreCompose(env, 0, 1920), TAbstrParameters::csActive);
        EXPECT_EQ(p.LastSeed, 7);
        for (int i = 0; i < 4; ++i)
            run.push_back(p.KVRandom());
    }
    EXPECT_EQ(runs[0], runs[1]);
    // The first draw after seeding with 7 is (7 * 205 + 29573) / 139968 = 31008 / 139968.
    EXPECT_DOUBLE_EQ(runs[0][0], (7 * 205 + 29573) / 139968.0);
}

// Zero and negative seeds both fall back to the clock. The clock is read before and after the
// call, since the call may cross a second.
TEST(KVParameters, PreComposeWithoutPositiveSeedUsesTheClock)
{
    for (int32_t seed : {0, -5}) {
        Probe p;
        FakeCompEnvironment env;
        p.SeedValue = seed;
        const int32_t before = nowSeconds();
        p.PreCompose(env, 0, 0);
        const int32_t after = nowSeconds();
        EXPECT_GE(p.LastSeed, before) << "SeedValue " << seed;
        EXPECT_LE(p.LastSeed, after) << "SeedValue " << seed;
        // The clock seed becomes the state itself, without a draw.
        EXPECT_EQ(p.RandomState, p.LastSeed) << "SeedValue " << seed;
        EXPECT_EQ(p.SeedValue, seed) << "the attribute keeps its value";
    }
}

// PreCompose answers csInactive only in cmOff; merge is active, like replace.
TEST(KVParameters, PreComposeDerivesTheStateFromTheMode)
{
    Probe p;
    FakeCompEnvironment env;
    p.SetCompositionMode(TAbstrParameters::cmOff);
    EXPECT_EQ(p.PreCompose(env, 0, 0), TAbstrParameters::csInactive);
    p.SetCompositionMode(TAbstrParameters::cmMerge);
    EXPECT_EQ(p.PreCompose(env, 0, 0), TAbstrParameters::csActive);
}

// Each case starts from a known mode, applies one SetCompositionMode and checks the returned mode,
// the stored mode and state, and the values of the owner's amoModeChanged signals (replace 1,
// merge 2, arrange 3, off 4). cmCycle steps replace, merge, arrange, off and back, passing over
// modes the flags refuse. The owner hears the final mode once for every step taken, so skipping
// merge gives {3, 3} and refusing all three gives four 1s. An explicitly refused mode keeps the
// current one, and a value above 4 becomes replace.
TEST(KVParameters, CompositionModeCyclesAndTellsTheOwner)
{
    using P = TAbstrParameters;
    struct Case {
        const char* name;
        int flags;
        P::CompMode start;
        P::CompMode arg;
        P::CompMode mode;
        P::CompState state;
        std::vector<int> told;  // modes the owner heard, in order
    };
    // Refuses merge, arrange and off, which leaves only replace.
    const int all = obfNoMergeMode | obfNoArrangeMode | obfNoIgnoreMode;
    const Case cases[] = {
        {"cycle replace to merge", 0, P::cmReplace, P::cmCycle, P::cmMerge, P::csActive, {2}},
        {"cycle merge to arrange", 0, P::cmMerge, P::cmCycle, P::cmArrange, P::csActive, {3}},
        {"cycle arrange to off", 0, P::cmArrange, P::cmCycle, P::cmOff, P::csInactive, {4}},
        {"cycle off to replace", 0, P::cmOff, P::cmCycle, P::cmReplace, P::csActive, {1}},
        {"cycle skips refused merge", obfNoMergeMode, P::cmReplace, P::cmCycle, P::cmArrange,
         P::csActive, {3, 3}},
        {"cycle skips refused off", obfNoIgnoreMode, P::cmArrange, P::cmCycle, P::cmReplace,
         P::csActive, {1, 1}},
        {"all refused returns to replace", all, P::cmReplace, P::cmCycle, P::cmReplace,
         P::csActive, {1, 1, 1, 1}},
        {"refused merge keeps the mode", obfNoMergeMode, P::cmReplace, P::cmMerge, P::cmReplace,
         P::csActive, {1}},
        {"refused off keeps the mode", obfNoIgnoreMode, P::cmArrange, P::cmOff, P::cmArrange,
         P::csActive, {3}},
        {"off", 0, P::cmReplace, P::cmOff, P::cmOff, P::csInactive, {4}},
        {"arrange", 0, P::cmOff, P::cmArrange, P::cmArrange, P::csActive, {3}},
        {"replace", all, P::cmOff, P::cmReplace, P::cmReplace, P::csActive, {1}},
        {"value above 4", 0, P::cmOff, P::CompMode(9), P::cmReplace, P::csActive, {1}},
    };
    for (const Case& c : cases) {
        Probe obj(c.flags);
        obj.CompositionMode = c.start;
        // Fields are set directly, so the object starts in the given mode, with the state that
        // mode implies, without calling the setter.
        obj.CompositionState = c.start == P::cmOff ? P::csInactive : P::csActive;
        // The fake owner wraps the object and records every signal it is sent; SetOwner links back
        // so the object can reach it.
        FakeMusicObject owner(&obj);
        obj.SetOwner(&owner);
        EXPECT_EQ(obj.SetCompositionMode(c.arg), c.mode) << c.name;
        EXPECT_EQ(obj.GetCompositionMode(), c.mode) << c.name;
        EXPECT_EQ(obj.GetCompositionState(), c.state) << c.name;
        std::vector<int> told;
        for (const auto& s : owner.Signals) {
            EXPECT_EQ(s.Event, TAMOCodes::amoModeChanged) << c.name;
            told.push_back(s.Value);
        }
        EXPECT_EQ(told, c.told) << c.name;
    }
}

// In cmOff a request to become active is dropped entirely: the state stays inactive, no
// composition time is set and the owner hears nothing.
TEST(KVParameters, CompositionStateIsLockedInOff)
{
    Probe p;
    FakeMusicObject owner(&p);
    // The mode is set before the owner is attached, so the signal from setting it is not recorded.
    p.SetCompositionMode(TAbstrParameters::cmOff);
    p.SetOwner(&owner);
    p.SetCompositionState(TAbstrParameters::csActive, 480);
    EXPECT_EQ(p.GetCompositionState(), TAbstrParameters::csInactive);
    EXPECT_EQ(p.GetCompTime(), 0);
    EXPECT_TRUE(owner.Signals.empty());
}

// Only a change to active records the time and passes amoCompTimeChanged with that time to the
// owner. Going inactive, or repeating the current state, leaves the time alone.
TEST(KVParameters, BecomingActiveSetsTheCompositionTime)
{
    Probe p;
    FakeMusicObject owner(&p);
    p.SetOwner(&owner);
    p.SetCompositionState(TAbstrParameters::csInactive, 100);
    EXPECT_EQ(p.GetCompTime(), 0) << "becoming inactive leaves the time";
    p.SetCompositionState(TAbstrParameters::csActive, 480);
    EXPECT_EQ(p.GetCompTime(), 480);
    ASSERT_EQ(owner.Signals.size(), 1u);
    EXPECT_EQ(owner.Signals[0].Event, TAMOCodes::amoCompTimeChanged);
    EXPECT_EQ(owner.Signals[0].Value, 480);
    p.SetCompositionState(TAbstrParameters::csActive, 960);
    EXPECT_EQ(p.GetCompTime(), 480) << "an unchanged state does nothing";
}

// Signal returns 0 only when a time signal carries the time already stored, which ends the walk.
// Any other code, known or not, returns 1.
TEST(KVParameters, SignalCodes)
{
    using A = TAMOCodes;
    struct Case {
        const char* name;
        A::AMOEvent event;
        int value;
        int result;
    };
    const Case cases[] = {
        {"time unchanged stops the walk", A::amoCompTimeChanged, 240, 0},
        {"time changed", A::amoCompTimeChanged, 480, 1},
        {"mode changed", A::amoModeChanged, 0, 1},
        {"save seeds", A::amoSaveSeeds, 0, 1},
        {"unknown code", A::amoReserved, 0, 1},
    };
    for (const Case& c : cases) {
        Probe p;
        p.SetCompTime(240);
        p.LastSeed = 1234;
        EXPECT_EQ(p.Signal(c.event, c.value), c.result) << c.name;
    }

    // With an owner attached, a new time is stored and passed on once, and a mode signal raises
    // ModeChanged. amoSaveSeeds copies LastSeed into SeedValue, and amoClearSeeds sets SeedValue
    // to 0.
    Probe p;
    FakeMusicObject owner(&p);
    p.SetOwner(&owner);
    p.Signal(A::amoCompTimeChanged, 960);
    EXPECT_EQ(p.GetCompTime(), 960);
    EXPECT_EQ(owner.CountSignals(A::amoCompTimeChanged), 1);
    p.Signal(A::amoModeChanged, 2);
    EXPECT_TRUE(p.ModeChanged);
    p.LastSeed = 4321;
    p.Signal(A::amoSaveSeeds, 0);
    EXPECT_EQ(p.SeedValue, 4321);
    p.Signal(A::amoClearSeeds, 0);
    EXPECT_EQ(p.SeedValue, 0);
    // Only a positive LastSeed is saved, so -3 leaves SeedValue at 0.
    p.LastSeed = -3;
    p.Signal(A::amoSaveSeeds, 0);
    EXPECT_EQ(p.SeedValue, 0) << "a non-positive last seed is not saved";
}

// Names match in any letter case; LoopOn and LoopCount come back as 16-bit shorts and SeedValue as
// an int.
TEST(KVParameters, AttributesByNameInAnyCase)
{
    struct Case {
        const char* name;
        int type;
        int value;
    };
    const Case cases[] = {
        {"loopon", QMetaType::Short, -1},
        {"LOOPCOUNT", QMetaType::Short, 3},
        {"seedValue", QMetaType::Int, 70000},
    };
    for (const Case& c : cases) {
        Probe p;
        p.SetAttributeValue(c.name, QVariant(c.value));
        QVariant v;
        p.GetAttributeValue(c.name, v);
        EXPECT_EQ(v.typeId(), c.type) << c.name;
        EXPECT_EQ(v.toInt(), c.value) << c.name;
    }
    Probe p;
    EXPECT_EQ(p.LoopOn, 1);
    p.SetAttributeValue("LoopOn", 0);
    EXPECT_EQ(p.LoopOn, 0);
    // 70000 cut to 16 bits is 4464.
    p.SetAttributeValue("LoopCount", 70000);  // converted to 16 bits
    EXPECT_EQ(p.LoopCount, int16_t(70000));

    // A write to LastSeed is ignored; the attribute can only be read.
    p.LastSeed = 99;
    p.SetAttributeValue("LastSeed", 5);
    QVariant last;
    p.GetAttributeValue("lastseed", last);
    EXPECT_EQ(last.toInt(), 99) << "LastSeed is read only";

    // An unknown name gets a nonzero answer and leaves the variant as it was; a known name answers
    // 0.
    QVariant untouched("keep");
    EXPECT_NE(p.GetAttributeValue("NoSuchAttribute", untouched), 0)
        << "an unknown name lets a container go on asking its children";
    EXPECT_EQ(untouched.toString(), "keep");
    EXPECT_EQ(p.GetAttributeValue("LoopOn", untouched), 0) << "an answered name stops the search";
    EXPECT_NE(p.SetAttributeValue("NoSuchAttribute", 1), 0);
}

namespace {

// Low 0, high 100, step 1, minimum 0.
TVariablePropertiesEx makeRecord(int index, int step = 1, uint32_t flags = 0)
{
    // Maximum 127, start 50 and change limit 10 are the values the tests below trace from.
    TVariablePropertiesEx v;
    v.VariableIndex = index;
    v.Flags = flags;
    v.Maximum = 127;
    v.DefaultHigh = 100;
    v.DefaultLow = 0;
    v.DefaultStart = 50;
    v.DefaultChangeLimit = 10;
    v.Step = step;
    return v;
}

}  // namespace

// amoRandomizeStart redraws only the change limit and the start, and only in cmReplace. With span
// high - low = 100, the change limit is 0.2127 * 100 = 21 and the start is low + 0.8247 * span =
// 82, both truncated. A reversed span (high 0, low 100) gives a start of 100 - 82.47 = 17, while
// the change limit stays 21, so the change limit uses the span's size. A step of 0 or below
// behaves as 1.
TEST(KVParameters, SmallRandomizeOnlyInReplace)
{
    // Seed 1 draws 29778/139968 (0.2127...) then 115439/139968 (0.8247...).
    struct Case {
        const char* name;
        TAbstrParameters::CompMode mode;
        int step, high, low;
        int changeLimit, start;
    };
    const Case cases[] = {
        {"replace", TAbstrParameters::cmReplace, 1, 100, 0, 21, 82},
        {"step 0 is taken as 1", TAbstrParameters::cmReplace, 0, 100, 0, 21, 82},
        {"negative step is taken as 1", TAbstrParameters::cmReplace, -4, 100, 0, 21, 82},
        {"negative span", TAbstrParameters::cmReplace, 1, 0, 100, 21, 17},  // 100 - 82.47
        {"merge changes nothing", TAbstrParameters::cmMerge, 1, 100, 0, 10, 50},
        {"off changes nothing", TAbstrParameters::cmOff, 1, 100, 0, 10, 50},
    };
    for (const Case& c : cases) {
        Probe p;
        TVariablePropertiesEx v = makeRecord(3, c.step);
        v.DefaultHigh = c.high;
        v.DefaultLow = c.low;
        p.Variables.push_back(&v);
        p.SetCompositionMode(c.mode);
        // Seeding last fixes the two draws the expected values are traced from.
        p.KVRandomSeed(1);
        p.Signal(TAMOCodes::amoRandomizeStart, 0);
        EXPECT_EQ(v.DefaultChangeLimit, c.changeLimit) << c.name;
        EXPECT_EQ(v.DefaultStart, c.start) << c.name;
        EXPECT_EQ(v.DefaultHigh, c.high) << c.name;
        EXPECT_EQ(v.Value, 0) << c.name << ": only the defaults change";
    }
}

// amoRandomizeRange draws four times per record. The change limit and start are drawn as in the
// small form, then the high between the new start and the old high, then the low between the old
// low and the new start. The last state 106509 is 39976 * 205 + 29573 = 8224653, less 58 * 139968.
TEST(KVParameters, BigRandomizeDrawsFourTimesPerRecord)
{
    Probe p;
    TVariablePropertiesEx v = makeRecord(3);
    p.Variables.push_back(&v);
    p.KVRandomSeed(1);
    p.Signal(TAMOCodes::amoRandomizeRange, 0);
    // Draws 0.2127, 0.8247, 39976/139968 = 0.2856, 106509/139968 = 0.7609.
    EXPECT_EQ(v.DefaultChangeLimit, 21);
    EXPECT_EQ(v.DefaultStart, 82);
    EXPECT_EQ(v.DefaultHigh, 87);  // 0.2856 * (100 - 82) + 82
    EXPECT_EQ(v.DefaultLow, 62);   // 0.7609 * (82 - 0) + 0
    EXPECT_EQ(p.RandomState, 106509);

    // In cmMerge, BigRandomize leaves every default as it was.
    Probe merge;
    TVariablePropertiesEx w = makeRecord(3);
    merge.Variables.push_back(&w);
    merge.SetCompositionMode(TAbstrParameters::cmMerge);
    merge.BigRandomize();
    EXPECT_EQ(w.DefaultHigh, 100);
    EXPECT_EQ(w.DefaultStart, 50);
}

// The copy handed out gets bit 0x10000000 for psChord and 0x20000000 for psScale, and only when
// the record is a pitch variable. psAll and psChordOrScale add no bit.
TEST(KVParameters, GetVariableValueAddsPitchMapBits)
{
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t pitchMap;
        uint32_t expected;
    };
    const uint32_t pitch = vfPitchVariable | 0x5;
    const Case cases[] = {
        {"pitch, chord", pitch, psChord, pitch | 0x10000000u},
        {"pitch, scale", pitch, psScale, pitch | 0x20000000u},
        {"pitch, all", pitch, psAll, pitch},
        {"pitch, chord or scale", pitch, psChordOrScale, pitch},
        {"not a pitch, chord", 0x5, psChord, 0x5},
    };
    for (const Case& c : cases) {
        Probe p;
        TVariablePropertiesEx v = makeRecord(7, 1, c.flags);
        p.Variables.push_back(&v);
        p.PitchMap = c.pitchMap;
        TVariableProperties out;
        ASSERT_TRUE(p.GetVariableValue(out, 7)) << c.name;
        EXPECT_EQ(out.Flags, c.expected) << c.name;
        EXPECT_EQ(v.Flags, c.flags) << c.name << ": the object's record is unchanged";
        EXPECT_EQ(out.Maximum, 127) << c.name;
    }
    // An index with no record answers false and leaves the output untouched.
    Probe p;
    TVariableProperties out;
    out.Value = 42;
    EXPECT_FALSE(p.GetVariableValue(out, 7));
    EXPECT_EQ(out.Value, 42);
}

// FindVariable and VariableExists look records up by VariableIndex, not by their position in the
// list.
TEST(KVParameters, VariableOperations)
{
    Probe p;
    TVariablePropertiesEx a = makeRecord(4);
    TVariablePropertiesEx b = makeRecord(9);
    p.Variables = {&a, &b};
    EXPECT_EQ(p.FindVariable(9), &b);
    EXPECT_EQ(p.FindVariable(5), nullptr);
    EXPECT_TRUE(p.VariableExists(4));
    EXPECT_FALSE(p.VariableExists(5));

    // InitCompUseParms gives every record this object as owner and marks it vfJustReset. It fills
    // the user and working values from the defaults, with PreviousValue equal to the start.
    p.InitCompUseParms();
    for (TVariablePropertiesEx* v : {&a, &b}) {
        EXPECT_EQ(v->Owner, static_cast<TAbstrParameters*>(&p));
        EXPECT_EQ(v->Flags, vfJustReset);
        EXPECT_EQ(v->SetHigh, 100);
        EXPECT_EQ(v->High, 100);
        EXPECT_EQ(v->Value, 50);
        EXPECT_EQ(v->PreviousValue, 50);
        EXPECT_EQ(v->ChangeLimit, 10);
    }

    TVariableProperties user;
    user.SetHigh = 90;
    user.SetLow = 10;
    user.SetStart = 30;
    user.SetChangeLimit = 5;
    user.Flags = 0x123;
    user.Value = 77;
    // SetVariableValue takes the caller's Set values into the working ones, the start going into
    // both Value and PreviousValue, but leaves Flags alone. An unknown index answers false.
    EXPECT_TRUE(p.SetVariableValue(user, 9));
    EXPECT_EQ(b.High, 90);
    EXPECT_EQ(b.Low, 10);
    EXPECT_EQ(b.Value, 30);
    EXPECT_EQ(b.PreviousValue, 30);
    EXPECT_EQ(b.ChangeLimit, 5);
    EXPECT_EQ(b.Flags, vfJustReset) << "flags are not taken over";
    EXPECT_FALSE(p.SetVariableValue(user, 5));

    b.Flags = 0;
    b.Value = 44;
    // ResetVariable restores the defaults and marks the record just reset, while PreviousValue
    // keeps the value it had before (44).
    EXPECT_TRUE(p.ResetVariable(9));
    EXPECT_EQ(b.Flags, vfJustReset);
    EXPECT_EQ(b.SetHigh, 100);
    EXPECT_EQ(b.SetStart, 50);
    EXPECT_EQ(b.PreviousValue, 44);
    EXPECT_EQ(b.Value, 50);
    EXPECT_EQ(b.Low, 0);
    EXPECT_FALSE(p.ResetVariable(5));
}

// Save opens a chunk named by the type id. When SaveToStream yields bytes, they go in a DATA chunk
// nested inside it, and the log's numbers pair each end with its begin.
TEST(KVParameters, SaveWritesTheTypeChunkAndAnyStateBlock)
{
    struct Case {
        const char* name;
        std::unique_ptr<Probe> object;
        QStringList log;
        QByteArray bytes;
    };
    Case cases[2] = {
        {"no state: empty chunk", std::make_unique<Probe>(), {"begin 'TEST' -> 0", "end 0"}, {}},
        {"state block in a DATA chunk", std::make_unique<StatefulProbe>(),
         {"begin 'TEST' -> 0", "begin 'DATA' -> 1", "write 3", "end 1", "end 0"},
         QByteArray("\x01\x02\x03", 3)},
    };
    for (const Case& c : cases) {
        RecordingFiler filer;
        c.object->Save(filer);
        EXPECT_EQ(filer.Log, c.log) << c.name;
        EXPECT_EQ(filer.Written, c.bytes) << c.name;
    }
    // The default SaveToStream reports 0 bytes and never writes the buffer pointer, which points
    // at the probe only as a marker.
    Probe p;
    unsigned char* untouched = reinterpret_cast<unsigned char*>(&p);
    EXPECT_EQ(p.SaveToStream(&untouched, 0), 0);
    EXPECT_EQ(untouched, reinterpret_cast<unsigned char*>(&p));
}

// The object owns its instrument. Setting one makes this object its owner, and setting a different
// one or nullptr deletes the old one. The destructor deletes the last.
TEST(KVParameters, InstrumentIsOwned)
{
    bool firstDeleted = false, secondDeleted = false;
    auto* first = new FakeInstrument(&firstDeleted);
    auto* second = new FakeInstrument(&secondDeleted);
    {
        Probe p;
        TAbstrParameters* self = &p;
        p.SetInstrument(first);
        EXPECT_EQ(first->Owner, self);
        p.SetInstrument(first);
        EXPECT_EQ(first->OwnerCalls.size(), 1u) << "the same instrument again does nothing";
        p.SetInstrument(second);
        EXPECT_TRUE(firstDeleted);
        EXPECT_EQ(p.GetInstrument(), second);
        EXPECT_EQ(second->Owner, self);
    }
    EXPECT_TRUE(secondDeleted) << "the destructor deletes the instrument";

    bool thirdDeleted = false;
    Probe p;
    p.SetInstrument(new FakeInstrument(&thirdDeleted));
    p.SetInstrument(nullptr);
    EXPECT_TRUE(thirdDeleted);
    EXPECT_EQ(p.GetInstrument(), nullptr);
}

// Widgets need an application object, which is created once and kept for the rest of the run. argc
// and argv are static because QApplication keeps references to them.
TEST(KVParameters, EditorFormIsShownAndOwned)
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);

    // QPointer turns null when its widget is deleted, which is how the test sees the destructor
    // free the form.
    QPointer<QWidget> form;
    {
        Probe p;
        p.ShowEditor();  // no form: nothing
        p.EditorForm = new QWidget;
        form = p.EditorForm;
        p.ShowEditor();
        EXPECT_TRUE(form->isVisible());
        p.ShowEditor();
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_TRUE(form.isNull()) << "the destructor closes and frees the form";

    Probe p;
    p.EditorForm = new QWidget;
    // EditorForm is a guarded pointer, so a form deleted elsewhere leaves it null, and ShowEditor
    // must cope with that.
    delete p.EditorForm.data();  // a form that freed itself clears the pointer
    EXPECT_TRUE(p.EditorForm.isNull());
    p.ShowEditor();
}

// The base answers empty for everything a kind is expected to provide. It starts in cmReplace and
// active, with looping on, loop count 0 and psAll.
TEST(KVParameters, DefaultsDoNothing)
{
    Probe p;
    EXPECT_EQ(p.Clone(), nullptr);
    EXPECT_EQ(p.GetParmTypeID(), kTestType);
    EXPECT_EQ(p.GetVariableCount(), 0);
    EXPECT_TRUE(p.GetVariableName(0).isEmpty());
    EXPECT_EQ(p.GetTMEPropertyCount(), 0);
    EXPECT_EQ(p.FindTMEvent(0, true), nullptr);
    EXPECT_EQ(p.GetTMEventEnumerator(), nullptr);
    EXPECT_EQ(p.DataToMidi(nullptr, false), 0);
    EXPECT_EQ(p.GetCompositionMode(), TAbstrParameters::cmReplace);
    EXPECT_EQ(p.GetCompositionState(), TAbstrParameters::csActive);
    EXPECT_EQ(p.LoopOn, 1);
    EXPECT_EQ(p.LoopCount, 0);
    EXPECT_EQ(p.PitchMap, psAll);
}

// d_factory is static and is set only by the first object built with a non-null factory. The test
// saves and restores it because other tests rely on it.
TEST(KVParameters, FirstFactoryIsKept)
{
    TAbstrFactory* saved = TKVParameters::d_factory;
    TKVParameters::d_factory = nullptr;
    // These addresses are only stored and compared.
    auto* first = reinterpret_cast<TAbstrFactory*>(0x1000);
    auto* second = reinterpret_cast<TAbstrFactory*>(0x2000);
    { TKVParameters a(nullptr, kTestType, 0); }
    EXPECT_EQ(TKVParameters::d_factory, nullptr);
    { TKVParameters b(first, kTestType, 0); }
    { TKVParameters c(second, kTestType, 0); }
    EXPECT_EQ(TKVParameters::d_factory, first);
    TKVParameters::d_factory = saved;
}
