// The toolkit's ports and sync clock over in-memory ports, with the clock
// stepped by hand.
#include <gtest/gtest.h>

#include <bitset>
#include <tuple>

#include "miditestsupport.h"

namespace {

// Each test gets a fresh in-memory toolkit with outputs "Out A" and "Out B" and input "In A", a
// sync whose clock moves only by StepSync, and output 0 opened on that sync; these tests accept
// handles of 33 and above as opened and read anything below 33 as a refusal.
class MaxMidiPorts : public ::testing::Test {
protected:
    void SetUp() override
    {
        midiTestApp();
        // `made` owns both the toolkit and the memory ports, so `midi` is a borrowed pointer that
        // lives as long as the fixture.
        made = makeMemoryMidi({"Out A", "Out B"}, {"In A"});
        midi = made.Midi.get();
        // The sync posts its messages, such as WM_PLAYTICK, to `window`; they reach its log only
        // through deliverPosted.
        sync = midi->CreateSync(0, &window, 0, 10);
        ASSERT_GE(sync, 33);
        // Events put on `out` are timed by `sync`, so the clock tests step this one sync.
        out = midi->OpenOutput(&window, 0, sync, 0x14320);
        ASSERT_GE(out, 33);
    }

    // Each record pairs the event the memory port got with the tick it went out at, or -1 for one
    // sent at once.
    std::vector<KVMemoryMidiPorts::Sent> sent(int port = 0) { return made.Ports->SentTo(port); }

    // Log of the messages posted to the fixture's window, counted by message and read in order
    // through Entries.
    MessageLog window;
    MemoryMidi made;
    TMaxMidi* midi = nullptr;
    int sync = 0;
    int out = 0;
};

TEST_F(MaxMidiPorts, ListsPortsAndRefusesWhatIsNotThere)
{
    EXPECT_EQ(midi->CountOutputs(), 2);
    EXPECT_EQ(midi->CountInputs(), 1);
    QString name;
    // GetOutputCaps returns nonzero on success and fills `name`; index 2 lies past the two
    // outputs.
    EXPECT_NE(midi->GetOutputCaps(1, name), 0);
    EXPECT_EQ(name, "Out B");
    EXPECT_EQ(midi->GetOutputCaps(2, name), 0);
    EXPECT_EQ(midi->GetOutputCaps(kvMidiMapper, name), 0) << "no mapper was given";
    // Each of these opens is refused: index 5 does not exist, no mapper was given, and input 1
    // lies past the single input.
    EXPECT_LT(midi->OpenOutput(&window, 5, sync, 0), 33);
    EXPECT_LT(midi->OpenOutput(&window, kvMidiMapper, sync, 0), 33);
    EXPECT_LT(midi->OpenInput(&window, 1, sync, 0), 33);
    // SetOpenFails makes the memory port itself fail to open, and the toolkit passes that on as a
    // refusal.
    made.Ports->SetOpenFails(1, true);
    EXPECT_LT(midi->OpenOutput(&window, 1, sync, 0), 33);
    // Operations on handles that do not exist fail quietly.
    MidiEvent e = midiEvent(0, 0x90, 60, 100);
    // PutEvent returns 0 on success and nonzero for an unknown handle or a null event; 12345 is no
    // handle, and 0 is no sync.
    EXPECT_NE(midi->PutEvent(12345, &e), 0);
    EXPECT_NE(midi->PutEvent(out, nullptr), 0);
    EXPECT_EQ(midi->GetInputEvent(12345), nullptr);
    EXPECT_NE(midi->StartSync(0), 0);
}

TEST_F(MaxMidiPorts, PlaysDeltaTimedEventsByTheClock)
{
    // The deltas chain: the first event is due at tick 100, the second at 100 + 0 = 100 and the
    // third at 100 + 240 = 340, while 0xFFFFFFFF sends the control change at once.
    const MidiEvent events[] = {midiEvent(100, 0x90, 60, 100), midiEvent(0, 0x91, 64, 90),
                                midiEvent(240, 0x80, 60, 0), midiEvent(0xFFFFFFFF, 0xB0, 7, 100)};
    for (const MidiEvent& e : events)
        ASSERT_EQ(midi->PutEvent(out, &e), 0);
    // The event at once went out before the clock started.
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].Event.Status, 0xB0);
    EXPECT_EQ(sent()[0].Tick, -1);

    midi->StartSync(sync);
    // At tick 99 nothing is due yet; the step to tick 100 sends both events due there, in the
    // order they were put.
    midi->StepSync(sync, 99);
    EXPECT_EQ(sent().size(), 1u);
    midi->StepSync(sync, 1);
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(sent()[1].Tick, 100);
    EXPECT_EQ(sent()[2].Event.Status, 0x91);
    EXPECT_EQ(midi->GetSyncTime(sync, 0), 100);
    // Stepping far past 340 sends the Note Off once, stamped with its due tick 340 rather than the
    // clock's 1100.
    midi->StepSync(sync, 1000);
    ASSERT_EQ(sent().size(), 4u);
    EXPECT_EQ(sent()[3].Tick, 340);
    EXPECT_EQ(sent()[3].Event.Status, 0x80);
}

