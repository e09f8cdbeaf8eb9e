// The envelope group and algorithm: the version-402 block against bytes
// written by hand, damaged blocks, the target list and the resolution of
// read envelopes, the looped lookup, the envelope's lines and the step and
// constraint of a run.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <map>
#include <new>

#include "envelopeworld.h"
#include "qtenvironment.h"

using namespace kvblock;
using namespace kvenvelopes;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_envelopes"));

QByteArray header(int32_t count, int16_t loopOn = 1, int16_t loopCount = 0, int32_t reserved = 0)
{
    return i32(402) + i32(reserved) + i32(0) + i16(loopOn) + i16(loopCount) + i32(count);
}

QByteArray eventBytes(int time, int duration, const QByteArray& name, int32_t count, int32_t colour = 9549311)
{
    return i32(time) + i32(duration) + i32(colour) + i32(0) + text(name) + i32(count);
}

// Target index, variable, widths, starts, ranges, range mode.
QByteArray envelopeBytes(int32_t target, int32_t variable, std::vector<int16_t> fields = {10, 0, 0, 50, 0, 0, 50, 10,
                                                                                         10, 10, 10, 0})
{
    QByteArray b = i32(target) + i32(variable);
    for (int16_t f : fields)
        b += i16(f);
    return b;
}

class Envelopes : public EnvelopeWorld {
protected:
    void Step(int time)
    {
        Env.NewStep();
        Group->Compose(Env, time);
    }
    // A variable record of `owner` over 0..127 as its set range.
    TVariableProperties Record(FakeTarget& owner, int variable)
    {
        TVariableProperties v;
        v.Owner = &owner;
        v.VariableIndex = variable;
        v.Minimum = 0;
        v.Maximum = 127;
        v.SetLow = 0;
        v.SetHigh = 127;
        return v;
    }
    TAbstrAlgoParameters* Self() { return Group.get(); }
};

TEST_F(Envelopes, ANewGroupWritesTheHeaderAndANewEventItsDefaults)
{
    TGroup& group = MakeGroup();
    const QByteArray empty = header(0);
    EXPECT_EQ(empty.size(), 20);
    EXPECT_EQ(blockOf(group).toHex(), empty.toHex());

    TGroupEvent* e = Event(0, 960);
    EXPECT_EQ(e->Name, QStringLiteral("Envelope 1"));
    EXPECT_EQ(e->Colour, 9549311);
    const QByteArray one = header(1) + eventBytes(0, 960, "Envelope 1", 0);
    EXPECT_EQ(one.size(), 55);
    EXPECT_EQ(blockOf(group).toHex(), one.toHex());
    EXPECT_EQ(Event(960, 960)->Name, QStringLiteral("Envelope 2"));
}

