// The instrumental texture: new events, switching the tracks as the event
// under the step changes (with the loop settings), the fix-up of the event
// list, and the state block against bytes written out by hand.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "blockbytes.h"
#include "bytestream.h"
#include "meiterator.h"
#include "notetrackworld.h"
#include "qtenvironment.h"
#include "textureparms.h"

using namespace kvtextures;
using namespace kvblock;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_textures"));

// Each int is cut to one char, so bytes({1, 0}) gives the two bytes 01 00 and a value above 255
// keeps only its low byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += char(v);
    return b;
}
// A texture of the block: colour, name, mask bits as written (bit, 0).
QByteArray texture(int colour, const char* name, std::initializer_list<int> bits)
{
    // The count written is the number of mask bits, not bytes: each bit takes two bytes, so {1, 1,
    // 0, 0} adds the count 4 and then 8 bytes.
    QByteArray b = i32(colour) + text(name) + i32(int32_t(bits.size()));
    for (int bit : bits)
        b += bytes({bit, 0});
    return b;
}
// The third field is the event's position in the texture list, so 0 names the first texture
// written and 1 the second.
QByteArray event(int time, int duration, int index) { return i32(time) + i32(duration) + i32(index); }

// Textures A (tracks 1, 2) and B (tracks 3, 4); events A [0, 1920),
// B [1920, 3840), A [3840, 5760).
QByteArray abaBlock(int loopOn, int loopCount)
{
    // Layout: version 401, LoopOn, LoopCount, the texture count 2 and both textures, then the
    // event count 3 and the events. A's bits {1, 1, 0, 0} turn on the first two tracks and B's the
    // last two.
    return i32(401) + i32(loopOn) + i32(loopCount) + i32(2) + texture(0x0000FF, "A", {1, 1, 0, 0}) +
           texture(0xFF0000, "B", {0, 0, 1, 1}) + i32(3) + event(0, 1920, 0) + event(1920, 1920, 1) +
           event(3840, 1920, 0);
}

// Each test gets a fresh world with the object placed and four note tracks added after it, in
// order, so mask bit i pairs with Tracks4[i].
class Texture : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        // The object is placed before any track exists; AStructureChangeCollectsTheTracksAgain
        // expects it to have collected none until a structure-change signal.
        Place(Algo);
        for (const char* name : {"Track 1", "Track 2", "Track 3", "Track 4"})
            Tracks4.push_back(&AddTrack(name));
    }

    // Composes from `from` to before `to` in steps, and lists the times at
    // which any track was switched.
    std::vector<int> Run(int from, int to, int step = 240)
    {
        // Clearing the recorded calls first makes the returned times cover this run only, even
        // when runs follow one another in a test.
        for (FakeNoteTrack* t : Tracks4)
            t->StateCalls.clear();
        // The order PreCompose, then Compose at each step from `from` up to but not including
        // `to`, then PostCompose at `to`, is the order these tests treat as one run.
        Algo.PreCompose(Env, from, to);
        for (int time = from; time < to; time += step)
            Algo.Compose(Env, time);
        Algo.PostCompose(Env, to);
        std::vector<int> times;
        // Times are visited in increasing order, so comparing with the last entry is enough to
        // list a time once even when several tracks switch at it. Calls at times that are not
        // steps, such as `to` itself, are not listed.
        for (int time = from; time < to; time += step)
            for (FakeNoteTrack* t : Tracks4)
                for (const FakeNoteTrack::StateCall& s : t->StateCalls)
                    if (s.Time == time && (times.empty() || times.back() != time))
                        times.push_back(time);
        return times;
    }
    // Which of the four tracks are active.
    std::vector<bool> Active() const
    {
        // A track counts as on only when its composition state is csActive; any other state reads
        // as false.
        std::vector<bool> out;
        for (FakeNoteTrack* t : Tracks4)
            out.push_back(t->GetCompositionState() == TAbstrParameters::csActive);
        return out;
    }

    // Built from the world's factory with the type ID and flags; SetUp places it.
    TTextureParms Algo{&Factory, kTextureTypeID, kTextureFlags};
    std::vector<FakeNoteTrack*> Tracks4;
};

