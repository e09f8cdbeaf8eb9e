#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "fakefactory.h"
#include "fakemusicobject.h"
#include "kvparameters.h"
#include "kvpreset.h"
#include "kvundo.h"

namespace {

// A track whose events are plain records with a pitch after the times, so a
// copy freed as a bare TMEvent would be caught by the sanitizers.
struct NoteEvent : TMEvent {
    int Pitch = 0;
};

class EventHolder : public TKVParameters {
public:
    EventHolder() : TKVParameters(nullptr, 0x4B415254, 0x8) {}
    ~EventHolder() override
    {
        for (NoteEvent* e : Events)
            delete e;
    }
    std::vector<NoteEvent*> Events;

    void Add(int time, int pitch)
    {
        auto* e = new NoteEvent;
        e->Time = time;
        e->Duration = 10;
        e->Pitch = pitch;
        Events.push_back(e);
    }
    std::vector<int> Pitches() const
    {
        std::vector<NoteEvent*> sorted = Events;
        std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->Time < b->Time; });
        std::vector<int> out;
        for (NoteEvent* e : sorted)
            out.push_back(e->Pitch);
        return out;
    }
    void CopyTMEventRange(TMEventVector& out, int start, int end) const override
    {
        for (NoteEvent* e : Events)
            if (e->Time >= start && e->Time < end)
                out.push_back(new NoteEvent(*e));
    }
    void DeleteTMEventRange(int start, int end) const override
    {
        auto& events = const_cast<std::vector<NoteEvent*>&>(Events);
        auto gone = std::stable_partition(events.begin(), events.end(),
                                          [&](NoteEvent* e) { return e->Time < start || e->Time >= end; });
        for (auto it = gone; it != events.end(); ++it)
            delete *it;
        events.erase(gone, events.end());
    }
    void PasteTMEvents(TMEventVector& events, int, int) const override
    {
        for (TMEvent* e : events)
            const_cast<std::vector<NoteEvent*>&>(Events).push_back(new NoteEvent(*static_cast<NoteEvent*>(e)));
    }
};

// A composition: a root with two tracks.
struct Composition {
    EventHolder trackA, trackB;
    FakeMusicObject root, nodeA{&trackA}, nodeB{&trackB};
    Composition()
    {
        root.Adopt(nodeA);
        root.Adopt(nodeB);
    }
};

}  // namespace

TEST(UndoBuffer, KeepsTheNewestFiveRecordsOfAComposition)
{
    TKVUndoBuffer undo;
    Composition c;
    c.trackA.Add(0, 1);
    for (int i = 2; i <= 7; ++i) {  // six records, each before the pitch changes to i
        undo.AddUndo("Compose", &c.root, 0, 100);
        c.trackA.DeleteTMEventRange(0, 100);
        c.trackA.Add(0, i);
    }
    for (int expected = 6; expected >= 2; --expected) {
        ASSERT_TRUE(undo.CanUndo(&c.nodeA));
        EXPECT_EQ(undo.Undo(&c.nodeB), 1);
        EXPECT_EQ(c.trackA.Pitches(), std::vector<int>{expected});
    }
    EXPECT_FALSE(undo.CanUndo(&c.root));
    EXPECT_EQ(undo.Undo(&c.root), 0) << "the oldest record was dropped";
    EXPECT_EQ(c.trackA.Pitches(), std::vector<int>{2});
    EXPECT_FALSE(undo.CanRedo(&c.root));
}

TEST(UndoBuffer, CompositionsCountTheirRecordsApart)
{
    TKVUndoBuffer undo;
    Composition one, two;
    one.trackA.Add(0, 10);
    two.trackA.Add(0, 20);
    undo.AddUndo("Edit", &one.root, 0, 100);
    for (int i = 0; i < 5; ++i)
        undo.AddUndo("Edit", &two.root, 0, 100);
    one.trackA.Add(50, 11);
    EXPECT_EQ(undo.Undo(&one.root), 1) << "five records of another composition must not push this one out";
    EXPECT_EQ(one.trackA.Pitches(), std::vector<int>{10});

    undo.ClearFor(&two.nodeB);
    EXPECT_FALSE(undo.CanUndo(&two.root));
}