TEST_F(MaxMidiPorts, PostsOnePlayTickPer240Ticks)
{
    // A play tick is posted each time the clock crosses a multiple of 240: none at 239, one at 240
    // and two more on the way to 720, three in all.
    midi->StartSync(sync);
    midi->StepSync(sync, 239);
    deliverPosted();
    EXPECT_EQ(window.Count(WM_PLAYTICK), 0);
    midi->StepSync(sync, 1);
    midi->StepSync(sync, 480);
    deliverPosted();
    ASSERT_EQ(window.Count(WM_PLAYTICK), 3);
    // WParam carries the sync handle, and LParam a tag of the start that was running.
    EXPECT_EQ(window.Entries[0].WParam, sync);

    // A new start counts again from tick 0 and tags its ticks anew.
    const intptr_t firstStart = window.Entries[0].LParam;
    midi->StopSync(sync);
    // The clock is stopped, so these 240 ticks post nothing: the count rises only from 3 to 4,
    // after the restart.
    midi->StepSync(sync, 240);
    midi->StartSync(sync);
    EXPECT_EQ(midi->GetSyncTime(sync, 0), 0);
    midi->StepSync(sync, 240);
    deliverPosted();
    ASSERT_EQ(window.Count(WM_PLAYTICK), 4);
    EXPECT_NE(window.Entries.back().LParam, firstStart);
}

TEST_F(MaxMidiPorts, PauseHoldsTheClockAndSilencesHeldNotes)
{
    // A delta of 0 puts the Note On at tick 0, which StartSync sends at once.
    MidiEvent on = midiEvent(0, 0x92, 50, 80);
    midi->PutEvent(out, &on);
    midi->StartSync(sync);
    // Pausing sends a Note Off on the same channel and key for each note still sounding, here 0x82
    // with key 50.
    midi->PauseSync(sync, 1);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].Event.Status, 0x82);
    EXPECT_EQ(sent()[1].Event.Data1, 50);
    // While the clock is paused, steps do not move it; after ResumeSync they move it on from where
    // it stood.
    midi->StepSync(sync, 480);
    EXPECT_EQ(midi->GetSyncTime(sync, 0), 0);
    midi->ResumeSync(sync);
    midi->StepSync(sync, 480);
    EXPECT_EQ(midi->GetSyncTime(sync, 0), 480);
}