// Pairs of (Time, Duration) in the order the enumerator gives them; the unique_ptr deletes the
// iterator on return.
std::vector<std::pair<int, int>> spans(const TTextureParms& algo)
{
    std::vector<std::pair<int, int>> out;
    std::unique_ptr<TMEIterator> it(algo.GetTMEventEnumerator());
    for (TMEvent* e = it->First(); e; e = it->Next())
        out.emplace_back(e->Time, e->Duration);
    return out;
}

}  // namespace

TEST_F(Texture, ANewEventIsAtLeast480LongWithTheFirstTexture)
{
    // A requested length of 300 comes back as 480, and the first event also creates the first
    // texture.
    const auto* e = static_cast<const TTextureGroup*>(Algo.NewTMEvent(960, 300));
    ASSERT_TRUE(e);
    EXPECT_EQ(std::make_pair(e->Time, e->Duration), std::make_pair(960, 480));
    TTexture first;
    ASSERT_TRUE(Algo.GetTexture(0, first));
    EXPECT_EQ(std::make_pair(first.Name, first.Colour), std::make_pair(QStringLiteral("Texture"), 0x7DA8FF));
    // The count is checked before the second NewTMEvent, so this one dialog belongs to the first
    // event.
    EXPECT_EQ(Sink.Dialogs.size(), 1) << "the editor is shown on the new event";
    // A 700-long event keeps its length because it is above 480; it shares the existing texture,
    // so the count stays 1.
    const auto* longer = static_cast<const TTextureGroup*>(Algo.NewTMEvent(0, 700));
    EXPECT_EQ(longer->Duration, 700);
    EXPECT_EQ(longer->Texture, e->Texture);
    EXPECT_EQ(Algo.TextureCount(), 1);
    // The event made second starts at 0 and is listed first, so the list is kept in time order,
    // not in the order of creation.
    EXPECT_EQ(spans(Algo), (std::vector<std::pair<int, int>>{{0, 700}, {960, 480}}));
}

// The block's three events span [0, 5760).
TEST_F(Texture, TracksAreSwitchedOnlyWhenTheEventUnderTheStepChanges)
{
    struct Case {
        const char* name;
        int loopOn, loopCount, to;
        std::vector<int> switches;
        std::vector<bool> activeAtEnd;
    };
    // Endless loop: the step at 5760 wraps to the first event, and it is listed as a switch even
    // though A follows A, because a different event is now under the step. LoopCount 3: three
    // passes of 5760 ticks end at 17280, where all tracks come on.
    const Case cases[] = {
        {"endless loop: A again at 5760", 1, 0, 6000, {0, 1920, 3840, 5760}, {true, true, false, false}},
        {"LoopOn 0: all on after the last event", 0, 0, 6000, {0, 1920, 3840, 5760}, {true, true, true, true}},
        {"LoopCount 3: three passes, then all on", 1, 3, 18000,
         {0, 1920, 3840, 5760, 7680, 9600, 11520, 13440, 15360, 17280}, {true, true, true, true}},
    };
    // Each load replaces the previous block, so the cases do not carry events into one another.
    for (const Case& c : cases) {
        load(Algo, abaBlock(c.loopOn, c.loopCount));
        EXPECT_EQ(Run(0, c.to), c.switches) << c.name;
        EXPECT_EQ(Active(), c.activeAtEnd) << c.name;
    }
    // Inside A the tracks of B are off; inside B those of A.
    load(Algo, abaBlock(0, 0));
    // The last step, 960, lies in A.
    Run(0, 1000);
    EXPECT_EQ(Active(), (std::vector<bool>{true, true, false, false}));
    // The last step, 1920, lies in B.
    Run(0, 2000);
    EXPECT_EQ(Active(), (std::vector<bool>{false, false, true, true}));
}

