// The tempo track played through the MIDI device layer over memory ports:
// its records reach the play clock at their ticks.
#include <memory>

#include "devices/midi/devicetestsupport.h"
#include "tempoparms.h"

namespace {

using kvtempo::TTrackParms;

class TempoPlayback : public DeviceTest {
protected:
    void TearDown() override
    {
        Tempo.reset();  // its instrument goes before the manager
        DeviceTest::TearDown();
    }

    // A tempo track with the map, under the root, on an instrument of the
    // manager's default output.
    void AddTempoTrack(std::initializer_list<std::pair<int, int>> map)
    {
        Tempo = std::make_unique<TTrackParms>(&factory, kvtempo::kTempoTypeID, kvtempo::kTempoFlags);
        Node.SetParameters(Tempo.get());
        Tempo->SetOwner(&Node);
        root.Adopt(Node);
        Tempo->SetInstrument(manager->CreateInstrument(0));
        for (const auto& [time, tempo] : map) {
            kvtempo::TMusicEvent e;
            e.Time = time;
            e.Tempo = tempo;
            Tempo->AppendEvent(e);
        }
    }
    int ClockMicroseconds() { return made.Midi->GetSyncTempo(form().GetSyncHandle()); }

    FakeMusicObject Node;
    std::unique_ptr<TTrackParms> Tempo;
};

TEST_F(TempoPlayback, TheClockGoesToNinetyAtTick960)
{
    makeManager();
    manager->SetTempo(100, -1);
    AddTempoTrack({{0, 120}, {960, 90}});
    ASSERT_GT(manager->Prepare(0, 1920), 0);
    Tempo->GetInstrument()->Connect();
    manager->StartPlay(&root, 0, 1920);
    EXPECT_EQ(ClockMicroseconds(), 500000) << "the record at 0 plays at the start";
    tick();  // feeds the window that holds 960
    made.Midi->StepSync(form().GetSyncHandle(), 719);
    EXPECT_EQ(ClockMicroseconds(), 500000) << "at tick 959";
    made.Midi->StepSync(form().GetSyncHandle(), 1);
    EXPECT_EQ(ClockMicroseconds(), 666666) << "90 quarter notes a minute from tick 960";
    manager->Stop();
}

TEST_F(TempoPlayback, AWindowTakesOnlyItsOwnRecords)
{
    makeManager();
    AddTempoTrack({{0, 120}, {240, 60}, {480, 90}});
    TMidiEventSet set;
    Tempo->DataToMidi(set, 240, 480);
    ASSERT_EQ(set.size(), 1u);
    const MidiEvent* record = *set.begin();
    EXPECT_EQ(record->Time, 240u);
    EXPECT_EQ(record->Status, 0);
    EXPECT_EQ(record->Data1 << 16 | record->Data2 << 8 | record->Data3, 1000000);
}

}  // namespace