TEST_F(Envelopes, TwoEventsWithThreeEnvelopesRoundTripAndStayPendingUntilResolved)
{
    TGroup& group = MakeGroup();
    FakeTarget& first = AddTarget(GroupNode, "Track 1");
    FakeTarget& second = AddTarget(GroupNode, "Track 2");
    group.SetAttributeValue(QStringLiteral("LoopOn"), -1);
    group.SetAttributeValue(QStringLiteral("LoopCount"), 3);
    TGroupEvent* a = Event(0, 960);
    a->Colour = 0x123456;
    a->Name = QString::fromLatin1("Anf\xe4nge");
    TEnvProps& shaped = Envelope(*a, second, Volume);
    shaped.Width2 = 5;
    shaped.Start2 = 80;
    shaped.RangeMode = 1;
    Envelope(*a, first, Volume);
    Envelope(*Event(1920, 480), first, Duration);
    // Envelopes are written by variable, then the target's position:
    // "Volume" comes before "Duration" in the engine, and the first track's
    // before the second's wherever the two lie in memory.
    const QByteArray firstVolume = envelopeBytes(0, Volume);
    const QByteArray secondVolume = envelopeBytes(1, Volume, {10, 5, 0, 50, 80, 0, 50, 10, 10, 10, 10, 1});
    const QByteArray expected =
        header(2, -1, 3) + eventBytes(0, 960, "Anf\xe4nge", 2, 0x123456) +
        firstVolume + secondVolume + eventBytes(1920, 480, "Envelope 2", 1) +
        envelopeBytes(0, Duration);
    EXPECT_EQ(blockOf(group).toHex(), expected.toHex());

    // Read into a second group over the same targets: pending until its
    // PreCompose, or EditTMEvent.
    for (int resolveBy : {0, 1}) {
        TGroup read(&Factory, kEnvGroupID, kEnvGroupFlags);
        read.SetOwner(&GroupNode);
        load(read, expected);
        EXPECT_TRUE(read.IsDirty());
        EXPECT_EQ(read.EventAt(0)->Pending.size(), 2u);
        EXPECT_TRUE(read.EventAt(0)->Entries.empty());
        if (resolveBy == 0)
            read.PreCompose(Env, 0, 3840);
        else
            read.EditTMEvent(read.EventAt(1));
        EXPECT_FALSE(read.IsDirty());
        EXPECT_TRUE(read.EventAt(0)->Pending.empty());
        EXPECT_EQ(read.EventAt(0)->Entries.count(PropertyKey(Volume, &second)), 1u);
        EXPECT_EQ(read.EventAt(0)->Entries.at(PropertyKey(Volume, &second))->Start2, 80);
        EXPECT_EQ(read.EventAt(1)->Entries.count(PropertyKey(Duration, &first)), 1u);
        EXPECT_EQ(blockOf(read).toHex(), expected.toHex());
    }
    // A copy saved before it was resolved writes every envelope it read.
    std::unique_ptr<TAbstrParameters> copy(group.Clone());
    copy->SetOwner(&GroupNode);
    EXPECT_TRUE(dynamic_cast<TGroup&>(*copy).IsDirty());
    EXPECT_EQ(blockOf(*copy).toHex(), expected.toHex());
}

TEST_F(Envelopes, DamagedBlocksAreRefusedWholeAndOtherVersionsIgnored)
{
    TGroup& group = MakeGroup();
    AddTarget(GroupNode, "Track 1");
    Event(0, 960);
    const QByteArray good = header(1) + eventBytes(0, 960, "E", 1) + envelopeBytes(0, 3);
    expectBlocksChangeNothing(group, {
        {"version 401", i32(401) + good.mid(4), false},
        {"version 403", i32(403) + good.mid(4), false},
        {"empty", QByteArray(), true},
        {"header cut short", good.left(18), true},
        {"two events announced, one there", header(2) + eventBytes(0, 960, "E", 1) + envelopeBytes(0, 3), true},
        {"a negative event count", header(-1), true},
        {"a name longer than the block", header(1) + i32(0) + i32(960) + i32(0) + i32(0) + i32(4000) + "E" + QByteArray(8, '\0'), true},
        {"an envelope cut short", good.left(good.size() - 2), true},
        {"an inflated envelope count", header(1) + eventBytes(0, 960, "E", 70000000) + envelopeBytes(0, 3), true},
        {"a negative envelope count", header(1) + eventBytes(0, 960, "E", -2), true},
    });
    // A name length of 0 or less reads as an empty name.
    load(group, header(1) + i32(0) + i32(960) + i32(5) + i32(0) + i32(0) + i32(0));
    ASSERT_EQ(group.EventCount(), 1);
    EXPECT_EQ(group.EventAt(0)->Name, QString());
    EXPECT_EQ(group.EventAt(0)->Colour, 5);
}

