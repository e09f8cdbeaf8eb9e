// The controller track: its lanes as a new track has them, the controller
// list, what a run sends in each mode and for each kind of message, its
// MIDI export and playback records, and the range operations.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <climits>
#include <memory>

#include "controllerworld.h"
#include "fakemusicform.h"
#include "qtenvironment.h"

namespace {

using namespace controllertest;

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_controllers"));

TEST(ControllerTrack, ANewTrackHasEightLanesThatSendNothing)
{
    Probe track;
    // Eight lanes, named Ctrl 1 to Ctrl 8.
    ASSERT_EQ(track.GetVariableCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(track.GetVariableName(i), QStringLiteral("Ctrl %1").arg(i + 1));
        const TLaneRecord& lane = *track.Lane(i);
        EXPECT_EQ(lane.VariableIndex, World().Engine.FindVariable(QStringLiteral("Ctrl %1").arg(i + 1)))
            << "registered with the engine";
        EXPECT_EQ(lane.Owner, &track);
        // The set fields hold the full 0..127 range with start 64, but the default fields are 0,
        // and only the limit of 100 appears in both.
        EXPECT_EQ((std::vector<int>{lane.Maximum, lane.Minimum, lane.Step, lane.SetHigh, lane.SetLow, lane.SetStart,
                                    lane.SetChangeLimit, lane.DefaultHigh, lane.DefaultLow, lane.DefaultStart,
                                    lane.DefaultChangeLimit, int(lane.Flags)}),
                  (std::vector<int>{127, 0, 1, 127, 0, 64, 100, 0, 0, 0, 100, 0}))
            << i;
        // Controller index 0 but no status byte: the lane names no message, so a run sends nothing
        // from it.
        EXPECT_EQ((std::vector<int>{lane.NextTime, lane.ControllerIndex, lane.Quanta, lane.Density, lane.StatusByte,
                                    lane.Channel, lane.ControllerNumber}),
                  (std::vector<int>{0, 0, 960, 100, 0, 0, 0}))
            << i;
    }
    // Index 8 is past the last lane and gives an empty name.
    EXPECT_TRUE(track.GetVariableName(8).isEmpty());
    EXPECT_EQ(track.GetTMEPropertyCount(), 4);
    TMEPropertySpecs specs;
    QString name;
    const char* names[] = {"Start", "Duration", "Controller", "Value"};
    for (int i = 0; i < 4; ++i) {
        // Four message properties come back, in this order.
        track.GetTMEPropertyInfo(specs, name, i);
        EXPECT_EQ(name, QLatin1String(names[i]));
    }
}

TEST(ControllerTrack, TheControllerListGivesStatusAndNumber)
{
    struct Case {
        int item;
        const char* caption;
        int status, number;
    } cases[] = {
        {0, "Pitch Wheel Change", 0xE0, 0},   {1, "Channel Pressure", 0xD0, 0},
        {2, "Modulation Controller", 0xB0, 1}, {3, "Breath Controller", 0xB0, 2},
        {4, "Foot Controller", 0xB0, 4},      {5, "Portamento Time", 0xB0, 5},
        {6, "Main Volume", 0xB0, 7},          {7, "Balance Controller", 0xB0, 8},
        {8, "Pan Controller", 0xB0, 10},      {9, "Expression Controller", 0xB0, 11},
        {10, "Damper Pedal - Sustain", 0xB0, 64}, {11, "Portamento  - On/Off", 0xB0, 65},
        {12, "Sostenuto  - On/Off", 0xB0, 66}, {13, "Soft Pedal", 0xB0, 67},
        {14, "Hold 2  - On/Off", 0xB0, 69},   {15, "External Effects Depth", 0xB0, 91},
        {16, "Tremolo Depth", 0xB0, 92},      {17, "Chorus Depth", 0xB0, 93},
        {18, "Celeste Depth", 0xB0, 94},      {19, "Phaser Depth", 0xB0, 95},
    };
    // Items 0 and 1 are channel messages, 0xE0 and 0xD0 with number 0; the others are control
    // changes, 0xB0 with the controller's number.
    for (const Case& c : cases) {
        EXPECT_STREQ(kControllers[c.item].Caption, c.caption);
        TLaneRecord lane;
        TTrackParms::SetController(lane, c.item);
        EXPECT_EQ((std::vector<int>{lane.ControllerIndex, lane.StatusByte, lane.ControllerNumber}),
                  (std::vector<int>{c.item, c.status, c.number}))
            << c.caption;
    }
    // An index outside 0..19 leaves the lane's earlier choice, item 6, as it was.
    for (int outside : {-1, 20}) {
        TLaneRecord lane;
        TTrackParms::SetController(lane, 6);
        TTrackParms::SetController(lane, outside);
        EXPECT_EQ((std::vector<int>{lane.ControllerIndex, lane.StatusByte, lane.ControllerNumber}),
                  (std::vector<int>{6, 0xB0, 7}))
            << outside;
    }
}

TEST(ControllerTrack, AMainVolumeLaneSendsAtEveryStepOfItsGrid)
{
    Probe track;
    // Grid 240, density 100, range 100..100 and start 100, so each message carries 100 on channel
    // 2.
    track.SetLane(0, 6, 2, 240, 100, 100, 100, 100);
    StepEnv env;
    // Steps come every 120, but only those on the 240 grid are due: 0, 240, 480 and 720.
    track.Run(env, 0, 960, {0, 120, 240, 360, 480, 600, 720, 840});
    const Msg volume = {0, 0xB2, 7, 100, 0};
    auto at = [&](int t) { return Msg{t, volume.Status, volume.Data1, volume.Data2, 0}; };
    EXPECT_EQ(messagesOf(track), (std::vector<Msg>{at(0), at(240), at(480), at(720)}))
        << "a density of 100 sends at every due step";
    // The next due step after 720 is 960, the run's end.
    EXPECT_EQ(track.Lane(0)->NextTime, 960);
}

TEST(ControllerTrack, EachKindOfMessagePutsTheValueInItsOwnByte)
{
    struct Case {
        const char* name;
        int item;
        Msg wanted;
    } cases[] = {
        {"pitch wheel: the second byte", 0, {0, 0xE5, 0, 90, 0}},
        {"channel pressure: the first byte, the second 0", 1, {0, 0xD5, 90, 0, 0}},
        {"a control change: its number, then the value", 9, {0, 0xB5, 11, 90, 0}},
    };
    for (const Case& c : cases) {
        Probe track;
        // Lane 3 on channel 5 with start 90: the status's low nibble is 5, and 90 goes in the byte
        // its kind uses.
        track.SetLane(3, c.item, 5, 960, 100, 0, 127, 90);
        StepEnv env;
        track.Run(env, 0, 960, {0});
        EXPECT_EQ(messagesOf(track), (std::vector<Msg>{c.wanted})) << c.name;
    }
}

TEST(ControllerTrack, EveryLaneAsksForItsNextStepDueOrNot)
{
    Probe track;
    track.SetLane(0, 6, 0, 240, 0, 0, 127, 64);   // density 0: never sends
    // With a grid of 100, this lane's next step after 0 is 100.
    track.SetLane(1, 2, 0, 100, 100, 0, 127, 64);
    StepEnv env;
    track.PreCompose(env, 0, 960);
    track.Compose(env, 0);
    EXPECT_TRUE(messagesOf(track).size() == 1u) << "only the second lane sends";
    // Lane 0 asks for 240 even though it sent nothing; lanes 2 to 7 ask for 0.
    EXPECT_EQ(env.Requested, (std::vector<int32_t>{240, 100, 0, 0, 0, 0, 0, 0}))
        << "the lanes without a controller keep asking for the run's start";
    env.Requested.clear();
    // At 100 only lane 1 is due, so it moves to 200 while lane 0 still waits for 240.
    track.Compose(env, 100);
    EXPECT_EQ(env.Requested, (std::vector<int32_t>{240, 200, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(track.Lane(2)->NextTime, 0) << "a lane without a controller stays at the start";
}

TEST(ControllerTrack, ModesDecideWhatARunKeeps)
{
    struct Case {
        const char* name;
        TAbstrParameters::CompMode mode;
        size_t afterTwoRuns;
    } cases[] = {
        {"replace clears the range", TAbstrParameters::cmReplace, 2},
        {"merge adds to what is there", TAbstrParameters::cmMerge, 5},
        {"arrange composes nothing", TAbstrParameters::cmArrange, 1},
        {"ignore composes nothing", TAbstrParameters::cmOff, 1},
    };
    for (const Case& c : cases) {
        Probe track;
        TMusicEvent kept;
        kept.Time = 480;
        kept.Status = 0xB0;
        track.AppendEvent(kept);
        // Grid 480 with steps at 0 and 480, so each composing run makes two messages.
        track.SetLane(0, 6, 0, 480, 100, 10, 10, 10);
        // The setter answers with the mode it set.
        EXPECT_EQ(track.SetCompositionMode(c.mode), c.mode) << c.name;
        StepEnv env;
        track.Run(env, 0, 960, {0, 480});
        // After the second run, replace has cleared [0, 960) and kept its own 2, merge has 1 + 2 +
        // 2 = 5, and arrange and ignore keep only the first message.
        track.Run(env, 0, 960, {0, 480});
        EXPECT_EQ(messagesOf(track).size(), c.afterTwoRuns) << c.name;
    }
}

TEST(ControllerTrack, TheExportSortsEveryRecordAndCarriesTheFourBytes)
{
    Probe track;
    const Msg made[] = {{480, 0xB0, 7, 1, 0}, {0, 0xE0, 0, 2, 9}, {480, 0xB0, 1, 3, 0}, {0, 0xB0, 7, 4, 0},
                        {240, 0xD0, 5, 0, 0}};
    for (const Msg& m : made) {
        TMusicEvent e;
        e.Time = m.Time;
        e.Status = uint8_t(m.Status);
        e.Data1 = uint8_t(m.Data1);
        e.Data2 = uint8_t(m.Data2);
        e.Reserved = uint8_t(m.Reserved);
        track.AppendEvent(e);
    }
    MidiEvent* raw = nullptr;
    // Five records come back through the pointer.
    ASSERT_EQ(track.DataToMidi(&raw, false), 5);
    // The records are freed with delete[] when the test ends.
    std::unique_ptr<MidiEvent[]> records(raw);
    std::vector<Msg> got;
    for (int i = 0; i < 5; ++i)
        got.push_back({int32_t(records[i].Time), records[i].Status, records[i].Data1, records[i].Data2, records[i].Data3});
    // Sorted by time and, within one time, by status and then by the first data byte, not in the
    // order appended, as the ties at 0 and 480 show.
    EXPECT_EQ(got, (std::vector<Msg>{{0, 0xB0, 7, 4, 0}, {0, 0xE0, 0, 2, 9}, {240, 0xD0, 5, 0, 0},
                                     {480, 0xB0, 1, 3, 0}, {480, 0xB0, 7, 1, 0}}));
    Probe empty;
    raw = nullptr;
    // An empty track gives no records and leaves the pointer null.
    EXPECT_EQ(empty.DataToMidi(&raw, true), 0);
    EXPECT_EQ(raw, nullptr);
    // Controller data is neither imported nor recorded.
    MidiEvent note{0, 0xB0, 7, 100, 0};
    empty.MidiToData(&note, 1);
    EXPECT_EQ(empty.EventCount(), 0);
}

TEST(ControllerTrack, RangeOperationsCopyAndPasteWholeMessages)
{
    Probe track;
    // Range 50..50 on channel 1 with grid 240 gives four messages, at 0, 240, 480 and 720.
    track.SetLane(0, 6, 1, 240, 100, 50, 50, 50);
    StepEnv env;
    track.Run(env, 0, 960, {0, 240, 480, 720});
    TMEventVector copies;
    // [240, 720) excludes 720, so the copies are the messages at 240 and 480.
    track.CopyTMEventRange(copies, 240, 720);
    ASSERT_EQ(copies.size(), 2u);
    track.DeleteTMEventRange(0, 960);
    EXPECT_EQ(track.EventCount(), 0);
    // Pasted at 1000, the times keep their distance from the copied range's start: 240 goes to
    // 1000 and 480 to 1240.
    track.PasteTMEvents(copies, 1000, 2000);
    EXPECT_EQ(messagesOf(track), (std::vector<Msg>{{1000, 0xB1, 7, 50, 0}, {1240, 0xB1, 7, 50, 0}}));
    // The copies belong to the test and are freed one by one.
    for (TMEvent* e : copies)
        kvFreeEvent(e);
    TConstMEventVector found;
    EXPECT_EQ(track.FindTMEvent(1000, found), 0) << "a message of no length covers no time";
    // The track makes no message from an editor's time span.
    EXPECT_EQ(track.NewTMEvent(0, 10), nullptr);

    std::unique_ptr<TAbstrParameters> copy(track.Clone());
    ASSERT_TRUE(copy);
    // Clone carries the messages over.
    EXPECT_EQ(messagesOf(dynamic_cast<TTrackParms&>(*copy)), messagesOf(track)) << "a copy through the block";
    // The clone's lane keeps status 0xB0, while the channel appears only in the messages, as 0xB1.
    EXPECT_EQ(dynamic_cast<TTrackParms&>(*copy).Lane(0)->StatusByte, 0xB0);
}

// The row: lines in the row's colour and pen, as high as the second data
// byte over 128.
class LineView : public FakeMusicForm {
public:
    // The painter the track draws on, handed over in GetTimelineInfo.
    QPainter* Canvas = nullptr;
    std::vector<std::pair<int, int>> Lines;  // time, y
    QPen Pen;
    void GetTimelineInfo(TTimelineInfo& info) override { info.Canvas = Canvas; }
    void DrawVerticalLine(const QRect&, const TMEvent*, int time, int y) override
    {
        Lines.emplace_back(time, y);
        // Keeps the pen in use at each line, to check that the track set it.
        Pen = Canvas->pen();
    }
};

TEST(ControllerTrack, DisplayDrawsEachMessageByItsSecondByte)
{
    Probe track;
    // Data2 values of 128, 64 and 10; the one at 2000 lies past the 0..1000 window.
    for (auto [time, value] : {std::pair{0, 128}, {480, 64}, {2000, 10}}) {
        TMusicEvent e;
        e.Time = time;
        e.Data2 = uint8_t(value);
        track.AppendEvent(e);
    }
    QImage image(50, 50, QImage::Format_RGB32);
    QPainter painter(&image);
    LineView view;
    view.Canvas = &painter;
    // Heights count up from 36: 128 gives 36 - 32 = 4 and 64 gives 36 - 16 = 20.
    QRect row(0, 0, 50, 37);  // bottom 36, 32 pixels of scale
    TDataDisplayInfo info;
    info.Color = 0x0000FF;  // red
    info.PenStyle = 2;      // dots
    track.Display(view, info, row, 0, 1000);
    // Only the two messages inside 0..1000 are drawn.
    EXPECT_EQ(view.Lines, (std::vector<std::pair<int, int>>{{0, 4}, {480, 20}}));
    EXPECT_EQ(view.Pen.color(), QColor(255, 0, 0));
    EXPECT_EQ(view.Pen.style(), Qt::DotLine);
    EXPECT_EQ(painter.pen().style(), Qt::SolidLine) << "the pen is given back";
}

}  // namespace
