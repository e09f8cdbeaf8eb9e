// The input/output controller over device managers that record what they
// are asked: runs connect the instruments of the played tree, the state and
// the device choice, and the hand-over of play-while-composing from the
// compose thread to the main thread.
#include <gtest/gtest.h>

#include <QAction>
#include <QThread>
#include <thread>

#include "fakefactory.h"
#include "fakeinstrument.h"
#include "fakemusicobject.h"
#include "iocontroller.h"
#include "kvparameters.h"
#include "miditestsupport.h"
#include "typeid.h"

namespace {

// Counts Connect calls, so a test can see how many runs connected each instrument.
class CountingInstrument : public FakeInstrument {
public:
    int Connects = 0;
    void Connect() override { ++Connects; }
};

// Records each call it gets, with its arguments and the calling thread, so tests can check the
// order of calls and on which thread they ran.
class RecordingDevice : public TAbstrIODeviceManager {
public:
    explicit RecordingDevice(int id) : ID(id) {}
    struct Call {
        QString What;
        TAbstrMusicObject* Object;
        // Start and End carry the call's numbers: start and end for runs, tempo and time for
        // SetTempo, the id for CreateInstrument, and the count for SendEvents.
        int Start, End;
        QThread* Thread;
    };
    std::vector<Call> Calls;
    int ID;
    QString Name = "MIDI";
    // Prepare returns this value, and CheckOutput is true only while it is above zero.
    int PrepareResult = 2;
    // -1 while stopped; a start sets it to the run's start, and Stop sets it back to -1.
    int Position = -1;
    int Tempo = 120;
    int Dialogs = 0;

    void Note(const char* what, TAbstrMusicObject* object = nullptr, int start = 0, int end = 0)
    {
        Calls.push_back({what, object, start, end, QThread::currentThread()});
    }
    std::vector<QString> Names() const
    {
        std::vector<QString> names;
        for (const Call& c : Calls)
            names.push_back(c.What);
        return names;
    }

    const QString& GetName() override { return Name; }
    int GetDeviceID() override { return ID; }
    int GetCapabilities() override { return 0x1F8; }
    TAbstrIODevice* GetOutputDevice(int) override { return nullptr; }
    TAbstrIODevice* GetInputDevice(int) override { return nullptr; }
    int GetTempo() override { return Tempo; }
    int GetVolume() override { return 0; }
    bool GetLooping() override { return false; }
    int GetSoloCount() override { return 0; }
    bool GetMetronome() override { return false; }
    int GetPlayPosition() override { return Position; }
    // Every call is logged, but only time -1 changes Tempo at once.
    void SetTempo(int tempo, int time) override
    {
        Note("SetTempo", nullptr, tempo, time);
        if (time == -1)
            Tempo = tempo;
    }
    void SetVolume(int) override {}
    void SetLooping(bool on) override { Note(on ? "Loop on" : "Loop off"); }
    void SetSolo(bool) override {}
    void SetMetronome(bool on) override { Note(on ? "Metronome on" : "Metronome off"); }
    int ShowMetronomeDialog() override { return ++Dialogs; }
    int ShowDevicesDialog() override { return ++Dialogs; }
    TAbstrInstrument* CreateInstrument(int id) override
    {
        Note("CreateInstrument", nullptr, id);
        // Makes an instrument only for id 0 or this device's own ID; for any other id it returns
        // null.
        return id == 0 || id == ID ? new FakeInstrument : nullptr;
    }
    bool CheckOutput() override { return PrepareResult > 0; }
    int Prepare(int start, int end) override
    {
        Note("Prepare", nullptr, start, end);
        return PrepareResult;
    }
    void StartRecord(TAbstrMusicObject* o, int s, int e) override { Started("StartRecord", o, s, e); }
    void StartPlay(TAbstrMusicObject* o, int s, int e) override { Started("StartPlay", o, s, e); }
    void StartComposePlay(TAbstrMusicObject* o, int s, int e) override { Started("StartComposePlay", o, s, e); }
    void SendEvents(MidiEvent*, int count, bool) override { Note("SendEvents", nullptr, count); }
    void Pause() override { Note("Pause"); }
    void Continue() override { Note("Continue"); }
    void StopIfPlaying(TAbstrMusicObject*) override { Note("StopIfPlaying"); }
    void Stop() override
    {
        Note("Stop");
        Position = -1;
    }

private:
    void Started(const char* what, TAbstrMusicObject* object, int start, int end)
    {
        Note(what, object, start, end);
        Position = start;
    }
};

class TrackParms : public TKVParameters {
public:
    // A parameter object with no factory, carrying obfHasInstrument.
    TrackParms() : TKVParameters(nullptr, kvTypeId("TEST"), obfHasInstrument) {}
};

class Controller : public ::testing::Test {
protected:
    void SetUp() override
    {
        midiTestApp();
        for (auto* node : {&a, &b, &c})
            node->SetParameters(new TrackParms);
        // Builds the tree root with children a and b, and c under a; only a and c get instruments.
        root.Adopt(a);
        root.Adopt(b);
        a.Adopt(c);
        // b has no instrument.
        a.GetParameters()->SetInstrument(instA);
        c.GetParameters()->SetInstrument(instC);
    }
    void TearDown() override
    {
        for (auto* node : {&a, &b, &c}) {
            node->GetParameters()->SetInstrument(nullptr);  // deletes the instrument
            delete node->GetParameters();
        }
    }

