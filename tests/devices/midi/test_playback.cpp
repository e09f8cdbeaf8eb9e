// Runs of the device manager over memory ports with the clock stepped by
// hand: a small tree of tracks played over a range, the windows fed ahead,
// the reset at the start, mute and solo, the metronome, looping, tempo,
// auditions, the pacing event of real-time composing, and instruments freed
// during a run.
#include "abstrcompenv.h"
#include "devicetestsupport.h"
#include "kvsync.h"

namespace {

using Playback = DeviceTest;

struct Expected {
    int64_t tick;
    uint8_t status, note;
};

// The note messages a port was sent, without the volumes and resets.
std::vector<Expected> notesOf(const std::vector<KVMemoryMidiPorts::Sent>& sent)
{
    std::vector<Expected> notes;
    for (const auto& s : sent)
        if ((s.Event.Status & 0xE0) == 0x80)
            notes.push_back({s.Tick, s.Event.Status, s.Event.Data1});
    return notes;
}

void expectNotes(const std::vector<Expected>& got, const std::vector<Expected>& wanted)
{
    std::string listed;
    for (const Expected& e : got)
        listed += " " + std::to_string(e.tick) + ":" + std::to_string(e.status) + "/" + std::to_string(e.note);
    ASSERT_EQ(got.size(), wanted.size()) << listed;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].tick, wanted[i].tick) << "message " << i;
        EXPECT_EQ(got[i].status, wanted[i].status) << "message " << i;
        EXPECT_EQ(got[i].note, wanted[i].note) << "message " << i;
    }
}

TEST_F(Playback, ATreePlayedOverARangeSoundsItsNotesAtTheirTicks)
{
    makeManager();
    NoteParms& melody = addTrack(0, {{0, 120, 60}, {300, 100, 62}, {1000, 500, 64}});
    NoteParms& bass = addTrack(3, {{240, 240, 36}, {480, 960, 38}});
    play(0, 1440);
    EXPECT_TRUE(form().IsRunning());
    EXPECT_EQ(manager->GetPlayPosition(), 0);

    // Four windows are queued at the start.
    ASSERT_EQ(melody.Windows.size(), 4u);
    EXPECT_EQ(melody.Windows[3].Start, 720);
    EXPECT_EQ(melody.Windows[3].End, 960);
    EXPECT_EQ(bass.Windows.size(), 4u);

    tick();
    EXPECT_EQ(manager->GetPlayPosition(), 240);
    ASSERT_EQ(melody.Windows.size(), 5u);
    EXPECT_EQ(melody.Windows[4].Start, 960);
    EXPECT_EQ(melody.Windows[4].End, 1200);
    for (int i = 0; i < 4; ++i)
        tick();
    EXPECT_TRUE(form().IsRunning());
    tick();  // the sixth tick reaches the end
    EXPECT_FALSE(form().IsRunning());
    EXPECT_EQ(manager->GetPlayPosition(), -1);
    deliverPosted();
    EXPECT_EQ(mainForm.Count(WM_PLAYSTOPPED), 1);

    // Note-offs at or after the end are never sent: the stop releases what sounds.
    expectNotes(notesOf(sent()), {{0, 0x90, 60},
                                  {120, 0x80, 60},
                                  {240, 0x93, 36},
                                  {300, 0x90, 62},
                                  {400, 0x80, 62},
                                  {480, 0x83, 36},
                                  {480, 0x93, 38},
                                  {1000, 0x90, 64},
                                  {-1, 0x80, 64},
                                  {-1, 0x83, 38}});
    EXPECT_TRUE(sent(1).empty()) << "the other port plays nothing";
}

