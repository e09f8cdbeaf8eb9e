// The sustain note's step (the Voice Count constraint in a section's second
// half, the held chords, the tracks switched off and on again), its track
// flags and its block.
#include <gtest/gtest.h>

#include "algoparms.h"
#include "notetrackworld.h"
#include "qtenvironment.h"

using namespace kvblock;
using namespace kvsustainnote;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_sustainnote"));

// Tests the sustain note algorithm through a fixture that places one TAlgoParms in a note-track
// world. Sounding adds a track whose current note starts at a given time and whose next note falls
// due later. Tests make sections with NewTMEvent, start a run with PreCompose and then call Step
// at chosen times. They check when Voice Count constraints appear, how sounding notes are
// lengthened to the section end, and which tracks are switched inactive and back to active. Other
// tests cover the per-track tick flags, which follow the tracks by position and through edits of
// the tree, as well as the version-501 block, damaged blocks and Clone.
class SustainNote : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        // The algorithm is made after the world, from its Factory, and is placed among the world's
        // tracks.
        Algo = std::make_unique<TAlgoParms>(&Factory, kHold, kSustainNoteFlags);
        Place(*Algo);
    }
    void TearDown() override
    {
        // The algorithm is released before the world it was placed in is torn down.
        Algo.reset();
        NoteTrackWorld::TearDown();
    }
    // One step as the worker runs it: the step's constraints cleared first.
    void Step(int time)
    {
        Env.NewStep();
        // Nothing is read back before the next Step, so each check sees only what this Compose
        // added.
        Algo->Compose(Env, time);
    }
    int VoiceCountConstraints()
    {
        // Counts only the constraints this step put on the engine's "Voice Count" variable.
        return int(Env.Constraints[Engine.FindVariable(QStringLiteral("Voice Count"))].size());
    }
    // A track sounding a note at `time` whose next note is due at `next`.
    FakeNoteTrack& Sounding(const char* name, int time, int duration, int next)
    {
        FakeNoteTrack& t = AddTrack(name);
        // Current marks the note the algorithm finds sounding. For example, ("Chord", 840, 240,
        // 1080) sounds from 840 to 1080, and the next note is due at 1080.
        t.Current = t.AddNote(time, duration);
        t.SetCompTime(next);
        return t;
    }

    std::unique_ptr<TAlgoParms> Algo;
};

TEST_F(SustainNote, TheVoiceCountConstraintComesInTheSecondHalfOfASection)
{
    Algo->NewTMEvent(0, 960);
    Algo->PreCompose(Env, 0, 3840);
    struct Case {
        int time;
        int constraints;
    };
    // The section runs from 0 to 960. Only the step at 720 adds a constraint: 480 and the section
    // end at 960 add none. While inside the section, the algorithm's next composition time is the
    // section end.
    for (const Case& c : {Case{0, 0}, Case{240, 0}, Case{480, 0}, Case{720, 1}, Case{960, 0}}) {
        Step(c.time);
        EXPECT_EQ(VoiceCountConstraints(), c.constraints) << c.time;
        if (c.time < 960) {
            EXPECT_EQ(Algo->GetCompTime(), 960) << c.time;
        }
    }
    TVariableProperties v;
    v.VariableIndex = Algo->GetVoiceCountVariable();
    v.Value = 3;
    // Applying the constraint to a proposed value of 3 sets it to 0 and returns 0.
    EXPECT_EQ(Algo->ApplyConstraints(Env, v), 0);
    EXPECT_EQ(v.Value, 0);
}

TEST_F(SustainNote, ASoundingChordIsHeldToTheSectionEndAndItsTrackSwitchedOff)
{
    // The section runs from 960 to 1920. The chord's three notes at 840 still sound at 960, so
    // each is lengthened to 1080 ticks and now ends at 1920. The note at 600 ends at 840 and is
    // left alone.
    FakeNoteTrack& chord = Sounding("Chord", 840, 240, 1080);
    chord.AddNote(840, 240, 64);
    chord.AddNote(840, 240, 67);
    chord.AddNote(600, 240, 50);
    // This note already lasts past the section end at 1920, so it is neither lengthened nor
    // switched off.
    FakeNoteTrack& longNote = Sounding("Long", 840, 1440, 2280);
    FakeNoteTrack& silent = AddTrack("Silent");
    silent.SetCompTime(960);
    FakeNoteTrack& unticked = Sounding("Unticked", 840, 240, 1080);
    Algo->NewTMEvent(960, 960);
    Algo->PreCompose(Env, 0, 3840);
    // The tracks are in the order Chord, Long, Silent, Unticked. Clearing flag 3 after PreCompose
    // still spares Unticked.
    Algo->SetTrackChecked(3, false);

    Step(960);
    using Spans = std::vector<std::pair<int, int>>;
    EXPECT_EQ(chord.Spans(), (Spans{{840, 1080}, {840, 1080}, {840, 1080}, {600, 240}}));
    // A held track is switched inactive until the section end, 1920.
    EXPECT_EQ(chord.StateCalls, (std::vector<FakeNoteTrack::StateCall>{{TAbstrParameters::csInactive, 1920}}));
    EXPECT_EQ(chord.GetCompositionState(), TAbstrParameters::csInactive);
    EXPECT_EQ(longNote.Spans(), (Spans{{840, 1440}}));
    EXPECT_TRUE(longNote.StateCalls.empty());
    EXPECT_TRUE(silent.StateCalls.empty());
    EXPECT_EQ(unticked.Spans(), (Spans{{840, 240}}));
    EXPECT_TRUE(unticked.StateCalls.empty());
}

