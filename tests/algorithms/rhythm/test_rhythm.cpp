// The rhythm algorithm: the step (controller of "Duration" only inside an
// event, positions reset by a new event and a new run), Map handing each
// track its next length, the drawing in alternating colours, and the block
// of version 401 and 400, damaged blocks refused whole.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "algoparms.h"
#include "fakemusicform.h"
#include "notetrackworld.h"
#include "qtenvironment.h"

using namespace kvblock;
using namespace kvrhythm;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_rhythm"));

// Tests the rhythm algorithm through a fixture that places one TAlgoParms in a note-track world
// with two tracks, A and B, and looks up the engine's "Duration" and "Pitch" variable indices.
// Load builds a version-401 block from (duration, lengths) pairs laid end to end in time and reads
// it into the object. Step starts a new step and calls Compose. Ask calls Map for one track and
// variable. Tests call PreCompose, then Step, then Ask, because a track gets its event's lengths
// only after a step has taken that event. Other tests check the drawn colours, the block layout,
// damaged blocks and deletion.
class Rhythm : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        // The base world is built first because the algorithm is made with its Factory and the
        // variable lookups go through its Engine.
        NoteTrackWorld::SetUp();
        Algo = std::make_unique<TAlgoParms>(&Factory, kRhym, kRhythmFlags);
        Place(*Algo);
        // These indices are later compared with GetController and GetDurationVariable and passed
        // to Ask.
        Duration = Engine.FindVariable(QStringLiteral("Duration"));
        Pitch = Engine.FindVariable(QStringLiteral("Pitch"));
        A = &AddTrack("A");
        B = &AddTrack("B");
    }
    void TearDown() override
    {
        // The algorithm is released before the world it was placed in is torn down.
        Algo.reset();
        NoteTrackWorld::TearDown();
    }
    // An event with these lengths, through the block (NewTMEvent opens the
    // editor).
    void Load(std::vector<std::pair<int, std::vector<int16_t>>> events, int loopOn = 0)
    {
        // The header is four 32-bit words: 401, LoopOn, a LoopCount of 0 and the event count. The
        // block test confirms this layout, and a header with no events is 16 bytes.
        QByteArray b = i32(401) + i32(loopOn) + i32(0) + i32(int32_t(events.size()));
        int time = 0;
        for (const auto& [duration, lengths] : events) {
            // Each event is its start time, its duration, the name "R", a count of lengths and
            // then each length as a 16-bit value.
            b += i32(time) + i32(duration) + text("R") + i32(int32_t(lengths.size()));
            for (int16_t l : lengths)
                b += i16(l);
            // Events follow one another, so {{960,…},{960,…}} start at 0 and at 960.
            time += duration;
        }
        load(*Algo, b);
    }
    void Step(int time)
    {
        Env.NewStep();
        // Controllers are cleared so that GetController and ControllerCalls show only what this
        // step's Compose did.
        Env.Controllers.clear();
        Algo->Compose(Env, time);
    }
    int Ask(const TAbstrParameters& track, int variable)
    {
        TVariableProperties v;
        // Owner is a non-const pointer, so the const track is cast to fill it in.
        v.Owner = const_cast<TAbstrParameters*>(&track);
        v.VariableIndex = variable;
        // Each Duration answer moves that track's position on by one. The tests show each track
        // keeps its own position.
        return Algo->Map(Env, v);
    }
    // Gives the algorithm as a plain pointer, so it can be compared with the controller the step
    // registered.
    TAbstrAlgoParameters* Self() { return Algo.get(); }

    std::unique_ptr<TAlgoParms> Algo;
    FakeNoteTrack* A = nullptr;
    FakeNoteTrack* B = nullptr;
    int Duration = -1;
    int Pitch = -1;
};

// The Duration variable is found and is the algorithm's duration variable, with no control
// variables. A newly made TRhythm is named "Rhythm" and holds the single length 1.
TEST_F(Rhythm, RegistersDurationAndMadeEventsHoldOneLength)
{
    EXPECT_GE(Duration, 0);
    EXPECT_EQ(Algo->GetDurationVariable(), Duration);
    EXPECT_EQ(Algo->GetControlVariableCount(), 0);
    TRhythm made;
    EXPECT_EQ(made.Name, QStringLiteral("Rhythm"));
    EXPECT_EQ(made.Durations, std::vector<int16_t>{1});
}

