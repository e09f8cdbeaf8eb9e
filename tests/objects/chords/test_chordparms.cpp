// The chord progression track: finding the event under a time with the loop
// settings, what it hands the environment, insertion in time order, the
// progression commands against a scripted repository, range copy, delete
// and paste, the event record that kvFreeEvent frees, and drawing.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <thread>
#include <climits>
#include <memory>

#include "chordworld.h"
#include "fakemusicform.h"
#include "fakemusicobject.h"
#include "qtenvironment.h"

using namespace chordtest;
using kvchords::kChordFlags;
using kvchords::kChordTypeID;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_chordparms"));

// Each test builds a fresh World and chord track. CAndG fills the track with two back-to-back
// events that end at 1920.
class ChordTrack : public ::testing::Test {
protected:
    World W;
    ChordProbe Track{kChordTypeID, kChordFlags};

    // C major 0-960, G major 960-1920, no scales.
    void CAndG()
    {
        Track.Add(Fields(0, 960, 1, 0), QStringLiteral("Cmaj"));
        Track.Add(Fields(960, 960, 1, 7), QStringLiteral("Gmaj"));
    }
    const TCEChordEvent* Found(int time) const
    {
        return static_cast<const TCEChordEvent*>(Track.FindTMEvent(time, true));
    }
};

// The loop span is the end of the last event, 1920 for two events. With LoopOn 1 and LoopCount 0,
// time 2000 wraps to 80, inside the first event. With LoopCount 2 the two passes end at 3840, so
// 3839 wraps to 1919 (second event) and 3840 finds nothing. LoopOn -1 with one event at 960–1920
// wraps 2000 to 80, a gap, and 2900 to 980, inside the event. Events of zero or negative duration
// are never found.
TEST_F(ChordTrack, FindsTheEventUnderATimeWithTheLoopSettings)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> events;  // time, duration
        int loopOn, loopCount, time;
        int expected;  // index of the event found, -1 none
    };
    const Case cases[] = {
        {"inside the second event", {{0, 960}, {960, 960}}, 1, 0, 1000, 1},
        {"looped back to the first", {{0, 960}, {960, 960}}, 1, 0, 2000, 0},
        {"no looping", {{0, 960}, {960, 960}}, 0, 0, 2000, -1},
        {"last tick of the second pass", {{0, 960}, {960, 960}}, 1, 2, 3839, 1},
        {"after two passes", {{0, 960}, {960, 960}}, 1, 2, 3840, -1},
        {"loop from 0 lands in the gap", {{960, 960}}, -1, 0, 2000, -1},
        {"loop from 0 lands in the event", {{960, 960}}, -1, 0, 2900, 0},
        {"before the first event", {{960, 960}}, 1, 0, 500, -1},
        {"a span of 0 finds nothing", {{960, 0}}, 1, 0, 960, -1},
        {"a negative span finds nothing", {{960, -50}}, 1, 0, 2000, -1},
        {"no events", {}, 1, 0, 0, -1},
    };
    for (const Case& c : cases) {
        Track.ClearEvents();
        for (auto [time, duration] : c.events)
            Track.Add(Fields(time, duration));
        Track.Loop(c.loopOn, c.loopCount);
        const TMEvent* found = Track.FindTMEvent(c.time, true);
        // A table index of -1 stands for no event, so the track must return nullptr.
        const TMEvent* expected = c.expected < 0 ? nullptr : Track.At(size_t(c.expected));
        EXPECT_EQ(found, expected) << c.name;
    }
}

