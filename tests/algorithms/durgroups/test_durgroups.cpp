// The duration and attack groups: their blocks against bytes written by
// hand, and composing over members that listen, stepped as the worker steps
// a container (the group first, then its members in order).
#include <gtest/gtest.h>

#include <functional>

#include "attgrpparms.h"
#include "durgrpparms.h"
#include "notetrackworld.h"
#include "qtenvironment.h"

using namespace kvdurgroups;
using kvblock::i16;
using kvblock::i32;
using kvblock::text;

namespace {

// A new event opens its editor, which needs a widget application.
::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_durgroups"));

// A note track that accepts the group as a listener.
class ListeningTrack : public FakeNoteTrack {
public:
    // Answers 1 for any listener it is given and keeps nothing, so the group's registration with a
    // member always succeeds.
    int AddEventListener(TAbstrParameters*) const override { return 1; }
};

// Header of a version-500 group block: seven 32-bit fields, 28 bytes, starting with the version,
// loop on, loop count and options. The seventh field, at byte 24, is the event count, 0 here, and
// the two fields before it stay 0.
QByteArray emptyBlock(int32_t loopOn = 1, int32_t loopCount = 0, uint32_t options = 0)
{
    return i32(500) + i32(loopOn) + i32(loopCount) + i32(int32_t(options)) + i32(0) + i32(0) + i32(0);
}

// Takes the block by value, so the caller's header is untouched, and it needs at least 28 bytes.
// The count need not match the records that follow, which the damaged-block cases use to claim
// more events than there are bytes for.
QByteArray withEvents(QByteArray block, int32_t n, const QByteArray& records)
{
    block.replace(24, 4, i32(n));
    return block + records;
}

// One record of a pattern kind: time, duration, multiplier and pattern length as 32-bit fields,
// one 16-bit entry per pattern element, the colour, a 32-bit 0 and the name. With a one-entry
// pattern that is 16 + 2 + 8 = 26 bytes before the name.
QByteArray patternRecord(int32_t time, int32_t duration, int32_t multiplier, std::vector<int16_t> pattern,
                         int32_t colour, const QByteArray& name)
{
    QByteArray b = i32(time) + i32(duration) + i32(multiplier) + i32(int32_t(pattern.size()));
    for (int16_t a : pattern)
        b += i16(a);
    return b + i32(colour) + i32(0) + text(name);
}

// One record of a count kind: time and duration as 32-bit fields, then high, low, start and
// multiplier as 16-bit ones, the colour, a 32-bit 0 and the name. That is always 24 bytes before
// the name.
QByteArray countRecord(int32_t time, int32_t duration, int16_t high, int16_t low, int16_t start,
                       int16_t multiplier, int32_t colour, const QByteArray& name)
{
    return i32(time) + i32(duration) + i16(high) + i16(low) + i16(start) + i16(multiplier) + i32(colour) + i32(0) +
           text(name);
}

// Holds one group at a time under Parent, with its members as children of GroupNode in the order
// Member is called. Several tests use the first member as the leader.
class DurGroups : public NoteTrackWorld {
protected:
    void TearDown() override
    {
        // Drops the group before the base tears down the world it was built from.
        Group.reset();
        NoteTrackWorld::TearDown();
    }
    template <class TKind>
    TKind& Make(int id, int flags)
    {
        // Assigning Group destroys any group made earlier. GroupNode is then pointed at the new
        // group and adopted under Parent before the group learns its owner.
        auto g = std::make_unique<TKind>(&Factory, id, flags);
        TKind& made = *g;
        Group = std::move(g);
        GroupNode.Parameters = Group.get();
        Parent.Adopt(GroupNode);
        Group->SetOwner(&GroupNode);
        return made;
    }
    // A fresh member list for the next case of a table.
    void ClearMembers()
    {
        Tracks.clear();
        Nodes.clear();
        // Otherwise GroupNode would keep pointers to the nodes just freed.
        GroupNode.Children.clear();
    }