TEST_F(Envelopes, TheLookupLoopsByLoopOnAndLoopCount)
{
    struct Case {
        const char* name;
        int loopOn, loopCount;
        std::vector<std::pair<int, int>> events;
        int time;
        int found;  // index of the event found, -1 for none
        double position;
    };
    const Case cases[] = {
        {"second pass", 1, 2, {{0, 960}, {960, 960}, {2880, 960}}, 4000, 0, 160.0 / 960},
        {"two full spans", 1, 2, {{0, 960}, {960, 960}, {2880, 960}}, 7680, -1, 0},
        {"a gap", 1, 2, {{0, 960}, {960, 960}, {2880, 960}}, 2000, -1, 0},
        {"from tick 0, a gap", -1, 0, {{960, 960}}, 2500, -1, 0},
        {"from tick 0, inside", -1, 0, {{960, 960}}, 1500, 0, 0.5625},
        {"no loop past the span", 0, 0, {{0, 960}}, 960, -1, 0},
        {"before the first event", 1, 0, {{960, 960}}, 100, -1, 0},
    };
    for (const Case& c : cases) {
        TGroup group(&Factory, kEnvGroupID, kEnvGroupFlags);
        group.SetAttributeValue(QStringLiteral("LoopOn"), c.loopOn);
        group.SetAttributeValue(QStringLiteral("LoopCount"), c.loopCount);
        for (auto [time, duration] : c.events)
            group.NewTMEvent(time, duration);
        const TMEvent* found = group.FindTMEvent(c.time, true);
        EXPECT_EQ(found, c.found < 0 ? nullptr : group.EventAt(c.found)) << c.name;
        if (found) {
            EXPECT_DOUBLE_EQ(group.GetPosition(), c.position) << c.name;
        }
    }
}

TEST_F(Envelopes, TheConstraintWritesTheBandOfTheEnvelope)
{
    struct Case {
        const char* name;
        std::vector<int16_t> fields;  // widths, starts, ranges, range mode
        double position;
        int high, value, low;
    };
    const Case cases[] = {
        {"default envelope", {10, 0, 0, 50, 0, 0, 50, 10, 10, 10, 10, 0}, 0.3, 76, 63, 50},
        {"rise, hold, fall at three quarters", {1, 1, 2, 0, 100, 100, 0, 0, 0, 0, 0, 0}, 0.75, 63, 63, 63},
        {"rise at an eighth", {1, 1, 2, 0, 100, 100, 0, 0, 0, 0, 0, 0}, 0.125, 63, 63, 63},
        {"a band past the top is clamped", {10, 0, 0, 95, 0, 0, 95, 10, 10, 10, 10, 0}, 0.5, 127, 120, 107},
        {"the absolute range", {10, 0, 0, 50, 0, 0, 50, 10, 10, 10, 10, 1}, 0.5, 12, 10, 8},
        {"negative widths count as 0", {-5, 4, 0, 20, 40, 0, 60, 0, 0, 0, 0, 0}, 0.5, 63, 63, 63},
        {"widths summing to 0 hold the start", {0, 0, 0, 40, 90, 90, 90, 0, 0, 0, 0, 0}, 0.9, 50, 50, 50},
        {"width 0 first segment", {0, 2, 2, 100, 0, 100, 0, 0, 0, 0, 0, 0}, 0.25, 63, 63, 63},
    };
    for (const Case& c : cases) {
        TEnvProps e;
        int16_t* fields[] = {&e.Width1, &e.Width2, &e.Width3, &e.Start1, &e.Start2, &e.Start3, &e.EndStart,
                             &e.Range1, &e.Range2, &e.Range3, &e.EndRange, &e.RangeMode};
        for (size_t i = 0; i < 12; ++i)
            *fields[i] = c.fields[i];
        ComputeEnvelopeLines(e);
        const bool absolute = e.RangeMode == 1;
        const TEnvLevels levels = EnvelopeLevels(e, c.position);
        // Over 0..127 as the set range, or 0..20 as the absolute one.
        const double top = absolute ? 20 : 127;
        EXPECT_EQ(int(std::trunc(levels.Upper * top)), c.high) << c.name;
        EXPECT_EQ(int(std::trunc(levels.Centre * top)), c.value) << c.name;
        EXPECT_EQ(int(std::trunc(levels.Lower * top)), c.low) << c.name;
        EXPECT_TRUE(std::isfinite(e.Segments[0].Centre.Slope)) << c.name;
    }
}

