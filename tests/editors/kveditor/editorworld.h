// The world the edit-operation tests share: the module's operations are
// process-wide and keep the factory and undo buffer of their first
// construction, so every test uses one factory, one real undo buffer, an
// engine that records the runs it is asked for and a controller that
// records which composition's playback was stopped. A composition is built
// from real note tracks and a small chord kind.
#pragma once

#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "abstreventfilter.h"
#include "fakecompengine.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "fakeiocontroller.h"
#include "fakemusicobject.h"
#include "kvabstreditor.h"
#include "kveditobjects.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "kvundo.h"
#include "meiterator.h"
#include "trackparms.h"
#include "typeid.h"

namespace editortest {

using kvtrack::TTrackParms;

constexpr int kChordTypeID = kvTypeId("CHRD");
constexpr int kCompositionTypeID = kvTypeId("COMP");
constexpr int kRefusedTypeID = kvTypeId("NONE");  // a kind the factory cannot make

// A chord track's events: plain records with more after the times, so a
// copy freed as anything but a plain record would be caught by the
// sanitizers.
struct ChordEvent : TMEvent {
    int Root = 0;
    int Kind = 0;
};

// A chord track (or, with another type id, any other kind of event list).
class ChordTrack : public TKVParameters {
public:
    explicit ChordTrack(TAbstrFactory* factory, int typeID = kChordTypeID, int flags = obfChordTrack)
        : TKVParameters(factory, typeID, flags)
    {
    }
    ~ChordTrack() override
    {
        for (ChordEvent* e : Events)
            delete e;
    }
    mutable std::vector<ChordEvent*> Events;
    mutable int DeleteCalls = 0;

    void Add(int time, int root)
    {
        auto* e = new ChordEvent;
        e->Time = time;
        e->Duration = 240;
        e->Root = root;
        Events.push_back(e);
    }
    std::vector<std::pair<int, int>> Chords() const  // (time, root)
    {
        std::vector<std::pair<int, int>> out;
        for (ChordEvent* e : Events)
            out.emplace_back(e->Time, e->Root);
        std::sort(out.begin(), out.end());
        return out;
    }
    void CopyTMEventRange(TMEventVector& out, int start, int end) const override
    {
        for (ChordEvent* e : Events)
            if (e->Time >= start && e->Time < end) {
                auto* copy = new ChordEvent(*e);
                copy->Time -= start;
                out.push_back(copy);
            }
    }
    void DeleteTMEventRange(int start, int end) const override
    {
        auto gone = std::stable_partition(Events.begin(), Events.end(),
                                          [&](ChordEvent* e) { return e->Time < start || e->Time >= end; });
        for (auto it = gone; it != Events.end(); ++it)
            delete *it;
        Events.erase(gone, Events.end());
    }
    void PasteTMEvents(TMEventVector& events, int start, int end) const override
    {
        for (TMEvent* e : events)
            if (int64_t(e->Time) + start < end) {
                auto* copy = new ChordEvent(*static_cast<ChordEvent*>(e));
                copy->Time += start;
                Events.push_back(copy);
            }
    }
    void DeleteTMEvent(const TMEvent*) const override { ++DeleteCalls; }
};

struct Note {
    int Time, Duration, Pitch;
    bool operator==(const Note& o) const
    {
        return std::tie(Time, Duration, Pitch) == std::tie(o.Time, o.Duration, o.Pitch);
    }
    bool operator<(const Note& o) const
    {
        return std::tie(Time, Duration, Pitch) < std::tie(o.Time, o.Duration, o.Pitch);
    }
};

inline std::ostream& operator<<(std::ostream& out, const Note& n)
{
    return out << "{" << n.Time << ", " << n.Duration << ", " << n.Pitch << "}";
}

inline Note noteOf(const TAbstrParameters& track, const TMEvent* e)
{
    QVariant pitch;
    track.GetTMEPropertyValue(e, QStringLiteral("Pitch"), pitch);
    return {e->Time, e->Duration, pitch.toInt()};
}

inline std::vector<Note> notesOf(const TAbstrParameters& track)
{
    std::vector<Note> notes;
    std::unique_ptr<TMEIterator> it(track.GetTMEventEnumerator());
    for (TMEvent* e = it->First(); e; e = it->Next())
        notes.push_back(noteOf(track, e));
    return notes;
}

class RecordingEngine : public FakeCompositionEngine {
public:
    struct Run {
        std::vector<TAbstrParameters*> Objects;
        int Start, End;
        bool RealTime;
    };
    std::vector<Run> Runs;
    int Stops = 0;
    TAbstrMusicObject* Composing = nullptr;