    ListeningTrack& Member(const char* name)
    {
        // Each member is a ListeningTrack whose owner is a named FakeMusicObject adopted under
        // GroupNode. The fixture's vectors keep both alive until ClearMembers or the end of the
        // test.
        auto t = std::make_unique<ListeningTrack>();
        ListeningTrack& made = *t;
        Tracks.push_back(std::move(t));
        Nodes.push_back(std::make_unique<FakeMusicObject>(&made));
        Nodes.back()->Name = QLatin1String(name);
        made.SetOwner(Nodes.back().get());
        GroupNode.Adopt(*Nodes.back());
        return made;
    }
    // The voice count the group's constraint gives `track`, and its answer.
    std::pair<int, int> VoiceCount(TAbstrParameters& track, int value = 1)
    {
        // Builds a query for the group's voice-count variable as if `track` asked for it with
        // `value`. The constraint list for that variable is rebuilt from Chain, so whatever Chain
        // holds is what the group can hand on to.
        TVariableProperties v;
        v.Owner = &track;
        v.VariableIndex = Group->GetVoiceCountIndex();
        v.Value = value;
        Env.ConstraintCursor.clear();
        Env.Constraints[v.VariableIndex].clear();
        for (TAbstrAlgoParameters* c : Chain)
            Env.Constraints[v.VariableIndex].push_back(c);
        // Called through the TAbstrAlgoParameters base. The group may change `v.Value`, which is
        // why the value is returned beside the answer.
        const int answer = static_cast<TAbstrAlgoParameters*>(Group.get())->ApplyConstraints(Env, v);
        return {v.Value, answer};
    }
    // A note of `track` at `time`, told to the group.
    FakeNote* Play(FakeNoteTrack& track, int time, int duration = 120)
    {
        // Does what a listening member would: it adds the note to the track, then tells the group,
        // which may rewrite it. The tests read the result from the track's Notes.
        FakeNote* n = track.AddNote(time, duration);
        Group->ListenerNotify(&track, *n);
        return n;
    }

    std::unique_ptr<TAttackEventAlgo> Group;
    FakeMusicObject GroupNode;
    // Algorithms listed for the voice-count variable when VoiceCount runs; it stays empty unless a
    // test fills it.
    std::vector<TAbstrAlgoParameters*> Chain;
};

struct TNewEventCase {
    const char* name;
    int id, flags;
    QByteArray record;
};

}  // namespace

TEST_F(DurGroups, ANewGroupAndOneNewEventPerKindWriteTheirBytes)
{
    // An empty group of each kind writes only the header, and NewTMEvent(0, 480) adds one default
    // record. Pattern kinds default to multiplier 1 and pattern {4}, and count kinds to high, low
    // and start 2 with multiplier 1. The colour follows duration versus attack.
    const TNewEventCase cases[] = {
        {"DrGp", kDurGroupID, kGroupFlags, patternRecord(0, 480, 1, {4}, 0xFFD891, "Duration Event")},
        {"aDrG", kAlgoDurGroupID, kAlgoGroupFlags, countRecord(0, 480, 2, 2, 2, 1, 0xFFD891, "Algo Duration Event")},
        {"AtKs", kAttGroupID, kGroupFlags, patternRecord(0, 480, 1, {4}, 0xFFB871, "Attack Event")},
        {"AKgs", kAlgoAttGroupID, kAlgoGroupFlags, countRecord(0, 480, 2, 2, 2, 1, 0xFFB871, "Algo Attack Event")},
    };
    // Header plus record: 28 + 26 + 19 = 73 for "Duration Event", whose 14 characters take 19
    // bytes as text. The count kinds have 24 bytes before the name, so 28 + 24 + 24 = 76 for the
    // 19-character "Algo Duration Event".
    const int sizes[] = {73, 76, 71, 74};
    int k = 0;
    for (const TNewEventCase& c : cases) {
        std::unique_ptr<TAttackEventAlgo> g;
        // Both duration ids build a TDurGrpParms and both attack ids a TAttGrpParms, each held
        // through the TAttackEventAlgo base.
        if (c.id == kDurGroupID || c.id == kAlgoDurGroupID)
            g = std::make_unique<TDurGrpParms>(&Factory, c.id, c.flags);
        else
            g = std::make_unique<TAttGrpParms>(&Factory, c.id, c.flags);
        EXPECT_EQ(kvblock::blockOf(*g), emptyBlock()) << c.name;
        EXPECT_EQ(kvblock::blockOf(*g).size(), 28) << c.name;
        g->NewTMEvent(0, 480);
        const QByteArray block = kvblock::blockOf(*g);
        EXPECT_EQ(block, withEvents(emptyBlock(), 1, c.record)) << c.name;
        EXPECT_EQ(block.size(), sizes[k++]) << c.name;
    }
}