// One event of 3840 ticks with lengths 2, 1, 1. The asks alternate between A and B, yet each track
// still reads 2, 1, 1, then wraps to 2, 1. So B's count never moves A's, and there is one voice
// state for each track asked.
TEST_F(Rhythm, EachTrackCyclesThroughTheLengthsOnItsOwnCount)
{
    Load({{3840, {2, 1, 1}}});
    Algo->PreCompose(Env, 0, 3840);
    Step(0);
    EXPECT_EQ(Env.GetController(Duration), Self());
    std::vector<int> a, b;
    for (int k = 0; k < 5; ++k) {
        a.push_back(Ask(*A, Duration));
        b.push_back(Ask(*B, Duration));
    }
    EXPECT_EQ(a, (std::vector<int>{2, 1, 1, 2, 1}));
    EXPECT_EQ(b, (std::vector<int>{2, 1, 1, 2, 1}));
    EXPECT_EQ(Algo->VoiceStateCount(), 2);
}

// The events are at 0 with {3,1} and at 960 with {5,6}. The first ask in each case reads 3 and
// moves A to position two. A step at 480 stays in the same event, so the next answer is 1. A step
// at 960 takes the next event from its first length, giving 5. A new PreCompose resets the run,
// giving 3.
TEST_F(Rhythm, ANewEventOrANewRunStartsEveryTrackAtTheFirstLength)
{
    Load({{960, {3, 1}}, {960, {5, 6}}});
    struct Case {
        const char* name;
        std::function<void()> between;
        int afterwards;
    };
    const Case cases[] = {
        {"the same event", [&] { Step(480); }, 1},
        {"the next event", [&] { Step(960); }, 5},
        {"a new run", [&] { Algo->PreCompose(Env, 0, 1920); Step(0); }, 3},
    };
    for (const Case& c : cases) {
        Algo->PreCompose(Env, 0, 1920);
        Step(0);
        EXPECT_EQ(Ask(*A, Duration), 3) << c.name;
        c.between();
        EXPECT_EQ(Ask(*A, Duration), c.afterwards) << c.name;
    }
}

TEST_F(Rhythm, OutsideEveryEventDurationIsLeftToTheTrack)
{
    Load({{960, {2}}});
    Algo->PreCompose(Env, 0, 3840);
    // The only event covers 0 to 960, so the step at 1920 takes no event. No controller is
    // registered, and Map answers 1.
    Step(1920);
    EXPECT_TRUE(Env.ControllerCalls.empty());
    EXPECT_EQ(Ask(*A, Duration), 1);  // without a current event

    // Switched off, the object neither controls nor takes a new event.
    Algo->PreCompose(Env, 0, 3840);
    // Set after PreCompose, the inactive state keeps even the step at 0, which the event covers,
    // from registering a controller.
    Algo->SetCompositionState(TAbstrParameters::csInactive, 0);
    Step(0);
    EXPECT_TRUE(Env.ControllerCalls.empty());
    EXPECT_EQ(Ask(*A, Duration), 1);
}

TEST_F(Rhythm, OtherVariablesAnswer0AndKeepThePosition)
{
    Load({{960, {4, 2}}});
    Algo->PreCompose(Env, 0, 960);
    Step(0);
    // A Pitch ask answers 0, and it adds no voice state and uses no length. The later Duration
    // asks still read 4 and then 2.
    EXPECT_EQ(Ask(*A, Pitch), 0);
    EXPECT_EQ(Algo->VoiceStateCount(), 1);
    EXPECT_EQ(Ask(*A, Duration), 4);
    EXPECT_EQ(Ask(*A, Pitch), 0);
    EXPECT_EQ(Ask(*A, Duration), 2);
}