TEST_F(Texture, ARunInsideAnEventAppliesItAtOnceAndOneOutsideLeavesTheTracks)
{
    load(Algo, abaBlock(0, 0));
    // The first step, 600, is inside A, so A is applied at 600 rather than waiting for an event
    // start.
    EXPECT_EQ(Run(600, 1200), (std::vector<int>{600}));
    EXPECT_EQ(Active(), (std::vector<bool>{true, true, false, false}));
    // Nothing is under a run after the events: the tracks stay as they are.
    EXPECT_EQ(Run(7000, 8000), (std::vector<int>{}));
    EXPECT_EQ(Active(), (std::vector<bool>{true, true, false, false}));
}

// A track that is already active and whose bit is set gets no call at all, so a composition time
// set before the run survives it.
TEST_F(Texture, AnActiveTrackWhoseBitIsSetKeepsItsTime)
{
    load(Algo, abaBlock(0, 0));
    Tracks4[0]->SetCompTime(100);
    Run(0, 240);
    EXPECT_TRUE(Tracks4[0]->StateCalls.empty());
    EXPECT_EQ(Tracks4[0]->GetCompTime(), 100);
    // Track 3's bit is clear in A, so it gets one csInactive call at 0.
    EXPECT_EQ(Tracks4[2]->StateCalls,
              (std::vector<FakeNoteTrack::StateCall>{{TAbstrParameters::csInactive, 0}}));
}

TEST_F(Texture, AnIgnoredTextureSwitchesNothing)
{
    load(Algo, abaBlock(1, 0));
    // With composition mode cmOff no switches happen, so the tracks keep their starting states,
    // all on.
    Algo.SetCompositionMode(TAbstrParameters::cmOff);
    EXPECT_EQ(Run(0, 4000), (std::vector<int>{}));
    EXPECT_EQ(Active(), (std::vector<bool>{true, true, true, true}));
}

// The event is deleted between two Compose calls, so the next step must not reach the removed
// event.
TEST_F(Texture, AnEventRemovedDuringARunIsNotReadAgain)
{
    load(Algo, abaBlock(0, 0));
    Algo.PreCompose(Env, 0, 4000);
    Algo.Compose(Env, 0);
    EXPECT_EQ(Active(), (std::vector<bool>{true, true, false, false}));
    // The second argument false makes this a plain lookup without looping.
    Algo.DeleteTMEvent(Algo.FindTMEvent(0, false));
    Algo.Compose(Env, 240);  // nothing under the step any more: all on
    EXPECT_EQ(Active(), (std::vector<bool>{true, true, true, true}));
    Algo.Compose(Env, 1920);
    EXPECT_EQ(Active(), (std::vector<bool>{false, false, true, true}));
}

TEST_F(Texture, TheLookupLoopsFromTheFirstEventWhateverLoopOnSays)
{
    // LoopOn is -1 here, the one texture has no mask bits, and the only event covers [1000, 1500).
    load(Algo, i32(401) + i32(-1) + i32(0) + i32(1) + texture(0, "T", {}) + i32(1) + event(1000, 500, 0));
    // 500 lies before the first event, so even the looping lookup finds nothing there.
    EXPECT_EQ(Algo.FindTMEvent(500, true), nullptr);
    // A pass measured from the first event is 500 long, so 1600 falls 100 into the second pass at
    // 1100, inside the event. A pass measured from tick 0 would be 1500 long and put 1600 at 100,
    // before the event.
    const TMEvent* e = Algo.FindTMEvent(1600, true);  // from tick 0 it would lie in a gap
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Time, 1000);
}

