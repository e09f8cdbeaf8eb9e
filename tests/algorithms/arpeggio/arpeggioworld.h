// What the arpeggio group's tests share: a group over a fake factory and
// engine with the seven built-in variables, spans made in code, an
// environment that answers one harmony, and member tracks that ask for their
// variables with their own pitch.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "algoparms.h"
#include "fakecompengine.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "kvparameters.h"

// The harmony it is given, cut to the asked bounds, for any pitch map; the
// map asked for last is kept.
class HarmonyEnvironment : public FakeCompEnvironment {
public:
    std::vector<int16_t> Harmony;
    TACEPitchMap AskedMap = pmDefault;
    void CollectHarmonyPitches(int16_t top, int16_t bottom, TACEPitchMap which, TPitchList& out) override
    {
        AskedMap = which;
        out.clear();
        for (int16_t p : Harmony)
            if (p >= bottom && p <= top)
                out.push_back(p);
    }
};

// C E G from 0 to 127.
inline std::vector<int16_t> CMajorTriad()
{
    std::vector<int16_t> out;
    for (int octave = 0; octave < 11; ++octave)
        for (int tone : {0, 4, 7})
            if (octave * 12 + tone <= 127)
                out.push_back(int16_t(octave * 12 + tone));
    return out;
}

// A member whose "Pitch" record holds its pitch and its pitch-map flags; a
// track without "Pitch" answers no record.
class AskingTrack : public TKVParameters {
public:
    AskingTrack(int pitchVariable, int pitch, uint32_t flags = 0, bool hasPitch = true)
        : TKVParameters(nullptr, 0x4B415254, 0), PitchVariable(pitchVariable), Pitch(pitch), Flags(flags),
          HasPitch(hasPitch)
    {
    }
    bool GetVariableValue(TVariableProperties& out, int variableIndex) const override
    {
        if (!HasPitch || variableIndex != PitchVariable)
            return false;
        out = TVariableProperties();
        out.Owner = const_cast<AskingTrack*>(this);
        out.VariableIndex = PitchVariable;
        out.Flags = 0x80000000u | Flags;
        out.Maximum = 127;
        out.Minimum = 0;
        out.Value = Pitch;
        out.SetStart = Pitch;
        return true;
    }
    int PitchVariable;
    int Pitch;
    uint32_t Flags;
    bool HasPitch;
};

class ArpeggioWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        Engine.RegisterBuiltInVariables();
        Factory.Engine = &Engine;
        TKVParameters::d_factory = &Factory;
        Group = std::make_unique<kvarpeggio::TAlgoParms>(&Factory, kvarpeggio::kArp1, kvarpeggio::kArpeggioFlags);
        Group->SetAttributeValue(QStringLiteral("LoopOn"), 0);
        Env.Harmony = CMajorTriad();
        Pitch = Engine.FindVariable(QStringLiteral("Pitch"));
        VoiceCount = Engine.FindVariable(QStringLiteral("Voice Count"));
        Intervals = Engine.FindVariable(QStringLiteral("Chordal Intervals"));
    }
    void TearDown() override
    {
        Group.reset();
        // Each run of the engine starts without controllers; the fixture's
        // environment outlives the group and must not keep it as one.
        Env.Controllers.clear();
        Env.ControllerCalls.clear();
        Env.Constraints.clear();
        Env.ConstraintCursor.clear();
        TKVParameters::d_factory = nullptr;
    }

    // A new span appended to the group's list as a block read would.
    kvarpeggio::TRhythm& AddSpan(int time, int duration)
    {
        auto* s = new kvarpeggio::TRhythm;
        s->Time = time;
        s->Duration = duration;
        Group->InsertData(s);
        return *s;
    }
    // A record of one of the group's variables, as `asker` hands it over.
    TVariableProperties Record(int variable, TAbstrParameters* asker, int value = 0)
    {
        TVariableProperties v;
        v.Owner = asker;
        v.VariableIndex = variable;
        v.Value = value;
        v.SetStart = value;
        return v;
    }
    int Map(int variable, TAbstrParameters* asker, int value = 0)
    {
        TVariableProperties v = Record(variable, asker, value);
        return Group->Map(Env, v);
    }
    // The next `count` chord notes that `asker` gets.
    std::vector<int> ChordNotes(TAbstrParameters* asker, int count)
    {
        std::vector<int> out;
        for (int i = 0; i < count; ++i)
            out.push_back(Map(Intervals, asker));
        return out;
    }

    FakeCompositionEngine Engine;
    FakeFactory Factory;
    HarmonyEnvironment Env;
    std::unique_ptr<kvarpeggio::TAlgoParms> Group;
    int Pitch = 0, VoiceCount = 1, Intervals = 2;
};
