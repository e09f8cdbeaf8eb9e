// The world the track tests share: one factory (the first one a parameter
// object sees stays the process's), an engine with the seven built-in
// variables, and a controller that makes 20-byte instruments; and a probe
// that opens the track's fields to the tests.
#pragma once

#include <memory>

#include "fakecompengine.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "objects/objectfakes.h"
#include "trackparms.h"

namespace tracktest {

using namespace kvtrack;

struct TrackWorld {
    FakeCompositionEngine Engine;
    TestIOController Controller;
    FakeFactory Factory;

    TrackWorld()
    {
        Engine.RegisterBuiltInVariables();
        Factory.Engine = &Engine;
        Factory.AudioController = &Controller;
    }
};

inline TrackWorld& World()
{
    static TrackWorld world;
    return world;
}

class Probe : public TTrackParms {
public:
    Probe() : TTrackParms(&World().Factory, kTrackTypeID, kTrackFlags) {}

    using TTrackParms::ArpBackward;
    using TTrackParms::ArpForward;
    using TTrackParms::ChordMode;
    using TTrackParms::CompositionMode;
    using TTrackParms::CompositionState;
    using TTrackParms::CurrentNote;
    using TTrackParms::DeleteOutliers;
    using TTrackParms::ExtendRange;
    using TTrackParms::FreeNotes;
    using TTrackParms::Listeners;
    using TTrackParms::Notes;
    using TTrackParms::Options;
    using TTrackParms::PendingNotes;
    using TTrackParms::PitchMap;
    using TTrackParms::RhythmText;
    using TTrackParms::SeedValue;
    using TTrackParms::StepNotes;
    using TTrackParms::TransposeRange;
    using TTrackParms::UseGeneratedChords;
    using TTrackParms::Variables;
    using TTrackParms::WrapRange;

    TMusicEvent* AddNote(int time, int duration, int pitch = 60)
    {
        auto* note = static_cast<TMusicEvent*>(NewTMEvent(time, duration));
        note->Pitch = int16_t(pitch);
        return note;
    }
    QByteArray Block(int flags = 0) const
    {
        unsigned char* raw = nullptr;
        const int size = SaveToStream(&raw, flags);
        return TakeBlock(raw, size);
    }
    void Load(QByteArray bytes)
    {
        LoadFromStream(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size()));
    }
};

// The engine indexes of the twelve variables in this world: the seven
// built-in names are found, the other five appended in the track's order.
constexpr int kEngineIndex[kTrackVariableCount] = {0, 1, 2, 3, 7, 8, 9, 4, 10, 5, 11, 6};

}  // namespace tracktest
