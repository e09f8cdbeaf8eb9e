// A controller track alone under the root of a new composition, its lanes
// set in a track of this test and handed over as a state block, composed by
// the real engine: each lane sends on its own grid (the engine steps there
// even off the composition's time step), a lane of density 0 sends nothing;
// saved and read back, the track holds the same messages.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "controllerparms.h"
#include "objects/programworld.h"
#include "qtenvironment.h"

namespace {

using namespace kvcontrollers;

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_controllercompose"));

struct Msg {
    int32_t Time;
    int Status, Data1, Data2;
    bool operator==(const Msg& o) const
    {
        return Time == o.Time && Status == o.Status && Data1 == o.Data1 && Data2 == o.Data2;
    }
};
std::ostream& operator<<(std::ostream& os, const Msg& m)
{
    return os << '{' << m.Time << std::hex << ", 0x" << m.Status << std::dec << ", " << m.Data1 << ", " << m.Data2
              << '}';
}

std::vector<Msg> messagesOf(TAbstrParameters* track)
{
    TMEventVector copies;
    track->CopyTMEventRange(copies, 0, INT_MAX);
    std::vector<Msg> out;
    for (TMEvent* e : copies) {
        const auto* m = static_cast<const TMusicEvent*>(e);
        out.push_back({m->Time, m->Status, m->Data1, m->Data2});
        kvFreeEvent(e);
    }
    return out;
}

class ControllerCompose : public ComposeProgram {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpProgram({"KV01Comp.so", "KV03Track.so", "KV06Controllers.so"}));
        Sink.Messages.clear();  // no view module here
        std::vector<TAbstrMusicObject*> nodes;
        Root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node != Root) {
                Root->RemoveChild(node);
                delete node;
            }
        Track = Factory->CreateParameters(kControllerTypeID, nullptr);
        ASSERT_TRUE(Track);
        Root->AddChild(Factory->CreateMusicObject(Track), nullptr, cpFirst);
    }
    void TearDown() override
    {
        delete Reopened;
        ComposeProgram::TearDown();
    }

    // Lanes set in a track of the test's own, handed over as its block.
    void SetLanes(const std::function<void(TTrackParms&)>& set)
    {
        TTrackParms local(Factory.get(), kControllerTypeID, kControllerFlags);
        set(local);
        unsigned char* raw = nullptr;
        const int size = local.SaveToStream(&raw, 0);
        std::unique_ptr<unsigned char[]> block(raw);
        Track->LoadFromStream(block.get(), size);
    }
    static void SetLane(TTrackParms& t, int index, int item, int channel, int quanta, int density, int value)
    {
        TLaneRecord& lane = *t.Lane(index);
        TTrackParms::SetController(lane, item);
        lane.Channel = uint8_t(channel);
        lane.Quanta = int16_t(quanta);
        lane.Density = int16_t(density);
        lane.DefaultLow = lane.DefaultHigh = lane.DefaultStart = value;
    }

    TAbstrParameters* Track = nullptr;
    TAbstrMusicObject* Reopened = nullptr;
};

TEST_F(ControllerCompose, AMainVolumeLaneSendsFourTimesInAMeasure)
{
    SetLanes([](TTrackParms& t) { SetLane(t, 0, 6, 2, 240, 100, 100); });
    ComposeAll(960);
    EXPECT_EQ(messagesOf(Track), (std::vector<Msg>{{0, 0xB2, 7, 100}, {240, 0xB2, 7, 100}, {480, 0xB2, 7, 100},
                                                   {720, 0xB2, 7, 100}}));
}

TEST_F(ControllerCompose, EachLaneKeepsItsOwnGridAndDensityZeroSendsNothing)
{
    SetLanes([](TTrackParms& t) {
        SetLane(t, 0, 0, 0, 250, 100, 64);  // pitch wheel on a grid off the composition's step
        SetLane(t, 1, 1, 1, 480, 0, 90);    // channel pressure that never sends
        SetLane(t, 2, 1, 3, 500, 100, 30);  // channel pressure
    });
    ComposeAll(960);
    EXPECT_EQ(messagesOf(Track), (std::vector<Msg>{{0, 0xE0, 0, 64},
                                                   {0, 0xD3, 30, 0},
                                                   {250, 0xE0, 0, 64},
                                                   {500, 0xE0, 0, 64},
                                                   {500, 0xD3, 30, 0},
                                                   {750, 0xE0, 0, 64}}));

    const QString path = Folder.filePath(QStringLiteral("controllers.kvp"));
    Factory->Save(path, Root);
    ASSERT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(QLatin1Char('\n')).toStdString();
    Reopened = Factory->OpenFile(path);
    ASSERT_TRUE(Reopened);
    std::vector<TAbstrMusicObject*> nodes;
    Reopened->CollectObjects(nodes);
    TAbstrParameters* read = nullptr;
    for (TAbstrMusicObject* n : nodes)
        if (n->GetParameters() && n->GetParameters()->GetParmTypeID() == kControllerTypeID)
            read = n->GetParameters();
    ASSERT_TRUE(read);
    EXPECT_EQ(messagesOf(read), messagesOf(Track));
    unsigned char* raw = nullptr;
    const int size = read->SaveToStream(&raw, 0);
    delete[] raw;
    EXPECT_EQ(size, 852 + 12 * 6) << "the block of a track with an instrument";
}

}  // namespace
