// The variable-control group and its twin: their blocks against bytes
// written out by hand, the stored target positions, damaged blocks, and the
// settings imposed on recording targets span by span.
#include <algorithm>
#include <new>

#include "qtenvironment.h"
#include "varcontrolworld.h"

using namespace kvblock;
using namespace kvvarcontrol;
using Call = VarTarget::Call;

namespace {

// NewTMEvent builds the editor before the sink is asked to run it.
::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_varcontrol", true));

// header builds 20 bytes: three int32 fields, two int16 fields, then the span count at offset 16.
// The reserved field is what GetReserved reports, and the "another version" case changes the first
// field from 402 to 401.
QByteArray header(int16_t loopOn, int32_t spans, int32_t reserved = 0)
{
    return i32(402) + i32(reserved) + i32(0) + i16(loopOn) + i16(0) + i32(spans);
}
// spanHead writes four int32 fields, the name and the entry count. For "Control 1", text() takes
// 14 bytes, so the span head is 16 + 14 + 4 = 34 bytes. In a one-span block, the name's length
// prefix then sits at offset 36 and the entry count at offset 50.
QByteArray spanHead(int32_t time, int32_t duration, const QByteArray& name, int32_t entries)
{
    return i32(time) + i32(duration) + i32(0xFFFFB7) + i32(0) + text(name) + i32(entries);
}
// The record VarTarget hands out for `variable`, start `setStart`, stored
// with target position `target`.
QByteArray record(uint32_t target, int32_t variable, int32_t setStart)
{
    // A record is seventeen int32 fields, 68 bytes. Only the target position, the variable and
    // setStart vary between the records used here.
    return i32(int32_t(target)) + i32(variable) + i32(0) + i32(127) + i32(0) + i32(127) + i32(0) +
           i32(60) + i32(0) + i32(100) + i32(1) + i32(127) + i32(0) + i32(setStart) + i32(100) + i32(0) +
           i32(0);
}

}  // namespace

// The sizes follow from the helpers. The empty block is the 20-byte header. One span adds 34
// bytes, giving 54. One entry adds 68, giving 122. An empty name is written as i32(1) plus one
// zero byte, giving 20 + 16 + 5 + 4 = 45.
TEST_F(VarControlWorld, BlocksAreWrittenAsTheTableGivesThem)
{
    struct Case {
        const char* name;
        std::function<void(VarControlWorld&)> build;
        std::function<QByteArray(VarControlWorld&)> bytes;
        int size;
    };
    const std::vector<Case> cases = {
        {"empty", [](VarControlWorld&) {}, [](VarControlWorld&) { return header(0, 0); }, 20},
        {"one span without entries",
         [](VarControlWorld& w) { w.AddSpan(0, 1920); },
         [](VarControlWorld&) { return header(0, 1) + spanHead(0, 1920, "Control 1", 0); }, 54},
        {"one span, one entry",
         [](VarControlWorld& w) {
             VarTarget& t = w.AddMember("Track 1", {"Duration"});
             Set(w.AddSpan(0, 1920), t, w.Var("Duration"), 4);
         },
         [](VarControlWorld& w) {
             return header(0, 1) + spanHead(0, 1920, "Control 1", 1) + record(0, w.Var("Duration"), 4);
         },
         122},
        {"empty name",
         [](VarControlWorld& w) { w.AddSpan(480, 240, ""); },
         [](VarControlWorld&) { return header(0, 1) + i32(480) + i32(240) + i32(0xFFFFB7) + i32(0) + i32(1) +
                                       QByteArray(1, '\0') + i32(0); },
         45},
    };
    for (const Case& c : cases) {
        // Targets, nodes and both trees are cleared first, so each case builds its group and
        // members from nothing.
        Targets.clear();
        Nodes.clear();
        Root.Children.clear();
        GroupNode.Children.clear();
        MakeGroup();
        c.build(*this);
        const QByteArray block = blockOf(*Group);
        EXPECT_EQ(block, c.bytes(*this)) << c.name;
        EXPECT_EQ(block.size(), c.size) << c.name;
        // Read back, the block is written alike.
        MakeGroup();
        load(*Group, block);
        EXPECT_EQ(blockOf(*Group), block) << c.name;
    }
}

