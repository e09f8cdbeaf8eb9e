// The canon: followers and leads found at PreCompose, the delayed copies of
// the lead's notes and the state each step answers, the "Voice Count"
// constraint while the lead rests, the delay variation and transposition,
// the listener relay, and the block written out by hand.
#include <gtest/gtest.h>

#include "canonworld.h"
#include "qtenvironment.h"

using namespace kvblock;
using namespace kvcanon;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_canon"));

// Step calls NewStep on the environment before each Compose; VoiceCountConstraints counts the
// constraints the environment holds under the canon's Voice Count index.
class CanonAlgorithm : public CanonWorld {
protected:
    TAbstrParameters::CompState Step(int time)
    {
        Mapping.NewStep();
        return Canon->Compose(Mapping, time);
    }
    int VoiceCountConstraints() { return int(Mapping.Constraints[Canon->GetVoiceCountIndex()].size()); }
};

constexpr auto csActive = TAbstrParameters::csActive;
constexpr auto csInactive = TAbstrParameters::csInactive;

}  // namespace

TEST_F(CanonAlgorithm, NewSectionsAreNumberedAfterThoseBefore)
{
    PlaceCanon();
    // Three sections lie before it, so the fourth is numbered 4 and takes the defaults checked
    // below.
    for (int i = 0; i < 3; ++i)
        Section(i * 960, 960);
    TThemeEvent& fourth = Section(3840, 960);
    EXPECT_EQ(fourth.Name, QStringLiteral("Imitate 4"));
    EXPECT_EQ(fourth.Color, 0xFFB5DA);
    EXPECT_EQ(fourth.DelayQuantum, 60);
    EXPECT_EQ(fourth.AccuracyStart, 100);
    EXPECT_EQ(fourth.TransposeLow, -12);
    // With section 1 deleted three remain, and the new section is named Imitate 4 again, the same
    // name the section at 3840 has.
    Canon->DeleteTMEvent(Canon->SectionAt(1));
    EXPECT_EQ(Section(4800, 960).Name, QStringLiteral("Imitate 4"));
    EXPECT_EQ(Canon->GetVariableCount(), 3);
    EXPECT_EQ(Canon->GetVariableName(1), QStringLiteral("Delay Variability"));
    // Only indexes 0 to 2 are variables; index 3 has an empty name.
    EXPECT_EQ(Canon->GetVariableName(3), QString());
    EXPECT_EQ(Canon->Record(cvTranspose).Maximum, 18);
    EXPECT_EQ(Canon->Record(cvTranspose).SetChangeLimit, 100);
}

TEST_F(CanonAlgorithm, WithoutAFollowerEveryStepIsInactive)
{
    CanonTrack& lead = Track("Lead");
    lead.AddNote(0, 480);
    PlaceCanon();
    Section(0, 3840);
    // The lead lies outside the canon but nothing is inside it, so there is no follower.
    Canon->PreCompose(Mapping, 0, 3840);
    for (int time : {0, 240, 480})
        EXPECT_EQ(Step(time), csInactive) << time;
    EXPECT_TRUE(lead.InsertedNotes.empty());
    EXPECT_EQ(Canon->GetCurrentSection(), nullptr);
}

TEST_F(CanonAlgorithm, WithOnlyTracksInsideTheCanonTheLeadsAreCleared)
{
    PlaceCanon();
    CanonTrack& inner = Track("Inner", &AlgoNode);
    // A lead inside the canon's own container is not accepted: PreCompose clears it and, with no
    // track outside, leaves it null.
    Section(0, 3840).Lead = &inner;
    Canon->PreCompose(Mapping, 0, 3840);
    EXPECT_EQ(Canon->SectionAt(0)->Lead, nullptr);
    EXPECT_TRUE(Canon->GetFollowers().empty());
    EXPECT_EQ(Step(0), csInactive);
}

