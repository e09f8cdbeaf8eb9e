// The targets of the variable-setting groups: the subtree a group or a
// twin drives, the objects with variables, and the editor grid's columns
// and rows from the variables each object offers.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fakecompengine.h"
#include "fakefactory.h"
#include "fakemusicobject.h"
#include "kvgrouptargets.h"
#include "kvparameters.h"
#include "typeid.h"

namespace {

// An object with named variables, some hidden from editors.
class Named : public TKVParameters {
public:
    Named(FakeCompositionEngine& engine, std::vector<const char*> shown, std::vector<const char*> hidden = {},
          int flags = 0)
        : TKVParameters(TKVParameters::d_factory, kvTypeId("NAMD"), flags)
    {
        for (const char* n : shown)
            Vars.push_back({QString::fromLatin1(n), engine.RegisterVariable(QString::fromLatin1(n)), 0});
        for (const char* n : hidden)
            Vars.push_back({QString::fromLatin1(n), engine.RegisterVariable(QString::fromLatin1(n)),
                            kvHiddenFromEditors});
    }
    struct Var {
        QString Name;
        int Index;
        uint32_t Flags;
    };
    std::vector<Var> Vars;
    int GetVariableCount() const override { return int(Vars.size()); }
    const QString& GetVariableName(int i) const override { return Vars[size_t(i)].Name; }
    bool GetVariableValue(TVariableProperties& r, int index) const override
    {
        for (const Var& v : Vars)
            if (v.Index == index) {
                r.Flags = v.Flags;
                return true;
            }
        return false;
    }
};

class GroupTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        Factory.Engine = &Engine;
        TKVParameters::d_factory = &Factory;
    }
    void TearDown() override { TKVParameters::d_factory = nullptr; }
    FakeCompositionEngine Engine;
    FakeFactory Factory;
};

}  // namespace

TEST_F(GroupTargets, AGroupDrivesItsSubtreeAndATwinItsParents)
{
    Named group(Engine, {}, {}, obfContainer | obfAlgorithm), twin(Engine, {}, {}, obfAlgorithm);
    Named a(Engine, {"Pitch"}), b(Engine, {}, {"Secret"}), none(Engine, {});
    FakeMusicObject root, groupNode(&group), twinNode(&twin), aNode(&a), bNode(&b), noneNode(&none);
    root.Adopt(twinNode);
    root.Adopt(groupNode);
    groupNode.Adopt(aNode);
    groupNode.Adopt(bNode);
    groupNode.Adopt(noneNode);
    group.SetOwner(&groupNode);
    twin.SetOwner(&twinNode);

    EXPECT_EQ(kvGroupTargetRoot(group), &groupNode);
    EXPECT_EQ(kvGroupTargetRoot(twin), &root);
    EXPECT_EQ(kvSubtreeParameters(&groupNode), (std::vector<TAbstrParameters*>{&group, &a, &b, &none}));
    EXPECT_TRUE(kvSubtreeParameters(nullptr).empty());
    // The list stored positions refer to keeps an object whose variables are
    // all hidden; the editor's rows leave it out.
    EXPECT_EQ(kvWithVariables(kvSubtreeParameters(&root)), (std::vector<TAbstrParameters*>{&a, &b}));
    EXPECT_EQ(kvOfferedVariables(kvSubtreeParameters(&root)).Targets, (std::vector<TAbstrParameters*>{&a}));
}

TEST_F(GroupTargets, ANameOfferedByTwoObjectsSharesOneColumn)
{
    Named a(Engine, {"Pitch", "Volume"}, {"Secret"}), b(Engine, {"Duration", "Pitch"});
    const TKVOfferedVariables offered = kvOfferedVariables({&a, &b});
    EXPECT_EQ(offered.Titles, (QStringList{"Pitch", "Volume", "Duration"}));
    EXPECT_EQ(offered.ColumnVariables,
              (std::vector<int32_t>{Engine.FindVariable("Pitch"), Engine.FindVariable("Volume"),
                                    Engine.FindVariable("Duration")}));
    EXPECT_EQ(offered.Targets, (std::vector<TAbstrParameters*>{&a, &b}));
}

namespace {

// Objects a, b, c and d (a new one) standing for the tracks of a kind's list.
class TargetLayout : public GroupTargets {
protected:
    std::vector<TAbstrParameters*> List(const char* letters)
    {
        std::vector<TAbstrParameters*> out;
        for (const char* l = letters; *l; ++l)
            out.push_back(&Objects[size_t(*l - 'a')]);
        return out;
    }
    Named Objects[4] = {Named(Engine, {}), Named(Engine, {}), Named(Engine, {}), Named(Engine, {})};
};

}  // namespace