TEST_F(VarControlWorld, AnEmptyNameIsReadBackEmpty)
{
    MakeGroup();
    // This is an empty name with a colour other than the default. Both must come back from the
    // block as they were stored.
    load(*Group, header(0, 1) + i32(0) + i32(10) + i32(0xFF) + i32(0) + i32(1) + QByteArray(1, '\0') + i32(0));
    ASSERT_EQ(Group->SpanCount(), 1);
    EXPECT_EQ(Group->SpanAt(0)->Name, QString());
    EXPECT_EQ(Group->SpanAt(0)->Colour, 0xFF);
}

TEST_F(VarControlWorld, SavingRightAfterLoadingKeepsEveryEntry)
{
    MakeGroup();
    AddMember("A", {"Pitch"});
    AddMember("B", {"Volume"});
    AddMember("C", {"Duration"});
    // The reserved field is 7. The two records point at positions 0 and 2, A's Pitch and C's
    // Duration, and skip B.
    const QByteArray block = header(0, 1, 7) + spanHead(0, 960, "Control 1", 2) +
                             record(0, Var("Pitch"), 50) + record(2, Var("Duration"), 4);
    load(*Group, block);
    // Loading marks the group dirty, and writing its block clears the mark.
    EXPECT_TRUE(Group->IsDirty());
    EXPECT_EQ(blockOf(*Group), block);
    EXPECT_FALSE(Group->IsDirty());
    EXPECT_EQ(Group->GetReserved(), 7);
}

TEST_F(VarControlWorld, APositionPastTheMembersIsDroppedAtTheRebuild)
{
    MakeGroup();
    AddMember("A", {"Pitch"});
    VarTarget& b = AddMember("B", {"Pitch"});
    AddMember("C", {"Pitch"});
    // Position 5 lies past the three members, so the rebuild drops that record. Position 1
    // resolves to B, with its setStart of 70.
    load(*Group, header(0, 1) + spanHead(0, 960, "Control 1", 2) + record(5, Var("Pitch"), 50) +
                     record(1, Var("Pitch"), 70));
    Group->RebuildGroupTargets();
    const TEntries entries = Group->EntriesOf(*Group->SpanAt(0));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->second.Owner, &b);
    EXPECT_EQ(entries.begin()->second.SetStart, 70);
}

// The editor lists only members with a variable it offers; stored positions
// refer to the reader's list, which also holds members whose variables are
// all hidden, so a reload finds the same target.
TEST_F(VarControlWorld, PositionsReferToTheListTheReaderBuilds)
{
    MakeGroup();
    // Hidden has no offered variable, only the one given as the third argument. It is left out of
    // the editor's list but still takes position 0 in the reader's list.
    AddMember("Hidden", {}, {"Secret"});
    VarTarget& shown = AddMember("Shown", {"Duration"});
    Group->SetTargets({&shown});  // as the editor leaves it
    Set(AddSpan(0, 960), shown, Var("Duration"), 4);
    const QByteArray block = blockOf(*Group);
    // The first int32 of the first record, after the 20-byte header and the 34-byte span head, is
    // the target position. It is 1, because Hidden takes position 0.
    EXPECT_EQ(block.mid(20 + 34, 4), i32(1));
    load(*Group, block);
    Group->RebuildGroupTargets();
    const TEntries entries = Group->EntriesOf(*Group->SpanAt(0));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->second.Owner, &shown);

    // A copy made through the block keeps the entry too.
    std::unique_ptr<TAbstrParameters> copy(Group->Clone());
    EXPECT_EQ(blockOf(*copy), block);
}