TEST_F(CanonAlgorithm, EveryLeadIsATrackOutsideTheCanon)
{
    CanonTrack& first = Track("First");
    PlaceCanon();
    CanonTrack& inner = Track("Inner", &AlgoNode);
    CanonTrack& after = Track("After");
    // A track after the canon may lead; an inner track may not and is replaced by the first
    // outside track, as is a missing lead, and the inner track becomes the only follower.
    Section(0, 960).Lead = &after;
    Section(960, 960).Lead = &inner;
    Section(1920, 960);
    Canon->PreCompose(Mapping, 0, 3840);
    EXPECT_EQ(Canon->SectionAt(0)->Lead, &after);
    EXPECT_EQ(Canon->SectionAt(1)->Lead, &first);
    EXPECT_EQ(Canon->SectionAt(2)->Lead, &first);
    EXPECT_EQ(Canon->GetFollowers(), (TKVListenerList{&inner}));
}

TEST_F(CanonAlgorithm, TheFollowersCopyTheLeadOneDelayLater)
{
    CanonTrack& lead = Track("Lead");
    lead.AddNote(0, 480, 60);
    lead.AddNote(480, 240, 62);
    PlaceCanon();
    CanonTrack& follower = Track("Follower", &AlgoNode);
    // With delay 480 each lead note is copied 480 ticks later into the follower.
    Section(0, 3840).Delay = 480;
    Canon->PreCompose(Mapping, 0, 3840);
    struct Case {
        int time;
        TAbstrParameters::CompState state;
        int compTime;
        size_t copies;
    };
    // At 480 the note from 0 lands at 480 and the comp time moves to 960, where that copy ends;
    // 720 copies nothing; at 960 the note from 480 lands at 960, ending at 1200, and at 1200
    // nothing new is copied.
    const Case cases[] = {
        {0, csInactive, 0, 0},   {240, csInactive, 0, 0},   {480, csActive, 960, 1},
        {720, csInactive, 960, 1}, {960, csActive, 1200, 2}, {1200, csActive, 1200, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Step(c.time), c.state) << c.time;
        EXPECT_EQ(Canon->GetCompTime(), c.compTime) << c.time;
        EXPECT_EQ(follower.InsertedNotes.size(), c.copies) << c.time;
    }
    // Each copy is listed as time, duration and pitch; both come from the lead, with the default
    // pitch map and no transforming property set.
    EXPECT_EQ(follower.Inserted(), (std::vector<std::vector<int>>{{480, 480, 60}, {960, 240, 62}}));
    EXPECT_EQ(follower.InsertSources, (std::vector<const TAbstrParameters*>{&lead, &lead}));
    EXPECT_EQ(follower.CopyCalls.front().second, TAbstrCompEnvironment::pmDefault);
    EXPECT_TRUE(follower.Properties.empty());
}

TEST_F(CanonAlgorithm, WhileTheLeadRestsVoiceCountIsHeldAsOftenAsTheAccuracyDraws)
{
    Track("Lead");
    PlaceCanon();
    Track("Follower", &AlgoNode);
    TThemeEvent& section = Section(0, 1000000);
    Canon->PreCompose(Mapping, 0, 1000000);
    // At the default accuracy of 100 the first step holds Voice Count once.
    EXPECT_EQ(Step(0), csActive);
    EXPECT_EQ(VoiceCountConstraints(), 1);

    // At accuracy 0 only a draw of 0 holds the followers: the same seed in
    // a twin gives the draws.
    section.AccuracyStart = 0;
    // Re-running PreCompose with seed 4711 lets a twin seeded alike replay the canon's draws, one
    // KVRandom(100) per step.
    Canon->SetAttributeValue(QStringLiteral("SeedValue"), 4711);
    Canon->PreCompose(Mapping, 0, 1000000);
    TKVParameters twin(&Factory, 0, 0);
    twin.KVRandomSeed(4711);
    int expected = 0, seen = 0;
    for (int i = 0; i < 400; ++i) {
        Step(i * 120);
        // A step is expected to hold Voice Count only when its draw is 0.
        expected += twin.KVRandom(100) == 0;
        seen += VoiceCountConstraints();
    }
    EXPECT_EQ(seen, expected);
    // Fewer than 40 draws of 0 in 400, so most steps are not held.
    EXPECT_LT(expected, 40);

    TVariableProperties v;
    v.VariableIndex = Canon->GetVoiceCountIndex();
    v.Value = 4;
    // Applying the constraint forces a Voice Count request to 0 and returns 0.
    EXPECT_EQ(Canon->ApplyConstraints(Mapping, v), 0);
    EXPECT_EQ(v.Value, 0);
}