TEST_F(Envelopes, AStepConstrainsTheEnvelopedVariablesOfItsTargets)
{
    TGroup& group = MakeGroup();
    FakeTarget& track = AddTarget(GroupNode, "Track 1");
    FakeTarget& other = AddTarget(GroupNode, "Track 2");
    TGroupEvent* e = Event(0, 3840);
    TEnvProps& env = Envelope(*e, track, Volume);
    env.RangeMode = 1;
    Envelope(*e, track, Duration);
    Answering controller(1);
    Env.Controllers[Duration] = &controller;
    group.PreCompose(Env, 0, 3840);
    EXPECT_EQ(e->VariableIndexes, (std::vector<int32_t>{std::min(Volume, Duration), std::max(Volume, Duration)}));
    Step(960);
    EXPECT_EQ(group.GetCurrentEvent(), e);
    EXPECT_DOUBLE_EQ(group.GetPosition(), 0.25);
    // Controller only where none was; a constraint on both.
    EXPECT_EQ(Env.GetController(Volume), Self());
    EXPECT_EQ(Env.GetController(Duration), &controller);
    EXPECT_EQ(Env.Constraints[Volume], std::vector<TAbstrAlgoParameters*>{Self()});
    EXPECT_EQ(Env.Constraints[Duration], std::vector<TAbstrAlgoParameters*>{Self()});

    // RangeMode 1 works in Maximum..Minimum, not the narrower set range.
    TVariableProperties v = Record(track, Volume);
    v.SetLow = 40;
    v.SetHigh = 60;
    Env.NewStep();
    EXPECT_EQ(group.ApplyConstraints(Env, v), 99);
    EXPECT_EQ(std::vector<int>({v.High, v.Value, v.Low}), std::vector<int>({76, 63, 50}));
    // Another target without an envelope is left as it was.
    TVariableProperties w = Record(other, Volume);
    w.High = 5;
    EXPECT_EQ(group.ApplyConstraints(Env, w), 99);
    EXPECT_EQ(w.High, 5);
    // A chained constraint answering 0 stops the writing.
    Answering stop(0);
    TVariableProperties x = Record(track, Volume);
    x.High = 7;
    Env.NewStep();
    Env.AddConstraint(Volume, &stop);
    EXPECT_EQ(group.ApplyConstraints(Env, x), 0);
    EXPECT_EQ(x.High, 7);
    // Outside the event, with the loop off: nothing is added.
    group.SetAttributeValue(QStringLiteral("LoopOn"), 0);
    Env.Controllers.clear();
    Step(3840);
    EXPECT_TRUE(Env.Controllers.empty());
    EXPECT_TRUE(Env.Constraints.empty());
}

TEST_F(Envelopes, AnInactiveGroupAddsNothing)
{
    TGroup& group = MakeGroup();
    FakeTarget& track = AddTarget(GroupNode, "Track 1");
    Envelope(*Event(0, 3840), track, Volume);
    group.PreCompose(Env, 0, 3840);
    group.SetCompositionState(TAbstrParameters::csInactive, 0);
    Step(960);
    EXPECT_TRUE(Env.Controllers.empty());
    EXPECT_TRUE(Env.Constraints.empty());
}

