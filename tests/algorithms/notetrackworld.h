// What the tests of the algorithms that act on note tracks directly share
// (the sustain note, the fixed voicing): a fake note track that records what
// is done to it, and a parent holding the algorithm's node and such tracks,
// over a fake factory, engine and message sink.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "abstrfactory.h"
#include "blockbytes.h"
#include "bytestream.h"
#include "fakecompengine.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "fakemusicobject.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "typeid.h"

struct FakeNote : TMEvent {
    int Pitch = 0;
};

// A note track: its notes, the note sounding now, the start value of its
// "Pitch"; records state changes and the notes handed to it.
class FakeNoteTrack : public TKVParameters {
public:
    explicit FakeNoteTrack(int pitchStart = 60)
        : TKVParameters(TKVParameters::d_factory, kvTypeId("TRAK"), obfNoteTrack), PitchStart(pitchStart)
    {
    }

    struct StateCall {
        CompState State;
        int Time;
        bool operator==(const StateCall& o) const { return State == o.State && Time == o.Time; }
    };

    FakeNote* AddNote(int time, int duration, int pitch = 60)
    {
        Notes.push_back(std::make_unique<FakeNote>());
        FakeNote* n = Notes.back().get();
        n->Time = time;
        n->Duration = duration;
        n->Pitch = pitch;
        return n;
    }
    // (time, duration) of every note, in the order they were added.
    std::vector<std::pair<int, int>> Spans() const
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& n : Notes)
            out.emplace_back(n->Time, n->Duration);
        return out;
    }
    // (time, duration, pitch) of the notes handed over by InsertTMEvent.
    std::vector<std::vector<int>> Inserted() const
    {
        std::vector<std::vector<int>> out;
        for (const auto& n : InsertedNotes)
            out.push_back({n->Time, n->Duration, n->Pitch});
        return out;
    }

    TMEvent* GetCurrentTMEvent() const override { return Current; }
    // The notes that start at `time`, as the note track collects a chord.
    int FindTMEvent(int time, TConstMEventVector& found) const override
    {
        int n = 0;
        for (const auto& note : Notes)
            if (note->Time == time) {
                found.push_back(note.get());
                ++n;
            }
        return n;
    }
    int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                            const QVariant& value) const override
    {
        auto* note = static_cast<FakeNote*>(const_cast<TMEvent*>(event));
        if (name == QLatin1String("Duration"))
            note->Duration = value.toInt();
        else if (name == QLatin1String("Pitch"))
            note->Pitch = value.toInt();
        else
            return 0;
        return 1;
    }
    void SetCompositionState(CompState state, int time) const override
    {
        StateCalls.push_back({state, time});
        TKVParameters::SetCompositionState(state, time);
    }
    TMEvent* CopyTMEvent(const TMEvent* event, int8_t pitchMap) const override
    {
        CopyCalls.emplace_back(event, pitchMap);
        return new FakeNote;
    }
    void InsertTMEvent(const TMEvent* event, const TAbstrParameters* source) const override
    {
        InsertSources.push_back(source);
        InsertedNotes.emplace_back(static_cast<FakeNote*>(const_cast<TMEvent*>(event)));
    }
    bool GetVariableValue(TVariableProperties& record, int) const override
    {
        record.SetStart = PitchStart;
        return true;
    }

    std::vector<std::unique_ptr<FakeNote>> Notes;
    FakeNote* Current = nullptr;
    int PitchStart;
    mutable std::vector<StateCall> StateCalls;
    mutable std::vector<std::pair<const TMEvent*, int8_t>> CopyCalls;
    mutable std::vector<const TAbstrParameters*> InsertSources;
    mutable std::vector<std::unique_ptr<FakeNote>> InsertedNotes;
};

// A constraint that answers a fixed value and changes nothing.
class Answering : public TKVParameters, public TAbstrAlgoParameters {
public:
    explicit Answering(int answer) : TKVParameters(nullptr, kvTypeId("ANSW"), obfAlgorithm), Answer(answer) {}
    const QString& GetName() const override { return Name; }
    void SetName(const QString& name) override { Name = name; }
    int GetControlVariableCount() const override { return 0; }
    const QString& GetControlVariableName(int) const override { return Name; }
    int Map(TAbstrCompEnvironment&, TVariableProperties& v) override { return v.Value; }
    float fMap(TAbstrCompEnvironment&, TVariableProperties&) override { return 0; }
    int ApplyConstraints(TAbstrCompEnvironment&, TVariableProperties&) override { return Answer; }
    bool GetControlVariableSelected(int) const override { return false; }
    void SetControlVariableSelected(int, bool) override {}
    int GetControlVariableMapping(int) const override { return 0; }
    void SetControlVariableMapping(int, int) override {}
    int Answer;
    QString Name;
};

// A parent with the algorithm's node first and note tracks after it.
class NoteTrackWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        Engine.RegisterBuiltInVariables();
        Factory.Engine = &Engine;
        TKVParameters::d_factory = &Factory;
        Before = kvSetMessageSink(&Sink);
    }
    void TearDown() override
    {
        kvSetMessageSink(Before);
        TKVParameters::d_factory = nullptr;
    }

    // Places the algorithm first under the parent and sets its owner.
    void Place(TAbstrParameters& algo)
    {
        AlgoNode.Parameters = &algo;
        Parent.Adopt(AlgoNode);
        algo.SetOwner(&AlgoNode);
    }
    // A track node named `name` under `container` (the parent by default).
    FakeNoteTrack& AddTrack(const char* name, int pitchStart = 60, FakeMusicObject* container = nullptr)
    {
        Tracks.push_back(std::make_unique<FakeNoteTrack>(pitchStart));
        Nodes.push_back(std::make_unique<FakeMusicObject>(Tracks.back().get()));
        Nodes.back()->Name = QLatin1String(name);
        Tracks.back()->SetOwner(Nodes.back().get());
        (container ? *container : Parent).Adopt(*Nodes.back());
        return *Tracks.back();
    }
    // An empty sub-container under `container` (the parent by default).
    FakeMusicObject& AddContainer(FakeMusicObject* container = nullptr)
    {
        Nodes.push_back(std::make_unique<FakeMusicObject>());
        (container ? *container : Parent).Adopt(*Nodes.back());
        return *Nodes.back();
    }

    FakeCompositionEngine Engine;
    FakeFactory Factory;
    FakeCompEnvironment Env;
    KVRecordingSink Sink;
    KVMessageSink* Before = nullptr;
    FakeMusicObject Parent;
    FakeMusicObject AlgoNode;
    std::vector<std::unique_ptr<FakeNoteTrack>> Tracks;
    std::vector<std::unique_ptr<FakeMusicObject>> Nodes;
};