TEST_F(Texture, EditingTimesMendsTheList)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> events;
        int edited;
        const char* property;
        int value;
        bool pack;
        std::vector<std::pair<int, int>> expected;
    };
    // Case 1: a first event stretched past the second is cut at the second's start, 500. Case 2:
    // the cut stops at 120, so the events still overlap from 60. Case 3: packing moves later
    // events to start where the one before ends, at 1200 and 1680. Case 4: moving the third event
    // to 1100 cuts the first to end at 1100, while the second, starting at 1000, goes only down to
    // 120.
    const Case cases[] = {
        {"the first cut back to the second", {{0, 480}, {500, 1000}}, 0, "Duration", 1000, false,
         {{0, 500}, {500, 1000}}},
        {"at least 120 long, still overlapping", {{0, 480}, {60, 480}}, 0, "Duration", 1000, false,
         {{0, 120}, {60, 480}}},
        {"packing: later events follow end to end", {{0, 480}, {960, 480}, {1920, 480}}, 0, "Duration", 1200,
         true, {{0, 1200}, {1200, 480}, {1680, 480}}},
        {"packing: an earlier event cut to the last it did not overlap",
         {{0, 2000}, {1000, 200}, {1500, 480}}, 2, "Start", 1100, true, {{0, 1100}, {1000, 120}, {1100, 480}}},
    };
    for (const Case& c : cases) {
        // Every event uses texture 0, and the texture has no mask bits, so only the times matter.
        QByteArray block = i32(401) + i32(1) + i32(0) + i32(1) + texture(0, "T", {}) +
                           i32(int32_t(c.events.size()));
        for (const auto& [time, duration] : c.events)
            block += event(time, duration, 0);
        load(Algo, block);
        // Pointers are taken before the edit, in time order, so `edited` names the event by its
        // position in the list.
        std::vector<const TMEvent*> held;
        std::unique_ptr<TMEIterator> it(Algo.GetTMEventEnumerator());
        for (TMEvent* e = it->First(); e; e = it->Next())
            held.push_back(e);
        TShiftState mode;
        // Ctrl in the edit mode turns packing on; an empty mode leaves it off.
        if (c.pack)
            mode.Include(TShiftState::ssCtrl);
        Algo.SetTMEventEditMode(mode);
        // A return of 1 marks the edit as taken.
        EXPECT_EQ(Algo.SetTMEPropertyValue(held[size_t(c.edited)], QString::fromLatin1(c.property), c.value), 1)
            << c.name;
        EXPECT_EQ(spans(Algo), c.expected) << c.name;
    }
    QString name;
    TMEPropertySpecs specs;
    EXPECT_EQ(Algo.GetTMEPropertyInfo(specs, name, 0), 1);
    EXPECT_EQ(name, QStringLiteral("Start"));
    EXPECT_EQ(Algo.GetTMEPropertyInfo(specs, name, 1), 1);
    EXPECT_EQ(name, QStringLiteral("Duration"));
    // Index 2 is past the two properties: it returns 0 and leaves `name` as it was.
    EXPECT_EQ(Algo.GetTMEPropertyInfo(specs, name, 2), 0);
    EXPECT_EQ(name, QStringLiteral("Duration"));
}

TEST_F(Texture, TheBlockIsWrittenAsTheLayoutGivesIt)
{
    // A block read in is written out byte for byte the same, LoopCount included.
    load(Algo, abaBlock(0, 3));
    const QByteArray expected = abaBlock(0, 3);
    EXPECT_EQ(blockOf(Algo).toHex(), expected.toHex());

    // Only a mask bit's first byte counts; it is written back with a 0 byte.
    load(Algo, i32(401) + i32(1) + i32(0) + i32(1) + i32(0x123456) + text("Odd") + i32(4) +
                   bytes({1, 7, 0, 7, 2, 0, 0, 0}) + i32(0));
    EXPECT_EQ(blockOf(Algo).toHex(), (i32(401) + i32(1) + i32(0) + i32(1) + i32(0x123456) + text("Odd") + i32(4) +
                                      bytes({1, 0, 0, 0, 1, 0, 0, 0}) + i32(0))
                                         .toHex());

    // Masks follow the tracks when saving: a fifth track is added, set.
    AddTrack("Track 5");
    // The stored mask holds bits for two tracks only; on saving, the mask is written for all five
    // tracks, and the three bits not stored are written set.
    load(Algo, i32(401) + i32(1) + i32(0) + i32(1) + texture(0, "T", {0, 0}) + i32(0));
    EXPECT_EQ(blockOf(Algo).toHex(),
              (i32(401) + i32(1) + i32(0) + i32(1) + texture(0, "T", {0, 0, 1, 1, 1}) + i32(0)).toHex());
}