// Two saves of one project are the same bytes: the settings follow their
// targets' places, not where the objects happen to lie in memory.
TEST_F(VarControlWorld, SettingsAreWrittenInTheirTargetsOrderNotTheirAddresses)
{
    MakeGroup();
    for (const char* name : {"One", "Two", "Three"})
        AddMember(name, {"Duration"});
    // The tree's order runs against the objects' addresses.
    std::sort(GroupNode.Children.begin(), GroupNode.Children.end(),
              [](TAbstrMusicObject* a, TAbstrMusicObject* b) { return a->GetParameters() > b->GetParameters(); });
    kvvarcontrol::TGroupEvent& span = AddSpan(0, 960);
    // The values 10, 11 and 12 are given in tree order. They must come out as positions 0, 1 and 2
    // with the values in that order.
    for (int k = 0; k < 3; ++k)
        Set(span, dynamic_cast<VarTarget&>(*GroupNode.Children[size_t(k)]->GetParameters()), Var("Duration"), 10 + k);
    EXPECT_EQ(blockOf(*Group), header(0, 1) + spanHead(0, 960, "Control 1", 3) + record(0, Var("Duration"), 10) +
                                   record(1, Var("Duration"), 11) + record(2, Var("Duration"), 12));
}

TEST_F(VarControlWorld, ATargetMissingAtSaveIsWrittenAsNoPosition)
{
    MakeGroup();
    // outside is never added to the tree, so the save cannot find a position for it.
    VarTarget outside;
    outside.Variables.push_back({QStringLiteral("Pitch"), Var("Pitch"), 0});
    Set(AddSpan(0, 960), outside, Var("Pitch"), 64);
    EXPECT_EQ(blockOf(*Group), header(0, 1) + spanHead(0, 960, "Control 1", 1) +
                                   record(0xFFFFFFFFu, Var("Pitch"), 64));
}

TEST_F(VarControlWorld, DamagedBlocksAreRefusedWhole)
{
    MakeGroup();
    VarTarget& t = AddMember("Track 1", {"Duration"});
    Set(AddSpan(0, 960), t, Var("Duration"), 4);
    const QByteArray good = header(0, 1) + spanHead(0, 960, "Control 1", 1) + record(0, Var("Duration"), 4);
    // The offsets come from the helpers: 16 is the span count in the header, 36 is the name's
    // length prefix, and 50 is the span's entry count. Each altered block must leave the group
    // just as it was.
    QByteArray manySpans = good, longName = good, manyEntries = good, negative = good;
    manySpans.replace(16, 4, i32(1000));
    longName.replace(36, 4, i32(100000));
    manyEntries.replace(50, 4, i32(2));
    negative.replace(50, 4, i32(-1));
    expectBlocksChangeNothing(*Group, {
                                          {"truncated", good.left(good.size() - 1), true},
                                          {"header only", good.left(12), true},
                                          {"span count past the bytes", manySpans, true},
                                          {"name past the bytes", longName, true},
                                          {"entry count past the bytes", manyEntries, true},
                                          {"negative entry count", negative, true},
                                          {"another version", i32(401) + good.mid(4), false},
                                      });
}

TEST_F(VarControlWorld, SpansImposeTheirSettingsAtTheirBoundariesOnly)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch", "Volume"});
    VarTarget& b = AddMember("B", {"Pitch"});
    const int pitch = Var("Pitch"), volume = Var("Volume");
    // The spans cover 0 to 480 and 480 to 960. A holds two settings in the first span and one in
    // the second, while B appears only in the second.
    TGroupEvent& first = AddSpan(0, 480);
    Set(first, a, pitch, 50);
    Set(first, a, volume, 90);
    TGroupEvent& second = AddSpan(480, 480, "Control 2");
    Set(second, a, pitch, 70);
    Set(second, b, pitch, 30);

    // PreCompose is called before the Compose steps, covering times 0 to 2000.
    Group->PreCompose(Env, 0, 2000);
    for (int time : {0, 120, 240})
        Group->Compose(Env, time);
    // The first step of a run only sets; further steps in the span do nothing.
    EXPECT_EQ(a.Calls, (std::vector<Call>{{"set", pitch, 50}, {"set", volume, 90}}));
    EXPECT_TRUE(b.Calls.empty());
    a.Calls.clear();
    // At 480, the group resets both of A's first-span settings to 0 before it sets pitch 70 for A
    // and pitch 30 for B.
    Group->Compose(Env, 480);
    // The old span's settings are withdrawn before the new one's are made.
    EXPECT_EQ(a.Calls, (std::vector<Call>{{"reset", pitch, 0}, {"reset", volume, 0}, {"set", pitch, 70}}));
    EXPECT_EQ(b.Calls, (std::vector<Call>{{"set", pitch, 30}}));
    a.Calls.clear();
    b.Calls.clear();
    // LoopOn 0: past the last span its settings are withdrawn.
    Group->Compose(Env, 960);
    Group->Compose(Env, 1200);
    EXPECT_EQ(a.Calls, (std::vector<Call>{{"reset", pitch, 0}}));
    EXPECT_EQ(b.Calls, (std::vector<Call>{{"reset", pitch, 0}}));
    EXPECT_EQ(Group->GetCurrentEvent(), nullptr);
}