TEST_F(Envelopes, TargetsAreTheSubtreesObjectsWithVariablesAndReadIndexesResolveAgainstThem)
{
    TGroup& group = MakeGroup();
    FakeTarget& a = AddTarget(GroupNode, "A");
    FakeMusicObject& nested = AddContainer(&GroupNode);
    FakeTarget nestedGroupParms({});  // a nested group: no variables
    nested.Parameters = &nestedGroupParms;
    FakeTarget& b = AddTarget(nested, "B");
    FakeTarget& c = AddTarget(nested, "C");
    EXPECT_EQ(group.CollectTargets(), (std::vector<TAbstrParameters*>{&a, &b, &c}));

    load(group, header(1) + eventBytes(0, 960, "E", 3) + envelopeBytes(0, Volume) + envelopeBytes(5, Volume) +
                    envelopeBytes(0, Volume, {20, 0, 0, 10, 0, 0, 10, 0, 0, 0, 0, 0}));
    group.PreCompose(Env, 0, 960);
    EXPECT_EQ(group.GetTargets(), (std::vector<TAbstrParameters*>{&a, &b, &c}));
    const TEnvEntries& entries = group.EventAt(0)->Entries;
    ASSERT_EQ(entries.size(), 1u);
    // Index 0 is keyed to the first target, 5 is dropped, the duplicate key
    // keeps the first record.
    EXPECT_EQ(entries.begin()->first, PropertyKey(Volume, &a));
    EXPECT_EQ(entries.begin()->second->Width1, 10);
}

TEST_F(Envelopes, TheAlgorithmTargetsItsSiblingsAndTheirDescendants)
{
    TGroup& algo = MakeAlgorithm();
    FakeTarget& a = AddTarget(Parent, "Track 1");
    FakeMusicObject& inner = AddContainer();
    FakeTarget& b = AddTarget(inner, "Track 2");
    EXPECT_EQ(algo.CollectTargets(), (std::vector<TAbstrParameters*>{&a, &b}));
    Envelope(*Event(0, 960), b, Volume);
    algo.PreCompose(Env, 0, 960);
    Step(480);
    TVariableProperties v = Record(b, Volume);
    EXPECT_EQ(algo.ApplyConstraints(Env, v), 99);
    EXPECT_EQ(v.Value, 63);
}

TEST_F(Envelopes, PositionsAreWrittenInTheReadersListAndAMissingTargetAsMinusOne)
{
    TGroup& group = MakeGroup();
    // An object whose variables are all hidden from editors comes first: an
    // editor lists only the second, the reader both.
    FakeTarget& hidden = AddTarget(GroupNode, "Chords", {QStringLiteral("Chord Root")}, {QStringLiteral("Chord Root")});
    FakeTarget& track = AddTarget(GroupNode, "Track 1");
    TGroupEvent* e = Event(0, 960);
    Envelope(*e, track, Volume);
    FakeTarget gone({QStringLiteral("Volume")});
    Envelope(*e, gone, Duration);
    group.SetTargets({&track});  // as an editor would leave it
    const QByteArray block = blockOf(group);
    // The envelopes follow the 20-byte header and the event's 35 bytes.
    EXPECT_EQ(block.mid(55).toHex(),
              (Volume < Duration ? envelopeBytes(1, Volume) + envelopeBytes(-1, Duration)
                                 : envelopeBytes(-1, Duration) + envelopeBytes(1, Volume))
                  .toHex());
    (void)hidden;

    TGroup read(&Factory, kEnvGroupID, kEnvGroupFlags);
    read.SetOwner(&GroupNode);
    load(read, block);
    read.PreCompose(Env, 0, 960);
    ASSERT_EQ(read.EventAt(0)->Entries.size(), 1u);
    EXPECT_EQ(read.EventAt(0)->Entries.begin()->first, PropertyKey(Volume, &track));
}