TEST_F(DurGroups, ABlockReadBackKeepsLoopsOptionsAndFieldsSorted)
{
    struct Case {
        const char* name;
        int id;
        QByteArray records;       // as stored, out of time order
        QByteArray sortedRecords; // as written back
    };
    // p2 has an empty pattern and an empty name, so both must survive the round trip.
    const QByteArray p1 = patternRecord(960, 480, 3, {1, 2}, 0x123456, "Late");
    const QByteArray p2 = patternRecord(0, 240, 2, {}, 0x654321, "");
    const QByteArray c1 = countRecord(960, 480, 7, 3, 5, 2, 0x123456, "Late");
    const QByteArray c2 = countRecord(0, 240, 16, 1, 1, 4, 0x654321, "Early");
    const Case cases[] = {
        {"pattern", kDurGroupID, p1 + p2, p2 + p1},
        {"count", kAlgoAttGroupID, c1 + c2, c2 + c1},
    };
    for (const Case& c : cases) {
        // The count case builds a TDurGrpParms with the algorithmic attack id, so the record
        // layout read here follows the id, not the class.
        TDurGrpParms g(&Factory, c.id, kGroupFlags);
        // Loop off, loop count 3, options 4, and two records stored later-first. The block written
        // back keeps that header and puts the records in time order.
        kvblock::load(g, withEvents(emptyBlock(0, 3, 4), 2, c.records));
        EXPECT_EQ(g.GetOptionFlags(), 4u) << c.name;
        EXPECT_EQ(kvblock::blockOf(g), withEvents(emptyBlock(0, 3, 4), 2, c.sortedRecords)) << c.name;
        // A clone must write the same bytes as its source.
        std::unique_ptr<TAbstrParameters> copy(g.Clone());
        EXPECT_EQ(kvblock::blockOf(*copy), kvblock::blockOf(g)) << c.name;
    }
}

TEST_F(DurGroups, OlderBlocksGiveOneEventHoldingTheirPattern)
{
    TDurGrpParms dur(&Factory, kDurGroupID, kGroupFlags);
    // Version 400 has no header: multiplier 3, pattern length 2, then the entries. It reads back
    // as one event at 0 lasting 1920, with the default colour and name and the default loop
    // settings of emptyBlock().
    kvblock::load(dur, i32(400) + i32(3) + i32(2) + i16(2) + i16(1));
    EXPECT_EQ(kvblock::blockOf(dur),
              withEvents(emptyBlock(), 1, patternRecord(0, 1920, 3, {2, 1}, 0xFFD891, "Duration Event")));
    EXPECT_EQ(dur.GetAttacks(), (std::vector<int16_t>{2, 1}));

    TAttGrpParms att(&Factory, kAttGroupID, kGroupFlags);
    // Version 402 adds options, 4 here, and then 7 and 8, which leave no trace in the block
    // written back. Multiplier 2, pattern length 3 and the three entries follow.
    kvblock::load(att, i32(402) + i32(4) + i32(7) + i32(8) + i32(2) + i32(3) + i16(2) + i16(1) + i16(3));
    EXPECT_EQ(kvblock::blockOf(att),
              withEvents(emptyBlock(1, 0, 4), 1, patternRecord(0, 1920, 2, {2, 1, 3}, 0xFFB871, "Attack Event")));
}