TEST(UndoBuffer, RecordsOnlyTheGivenSubtreeAndRange)
{
    TKVUndoBuffer undo;
    Composition c;
    c.trackA.Add(0, 1);
    c.trackA.Add(200, 2);
    c.trackB.Add(0, 5);
    undo.AddUndo("Compose", &c.nodeA, 0, 100);

    c.trackA.DeleteTMEventRange(0, 1000);
    c.trackA.Add(0, 9);
    c.trackA.Add(200, 8);
    c.trackB.DeleteTMEventRange(0, 1000);
    c.trackB.Add(0, 7);

    EXPECT_EQ(undo.Undo(&c.root), 1);
    EXPECT_EQ(c.trackA.Pitches(), (std::vector<int>{1, 8})) << "outside the range stays as it is now";
    EXPECT_EQ(c.trackB.Pitches(), std::vector<int>{7}) << "another track was not recorded";
}

// What the buffer records is about to change, and what Undo puts back has
// changed: either tells the composition's root, which marks it unsaved.
TEST(UndoBuffer, RecordingAndUndoingTellTheRootItsContentsChanged)
{
    TKVUndoBuffer undo;
    Composition c;
    undo.AddUndo("Edit", &c.nodeB, 0, 100);
    EXPECT_EQ(c.root.CountSignals(TAMOCodes::amoContentsChanged), 1);
    EXPECT_EQ(c.nodeB.CountSignals(TAMOCodes::amoContentsChanged), 0) << "the root, not the edited node";
    EXPECT_EQ(undo.Undo(&c.nodeA), 1);
    EXPECT_EQ(c.root.CountSignals(TAMOCodes::amoContentsChanged), 2);
    EXPECT_EQ(undo.Undo(&c.root), 0);
    EXPECT_EQ(c.root.CountSignals(TAMOCodes::amoContentsChanged), 2) << "nothing to undo changes nothing";
}

namespace {

// A kind that hands out no copies of its events, as the algorithms do: its
// state block holds them (a count, then each time and duration).
class BlockHolder : public TKVParameters {
public:
    BlockHolder() : TKVParameters(nullptr, 0x4B4C4F43, 0) {}
    std::vector<std::pair<int, int>> Spans;
    bool WritesBlock = true;

    int SaveToStream(unsigned char** buffer, int) const override
    {
        if (!WritesBlock)
            return 0;
        std::vector<int32_t> words{int32_t(Spans.size())};
        for (const auto& [time, duration] : Spans) {
            words.push_back(time);
            words.push_back(duration);
        }
        const int size = int(words.size() * sizeof(int32_t));
        *buffer = new unsigned char[size_t(size)];
        std::memcpy(*buffer, words.data(), size_t(size));
        return size;
    }
    void LoadFromStream(unsigned char* buffer, int size) override
    {
        std::vector<int32_t> words(size_t(size) / sizeof(int32_t));
        std::memcpy(words.data(), buffer, words.size() * sizeof(int32_t));
        Spans.clear();
        for (size_t i = 1; i + 1 < words.size(); i += 2)
            Spans.emplace_back(words[i], words[i + 1]);
    }
};

}  // namespace

// An edit of one object's own events (a drag on its row) records that
// object alone: the tracks under it are neither copied nor restored.
TEST(UndoBuffer, AnObjectsRecordKeepsItsOwnEventsAlone)
{
    TKVUndoBuffer undo;
    EventHolder groupEvents, trackEvents;
    FakeMusicObject root, group{&groupEvents}, track{&trackEvents};
    root.Adopt(group);
    group.Adopt(track);
    groupEvents.Add(0, 1);
    trackEvents.Add(0, 5);
    EXPECT_EQ(undo.AddObjectUndo("Edit", &group), 1);
    EXPECT_EQ(root.CountSignals(TAMOCodes::amoContentsChanged), 1);

    groupEvents.DeleteTMEventRange(0, 1000);
    groupEvents.Add(480, 2);
    trackEvents.Add(100, 6);
    ASSERT_TRUE(undo.CanUndo(&track));
    EXPECT_EQ(undo.Undo(&root), 1);
    EXPECT_EQ(groupEvents.Pitches(), std::vector<int>{1});
    EXPECT_EQ(trackEvents.Pitches(), (std::vector<int>{5, 6})) << "the track under it was not recorded";
}