TEST_F(CanonAlgorithm, TranspositionNeedsAStartValueAndMirrorAndInvertComeFirst)
{
    CanonTrack& lead = Track("Lead");
    lead.AddNote(0, 240, 60);
    PlaceCanon();
    CanonTrack& follower = Track("Follower", &AlgoNode);
    TThemeEvent& section = Section(0, 3840);
    // A mapped transposition alone is not used: without a TransposeStart the copy keeps pitch 60.
    Mapping.Values[Index(cvTranspose)] = 7;  // what a controller would give
    Canon->PreCompose(Mapping, 0, 3840);
    Step(0);
    EXPECT_EQ(follower.Inserted(), (std::vector<std::vector<int>>{{0, 240, 60}}));

    Mapping.Values.clear();
    section.TransposeStart = 5;
    section.Invert = 1;
    section.MirrorAxis = 64;
    follower.InsertedNotes.clear();
    Canon->PreCompose(Mapping, 0, 3840);
    Step(0);
    // The fake track applies only Transpose to the note, so 60 + 5 = 65; the properties come as
    // Invert, then Mirror with 64, then Transpose, and Invert's -1 is how the fake records a value
    // with no data.
    EXPECT_EQ(follower.Inserted(), (std::vector<std::vector<int>>{{0, 240, 65}}));
    EXPECT_EQ(follower.Properties,
              (std::vector<std::pair<QString, int>>{{"Invert", -1}, {"Mirror", 64}, {"Transpose", 5}}));
}

TEST_F(CanonAlgorithm, TheDelayVariesByWholeQuanta)
{
    Track("Lead");
    PlaceCanon();
    Track("Follower", &AlgoNode);
    struct Case {
        int variation;
        int16_t quantum;
        int effective;
    };
    // Here the offset is the variation cut to whole quanta: +100 is one quantum of 60, 480 + 60 =
    // 540; -100 gives 420; -1000 would go below 0 and gives 0; a quantum of 0 or below leaves 7
    // uncut, 487.
    const Case cases[] = {{100, 60, 540}, {-100, 60, 420}, {-1000, 60, 0}, {7, 0, 487}, {7, -5, 487}};
    for (const Case& c : cases) {
        // Every section is removed, so the fresh one is SectionAt(0) and the only one.
        while (Canon->SectionCount() > 0)
            Canon->DeleteTMEvent(Canon->SectionAt(0));
        TThemeEvent& section = Section(0, 3840);
        section.Delay = 480;
        section.DelayRange = 1000;
        section.DelayQuantum = c.quantum;
        Mapping.Values[Index(cvDelayVariability)] = c.variation;
        Canon->PreCompose(Mapping, 0, 3840);
        Step(0);
        EXPECT_EQ(section.EffectiveDelay, c.effective) << c.variation << " by " << c.quantum;
    }
    EXPECT_EQ(Canon->Record(cvDelayVariability).Minimum, -1000);
}

TEST_F(CanonAlgorithm, ARemovedCurrentSectionIsNotReadAgain)
{
    CanonTrack& lead = Track("Lead");
    lead.AddNote(0, 240);
    PlaceCanon();
    CanonTrack& follower = Track("Follower", &AlgoNode);
    Section(0, 960);
    Canon->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    Canon->PreCompose(Mapping, 0, 3840);
    Step(0);
    // Deleting the section the canon is in also forgets it as current, and the next step finds no
    // section and copies nothing more.
    Canon->DeleteTMEvent(Canon->SectionAt(0));
    EXPECT_EQ(Canon->GetCurrentSection(), nullptr);
    EXPECT_EQ(Step(240), csInactive);
    EXPECT_EQ(follower.InsertedNotes.size(), 1u);
}