TEST_F(Playback, StartResetsAllControllersOnEveryChannelFirst)
{
    makeManager();
    NoteParms& track = addTrack(0, {{0, 10, 60}});
    instrumentOf(track).SetPatch(40);
    instrumentOf(track).SetPan(20);
    play(0, 960);
    const auto resets = sentWith(0xB0, true);
    std::vector<int> channels;
    for (const auto& s : resets)
        if (s.Event.Data1 == 121)
            channels.push_back(s.Event.Status & 0x0F);
    ASSERT_EQ(channels.size(), 16u);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(channels[size_t(c)], c);
    // They come before the channel's program, pan, effect levels and volume,
    // which a reset would undo on a device that resets them, and before any
    // note.
    const auto all = sent();
    size_t lastReset = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].Event.Data1 == 121 && (all[i].Event.Status & 0xF0) == 0xB0)
            lastReset = i;
    const auto firstOf = [&](uint8_t status, int controller) {
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].Event.Status == status && (controller < 0 || all[i].Event.Data1 == controller))
                return i;
        return all.size();
    };
    for (const auto& [status, controller] : std::vector<std::pair<uint8_t, int>>{
             {0xC0, -1}, {0xB0, 10}, {0xB0, 91}, {0xB0, 93}, {0xB0, 7}, {0x90, -1}}) {
        const size_t first = firstOf(status, controller);
        EXPECT_LT(first, all.size()) << std::hex << int(status) << " " << std::dec << controller;
        EXPECT_LT(lastReset, first) << std::hex << int(status) << " " << std::dec << controller;
    }
}

TEST_F(Playback, ARangeOfNoLengthResetsButDoesNotRun)
{
    makeManager();
    addTrack(0, {{0, 10, 60}});
    play(480, 480);
    EXPECT_FALSE(form().IsRunning());
    EXPECT_EQ(sentWith(0xB0, true).size(), 16u + 3u) << "resets, then the instrument's pan, chorus, reverb";
}

TEST_F(Playback, MuteAndSoloAreChannelVolumes)
{
    makeManager();
    NoteParms& a = addTrack(0);
    NoteParms& b = addTrack(1);
    NoteParms& c = addTrack(2);
    instrumentOf(a).SetVolume(100);
    instrumentOf(b).SetVolume(90);
    instrumentOf(b).SetMute(true);
    instrumentOf(c).SetVolume(80);
    instrumentOf(c).SetSolo(true);
    play(0, 960);
    EXPECT_EQ(manager->GetSoloCount(), 1);
    auto volumeOf = [&](int channel) {
        int value = -1;
        for (const auto& s : sentWith(uint8_t(0xB0 | channel)))
            if (s.Event.Data1 == 7)
                value = s.Event.Data2;
        return value;
    };
    EXPECT_EQ(volumeOf(0), 0) << "not soloed";
    EXPECT_EQ(volumeOf(1), 0) << "muted";
    EXPECT_EQ(volumeOf(2), 80) << "soloed";

    instrumentOf(c).SetSolo(false);
    EXPECT_EQ(manager->GetSoloCount(), 0);
    EXPECT_EQ(volumeOf(0), 100);
    EXPECT_EQ(volumeOf(1), 0);
    EXPECT_EQ(volumeOf(2), 80);

    manager->Stop();
    EXPECT_EQ(manager->GetSoloCount(), 0);
}

