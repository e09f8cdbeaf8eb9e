// The layer group: which member tracks it switches at which steps, how its
// children compose only inside its sections, its section edits, and its
// block written out by hand.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <QLibrary>
#include <memory>

#include "abstrfactory.h"
#include "algoparms.h"
#include "blockbytes.h"
#include "bytestream.h"
#include "fakecompenv.h"
#include "fakemusicobject.h"
#include "kvtestpaths.h"

using namespace kvlayers;

namespace {

using namespace kvblock;

using State = std::pair<TAbstrParameters::CompState, int>;

// A note track: records the states it is given.
class Track : public TKVParameters {
public:
    // Passing obfNoteTrack as the flag word is what makes a Track a member: the group keeps the
    // tracks whose flags hold its mask, and Other, built with 0, never matches.
    Track() : TKVParameters(nullptr, kvTypeId("TRAK"), obfNoteTrack) {}
    // The override is const, so it logs into the mutable States; each entry pairs the state with
    // the time it was set at, in the same shape Run returns.
    void SetCompositionState(CompState state, int time) const override { States.push_back({state, time}); }
    mutable std::vector<State> States;
};

// Not a note track: never switched.
class Other : public TKVParameters {
public:
    Other() : TKVParameters(nullptr, kvTypeId("OTHR"), 0) {}
    void SetCompositionState(CompState state, int time) const override { ++Calls; }
    mutable int Calls = 0;
};

// A node that, as a container does, lists only the parameter objects whose
// flag word holds every bit of a positive mask.
class MaskedNode : public FakeMusicObject {
public:
    // A mask of 0 takes every parameter object. Otherwise each mask bit must be set in the flags,
    // so a flag word carrying only some of the mask's bits is left out.
    void CollectParameters(TParametersVector& out, int mask) override
    {
        if (Parameters && (mask == 0 || (Parameters->GetParmTypeFlags() & mask) == mask))
            out.push_back(Parameters);
        // Children are visited after the node's own parameters, in adoption order, which makes the
        // collected order A then B.
        for (TAbstrMusicObject* child : Children)
            child->CollectParameters(out, mask);
    }
};

// A group holding a track, a sub-container with a second track, and another
// kind: only the two note tracks are its members.
class LayerWorld : public ::testing::Test {
protected:
    // The test bodies call this again for each case, so it first empties both child lists. Without
    // that, every extra call would adopt the nodes a second time and list A and B twice.
    void SetUp() override
    {
        Node.Children.clear();
        Inner.Children.clear();
        // Assigning a new group frees the previous one, so each case starts with no sections and
        // default attributes.
        Group = std::make_unique<TAlgoParms>(nullptr, kLayR, kLayerFlags);
        Node.Parameters = Group.get();
        // The group reaches its members through this owner: A hangs directly under Node, while B
        // is found only by recursing into the container Inner.
        Group->SetOwner(&Node);
        Group->SetAttributeValue(QStringLiteral("LoopOn"), 0);
        TrackNode.Parameters = &A;
        Inner.Container = true;
        InnerTrack.Parameters = &B;
        OtherNode.Parameters = &C;
        Node.Adopt(TrackNode);
        Node.Adopt(Inner);
        Inner.Adopt(InnerTrack);
        Node.Adopt(OtherNode);
    }
    // The composed steps: time and the state the group answered.
    std::vector<State> Run(const std::vector<int>& steps)
    {
        std::vector<State> answers;
        FakeCompEnvironment env;
        // PreCompose spans the first to the last step, so steps must not be empty.
        EXPECT_EQ(Group->PreCompose(env, steps.front(), steps.back()), TAbstrParameters::csActive);
        for (int t : steps)
            answers.push_back({Group->Compose(env, t), t});
        return answers;
    }

