// The output port: windows, delta times, queue order, channel volumes,
// device volume, and records queued from another thread during feeds.
#include <atomic>
#include <thread>

#include "devicetestsupport.h"
#include "fakeinstrument.h"

namespace {

// A toolkit that also keeps what was put on its handles, with the times as
// they were handed over (deltas).
class SpyMaxMidi : public TMaxMidi {
public:
    using TMaxMidi::TMaxMidi;
    // Each non-null record is copied here before it goes on to the toolkit, so Time holds the
    // delta that was handed over.
    std::vector<MidiEvent> Put;
    int PutVoiceEvent(int handle, const MidiEvent* event, int voice) override
    {
        if (event)
            Put.push_back(*event);
        return TMaxMidi::PutVoiceEvent(handle, event, voice);
    }
};

class OutputPort : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        KVMaxMidiSetup setup;
        // The clock only moves when stepped. Feeds happen only when the test calls Feed.
        setup.ManualClock = true;
        auto ports = std::make_unique<KVMemoryMidiPorts>(QStringList{"Out"});
        // The raw pointer is kept before the ports move into the setup. It is used to fail opens
        // and to read volumes.
        memory = ports.get();
        setup.Ports.push_back(std::move(ports));
        spy = std::make_unique<SpyMaxMidi>(std::move(setup));
        port = std::make_unique<TMidiOutDevice>(spy.get(), 0, nullptr, 0, "Out");
    }
    void TearDown() override
    {
        // The port is destroyed before the base teardown runs.
        port.reset();
        DeviceTest::TearDown();
    }
    // An instrument stand-in whose owner is the given parameters.
    void connect(NoteParms& parms)
    {
        fake.Owner = &parms;
        port->AddInstrument(&fake);
    }

    std::unique_ptr<SpyMaxMidi> spy;
    KVMemoryMidiPorts* memory = nullptr;
    FakeInstrument fake;  // outlives the port
    std::unique_ptr<TMidiOutDevice> port;
};

// Gives the records it is built with to every feed, in its time range.
class QueueingParms : public NoteParms {
public:
    TMidiOutDevice* Port = nullptr;
    std::vector<MidiEvent> Events;
    void DataToMidi(TMidiEventSet& events, int start, int end) const override
    {
        // Every window asked for is logged. Records go in only if Start ≤ Time < End, and each is
        // a copy in a record taken from the port.
        Windows.push_back({start, end});
        for (const MidiEvent& e : Events)
            if (int(e.Time) >= start && int(e.Time) < end) {
                MidiEvent* record = Port->NewEvent();
                *record = e;
                events.insert(record);
            }
    }
};

TEST_F(OutputPort, FeedsWindowsOf240TicksUpToTheEnd)
{
    ASSERT_TRUE(port->OpenPort());
    QueueingParms parms;
    parms.Port = port.get();
    connect(parms);
    // With windows of 240, a run of 0..500 is fed as 0-240, 240-480 and 480-500. The fourth feed
    // finds the position at 500 and asks nothing.
    port->Prepare(0, 500);
    for (int i = 0; i < 4; ++i)
        port->Feed();
    ASSERT_EQ(parms.Windows.size(), 3u) << "a fourth feed asks nothing";
    const NoteParms::Window expected[] = {{0, 240}, {240, 480}, {480, 500}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(parms.Windows[i].Start, expected[i].Start) << i;
        EXPECT_EQ(parms.Windows[i].End, expected[i].End) << i;
    }
    EXPECT_EQ(port->GetPosition(), 500);
}

TEST_F(OutputPort, PutsRecordsAsDeltasFromTheRunsStart)
{
    ASSERT_TRUE(port->OpenPort());
    QueueingParms parms;
    parms.Port = port.get();
    parms.Events = {midiEvent(1100, 0x90, 60, 1), midiEvent(1100, 0x91, 61, 1), midiEvent(1340, 0x92, 62, 1)};
    connect(parms);
    // From a start of 1000, the records at 1100, 1100 and 1340 go out as deltas 100, 0 and 240.
    // Two feeds cover 1000-1480, and the record at 1500, the run's end, is never put.
    port->Prepare(1000, 1500);
    MidiEvent* atTheEnd = port->NewEvent();
    *atTheEnd = midiEvent(1500, 0x80, 60, 0);
    port->QueueEvent(atTheEnd);
    port->Feed();
    port->Feed();
    ASSERT_EQ(spy->Put.size(), 3u);
    EXPECT_EQ(spy->Put[0].Time, 100u);
    EXPECT_EQ(spy->Put[1].Time, 0u);
    EXPECT_EQ(spy->Put[2].Time, 240u);
    // Nothing at or after the end is ever sent; the record stays queued.
    port->Feed();
    EXPECT_EQ(spy->Put.size(), 3u);
    EXPECT_EQ(port->QueuedCount(), 1);
}

TEST_F(OutputPort, QueueKeepsTimeThenStatusOrder)
{
    ASSERT_TRUE(port->OpenPort());
    port->Prepare(0, 960);
    // Queued out of order: a note-on, a tempo record and a note-off at 120.
    for (const MidiEvent& e : {midiEvent(120, 0x90, 60, 100), midiEvent(120, 0x00, 0x07, 0xA1, 0x20),
                               midiEvent(120, 0x80, 60, 0), midiEvent(10, 0xB0, 7, 90)}) {
        MidiEvent* record = port->NewEvent();
        *record = e;
        port->QueueEvent(record);
    }
    port->Feed();
    ASSERT_EQ(spy->Put.size(), 4u);
    // The note-off and note-on at 120 go out in status order: the tempo record (0x00), then 0x80,
    // then 0x90.
    const uint8_t statuses[] = {0xB0, 0x00, 0x80, 0x90};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(spy->Put[i].Status, statuses[i]) << i;
}