// Values laid out for a list follow each object through the lists that come
// after it; the first list after a read is the one the values count.
TEST_F(TargetLayout, EachValueFollowsItsObjectAndANewObjectGetsTheFreshValue)
{
    const struct Case {
        const char* name;
        std::vector<const char*> lists;  // the first lays the values out
        std::vector<int> values;
        TKVPastList past;
        bool fill;
        std::vector<int> expected;
    } cases[] = {
        {"read as laid out", {"abc"}, {1, 2, 3}, TKVPastList::Keep, true, {1, 2, 3}},
        {"read short, filled", {"abc"}, {1}, TKVPastList::Drop, true, {1, 0, 0}},
        {"read long, kept past the list", {"abc"}, {1, 2, 3, 9}, TKVPastList::Keep, true, {1, 2, 3, 9}},
        {"read long, dropped", {"abc"}, {1, 2, 3, 9}, TKVPastList::Drop, true, {1, 2, 3}},
        {"inserted before b", {"abc", "adbc"}, {1, 2, 3}, TKVPastList::Drop, true, {1, 0, 2, 3}},
        {"added at the end with values past the list",
         {"a", "ad"}, {5, 6, 7}, TKVPastList::Keep, true, {5, 0, 6, 7}},
        {"b moved up", {"abc", "bac"}, {1, 2, 3}, TKVPastList::Drop, true, {2, 1, 3}},
        {"c moved first", {"abc", "cab"}, {1, 2, 3}, TKVPastList::Drop, true, {3, 1, 2}},
        {"b left the list", {"abc", "ac"}, {1, 2, 3}, TKVPastList::Drop, true, {1, 3}},
        {"b left and came back", {"abc", "ac", "abc"}, {1, 2, 3}, TKVPastList::Drop, true, {1, 2, 3}},
        {"b left and came back elsewhere", {"abc", "ac", "acb"}, {1, 2, 3}, TKVPastList::Drop, true, {1, 3, 2}},
        {"b left, d came in its place", {"abc", "adc"}, {1, 2, 3}, TKVPastList::Drop, true, {1, 0, 3}},
        {"unfilled: objects at the end without values stay without",
         {"abc", "dabc"}, {1}, TKVPastList::Drop, false, {0, 1}},
        {"unfilled: one moved into the middle gets the fresh value",
         {"abc", "cab"}, {1, 2}, TKVPastList::Drop, false, {0, 1, 2}},
        {"unfilled with values past the list: every object gets one",
         {"a", "ad"}, {5, 6}, TKVPastList::Keep, false, {5, 0, 6}},
    };
    for (const Case& c : cases) {
        TKVTargetLayout layout;
        std::vector<int> values = c.values;
        TKVParkedValues<int> parked;
        for (const char* list : c.lists)
            kvFollowMove(values, parked, layout.Follow(List(list)), 0, c.past, c.fill);
        EXPECT_EQ(values, c.expected) << c.name;
    }
}

// An object freed and another made at its address: the new one is another
// object, and a value parked for the freed one is dropped.
TEST_F(TargetLayout, AnObjectMadeAtAFreedObjectsAddressGetsNoneOfItsValues)
{
    alignas(Named) unsigned char storage[sizeof(Named)];
    auto* b = new (storage) Named(Engine, {});
    TKVTargetLayout layout;
    std::vector<int> values = {1, 2, 3};
    TKVParkedValues<int> parked;
    kvFollowMove(values, parked, layout.Follow({&Objects[0], b, &Objects[2]}), 0, TKVPastList::Drop);
    b->~Named();
    auto* made = new (storage) Named(Engine, {});
    ASSERT_EQ(static_cast<void*>(made), static_cast<void*>(b));
    const TKVTargetMove move = layout.Follow({&Objects[0], made, &Objects[2]});
    EXPECT_FALSE(move.IsIdentity());
    kvFollowMove(values, parked, move, 0, TKVPastList::Drop);
    EXPECT_EQ(values, (std::vector<int>{1, 0, 3}));

    // Parked while alive, then freed and made again: nothing comes back.
    values = {1, 7, 3};
    kvFollowMove(values, parked, layout.Follow({&Objects[0], &Objects[2]}), 0, TKVPastList::Drop);
    EXPECT_EQ(values, (std::vector<int>{1, 3}));
    ASSERT_EQ(parked.size(), 1u);
    made->~Named();
    auto* again = new (storage) Named(Engine, {});
    kvFollowMove(values, parked, layout.Follow({&Objects[0], &Objects[2], again}), 0, TKVPastList::Drop);
    EXPECT_EQ(values, (std::vector<int>{1, 3, 0}));
    EXPECT_TRUE(parked.empty());
    again->~Named();
}

// Nothing moved: the move says so, and values stay as they are.
TEST_F(TargetLayout, TheSameListAgainIsNoMove)
{
    TKVTargetLayout layout;
    EXPECT_FALSE(layout.IsKnown());
    layout.Follow(List("abc"));
    EXPECT_TRUE(layout.IsKnown());
    EXPECT_TRUE(layout.Follow(List("abc")).IsIdentity());
    EXPECT_FALSE(layout.Follow(List("acb")).IsIdentity());
    layout.Forget();
    EXPECT_TRUE(layout.Follow(List("cab")).IsIdentity()) << "a forgotten layout takes the list as it is";
}