// The G event gets alt bass 11 and scale 13 on root 2. PreCompose answers csActive and sets the
// end time to 1920, the end of the events.
TEST_F(ChordTrack, ComposeHandsTheEnvironmentTheChordUnderTheStep)
{
    CAndG();
    Track.At(1)->ScaleID = 13;  // whole tone on D
    Track.At(1)->ScaleRoot = 2;
    Track.At(1)->AltBass = 11;
    HarmonyRecorder env;
    ASSERT_EQ(Track.PreCompose(env, 0, 3840), TAbstrParameters::csActive);
    EXPECT_EQ(Track.GetEndTime(), 1920);
    using Call = HarmonyRecorder::Call;
    // Chord ID 1 yields {0, 4, 7} on C and {7, 11, 14} on root 7. The scale's pitches are shifted
    // by its root of 2 into {2, …, 12}.
    const TPitchList c = {0, 4, 7}, g = {7, 11, 14}, wholeTone = {2, 4, 6, 8, 10, 12};

    env.Calls.clear();
    // At 1000 the G event is found. The call's second value is the alt bass: 11 here, -1 for none.
    Track.Compose(env, 1000);
    EXPECT_EQ(env.Calls, (std::vector<Call>{{"ChordPitches", 11, 0, 0, g}, {"ScalePitches", 0, 0, 0, wholeTone}}));
    env.Calls.clear();
    // Under the default loop, 2000 wraps to 80, which is the C event. It has no scale, so it sends
    // an empty scale list.
    Track.Compose(env, 2000);
    EXPECT_EQ(env.Calls, (std::vector<Call>{{"ChordPitches", -1, 0, 0, c}, {"ScalePitches", 0, 0, 0, {}}}));

    // With looping off, 2000 lies past every event, so the environment is asked by ID with -1 for
    // both chord and scale.
    Track.Loop(0, 0);
    env.Calls.clear();
    Track.Compose(env, 2000);
    EXPECT_EQ(env.Calls, (std::vector<Call>{{"ChordByID", -1, -1, -1, {}}, {"ScaleByID", -1, -1, 0, {}}}));

    // In cmOff mode Compose answers csInactive and calls nothing.
    Track.SetCompositionMode(TAbstrParameters::cmOff);
    Track.PreCompose(env, 0, 3840);
    env.Calls.clear();
    EXPECT_EQ(Track.Compose(env, 1000), TAbstrParameters::csInactive);
    EXPECT_TRUE(env.Calls.empty());
}

// The compose worker reads the events while the main thread edits them: each
// step sees one whole event (its chord and scale together) or none.
TEST_F(ChordTrack, ComposingWhileTheEventsChangeSeesWholeEvents)
{
    CAndG();
    HarmonyRecorder setup;
    Track.PreCompose(setup, 0, 1920);
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0}, torn{0};
    // The worker composes at steps 97 apart, modulo 1920, until the main thread stops it or 200000
    // steps pass.
    std::thread worker([&] {
        HarmonyRecorder env;
        for (int i = 0; !stop && i < 200000; ++i) {
            env.Calls.clear();
            Track.Compose(env, (i * 97) % 1920);
            const bool chord = env.Calls.size() == 2 && env.Calls[0].What == std::string("ChordPitches");
            // A chord call whose list is neither empty nor three pitches long is counted as a step
            // that saw a mixed event.
            if (chord && !(env.Calls[0].Pitches.empty() || env.Calls[0].Pitches.size() == 3))
                ++torn;
            ++steps;
        }
    });
    ChordProbe source(kChordTypeID, kChordFlags);
    // Each round copies, deletes and pastes the whole range, inserts a short event, resizes the
    // event at 100 and deletes the one at 1500, all while the worker reads.
    for (int round = 0; round < 1000; ++round) {
        TMEventVector copies;
        Track.CopyTMEventRange(copies, 0, 1920);
        Track.DeleteTMEventRange(0, 1920);
        Track.PasteTMEvents(copies, 0, 1920);
        // The copies are freed right after the paste, so the track must not keep them.
        for (TMEvent* e : copies)
            kvFreeEvent(e);
        Track.InsertTMEvent(kvNewChordEvent(Fields(round % 1920, 120), QString()), &source);
        Track.SetTMEPropertyValue(Track.FindTMEvent(100, false), QStringLiteral("Duration"), 500 + round);
        if (TMEvent* e = const_cast<TMEvent*>(Track.FindTMEvent(1500, false)))
            Track.DeleteTMEvent(e);
    }
    stop = true;
    worker.join();
    // A step count above 0 shows the worker ran at all.
    EXPECT_GT(steps.load(), 0);
    EXPECT_EQ(torn.load(), 0);
}

