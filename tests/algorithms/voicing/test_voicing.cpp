// The fixed voicing: its tracks (depth first, pitches padded), the compose
// step writing one note per sounding track from the occurrence's start, the
// looping search, the blocks of versions 500 and 401, and the editors that
// go with their voicings.
#include <gtest/gtest.h>

#include <QApplication>

#include "algoparms.h"
#include "algoprmsform.h"
#include "notetrackworld.h"
#include "qtenvironment.h"

using namespace kvblock;
using namespace kvvoicing;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_voicing"));

// Each test gets a fresh voicing algorithm built on the world's Factory, so voicings, tracks and
// loop attributes never carry over between tests.
class Voicing : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Algo = std::make_unique<TAlgoParms>(&Factory, kFxVc, kVoicingFlags);
        Place(*Algo);
    }
    void TearDown() override
    {
        // The algorithm goes first, and the posted deferred deletes are then run, so that editor
        // widgets scheduled with deleteLater are gone before the world's own teardown.
        Algo.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NoteTrackWorld::TearDown();
    }
    // A voicing with these pitches, its editor closed again.
    TVoicing* Add(int time, int duration, std::vector<int16_t> pitches)
    {
        // NewTMEvent can open an editor, as AnEditorGoesWithItsVoicing shows, so it is closed and
        // deferred deletes are flushed. The pitches are then set after creation, replacing
        // whatever NewTMEvent laid out for the current tracks.
        auto* v = static_cast<TVoicing*>(Algo->NewTMEvent(time, duration));
        if (v->EditorForm)
            v->EditorForm->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        v->Pitches = std::move(pitches);
        return v;
    }
    // Composes one step at the given tick in the world's environment; PreCompose must have run
    // first for the run's range.
    void Step(int time) { Algo->Compose(Env, time); }

    std::unique_ptr<TAlgoParms> Algo;
};

using Notes = std::vector<std::vector<int>>;

// Pitch 0 means silence. B, with 0, gets no note and no state call, while A gets 48 and C gets 72
// over 960 to 1440. After the step the composing time is the voicing's end: 960 + 480 = 1440.
TEST_F(Voicing, EachSoundingTrackGetsOneNoteAsLongAsTheVoicing)
{
    FakeNoteTrack& a = AddTrack("A");
    FakeNoteTrack& b = AddTrack("B");
    FakeNoteTrack& c = AddTrack("C");
    Algo->RebuildTracks();
    Add(960, 480, {48, 0, 72});
    Algo->PreCompose(Env, 0, 3840);
    Step(960);
    EXPECT_EQ(a.Inserted(), (Notes{{960, 480, 48}}));
    EXPECT_TRUE(b.Inserted().empty());
    EXPECT_TRUE(b.StateCalls.empty());
    EXPECT_EQ(c.Inserted(), (Notes{{960, 480, 72}}));
    EXPECT_EQ(c.StateCalls, (std::vector<FakeNoteTrack::StateCall>{{TAbstrParameters::csActive, 960}}));
    ASSERT_EQ(a.CopyCalls.size(), 1u);
    EXPECT_EQ(a.CopyCalls[0].first, nullptr);
    EXPECT_EQ(a.CopyCalls[0].second, TAbstrCompEnvironment::pmDefault);
    EXPECT_EQ(a.InsertSources, std::vector<const TAbstrParameters*>{&a});
    EXPECT_EQ(Algo->GetCompTime(), 1440);
}

// The tracks in containers come in tree order, descending into each container before its next
// sibling. So the 4 pitches map, in order, to 1, 2, 3 (two levels deep) and 4.
TEST_F(Voicing, NestedTracksAreNumberedDepthFirst)
{
    FakeNoteTrack& first = AddTrack("1");
    FakeMusicObject& group = AddContainer();
    FakeNoteTrack& inner1 = AddTrack("2", 60, &group);
    FakeMusicObject& deeper = AddContainer(&group);
    FakeNoteTrack& inner2 = AddTrack("3", 60, &deeper);
    FakeNoteTrack& last = AddTrack("4");
    Algo->RebuildTracks();
    EXPECT_EQ(Algo->GetTracks(),
              (std::vector<TAbstrParameters*>{&first, &inner1, &inner2, &last}));
    Add(0, 240, {61, 62, 63, 64});
    Algo->PreCompose(Env, 0, 960);
    Step(0);
    EXPECT_EQ(inner1.Inserted(), (Notes{{0, 240, 62}}));
    EXPECT_EQ(inner2.Inserted(), (Notes{{0, 240, 63}}));
    EXPECT_EQ(last.Inserted(), (Notes{{0, 240, 64}}));
}

