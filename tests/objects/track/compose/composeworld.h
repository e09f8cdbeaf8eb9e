// What the composing tests share: a scripted environment (values of the
// track's variables by step, harmony lists, a pitch fit, and a record of
// the times asked for), a probe that opens the track's composing fields, a
// listener that records what it hears, and a small step clock that drives a
// run the way the engine does.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "fakecompenv.h"
#include "objects/track/trackworld.h"

namespace composetest {

using namespace kvtrack;
using tracktest::kEngineIndex;
using tracktest::World;

class ScriptedEnv : public FakeCompEnvironment {
public:
    int32_t TimeStep = 60;
    float Weight = 0;
    bool Strong = true;
    TPitchList Chord;
    TPitchList Scale;
    // Fits a pitch by source; identity unless a test says otherwise.
    std::function<int32_t(int32_t, TPitchSource)> Fit;
    // Called after a variable got its value (a controller that sets bits).
    std::function<void(int, TVariableProperties&)> OnMapped;
    std::vector<int32_t> Requests;
    std::vector<TPitchList> ChordsSet;
    std::vector<int> Mapped;  // track variable indexes in the order mapped

    // The next values of a track variable; without any, its start value.
    void Script(int trackIndex, std::initializer_list<int32_t> values)
    {
        auto& queue = Values[kEngineIndex[trackIndex]];
        queue.insert(queue.end(), values.begin(), values.end());
    }

    int32_t MapVariable(TVariableProperties& v) override
    {
        const int index = trackIndexOf(v.VariableIndex);
        auto& queue = Values[v.VariableIndex];
        if (queue.empty()) {
            v.Value = v.SetStart;
        } else {
            v.Value = queue.front();
            queue.pop_front();
        }
        Mapped.push_back(index);
        if (OnMapped)
            OnMapped(index, v);
        return v.Value;
    }
    int32_t MapPitchVariable(TVariableProperties& v, TPitchSource source) override
    {
        return SnapPitch(MapVariable(v), source);
    }
    int32_t SnapPitch(int32_t pitch, TPitchSource source) override
    {
        return Fit ? Fit(pitch, source) : pitch;
    }
    int32_t GetTimeStep() override { return TimeStep; }
    float GetMetricWeight() override { return Weight; }
    bool IsStrongBeat() override { return Strong; }
    void RequestTime(int32_t time) override { Requests.push_back(time); }
    void SetChordPitches(int16_t, const TPitchList& pitches) override { ChordsSet.push_back(pitches); }
    void GetChordPitches(TPitchList& out) override { out = Chord; }
    void GetScalePitches(TPitchList& out) override { out = Scale; }

private:
    static int trackIndexOf(int engineIndex)
    {
        for (int i = 0; i < kTrackVariableCount; ++i)
            if (kEngineIndex[i] == engineIndex)
                return i;
        return -1;
    }
    std::map<int, std::deque<int32_t>> Values;
};

class Track : public tracktest::Probe {
public:
    using TTrackParms::ArrangeGap;
    using TTrackParms::CompTime;
    using TTrackParms::EndTime;
    using TTrackParms::GeneratedChord;
    using TTrackParms::LastPitch;
    using TTrackParms::ModeChanged;
    using TTrackParms::Rhythm;
    using TTrackParms::StepDuration;
    using TTrackParms::StepTime;

    // A user setting: what the editor form writes, so a reset keeps it.
    void Setting(int index, int low, int high, int start)
    {
        TVariablePropertiesEx& v = *Variables[size_t(index)];
        v.DefaultLow = v.SetLow = v.Low = low;
        v.DefaultHigh = v.SetHigh = v.High = high;
        v.DefaultStart = v.SetStart = v.Value = start;
    }
    void Setting(int index, int start) { Setting(index, Variables[size_t(index)]->DefaultLow,
                                                 Variables[size_t(index)]->DefaultHigh, start); }
    uint32_t& Flags(int index) { return Variables[size_t(index)]->Flags; }
    TVariablePropertiesEx& Record(int index) { return *Variables[size_t(index)]; }

    // A step's notes made by hand: the main note first, all at one time.
    void Step(int time, int duration, const std::vector<int>& pitches)
    {
        StepNotes.clear();
        for (int pitch : pitches) {
            auto* note = new TMusicEvent;
            note->Time = time;
            note->Duration = duration;
            note->Pitch = int16_t(pitch);
            note->Volume = 64;
            note->Articulation = 80;
            StepNotes.push_back(note);
        }
        CurrentNote = StepNotes.empty() ? nullptr : StepNotes.front();
    }
};

// What a note looks like in a comparison.
struct NoteView {
    int Time, Duration, Pitch;
    bool operator==(const NoteView& o) const
    {
        return Time == o.Time && Duration == o.Duration && Pitch == o.Pitch;
    }
};
inline std::ostream& operator<<(std::ostream& os, const NoteView& n)
{
    return os << "{" << n.Time << ", " << n.Duration << ", " << n.Pitch << "}";
}

inline std::vector<NoteView> View(const std::vector<TMusicEvent*>& notes)
{
    std::vector<NoteView> out;
    for (const TMusicEvent* n : notes)
        out.push_back({n->Time, n->Duration, n->Pitch});
    return out;
}

// Hears the notes a track tells it of, as they are when told.
class Listener : public tracktest::Probe {
public:
    mutable std::vector<NoteView> Heard;
    std::function<void(TMusicEvent&)> OnHeard;
    void ListenerNotify(TAbstrParameters*, TMEvent& event) const override
    {
        auto& note = static_cast<TMusicEvent&>(event);
        Heard.push_back({note.Time, note.Duration, note.Pitch});
        if (OnHeard)
            OnHeard(note);
    }
};

// A run as the engine makes it: the first step at the start, the next one
// measure later unless an object asks for an earlier time, then one time step
// further each step; PostCompose at the end of the range.
inline void RunTrack(TTrackParms& track, ScriptedEnv& env, int start, int end,
                const std::function<void(int)>& beforeStep = nullptr)
{
    track.PreCompose(env, start, end);
    int time = start;
    int next = start + 960;
    while (time < end) {
        const size_t asked = env.Requests.size();
        if (beforeStep)
            beforeStep(time);
        if (track.GetCompositionState() == TAbstrParameters::csActive)
            track.Compose(env, time);
        for (size_t k = asked; k < env.Requests.size(); ++k)
            if (time < env.Requests[k] && env.Requests[k] < next)
                next = env.Requests[k];
        time = next;
        next += env.TimeStep > 0 ? env.TimeStep : 60;
    }
    if (track.GetCompositionState() == TAbstrParameters::csActive)
        track.PostCompose(env, std::min(time, end));
}

}  // namespace composetest