TEST_F(Texture, OlderAndNewerBlocksAreReadAsTheLayoutSays)
{
    struct Case {
        const char* name;
        QByteArray block;
        int loopOn, loopCount, textures, events;
    };
    const QByteArray rest = i32(1) + texture(0xFF, "Only", {1, 0, 1, 0}) + i32(2) + event(0, 480, 0) +
                            event(480, 480, 7);
    const Case cases[] = {
        {"400: no loop fields", i32(400) + rest, 5, 2, 1, 2},
        {"402: no loop fields either", i32(402) + rest, 5, 2, 1, 2},
        {"401 with its loop fields", i32(401) + i32(0) + i32(4) + rest, 0, 4, 1, 2},
        {"399: nothing is read", i32(399) + rest, 5, 2, 2, 1},
    };
    for (const Case& c : cases) {
        TTextureParms algo(&Factory, kTextureTypeID, kTextureFlags);
        // Loop values are set before the loads, so a case whose block skips the loop fields shows
        // 5 and 2 unchanged.
        algo.SetAttributeValue(QStringLiteral("LoopOn"), 5);
        algo.SetAttributeValue(QStringLiteral("LoopCount"), 2);
        // This first load leaves two textures and one event, so a block that is not read leaves
        // exactly these counts.
        load(algo, i32(401) + i32(5) + i32(2) + i32(2) + texture(0, "X", {}) + texture(0, "Y", {}) + i32(1) +
                       event(0, 480, 1));
        load(algo, c.block);
        QVariant on, count;
        algo.GetAttributeValue(QStringLiteral("LoopOn"), on);
        algo.GetAttributeValue(QStringLiteral("LoopCount"), count);
        EXPECT_EQ(on.toInt(), c.loopOn) << c.name;
        EXPECT_EQ(count.toInt(), c.loopCount) << c.name;
        EXPECT_EQ(algo.TextureCount(), c.textures) << c.name;
        EXPECT_EQ(spans(algo).size(), size_t(c.events)) << c.name;
    }
    // An index outside the list falls back to the first texture.
    load(Algo, i32(400) + rest);
    // 500 falls in the second event, [480, 960).
    const auto* second = static_cast<const TTextureGroup*>(Algo.FindTMEvent(500, false));
    ASSERT_TRUE(second);
    TTexture first;
    Algo.GetTexture(0, first);
    EXPECT_EQ(second->Texture->Name, first.Name);
}