// Tracks sharing a channel, as imported files often have them: the
// channel is silenced only where none of its tracks is to sound; a track
// that is not to sound where another of its channel sounds keeps its notes
// back instead, from the start of a run or from the moment it is switched
// during one (a note it has sounding then ends at once). The shared
// channel keeps the mix's volume, its last track's, whichever of its tracks
// sound: a soloed upper track is no louder than in the mix. A track of its
// own channel keeps its channel volume.
TEST_F(Playback, TracksSharingAChannelAreMutedAndSoloedOneByOne)
{
    makeManager();
    NoteParms& upper = addTrack(0, {{0, 600, 72}, {480, 100, 74}});
    NoteParms& lower = addTrack(0, {{0, 600, 48}, {480, 100, 50}});
    NoteParms& own = addTrack(1, {{0, 100, 60}});
    instrumentOf(upper).SetVolume(100);
    instrumentOf(lower).SetVolume(70);
    instrumentOf(own).SetVolume(90);
    const auto volumes = [&] {
        std::vector<std::pair<int, int>> found;
        for (const auto& s : sentWith(0xB0, true))
            if (s.Event.Data1 == 7)
                found.emplace_back(s.Event.Status & 0x0F, s.Event.Data2);
        return found;
    };
    // The notes sent so far; what was sent is forgotten then.
    const auto notes = [&] {
        const auto found = notesOf(sent());
        made.Ports->ClearSent();
        return found;
    };

    instrumentOf(lower).SetSolo(true);
    play(0, 960);
    EXPECT_EQ(volumes(), (std::vector<std::pair<int, int>>{{0, 70}, {0, 70}, {1, 0}}))
        << "at the soloed track's connection and at the start";
    tick();
    expectNotes(notes(), {{0, 0x90, 48}, {0, 0x91, 60}, {100, 0x81, 60}});

    // Solo switched from the lower to the upper track at 240: the lower's
    // note ends at once and its next is held back.
    instrumentOf(upper).SetSolo(true);
    instrumentOf(lower).SetSolo(false);
    EXPECT_EQ(volumes(), (std::vector<std::pair<int, int>>{{0, 70}, {1, 0}, {0, 70}, {1, 0}}));
    expectNotes(notes(), {{-1, 0x80, 48}});
    // A volume changed during the run: the upper's leaves the mix's volume
    // as it is; the lower's, the channel's last, is the mix's new volume,
    // though its notes stay held. The own channel's track is not soloed.
    instrumentOf(upper).SetVolume(110);
    instrumentOf(lower).SetVolume(50);
    instrumentOf(own).SetVolume(80);
    EXPECT_EQ(volumes(), (std::vector<std::pair<int, int>>{{0, 70}, {0, 50}}));
    tick();
    tick();
    expectNotes(notes(), {{480, 0x90, 74}, {580, 0x80, 74}, {600, 0x80, 72}});
    instrumentOf(lower).SetVolume(70);
    instrumentOf(own).SetVolume(90);

    // Mute on the upper track with solo gone: the lower sounds again, the
    // upper's note ends; both muted silence the channel by its volume.
    instrumentOf(upper).SetSolo(false);
    instrumentOf(upper).SetMute(true);
    notes();
    instrumentOf(lower).SetMute(true);
    EXPECT_EQ(volumes(), (std::vector<std::pair<int, int>>{{0, 0}}));
    manager->Stop();

    // At the next start the mute of one track of the shared channel holds
    // its notes back; the other plays at its volume.
    instrumentOf(lower).SetMute(false);
    made.Ports->ClearSent();
    play(0, 960);
    EXPECT_EQ(volumes(), (std::vector<std::pair<int, int>>{{0, 70}, {1, 90}}));
    for (int i = 0; i < 4; ++i)
        tick();
    expectNotes(notes(), {{0, 0x90, 48}, {0, 0x91, 60}, {100, 0x81, 60}, {480, 0x90, 50}, {580, 0x80, 50},
                          {600, 0x80, 48}});
}