TEST_F(SustainNote, HeldTracksStayOffThroughBackToBackSectionsAndComeBackOnce)
{
    FakeNoteTrack& track = Sounding("A", 0, 240, 240);
    Algo->NewTMEvent(0, 960);
    // The sections at 0 and 960 are back to back, so the track switched off at the first section
    // end of 960 is not switched on between them.
    Algo->NewTMEvent(960, 960);
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    Algo->PreCompose(Env, 0, 3840);
    Step(0);
    Step(960);
    // Something else switches the track on inside the second section: it is
    // held a second time.
    track.SetCompositionState(TAbstrParameters::csActive, 1200);
    track.Current = track.AddNote(1200, 120);
    // The new note at 1200 sounds while the track is active again, so this step holds it once more
    // until 1920.
    Step(1200);
    // The step at the last section's end switches the track on exactly once. The step at 2160 adds
    // no call.
    Step(1920);
    Step(2160);
    using Call = FakeNoteTrack::StateCall;
    EXPECT_EQ(track.StateCalls, (std::vector<Call>{{TAbstrParameters::csInactive, 960},
                                                   {TAbstrParameters::csActive, 1200},
                                                   {TAbstrParameters::csInactive, 1920},
                                                   {TAbstrParameters::csActive, 1920}}));
    EXPECT_EQ(track.GetCompositionState(), TAbstrParameters::csActive);
}

TEST_F(SustainNote, ARunKeepsTheTracksOfItsPreCompose)
{
    FakeNoteTrack& held = Sounding("A", 0, 240, 240);
    Algo->NewTMEvent(0, 960);
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    Algo->PreCompose(Env, 0, 3840);
    // An editor opened during the run puts a new track first and unticks it.
    FakeNoteTrack newcomer;
    FakeMusicObject node(&newcomer);
    // The newcomer is put in directly after position 0. It is wired to Parent by hand and is
    // erased at the end so that Parent keeps no pointer to these locals.
    Parent.Children.insert(Parent.Children.begin() + 1, &node);
    node.Parent = &Parent;
    Algo->ShowEditor();
    ASSERT_EQ(Algo->GetTrackList().front(), &newcomer);
    Step(0);
    Step(960);
    using Call = FakeNoteTrack::StateCall;
    // Only the track list taken at PreCompose is held and freed, at 960. The newcomer, now first
    // in the list, gets no call.
    EXPECT_EQ(held.StateCalls,
              (std::vector<Call>{{TAbstrParameters::csInactive, 960}, {TAbstrParameters::csActive, 960}}));
    EXPECT_TRUE(newcomer.StateCalls.empty());
    Parent.Children.erase(Parent.Children.begin() + 1);
}

TEST_F(SustainNote, AnInactiveAlgorithmDoesNothing)
{
    FakeNoteTrack& track = Sounding("A", 0, 240, 240);
    Algo->NewTMEvent(0, 960);
    Algo->PreCompose(Env, 0, 3840);
    Algo->SetCompositionState(TAbstrParameters::csInactive, 0);
    // 720 is a time that gives a Voice Count constraint in an active run. Here it gives none, and
    // no track state changes.
    Step(720);
    EXPECT_EQ(VoiceCountConstraints(), 0);
    EXPECT_TRUE(track.StateCalls.empty());
}