// Composing starts at 1200, inside the voicing at 960 to 1920. The first step writes the whole
// note from 960 with length 960; the steps at 1440 and 1680 add nothing. The composing time stays
// at the voicing's end, and a step at 1920 finds no voicing there, so it writes nothing.
TEST_F(Voicing, AStepInsideAVoicingWritesFromItsStartAndWaitsForItsEnd)
{
    FakeNoteTrack& a = AddTrack("A");
    Algo->RebuildTracks();
    Add(960, 960, {60});
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    Algo->PreCompose(Env, 1200, 3840);
    Step(1200);
    Step(1440);
    Step(1680);
    EXPECT_EQ(a.Inserted(), (Notes{{960, 960, 60}}));
    EXPECT_EQ(Algo->GetCompTime(), 1920);
    Step(1920);
    EXPECT_EQ(a.Inserted().size(), 1u);
}

TEST_F(Voicing, TheLoopRepeatsTheTimeLineAsOftenAsCounted)
{
    const TVoicing* first = Add(960, 960, {});
    const TVoicing* second = Add(1920, 960, {});
    struct Case {
        int loopOn, loopCount, time;
        const TVoicing* found;
        int offset;
    };
    // With LoopOn 1 the period runs from the first start to the last end: 960 to 2880, 1920 ticks.
    // At 2880: (2880 - 960) mod 1920 = 0, which falls at 960, the first voicing. At 3900: 2940 mod
    // 1920 = 1020, which falls at 1980, inside the second. At 4800: 3840 is the start of a third
    // pass, but LoopCount is 2, so nothing is found. At 900, before the time line, nothing is
    // found either. LoopCount 0 sets no limit: 46080 / 1920 = 24 whole passes, so 47040 lands on
    // the first voicing. LoopOn 0 gives no repeat.
    const Case cases[] = {
        {1, 2, 2880, first, 0},   {1, 2, 3900, second, 60}, {1, 2, 4800, nullptr, 0},
        {1, 2, 900, nullptr, 0},  {0, 0, 2880, nullptr, 0}, {1, 0, 47040, first, 0},
        {-1, 2, 2880, nullptr, 0},  // from tick 0 the period is 2880: 2880 is the gap before 960
        {-1, 2, 3840, first, 0},
    };
    for (const Case& c : cases) {
        Algo->SetAttributeValue(QStringLiteral("LoopOn"), c.loopOn);
        Algo->SetAttributeValue(QStringLiteral("LoopCount"), c.loopCount);
        const TMEvent* found = Algo->FindTMEvent(c.time, true);
        EXPECT_EQ(found, c.found) << c.loopOn << " " << c.loopCount << " " << c.time;
    }
}

// A track added after the pitches were laid out gets 0, not a pitch kept
// past the list: those stay after the list, saved and ignored.
TEST_F(Voicing, PitchesArePaddedForNewTracksAndExtraOnesKept)
{
    // A's voicing holds 50 for A, and 51 and 52 lie past the one-track list. Adding B before
    // Signal leaves v unchanged until amoStructureChanged rebuilds the tracks.
    AddTrack("A");
    Algo->RebuildTracks();
    TVoicing* v = Add(0, 480, {50, 51, 52});
    AddTrack("B");
    TVoicing* w = Add(480, 480, {});
    EXPECT_EQ(Algo->Signal(TAMOCodes::amoStructureChanged, 0), 1);
    EXPECT_EQ(Algo->GetTracks().size(), 2u);
    // B's slot is inserted after A's pitch with 0, and the extras follow. w, emptied by Add, is
    // padded to one 0 per track.
    EXPECT_EQ(v->Pitches, (std::vector<int16_t>{50, 0, 51, 52}));
    EXPECT_EQ(w->Pitches, (std::vector<int16_t>{0, 0}));
    TAlgoParms read(&Factory, kFxVc, kVoicingFlags);
    // Saving and loading keeps the pitches past the track list, in their place after the tracks'
    // slots.
    load(read, blockOf(*Algo));
    EXPECT_EQ(read.SectionAt(0)->Pitches, (std::vector<int16_t>{50, 0, 51, 52}));
}