// A kind whose events the buffer cannot copy is kept by its state block and
// given it back; one that writes no block either makes no record, so Undo
// is not offered for an edit it could not take back.
TEST(UndoBuffer, AnObjectThatCopiesNoEventsIsKeptByItsBlock)
{
    TKVUndoBuffer undo;
    BlockHolder algo;
    FakeMusicObject root, node{&algo};
    root.Adopt(node);
    algo.Spans = {{0, 960}, {960, 960}};
    EXPECT_EQ(undo.AddObjectUndo("Edit", &node), 1);
    algo.Spans = {{0, 120}, {1920, 960}};
    EXPECT_EQ(undo.Undo(&node), 1);
    EXPECT_EQ(algo.Spans, (std::vector<std::pair<int, int>>{{0, 960}, {960, 960}}));

    algo.WritesBlock = false;
    EXPECT_EQ(undo.AddObjectUndo("Edit", &node), 0);
    EXPECT_FALSE(undo.CanUndo(&root));
    EXPECT_EQ(root.CountSignals(TAMOCodes::amoContentsChanged), 2) << "one record and one Undo";
    EXPECT_EQ(undo.AddObjectUndo("Edit", &root), 0) << "an object without parameters";
}

// An editor's change to an object that a record holds (a drag's) becomes a
// step of its own: the first Undo takes back the change alone, the next one
// the drag. A change to an object no record holds makes none.
TEST(UndoBuffer, AnEditorsChangeAfterARecordOfItsObjectIsAStepOfItsOwn)
{
    TKVUndoBuffer undo;
    BlockHolder algo, other;
    FakeMusicObject root, node{&algo}, otherNode{&other};
    root.Adopt(node);
    root.Adopt(otherNode);
    using Spans = std::vector<std::pair<int, int>>;
    const auto block = [](const TAbstrParameters& p) {
        unsigned char* bytes = nullptr;
        const int size = p.SaveToStream(&bytes, 0);
        QByteArray b(reinterpret_cast<const char*>(bytes), size);
        delete[] bytes;
        return b;
    };
    algo.Spans = {{0, 960}};
    EXPECT_EQ(undo.AddEditUndo("Edit", &node, block(algo), 0), 0) << "no record holds it";
    EXPECT_FALSE(undo.CanUndo(&root));

    EXPECT_EQ(undo.AddObjectUndo("Edit", &node), 1);  // the drag's record
    algo.Spans = {{960, 960}};
    const QByteArray dragged = block(algo);
    algo.Spans = {{960, 960}, {1920, 120}};  // the editor's change
    EXPECT_EQ(undo.AddEditUndo("Edit", &node, dragged, 0), 1);
    EXPECT_EQ(undo.AddEditUndo("Edit", &otherNode, block(other), 0), 0) << "no record holds the other";
    EXPECT_EQ(undo.AddEditUndo("Edit", &node, QByteArray(), 0), 0) << "no block of before";

    EXPECT_EQ(undo.Undo(&root), 1);
    EXPECT_EQ(algo.Spans, (Spans{{960, 960}})) << "the change alone taken back";
    EXPECT_EQ(undo.Undo(&root), 1);
    EXPECT_EQ(algo.Spans, (Spans{{0, 960}})) << "then the drag";
    EXPECT_FALSE(undo.CanUndo(&root));
}