TEST_F(MaxMidiPorts, ResetDropsTheScheduleAndRestartsTheDeltaChain)
{
    MidiEvent on = midiEvent(0, 0x90, 60, 100);
    MidiEvent later = midiEvent(500, 0x90, 62, 100);
    midi->PutEvent(out, &on);
    midi->PutEvent(out, &later);
    // Starting sends the Note On due at tick 0, and the one at tick 500 stays scheduled.
    midi->StartSync(sync);
    ASSERT_EQ(sent().size(), 1u);
    midi->StopSync(sync);
    // ResetOutput drops what is scheduled and sends a Note Off for the note that sounds.
    midi->ResetOutput(out);
    // The sounding note is released; the scheduled one never plays.
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].Event.Status, 0x80);
    // The delta chain starts over after the reset, so this delta of 10 falls at tick 10 rather
    // than 510.
    MidiEvent next = midiEvent(10, 0x90, 64, 100);
    midi->PutEvent(out, &next);
    midi->StartSync(sync);
    midi->StepSync(sync, 1000);
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(sent()[2].Event.Data1, 64);
    EXPECT_EQ(sent()[2].Tick, 10);
}

// A reset ends what sounds and lets the sustain pedal up on each channel
// where it went down (its release may still wait in a port that schedules
// ahead), so that nothing the pedal holds rings on.
TEST_F(MaxMidiPorts, ResetLetsUpTheSustainPedalsThatWentDown)
{
    // Channel 1 holds its pedal down and sounds a note, channel 2's pedal goes down and up again,
    // and channel 3's value of 40 is not taken as down.
    const MidiEvent events[] = {midiEvent(0xFFFFFFFF, 0xB1, 64, 127), midiEvent(0xFFFFFFFF, 0x91, 60, 100),
                                midiEvent(0xFFFFFFFF, 0xB2, 64, 127), midiEvent(0xFFFFFFFF, 0xB2, 64, 0),
                                midiEvent(0xFFFFFFFF, 0xB3, 64, 40)};
    for (const MidiEvent& e : events)
        ASSERT_EQ(midi->PutEvent(out, &e), 0);
    made.Ports->ClearSent();
    midi->ResetOutput(out);
    std::vector<std::tuple<int, int, int>> got;
    for (const auto& s : sent())
        got.emplace_back(s.Event.Status, s.Event.Data1, s.Event.Data2);
    // The Note Off for the sounding note comes first, then a pedal release with value 0 for
    // channels 1 and 2 only.
    EXPECT_EQ(got, (std::vector<std::tuple<int, int, int>>{{0x81, 60, 0}, {0xB1, 64, 0}, {0xB2, 64, 0}}));
    made.Ports->ClearSent();
    // The first reset forgot both the notes and the pedals, so a second reset sends nothing.
    midi->ResetOutput(out);
    EXPECT_TRUE(sent().empty());
}

// Two voices on one channel, the second held back from the middle of the
// run: its sounding note ends at once, its later Note On and pressure are
// not sent, nor the Note Off of a key the first voice sounds; the first
// plays on. Let go again, its notes are sent once more.
TEST_F(MaxMidiPorts, AHeldVoicesNotesStayBackAndItsSoundingNoteEnds)
{
    // An event paired with the voice it belongs to, as PutVoiceEvent takes them.
    struct Timed {
        MidiEvent Event;
        int Voice;
    };
    // By delta, the first two events fall at tick 0; voice 1's 62 and voice 2's 62 and pressure at
    // 100; the three Note Offs at 200; voice 2's 50 at 300.
    const Timed events[] = {{midiEvent(0, 0x90, 60, 100), 1},   {midiEvent(0, 0x90, 48, 100), 2},
                            {midiEvent(100, 0x90, 62, 100), 1}, {midiEvent(0, 0x90, 62, 90), 2},
                            {midiEvent(0, 0xA0, 62, 30), 2},    {midiEvent(100, 0x80, 62, 0), 2},
                            {midiEvent(0, 0x80, 60, 0), 1},     {midiEvent(0, 0x80, 48, 0), 2},
                            {midiEvent(100, 0x90, 50, 100), 2}};
    for (const Timed& t : events)
        ASSERT_EQ(midi->PutVoiceEvent(out, &t.Event, t.Voice), 0);
    midi->StartSync(sync);
    midi->StepSync(sync, 50);
    std::bitset<256> held;
    held.set(2);
    // Voice 2 is held at tick 50 while its key 48 sounds, so that note ends at once, stamped -1.
    ASSERT_EQ(midi->SetHeldVoices(out, held), 0);
    // Through tick 250, voice 1's 62 and its Note Off of 60 go out; voice 2's Note On of 62, its
    // pressure, its Note Off of 62 (a key voice 1 sounds) and its Note Off of 48 (already ended)
    // stay back.
    midi->StepSync(sync, 100);
    midi->StepSync(sync, 100);
    // An empty set lets voice 2 go, and its Note On of 50 at tick 300 is sent.
    EXPECT_EQ(midi->SetHeldVoices(out, {}), 0);
    midi->StepSync(sync, 100);

    std::vector<std::tuple<int64_t, int, int>> got;
    for (const auto& s : sent())
        got.emplace_back(s.Tick, s.Event.Status, s.Event.Data1);
    const std::vector<std::tuple<int64_t, int, int>> wanted = {
        {0, 0x90, 60}, {0, 0x90, 48}, {-1, 0x80, 48}, {100, 0x90, 62}, {200, 0x80, 60}, {300, 0x90, 50}};
    EXPECT_EQ(got, wanted);
    // An unknown handle gives 1.
    EXPECT_EQ(midi->SetHeldVoices(12345, held), 1);
}

