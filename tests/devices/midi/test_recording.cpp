// Record runs on the in-memory ports with a stepped clock: absolute times,
// the tracks that are armed, echo, a loop restart, delivery at Stop and when
// the port closes, each track's own copy, and an input that cannot open.
#include "devicetestsupport.h"
#include "midiindevice.h"

namespace {

// A track that, like the note track, marks every end it takes.
class MarkingParms : public NoteParms {
public:
    // The base conversion runs first; then every note-off in the vector it was handed gets a new
    // status. If the armed tracks shared one vector, the second track would see the first track's
    // marks.
    void MidiToData(const TMidiEventVector& events) override
    {
        NoteParms::MidiToData(events);
        for (MidiEvent* e : events)
            if ((e->Status & 0xF0) == 0x80)
                e->Status = 0x16;
    }
};

class Recording : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // This is set before makeManager is called, so the manager built for each test has input 0
        // chosen.
        settings.Settings["MIDI_IN"] = "0";
        makeManager();
    }
    // ASSERT_* in this void helper returns only from the helper, so a failed Prepare or start
    // still lets the calling test go on. Prepare must succeed before the instruments connect and
    // StartRecord runs.
    void record(int start, int end)
    {
        ASSERT_GT(manager->Prepare(start, end), 0);
        for (auto& track : tracks)
            track->Parms.GetInstrument()->Connect();
        manager->StartRecord(&root, start, end);
        ASSERT_TRUE(form().IsRunning());
    }
    void arm(NoteParms& parms) { instrumentOf(parms).SetRecord(true); }
    // Collects each event's Time in recorded order, so a take can be compared against absolute
    // tick lists.
    static std::vector<uint32_t> times(const std::vector<MidiEvent>& events)
    {
        std::vector<uint32_t> out;
        for (const MidiEvent& e : events)
            out.push_back(e.Time);
        return out;
    }
};

TEST_F(Recording, NoArmedInstrumentMeansNoReading)
{
    NoteParms& track = addTrack(0);
    record(0, 3840);
    // The event reaches the open port, but with no track armed the input keeps none of it.
    made.Ports->Receive(0, {0x90, 60, 90});
    deliverPosted();
    EXPECT_TRUE(manager->InputDevice()->GetRecorded().empty());
    manager->Stop();
    EXPECT_TRUE(track.Recorded.empty());
    EXPECT_TRUE(root.Signals.empty()) << "nothing changed";
}

TEST_F(Recording, AnEmptyDeliveryCallsNoTrack)
{
    NoteParms& track = addTrack(0);
    arm(track);
    record(0, 3840);
    // Stop with nothing received hands no take to the track and signals no change to the
    // composition.
    manager->Stop();
    EXPECT_TRUE(track.Recorded.empty());
    EXPECT_EQ(root.CountSignals(TAMOCodes::amoContentsChanged), 0);
}

TEST_F(Recording, EchoedEventsGoOutAtOnce)
{
    form().ClickEcho(true);
    NoteParms& track = addTrack(0);
    arm(track);
    record(0, 3840);
    // Advances the sync clock 480 ticks before the note arrives, so the echo's tick can be checked
    // against that time.
    made.Midi->StepSync(form().GetSyncHandle(), 480);
    made.Ports->Receive(0, {0x90, 64, 100});
    deliverPosted();
    const auto echoed = sentWith(0x90);
    ASSERT_EQ(echoed.size(), 1u);
    EXPECT_EQ(echoed[0].Tick, 480) << "sent at once, at the tick it arrived";
    EXPECT_EQ(echoed[0].Event.Data1, 64);
}