// An empty track reports an end time of 1, not 0. Chord 77 and scale 99, which the database does
// not hold, give empty lists, with alt bass -1.
TEST_F(ChordTrack, PreComposeOfAnEmptyTrackEndsAtOneAndAnUnknownIdGivesNoPitches)
{
    HarmonyRecorder env;
    Track.PreCompose(env, 0, 960);
    EXPECT_EQ(Track.GetEndTime(), 1);
    Track.Add(Fields(0, 960, 77, 0, 99, 0));
    Track.PreCompose(env, 0, 960);
    env.Calls.clear();
    Track.Compose(env, 10);
    EXPECT_EQ(env.Calls, (std::vector<HarmonyRecorder::Call>{{"ChordPitches", -1, 0, 0, {}},
                                                              {"ScalePitches", 0, 0, 0, {}}}));
}

// Without pack, the inserted event ends where the next one begins: (480, 960) shrinks to 480. No
// event is cut below 120 ticks, so at 950 it keeps 120 rather than 50. With pack, the earlier
// event is cut at the inserted one's start and the later one moves after it, to 480 + 960 = 1440.
TEST_F(ChordTrack, InsertionKeepsTimeOrderAndShortensOrPacks)
{
    struct Case {
        const char* name;
        bool pack;
        std::vector<std::pair<int, int>> before;
        std::pair<int, int> inserted;
        std::vector<std::pair<int, int>> after;
    };
    const Case cases[] = {
        {"without pack the new event is cut", false, {{0, 960}, {960, 960}}, {480, 960},
         {{0, 960}, {480, 480}, {960, 960}}},
        {"with pack the earlier is cut and the later moves", true, {{0, 960}, {960, 960}}, {480, 960},
         {{0, 480}, {480, 960}, {1440, 960}}},
        {"an overlap keeps 120 ticks", false, {{0, 960}, {1000, 960}}, {950, 960},
         {{0, 960}, {950, 120}, {1000, 960}}},
        {"pack cuts every overlapping earlier event at the inserted one", true,
         {{0, 2000}, {900, 200}}, {1000, 500}, {{0, 1000}, {900, 120}, {1000, 500}}},
        {"pack stops cutting at an earlier event clear of its successor", true,
         {{0, 400}, {500, 1000}}, {1000, 100}, {{0, 400}, {500, 500}, {1000, 100}}},
    };
    // In the fourth case both earlier events overlap 1000: (0, 2000) is cut to 1000, and (900,
    // 200) is cut to 100, raised to 120. In the fifth case (500, 1000) is cut to 500, while (0,
    // 400) already ends before 500 and is left alone.
    for (const Case& c : cases) {
        Track.ClearEvents();
        for (auto [time, duration] : c.before)
            Track.Add(Fields(time, duration));
        // Ctrl in the edit mode selects pack; an empty shift state inserts without it.
        TShiftState mode;
        if (c.pack)
            mode.Include(TShiftState::ssCtrl);
        Track.SetTMEventEditMode(mode);
        ChordProbe source(kChordTypeID, kChordFlags);
        Track.InsertTMEvent(kvNewChordEvent(Fields(c.inserted.first, c.inserted.second), QString()), &source);
        EXPECT_EQ(Track.Spans(), c.after) << c.name;
    }
}