TEST_F(MaxMidiPorts, TempoRecordSetsTheClockAndIsNotSent)
{
    // 600000 microseconds per quarter: tempo 100.
    MidiEvent tempo = midiEvent(240, 0x00, 0x09, 0x27, 0xC0);
    // A record of status 0x00 carries a tempo in its three data bytes; it takes effect at tick 240
    // and never reaches the port.
    midi->PutEvent(out, &tempo);
    midi->StartSync(sync);
    midi->StepSync(sync, 240);
    EXPECT_EQ(midi->GetSyncTempo(sync), 600000);
    EXPECT_TRUE(sent().empty());
}

TEST_F(MaxMidiPorts, OutputFilterKeepsBackExcludedKinds)
{
    struct Case {
        const char* name;
        int mask;
        uint8_t status;
        bool passes;
    };
    // Each mask bit keeps back one kind: 0x1 Note Off, 0x2 Note On, 0x4 key pressure, 0x8 control
    // change, 0x10 program change, 0x20 channel pressure and 0x40 pitch bend, while 0x70000 keeps
    // back 0xFA and a mask of 0 keeps back nothing.
    const Case cases[] = {
        {"notes off by 0x1", 0x1, 0x80, false},     {"note on by 0x2", 0x2, 0x90, false},
        {"note on passes 0x1", 0x1, 0x90, true},    {"key pressure", 0x4, 0xA3, false},
        {"control change", 0x8, 0xB0, false},       {"program change", 0x10, 0xC5, false},
        {"channel pressure", 0x20, 0xD0, false},    {"pitch bend", 0x40, 0xE0, false},
        {"start", 0x70000, 0xFA, false},            {"clear mask", 0, 0xB0, true},
        {"pitch bend passes notes mask", 0x3, 0xE1, true},
    };
    for (const Case& c : cases) {
        // Clearing first lets each case count only its own event, which is sent at once.
        made.Ports->ClearSent();
        midi->SetOutputFilter(out, c.mask);
        MidiEvent e = midiEvent(0xFFFFFFFF, c.status, 1, 2);
        midi->PutEvent(out, &e);
        EXPECT_EQ(sent().size(), c.passes ? 1u : 0u) << c.name;
    }
}

TEST_F(MaxMidiPorts, VolumeReachesTheOpenPortAndLaterOpens)
{
    // Port 0 reads 0xFFFFFFFF before any volume is set; a value that is set reaches the open
    // memory port and is read back as set.
    EXPECT_EQ(midi->GetOutputVolume(0), 0xFFFFFFFFu);
    ASSERT_EQ(midi->SetOutputVolume(0, 0x3FFF3FFF), 0);
    EXPECT_EQ(made.Ports->VolumeOf(0), 0x3FFF3FFFu);
    EXPECT_EQ(midi->GetOutputVolume(0), 0x3FFF3FFFu);
    // Port 9 does not exist, so the set fails.
    EXPECT_NE(midi->SetOutputVolume(9, 0), 0);
}