TEST_F(CanonAlgorithm, ListenersHearTheLastFollowerOnlyInsideASection)
{
    PlaceCanon();
    CanonTrack& first = Track("First", &AlgoNode);
    CanonTrack& last = Track("Last", &AlgoNode);
    CanonTrack listener;
    EXPECT_EQ(Canon->AddEventListener(&listener), 1);
    // Adding a listener passes it on to the followers with the canon as the one listening, and
    // adding the same listener twice keeps one entry.
    EXPECT_EQ(first.HeardBy, (std::vector<TAbstrParameters*>{Canon.get()}));
    EXPECT_EQ(Canon->AddEventListener(&listener), 1);
    EXPECT_EQ(Canon->GetListeners().size(), 1u);

    FakeNote note;
    Canon->ListenerNotify(&last, note);  // no current section yet
    Track("Lead");
    Section(0, 960);
    Canon->PreCompose(Mapping, 0, 960);
    Canon->AddEventListener(&listener);
    Step(0);
    Canon->ListenerNotify(&first, note);
    Canon->ListenerNotify(&last, note);
    // PostCompose empties both the listener and the follower lists.
    Canon->PostCompose(Mapping, 960);
    EXPECT_TRUE(Canon->GetListeners().empty());
    EXPECT_TRUE(Canon->GetFollowers().empty());

    first.AcceptsListeners = last.AcceptsListeners = false;
    // When no follower accepts, the canon reports 0 and keeps no listener.
    EXPECT_EQ(Canon->AddEventListener(&listener), 0);
    EXPECT_TRUE(Canon->GetListeners().empty());
}

TEST_F(CanonAlgorithm, TheBlockIsVersion402WithTheLeadsPositionAmongTheCandidates)
{
    Track("One");
    CanonTrack& two = Track("Two");
    PlaceCanon();
    Track("Inner", &AlgoNode);
    TThemeEvent& s = Section(480, 960);
    s.Lead = &two;
    s.Delay = 240;
    s.DelayRange = 120;
    s.TransposeStart = 5;
    s.MirrorAxis = 60;
    s.Invert = 1;
    Canon->SetAttributeValue(QStringLiteral("SeedValue"), 9);
    // The seed 9 and the section's fields follow the version; the last word, 1, is Two's position
    // among the candidates One and Two, Inner being inside the canon.
    const QByteArray expected = i32(402) + i32(1) + i32(0) + i32(9) + i32(0) + i32(0) + i32(1) + i32(480) + i32(960) +
                                i32(0xFFB5DA) + i32(240) + i32(120) + i16(60) + i16(100) + i16(100) + i16(0) +
                                i16(5) + i16(12) + i16(-12) + i16(60) + i16(1) + i16(0) + i32(0) + text("Imitate 1") +
                                i32(1);
    EXPECT_EQ(blockOf(*Canon), expected);

    // Read into a canon of the same tree, the position finds the same lead;
    // a copy keeps it too.
    TThemeParms copy(&Factory, kCanon, kCanonFlags);
    // Owned by the same node as the canon, the copy sees the same candidates, so position 1 finds
    // Two again at PreCompose.
    copy.SetOwner(&AlgoNode);
    load(copy, expected);
    EXPECT_EQ(blockOf(copy), expected);
    copy.PreCompose(Mapping, 0, 960);
    EXPECT_EQ(copy.SectionAt(0)->Lead, &two);
    std::unique_ptr<TAbstrParameters> clone(Canon->Clone());
    EXPECT_EQ(blockOf(*clone), expected);

    // A position past the candidates gives the first; an old file's 0 too.
    load(copy, expected.left(expected.size() - 4) + i32(3));
    copy.PreCompose(Mapping, 0, 960);
    EXPECT_EQ(copy.SectionAt(0)->Lead, Tracks[0].get());
}