TEST_F(OutputPort, RecordsNotItsOwnAreCopiedAndRecordsQueuedTwiceOnce)
{
    ASSERT_TRUE(port->OpenPort());
    port->Prepare(0, 960);
    MidiEvent foreign = midiEvent(5, 0x90, 1, 1);
    // The record's name says a record not made by NewEvent is copied. The same own record queued
    // twice counts once, and null adds nothing, which makes the count 2.
    port->QueueEvent(&foreign);
    MidiEvent* own = port->NewEvent();
    *own = midiEvent(6, 0x90, 2, 2);
    port->QueueEvent(own);
    port->QueueEvent(own);
    port->QueueEvent(nullptr);
    EXPECT_EQ(port->QueuedCount(), 2);
    port->Feed();
    EXPECT_EQ(spy->Put.size(), 2u);
}

TEST_F(OutputPort, PrepareOnAClosedPortChangesNothing)
{
    port->Prepare(480, 960);
    EXPECT_EQ(port->GetPosition(), 0);
    EXPECT_FALSE(port->IsOpen());
    // A closed port keeps position 0 and handle 0.
    EXPECT_EQ(port->GetPortHandle(), 0);
}

TEST_F(OutputPort, APortThatCannotOpenSaysSo)
{
    memory->SetOpenFails(0, true);
    EXPECT_FALSE(port->OpenPort());
    EXPECT_FALSE(port->IsOpen());
    ASSERT_EQ(sink.Messages.size(), 1);
    EXPECT_EQ(sink.Messages[0], "Unable to open Out");
}

TEST_F(OutputPort, DeviceVolumeIsScaledSoThatFiftyIsHalf)
{
    struct Case {
        int value;
        uint32_t level;
    };
    ASSERT_TRUE(port->OpenPort());
    // 100 gives 0x7FFF and 50 gives 0x3FFF. Values below 0 clamp to 0, and 1000 gives 0xFFFF. The
    // level appears in both 16-bit halves.
    for (const Case& c : {Case{100, 0x7FFF}, Case{50, 0x3FFF}, Case{0, 0}, Case{-5, 0}, Case{1000, 0xFFFF}}) {
        port->SetVolume(c.value);
        EXPECT_EQ(memory->VolumeOf(0), c.level | c.level << 16) << c.value;
        EXPECT_EQ(uint32_t(port->GetVolume()), c.level | c.level << 16) << c.value;
    }
}

TEST_F(OutputPort, ChannelVolumesInMuteAndSoloForm)
{
    makeManager();
    ASSERT_TRUE(port->OpenPort());
    struct Case {
        int channel, volume;
        bool mute, solo;
        int muteForm, soloForm;
    };
    // In the mute form, a muted channel gets 0. In the solo form, a channel gets its volume only
    // if it is soloed and not muted.
    const Case cases[] = {{0, 100, false, false, 100, 0},
                          {1, 90, true, false, 0, 0},
                          {2, 80, false, true, 80, 80},
                          {3, 70, true, true, 0, 0}};
    std::vector<std::unique_ptr<TMidiInstr>> instruments;
    for (const Case& c : cases) {
        instruments.push_back(std::make_unique<TMidiInstr>(manager.get()));
        TMidiInstr& instrument = *instruments.back();
        instrument.SetAttributeValue("Channel", c.channel);
        instrument.SetAttributeValue("Volume", c.volume);
        instrument.SetMute(c.mute);
        instrument.SetSolo(c.solo);
        port->AddInstrument(&instrument);
    }
    // Without a channel nothing is sent for an instrument.
    TMidiInstr silent(manager.get());
    const unsigned char noChannel[6] = {255, 0, 64, 64, 0, 0};
    silent.LoadFromStream(noChannel, 6);
    port->AddInstrument(&silent);

    spy->Put.clear();
    port->SendVolumes();
    port->SendSoloVolumes();
    // Four instruments times two passes gives 8 records. None are for the instrument without a
    // channel.
    ASSERT_EQ(spy->Put.size(), 8u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(spy->Put[i].Status, 0xB0 + cases[i].channel);
        EXPECT_EQ(spy->Put[i].Data1, 7);
        EXPECT_EQ(spy->Put[i].Data2, cases[i].muteForm) << "mute form " << i;
        EXPECT_EQ(spy->Put[i + 4].Data2, cases[i].soloForm) << "solo form " << i;
    }
    // Disconnects the local instruments before they are destroyed, since the port outlives them.
    port->DisconnectAll();
}

TEST_F(OutputPort, RecordsQueuedFromAnotherThreadDuringFeedsAreAllKept)
{
    ASSERT_TRUE(port->OpenPort());
    QueueingParms parms;
    parms.Port = port.get();
    for (int t = 0; t < 24000; t += 10)
        parms.Events.push_back(midiEvent(uint32_t(t), 0x90, 60, 1));
    connect(parms);
    port->Prepare(0, 24000);
    constexpr int kQueued = 2000;
    std::atomic<bool> go{false};
    std::thread worker([&] {
        // The worker spins until the main thread starts feeding, so that queueing overlaps the
        // feeds.
        while (!go) {
        }
        for (int i = 0; i < kQueued; ++i) {
            MidiEvent* record = port->NewEvent();
            *record = midiEvent(30000, 0x00, 0x07, 0xA1, 0x20);  // after the end
            port->QueueEvent(record);
        }
    });
    go = true;
    // 100 feeds of 240 cover 0..24000. The parameters' record every 10 ticks gives 2400 puts.
    for (int i = 0; i < 100; ++i)
        port->Feed();
    worker.join();
    EXPECT_EQ(port->QueuedCount(), kQueued);
    EXPECT_EQ(spy->Put.size(), 2400u);
}

}  // namespace