    std::unique_ptr<TAlgoParms> Group;
    MaskedNode Node, TrackNode, Inner, InnerTrack, OtherNode;
    Track A, B;
    Other C;
};

TEST_F(LayerWorld, WithoutSectionsEveryMemberIsSwitchedOffAtTheFirstStep)
{
    // With no sections the group reports csInactive at every step. It still switches each member
    // off once, at the first step only.
    const auto answers = Run({0, 240, 480});
    EXPECT_EQ(answers, (std::vector<State>{{TAbstrParameters::csInactive, 0},
                                           {TAbstrParameters::csInactive, 240},
                                           {TAbstrParameters::csInactive, 480}}));
    EXPECT_EQ(Group->GetMembers(), (std::vector<TAbstrParameters*>{&A, &B}));
    const std::vector<State> once{{TAbstrParameters::csInactive, 0}};
    EXPECT_EQ(A.States, once);
    EXPECT_EQ(B.States, once);
    // C lacks the mask bit, so it is never asked to switch.
    EXPECT_EQ(C.Calls, 0);
}

TEST_F(LayerWorld, MembersAreSwitchedOnlyAtSectionBoundaries)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> sections;
        std::vector<int> steps;
        std::vector<State> switched;
    };
    using S = TAbstrParameters::CompState;
    const S on = TAbstrParameters::csActive, off = TAbstrParameters::csInactive;
    // Members hear only changes at section edges. In the first case the steps 480, 1440 and 2400
    // fall inside a section or a gap and switch nothing, and the off at 2880 is the end of the
    // second section (1920 + 960).
    const Case cases[] = {
        {"two sections with a gap", {{0, 960}, {1920, 960}}, {0, 480, 960, 1440, 1920, 2400, 2880},
         {{on, 0}, {off, 960}, {on, 1920}, {off, 2880}}},
        {"adjacent sections: a second activation", {{0, 960}, {960, 960}}, {0, 960, 1920},
         {{on, 0}, {on, 960}, {off, 1920}}},
        {"composing from inside a section", {{0, 960}}, {480, 720, 960}, {{on, 480}, {off, 960}}},
    };
    for (const Case& c : cases) {
        // The Track objects are fixture fields that SetUp does not rebuild, so their States are
        // cleared by hand at the end of each case.
        SetUp();
        for (const auto& [time, duration] : c.sections)
            Group->NewTMEvent(time, duration);
        // The third case begins at 480, inside the section that starts at 0, so the first step
        // switches the members on at 480 rather than at 0.
        Run(c.steps);
        EXPECT_EQ(A.States, c.switched) << c.name;
        EXPECT_EQ(B.States, c.switched) << c.name;
        A.States.clear();
        B.States.clear();
    }
}

TEST_F(LayerWorld, AnInactiveGroupComposesNothing)
{
    Group->NewTMEvent(0, 960);
    // With composition mode off, Compose reports csInactive and switches no member, even though a
    // section covers time 0.
    Group->SetCompositionMode(TAbstrParameters::cmOff);
    FakeCompEnvironment env;
    Group->PreCompose(env, 0, 960);
    EXPECT_EQ(Group->Compose(env, 0), TAbstrParameters::csInactive);
    EXPECT_TRUE(A.States.empty());
}

TEST_F(LayerWorld, AnEditedSectionIsClippedAtTheNextButKeeps120Ticks)
{
    struct Case {
        const char* name;
        const char* property;
        int value;
        std::vector<std::pair<int, int>> expected;
    };
    // The sections are (0,480) and (960,960), and an edit may not run past the next start.
    // Duration 2000 is clipped to 960. Time 900 with duration 480 would be cut to 60, but it keeps
    // a 120-tick minimum, so it now overlaps the next section.
    const Case cases[] = {
        {"longer", "Duration", 2000, {{0, 960}, {960, 960}}},
        {"moved onto the next", "Time", 900, {{900, 120}, {960, 960}}},
        {"not overlapping", "Duration", 500, {{0, 500}, {960, 960}}},
    };
    for (const Case& c : cases) {
        SetUp();
        TMEvent* first = Group->NewTMEvent(0, 480);
        Group->NewTMEvent(960, 960);
        // A return of 1 means the property was applied. The unknown "Pitch" below returns 0.
        EXPECT_EQ(Group->SetTMEPropertyValue(first, QLatin1String(c.property), c.value), 1) << c.name;
        std::vector<std::pair<int, int>> spans;
        for (int i = 0; i < Group->SectionCount(); ++i)
            spans.push_back({Group->SectionAt(i)->Time, Group->SectionAt(i)->Duration});
        EXPECT_EQ(spans, c.expected) << c.name;
    }
    EXPECT_EQ(Group->SetTMEPropertyValue(Group->SectionAt(0), QStringLiteral("Pitch"), 3), 0);
}