TEST_F(Rhythm, NothingIsReadOutsideTheLengthsOrFromARemovedEvent)
{
    // Only a foreign block gives an event no lengths: it answers 1.
    Load({{960, {}}, {960, {7}}});
    Algo->PreCompose(Env, 0, 1920);
    Step(0);
    // An event with no lengths answers 1 on every ask.
    EXPECT_EQ(Ask(*A, Duration), 1);
    EXPECT_EQ(Ask(*A, Duration), 1);
    // The current event deleted during a run is never read again.
    Step(960);
    EXPECT_EQ(Ask(*A, Duration), 7);
    Algo->DeleteTMEvent(Algo->RhythmAt(1));
    // Deleting the event the step took makes the next ask answer 1.
    EXPECT_EQ(Ask(*A, Duration), 1);
    // So is one replaced by reading a block.
    Load({{960, {9}}});
    Step(0);
    EXPECT_EQ(Ask(*A, Duration), 9);
    Load({{960, {8}}});
    // Loading a new block drops the current event, so the ask answers 1 until a step takes an
    // event from the new block.
    EXPECT_EQ(Ask(*A, Duration), 1);
}

// Records the brush colour of each block drawn.
class RecordingForm : public FakeMusicForm {
public:
    // The 400-pixel width at 10 ticks per pixel spans 4000 ticks, more than the 400 ticks of the
    // four events.
    QImage Surface{400, 40, QImage::Format_RGB32};
    QPainter Painter{&Surface};
    std::vector<std::pair<int, QColor>> Blocks;  // start, fill
    QStringList Texts;
    void GetTimelineInfo(TTimelineInfo& info) override
    {
        info.Canvas = &Painter;
        info.TicksPerPixel = 10;
        info.Width = 400;
    }
    void DrawEventBlock(const QRect&, const TMEvent*, int from, int) override
    {
        // The painter's brush is read when each block is drawn, which records the fill chosen for
        // that event.
        Blocks.emplace_back(from, Painter.brush().color());
    }
    void DrawEventText(const QRect&, const QString& text, int, int) override { Texts << text; }
};

TEST_F(Rhythm, EventsAreFilledWithTheTwoDisplayColoursByTurns)
{
    // Four 100-tick events start at 0, 100, 200 and 300.
    Load({{100, {1}}, {100, {1}}, {100, {1}}, {100, {1}}});
    RecordingForm view;
    QRect row(0, 0, 400, 40);
    TDataDisplayInfo info;
    info.Color = 0x0000FF;   // red
    info.Color2 = 0xFF0000;  // blue
    // From 150: the second event is drawn first, in the second colour.
    Algo->Display(view, info, row, 150, 1000);
    const QColor red(255, 0, 0), blue(0, 0, 255);
    EXPECT_EQ(view.Blocks, (std::vector<std::pair<int, QColor>>{{100, blue}, {200, red}, {300, blue}}));
    EXPECT_EQ(view.Texts, (QStringList{QStringLiteral("R"), QStringLiteral("R"), QStringLiteral("R")}));
}

TEST_F(Rhythm, TheBlockIsVersion401WithTheLoopWordsAndEachEventsLengths)
{
    // A fresh object writes 401, LoopOn 1, LoopCount 0 and no events, which is four words.
    EXPECT_EQ(blockOf(*Algo).toHex(), (i32(401) + i32(1) + i32(0) + i32(0)).toHex());  // LoopOn 1 when made
    EXPECT_EQ(blockOf(*Algo).size(), 16);

    auto* made = new TRhythm;
    made->Time = 960;
    made->Duration = 1920;
    Algo->InsertData(made);
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), -1);
    Algo->SetAttributeValue(QStringLiteral("LoopCount"), 3);
    // The default event's name is written as its length 7, covering "Rhythm" plus a terminating
    // zero, then the bytes. The total is 16 + 8 + 4 + 7 + 4 + 2 = 41 bytes.
    const QByteArray one = i32(401) + i32(-1) + i32(3) + i32(1) + i32(960) + i32(1920) + i32(7) +
                           QByteArray("Rhythm\0", 7) + i32(1) + i16(1);
    EXPECT_EQ(one.size(), 41);
    EXPECT_EQ(blockOf(*Algo).toHex(), one.toHex());

    // The first event's name is a length of 1 holding only a zero byte, read back as an empty
    // name. The second event keeps the negative length -2. Writing the block again gives the same
    // bytes.
    const QByteArray two = i32(401) + i32(1) + i32(2) + i32(2) + i32(0) + i32(960) + i32(1) + QByteArray(1, '\0') +
                           i32(3) + i16(2) + i16(1) + i16(1) + i32(960) + i32(960) + text("Fast") + i32(1) + i16(-2);
    load(*Algo, two);
    EXPECT_EQ(blockOf(*Algo).toHex(), two.toHex());
    EXPECT_EQ(Algo->RhythmAt(0)->Name, QString());
    EXPECT_EQ(Algo->RhythmAt(1)->Name, QStringLiteral("Fast"));
    EXPECT_EQ(Algo->RhythmAt(1)->Durations, std::vector<int16_t>{-2});

    // A clone writes the same block and keeps the same duration variable.
    std::unique_ptr<TAbstrParameters> copy(Algo->Clone());
    EXPECT_EQ(blockOf(*copy).toHex(), two.toHex());
    EXPECT_EQ(dynamic_cast<TAlgoParms&>(*copy).GetDurationVariable(), Duration);
}