// A tempo or controller track's instrument only gives its track a port: it
// is fed like any other, but sends no program, levels or volume of its own
// to its channel (the first, by default), where they would take the place
// of the note track's there; nor does a mute switch or a loop's restart.
TEST_F(Playback, AnInstrumentWithoutAWindowSendsNothingToItsChannel)
{
    makeManager();
    NoteParms& melody = addTrack(0, {{0, 200, 69}});
    instrumentOf(melody).SetPatch(40);
    instrumentOf(melody).SetPan(0);
    instrumentOf(melody).SetVolume(100);
    NoteParms& tempo = addTrack(0, {}, obfHasInstrument | obfNoInstrumentEditor | obfTempoTrack);
    form().SetLooping(true);
    play(0, 480);
    instrumentOf(tempo).SetMute(false);
    tick();
    tick();  // the loop's restart
    form().SetLooping(false);
    EXPECT_FALSE(tempo.Windows.empty()) << "its events are played";
    std::vector<std::pair<int, int>> settings;
    for (const auto& s : sent())
        if (s.Event.Status == 0xC0 || (s.Event.Status == 0xB0 && s.Event.Data1 != 121))
            settings.push_back(s.Event.Status == 0xC0 ? std::pair<int, int>{-1, s.Event.Data1}
                                                      : std::pair<int, int>{s.Event.Data1, s.Event.Data2});
    // The melody's: connected, then the start's volume pass; the restart
    // sends the four again, and the volumes twice.
    const std::vector<std::pair<int, int>> melodys = {{-1, 40}, {10, 0}, {93, 0}, {91, 0}, {7, 100}};
    std::vector<std::pair<int, int>> wanted = melodys;
    wanted.insert(wanted.end(), melodys.begin(), melodys.end() - 1);
    wanted.insert(wanted.end(), 2, melodys.back());
    EXPECT_EQ(settings, wanted);
}

TEST_F(Playback, TheMetronomeClicksOnChannel10AtTheStartAndEveryTick)
{
    settings.Settings["METRO_PLAY"] = "1";
    makeManager();
    addTrack(0);
    play(0, 960);
    EXPECT_TRUE(manager->GetMetronome());
    tick();
    tick();
    const auto clicks = sentWith(0x99);
    ASSERT_EQ(clicks.size(), 3u);
    for (const auto& click : clicks) {
        EXPECT_EQ(click.Event.Data1, 76);
        EXPECT_EQ(click.Event.Data2, 100);
    }
    EXPECT_EQ(clicks[1].Tick, 240);
    EXPECT_EQ(clicks[2].Tick, 480);

    // Without "On Play" a play run does not click.
    manager->Stop();
    form().ClickMetroOnPlay(false);
    made.Ports->ClearSent();
    play(0, 960);
    tick();
    EXPECT_TRUE(sentWith(0x99).empty());
}

TEST_F(Playback, LoopingRestartsAtTheRunsStart)
{
    makeManager();
    NoteParms& track = addTrack(0, {{500, 100, 60}});
    instrumentOf(track).SetPatch(12);
    manager->SetLooping(true);
    play(480, 960);
    tick();
    tick();  // the end: back to the start
    EXPECT_TRUE(form().IsRunning());
    EXPECT_EQ(manager->GetPlayPosition(), 480);
    tick();
    expectNotes(notesOf(sent()), {{20, 0x90, 60}, {120, 0x80, 60}, {20, 0x90, 60}, {120, 0x80, 60}});
    // The patch went out at the connection and again at the restart.
    EXPECT_EQ(sentWith(0xC0).size(), 2u);

    manager->SetLooping(false);
    tick();
    EXPECT_FALSE(form().IsRunning());
}

TEST_F(Playback, EveryPlayTickSetsTheComposeSyncEvent)
{
    KVNamedEvent sync = KVNamedEvent::Open("KVComposeSync");
    sync.Reset();
    makeManager();
    addTrack(0);
    play(0, 2400);
    EXPECT_FALSE(sync.Wait(0));
    tick();
    EXPECT_TRUE(sync.Wait(0));
    EXPECT_FALSE(sync.Wait(0)) << "auto-reset: one signal per tick";
    tick();
    EXPECT_TRUE(sync.Wait(0));
    manager->Stop();
}

TEST_F(Playback, StaleTicksAfterAStopAreIgnored)
{
    makeManager();
    NoteParms& track = addTrack(0);
    play(0, 2400);
    made.Midi->StepSync(form().GetSyncHandle(), 480);  // two ticks posted, not delivered
    manager->Stop();
    deliverPosted();
    EXPECT_EQ(track.Windows.size(), 4u);
    EXPECT_EQ(manager->GetPlayPosition(), -1);
}