TEST_F(VarControlWorld, DefaultLoopingAppliesTheFirstSpanAgain)
{
    MakeGroup(kcgRP, 1);
    VarTarget& a = AddMember("A", {"Pitch"});
    const int pitch = Var("Pitch");
    Set(AddSpan(0, 480), a, pitch, 50);
    Set(AddSpan(480, 480, "Control 2"), a, pitch, 70);
    Group->PreCompose(Env, 0, 2000);
    // At 960 the run wraps to the first span: 70 is reset and 50 is set again, and the current
    // event is span 0 once more.
    for (int time : {0, 480, 960})
        Group->Compose(Env, time);
    EXPECT_EQ(a.Calls, (std::vector<Call>{{"set", pitch, 50},
                                          {"reset", pitch, 0},
                                          {"set", pitch, 70},
                                          {"reset", pitch, 0},
                                          {"set", pitch, 50}}));
    EXPECT_EQ(Group->GetCurrentEvent(), Group->SpanAt(0));
    // A new run starts without a reset.
    a.Calls.clear();
    // A fresh PreCompose starts a new run, so the 50 left over from the last run is set again
    // without a reset being sent first.
    Group->PreCompose(Env, 0, 2000);
    Group->Compose(Env, 0);
    EXPECT_EQ(a.Calls, (std::vector<Call>{{"set", pitch, 50}}));
}

TEST_F(VarControlWorld, AnInactiveGroupCallsNoTarget)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch"});
    Set(AddSpan(0, 480), a, Var("Pitch"), 50);
    Group->PreCompose(Env, 0, 2000);
    // The state is set after PreCompose, and even the first step of the run then calls no target.
    Group->SetCompositionState(TAbstrParameters::csInactive, 0);
    Group->Compose(Env, 0);
    EXPECT_TRUE(a.Calls.empty());
}

TEST_F(VarControlWorld, OnlyMembersFoundAtPreComposeAreCalled)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch"});
    VarTarget& gone = AddMember("Gone", {"Pitch"});
    TGroupEvent& span = AddSpan(0, 480);
    Set(span, a, Var("Pitch"), 50);
    Set(span, gone, Var("Pitch"), 60);
    // Gone is taken out of the tree before PreCompose, so its entry is never applied. A gets two
    // calls: its set at 0 and a second call at 600, past the span's end at 480.
    GroupNode.RemoveChild(gone.GetOwner());
    Group->PreCompose(Env, 0, 2000);
    Group->Compose(Env, 0);
    Group->Compose(Env, 600);
    EXPECT_EQ(a.Calls.size(), 2u);
    EXPECT_TRUE(gone.Calls.empty());
}