// Neither a source of type "Scle" nor no source at all adds anything. The test keeps ownership and
// frees the event.
TEST_F(ChordTrack, InsertTakesEventsOfItsOwnKindOnly)
{
    ChordProbe other(kvTypeId("Scle"), 0x00130000);
    TCEChordEvent* foreign = kvNewChordEvent(Fields(0, 960), QString());
    Track.InsertTMEvent(foreign, &other);
    Track.InsertTMEvent(foreign, nullptr);
    EXPECT_EQ(Track.EventCount(), 0);
    kvFreeEvent(foreign);
}

// The track has two properties, "Start" and "Duration", and matches names without regard to case.
// "TIME" is also accepted for the start.
TEST_F(ChordTrack, PropertySettersMoveAndResizeAndFixTheList)
{
    CAndG();
    QString name;
    TMEPropertySpecs specs;
    Track.GetTMEPropertyInfo(specs, name, 0);
    EXPECT_EQ(name, QStringLiteral("Start"));
    Track.GetTMEPropertyInfo(specs, name, 1);
    EXPECT_EQ(name, QStringLiteral("Duration"));
    EXPECT_EQ(Track.GetTMEPropertyCount(), 2);

    TMEvent* first = Track.At(0);
    // A duration of 1500 would overlap G at 960, so the list is set back to 960, while the call
    // still answers 1.
    EXPECT_EQ(Track.SetTMEPropertyValue(first, QStringLiteral("duration"), 1500), 1);
    EXPECT_EQ(Track.Spans(), (std::vector<std::pair<int, int>>{{0, 960}, {960, 960}}));
    // Moving the first event to 2000 puts it after G, and the list is re-sorted by time. An
    // unknown property answers 0.
    EXPECT_EQ(Track.SetTMEPropertyValue(first, QStringLiteral("TIME"), 2000), 1);
    EXPECT_EQ(Track.Spans(), (std::vector<std::pair<int, int>>{{960, 960}, {2000, 960}}));
    EXPECT_EQ(Track.SetTMEPropertyValue(first, QStringLiteral("Pitch"), 5), 0);
}

// After PreCompose the copies carry pitch lists: chord 2 on root 9 is {9, 12, 16}, and scale 8 on
// root 2 is {2, 4, 5, 7, 9, 10, 13}. Each is its base list shifted by its root.
TEST_F(ChordTrack, RangeCopyDeleteAndPasteKeepEveryField)
{
    const QString longName(300, QLatin1Char('x'));
    Track.Add(Fields(0, 960, 2, 9, 8, 2, 4), longName);
    Track.Add(Fields(960, 960, 1, 7), QStringLiteral("Gmaj"));
    Track.Add(Fields(1920, 960, 9, 5), QStringLiteral("F7"));
    HarmonyRecorder env;
    Track.PreCompose(env, 0, 3000);

    TMEventVector copies;
    // The range 0–1920 takes the two events that start inside it, but not F7 at 1920.
    Track.CopyTMEventRange(copies, 0, 1920);
    ASSERT_EQ(copies.size(), 2u);
    const auto* copy = static_cast<const TCEChordEvent*>(copies[0]);
    EXPECT_EQ(copy->Name(), longName);
    EXPECT_EQ(copy->ChordPitchList(), (TPitchList{9, 12, 16}));
    EXPECT_EQ(copy->ScalePitchList(), (TPitchList{2, 4, 5, 7, 9, 10, 13}));
    EXPECT_EQ(std::tie(copy->ChordID, copy->ChordRoot, copy->ScaleID, copy->ScaleRoot, copy->AltBass),
              std::make_tuple(2, int16_t(9), 8, int16_t(2), int16_t(4)));

    Track.DeleteTMEventRange(0, 1920);
    EXPECT_EQ(Track.Spans(), (std::vector<std::pair<int, int>>{{1920, 960}}));
    // Copies keep their offsets from the range start, so they land at 3840 and at 3840 + 960 =
    // 4800.
    Track.PasteTMEvents(copies, 3840, INT_MAX);
    EXPECT_EQ(Track.Spans(), (std::vector<std::pair<int, int>>{{1920, 960}, {3840, 960}, {4800, 960}}));
    EXPECT_EQ(Track.At(1)->Name(), longName);
    // A paste stops at the first copy that would start at or after the end.
    Track.PasteTMEvents(copies, 0, 500);
    // With an end of 500, the copy at offset 0 is pasted and the one at 960 stops the paste, so
    // the count goes from 3 to 4.
    EXPECT_EQ(Track.EventCount(), 4);
    // The undo buffer and the clipboard free copies without knowing the kind.
    for (TMEvent* e : copies)
        kvFreeEvent(e);

    // The unique_ptr frees the single copy with kvFreeEvent even when an assertion returns early.
    std::unique_ptr<TMEvent, void (*)(TMEvent*)> single(Track.CopyTMEvent(Track.At(0), -1), kvFreeEvent);
    EXPECT_EQ(static_cast<const TCEChordEvent*>(single.get())->Name(), longName);
    Track.DeleteTMEvent(Track.At(0));
    EXPECT_EQ(Track.EventCount(), 3);
    Track.DeleteTMEvent(single.get());  // not the track's: nothing happens
    EXPECT_EQ(Track.EventCount(), 3);
}