TEST_F(LayerWorld, TheBlockIsWrittenFieldByFieldAndItsSectionsAreLayerOnAsMade)
{
    Group->SetAttributeValue(QStringLiteral("LoopOn"), -1);
    Group->SetAttributeValue(QStringLiteral("LoopCount"), 2);
    // Sections are kept in time order, so the one made first at 1920 lands at index 1, behind the
    // later one at 0.
    TMEvent* made = Group->NewTMEvent(1920, 960);
    Group->NewTMEvent(0, 480);
    EXPECT_EQ(Group->SectionAt(1)->Name, QStringLiteral("Layer On"));
    EXPECT_EQ(Group->SectionAt(1), made);
    // After the version word 501 come LoopOn, LoopCount, a word kept as read, the flag count with
    // its 16-bit flags, one more word, the section count, and then time and duration for each
    // section.
    const QByteArray expected = i32(501) + i32(-1) + i32(2) + i32(0) + i32(0) + i32(0) + i32(2) + i32(0) + i32(480) +
                                i32(1920) + i32(960);
    EXPECT_EQ(blockOf(*Group), expected);

    // A block from elsewhere, with flags and a reserved word, read back as written.
    const QByteArray flagged = i32(501) + i32(-1) + i32(0x10003) + i32(77) + i32(3) + i16(1) + i16(0) + i16(5) +
                               i32(0) + i32(1) + i32(10) + i32(20);
    TAlgoParms other(nullptr, kLayR, kLayerFlags);
    load(other, flagged);
    // A flag is true when its 16-bit value is nonzero, so 1, 0, 5 read as true, false, true, and
    // the 5 is written back as 1.
    EXPECT_EQ(other.GetTrackFlags(), (std::vector<bool>{true, false, true}));
    QVariant loopOn, loopCount;
    other.GetAttributeValue(QStringLiteral("LoopOn"), loopOn);
    other.GetAttributeValue(QStringLiteral("LoopCount"), loopCount);
    EXPECT_EQ(loopOn.toInt(), -1);
    // The word 0x10003 reads as a loop count of 3 and is written back as plain 3, while the 77 is
    // written back unchanged.
    EXPECT_EQ(loopCount.toInt(), 3);
    ASSERT_EQ(other.SectionCount(), 1);
    EXPECT_EQ(other.SectionAt(0)->Name, QStringLiteral("Layer On"));
    EXPECT_EQ(other.SectionAt(0)->Color, 0x8080FF);
    EXPECT_EQ(blockOf(other), i32(501) + i32(-1) + i32(3) + i32(77) + i32(3) + i16(1) + i16(0) + i16(1) + i32(0) +
                                i32(1) + i32(10) + i32(20));

    // The clone writes the same block, and its sections carry the same "Layer On" name.
    std::unique_ptr<TAbstrParameters> copy(Group->Clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(blockOf(*copy), expected);
    EXPECT_EQ(dynamic_cast<TAlgoParms*>(copy.get())->SectionAt(0)->Name, QStringLiteral("Layer On"));
}

TEST_F(LayerWorld, AnotherVersionOrADamagedBlockChangesNothing)
{
    Group->NewTMEvent(0, 480);
    // In this block the flag count 1 sits at byte 16 and the section count 1 at byte 26. The
    // damaged variants below overwrite exactly those words, or cut the block short.
    const QByteArray good = i32(501) + i32(0) + i32(0) + i32(0) + i32(1) + i16(1) + i32(0) + i32(1) + i32(0) + i32(960);
    expectBlocksChangeNothing(*Group, {
        {"version 500", i32(500) + good.mid(4), false},
        {"three bytes", good.left(3), true},
        {"flag count past the end", good.left(16) + i32(999) + good.mid(20), true},
        {"section count past the end", good.left(26) + i32(2) + good.mid(30), true},
        {"cut in the section", good.left(good.size() - 2), true},
    });
}

TEST(LayerModule, TheModuleNamesItsKind)
{
    QLibrary module(QStringLiteral(KV_BIN_DIR "/Components/KVLayerGroup.so"));
    // The module is loaded from the build's Components folder, and the load error text is shown if
    // it fails.
    ASSERT_TRUE(module.load()) << qPrintable(module.errorString());
    using TInt = int (*)();
    using TName = const char* (*)();
    using TCreate = TAbstrParameters* (*)(TAbstrFactory*);
    auto id = reinterpret_cast<TInt>(module.resolve("GetUniqueID"));
    auto flags = reinterpret_cast<TInt>(module.resolve("GetObjectFlags"));
    auto name = reinterpret_cast<TName>(module.resolve("GetObjectName"));
    auto create = reinterpret_cast<TCreate>(module.resolve("CreateObject"));
    // ShowHelp is only checked for being exported; it is never called.
    ASSERT_TRUE(id && flags && name && create && module.resolve("ShowHelp"));
    EXPECT_EQ(id(), 0x5279614C);
    EXPECT_EQ(flags(), 0x00130002);
    EXPECT_STREQ(name(), "Basic Layers Group");
    // The component list shows 42-pixel icons; the view draws the small one.
    EXPECT_EQ(QImage(QStringLiteral(":/KVLayerGroup/IMAGE0")).size(), QSize(42, 42));
    EXPECT_EQ(QImage(QStringLiteral(":/KVLayerGroup/ICONIMAGE")).size(), QSize(16, 16));
    // The creator is given no factory here, and what it makes must report the same id that
    // GetUniqueID exports.
    std::unique_ptr<TAbstrParameters> made(create(nullptr));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetParmTypeID(), 0x5279614C);
}

}  // namespace
