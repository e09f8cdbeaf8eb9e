// What the meter's tests share: the algorithm placed under a root whose meter
// they set, an environment that records the time steps and weights it is
// given, and the structure editor replaced while a test runs.
#pragma once

#include <optional>
#include <vector>

#include "metricparms.h"
#include "notetrackworld.h"

class MeterWorld : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Parent.Attributes[QStringLiteral("TicksPerBeat")] = 240;
        Parent.Attributes[QStringLiteral("BeatsPerMeasure")] = 4;
        Algo = std::make_unique<kvmetric::TMetricParms>(&Factory, kvmetric::kMetric, kvmetric::kMetricFlags);
        Place(*Algo);
        Editor = kvmetric::TMetricParms::ShowStructureEditor;
        kvmetric::TMetricParms::ShowStructureEditor = [](const kvmetric::TMetricParms&,
                                                         kvmetric::TMetricStructure&) {};
    }
    void TearDown() override
    {
        kvmetric::TMetricParms::ShowStructureEditor = Editor;
        Algo.reset();
        NoteTrackWorld::TearDown();
    }
    kvmetric::TMetricStructure& AddStructure(int time, int duration, int baseUnit,
                                             std::vector<kvmetric::TMetricLevel> levels)
    {
        auto* s = static_cast<kvmetric::TMetricStructure*>(Algo->NewTMEvent(time, duration));
        s->BaseUnit = baseUnit;
        s->Levels = std::move(levels);
        s->BuildPattern();
        return *s;
    }

    std::unique_ptr<kvmetric::TMetricParms> Algo;
    void (*Editor)(const kvmetric::TMetricParms&, kvmetric::TMetricStructure&) = nullptr;
};