// A current span deleted during a run is not read again: its settings are
// withdrawn at the next step, as at a boundary.
TEST_F(VarControlWorld, ADeletedCurrentSpanIsWithdrawnAtTheNextStep)
{
    MakeGroup();
    VarTarget& a = AddMember("A", {"Pitch"});
    const int pitch = Var("Pitch");
    TGroupEvent& span = AddSpan(0, 960);
    Set(span, a, pitch, 50);
    Group->PreCompose(Env, 0, 2000);
    Group->Compose(Env, 0);
    // Deleting the span also clears the current event. The next two steps then produce a single
    // reset and nothing more.
    Group->DeleteTMEvent(&span);
    EXPECT_EQ(Group->GetCurrentEvent(), nullptr);
    Group->Compose(Env, 120);
    Group->Compose(Env, 240);
    EXPECT_EQ(a.Calls, (std::vector<Call>{{"set", pitch, 50}, {"reset", pitch, 0}}));
}

TEST_F(VarControlWorld, NewSpansAreNumberedByTheSpansThere)
{
    MakeGroup();
    std::vector<TMEvent*> made;
    for (int i = 0; i < 3; ++i)
        made.push_back(Group->NewTMEvent(i * 480, 480));
    // Each NewTMEvent opened a dialog through the sink. The fourth span is named from the count of
    // spans plus one and gets colour 0xFFFFB7.
    EXPECT_EQ(Sink.Dialogs.size(), 3);  // each opened the editor
    TMEvent* fourth = Group->NewTMEvent(1440, 480);
    EXPECT_EQ(static_cast<TGroupEvent*>(fourth)->Name, QStringLiteral("Control 4"));
    EXPECT_EQ(static_cast<TGroupEvent*>(fourth)->Colour, 0xFFFFB7);
    Group->DeleteTMEvent(made[1]);
    Group->DeleteTMEvent(fourth);
    // After two deletions, two spans remain, so the new span is named "Control 3".
    EXPECT_EQ(static_cast<TGroupEvent*>(Group->NewTMEvent(2000, 480))->Name, QStringLiteral("Control 3"));
}

TEST_F(VarControlWorld, TheTwinDrivesTheObjectsBesideIt)
{
    MakeGroup(kcntA);
    VarTarget& a = AddMember("Track 1", {"Pitch"});
    AddMember("Track 2", {"Volume"});
    // The twin's reader list holds the two tracks beside it, in tree order.
    EXPECT_EQ(Group->ReaderTargets(), (std::vector<TAbstrParameters*>{&a, Targets[1].get()}));
    Set(AddSpan(0, 480), a, Var("Pitch"), 50);
    Group->PreCompose(Env, 0, 2000);
    Group->Compose(Env, 0);
    EXPECT_EQ(a.Calls, (std::vector<Call>{{"set", Var("Pitch"), 50}}));
}

namespace {

// A member deleted (out of the tree, which tells its objects, then freed)
// and a new object made at its address: the new one is not the member.
class FreedMembers : public VarControlWorld {
protected:
    void NewObjectAtAFreedMembersAddress(int id)
    {
        MakeGroup(id);
        VarTarget& kept = AddMember("Bassoon", {"Pitch"});
        VarTarget& gone = AddMember("Clarinet", {"Pitch"});
        TGroupEvent& span = AddSpan(0, 960);
        Set(span, kept, Var("Pitch"), 43);
        Set(span, gone, Var("Pitch"), 61);
        auto* node = static_cast<FakeMusicObject*>(gone.GetOwner());
        std::vector<TAbstrMusicObject*>& members = Holder().Children;
        members.erase(std::find(members.begin(), members.end(), node));
        // This signal comes after the removal and before the reuse, so the group drops the gone
        // member's entry while its address is still unused.
        Group->Signal(TAMOCodes::amoStructureChanged, 0);
        VarTarget* newcomer = &gone;
        // The member is destroyed and a new VarTarget is constructed at the same address, then
        // given the same variable and the same owner node. Only the structure signal in between
        // tells the group that this is a different object.
        newcomer->~VarTarget();
        new (newcomer) VarTarget();
        newcomer->Variables.push_back({QStringLiteral("Pitch"), Var("Pitch"), 0});
        newcomer->SetOwner(node);
        members.push_back(node);
        Group->Signal(TAMOCodes::amoStructureChanged, 0);

        const TEntries entries = Group->EntriesOf(span);
        ASSERT_EQ(entries.size(), 1u);
        // Only Bassoon's entry survives. Clarinet's 61 does not pass to the newcomer.
        EXPECT_EQ(entries.begin()->second.Owner, &kept);
        Group->PreCompose(Env, 0, 960);
        Group->Compose(Env, 0);
        EXPECT_EQ(kept.Calls, (std::vector<Call>{{"set", Var("Pitch"), 43}}));
        EXPECT_TRUE(newcomer->Calls.empty());
        // The Bassoon is the first target with variables (the twin's root
        // has none of its own).
        EXPECT_EQ(blockOf(*Group), header(0, 1) + spanHead(0, 960, "Control 1", 1) + record(0, Var("Pitch"), 43));
    }