TEST_F(Playback, PauseHoldsThePositionAndContinueGoesOn)
{
    makeManager();
    addTrack(0);
    play(960, 4800);
    tick();
    manager->Pause();
    tick();
    EXPECT_EQ(manager->GetPlayPosition(), 1200);
    manager->Continue();
    tick();
    EXPECT_EQ(manager->GetPlayPosition(), 1440);
    manager->Stop();
    manager->Pause();  // idle: nothing happens
}

TEST_F(Playback, TempoAtOnceSetsTheClockAndLaterGoesIntoTheQueue)
{
    makeManager();
    EXPECT_EQ(manager->GetTempo(), 120);
    manager->SetTempo(100, -1);
    EXPECT_EQ(manager->GetTempo(), 100);
    EXPECT_EQ(made.Midi->GetSyncTempo(form().GetSyncHandle()), 600000);
    manager->SetTempo(0, -1);  // no such tempo
    EXPECT_EQ(manager->GetTempo(), 100);

    addTrack(0);
    ASSERT_GT(manager->Prepare(0, 1920), 0);
    tracks[0]->Parms.GetInstrument()->Connect();
    manager->SetTempo(200, 480);
    EXPECT_EQ(form().GetDefaultOutput()->QueuedCount(), 1);
    manager->StartPlay(&root, 0, 1920);
    EXPECT_EQ(manager->GetTempo(), 100);
    tick();
    tick();  // the tempo record at 480 plays
    EXPECT_EQ(made.Midi->GetSyncTempo(form().GetSyncHandle()), 300000);
    manager->Stop();
}

TEST_F(Playback, TheTempoRecordCarriesMicrosecondsHighByteFirst)
{
    makeManager();
    ASSERT_GT(manager->Prepare(0, 960), 0);
    manager->SetTempo(100, 480);
    TMidiOutDevice* out = form().GetDefaultOutput();
    ASSERT_EQ(out->QueuedCount(), 1);
    // Feed the window holding it and look at what reached the toolkit.
    manager->StartPlay(&root, 0, 960);
    made.Midi->StepSync(form().GetSyncHandle(), 479);
    EXPECT_EQ(made.Midi->GetSyncTempo(form().GetSyncHandle()), 500000);
    made.Midi->StepSync(form().GetSyncHandle(), 1);
    EXPECT_EQ(made.Midi->GetSyncTempo(form().GetSyncHandle()), 0x0927C0);
    manager->Stop();
}

TEST_F(Playback, SendEventsWithAndWithoutPreview)
{
    makeManager();
    MidiEvent notes[] = {midiEvent(0xFFFFFFFF, 0x93, 60, 120), midiEvent(0xFFFFFFFF, 0x83, 60, 0)};
    manager->SendEvents(notes, 2, false);
    auto got = sent();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Event.Status, 0x93);
    EXPECT_EQ(got[1].Event.Status, 0x83);

    made.Ports->ClearSent();
    form().PreviewChannel = 5;
    form().PreviewPatch = 33;
    manager->SendEvents(notes, 2, true);
    got = sent();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].Event.Status, 0xC5);
    EXPECT_EQ(got[0].Event.Data1, 33);
    EXPECT_EQ(got[1].Event.Status, 0x95);
    EXPECT_EQ(notes[0].Status, 0x95) << "the caller's records take the preview channel";
    EXPECT_EQ(notes[1].Status, 0x85);

    // Out of range: channel 1 and patch 0.
    made.Ports->ClearSent();
    form().PreviewChannel = -1;
    form().PreviewPatch = 300;
    manager->SendEvents(notes, 1, true);
    EXPECT_EQ(sent()[0].Event.Status, 0xC0);
    EXPECT_EQ(sent()[0].Event.Data1, 0);
    EXPECT_EQ(sent()[1].Event.Status, 0x90);

    // An audition ends every solo.
    manager->SetSolo(true);
    manager->SendEvents(notes, 0, false);
    EXPECT_EQ(manager->GetSoloCount(), 0);
}

