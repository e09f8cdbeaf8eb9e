// The world the controller track tests share: one factory (the first one a
// parameter object sees stays the process's) with an engine that has the
// seven built-in variables and a controller that makes 20-byte instruments,
// an environment that records the steps asked for, and a probe that opens
// the track's fields to the tests.
#pragma once

#include <vector>

#include "controllerparms.h"
#include "fakecompengine.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "objects/objectfakes.h"

namespace controllertest {

using namespace kvcontrollers;

struct ControllerWorld {
    FakeCompositionEngine Engine;
    TestIOController Controller;
    FakeFactory Factory;

    ControllerWorld()
    {
        Engine.RegisterBuiltInVariables();
        Factory.Engine = &Engine;
        Factory.AudioController = &Controller;
    }
};

inline ControllerWorld& World()
{
    static ControllerWorld world;
    TKVParameters::d_factory = &world.Factory;
    return world;
}

// Records RequestTime; MapVariable answers the record's value (its start
// after a reset), as an environment without a controlling algorithm does.
struct StepEnv : FakeCompEnvironment {
    std::vector<int32_t> Requested;
    void RequestTime(int32_t time) override { Requested.push_back(time); }
};

class Probe : public TTrackParms {
public:
    Probe() : TTrackParms(&World().Factory, kControllerTypeID, kControllerFlags) {}

    using TTrackParms::CompositionMode;
    using TTrackParms::EditorForm;
    using TTrackParms::SeedValue;

    QByteArray Block() const
    {
        unsigned char* raw = nullptr;
        const int size = SaveToStream(&raw, 0);
        return TakeBlock(raw, size);
    }
    void Load(QByteArray bytes) { LoadFromStream(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())); }

    // A lane set as the form sets it: item, channel, grid, density, and
    // the range and start in the defaults.
    void SetLane(int index, int item, int channel, int quanta, int density, int low, int high, int start)
    {
        TLaneRecord& lane = *Lane(index);
        SetController(lane, item);
        lane.Channel = uint8_t(channel);
        lane.Quanta = int16_t(quanta);
        lane.Density = int16_t(density);
        lane.DefaultLow = low;
        lane.DefaultHigh = high;
        lane.DefaultStart = start;
    }
    // One run over [start, end) with steps at the given times.
    void Run(TAbstrCompEnvironment& env, int start, int end, const std::vector<int>& steps)
    {
        PreCompose(env, start, end);
        for (int t : steps)
            Compose(env, t);
        PostCompose(env, end);
    }
};

struct Msg {
    int32_t Time;
    int Status, Data1, Data2, Reserved;
    bool operator==(const Msg& o) const
    {
        return Time == o.Time && Status == o.Status && Data1 == o.Data1 && Data2 == o.Data2 && Reserved == o.Reserved;
    }
};
inline std::ostream& operator<<(std::ostream& os, const Msg& m)
{
    return os << '{' << m.Time << std::hex << ", 0x" << m.Status << std::dec << ", " << m.Data1 << ", " << m.Data2
              << ", " << m.Reserved << '}';
}

// Where two blocks first differ, -1 when they are the same: a failure then
// names the field's offset instead of a long hex text.
inline int firstDifference(const QByteArray& a, const QByteArray& b)
{
    for (int i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            return i;
    return a.size() == b.size() ? -1 : int(std::min(a.size(), b.size()));
}

inline std::vector<Msg> messagesOf(const TTrackParms& track)
{
    std::vector<Msg> out;
    for (const TMusicEvent& e : track.EventsCopy())
        out.push_back({e.Time, e.Status, e.Data1, e.Data2, e.Reserved});
    return out;
}

}  // namespace controllertest