    FakeFactory factory;
    RecordingDevice midi{kvMidiDeviceID};
    RecordingDevice other{kvTypeId("AUDI")};
    // The fixture holds these until SetUp hands them to the parameters of a and c.
    CountingInstrument* instA = new CountingInstrument;
    CountingInstrument* instC = new CountingInstrument;
    FakeMusicObject root, a, b, c;
};

TEST_F(Controller, PlayPreparesConnectsTheTreesInstrumentsAndStarts)
{
    TIOController controller(&factory, {&midi});
    // The device is asked to Prepare and then to StartPlay; each instrument in the tree is
    // connected once, and b, which has none, is skipped.
    controller.Play(&root, 960, 3840);
    const std::vector<QString> expected = {"Prepare", "StartPlay"};
    EXPECT_EQ(midi.Names(), expected);
    EXPECT_EQ(midi.Calls[0].Start, 960);
    EXPECT_EQ(midi.Calls[0].End, 3840);
    EXPECT_EQ(midi.Calls[1].Object, &root);
    EXPECT_EQ(instA->Connects, 1);
    EXPECT_EQ(instC->Connects, 1);
    EXPECT_TRUE(controller.IsPlaying(&root));
    EXPECT_TRUE(controller.IsPlaying(&c)) << "any object of the playing composition";
    FakeMusicObject elsewhere;
    EXPECT_FALSE(controller.IsPlaying(&elsewhere));
    EXPECT_FALSE(controller.IsPlaying(nullptr));
    // The position comes from the device, which the start set to 960.
    EXPECT_EQ(controller.GetPlayPosition(), 960);

    // A stop for an object outside the playing tree is ignored; a stop for a member of the tree
    // ends the run with a Stop to the device.
    controller.StopIfPlaying(&elsewhere);
    EXPECT_TRUE(controller.IsPlaying(&root));
    controller.StopIfPlaying(&a);
    EXPECT_FALSE(controller.IsPlaying(&root));
    EXPECT_EQ(midi.Calls.back().What, "Stop");
}

TEST_F(Controller, RecordAndANewRunReplacingThePlayingOne)
{
    TIOController controller(&factory, {&midi});
    controller.Play(&root, 0, 960);
    // A new run first stops the playing one, then prepares again, so instA is connected once per
    // run; root still answers as playing afterwards.
    controller.Record(&a, 0, 960);
    const std::vector<QString> expected = {"Prepare", "StartPlay", "Stop", "Prepare", "StartRecord"};
    EXPECT_EQ(midi.Names(), expected);
    EXPECT_EQ(instA->Connects, 2);
    EXPECT_TRUE(controller.IsPlaying(&root));
}

TEST_F(Controller, NothingStartsWhenPrepareFails)
{
    // With Prepare answering 0, nothing starts, no instrument is connected, and CheckOutput is
    // false.
    midi.PrepareResult = 0;
    TIOController controller(&factory, {&midi});
    controller.Play(&root, 0, 960);
    EXPECT_EQ(midi.Names(), std::vector<QString>{"Prepare"});
    EXPECT_EQ(instA->Connects, 0);
    EXPECT_FALSE(controller.IsPlaying(&root));
    EXPECT_FALSE(controller.CheckOutput());
}

TEST_F(Controller, PlayWhileComposingIsHandedToTheMainThread)
{
    TIOController controller(&factory, {&midi});
    // Called from another thread, the device gets nothing until the posted work is delivered on
    // the main thread.
    std::thread worker([&] { controller.PlayWhileComposing(&root, 0, 1920); });
    worker.join();
    EXPECT_TRUE(midi.Calls.empty()) << "nothing runs on the compose thread";
    deliverPosted();
    ASSERT_EQ(midi.Names(), (std::vector<QString>{"Prepare", "StartComposePlay"}));
    for (const auto& call : midi.Calls)
        EXPECT_EQ(call.Thread, QThread::currentThread());
    EXPECT_EQ(instA->Connects, 1);

    // A stop before the hand-over runs cancels it.
    midi.Calls.clear();
    std::thread late([&] { controller.PlayWhileComposing(&root, 0, 1920); });
    late.join();
    // A Stop before delivery cancels the pending start, so only the Stop reaches the device.
    controller.Stop();
    deliverPosted();
    EXPECT_EQ(midi.Names(), std::vector<QString>{"Stop"});

    // On the main thread it starts at once.
    midi.Calls.clear();
    // Called on the main thread, the run starts without waiting for delivery.
    controller.PlayWhileComposing(&root, 0, 960);
    EXPECT_EQ(midi.Names(), (std::vector<QString>{"Prepare", "StartComposePlay"}));
}

TEST_F(Controller, TempoAtOnceFromAnotherThreadIsHandedToTheMainThread)
{
    TIOController controller(&factory, {&midi});
    std::thread worker([&] {
        // A tempo for time -1 is posted to the main thread, so GetTempo keeps answering 120 until
        // delivery.
        controller.SetTempo(90, -1);
        controller.SetTempo(100, 480);  // a queued tempo goes straight on
    });
    worker.join();
    ASSERT_EQ(midi.Names(), std::vector<QString>{"SetTempo"});
    EXPECT_EQ(midi.Calls[0].End, 480);
    EXPECT_EQ(controller.GetTempo(), 120);
    deliverPosted();
    EXPECT_EQ(controller.GetTempo(), 90);
    EXPECT_EQ(midi.Calls.back().Thread, QThread::currentThread());
}

TEST_F(Controller, DevicesStateAndInstruments)
{
    // A null entry in the device list is skipped, the first device becomes current, and the state
    // is that device's capabilities.
    TIOController controller(&factory, {&midi, nullptr, &other});
    EXPECT_EQ(controller.GetState(), 0x1F8);
    EXPECT_EQ(controller.GetCurrentDeviceID(), kvMidiDeviceID);
    // Id 0 goes to the current device, the other device's ID goes to that device, and an unknown
    // id gives null.
    std::unique_ptr<TAbstrInstrument> made(controller.CreateInstrument(0));
    EXPECT_NE(made, nullptr);
    made.reset(controller.CreateInstrument(kvTypeId("AUDI")));
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(other.Calls.back().Start, kvTypeId("AUDI"));
    EXPECT_EQ(controller.CreateInstrument(kvTypeId("NONE")), nullptr);

    controller.SelectDevice(kvTypeId("AUDI"));
    EXPECT_EQ(controller.GetCurrentDeviceID(), kvTypeId("AUDI"));
    // An unknown device ID leaves the selection unchanged.
    controller.SelectDevice(kvTypeId("NONE"));
    EXPECT_EQ(controller.GetCurrentDeviceID(), kvTypeId("AUDI"));
    // Switches back so that the calls below are recorded on midi.
    controller.SelectDevice(kvMidiDeviceID);

    controller.SetLooping(true);
    controller.SetMetronome(true);
    controller.Pause();
    controller.Continue();
    MidiEvent note = midiEvent(0xFFFFFFFF, 0x90, 60, 120);
    controller.SendEvents(&note, 1, true);
    // The expected list starts with only one CreateInstrument, because the call for the other
    // device went to that device.
    const std::vector<QString> expected = {"CreateInstrument", "Loop on", "Metronome on", "Pause", "Continue",
                                           "SendEvents"};
    EXPECT_EQ(midi.Names(), expected);
    controller.ShowMetronomeDialog();
    EXPECT_EQ(midi.Dialogs, 1);
    EXPECT_EQ(controller.Unused1() + controller.Unused2() + controller.Unused3() + controller.Unused4(), 0);
}

TEST_F(Controller, DeviceMenuHasAnItemPerDevice)
{
    TIOController controller(&factory, {&midi});
    // The menu item is made once and returned again on later calls; any index other than 0 gives
    // null here, and triggering the item opens the device's dialog.
    QAction* item = controller.GetDeviceMenuItem(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "MIDI Devices...");
    EXPECT_EQ(controller.GetDeviceMenuItem(0), item);
    EXPECT_EQ(controller.GetDeviceMenuItem(1), nullptr);
    EXPECT_EQ(controller.GetDeviceMenuItem(-1), nullptr);
    item->trigger();
    EXPECT_EQ(midi.Dialogs, 1);
}

TEST_F(Controller, WithoutDevicesEverythingAnswersQuietly)
{
    // With no devices every query answers a default, such as tempo 120 and position -1, and every
    // command returns without connecting any instrument.
    TIOController controller(&factory, {});
    EXPECT_EQ(controller.GetState(), 0);
    EXPECT_EQ(controller.GetCurrentDeviceID(), 0);
    EXPECT_EQ(controller.GetTempo(), 120);
    EXPECT_EQ(controller.GetPlayPosition(), -1);
    EXPECT_EQ(controller.CreateInstrument(0), nullptr);
    EXPECT_FALSE(controller.CheckOutput());
    EXPECT_EQ(controller.GetDeviceMenuItem(0), nullptr);
    controller.Play(&root, 0, 960);
    controller.Record(&root, 0, 960);
    controller.PlayWhileComposing(&root, 0, 960);
    controller.SetTempo(100, -1);
    controller.SendEvents(nullptr, 0, false);
    controller.Pause();
    controller.Continue();
    controller.Stop();
    controller.ShowMetronomeDialog();
    EXPECT_FALSE(controller.IsPlaying(&root));
    EXPECT_EQ(instA->Connects, 0);
}

}  // namespace