TEST_F(MaxMidiPorts, InputHandsOverReceivedEventsAsDeltas)
{
    const int in = midi->OpenInput(&window, 0, sync, 0x13320);
    ASSERT_GE(in, 33);
    made.Ports->Receive(0, {0x90, 60, 100});
    deliverPosted();
    // Nothing received before StartInput is kept or announced.
    EXPECT_EQ(window.Count(MM_MIM_DATA), 0) << "nothing is read before the input starts";
    EXPECT_EQ(midi->GetInputEvent(in), nullptr);

    midi->StartSync(sync);
    midi->StartInput(in);
    made.Ports->Receive(0, {0x90, 60, 100});
    // After the start, the Note On arrives at clock tick 0 and the next two arrive at 120, which
    // gives deltas of 0, 120 and 0.
    midi->StepSync(sync, 120);
    made.Ports->Receive(0, {0x80, 60, 0});
    made.Ports->Receive(0, {0xC0, 5});
    // Damaged or unsupported input is dropped.
    made.Ports->Receive(0, {0x40, 1, 2});
    made.Ports->Receive(0, {0x90, 60});
    made.Ports->Receive(0, {0xF0, 1, 2, 0xF7});
    made.Ports->Receive(0, {});
    deliverPosted();
    // The three events are announced by a single MM_MIM_DATA, whose WParam is the input handle.
    EXPECT_EQ(window.Count(MM_MIM_DATA), 1);
    EXPECT_EQ(window.Entries.back().WParam, in);

    struct Expected {
        uint32_t delta;
        uint8_t status, d1;
    };
    // GetInputEvent hands the events over one at a time in arrival order, then returns null once
    // none are left.
    for (const Expected& x : {Expected{0, 0x90, 60}, Expected{120, 0x80, 60}, Expected{0, 0xC0, 5}}) {
        MidiEvent* e = midi->GetInputEvent(in);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Time, x.delta);
        EXPECT_EQ(e->Status, x.status);
        EXPECT_EQ(e->Data1, x.d1);
    }
    EXPECT_EQ(midi->GetInputEvent(in), nullptr);

    // On input too, mask 0x10 keeps back program changes.
    midi->SetInputFilter(in, 0x10);
    made.Ports->Receive(0, {0xC0, 7});
    EXPECT_EQ(midi->GetInputEvent(in), nullptr);
    // After CloseInput the handle gives nothing, whatever is received.
    EXPECT_EQ(midi->CloseInput(in), 0);
    made.Ports->Receive(0, {0x90, 1, 1});
    EXPECT_EQ(midi->GetInputEvent(in), nullptr);
}

TEST_F(MaxMidiPorts, ClosingReleasesSoundingNotes)
{
    MidiEvent on = midiEvent(0xFFFFFFFF, 0x99, 36, 100);
    midi->PutEvent(out, &on);
    // Closing sends the matching Note Off 0x89 for the channel 10 note, and the handle is refused
    // afterwards.
    ASSERT_EQ(midi->CloseOutput(out), 0);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[1].Event.Status, 0x89);
    EXPECT_NE(midi->PutEvent(out, &on), 0);
}

}  // namespace

namespace {

TEST(MachinePorts, AMachineWithoutASequencerSimplyHasNoPorts)
{
    midiTestApp();
    // The machine's real ports: the count may be 0, and the index just past the last output or
    // input is refused either way.
    TMaxMidi midi;  // the ALSA sequencer's ports and the synthesizer
    const int count = midi.CountOutputs();
    EXPECT_GE(count, 0);
    EXPECT_LT(midi.OpenOutput(nullptr, count, 0, 0), 33);
    EXPECT_LT(midi.OpenInput(nullptr, midi.CountInputs(), 0, 0), 33);
}

}  // namespace