TEST_F(DurGroups, DamagedOrForeignBlocksChangeNothing)
{
    TDurGrpParms dur(&Factory, kDurGroupID, kGroupFlags);
    TAttGrpParms algo(&Factory, kAlgoAttGroupID, kAlgoGroupFlags);
    // The good block is loaded first, so every damaged one is measured against a known state.
    const QByteArray good = withEvents(emptyBlock(0, 2, 4), 1, patternRecord(0, 480, 1, {2, 1}, 1, "Kept"));
    kvblock::load(dur, good);
    const QByteArray record = patternRecord(0, 480, 1, {2, 1}, 1, "Name");
    // Each damaged block goes wrong in one place. There are 1000 events with one record, a pattern
    // length of 9000 after the first twelve bytes with no entries, and a name cut by three bytes.
    // There is a bare 32-bit 0 in place of the 9-byte text of "Name", a 400 block claiming five
    // entries but holding one, and a header cut to 20 of its 28 bytes.
    kvblock::expectBlocksChangeNothing(
        dur, {
                 {"foreign version", i32(401) + i32(1) + i32(1) + i16(1), false},
                 {"count past the bytes", withEvents(emptyBlock(), 1000, record), true},
                 {"pattern past the bytes", withEvents(emptyBlock(), 1, record.left(12) + i32(9000)), true},
                 {"name past the bytes", withEvents(emptyBlock(), 1, record.left(record.size() - 3)), true},
                 {"name of length 0", withEvents(emptyBlock(), 1, record.left(record.size() - 9) + i32(0)), true},
                 {"cut 400 pattern", i32(400) + i32(1) + i32(5) + i16(1), true},
                 {"cut header", emptyBlock().left(20), true},
             });
    // The algorithmic kind has its own cases: a 402 block it refuses, and a record of only 8
    // bytes.
    kvblock::expectBlocksChangeNothing(algo, {{"a 402 block in the count layout", i32(402) + i32(4), false},
                                              {"cut record", withEvents(emptyBlock(), 1, i32(0) + i32(1)), true}});
}