TEST_F(Voicing, TheBlockIsVersion500AndVersion401IsRead)
{
    TVoicing* v = Add(960, 480, {60, 0});
    v->Name = QString();
    v->ChordID = 7;
    v->Root = 2;
    v->Color = 0x123456;
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), -1);
    Algo->SetAttributeValue(QStringLiteral("LoopCount"), 3);
    // Record fields in block order: time 960, duration 480, ChordID 7, two zero ints, Root 2, a
    // zero short, the name's encoding, pitch count 2, pitches 60 and 0, and the colour.
    const QByteArray record = i32(960) + i32(480) + i32(7) + i32(0) + i32(0) + i16(2) + i16(0) + i32(1) +
                              QByteArray(1, '\0') + i32(2) + i16(60) + i16(0) + i32(0x123456);
    // Header: version 500, LoopOn -1, LoopCount 3, a zero int, then a voicing count of 1.
    const QByteArray expected = i32(500) + i32(-1) + i32(3) + i32(0) + i32(1) + record;
    EXPECT_EQ(blockOf(*Algo).toHex(), expected.toHex());

    TAlgoParms read(&Factory, kFxVc, kVoicingFlags);
    load(read, expected);
    ASSERT_EQ(read.SectionCount(), 1);
    EXPECT_EQ(read.SectionAt(0)->Name, QString());
    EXPECT_EQ(blockOf(read).toHex(), expected.toHex());

    // Version 401: no loop fields, no chord, no root.
    load(read, i32(401) + i32(9) + i32(2) + i32(0) + i32(240) + text("Low") + i32(1) + i16(36) + i32(0xFF) +
                   i32(240) + i32(240) + text("High") + i32(0) + i32(0x80FF00));
    ASSERT_EQ(read.SectionCount(), 2);
    EXPECT_EQ(read.SectionAt(0)->Name, QStringLiteral("Low"));
    // A 401 record has no chord and no root, so they take -1 and 0.
    EXPECT_EQ(read.SectionAt(0)->ChordID, -1);
    EXPECT_EQ(read.SectionAt(0)->Root, 0);
    EXPECT_EQ(read.SectionAt(0)->Pitches, std::vector<int16_t>{36});
    EXPECT_EQ(read.SectionAt(1)->Pitches, std::vector<int16_t>{});
    EXPECT_EQ(read.GetReserved(), 9);
    QVariant loopOn, loopCount;
    read.GetAttributeValue(QStringLiteral("LoopOn"), loopOn);
    read.GetAttributeValue(QStringLiteral("LoopCount"), loopCount);
    EXPECT_EQ(loopOn.toInt(), -1);
    EXPECT_EQ(loopCount.toInt(), 3);

    // A clone writes the same bytes as the original block, including the loop attributes and the
    // null name.
    std::unique_ptr<TAbstrParameters> copy(Algo->Clone());
    EXPECT_EQ(blockOf(*copy).toHex(), expected.toHex());
}

TEST_F(Voicing, ABlockOfAnotherVersionOrDamagedChangesNothing)
{
    Add(0, 480, {60});
    const QByteArray head = i32(500) + i32(1) + i32(0) + i32(0);
    const QByteArray fields = i32(0) + i32(480) + i32(-1) + i32(0) + i32(0) + i16(0) + i16(0);
    // Each block is loaded in turn, and the voicing at 0 with pitch 60 must survive. The wrong
    // versions are 402 and 499; the rest are version 500 blocks cut short or holding counts and
    // lengths that run past the data.
    expectBlocksChangeNothing(*Algo, {
        {"version 402", i32(402) + i32(0) + i32(0), false},
        {"version 499", i32(499) + i32(0) + i32(0), false},
        {"empty", QByteArray(), true},
        {"a voicing count past the end", head + i32(5) + fields, true},
        {"a name longer than the block", head + i32(1) + fields + i32(1000) + QByteArray("ab"), true},
        {"a name of length 0", head + i32(1) + fields + i32(0) + i32(0) + i32(0), true},
        {"a pitch count past the end", head + i32(1) + fields + text("V") + i32(100) + i16(1) + i32(0), true},
        {"a record cut before its colour", head + i32(1) + fields + text("V") + i32(0), true},
    });
}

TEST_F(Voicing, AnEditorGoesWithItsVoicing)
{
    AddTrack("A");
    // A voicing created with NewTMEvent opens its editor visible; QPointer turns null when that
    // widget is destroyed.
    auto* kept = static_cast<TVoicing*>(Algo->NewTMEvent(0, 480));
    QPointer<QWidget> form = kept->EditorForm.data();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Voicing"));
    // A second EditTMEvent brings the same editor.
    Algo->EditTMEvent(kept);
    EXPECT_EQ(kept->EditorForm.data(), form.data());

    // Deleting the voicing destroys its editor at once, with no deferred-delete flush in between.
    Algo->DeleteTMEvent(kept);
    EXPECT_TRUE(form.isNull());

    auto* replaced = static_cast<TVoicing*>(Algo->NewTMEvent(480, 480));
    form = replaced->EditorForm.data();
    // A version 500 block with a voicing count of 0 removes every voicing, and the editors of
    // replaced voicings go with them.
    load(*Algo, i32(500) + i32(1) + i32(0) + i32(0) + i32(0));
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(Algo->SectionCount(), 0);

    Algo->NewTMEvent(960, 480);
    form = Algo->SectionAt(0)->EditorForm.data();
    // Destroying the algorithm destroys the editors of the voicings it still holds.
    Algo.reset();
    EXPECT_TRUE(form.isNull());
}