// The repository is asked once per signal. While ChosenID is 0 the events, the owner's name and
// data id 5 all stay, and the signal still answers 1.
TEST_F(ChordTrack, LoadProgressionReplacesOnlyWhenOneWasChosen)
{
    FakeMusicObject owner(&Track);
    owner.Name = QStringLiteral("Chords");
    Track.SetOwner(&owner);
    CAndG();
    Track.SetDataID(5);
    W.Database.Chosen = {Fields(0, 480, 2, 9), Fields(480, 480, 1, 5)};

    // Cancelled, and an empty repository, answer 0: all is kept.
    EXPECT_EQ(Track.Signal(TAMOCodes::amoLoadProgression, 0), 1);
    EXPECT_EQ(W.Database.LoadCalls, 1);
    EXPECT_EQ(Track.Spans(), (std::vector<std::pair<int, int>>{{0, 960}, {960, 960}}));
    EXPECT_EQ(Track.At(0)->Name(), QStringLiteral("Cmaj"));
    EXPECT_EQ(owner.Name, QStringLiteral("Chords"));
    EXPECT_EQ(Track.GetDataID(), 5);

    // With a progression chosen, the track takes its events, the owner takes its name, and the
    // data id is reset to 0 rather than set to 4.
    W.Database.ChosenID = 4;
    W.Database.ChosenName = QStringLiteral("Blues in A");
    EXPECT_EQ(Track.Signal(TAMOCodes::amoLoadProgression, 0), 1);
    EXPECT_EQ(Track.Spans(), (std::vector<std::pair<int, int>>{{0, 480}, {480, 480}}));
    EXPECT_EQ(owner.Name, QStringLiteral("Blues in A"));
    EXPECT_EQ(Track.GetDataID(), 0);
}

// Appended events are placed from the end of the existing ones, 1920 + 1920 = 3840, and keep their
// own offsets, landing at 3840 and 4800. EndTime reads 3840 afterwards.
TEST_F(ChordTrack, AppendProgressionPlacesTheEventsAtTheEnd)
{
    Track.Add(Fields(0, 1920));
    Track.Add(Fields(1920, 1920));
    W.Database.ChosenID = 2;
    W.Database.Chosen = {Fields(0, 960, 2, 9), Fields(960, 960, 1, 5)};
    EXPECT_EQ(Track.Signal(TAMOCodes::amoAppendProgression, 0), 1);
    EXPECT_EQ(Track.EndTime, 3840);
    EXPECT_EQ(Track.Spans(),
              (std::vector<std::pair<int, int>>{{0, 1920}, {1920, 1920}, {3840, 960}, {4800, 960}}));

    // Nothing chosen: nothing added.
    W.Database.ChosenID = 0;
    Track.Signal(TAMOCodes::amoAppendProgression, 0);
    EXPECT_EQ(Track.EventCount(), 4);
}

