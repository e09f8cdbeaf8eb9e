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
