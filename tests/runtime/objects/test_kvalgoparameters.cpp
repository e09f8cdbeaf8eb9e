/*
 * Checks how a TKVAlgoParameters builds and keeps its list of control variables: it collects the
 * variable names that the other children of its owner's parent offer, merges names
 * case-insensitively, and registers each new name with the engine reached through the static
 * factory. Entries keep their selection and mapping when the list is rebuilt after a structure
 * change, and new names are appended. Compose declares each selected entry to the environment by
 * engine index, and ApplyConstraints runs the environment's constraints for a record's variable.
 * The fixture replaces the shared static factory in SetUp and restores it in TearDown, so each
 * test sees only its own fake engine.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "fakecompengine.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "fakemusicobject.h"
#include "kvalgoparameters.h"
#include "typeid.h"

namespace {

// An object kind with the given variable names.
class NamedVariables : public TKVParameters {
public:
    // The null factory, the "TRAK" type id and the zero flags leave the object with nothing but
    // the names it is given, which the base reads back through the two overrides below.
    explicit NamedVariables(std::vector<QString> names)
        : TKVParameters(nullptr, kvTypeId("TRAK"), 0), Names(std::move(names))
    {
    }
    int GetVariableCount() const override { return int(Names.size()); }
    // at() throws std::out_of_range, so a position the base should never ask for fails loudly
    // instead of reading past the vector.
    const QString& GetVariableName(int index) const override { return Names.at(size_t(index)); }
    // Public so a test can change what an object offers after construction, and then check whether
    // the list is rebuilt.
    std::vector<QString> Names;
};

class Algo : public TKVAlgoParameters {
public:
    Algo() : TKVAlgoParameters(nullptr, kvTypeId("ALGO"), obfAlgorithm) {}
    // Returns the algorithm-side base pointer that the environment stores, so tests can compare it
    // with what was declared or registered.
    TAbstrAlgoParameters* Self() { return this; }
};

// A constraint that adds to the value and passes the call on.
class AddingConstraint : public Algo {
public:
    explicit AddingConstraint(int add) : Add(add) {}
    // Counts its own calls and changes the value before handing on to the base, so the test can
    // see both how often each link ran and in which state the record left the chain.
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& record) override
    {
        ++Calls;
        record.Value += Add;
        return TKVAlgoParameters::ApplyConstraints(env, record);
    }
    int Add;
    int Calls = 0;
};

// A parent holding two tracks and the algorithm's own node; the factory that
// the base reaches is a fake one with a variable registry.
class KVAlgoParametersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // d_factory is static and shared by every TKVParameters, so it is saved here and put back
        // in TearDown.
        savedFactory = TKVParameters::d_factory;
        factory.Engine = &engine;
        TKVParameters::d_factory = &factory;
        // Adoption order is list order: track1's names come first, and the algorithm's node is a
        // sibling, so its owner's parent is root.
        root.Adopt(track1);
        root.Adopt(track2);
        root.Adopt(algoNode);
    }
    void TearDown() override { TKVParameters::d_factory = savedFactory; }

    // Reads the list through the public getters, position by position.
    std::vector<QString> Names() const
    {
        std::vector<QString> out;
        for (int i = 0; i < algo.GetControlVariableCount(); ++i)
            out.push_back(algo.GetControlVariableName(i));
        return out;
    }

    TAbstrFactory* savedFactory = nullptr;
    FakeCompositionEngine engine;
    FakeFactory factory;
    NamedVariables parms1{{"Pitch", "Volume"}};
    NamedVariables parms2{{"Pitch", "Volume"}};
    Algo algo;
    FakeMusicObject root;
    FakeMusicObject track1{&parms1};
    FakeMusicObject track2{&parms2};
    FakeMusicObject algoNode{&algo};
};

}  // namespace

TEST_F(KVAlgoParametersTest, TwoTracksWithTheSameNamesGiveTwoEntries)
{
    // Tempo takes engine index 0, so Pitch and Volume are registered at 1 and 2 while their list
    // positions are 0 and 1.
    engine.RegisterVariable("Tempo");  // the engine's indexes are not the list's positions
    algo.SetOwner(&algoNode);
    EXPECT_EQ(Names(), (std::vector<QString>{"Pitch", "Volume"}));
    EXPECT_EQ(engine.Variables, (std::vector<QString>{"Tempo", "Pitch", "Volume"}));
    FakeCompEnvironment env;
    // Both list positions are selected; Compose must declare them by engine index (1 and 2), not
    // by position.
    algo.SetControlVariableSelected(0, true);
    algo.SetControlVariableSelected(1, true);
    algo.Compose(env, 0);
    ASSERT_EQ(env.ControllerCalls.size(), 2u);
    EXPECT_EQ(env.ControllerCalls[0].first, 1);
    EXPECT_EQ(env.ControllerCalls[1].first, 2);
}

TEST_F(KVAlgoParametersTest, NamesAreComparedWithoutRegardToCase)
{
    // "pitch" and "VOLUME" match the existing entries and keep the first spelling seen; only
    // Duration becomes a new entry.
    parms2.Names = {"pitch", "VOLUME", "Duration"};
    algo.SetOwner(&algoNode);
    EXPECT_EQ(Names(), (std::vector<QString>{"Pitch", "Volume", "Duration"}));
}

TEST_F(KVAlgoParametersTest, RebuildKeepsEntriesAndAppendsNewNames)
{
    algo.SetOwner(&algoNode);
    algo.SetControlVariableSelected(0, true);
    algo.SetControlVariableMapping(1, 5);

    // "volume" merges with Volume, so only Tempo is new and lands at position 2.
    NamedVariables parms3{{"Tempo", "volume"}};
    FakeMusicObject track3{&parms3};
    root.Adopt(track3);
    root.Children.erase(root.Children.begin());  // track1 removed: its names stay
    // A structure change rebuilds the list and answers 1.
    EXPECT_EQ(algo.Signal(TAMOCodes::amoStructureChanged, 0), 1);

    EXPECT_EQ(Names(), (std::vector<QString>{"Pitch", "Volume", "Tempo"}));
    EXPECT_TRUE(algo.GetControlVariableSelected(0));
    // An appended entry starts unselected and with mapping 0, while older positions keep what was
    // set on them.
    EXPECT_FALSE(algo.GetControlVariableSelected(2));
    EXPECT_EQ(algo.GetControlVariableMapping(1), 5);
    EXPECT_EQ(algo.GetControlVariableMapping(2), 0);
}

TEST_F(KVAlgoParametersTest, OwnerBuildsAndDetachingDeletesTheList)
{
    algo.SetOwner(&algoNode);
    ASSERT_EQ(algo.GetControlVariableCount(), 2);

    parms2.Names.push_back("Tempo");
    // SetOwner with the owner already set does not rebuild, so the Tempo added above is not picked
    // up.
    algo.SetOwner(&algoNode);
    EXPECT_EQ(algo.GetControlVariableCount(), 2) << "the same owner again does nothing";

    // Detaching clears both the owner and the list.
    algo.SetOwner(nullptr);
    EXPECT_EQ(algo.GetControlVariableCount(), 0);
    EXPECT_EQ(algo.GetOwner(), nullptr);
}

TEST_F(KVAlgoParametersTest, NoEngineOrNoParentLeavesTheListAlone)
{
    // orphan is adopted by no node, so the owner has no parent to collect names from.
    FakeMusicObject orphan{&algo};
    algo.SetOwner(&orphan);
    EXPECT_EQ(algo.GetControlVariableCount(), 0) << "owner without a parent";

    factory.Engine = nullptr;
    algo.SetOwner(&algoNode);
    EXPECT_EQ(algo.GetControlVariableCount(), 0) << "factory without an engine";

    TKVParameters::d_factory = nullptr;
    algo.Signal(TAMOCodes::amoStructureChanged, 0);
    EXPECT_EQ(algo.GetControlVariableCount(), 0) << "no factory";
}

TEST_F(KVAlgoParametersTest, PositionsOutsideTheListThrow)
{
    algo.SetOwner(&algoNode);
    struct Case {
        const char* name;
        std::function<void(int)> call;
    };
    // Each lambda captures algo by reference, so every call goes to the fixture's object.
    const Case cases[] = {
        {"GetControlVariableName", [&](int i) { algo.GetControlVariableName(i); }},
        {"GetControlVariableSelected", [&](int i) { algo.GetControlVariableSelected(i); }},
        {"SetControlVariableSelected", [&](int i) { algo.SetControlVariableSelected(i, true); }},
        {"GetControlVariableMapping", [&](int i) { algo.GetControlVariableMapping(i); }},
        {"SetControlVariableMapping", [&](int i) { algo.SetControlVariableMapping(i, 3); }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(algo.GetControlVariableCount()), std::out_of_range) << c.name;
        EXPECT_THROW(c.call(-1), std::out_of_range) << c.name;
        // With two entries, 1 is the last valid position.
        EXPECT_NO_THROW(c.call(1)) << c.name;
    }
    // An out-of-range setter call must not grow the list.
    EXPECT_EQ(algo.GetControlVariableCount(), 2);
}

TEST_F(KVAlgoParametersTest, ComposeDeclaresTheSelectedControllers)
{
    algo.SetOwner(&algoNode);
    algo.SetControlVariableSelected(1, true);
    FakeCompEnvironment env;
    EXPECT_EQ(algo.Compose(env, 0), TAbstrParameters::csActive);
    ASSERT_EQ(env.ControllerCalls.size(), 1u);
    EXPECT_EQ(env.ControllerCalls[0].first, engine.FindVariable("Volume"));
    // The controller recorded is the algorithm itself, seen through its algorithm-side base.
    EXPECT_EQ(env.ControllerCalls[0].second, algo.Self());

    FakeCompEnvironment offEnv;
    // With cmOff, PreCompose and Compose answer csInactive and declare nothing.
    algo.SetCompositionMode(TAbstrParameters::cmOff);
    EXPECT_EQ(algo.PreCompose(offEnv, 0, 480), TAbstrParameters::csInactive);
    EXPECT_EQ(algo.Compose(offEnv, 0), TAbstrParameters::csInactive);
    EXPECT_TRUE(offEnv.ControllerCalls.empty());
}

TEST_F(KVAlgoParametersTest, ConstraintsRunOnceEachAndEndWith99)
{
    FakeCompEnvironment env;
    TVariableProperties record;
    record.VariableIndex = 4;
    record.Value = 60;
    // With no constraints registered, the chain answers 99 and leaves the value alone.
    EXPECT_EQ(algo.ApplyConstraints(env, record), 99);
    EXPECT_EQ(record.Value, 60);

    AddingConstraint first(1), second(10);
    env.AddConstraint(4, first.Self());
    env.AddConstraint(4, second.Self());
    // The algorithm itself is registered for variable 5; the record is for variable 4, so only
    // first and second run: 60 + 1 + 10 = 71.
    env.AddConstraint(5, algo.Self());
    EXPECT_EQ(algo.ApplyConstraints(env, record), 99);
    EXPECT_EQ(record.Value, 71);
    EXPECT_EQ(first.Calls, 1);
    EXPECT_EQ(second.Calls, 1);
}

TEST_F(KVAlgoParametersTest, MapLeavesTheValue)
{
    FakeCompEnvironment env;
    TVariableProperties record;
    record.Value = 64;
    EXPECT_EQ(algo.Map(env, record), 64);
    // The float is stored in the integer field, and fMap reads it back unchanged.
    record.Value = kvFloatAsField(0.75f);
    EXPECT_EQ(algo.fMap(env, record), 0.75f);
}

TEST_F(KVAlgoParametersTest, NameAndOtherSignals)
{
    EXPECT_TRUE(algo.GetName().isEmpty());
    algo.SetName("Random Walk");
    EXPECT_EQ(algo.GetName(), "Random Walk");
    algo.SetCompTime(480);
    // The same time as already set answers 0; a new time answers 1 and is stored.
    EXPECT_EQ(algo.Signal(TAMOCodes::amoCompTimeChanged, 480), 0);
    EXPECT_EQ(algo.Signal(TAMOCodes::amoCompTimeChanged, 960), 1);
    EXPECT_EQ(algo.GetCompTime(), 960);

    TAbstrAlgoParameters* asAlgo = algo.Self();
    TAbstrParameters* asParms = asAlgo;
    // Both views lead to one shared parameter base, whose type id is "ALGO".
    EXPECT_EQ(asParms, static_cast<TAbstrParameters*>(&algo)) << "one shared parameter part";
    EXPECT_EQ(asParms->GetParmTypeID(), kvTypeId("ALGO"));
}