TEST_F(SustainNote, TrackFlagsFollowTheTracksByPosition)
{
    struct Case {
        const char* name;
        std::vector<int16_t> stored;
        int tracks;
        std::vector<bool> expected;
    };
    // Stored flags are matched to tracks by position. Missing positions are ticked, flags past the
    // last track are dropped, and an object with no stored flags ticks every track.
    const Case cases[] = {
        {"new tracks are ticked", {0}, 3, {false, true, true}},
        {"surplus flags are dropped", {1, 0, 1, 1}, 2, {true, false}},
        {"a new object ticks every track", {}, 2, {true, true}},
    };
    for (const Case& c : cases) {
        TAlgoParms algo(&Factory, kHold, kSustainNoteFlags);
        // After LoopOn and LoopCount comes a fourth word, then the flag count and the flags as
        // 16-bit values.
        QByteArray block = i32(501) + i32(1) + i32(0) + i32(0) + i32(int32_t(c.stored.size()));
        for (int16_t f : c.stored)
            block += i16(f);
        // These trailing words are an extra 0 and a section count of 0.
        load(algo, block + i32(0) + i32(0));
        FakeMusicObject parent, node(&algo);
        std::vector<std::unique_ptr<FakeNoteTrack>> tracks;
        std::vector<std::unique_ptr<FakeMusicObject>> nodes;
        parent.Adopt(node);
        for (int i = 0; i < c.tracks; ++i) {
            tracks.push_back(std::make_unique<FakeNoteTrack>());
            nodes.push_back(std::make_unique<FakeMusicObject>(tracks.back().get()));
            parent.Adopt(*nodes.back());
        }
        algo.SetOwner(&node);
        // The flags are matched to the tracks only once the object has an owner under the parent
        // and rebuilds its list.
        algo.RebuildTrackList();
        EXPECT_EQ(algo.GetTrackList().size(), size_t(c.tracks)) << c.name;
        EXPECT_EQ(algo.GetTrackChecked(), c.expected) << c.name;
    }
}

TEST_F(SustainNote, TheBlockIsVersion501WithFlagsAndSectionTimesOnly)
{
    AddTrack("A");
    AddTrack("B");
    Algo->NewTMEvent(1920, 480);
    Algo->NewTMEvent(0, 960);
    Algo->RebuildTrackList();
    Algo->SetTrackChecked(1, false);
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), -1);
    Algo->SetAttributeValue(QStringLiteral("LoopCount"), 3);
    // Sections added at 1920 and then at 0 are written in time order. A's tick is written as 1 and
    // B's as 0.
    const QByteArray expected = i32(501) + i32(-1) + i32(3) + i32(0) + i32(2) + i16(1) + i16(0) + i32(0) +
                                i32(2) + i32(0) + i32(960) + i32(1920) + i32(480);
    EXPECT_EQ(blockOf(*Algo).toHex(), expected.toHex());

    TAlgoParms read(&Factory, kHold, kSustainNoteFlags);
    // This block is read back with changes: LoopCount 0x00010002 is written as 2, its low 16 bits,
    // and the nonzero flag 5 is read as ticked and written as 1. The fourth word, 77, is written
    // back unchanged.
    load(read, i32(501) + i32(1) + i32(0x00010002) + i32(77) + i32(1) + i16(5) + i32(0) + i32(2) + i32(960) +
                   i32(240) + i32(0) + i32(480));
    ASSERT_EQ(read.SectionCount(), 2);
    // Stored order, names and colours given anew.
    EXPECT_EQ(read.SectionAt(0)->Time, 960);
    EXPECT_EQ(read.SectionAt(1)->Duration, 480);
    EXPECT_EQ(read.SectionAt(1)->Name, QStringLiteral("Hold"));
    // The block stores only times, so each section read gets the name "Hold" and this colour.
    EXPECT_EQ(read.SectionAt(1)->Color, 0x8080FF);
    EXPECT_EQ(read.GetTrackChecked(), std::vector<bool>{true});
    EXPECT_EQ(blockOf(read).toHex(), (i32(501) + i32(1) + i32(2) + i32(77) + i32(1) + i16(1) + i32(0) + i32(2) +
                                      i32(960) + i32(240) + i32(0) + i32(480))
                                         .toHex());
}

TEST_F(SustainNote, AnotherVersionOrADamagedBlockLeavesTheObjectUnchanged)
{
    Algo->NewTMEvent(0, 960);
    const QByteArray head = i32(501) + i32(1) + i32(0) + i32(0);
    // Every listed block, whether another version or cut short, must leave the object's block
    // unchanged.
    expectBlocksChangeNothing(*Algo, {
        {"version 500", i32(500) + i32(1) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0), false},
        {"empty", QByteArray(), true},
        {"flag count past the end", head + i32(1000) + i16(1), true},
        {"section count past the end", head + i32(0) + i32(0) + i32(3) + i32(0) + i32(960), true},
        {"cut in the header", i32(501) + i32(1), true},
    });
}

