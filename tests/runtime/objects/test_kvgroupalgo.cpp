// The group listener machinery: which members become sources, which notes
// a group passes on to its listeners, how a listener is kept, and how a
// state change reaches the members, over a hand-built tree of fakes.
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "fakecompenv.h"
#include "fakemusicobject.h"
#include "kvgroupalgo.h"
#include "typeid.h"

namespace {

using State = std::pair<TAbstrParameters::CompState, int>;

// A member: answers AddEventListener with `Answer` (a note track answers 1),
// keeps its listeners once, records the states it is given and the notes it
// hears, and writes notes to its listeners.
class Member : public TKVParameters {
public:
    explicit Member(int answer = 1) : TKVParameters(nullptr, kvTypeId("MEMB"), 0), Answer(answer) {}
    int AddEventListener(TAbstrParameters* listener) const override
    {
        ++Asked;
        if (Answer)
            kvKeepListener(Listeners, listener);
        return Answer;
    }
    void SetCompositionState(CompState state, int time) const override { States.push_back({state, time}); }
    void ListenerNotify(TAbstrParameters* source, TMEvent& event) const override
    {
        Heard.push_back({event.Time, event.Duration});
        Sources.push_back(source);
    }
    void Write(int time, int duration)
    {
        TMEvent note{time, duration};
        kvNotifyListeners(Listeners, this, note);
    }