// Saving hands the repository the owner's name and the events' names and times, and leaves the
// track as it was.
TEST_F(ChordTrack, SaveProgressionHandsTheRepositoryTheEventsAndTheOwnersName)
{
    FakeMusicObject owner(&Track);
    owner.Name = QStringLiteral("Verse");
    Track.SetOwner(&owner);
    CAndG();
    EXPECT_EQ(Track.Signal(TAMOCodes::amoSaveProgression, 0), 1);
    EXPECT_EQ(W.Database.SavedName, QStringLiteral("Verse"));
    EXPECT_EQ(W.Database.SavedEventNames, (std::vector<QString>{"Cmaj", "Gmaj"}));
    EXPECT_EQ(W.Database.SavedTimes, (std::vector<int>{0, 960}));
    EXPECT_EQ(Track.EventCount(), 2);
}

// amoClearSeeds goes to the base, which resets SeedValue from 7 to 0 and answers 1.
TEST_F(ChordTrack, OtherSignalsGoToTheBase)
{
    Track.SetAttributeValue(QStringLiteral("SeedValue"), 7);
    EXPECT_EQ(Track.Signal(TAMOCodes::amoClearSeeds, 0), 1);
    QVariant seed;
    Track.GetAttributeValue(QStringLiteral("SeedValue"), seed);
    EXPECT_EQ(seed.toInt(), 0);
}

// SetOwner hands the owner its display info at once. The clone keeps the type ID, the flags, both
// events and LoopOn -1.
TEST_F(ChordTrack, OwnerGetsTheDisplayColoursAndCloneCopiesTheState)
{
    struct DisplayOwner : FakeMusicObject {
        TDataDisplayInfo Info;
        using FakeMusicObject::FakeMusicObject;
        void SetDisplayInfo(const TDataDisplayInfo& info) override { Info = info; }
    } owner(&Track);
    Track.SetOwner(&owner);
    EXPECT_EQ(owner.Info.Color, 0xE7CEFF);
    EXPECT_EQ(owner.Info.Color2, 0xE7CCCC);
    EXPECT_EQ(owner.Info.Flag, 0);

    CAndG();
    Track.Loop(-1, 3);
    std::unique_ptr<TAbstrParameters> clone(Track.Clone());
    auto* copy = dynamic_cast<kvchords::TChordParms*>(clone.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetParmTypeID(), kChordTypeID);
    EXPECT_EQ(copy->GetParmTypeFlags(), kChordFlags);
    EXPECT_EQ(copy->EventCount(), 2);
    QVariant loop;
    copy->GetAttributeValue(QStringLiteral("LoopOn"), loop);
    EXPECT_EQ(loop.toInt(), -1);
}

// Draws into a picture and records the blocks with their brush colour.
class DrawingForm : public FakeMusicForm {
public:
    QImage Picture{200, 20, QImage::Format_RGB32};
    QPainter Painter{&Picture};
    struct Block {
        int From, To;
        QColor Color;
        Qt::BrushStyle Style;
        bool operator==(const Block& o) const
        {
            return From == o.From && To == o.To && Color == o.Color && Style == o.Style;
        }
    };
    std::vector<Block> Blocks;
    QStringList Texts;
    // The painter becomes the canvas the track draws on.
    void GetTimelineInfo(TTimelineInfo& info) override { info.Canvas = &Painter; }
    void DrawEventBlock(const QRect&, const TMEvent*, int from, int to) override
    {
        Blocks.push_back({from, to, Painter.brush().color(), Painter.brush().style()});
    }
    void DrawEventText(const QRect&, const QString& text, int, int) override { Texts << text; }
};