// An editor left open records its changes one after another as one step,
// until something else is recorded: then its next change is a step again.
TEST(UndoBuffer, AnOpenEditorsChangesOneAfterAnotherAreOneStep)
{
    TKVUndoBuffer undo;
    BlockHolder algo;
    FakeMusicObject root, node{&algo};
    root.Adopt(node);
    using Spans = std::vector<std::pair<int, int>>;
    const auto block = [&algo] {
        unsigned char* bytes = nullptr;
        const int size = algo.SaveToStream(&bytes, 0);
        QByteArray b(reinterpret_cast<const char*>(bytes), size);
        delete[] bytes;
        return b;
    };
    const quint64 editor = 7;  // the editor session's number
    algo.Spans = {{0, 960}};
    ASSERT_EQ(undo.AddObjectUndo("Edit", &node), 1);  // a drag's
    algo.Spans = {{960, 960}};
    for (int length : {480, 240, 120}) {
        const QByteArray before = block();
        algo.Spans = {{960, length}};
        EXPECT_EQ(undo.AddEditUndo("Edit", &node, before, editor), 1);
    }
    ASSERT_EQ(undo.AddObjectUndo("Edit", &node), 1);  // another drag
    algo.Spans = {{1920, 120}};
    const QByteArray before = block();
    algo.Spans = {{1920, 60}};
    EXPECT_EQ(undo.AddEditUndo("Edit", &node, before, editor), 1);

    EXPECT_EQ(undo.Undo(&root), 1);
    EXPECT_EQ(algo.Spans, (Spans{{1920, 120}})) << "the change after the second drag";
    EXPECT_EQ(undo.Undo(&root), 1);
    EXPECT_EQ(algo.Spans, (Spans{{960, 120}})) << "the second drag";
    EXPECT_EQ(undo.Undo(&root), 1);
    EXPECT_EQ(algo.Spans, (Spans{{960, 960}})) << "the three changes in one step";
    EXPECT_EQ(undo.Undo(&root), 1);
    EXPECT_EQ(algo.Spans, (Spans{{0, 960}})) << "the first drag";
    EXPECT_FALSE(undo.CanUndo(&root));
}

// A run's record lists every object under the composition but keeps
// nothing of a kind that hands out no copies of its events (an algorithm),
// nor of a track with no event in the range: taking it back leaves them as
// they are, so it does not hold them, and an editor's changes to them add
// no steps that would push the run's record out. A track whose events it
// copied is held.
TEST(UndoBuffer, ARunsRecordHoldsOnlyTheObjectsItWouldRestore)
{
    TKVUndoBuffer undo;
    BlockHolder algo;
    EventHolder notes, empty;
    FakeMusicObject root, algoNode{&algo}, notesNode{&notes}, emptyNode{&empty};
    root.Adopt(algoNode);
    root.Adopt(notesNode);
    root.Adopt(emptyNode);
    const auto block = [](const TAbstrParameters& p) { return kvParametersState(p); };
    const QByteArray trackBefore("a track's block");  // the fake tracks write none
    algo.Spans = {{0, 960}};
    notes.Add(0, 60);
    ASSERT_EQ(undo.AddUndo("Compose", &root, 0, INT_MAX), 1);
    notes.DeleteTMEventRange(0, INT_MAX);
    notes.Add(0, 64);  // the run's result

    for (quint64 session = 1; session <= quint64(TKVUndoBuffer::MaxRecordsPerComposition) + 1; ++session) {
        const QByteArray before = block(algo);
        algo.Spans = {{0, 960 - int(session) * 60}};
        EXPECT_EQ(undo.AddEditUndo("Edit", &algoNode, before, session), 0) << "an algorithm, session " << session;
        EXPECT_EQ(undo.AddEditUndo("Edit", &emptyNode, trackBefore, session), 0) << "a track it kept nothing of";
    }
    EXPECT_EQ(undo.Undo(&root), 1);
    EXPECT_EQ(notes.Pitches(), std::vector<int>{60}) << "the run taken back";
    EXPECT_EQ(algo.Spans, (std::vector<std::pair<int, int>>{{0, 600}})) << "the editor's changes stay";
    EXPECT_FALSE(undo.CanUndo(&root)) << "no Edit steps were added";

    ASSERT_EQ(undo.AddUndo("Compose", &root, 0, INT_MAX), 1);
    EXPECT_EQ(undo.AddEditUndo("Edit", &notesNode, trackBefore, 1), 1) << "a track whose events it copied";
}

namespace {
class RecordingFactory : public FakeFactory {
public:
    QStringList Names;
    void* Last = nullptr;
    void RegisterService(const QString& name, void* service) override
    {
        Names << name;
        Last = service;
    }
};
}  // namespace

extern "C" TAbstrUndoBuffer* KV_GetUndoBuffer(TAbstrFactory* factory);

TEST(UndoBuffer, GetterBuildsOneBufferAndRegistersIt)
{
    RecordingFactory factory;
    TAbstrUndoBuffer* first = KV_GetUndoBuffer(&factory);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(factory.Names, QStringList{"UndoBuffer"});
    EXPECT_EQ(factory.Last, static_cast<void*>(first));
    EXPECT_EQ(KV_GetUndoBuffer(nullptr), first);
    EXPECT_EQ(factory.Names.size(), 1) << "later calls ignore their argument";
}