    int Answer;
    mutable int Asked = 0;
    mutable TKVListenerList Listeners;
    mutable std::vector<State> States;
    mutable std::vector<std::pair<int, int>> Heard;
    mutable std::vector<TAbstrParameters*> Sources;
};

class Group : public TKVGroupAlgo {
public:
    Group() : TKVGroupAlgo(nullptr, kvTypeId("GRUP"), 0x22) {}
    using TKVGroupAlgo::PrepareListening;
    int Time() const { return CompTime; }
};

// A group node holding members (leaf nodes) in order.
struct GroupTree {
    explicit GroupTree(std::vector<Member*> members) : Node(&Parms)
    {
        Parms.SetOwner(&Node);
        for (Member* m : members)
            Leaves.emplace_back(m);
        for (FakeMusicObject& leaf : Leaves)
            Node.Adopt(leaf);
    }
    Group Parms;
    FakeMusicObject Node;
    std::deque<FakeMusicObject> Leaves;
};

TEST(GroupListeners, OnlyMembersThatAcceptBecomeSourcesAndAnswersFollowTheLastAcceptingOne)
{
    Member track(1), refuses(0), answersSeven(7);
    GroupTree tree({&track, &refuses, &answersSeven});
    Member outer;
    EXPECT_EQ(tree.Parms.AddEventListener(&outer), 7);
    EXPECT_EQ(tree.Parms.GetEventSources(), (TKVListenerList{&track, &answersSeven}));
    EXPECT_EQ(tree.Parms.GetListeners(), (TKVListenerList{&outer}));
    // Asked again: kept once, answered 1; every source was offered the group again.
    EXPECT_EQ(tree.Parms.AddEventListener(&outer), 1);
    EXPECT_EQ(tree.Parms.GetListeners(), (TKVListenerList{&outer}));
    EXPECT_EQ(track.Asked, 3);  // the collection, then two offers
    EXPECT_EQ(refuses.Asked, 1);
    EXPECT_EQ(track.Listeners, (TKVListenerList{&tree.Parms}));
}

TEST(GroupListeners, AnEmptyGroupAnswersZeroAndCollectsAgainAtEachRequest)
{
    Member refuses(0);
    GroupTree empty({});
    GroupTree refusing({&refuses});
    Member outer;
    for (GroupTree* tree : {&empty, &refusing}) {
        EXPECT_EQ(tree->Parms.AddEventListener(&outer), 0);
        EXPECT_EQ(tree->Parms.AddEventListener(&outer), 0);
        EXPECT_TRUE(tree->Parms.GetListeners().empty());
        EXPECT_TRUE(tree->Parms.GetEventSources().empty());
    }
    EXPECT_EQ(refuses.Asked, 2);
    refusing.Parms.SetCompositionState(TAbstrParameters::csInactive, 0);
    EXPECT_TRUE(refuses.States.empty());
}

TEST(GroupListeners, OneNotePerOnsetIsPassedOn)
{
    struct Case {
        const char* name;
        int start;
        std::vector<std::pair<int, int>> written;
        std::vector<std::pair<int, int>> passed;
        int compTime;
    };
    const Case cases[] = {
        {"three chord notes: the first", 0, {{0, 120}, {0, 120}, {0, 240}}, {{0, 120}}, 120},
        {"a note at exactly CompTime", 0, {{0, 120}, {120, 60}}, {{0, 120}, {120, 60}}, 180},
        {"an overlapping note is dropped", 0, {{0, 240}, {120, 240}, {240, 10}}, {{0, 240}, {240, 10}}, 250},
        {"a note before the run's start", 480, {{240, 120}, {480, 120}}, {{480, 120}}, 600},
    };
    for (const Case& c : cases) {
        Member track;
        GroupTree tree({&track});
        Member outer;
        tree.Parms.PrepareListening(c.start);
        ASSERT_EQ(tree.Parms.AddEventListener(&outer), 1) << c.name;
        for (const auto& [time, duration] : c.written)
            track.Write(time, duration);
        EXPECT_EQ(outer.Heard, c.passed) << c.name;
        EXPECT_EQ(outer.Sources, TKVListenerList(c.passed.size(), &tree.Parms)) << c.name;
        EXPECT_EQ(tree.Parms.Time(), c.compTime) << c.name;
    }
}

TEST(GroupListeners, AStateChangeReachesEverySourceAlsoFromAnIgnoredGroup)
{
    Member a, b, refuses(0);
    GroupTree tree({&a, &refuses, &b});
    tree.Parms.PrepareListening(0);
    tree.Parms.SetCompositionMode(TAbstrParameters::cmOff);
    tree.Parms.SetCompositionState(TAbstrParameters::csActive, 960);
    EXPECT_EQ(tree.Parms.GetCompositionState(), TAbstrParameters::csInactive);
    const std::vector<State> expected{{TAbstrParameters::csActive, 960}};
    EXPECT_EQ(a.States, expected);
    EXPECT_EQ(b.States, expected);
    EXPECT_TRUE(refuses.States.empty());

    tree.Parms.SetCompositionMode(TAbstrParameters::cmReplace);
    tree.Parms.SetCompositionState(TAbstrParameters::csInactive, 1920);
    EXPECT_EQ(tree.Parms.GetCompositionState(), TAbstrParameters::csInactive);
    EXPECT_EQ(a.States.back(), State(TAbstrParameters::csInactive, 1920));
}

TEST(GroupListeners, NestedGroupsPassTheFirstNoteOfEachOnsetOutwards)
{
    Member track;
    GroupTree inner({&track});
    Group outerParms;
    FakeMusicObject outerNode(&outerParms);
    outerParms.SetOwner(&outerNode);
    outerNode.Adopt(inner.Node);
    Member listener;

    // The enclosing group prepares first; the inner group then rebuilds its
    // sources, and the track keeps the inner group once.
    outerParms.PrepareListening(0);
    inner.Parms.PrepareListening(0);
    EXPECT_EQ(outerParms.GetEventSources(), (TKVListenerList{&inner.Parms}));
    EXPECT_EQ(inner.Parms.GetListeners(), (TKVListenerList{&outerParms}));
    EXPECT_EQ(track.Listeners, (TKVListenerList{&inner.Parms}));
    EXPECT_EQ(outerParms.AddEventListener(&listener), 1);

    track.Write(0, 120);
    track.Write(0, 120);
    track.Write(120, 120);
    EXPECT_EQ(listener.Heard, (std::vector<std::pair<int, int>>{{0, 120}, {120, 120}}));
    EXPECT_EQ(listener.Sources, (TKVListenerList{&outerParms, &outerParms}));

    // Switching the outer group switches the inner one and its track.
    outerParms.SetCompositionState(TAbstrParameters::csInactive, 240);
    EXPECT_EQ(inner.Parms.GetCompositionState(), TAbstrParameters::csInactive);
    EXPECT_EQ(track.States, (std::vector<State>{{TAbstrParameters::csInactive, 240}}));
}

TEST(GroupListeners, PostComposeDropsTheListenersAndATreeChangeTheSources)
{
    Member track;
    GroupTree tree({&track});
    Member outer;
    tree.Parms.PrepareListening(0);
    tree.Parms.AddEventListener(&outer);
    FakeCompEnvironment env;
    tree.Parms.PostCompose(env, 960);
    EXPECT_TRUE(tree.Parms.GetListeners().empty());
    EXPECT_EQ(tree.Parms.GetEventSources(), (TKVListenerList{&track}));
    EXPECT_EQ(tree.Parms.Signal(TAMOCodes::amoStructureChanged, 0), 1);
    EXPECT_TRUE(tree.Parms.GetEventSources().empty());
    // A removed member is never reached: the state goes nowhere until the
    // sources are collected again.
    tree.Node.Children.clear();
    tree.Parms.SetCompositionState(TAbstrParameters::csInactive, 0);
    EXPECT_TRUE(track.States.empty());
}

}  // namespace