// Two saves of one project are the same bytes: the envelopes follow their
// targets' places, not where the objects happen to lie in memory.
TEST_F(Envelopes, EnvelopesAreWrittenInTheirTargetsOrderNotTheirAddresses)
{
    TGroup& group = MakeGroup();
    for (const char* name : {"Track 1", "Track 2", "Track 3"})
        AddTarget(GroupNode, name);
    // The tree's order runs against the objects' addresses.
    std::sort(GroupNode.Children.begin(), GroupNode.Children.end(),
              [](TAbstrMusicObject* a, TAbstrMusicObject* b) { return a->GetParameters() > b->GetParameters(); });
    TGroupEvent* e = Event(0, 960);
    for (TAbstrMusicObject* node : GroupNode.Children) {
        Envelope(*e, *node->GetParameters(), Duration);
        Envelope(*e, *node->GetParameters(), Volume);
    }
    const int first = std::min(Volume, Duration), second = std::max(Volume, Duration);
    EXPECT_EQ(blockOf(group).mid(55).toHex(),
              (envelopeBytes(0, first) + envelopeBytes(1, first) + envelopeBytes(2, first) +
               envelopeBytes(0, second) + envelopeBytes(1, second) + envelopeBytes(2, second))
                  .toHex());
}

TEST_F(Envelopes, AnEnvelopeOfARemovedTargetWakesNothing)
{
    TGroup& group = MakeGroup();
    FakeTarget& track = AddTarget(GroupNode, "Track 1");
    TGroupEvent* e = Event(0, 960);
    Envelope(*e, track, Volume);
    // Out of any tree, a signal takes nothing.
    group.SetOwner(nullptr);
    group.Signal(TAMOCodes::amoStructureChanged, 0);
    EXPECT_EQ(e->Entries.size(), 1u);
    group.SetOwner(&GroupNode);
    // The track leaves the group: the tree tells its objects.
    GroupNode.Children.clear();
    group.Signal(TAMOCodes::amoStructureChanged, 0);
    EXPECT_TRUE(e->Entries.empty());
    group.PreCompose(Env, 0, 960);
    Step(480);
    EXPECT_TRUE(Env.Constraints.empty());
}

// The tree signals while a moved object is detached and again once it is
// back: only where it is once the change is complete counts. An object that
// takes a freed target's address is another object.
TEST_F(Envelopes, AMovedTargetKeepsItsEnvelopeAndAnObjectAtAFreedTargetsAddressGetsNone)
{
    TGroup& group = MakeGroup();
    FakeTarget& a = AddTarget(GroupNode, "A");
    FakeTarget& b = AddTarget(GroupNode, "B");
    TGroupEvent* e = Event(0, 960);
    Envelope(*e, a, Volume).Start1 = 20;
    Envelope(*e, b, Volume).Start1 = 80;
    auto start1Of = [&](const TAbstrParameters& target) {
        const auto found = e->Entries.find(PropertyKey(Volume, &target));
        return found == e->Entries.end() ? -1 : int(found->second->Start1);
    };
    auto signal = [&] { group.Signal(TAMOCodes::amoStructureChanged, 0); };

    TAbstrMusicObject* bNode = GroupNode.Children[1];
    GroupNode.Children.pop_back();
    signal();
    EXPECT_EQ(start1Of(b), -1);  // inert while it is out
    GroupNode.Children.insert(GroupNode.Children.begin(), bNode);
    signal();
    EXPECT_EQ(start1Of(b), 80);
    EXPECT_EQ(start1Of(a), 20);

    // A is deleted: out of the tree, then freed; an object made at its
    // address joins the group.
    TAbstrMusicObject* aNode = GroupNode.Children[1];
    GroupNode.Children.pop_back();
    signal();
    FakeTarget* at = &a;
    at->~FakeTarget();
    new (at) FakeTarget({QStringLiteral("Volume")});
    GroupNode.Children.push_back(aNode);
    signal();
    EXPECT_EQ(start1Of(*at), -1);
    group.PreCompose(Env, 0, 960);
    Step(480);
    TVariableProperties v = Record(*at, Volume);
    v.Value = 3;
    group.ApplyConstraints(Env, v);
    EXPECT_EQ(v.Value, 3);
    // Saved, the newcomer (target 1) has nothing: only B's envelope (target 0).
    EXPECT_EQ(blockOf(group).mid(55).toHex(),
              envelopeBytes(0, Volume, {10, 0, 0, 80, 0, 0, 50, 10, 10, 10, 10, 0}).toHex());
}