TEST_F(Rhythm, OlderBlocksHaveNoLoopCountAndDamagedOnesChangeNothing)
{
    Algo->SetAttributeValue(QStringLiteral("LoopCount"), 5);
    const QByteArray event = i32(0) + i32(480) + text("Old") + i32(2) + i16(1) + i16(3);
    // The LoopOn word's low 16 bits; the count follows it at once.
    load(*Algo, i32(400) + i32(0x10000) + i32(1) + event);
    // The object is written back as version 401, keeping the LoopCount of 5 it had before the old
    // block was read.
    EXPECT_EQ(blockOf(*Algo).toHex(), (i32(401) + i32(0) + i32(5) + i32(1) + event).toHex());

    const QByteArray head = i32(401) + i32(1) + i32(0);
    // Each of these blocks must leave the object's block exactly as it was. A bad count or a name
    // or length running past the end rejects the whole block, not just the event where it fails.
    expectBlocksChangeNothing(*Algo, {
        {"version 399", i32(399) + i32(1) + i32(0) + i32(0), false},
        {"empty", QByteArray(), true},
        {"an event count past the end", head + i32(2) + event, true},
        {"a negative event count", head + i32(-1), true},
        {"a name past the end", head + i32(1) + i32(0) + i32(480) + i32(99) + QByteArray("Old\0", 4), true},
        {"a name of length 0", head + i32(1) + i32(0) + i32(480) + i32(0) + i32(0) + QByteArray(8, '\0'), true},
        {"lengths past the end", head + i32(1) + i32(0) + i32(480) + text("Old") + i32(3) + i16(1) + i16(3), true},
        {"a truncated head", i32(401) + i32(1), true},
    });
}

TEST_F(Rhythm, EventsReadOutOfTimeOrderAreFoundByTime)
{
    // A block written by hand may list a later event first; the step at 0
    // must still find the event that starts there.
    load(*Algo, i32(401) + i32(0) + i32(0) + i32(2) + i32(960) + i32(960) + text("Late") + i32(1) + i16(5) +
                    i32(0) + i32(960) + text("Early") + i32(1) + i16(3));
    ASSERT_EQ(Algo->RhythmCount(), 2);
    // Reading orders the events by start time, so Early comes first. The step at 0 takes Early's
    // length 3 and the step at 960 takes Late's length 5.
    EXPECT_EQ(Algo->RhythmAt(0)->Name, QStringLiteral("Early"));
    EXPECT_EQ(Algo->RhythmAt(1)->Name, QStringLiteral("Late"));
    Algo->PreCompose(Env, 0, 1920);
    Step(0);
    EXPECT_EQ(Env.GetController(Duration), Self());
    EXPECT_EQ(Ask(*A, Duration), 3);
    Step(960);
    EXPECT_EQ(Ask(*A, Duration), 5);
}

TEST_F(Rhythm, DeletingTakesOnlyItsOwnEvents)
{
    Load({{960, {1}}, {960, {2}}});
    TRhythm stranger;
    // An event this object does not hold is ignored, and both events stay.
    Algo->DeleteTMEvent(&stranger);
    EXPECT_EQ(Algo->RhythmCount(), 2);
    Algo->DeleteTMEvent(Algo->RhythmAt(0));
    ASSERT_EQ(Algo->RhythmCount(), 1);
    // Deleting the first held event leaves only the one with the length 2.
    EXPECT_EQ(Algo->RhythmAt(0)->Durations, std::vector<int16_t>{2});
}

}  // namespace