    // A member taken out and put back, as a move does it: the tree signals
    // in between.
    void AMovedMemberKeepsItsSettings(int id)
    {
        MakeGroup(id);
        VarTarget& first = AddMember("Clarinet", {"Pitch"});
        VarTarget& second = AddMember("Bassoon", {"Pitch"});
        TGroupEvent& span = AddSpan(0, 960);
        Set(span, first, Var("Pitch"), 61);
        Set(span, second, Var("Pitch"), 43);
        std::vector<TAbstrMusicObject*>& members = Holder().Children;
        TAbstrMusicObject* node = second.GetOwner();
        // Between taking the member out and putting it back, the signal drops its entry, leaving
        // one. Reinserting it before the first member must restore both settings, each looked up
        // by variable and target.
        members.erase(std::find(members.begin(), members.end(), node));
        Group->Signal(TAMOCodes::amoStructureChanged, 0);
        EXPECT_EQ(Group->EntriesOf(span).size(), 1u);
        members.insert(std::find(members.begin(), members.end(), first.GetOwner()), node);
        Group->Signal(TAMOCodes::amoStructureChanged, 0);
        const TEntries entries = Group->EntriesOf(span);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries.at(entryKey(Var("Pitch"), &second)).SetStart, 43);
        EXPECT_EQ(entries.at(entryKey(Var("Pitch"), &first)).SetStart, 61);
    }
};

TEST_F(FreedMembers, TheGroupGivesANewObjectAtADeletedMembersAddressNothing)
{
    NewObjectAtAFreedMembersAddress(kcgRP);
}

TEST_F(FreedMembers, TheTwinGivesANewObjectAtADeletedMembersAddressNothing)
{
    NewObjectAtAFreedMembersAddress(kcntA);
}

TEST_F(FreedMembers, AMemberMovedInsideTheGroupKeepsItsSettings) { AMovedMemberKeepsItsSettings(kcgRP); }

TEST_F(FreedMembers, AnObjectMovedBesideTheTwinKeepsItsSettings) { AMovedMemberKeepsItsSettings(kcntA); }

// Records read as positions are resolved by the reader's last signal: a
// member removed afterwards takes only its own record with it.
TEST_F(FreedMembers, ReadPositionsAreResolvedWhenTheReadIsComplete)
{
    MakeGroup();
    AddMember("Clarinet", {"Pitch"});
    VarTarget& bassoon = AddMember("Bassoon", {"Pitch"});
    load(*Group, header(0, 1) + spanHead(0, 960, "Control 1", 2) + record(0, Var("Pitch"), 61) +
                     record(1, Var("Pitch"), 43));
    // This signal turns the read positions into targets and leaves the group clean.
    Group->Signal(TAMOCodes::amoStructureChanged, 0);
    EXPECT_FALSE(Group->IsDirty());
    // Removing Clarinet shifts Bassoon to position 0. Bassoon still gets its 43 because the record
    // already points at the object itself rather than at a place in the list.
    GroupNode.Children.erase(GroupNode.Children.begin());
    Group->Signal(TAMOCodes::amoStructureChanged, 0);
    Group->PreCompose(Env, 0, 960);
    Group->Compose(Env, 0);
    EXPECT_EQ(bassoon.Calls, (std::vector<Call>{{"set", Var("Pitch"), 43}}));
}

}  // namespace