TEST_F(Texture, ADamagedBlockIsRefusedWholeAndTheObjectKept)
{
    const QByteArray good = abaBlock(0, 3);
    struct Case {
        const char* name;
        QByteArray block;
    };
    const Case cases[] = {
        {"truncated in the events", good.left(good.size() - 6)},
        {"truncated in the second texture", good.left(40)},
        {"no version", QByteArray("\x91\x01", 2)},
        {"a texture count beyond the block", i32(401) + i32(1) + i32(0) + i32(1000000) + texture(0, "A", {})},
        {"an event count beyond the block", i32(401) + i32(1) + i32(0) + i32(1) + texture(0, "A", {}) +
                                                i32(0x10000000) + event(0, 480, 0)},
        {"a name longer than the block", i32(401) + i32(1) + i32(0) + i32(1) + i32(0) + i32(0x7FFFFFF0) + "A"},
        {"a negative name length", i32(401) + i32(1) + i32(0) + i32(1) + i32(0) + i32(-3) + i32(0) + i32(0)},
        {"a mask longer than the block", i32(401) + i32(1) + i32(0) + i32(1) + i32(0) + text("A") +
                                             i32(0x40000000) + bytes({1, 0})},
        {"events without textures", i32(401) + i32(1) + i32(0) + i32(0) + i32(1) + event(0, 480, 0)},
    };
    for (const Case& c : cases) {
        // Each case starts from the good block, so the check below can tell whether a refused load
        // changed anything.
        load(Algo, good);
        // The copy gives a writable buffer for the cast to unsigned char*, which the const case's
        // data cannot give.
        QByteArray block = c.block;
        EXPECT_THROW(Algo.LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size())),
                     EStreamError)
            << c.name;
        // Writing the block again must give the good bytes, so a refused load leaves neither part
        // of the new block nor an emptied object.
        EXPECT_EQ(blockOf(Algo).toHex(), good.toHex()) << c.name;
    }
    // A null buffer of length 0 is refused in the same way.
    EXPECT_THROW(Algo.LoadFromStream(nullptr, 0), EStreamError);
}

TEST_F(Texture, ACloneHasTheSameBlock)
{
    load(Algo, abaBlock(1, 2));
    // Clone hands back a new object that the unique_ptr owns.
    std::unique_ptr<TAbstrParameters> copy(Algo.Clone());
    ASSERT_TRUE(copy);
    copy->SetOwner(&AlgoNode);  // its masks follow the tracks beside it
    EXPECT_EQ(blockOf(*copy).toHex(), blockOf(Algo).toHex());
}

TEST_F(Texture, AStructureChangeCollectsTheTracksAgain)
{
    // Tracks are collected only on a structure change, so the four added in SetUp are not yet
    // known.
    EXPECT_EQ(Algo.GetTracks().size(), 0u) << "collected at the first structure change";
    Algo.Signal(TAMOCodes::amoStructureChanged, 0);
    EXPECT_EQ(Algo.GetTracks().size(), 4u);
    AddTrack("Track 5");
    AddTrack("Track 6");
    Algo.Signal(TAMOCodes::amoStructureChanged, 0);
    const std::vector<TAbstrParameters*> tracks = Algo.GetTracks();
    ASSERT_EQ(tracks.size(), 6u);
    // The newest track comes last, matching the world's own track list.
    EXPECT_EQ(tracks[5], Tracks.back().get());
}

namespace {

// Each track keeps its bit in every texture through the tree's edits; a new
// track plays in each, and so does one made where a deleted one was.
TEST_F(Texture, EachTracksBitStaysWithItThroughTheTreesEdits)
{
    using TByTrack = TByTrack<bool>;
    // The setter adds a texture and builds its mask in the order of GetTracks, looking each
    // track's bit up by its owner's name; at() throws for a name missing from the map. The getter
    // reads texture 0 and pairs its bits with the tracks only up to the shorter of the two lists.
    ExpectSettingsFollowTracks<TTextureParms, bool>(
        [this] { return std::make_unique<TTextureParms>(&Factory, kTextureTypeID, kTextureFlags); },
        [](TTextureParms& algo, const TByTrack& bits) {
            const int index = algo.AddTexture(QStringLiteral("High"), 0xFF);
            std::vector<bool> mask;
            for (TAbstrParameters* track : algo.GetTracks())
                mask.push_back(bits.at(track->GetOwner()->GetName()));
            algo.SetTextureMask(index, mask);
        },
        [](TTextureParms& algo) {
            TByTrack out;
            TTexture texture;
            const std::vector<TAbstrParameters*> tracks = algo.GetTracks();
            if (algo.GetTexture(0, texture))
                for (size_t i = 0; i < tracks.size() && i < texture.TrackMask.size(); ++i)
                    out[tracks[i]->GetOwner()->GetName()] = texture.TrackMask[i];
            return out;
        },
        {{"A", false}, {"B", true}, {"C", false}}, true);
}

}  // namespace