TEST_F(SustainNote, CloneCopiesSectionsFlagsAndLoops)
{
    AddTrack("A");
    Algo->RebuildTrackList();
    Algo->SetTrackChecked(0, false);
    Algo->NewTMEvent(480, 960);
    std::unique_ptr<TAbstrParameters> copy(Algo->Clone());
    ASSERT_TRUE(dynamic_cast<TAlgoParms*>(copy.get()));
    EXPECT_EQ(copy->GetParmTypeID(), kHold);
    EXPECT_EQ(copy->GetParmTypeFlags(), kSustainNoteFlags);
    // The copy has the same type, flags, block bytes and Voice Count variable.
    EXPECT_EQ(blockOf(*copy).toHex(), blockOf(*Algo).toHex());
    EXPECT_EQ(dynamic_cast<TAlgoParms*>(copy.get())->GetVoiceCountVariable(), Algo->GetVoiceCountVariable());
}

}  // namespace

namespace {

// Each track keeps its tick through the tree's edits (and the structure
// signal alone moves it); a new track is held, and so is one made where a
// deleted one was.
TEST_F(SustainNote, EachTickStaysWithItsTrackThroughTheTreesEdits)
{
    using TByTrack = TByTrack<bool>;
    ExpectSettingsFollowTracks<TAlgoParms, bool>(
        [this] { return std::make_unique<TAlgoParms>(&Factory, kHold, kSustainNoteFlags); },
        [](TAlgoParms& algo, const TByTrack& ticks) {
            for (size_t i = 0; i < algo.GetTrackList().size(); ++i)
                algo.SetTrackChecked(int(i), ticks.at(algo.GetTrackList()[i]->GetOwner()->GetName()));
        },
        [](TAlgoParms& algo) {
            TByTrack out;
            const std::vector<bool> ticks = algo.GetTrackChecked();
            // The loop stops at the shorter of the two lists, so fewer flags than tracks is never
            // read past the end.
            for (size_t i = 0; i < algo.GetTrackList().size() && i < ticks.size(); ++i)
                out[algo.GetTrackList()[i]->GetOwner()->GetName()] = ticks[i];
            return out;
        },
        {{"A", false}, {"B", true}, {"C", false}}, true);
}

// A track moved while a run holds it: the section holds the ticked track,
// and switches the same track on again after it.
TEST_F(SustainNote, ATrackMovedDuringARunIsHeldAndFreedByItsOwnTick)
{
    FakeNoteTrack& a = Sounding("A", 840, 240, 1080);
    FakeNoteTrack& b = Sounding("B", 840, 240, 1080);
    Algo->NewTMEvent(960, 960);
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    Algo->PreCompose(Env, 0, 3840);
    // Flag 0 is A's, so A is not held. B is then moved first, which makes the list B, A.
    Algo->SetTrackChecked(0, false);
    TakeOut(QStringLiteral("B"), *Algo);
    PutIn(QStringLiteral("B"), Parent, 1, *Algo);
    ASSERT_EQ(NamesOf(Algo->GetTrackList()), (QStringList{"B", "A"}));
    Step(960);
    EXPECT_TRUE(a.StateCalls.empty());
    // Only B, the ticked track, is held until 1920, even though it now sits at position 0.
    EXPECT_EQ(b.StateCalls, (std::vector<FakeNoteTrack::StateCall>{{TAbstrParameters::csInactive, 1920}}));
    TakeOut(QStringLiteral("B"), *Algo);
    PutIn(QStringLiteral("B"), Parent, 2, *Algo);
    // B is moved again before the section end, but the step still switches B on, not whatever
    // track is at its old position.
    Step(1920);
    EXPECT_TRUE(a.StateCalls.empty());
    EXPECT_EQ(b.StateCalls.back(), (FakeNoteTrack::StateCall{TAbstrParameters::csActive, 1920}));
}

}  // namespace

namespace {

// A block read with A held and B not, then B moved first and a track put
// in after it: the flags are written by the tracks' new positions, the new
// track held.
TEST_F(SustainNote, ABlockIsWrittenByTheTracksPositionsAfterTheTreesEdits)
{
    AddTrack("A");
    AddTrack("B");
    const auto block = [](std::vector<int16_t> flags) {
        QByteArray b = i32(501) + i32(0) + i32(0) + i32(0) + i32(int32_t(flags.size()));
        for (int16_t f : flags)
            b += i16(f);
        // After the flags come an extra 0 word and one section from 960 to 960.
        return b + i32(0) + i32(1) + i32(960) + i32(960);
    };
    load(*Algo, block({1, 0}));
    Structure(*Algo);
    TakeOut(QStringLiteral("B"), *Algo);
    PutIn(QStringLiteral("B"), Parent, 1, *Algo);
    InsertTrack(2, *Algo);
    ASSERT_EQ(NamesOf(Algo->GetTrackList()), (QStringList{"B", "New", "A"}));
    // B's 0 moves to the front, the new track is written as ticked, and A's 1 is written last.
    EXPECT_EQ(blockOf(*Algo).toHex(), block({0, 1, 1}).toHex());
}

}  // namespace