TEST_F(CanonAlgorithm, AnotherVersionOrADamagedBlockChangesNothing)
{
    PlaceCanon();
    Section(0, 960);
    // Each damaged variant follows a version-402 head with a section count and too few bytes; all
    // must leave the canon's block as it was.
    const QByteArray head = i32(402) + i32(1) + i32(0) + i32(0) + i32(0) + i32(0);
    expectBlocksChangeNothing(*Canon, {
        {"version 401", i32(401) + i32(1) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0), false},
        {"empty", QByteArray(), false},
        {"a count past the end", head + i32(3), true},
        {"a truncated section", (head + i32(1) + QByteArray(60, '\0')), true},
        {"a name length of 0", head + i32(1) + QByteArray(44, '\0') + i32(0) + i32(0), true},
    });
}

namespace {

// The lead stays the same track through the tree's edits, also when the
// section was read from a block and no Compose came between; a deleted lead
// is no lead, and a track made where it was (perhaps at its address) is not
// the lead either. A block has no "none": a lost lead is written as the
// first candidate, the one the next Compose takes.
TEST_F(CanonAlgorithm, TheLeadStaysItsTrackThroughTheTreesEdits)
{
    // The lead as the canon next uses it (a freed lead is forgotten first).
    const auto leadName = [](const TThemeParms& canon) {
        // A lead whose track has no owner node also counts as no lead.
        canon.FollowLeads();
        const TThemeEvent* section = canon.SectionAt(0);
        return section && section->Lead && section->Lead->GetOwner() ? section->Lead->GetOwner()->GetName()
                                                                     : QString();
    };
    for (const TTrackEdit& c : TrackEdits()) {
        SCOPED_TRACE(c.Name);
        for (const bool read : {false, true}) {
            SCOPED_TRACE(read ? "read from a block before the edit" : "set before the edit");
            auto canon = std::make_unique<TThemeParms>(&Factory, kCanon, kCanonFlags);
            StartTracks(*canon, {"A", "B", "C"});
            auto* section = static_cast<TThemeEvent*>(canon->NewTMEvent(0, 960));
            section->SetLead(&*Tracks[1]);
            // The read case rebuilds the canon from its own block, so its lead comes from the
            // written position rather than a pointer set before.
            if (read) {
                const QByteArray block = blockOf(*canon);
                canon = std::make_unique<TThemeParms>(&Factory, kCanon, kCanonFlags);
                AlgoNode.Parameters = canon.get();
                canon->SetOwner(&AlgoNode);
                load(*canon, block);
                Structure(*canon);
            }
            c.Edit(*canon);
            // The lead counts as kept when B is among the names after the edit; otherwise no lead
            // is expected.
            const bool kept = c.After.contains(QStringLiteral("B"));
            EXPECT_EQ(leadName(*canon), kept ? QStringLiteral("B") : QString());

            TThemeParms copy(&Factory, kCanon, kCanonFlags);
            FakeMusicObject copyNode(&copy);
            Parent.Adopt(copyNode);
            copy.SetOwner(&copyNode);
            // A copy read from the edited canon's block gets the first remaining track when the
            // lead was lost, since a block cannot say none.
            load(copy, blockOf(*canon));
            Structure(copy);
            EXPECT_EQ(leadName(copy), kept ? QStringLiteral("B") : c.After.front()) << "read back";
            // The copy's node is taken off the parent, so the canon's PreCompose and the next
            // rounds do not see it.
            Parent.Children.pop_back();
            canon->PreCompose(Mapping, 0, 960);
            EXPECT_EQ(leadName(*canon), kept ? QStringLiteral("B") : c.After.front()) << "composed";
            canon.reset();
            // The node is cleared, since the canon it pointed at is gone.
            AlgoNode.Parameters = nullptr;
        }
    }
}

}  // namespace