TEST_F(Recording, EveryArmedTrackGetsACopyOfItsOwn)
{
    // Two tracks that mark the ends they take.
    auto first = std::make_unique<MarkingParms>();
    auto second = std::make_unique<MarkingParms>();
    FakeMusicObject firstNode, secondNode;
    // These tracks are wired by hand because they are MarkingParms. Each one gets its owner node
    // set both ways, is adopted by root, gets an instrument on port 0 and is armed.
    for (auto [parms, node] : {std::pair{first.get(), &firstNode}, std::pair{second.get(), &secondNode}}) {
        node->SetParameters(parms);
        parms->SetOwner(node);
        root.Adopt(*node);
        parms->SetInstrument(manager->CreateInstrument(0));
        parms->GetInstrument()->SetRecord(true);
    }
    ASSERT_GT(manager->Prepare(0, 3840), 0);
    first->GetInstrument()->Connect();
    second->GetInstrument()->Connect();
    manager->StartRecord(&root, 0, 3840);
    made.Midi->StepSync(form().GetSyncHandle(), 480);
    made.Ports->Receive(0, {0x90, 64, 100});
    // A second 480-tick step puts the note-off at 960, so the expected times are 480 and 960, not
    // 480 twice.
    made.Midi->StepSync(form().GetSyncHandle(), 480);
    made.Ports->Receive(0, {0x80, 64, 0});
    deliverPosted();
    manager->Stop();
    for (MarkingParms* parms : {first.get(), second.get()}) {
        ASSERT_EQ(parms->Recorded.size(), 1u);
        ASSERT_EQ(parms->Recorded[0].size(), 2u);
        EXPECT_EQ(parms->Recorded[0][1].Status, 0x80) << "the end is unused for each track";
        EXPECT_EQ(times(parms->Recorded[0]), (std::vector<uint32_t>{480, 960}));
    }
    EXPECT_EQ(root.CountSignals(TAMOCodes::amoContentsChanged), 1) << "the take changes the composition once";
    // Detaches the instruments and root's children, because these local nodes and tracks are
    // destroyed when the test ends while root outlives them.
    first->SetInstrument(nullptr);
    second->SetInstrument(nullptr);
    root.Children.clear();
}

TEST_F(Recording, ALoopRestartContinuesTheTimes)
{
    form().SetLooping(true);
    NoteParms& track = addTrack(0);
    arm(track);
    // A 0..480 loop: the note-on comes at 240, tick() reaches 480 and the run restarts, then the
    // note-off follows 120 ticks later.
    record(0, 480);
    made.Midi->StepSync(form().GetSyncHandle(), 240);
    made.Ports->Receive(0, {0x90, 60, 90});
    tick();  // 480: the end, the run starts again
    ASSERT_TRUE(form().IsRunning());
    made.Midi->StepSync(form().GetSyncHandle(), 120);
    made.Ports->Receive(0, {0x80, 60, 0});
    deliverPosted();
    manager->Stop();
    ASSERT_EQ(track.Recorded.size(), 1u);
    const std::vector<uint32_t> got = times(track.Recorded[0]);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], 240u);
    // The note-off must land after 240, not at 120 from the restart.
    EXPECT_GT(got[1], got[0]) << "times keep growing after the restart";
}

TEST_F(Recording, ClosingThePortDeliversWhatItHolds)
{
    NoteParms& track = addTrack(0);
    arm(track);
    record(0, 3840);
    made.Ports->Receive(0, {0x90, 60, 90});
    deliverPosted();
    // Closing the port hands the single held event to the track; the Stop that follows does not
    // hand it over again.
    manager->InputDevice()->ClosePort();
    ASSERT_EQ(track.Recorded.size(), 1u);
    EXPECT_EQ(track.Recorded[0].size(), 1u);
    manager->Stop();
    EXPECT_EQ(track.Recorded.size(), 1u);
}

TEST_F(Recording, TheMetronomeClicksWhileRecordingOnlyWithOnRecord)
{
    NoteParms& track = addTrack(0);
    arm(track);
    struct Case {
        const char* name;
        bool onRecord;
        size_t clicks;
    };
    const Case cases[] = {{"On Record", true, 2u}, {"not On Record", false, 0u}};
    for (const Case& c : cases) {
        form().ClickMetroOnRecord(c.onRecord);
        // Play clicks are set to the opposite, so the off case still has the metronome enabled for
        // playback but not for recording.
        form().ClickMetroOnPlay(!c.onRecord);
        made.Ports->ClearSent();
        record(0, 960);
        tick();
        EXPECT_EQ(sentWith(0x99).size(), c.clicks) << c.name;
        manager->Stop();
        // The track is armed again before the next pass records.
        arm(track);
    }
}

TEST_F(Recording, AnInputThatCannotOpenSaysSo)
{
    // Built directly on input index 7, which the assertions show the in-memory ports cannot open.
    TMidiInDevice gone(made.Midi.get(), form().GetSyncHandle(), &form(), 7, "Gone In");
    gone.OpenPort();
    EXPECT_FALSE(gone.IsOpen());
    ASSERT_FALSE(sink.Messages.isEmpty());
    // The message names the device by the name passed to its constructor.
    EXPECT_EQ(sink.Messages.back(), "Unable to open Gone In");
}

}  // namespace