    void ComposeSelected(std::vector<TAbstrParameters*>& objects, int start, int end, bool realTime) override
    {
        Runs.push_back({objects, start, end, realTime});
    }
    void Stop() override
    {
        ++Stops;
        Composing = nullptr;
    }
    bool IsComposing(TAbstrMusicObject* object) override { return object && object == Composing; }
};

class RecordingController : public FakeIOController {
public:
    std::vector<TAbstrMusicObject*> StoppedIfPlaying;
    void StopIfPlaying(TAbstrMusicObject* root) override { StoppedIfPlaying.push_back(root); }
};

class RecordingFilter : public TAbstrEventFilter {
public:
    int Asked = 0;
    std::vector<TAbstrParameters*> Prepared;
    void Reserved() override {}
    bool IsEnabled() override
    {
        ++Asked;
        return true;
    }
    void PrepareTrack(TAbstrParameters* track) override { Prepared.push_back(track); }
};

// Makes the holders of the clipboard's kind, as the real factory does.
class EditorFactory : public FakeFactory {
public:
    std::vector<int> Made;  // type ids asked for
    TAbstrParameters* CreateParameters(int uniqueID, TAbstrMusicObject* owner) override
    {
        Made.push_back(uniqueID);
        if (owner)
            return nullptr;
        if (uniqueID == kvtrack::kTrackTypeID)
            return new TTrackParms(this, kvtrack::kTrackTypeID, kvtrack::kTrackFlags);
        if (uniqueID == kChordTypeID)
            return new ChordTrack(this);
        return nullptr;
    }
};

struct EditorWorld {
    RecordingEngine Engine;
    RecordingController Controller;
    TKVUndoBuffer Undo;
    EditorFactory Factory;

    EditorWorld()
    {
        Engine.RegisterBuiltInVariables();
        Factory.Engine = &Engine;
        Factory.AudioController = &Controller;
        Factory.UndoBuffer = &Undo;
    }
};

inline EditorWorld& World()
{
    static EditorWorld world;
    return world;
}

// The module's operations by index, made with the world's services.
inline TAbstrEditor* Operation(int index)
{
    return KVCreateEditObject(&World().Undo, &World().Factory, index);
}

enum { opUndo = 0, opCopy = 3, opCut = 4, opPaste = 5, opAlgoPaste = 6 };

inline TTrackParms* NewNoteTrack()
{
    auto* track = new TTrackParms(&World().Factory, kvtrack::kTrackTypeID, kvtrack::kTrackFlags);
    return track;
}

inline void AddNote(TAbstrParameters& track, int time, int duration, int pitch)
{
    TMEvent* note = track.NewTMEvent(time, duration);
    track.SetTMEPropertyValue(note, QStringLiteral("Pitch"), pitch);
}

// A composition: a container root holding a composition-like object, a
// container ("Group") with two note tracks and a chord track, and two more
// note tracks at the top level. Every node is a leaf but the root and the
// group.
struct Composition {
    ChordTrack Settings{&World().Factory, kCompositionTypeID, obfComposition | obfContainer};
    std::unique_ptr<TTrackParms> GroupNotes1{NewNoteTrack()}, GroupNotes2{NewNoteTrack()};
    ChordTrack GroupChords{&World().Factory};
    std::unique_ptr<TTrackParms> Track1{NewNoteTrack()}, Track2{NewNoteTrack()};
    FakeMusicObject Root{&Settings}, Group, NodeGroupNotes1{GroupNotes1.get()},
        NodeGroupNotes2{GroupNotes2.get()}, NodeGroupChords{&GroupChords}, Node1{Track1.get()},
        Node2{Track2.get()};

    Composition()
    {
        for (FakeMusicObject* leaf : {&NodeGroupNotes1, &NodeGroupNotes2, &NodeGroupChords, &Node1, &Node2})
            leaf->Container = false;
        Root.Adopt(Group);
        Group.Adopt(NodeGroupNotes1);
        Group.Adopt(NodeGroupChords);
        Group.Adopt(NodeGroupNotes2);
        Root.Adopt(Node1);
        Root.Adopt(Node2);
        const std::pair<TAbstrParameters*, FakeMusicObject*> owned[] = {
            {&Settings, &Root},          {GroupNotes1.get(), &NodeGroupNotes1}, {GroupNotes2.get(), &NodeGroupNotes2},
            {&GroupChords, &NodeGroupChords}, {Track1.get(), &Node1},          {Track2.get(), &Node2}};
        for (const auto& [parms, node] : owned)
            parms->SetOwner(node);
    }
    ~Composition() { World().Undo.ClearFor(&Root); }
};

// Records what the operations show; installed for every test.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Previous = kvSetMessageSink(&Sink);
        World().Controller.StoppedIfPlaying.clear();
        World().Engine.Runs.clear();
    }
    void TearDown() override { kvSetMessageSink(Previous); }

    KVRecordingSink Sink;
    KVMessageSink* Previous = nullptr;
};

}  // namespace editortest