TEST_F(Voicing, ARunKeepsTheTracksOfItsPreCompose)
{
    FakeNoteTrack& a = AddTrack("A");
    Algo->RebuildTracks();
    Add(0, 480, {60});
    Add(480, 480, {62});
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    // PreCompose fixes the track list for the run; RebuildTracks during it must not move pitch 0
    // to the newcomer.
    Algo->PreCompose(Env, 0, 960);
    // An editor opened during the run puts a new track first.
    FakeNoteTrack newcomer;
    FakeMusicObject node(&newcomer);
    // The newcomer is put second among the world's children, ahead of A's entry when A is the
    // first child.
    Parent.Children.insert(Parent.Children.begin() + 1, &node);
    node.Parent = &Parent;
    Algo->RebuildTracks();
    Step(0);
    Step(480);
    EXPECT_EQ(a.Inserted(), (Notes{{0, 480, 60}, {480, 480, 62}}));
    EXPECT_TRUE(newcomer.Inserted().empty());
    // node is local, so it is taken out of Parent's children before it is destroyed, leaving no
    // dangling pointer in the world.
    Parent.Children.erase(Parent.Children.begin() + 1);
}

}  // namespace

namespace {

// Each track keeps its pitch in every voicing through the tree's edits; a
// new track sounds nothing, and so does one made where a deleted one was.
TEST_F(Voicing, EachPitchStaysWithItsTrackThroughTheTreesEdits)
{
    using TByTrack = TByTrack<int>;
    // The setter makes a voicing over 0 to 960 and gives each track the pitch stored under its
    // owner's name. The getter reads them back by name, and returns an empty map when no voicing
    // is left.
    ExpectSettingsFollowTracks<TAlgoParms, int>(
        [this] { return std::make_unique<TAlgoParms>(&Factory, kFxVc, kVoicingFlags); },
        [](TAlgoParms& algo, const TByTrack& pitches) {
            auto* v = static_cast<TVoicing*>(algo.NewTMEvent(0, 960));
            if (v->EditorForm)
                v->EditorForm->close();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (size_t i = 0; i < algo.GetTracks().size(); ++i)
                algo.SetPitch(*v, int(i), pitches.at(algo.GetTracks()[i]->GetOwner()->GetName()));
        },
        [](TAlgoParms& algo) {
            TByTrack out;
            const TVoicing* v = algo.SectionAt(0);
            for (size_t i = 0; v && i < algo.GetTracks().size(); ++i)
                out[algo.GetTracks()[i]->GetOwner()->GetName()] = algo.GetPitch(*v, int(i));
            return out;
        },
        {{"A", 72}, {"B", 64}, {"C", 48}}, 0);
}

}  // namespace

namespace {

// A block read, a track put in before B and A moved last: the pitches are
// written by the tracks' new positions, the new track's 0 among them, the
// pitch past the list after them.
TEST_F(Voicing, ABlockIsWrittenByTheTracksPositionsAfterTheTreesEdits)
{
    AddTrack("A");
    AddTrack("B");
    const auto block = [](std::vector<int16_t> pitches) {
        // One version 500 voicing over 0 to 960 named "C" with ChordID -1, holding the given
        // pitches and a fixed colour.
        QByteArray b = i32(500) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(960) + i32(-1) + i32(0) +
                       i32(0) + i16(0) + i16(0) + text("C") + i32(int32_t(pitches.size()));
        for (int16_t p : pitches)
            b += i16(p);
        return b + i32(0x80FF00);
    };
    // A gets 60 and B gets 48; 72 lies past the two-track list.
    load(*Algo, block({60, 48, 72}));
    Structure(*Algo);
    InsertTrack(2, *Algo);
    TakeOut(QStringLiteral("A"), *Algo);
    PutIn(QStringLiteral("A"), Parent, Parent.Children.size(), *Algo);
    ASSERT_EQ(NamesOf(Algo->GetTracks()), (QStringList{"New", "B", "A"}));
    // Written by the new positions: New gets 0, B keeps 48, A keeps 60, and the extra 72 stays
    // last.
    EXPECT_EQ(blockOf(*Algo).toHex(), block({0, 48, 60, 72}).toHex());
}

}  // namespace