// Steps a duration group over a leader playing one 120-tick note per step
// and members that play whenever the group lets them; answers each member's
// note lengths in leader notes.
TEST_F(DurGroups, SegmentsNestMemberByMember)
{
    struct Case {
        const char* name;
        std::vector<int16_t> pattern;
        int32_t multiplier;
        int members;
        std::vector<std::vector<int>> lengths;  // per member >= 1, the first notes
    };
    // The multiplier scales the pattern: x3 [1, 2] makes member 1's notes 3 and 6 leader notes
    // long. A target of 1, or an empty pattern, leaves every note one leader note long.
    const Case cases[] = {
        {"[2, 1]", {2, 1}, 1, 3, {{2, 1, 2, 1}, {3, 2, 3}}},
        {"x3 [1, 2]", {1, 2}, 3, 2, {{3, 6, 3, 6}}},
        {"target 1", {1}, 1, 2, {{1, 1, 1}}},
        {"empty pattern counts as [1]", {}, 1, 2, {{1, 1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMembers();
        auto& g = Make<TDurGrpParms>(kDurGroupID, kGroupFlags);
        std::vector<ListeningTrack*> m;
        for (int i = 0; i < c.members; ++i)
            m.push_back(&Member("T"));
        // The event covers every step, so the pattern applies throughout.
        auto* e = static_cast<TAttackEvent*>(g.NewTMEvent(0, 1000000));
        e->Attacks = c.pattern;
        e->Multiplier = c.multiplier;
        g.PreCompose(Env, 0, 1000000);
        // Each step, the group composes before its members. Member 0 plays a 120-tick note every
        // step and so is the leader. The others play only when the group leaves their voice count
        // at 1 and their composition time has reached t.
        for (int step = 0; step < 40; ++step) {
            const int t = step * 120;
            Env.NewStep();
            g.Compose(Env, t);
            Play(*m[0], t);
            for (int i = 1; i < c.members; ++i)
                if (VoiceCount(*m[i]).first == 1 && m[i]->GetCompTime() == t)
                    Play(*m[i], t);
        }
        g.PostCompose(Env, 40 * 120);
        // Member 0 is not checked; lengths[i - 1] belongs to member i. Only as many notes as both
        // sides have are compared, so too few notes show as a shorter list.
        for (size_t i = 1; i < m.size(); ++i) {
            const auto& want = c.lengths[i - 1];
            std::vector<int> got;
            for (size_t k = 0; k < want.size() && k < m[i]->Notes.size(); ++k)
                got.push_back(m[i]->Notes[k]->Duration / 120);
            EXPECT_EQ(got, want) << "member " << i;
        }
        // Member 2 counts member 1's segments: [2, 1] -> 2, 1, 2 of them,
        // which at 2, 1, 2, 1, 2 leader notes each is 3, 2, 3 leader notes.
    }
}

TEST_F(DurGroups, AMemberInArrangeModeIsCountedButNeverRewritten)
{
    auto& g = Make<TDurGrpParms>(kDurGroupID, kGroupFlags);
    ListeningTrack& leader = Member("L");
    ListeningTrack& held = Member("H");
    // In arrange mode the member's notes keep their length, but the group still counts them into
    // its segments.
    held.SetCompositionMode(TAbstrParameters::cmArrange);
    auto* e = static_cast<TAttackEvent*>(g.NewTMEvent(0, 100000));
    e->Attacks = {2};
    g.PreCompose(Env, 0, 100000);
    for (int t = 0; t < 1200; t += 120) {
        Env.NewStep();
        g.Compose(Env, t);
        Play(leader, t);
        if (held.GetCompTime() == t)
            Play(held, t);
    }
    // Asserted because Notes[1] is read below. With pattern {2} the held member waits out a
    // segment of two leader notes, so its second note starts at 240 while every note stays 120
    // long.
    ASSERT_GE(held.Notes.size(), 3u);
    for (const auto& n : held.Notes)
        EXPECT_EQ(n->Duration, 120);
    EXPECT_EQ(held.Notes[1]->Time, 240);
}

TEST_F(DurGroups, VoiceCountAnswers)
{
    struct Case {
        const char* name;
        bool inEvent;
        uint32_t options;
        int chained;  // -1: no further constraint
        bool memberPlayed;
        int leaderValue, leaderAnswer, memberValue, memberAnswer;
    };
    // The group's one event runs from 960 to 1920 with the loop off, and composing at 0 is before
    // it. Option 4 (NoGeneration) gives both tracks 0 outside an event. Inside, a member that has
    // already played is refused while the leader still may play, and a chained 0 becomes the
    // answer without changing the value.
    const Case cases[] = {
        {"outside, NoGeneration", false, 4, -1, false, 0, 0, 0, 0},
        {"outside, free", false, 0, -1, false, 1, 1, 1, 1},
        {"inside, may play", true, 0, -1, false, 1, 1, 1, 1},
        {"inside, played", true, 0, -1, true, 1, 1, 0, 0},
        {"a chained 0 beats MayPlay", true, 0, 0, false, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMembers();
        auto& g = Make<TDurGrpParms>(kDurGroupID, kGroupFlags);
        ListeningTrack& leader = Member("L");
        ListeningTrack& member = Member("M");
        kvblock::load(g, withEvents(emptyBlock(0, 0, c.options), 1, patternRecord(960, 960, 1, {4}, 0, "")));
        g.PreCompose(Env, 0, 4000);
        Env.NewStep();
        g.Compose(Env, c.inEvent ? 960 : 0);
        if (c.memberPlayed)
            Play(member, 960);
        // Chain is cleared each case, because the previous case's `chained` no longer exists.
        Answering chained(c.chained);
        Chain.clear();
        if (c.chained >= 0)
            Chain.push_back(&chained);
        EXPECT_EQ(VoiceCount(leader), std::make_pair(c.leaderValue, c.leaderAnswer));
        EXPECT_EQ(VoiceCount(member), std::make_pair(c.memberValue, c.memberAnswer));
    }
}

// An attack group stepped over members that each play one 120-tick note
// per step while active: answers who played each step.
TEST_F(DurGroups, TurnsPassByCountedAttacks)
{
    struct Case {
        const char* name;
        std::vector<int16_t> pattern;
        int32_t multiplier;
        std::vector<int> players;
    };
    // For [2, 1, 3], A takes two steps, B one and C three, then A again. x2 [1] doubles each turn
    // to two steps, and an empty pattern gives one step each.
    const Case cases[] = {
        {"[2, 1, 3]", {2, 1, 3}, 1, {0, 0, 1, 2, 2, 2, 0, 0, 1}},
        {"x2 [1]", {1}, 2, {0, 0, 1, 1, 2, 2, 0, 0}},
        {"empty pattern counts as [1]", {}, 1, {0, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMembers();
        auto& g = Make<TAttGrpParms>(kAttGroupID, kGroupFlags);
        std::vector<ListeningTrack*> m{&Member("A"), &Member("B"), &Member("C")};
        auto* e = static_cast<TAttackEvent*>(g.NewTMEvent(0, 100000));
        e->Attacks = c.pattern;
        e->Multiplier = c.multiplier;
        g.PreCompose(Env, 0, 100000);
        std::vector<int> players;
        for (size_t step = 0; step < c.players.size(); ++step) {
            const int t = int(step) * 120;
            Env.NewStep();
            g.Compose(Env, t);
            // A member plays when it is active, due and not refused by the group. Its time is then
            // moved past the note, so it plays at most once a step.
            for (int i = 0; i < 3; ++i)
                if (m[size_t(i)]->GetCompositionState() == TAbstrParameters::csActive &&
                    m[size_t(i)]->GetCompTime() <= t && VoiceCount(*m[size_t(i)]).second != 0) {
                    players.push_back(i);
                    Play(*m[size_t(i)], t);
                    m[size_t(i)]->SetCompTime(t + 120);  // as a track moves on past its note
                }
        }
        EXPECT_EQ(players, c.players);
    }
}

TEST_F(DurGroups, LeavingAnEventWakesAllAndSwitchingOnWakesTheCurrentMember)
{
    auto& g = Make<TAttGrpParms>(kAttGroupID, kGroupFlags);
    ListeningTrack& a = Member("A");
    ListeningTrack& b = Member("B");
    ListeningTrack& c = Member("C");
    // Loop off, and one event from 0 to 480 with pattern {1}: one attack per member's turn.
    kvblock::load(g, withEvents(emptyBlock(0), 1, patternRecord(0, 480, 1, {1}, 0, "")));
    g.PreCompose(Env, 0, 2000);
    g.Compose(Env, 0);
    Play(a, 0);
    // After A's one attack the turn passes to member index 1, B.
    EXPECT_EQ(g.GetCurrentMember(), 1);
    // Leaving composition switches off every member.
    g.SetCompositionState(TAbstrParameters::csInactive, 200);
    for (auto* t : {&a, &b, &c})
        EXPECT_EQ(t->GetCompositionState(), TAbstrParameters::csInactive);
    // Coming back wakes only the member whose turn it is.
    g.SetCompositionState(TAbstrParameters::csActive, 240);
    EXPECT_EQ(b.GetCompositionState(), TAbstrParameters::csActive);
    EXPECT_EQ(a.GetCompositionState(), TAbstrParameters::csInactive);
    EXPECT_EQ(c.GetCompositionState(), TAbstrParameters::csInactive);
    // At 480 the event ends, and stepping there wakes every member again.
    g.Compose(Env, 480);
    for (auto* t : {&a, &b, &c})
        EXPECT_EQ(t->GetCompositionState(), TAbstrParameters::csActive);
}

TEST_F(DurGroups, NotesPassOnToListenersWhatever)
{
    auto& g = Make<TDurGrpParms>(kDurGroupID, kGroupFlags);
    ListeningTrack& leader = Member("L");
    struct Hearing : ListeningTrack {
        // Records only the sender of each notification.
        void ListenerNotify(TAbstrParameters* s, TMEvent&) const override { Heard.push_back(s); }
        mutable std::vector<TAbstrParameters*> Heard;
    } hearing;
    // A second registration of the same listener is also answered 1.
    EXPECT_EQ(g.AddEventListener(&hearing), 1);
    EXPECT_EQ(g.AddEventListener(&hearing), 1);
    g.NewTMEvent(0, 960);
    g.PreCompose(Env, 0, 960);
    g.Compose(Env, 0);
    Play(leader, 0);
    // The listener hears the leader's note once, even though it was registered twice. The sender
    // it hears is the group, not the leader.
    EXPECT_EQ(hearing.Heard, std::vector<TAbstrParameters*>{&g});
}

TEST_F(DurGroups, TheAlgorithmicKindsOwnAttackCount)
{
    for (int id : {kAlgoDurGroupID, kAlgoAttGroupID}) {
        std::unique_ptr<TAttackEventAlgo> g;
        if (id == kAlgoDurGroupID)
            g = std::make_unique<TDurGrpParms>(&Factory, id, kAlgoGroupFlags);
        else
            g = std::make_unique<TAttGrpParms>(&Factory, id, kAlgoGroupFlags);
        // Each algorithmic kind has exactly one variable, owned by the group, with range 1 to 16
        // in steps of 1, high, low and start 2, and change limit 100. The pattern kind has none.
        ASSERT_EQ(g->GetVariableCount(), 1);
        EXPECT_EQ(g->GetVariableName(0), QStringLiteral("Attack Count"));
        TVariableProperties v;
        // The index comes from the engine's variable list, and GetVariableValue must report it
        // back as VariableIndex.
        const int index = Engine.FindVariable(QStringLiteral("Attack Count"));
        ASSERT_TRUE(g->GetVariableValue(v, index));
        EXPECT_EQ(v.VariableIndex, index);
        EXPECT_EQ(std::vector<int>({v.Maximum, v.Minimum, v.Step, v.SetHigh, v.SetLow, v.SetStart, v.SetChangeLimit}),
                  std::vector<int>({16, 1, 1, 2, 2, 2, 100}));
        EXPECT_EQ(v.Owner, g.get());
    }
    TDurGrpParms pattern(&Factory, kDurGroupID, kGroupFlags);
    EXPECT_EQ(pattern.GetVariableCount(), 0);
}

TEST_F(DurGroups, AnAlgorithmicAttackGroupTakesTurnsOfTheMappedCount)
{
    auto& g = Make<TAttGrpParms>(kAlgoAttGroupID, kAlgoGroupFlags);
    // The engine needs the environment to map the count. It is cleared at the end, so the engine
    // does not point at the fixture's Env afterwards.
    Engine.Environment = &Env;
    std::vector<ListeningTrack*> m{&Member("A"), &Member("B")};
    auto* e = static_cast<TAttackEvent*>(g.NewTMEvent(0, 100000));
    // High, low and start all 3 fix the count at 3, so the turns run A, A, A, B, B, B, then A
    // again.
    e->High = e->Low = e->Start = 3;
    e->Multiplier = 1;
    g.PreCompose(Env, 0, 100000);
    std::vector<int> players;
    for (int step = 0; step < 8; ++step) {
        const int t = step * 120;
        Env.NewStep();
        g.Compose(Env, t);
        for (int i = 0; i < 2; ++i)
            if (m[size_t(i)]->GetCompositionState() == TAbstrParameters::csActive && m[size_t(i)]->GetCompTime() <= t) {
                players.push_back(i);
                Play(*m[size_t(i)], t);
                m[size_t(i)]->SetCompTime(t + 120);
            }
    }
    EXPECT_EQ(players, (std::vector<int>{0, 0, 0, 1, 1, 1, 0, 0}));
    Engine.Environment = nullptr;
}
