// The twelve-tone group: the row it builds, the pitches and chord intervals
// it hands out under each section's transformations, the voices it allows
// inside and outside its sections, its block written out by hand, and the
// exports of the built module.
#include <QByteArray>
#include <QLibrary>
#include <algorithm>
#include <set>

#include "blockbytes.h"
#include "bytestream.h"
#include "kvtestpaths.h"
#include "twelvetoneworld.h"
#include "typeid.h"

namespace {

using kvtwelvetone::TSerialSection;

using namespace kvblock;

// Both ends are included, and the sign of `step` picks the direction: range(71, 60, -1) gives 71
// down to 60.
std::vector<int> range(int from, int to, int step = 1)
{
    std::vector<int> out;
    for (int x = from; step > 0 ? x <= to : x >= to; x += step)
        out.push_back(x);
    return out;
}

using TwelveTone = TwelveToneWorld;

TEST_F(TwelveTone, ANewGroupHoldsARandomPermutationOfTheTwelveClasses)
{
    // Each of three rows, the first and two regenerated ones, sorts back to exactly the twelve
    // classes, so none is repeated or missing.
    for (int round = 0; round < 3; ++round) {
        std::vector<int> row = Group->GetToneRow();
        std::sort(row.begin(), row.end());
        EXPECT_EQ(row, Chromatic());
        Group->GenerateToneRow();
    }
}

TEST_F(TwelveTone, EachSectionTransformsTheRow)
{
    struct Case {
        const char* name;
        int16_t transpose, mirror, axis, retrograde, invert;
        std::vector<int> row;
        std::vector<int> expected;
    };
    // Thirteen pitches for a twelve-element row show that the row starts over after 71 with 60.
    std::vector<int> plain = range(60, 71);
    plain.push_back(60);
    std::vector<int> backwards = range(71, 60, -1);
    backwards.push_back(71);
    // Row elements are placed from 60. Mirror about 64 takes 60 to 68, and transpose 3 then gives
    // 71. Invert gives 72 minus the element here ({0, 2} → 72, 70, then 72 again). Element 1
    // transposed by −5 is 56.
    const Case cases[] = {
        {"row 0..11 from 60", 0, 0, 64, 0, 0, Chromatic(), plain},
        {"retrograde", 0, 0, 64, 1, 0, Chromatic(), backwards},
        {"mirror about 64", 0, 1, 64, 0, 0, {0}, {68, 68}},
        {"mirror, then transpose 3", 3, 1, 64, 0, 0, {0}, {71, 71}},
        {"invert", 0, 0, 64, 0, 1, {0, 2}, {72, 70, 72}},
        {"transpose down", -5, 0, 64, 0, 0, {1}, {56}},
    };
    for (const Case& c : cases) {
        // Calling SetUp and TearDown by hand gives each case a fresh world.
        SetUp();
        SetRow(c.row);
        TSerialSection& s = AddSection(0, 3840);
        s.Transpose = c.transpose;
        s.Mirror = c.mirror;
        s.MirrorAxis = c.axis;
        s.Retrograde = c.retrograde;
        s.Invert = c.invert;
        Group->PreCompose(Env, 0, 3840);
        EXPECT_EQ(Pitches(int(c.expected.size())), c.expected) << c.name;
        TearDown();
    }
}

TEST_F(TwelveTone, AChordIntervalIsTheRiseToTheNextRowPitchAtOrAboveTheLastOne)
{
    SetRow({4, 0, 11});
    AddSection(0, 3840);
    Group->PreCompose(Env, 0, 3840);
    EXPECT_EQ(Pitches(1), std::vector<int>{64});
    // The row continues from 4 (64) to 0. The next pitch of class 0 at or above 64 is 72, so the
    // interval is 8.
    TVariableProperties interval = Record("Chordal Intervals", 3);
    EXPECT_EQ(Group->Map(Env, interval), 8);
    EXPECT_EQ(kvtwelvetone::LastPitch(), 72);
    TVariableProperties next = Record("Chordal Intervals", 3);
    EXPECT_EQ(Group->Map(Env, next), 11);  // 11 rises to 83
    EXPECT_EQ(kvtwelvetone::LastPitch(), 83);
    // A variable the group does not serve keeps its value but still advances the row.
    TVariableProperties other = Record("Volume", 90);
    EXPECT_EQ(Group->Map(Env, other), 90);
    // The row of three wrapped to position 0 after the third element, so the Volume call moves it
    // to 1.
    EXPECT_EQ(Group->GetRowPosition(), 1);
}

TEST_F(TwelveTone, OutsideItsSectionsTheTracksGetNoVoicesAndNoPitches)
{
    SetRow(Chromatic());
    // The only section covers [960, 1920); 0 and 1920 lie outside it.
    AddSection(960, 960);
    Group->PreCompose(Env, 0, 3840);
    const int pitch = Engine.FindVariable(QStringLiteral("Pitch"));
    const int intervals = Engine.FindVariable(QStringLiteral("Chordal Intervals"));
    const int voices = Engine.FindVariable(QStringLiteral("Voice Count"));
    struct Case {
        int time;
        bool controls;
        int value, answer;
    };
    for (const Case& c : {Case{0, false, 0, 0}, Case{960, true, 1, -1}, Case{1919, true, 1, -1}, Case{1920, false, 0, 0}}) {
        Env = FakeCompEnvironment();
        Group->Compose(Env, c.time);
        EXPECT_EQ(Env.Controllers.count(pitch) + Env.Controllers.count(intervals), c.controls ? 2u : 0u) << c.time;
        // The voice constraint is posted at every time, inside the section or not; only the
        // controllers depend on the section.
        ASSERT_EQ(Env.Constraints[voices].size(), 1u) << c.time;
        TVariableProperties v = Record("Voice Count", 3);
        EXPECT_EQ(Group->ApplyConstraints(Env, v), c.answer) << c.time;
        EXPECT_EQ(v.Value, c.value) << c.time;
    }
    // A later constraint that ends the chain has the last word.
    struct Stop : kvtwelvetone::TSerGrpParms {
        using TSerGrpParms::TSerGrpParms;
        // Sets 5 and returns 0 to end the chain.
        int ApplyConstraints(TAbstrCompEnvironment&, TVariableProperties& v) override
        {
            v.Value = 5;
            return 0;
        }
    } stop(&Factory, kvtwelvetone::kSer0, kvtwelvetone::kTwelveToneFlags);
    Env = FakeCompEnvironment();
    Group->Compose(Env, 1000);
    Env.AddConstraint(voices, &stop);
    TVariableProperties v = Record("Voice Count", 3);
    // Moves the chain's cursor on to `stop`, so the group's call defers to it and reports its 0
    // and its value.
    Env.GetNextConstraint(v);
    EXPECT_EQ(Group->ApplyConstraints(Env, v), 0);
    EXPECT_EQ(v.Value, 5);
    // An inactive group does nothing.
    Group->SetCompositionMode(TAbstrParameters::cmOff);
    Env = FakeCompEnvironment();
    // When inactive, Compose reports csInactive before posting anything.
    EXPECT_EQ(Group->Compose(Env, 1000), TAbstrParameters::csInactive);
    EXPECT_TRUE(Env.Constraints.empty());
}

TEST_F(TwelveTone, ANewSectionRestartsTheRowAndARemovedOneIsNeverReadAgain)
{
    SetRow(Chromatic());
    AddSection(0, 960);
    TSerialSection& second = AddSection(960, 960);
    second.Retrograde = 1;
    Group->PreCompose(Env, 0, 1920);
    Group->Compose(Env, 0);
    // The first section reads the row from its start; the call at 480 continues with 63 in the
    // same section.
    EXPECT_EQ(Pitches(3), (std::vector<int>{60, 61, 62}));
    Group->Compose(Env, 480);
    EXPECT_EQ(Pitches(1), std::vector<int>{63});
    Group->Compose(Env, 960);
    // The retrograde section starts the row over from its end: 71, 70.
    EXPECT_EQ(Pitches(2), (std::vector<int>{71, 70}));
    Group->DeleteTMEvent(&second);
    // Deleting the current section clears it, and Map then leaves the value as it is.
    EXPECT_EQ(Group->GetCurrentSection(), nullptr);
    TVariableProperties v = Record("Pitch", 60);
    v.Value = 33;
    EXPECT_EQ(Group->Map(Env, v), 33);
}

TEST_F(TwelveTone, AnEmptyOrShortenedRowLeavesTheValue)
{
    AddSection(0, 960);
    Group->PreCompose(Env, 0, 960);
    SetRow({});
    TVariableProperties v = Record("Pitch", 60);
    v.Value = 41;
    EXPECT_EQ(Group->Map(Env, v), 41);
    SetRow(Chromatic());
    EXPECT_EQ(Pitches(5), (std::vector<int>{60, 61, 62, 63, 64}));
    SetRow({7, 8});
    EXPECT_EQ(Pitches(3), (std::vector<int>{60, 67, 68}));  // the first leaves the start value
    // Elements a foreign block put outside 0..11 are placed as they are.
    SetRow({-30, 100000});
    // Elements are added to 60 without folding into 0..11: −30 gives 30 and 100000 gives 100060.
    EXPECT_EQ(Pitches(2), (std::vector<int>{30, 100060}));
}

TEST_F(TwelveTone, TheBlockIsWrittenFieldByField)
{
    SetRow({11, 0, 5});
    Group->SetAttributeValue(QStringLiteral("LoopOn"), -1);
    Group->SetAttributeValue(QStringLiteral("LoopCount"), 3);
    TSerialSection& s = AddSection(480, 960);
    s.Name = QStringLiteral("A");
    s.Color = 0x123456;
    s.Transpose = -2;
    s.Mirror = 1;
    s.MirrorAxis = 70;
    s.Retrograde = 1;
    s.Invert = 1;
    TSerialSection& unnamed = AddSection(1920, 120);
    unnamed.Name.clear();
    // Version 402, two zero fields, LoopOn, LoopCount, the row count and its elements, then the
    // section count. Each section follows as time, duration, name, colour and six 16-bit fields.
    // The second section, left as AddSection made it, writes colour 0xFFB871 and axis 64.
    const QByteArray expected = i32(402) + i32(0) + i32(0) + i32(-1) + i32(3) + i32(3) + i32(11) + i32(0) + i32(5) +
                                i32(2) + i32(480) + i32(960) + text("A") + i32(0x123456) + i16(-2) + i16(1) + i16(70) +
                                i16(1) + i16(1) + i16(0) + i32(1920) + i32(120) + text("") + i32(0xFFB871) + i16(0) +
                                i16(0) + i16(64) + i16(0) + i16(0) + i16(0);
    EXPECT_EQ(blockOf(*Group), expected);

    kvtwelvetone::TSerGrpParms copy(&Factory, kvtwelvetone::kSer0, kvtwelvetone::kTwelveToneFlags);
    load(copy, expected);
    EXPECT_EQ(blockOf(copy), expected);
    EXPECT_EQ(copy.GetToneRow(), (std::vector<int>{11, 0, 5}));
    // This group answers Clone with null.
    EXPECT_EQ(copy.Clone(), nullptr);
}

TEST_F(TwelveTone, AnotherVersionOrADamagedBlockChangesNothing)
{
    SetRow({3, 2, 1});
    AddSection(0, 960);
    // Offsets used below: row count at byte 20 (after five 4-byte fields), section count at 28,
    // and the section's name length at 40, after its time at 32 and duration at 36.
    const QByteArray good = i32(402) + i32(0) + i32(0) + i32(1) + i32(0) + i32(1) + i32(7) + i32(1) + i32(0) +
                            i32(960) + text("S") + i32(0) + i16(0) + i16(0) + i16(64) + i16(0) + i16(0) + i16(0);
    expectBlocksChangeNothing(*Group, {
        {"version 401", i32(401) + good.mid(4), false},
        {"empty", QByteArray(), true},
        {"row count past the end", good.left(20) + i32(1000) + good.mid(24), true},
        {"negative section count", good.left(28) + i32(-1) + good.mid(32), true},
        {"name length past the end", good.left(40) + i32(5000) + good.mid(44), true},
        {"name length 0", good.left(40) + i32(0) + good.mid(44), true},
        {"cut in the last section", good.left(good.size() - 1), true},
    });
    load(*Group, good);
    // The good block, loaded after the rejected ones, does take effect: the row becomes {7}.
    EXPECT_EQ(Group->GetToneRow(), std::vector<int>{7});
}

TEST(TwelveToneModule, TheModuleAnswersItsIdForAnyIndex)
{
    // Loads the module from the build's plugin directory and resolves its exports by name.
    QLibrary module(QStringLiteral(KV_BIN_DIR "/Plugins/KV12Tone.so"));
    ASSERT_TRUE(module.load()) << qPrintable(module.errorString());
    using TID = int (*)(int);
    using TText = const char* (*)(int);
    using TName = const char* (*)();
    using TCreate = TAbstrAlgoParameters* (*)(TAbstrFactory*, int);
    auto id = reinterpret_cast<TID>(module.resolve("GetUniqueID"));
    auto flags = reinterpret_cast<TID>(module.resolve("GetObjectFlags"));
    auto names = reinterpret_cast<TText>(module.resolve("EnumAlgorithms"));
    auto menu = reinterpret_cast<TText>(module.resolve("AssignMenu"));
    auto name = reinterpret_cast<TName>(module.resolve("GetObjectName"));
    auto create = reinterpret_cast<TCreate>(module.resolve("CreateAlgorithm"));
    ASSERT_TRUE(id && flags && names && menu && name && create && module.resolve("ShowHelp"));
    // The same ID comes back for indices 0, 1 and 7.
    for (int index : {0, 1, 7})
        EXPECT_EQ(id(index), 0x30726573) << index;
    EXPECT_EQ(flags(0), 0x00030022);
    EXPECT_STREQ(names(0), "12-tone Composition Group");
    // Index 1 gives an empty name: the module lists one algorithm.
    EXPECT_STREQ(names(1), "");
    EXPECT_STREQ(menu(0), "Melody / Harmony");
    EXPECT_STREQ(name(), "12-tone Composition Group");
    FakeCompositionEngine engine;
    FakeFactory factory;
    factory.Engine = &engine;
    std::unique_ptr<TAbstrAlgoParameters> made(create(&factory, 0x30726573));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetName(), QStringLiteral("12-tone Composition Group"));
    EXPECT_EQ(made->GetParmTypeFlags(), 0x00030022);
    // Creating the object registers its three variables with the factory's engine, in this order.
    EXPECT_EQ(engine.Variables, (std::vector<QString>{QStringLiteral("Pitch"), QStringLiteral("Chordal Intervals"),
                                                      QStringLiteral("Voice Count")}));
    // An ID other than the module's own yields null.
    EXPECT_EQ(create(&factory, kvTypeId("LayR")), nullptr);
    made.reset();
    // Clears the global factory pointer at the end of the test, before the local factory is
    // destroyed.
    TKVParameters::d_factory = nullptr;
}

}  // namespace