// Colours follow each event's index in the whole list: A (0) and C (2) get the first, B (1) and D
// (3) the second. Only blocks inside 500–1440 are drawn: A ends at 480, and D starts at 1440, the
// range end.
TEST_F(ChordTrack, DisplayAlternatesTheColoursOverEveryEvent)
{
    Track.Add(Fields(0, 480), QStringLiteral("A"));
    Track.Add(Fields(480, 480), QStringLiteral("B"));
    Track.Add(Fields(960, 480), QStringLiteral("C"));
    Track.Add(Fields(1440, 480), QStringLiteral("D"));
    DrawingForm view;
    view.Painter.setBrush(QBrush(Qt::green, Qt::Dense3Pattern));
    TDataDisplayInfo info;
    info.Color = 0xE7CEFF;
    info.Color2 = 0xE7CCCC;
    info.Flag = 0;
    QRect row(0, 0, 200, 20);
    Track.Display(view, info, row, 500, 1440);
    // The colour values hold red in the low byte, so 0xE7CEFF draws as red FF, green CE, blue E7.
    const QColor first(0xFF, 0xCE, 0xE7), second(0xCC, 0xCC, 0xE7);
    // The first event is left of the range and the fourth starts at its
    // end; the colours still count them.
    EXPECT_EQ(view.Blocks, (std::vector<DrawingForm::Block>{{480, 960, second, Qt::SolidPattern},
                                                            {960, 1440, first, Qt::SolidPattern}}));
    EXPECT_EQ(view.Texts, (QStringList{"B", "C"}));
    // The track restores the brush the form had before drawing.
    EXPECT_EQ(view.Painter.brush().color(), QColor(Qt::green));
    EXPECT_EQ(view.Painter.brush().style(), Qt::Dense3Pattern);
}

// Pitch lists are capped at MaxPitches, so 200 pitches are cut to that count. The copy keeps both
// the 300-character name and the capped list.
TEST(ChordEventRecord, NamesOfAnyLengthLiveInTheEventsOneAllocation)
{
    const QString name(300, QLatin1Char('n'));
    TCEChordEvent* e = kvNewChordEvent(Fields(10, 20, 3, 4, 5, 6, 7), name);
    e->SetChordPitches(TPitchList(200, 60));  // more than a record holds
    EXPECT_EQ(e->ChordPitchCount, TCEChordEvent::MaxPitches);
    TCEChordEvent* copy = kvCopyChordEvent(*e);
    EXPECT_EQ(copy->Name(), name);
    EXPECT_EQ(copy->ChordPitchList().size(), size_t(TCEChordEvent::MaxPitches));

    // A name that fits the record is written in place.
    const TCEChordEvent* before = e;
    kvRenameChordEvent(e, QStringLiteral("short"));
    // The same address shows no new record was made, and fields such as ChordID stay.
    EXPECT_EQ(e, before);
    EXPECT_EQ(e->Name(), QStringLiteral("short"));
    EXPECT_EQ(e->ChordID, 3);

    // A record made for a short name takes a long one only as a new record.
    TCEChordEvent* small = kvNewChordEvent(Fields(0, 1), QStringLiteral("s"));
    // The copy's 300-character name does not fit small's record, so the assign answers false and
    // leaves small's name and time. The name "short" does fit, so the second assign answers true
    // and copies name, time and ChordID.
    EXPECT_FALSE(kvAssignChordEvent(*small, *copy));
    EXPECT_EQ(std::make_pair(small->Name(), small->Time), std::make_pair(QStringLiteral("s"), 0));
    EXPECT_TRUE(kvAssignChordEvent(*small, *e));
    EXPECT_EQ(std::make_tuple(small->Name(), small->Time, small->ChordID), std::make_tuple(QStringLiteral("short"), 10, 3));
    // small is read afterwards, so the rename must leave it pointing at a record that holds the
    // long name.
    kvRenameChordEvent(small, name);
    EXPECT_EQ(small->Name(), name);
    // Each record is freed with kvFreeEvent, whichever way it was made.
    for (TCEChordEvent* made : {e, copy, small})
        kvFreeEvent(made);
}

}  // namespace
