// What the tests of the algorithms that act on note tracks directly share
// (the sustain note, the fixed voicing): a fake note track that records what
// is done to it, and a parent holding the algorithm's node and such tracks,
// over a fake factory, engine and message sink; and the edits of the tree
// that the kinds keeping settings per track must follow.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "abstrfactory.h"
#include "amoevent.h"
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

    // An edit of the tree that a kind's per-track settings must follow,
    // from tracks A, B and C under the parent (StartTracks): it changes the
    // tree as the containers do and sends `algo` the structure signals they
    // send. `After` names the tracks under the parent in order afterwards;
    // "New" is a track the edit made.
    struct TTrackEdit {
        const char* Name;
        std::function<void(TAbstrParameters& algo)> Edit;
        QStringList After;
    };
    // The parent holds the algorithm's node (its parameters `algo`, owner
    // set) and tracks named `names`, nothing else.
    void StartTracks(TAbstrParameters& algo, const std::vector<const char*>& names)
    {
        Parent.Children.clear();
        Nodes.clear();
        Tracks.clear();
        Place(algo);
        for (const char* name : names)
            AddTrack(name);
    }
    FakeMusicObject* NodeNamed(const QString& name)
    {
        for (const auto& node : Nodes)
            if (node->Name == name)
                return node.get();
        return nullptr;
    }
    // The names of the tracks of a kind's list, in its order.
    static QStringList NamesOf(const std::vector<TAbstrParameters*>& tracks)
    {
        QStringList names;
        for (TAbstrParameters* t : tracks)
            names << (t->GetOwner() ? t->GetOwner()->GetName() : QString());
        return names;
    }
    static void Structure(TAbstrParameters& algo) { algo.Signal(TAMOCodes::amoStructureChanged, 0); }
    // Takes the node out of its container, as RemoveChild does, and tells.
    void TakeOut(const QString& name, TAbstrParameters& algo)
    {
        FakeMusicObject* node = NodeNamed(name);
        auto& from = static_cast<FakeMusicObject*>(node->Parent)->Children;
        from.erase(std::find(from.begin(), from.end(), node));
        node->Parent = nullptr;
        Structure(algo);
    }
    // Puts the node into `container` before its child `at` (at the end for
    // size), as AddChild does, and tells.
    void PutIn(const QString& name, FakeMusicObject& container, size_t at, TAbstrParameters& algo)
    {
        FakeMusicObject* node = NodeNamed(name);
        container.Children.insert(container.Children.begin() + std::ptrdiff_t(std::min(at, container.Children.size())),
                                  node);
        node->Parent = &container;
        Structure(algo);
    }
    // Deletes the track: out of the tree while it lives, then freed.
    void DeleteTrack(const QString& name, TAbstrParameters& algo)
    {
        FakeMusicObject* node = NodeNamed(name);
        TakeOut(name, algo);
        const auto track = std::find_if(Tracks.begin(), Tracks.end(),
                                        [node](const auto& t) { return t.get() == node->Parameters; });
        Tracks.erase(track);
        Nodes.erase(std::find_if(Nodes.begin(), Nodes.end(), [node](const auto& n) { return n.get() == node; }));
    }
    // A new track "New" put before the parent's child `at`.
    void InsertTrack(size_t at, TAbstrParameters& algo)
    {
        AddTrack("New");
        Parent.Children.pop_back();
        PutIn(QStringLiteral("New"), Parent, at, algo);
    }
    // The edits, each from A, B and C (children 1 to 3 after the
    // algorithm's node).
    std::vector<TTrackEdit> TrackEdits()
    {
        return {
            {"a track inserted before B", [this](TAbstrParameters& a) { InsertTrack(2, a); },
             {"A", "New", "B", "C"}},
            {"a track inserted first", [this](TAbstrParameters& a) { InsertTrack(1, a); }, {"New", "A", "B", "C"}},
            {"B deleted", [this](TAbstrParameters& a) { DeleteTrack(QStringLiteral("B"), a); }, {"A", "C"}},
            {"B moved up",
             [this](TAbstrParameters& a) {
                 TakeOut(QStringLiteral("B"), a);
                 PutIn(QStringLiteral("B"), Parent, 1, a);
             },
             {"B", "A", "C"}},
            {"A moved down",
             [this](TAbstrParameters& a) {
                 TakeOut(QStringLiteral("A"), a);
                 PutIn(QStringLiteral("A"), Parent, 2, a);
             },
             {"B", "A", "C"}},
            {"C moved first",
             [this](TAbstrParameters& a) {
                 TakeOut(QStringLiteral("C"), a);
                 PutIn(QStringLiteral("C"), Parent, 1, a);
             },
             {"C", "A", "B"}},
            {"A moved into a container after C",
             [this](TAbstrParameters& a) {
                 FakeMusicObject& group = AddContainer();
                 group.Name = QStringLiteral("Group");
                 TakeOut(QStringLiteral("A"), a);
                 PutIn(QStringLiteral("A"), group, 0, a);
             },
             {"B", "C", "A"}},
            {"B moved out of the parent and back after C",
             [this](TAbstrParameters& a) {
                 TakeOut(QStringLiteral("B"), a);
                 Structure(a);
                 PutIn(QStringLiteral("B"), Parent, Parent.Children.size(), a);
             },
             {"A", "C", "B"}},
            {"B deleted, then a track made in its place",
             [this](TAbstrParameters& a) {
                 DeleteTrack(QStringLiteral("B"), a);
                 InsertTrack(2, a);
             },
             {"A", "New", "C"}},
        };
    }

    template <class TValue>
    using TByTrack = std::map<QString, TValue>;
    // Every edit of TrackEdits on a new kind made by `make`, whose setting of
    // each track of its list `get` reads and `set` writes: tracks A, B and C
    // start with `start`; after the edit each track has its own setting and
    // a new one `fresh`; a copy beside it that reads the kind's block finds
    // the same, the block counting the tracks a reader finds.
    template <class TKind, class TValue>
    void ExpectSettingsFollowTracks(const std::function<std::unique_ptr<TKind>()>& make,
                                    const std::function<void(TKind&, const TByTrack<TValue>&)>& set,
                                    const std::function<TByTrack<TValue>(TKind&)>& get,
                                    const TByTrack<TValue>& start, const TValue& fresh)
    {
        for (const TTrackEdit& c : TrackEdits()) {
            SCOPED_TRACE(c.Name);
            std::unique_ptr<TKind> kind = make();
            StartTracks(*kind, {"A", "B", "C"});
            Structure(*kind);
            set(*kind, start);
            ASSERT_EQ(get(*kind), start);
            c.Edit(*kind);
            TByTrack<TValue> expected;
            for (const QString& name : c.After)
                expected[name] = name == QLatin1String("New") ? fresh : start.at(name);
            EXPECT_EQ(get(*kind), expected);

            std::unique_ptr<TKind> copy = make();
            FakeMusicObject copyNode(copy.get());
            Parent.Adopt(copyNode);
            copy->SetOwner(&copyNode);
            kvblock::load(*copy, kvblock::blockOf(*kind));
            Structure(*copy);
            EXPECT_EQ(get(*copy), expected) << "read back";
            Parent.Children.pop_back();
            copy.reset();
            AlgoNode.Parameters = nullptr;
        }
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
