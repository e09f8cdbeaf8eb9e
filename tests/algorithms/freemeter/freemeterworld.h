// What the free meter's tests share: the algorithm placed under a parent, an
// environment that records the time steps and weights it is given, and the
// event editor replaced while a test runs.
#pragma once

#include <optional>
#include <vector>

#include "metricparms.h"
#include "notetrackworld.h"

class FreeMeterWorld : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Algo = std::make_unique<kvfreemeter::TMetricParms>(&Factory, kvfreemeter::kFreeMeter,
                                                           kvfreemeter::kFreeMeterFlags);
        Place(*Algo);
        Editor = kvfreemeter::TMetricParms::ShowEventEditor;
        kvfreemeter::TMetricParms::ShowEventEditor = [](const kvfreemeter::TMetricParms&,
                                                        kvfreemeter::TMetricStructure&) {};
    }
    void TearDown() override
    {
        kvfreemeter::TMetricParms::ShowEventEditor = Editor;
        Algo.reset();
        NoteTrackWorld::TearDown();
    }
    kvfreemeter::TMetricStructure& AddEvent(int time, int duration, int baseUnit,
                                            std::vector<int16_t> weights, int maxWeight)
    {
        auto* s = static_cast<kvfreemeter::TMetricStructure*>(Algo->NewTMEvent(time, duration));
        s->BaseUnit = baseUnit;
        s->Weights = std::move(weights);
        s->MaxWeight = maxWeight;
        return *s;
    }

    std::unique_ptr<kvfreemeter::TMetricParms> Algo;
    void (*Editor)(const kvfreemeter::TMetricParms&, kvfreemeter::TMetricStructure&) = nullptr;
};