TEST_F(Playback, MasterVolumeReachesEveryPort)
{
    makeManager();
    manager->SetVolume(50);
    EXPECT_EQ(manager->GetVolume(), 50);
    EXPECT_EQ(made.Ports->VolumeOf(0), 0x3FFF3FFFu) << "the open port";
    EXPECT_EQ(form().GetOutputs()[1]->GetVolume(), 0x3FFF3FFF) << "a closed port, when it opens";
    form().ClickOutputRow(1);
    EXPECT_EQ(made.Ports->VolumeOf(1), 0x3FFF3FFFu);
}

TEST_F(Playback, StopIfPlayingStopsOnlyThePlayedObject)
{
    makeManager();
    addTrack(0);
    play(0, 2400);
    FakeMusicObject other;
    manager->StopIfPlaying(&other);
    EXPECT_TRUE(form().IsRunning());
    manager->StopIfPlaying(&root);
    EXPECT_FALSE(form().IsRunning());
}

TEST_F(Playback, AnInstrumentFreedDuringARunLeavesItsPort)
{
    makeManager();
    NoteParms& kept = addTrack(0, {{600, 10, 60}});
    addTrack(1, {{700, 10, 61}});
    play(0, 2400);
    TMidiOutDevice* out = form().GetDefaultOutput();
    ASSERT_EQ(out->GetInstruments().size(), 2u);
    tracks[1]->Parms.SetInstrument(nullptr);  // the track frees its instrument
    EXPECT_EQ(out->GetInstruments().size(), 1u);
    tick();
    tick();
    EXPECT_EQ(kept.Windows.size(), 6u);
    manager->Stop();
    EXPECT_EQ(instrumentOf(kept).GetConnectedPort(), nullptr);
}

TEST_F(Playback, ThePortsGoingAwayFirstLeaveTheInstrumentsSafe)
{
    makeManager();
    NoteParms& track = addTrack(0);
    play(0, 2400);
    manager.reset();  // ports freed while the instrument is connected
    EXPECT_EQ(instrumentOf(track).GetConnectedPort(), nullptr);
}

TEST_F(Playback, ARecordRunHandsWhatArrivedToTheArmedTracks)
{
    settings.Settings["MIDI_IN"] = "0";
    settings.Settings["ECHO_ON"] = "1";
    makeManager();
    NoteParms& armed = addTrack(0);
    NoteParms& also = addTrack(1);
    NoteParms& quiet = addTrack(2);
    instrumentOf(armed).SetRecord(true);
    instrumentOf(also).SetRecord(true);
    ASSERT_GT(manager->Prepare(1920, 4800), 0);
    for (auto& track : tracks)
        track->Parms.GetInstrument()->Connect();
    manager->StartRecord(&root, 1920, 4800);
    ASSERT_TRUE(form().IsRunning());
    made.Ports->Receive(0, {0x90, 60, 90});
    made.Midi->StepSync(form().GetSyncHandle(), 120);
    made.Ports->Receive(0, {0x80, 60, 0});
    made.Ports->Receive(0, {0x90, 62, 80});
    deliverPosted();
    EXPECT_EQ(sentWith(0x90).size(), 2u) << "echoed to the default output";
    manager->Stop();
    ASSERT_EQ(armed.Recorded.size(), 1u);
    ASSERT_EQ(also.Recorded.size(), 1u);
    EXPECT_TRUE(quiet.Recorded.empty());
    const auto& events = armed.Recorded[0];
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].Time, 1920u);
    EXPECT_EQ(events[1].Time, 2040u);
    EXPECT_EQ(events[2].Time, 2040u);
    EXPECT_EQ(events[2].Data1, 62);
}

}  // namespace