// Envelopes read as positions are resolved when the change of the tree that
// brought them (a read, a paste, a copy placed) is complete: a member
// moved, added or removed afterwards does not re-map them.
TEST_F(Envelopes, ReadPositionsResolveAtTheStructureSignalAndLaterEditsKeepThem)
{
    TGroup& group = MakeGroup();
    FakeTarget& a = AddTarget(GroupNode, "A");
    FakeTarget& b = AddTarget(GroupNode, "B");
    FakeTarget& c = AddTarget(GroupNode, "C");
    const std::vector<TAbstrMusicObject*> read = GroupNode.Children;
    AddTarget(GroupNode, "D");
    TAbstrMusicObject* d = GroupNode.Children.back();
    const QByteArray block = header(1) + eventBytes(0, 960, "E", 3) +
                             envelopeBytes(0, Volume, {10, 0, 0, 10, 0, 0, 10, 0, 0, 0, 0, 0}) +
                             envelopeBytes(1, Volume, {10, 0, 0, 50, 0, 0, 50, 0, 0, 0, 0, 0}) +
                             envelopeBytes(2, Volume, {10, 0, 0, 90, 0, 0, 90, 0, 0, 0, 0, 0});
    using TLevels = std::map<const TAbstrParameters*, int>;
    const struct Case {
        const char* name;
        std::vector<TAbstrMusicObject*> after;
        TLevels levels;
    } cases[] = {
        {"C moved first", {read[2], read[0], read[1]}, {{&a, 10}, {&b, 50}, {&c, 90}}},
        {"A removed", {read[1], read[2]}, {{&b, 50}, {&c, 90}}},
        {"D inserted first", {d, read[0], read[1], read[2]}, {{&a, 10}, {&b, 50}, {&c, 90}}},
    };
    for (const Case& k : cases) {
        GroupNode.Children = read;
        load(group, block);
        group.Signal(TAMOCodes::amoStructureChanged, 0);  // the reader's last signal
        EXPECT_FALSE(group.IsDirty()) << k.name;
        GroupNode.Children = k.after;
        group.Signal(TAMOCodes::amoStructureChanged, 0);
        group.PreCompose(Env, 0, 960);
        TLevels levels;
        for (const auto& [key, record] : group.EventAt(0)->Entries)
            levels[reinterpret_cast<const TAbstrParameters*>(key.second)] = record->Start1;
        EXPECT_EQ(levels, k.levels) << k.name;
    }
}

// A copy not yet placed writes what it read, positions and all.
TEST_F(Envelopes, ACopyOutsideATreeWritesTheEnvelopesItRead)
{
    TGroup& group = MakeGroup();
    AddTarget(GroupNode, "A");
    const QByteArray block = header(1) + eventBytes(0, 960, "E", 1) + envelopeBytes(0, Volume);
    load(group, block);
    std::unique_ptr<TAbstrParameters> copy(group.Clone());
    std::unique_ptr<TAbstrParameters> copyOfCopy(copy->Clone());
    EXPECT_EQ(blockOf(*copyOfCopy).toHex(), block.toHex());
}

TEST_F(Envelopes, DeletingTheCurrentEventForgetsIt)
{
    TGroup& group = MakeGroup();
    FakeTarget& track = AddTarget(GroupNode, "Track 1");
    TGroupEvent* e = Event(0, 960);
    Envelope(*e, track, Volume);
    group.PreCompose(Env, 0, 960);
    Step(480);
    ASSERT_EQ(group.GetCurrentEvent(), e);
    group.DeleteTMEvent(e);
    EXPECT_EQ(group.GetCurrentEvent(), nullptr);
    TVariableProperties v = Record(track, Volume);
    v.Value = 3;
    EXPECT_EQ(group.ApplyConstraints(Env, v), 99);
    EXPECT_EQ(v.Value, 3);
    TGroupEvent stranger;
    group.DeleteTMEvent(&stranger);
    EXPECT_EQ(group.EventCount(), 0);
}

}  // namespace
