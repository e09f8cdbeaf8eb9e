// The module's operations by index, their names, shortcuts, glyphs and
// enabling, and Copy, Cut, Paste and Undo on a composition of real note
// tracks and a chord kind: what the clipboard holds, where a paste lands,
// what one undo puts back, and that an edit stops its composition's playback.
#include <QLibrary>
#include <QPixmap>
#include <gtest/gtest.h>

#include "editorworld.h"
#include "kvmodules.h"
#include "kvtestpaths.h"
#include "qtenvironment.h"

using namespace editortest;

namespace {

// The operations and the clipboard go before the application does, as when
// the module is unloaded while the program still runs.
class ReleaseOperations : public ::testing::Environment {
public:
    // gtest tears environments down in the reverse order of their registration, so this release
    // runs before the Qt environment registered just above it is torn down.
    void TearDown() override { KVReleaseEditObjects(); }
};

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_kveditor"));
::testing::Environment* const releaseOperations =
    ::testing::AddGlobalTestEnvironment(new ReleaseOperations);

using EditOperations = EditorTest;

TEST_F(EditOperations, TheTableOfOperations)
{
    FakeMusicObject object;
    // One row per index: the expected name, the shortcut text (empty for none, which yields an
    // empty QKeySequence) and what GetGlyph must return.
    struct Case {
        int Index;
        const char* Name;
        const char* ShortCut;
        int Glyph;
    } cases[] = {
        {0, "Undo", "Ctrl+Z", 1},  {1, "-", "", 0},          {2, "-", "", 0},
        {3, "Copy", "Ctrl+C", 1},  {4, "Cut", "Ctrl+X", 1},  {5, "Paste", "Ctrl+V", 1},
        {6, "AlgoPaste", "Ctrl+B", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Index);
        TAbstrEditor* op = Operation(c.Index);
        ASSERT_NE(op, nullptr);
        // A second call with the same index must return the same pointer, not a new object.
        EXPECT_EQ(Operation(c.Index), op) << "one object per index";
        EXPECT_EQ(op->GetName(), QLatin1String(c.Name));
        EXPECT_EQ(op->GetShortCut(), QKeySequence(QLatin1String(c.ShortCut)));
        QPixmap glyph;
        EXPECT_EQ(op->GetGlyph(&glyph), c.Glyph);
    }
    // Indices 1 and 2 share the name "-" yet must still be two separate objects.
    EXPECT_NE(Operation(1), Operation(2));
    // Only indices 0 to 6 exist; any index outside that range gives null.
    EXPECT_EQ(Operation(7), nullptr);
    EXPECT_EQ(Operation(-1), nullptr);
    // The separator is never enabled, and running it returns 0 even with a null filter.
    EXPECT_FALSE(Operation(1)->IsEnabled(&object));
    EXPECT_EQ(Operation(1)->Execute(nullptr, &object, 0, 960), 0);
}

// The module as the factory loads it: the export, and glyphs from its own
// resources.
TEST_F(EditOperations, TheModuleHandsOutItsOperationsWithTheirGlyphs)
{
    QLibrary module(QStringLiteral(KV_BIN_DIR "/Editors/KVEditor.so"));
    ASSERT_TRUE(module.load()) << module.errorString().toStdString();
    // resolve gives null when the library lacks the export, which the next line checks.
    auto create = reinterpret_cast<TKVCreateEditObject>(module.resolve("CreateEditObject"));
    ASSERT_NE(create, nullptr);
    TAbstrEditor* undo = create(&World().Undo, &World().Factory, 0);
    ASSERT_NE(undo, nullptr);
    // The export must behave like Operation: the same index returns the same object, and index 7
    // returns null.
    EXPECT_EQ(create(&World().Undo, &World().Factory, 0), undo);
    EXPECT_EQ(create(&World().Undo, &World().Factory, 7), nullptr);
    EXPECT_NE(create(&World().Undo, &World().Factory, 1), create(&World().Undo, &World().Factory, 2));
    // These are the indices whose table row expects GetGlyph to return 1.
    for (int i : {0, 3, 4, 5, 6}) {
        QPixmap glyph;
        EXPECT_EQ(create(&World().Undo, &World().Factory, i)->GetGlyph(&glyph), 1);
        EXPECT_EQ(glyph.size(), QSize(16, 16)) << i;
        // The corner pixel keeps its silver in the returned pixmap.
        EXPECT_EQ(glyph.toImage().pixelColor(0, 0), QColor(192, 192, 192)) << "silver is transparent";
    }
    module.unload();
}

TEST_F(EditOperations, EnablingFollowsTheObjectTheUndoBufferAndTheClipboard)
{
    Composition c;
    // One note at 0, 240 long, pitch 60, so the range 0..960 on Track1 holds something to copy or
    // cut.
    AddNote(*c.Track1, 0, 240, 60);
    // A fresh undo buffer holds no step, so Undo is disabled even for the composition's root.
    EXPECT_FALSE(Operation(opUndo)->IsEnabled(&c.Root));
    EXPECT_FALSE(Operation(opUndo)->IsEnabled(nullptr));
    EXPECT_FALSE(Operation(opCopy)->IsEnabled(nullptr));
    EXPECT_TRUE(Operation(opCopy)->IsEnabled(&c.Root));
    EXPECT_TRUE(Operation(opCut)->IsEnabled(&c.Root));

    ASSERT_EQ(Operation(opCopy)->Execute(nullptr, &c.Node1, 0, 960), 1);
    // Once the clipboard holds something, Paste is enabled even when no object is given.
    EXPECT_TRUE(Operation(opPaste)->IsEnabled(nullptr)) << "whatever the object";
    EXPECT_TRUE(Operation(opAlgoPaste)->IsEnabled(nullptr));

    EXPECT_EQ(Operation(opCut)->Execute(nullptr, &c.Node1, 0, 960), 1);
    // The cut recorded one step, so Undo is enabled from any node of the same composition.
    EXPECT_TRUE(Operation(opUndo)->IsEnabled(&c.Node2)) << "any object of the composition";
    EXPECT_EQ(Operation(opUndo)->Execute(nullptr, &c.Node2, 0, 0), 1);
    // That single undo emptied the buffer again; Execute below still returns 1.
    EXPECT_FALSE(Operation(opUndo)->IsEnabled(&c.Root));
    EXPECT_EQ(Operation(opUndo)->Execute(nullptr, &c.Root, 0, 0), 1) << "run anyway, it changes nothing";
}

TEST_F(EditOperations, CopyOfAnEmptyRangeEmptiesTheClipboard)
{
    Composition c;
    AddNote(*c.Track1, 100, 240, 60);
    ASSERT_EQ(Operation(opCopy)->Execute(nullptr, &c.Node1, 0, 960), 1);
    ASSERT_TRUE(Operation(opPaste)->IsEnabled(&c.Root));

    // The range 960..1920 holds no note, yet the copy reports 1 and replaces the clipboard with
    // nothing.
    EXPECT_EQ(Operation(opCopy)->Execute(nullptr, &c.Node1, 960, 1920), 1);
    EXPECT_FALSE(Operation(opPaste)->IsEnabled(&c.Root));
    EXPECT_FALSE(Operation(opAlgoPaste)->IsEnabled(&c.Root));
    // Pasting from an empty clipboard reports 1, adds no note and records no undo step.
    EXPECT_EQ(Operation(opPaste)->Execute(nullptr, &c.Node2, 0, 960), 1);
    EXPECT_TRUE(notesOf(*c.Track2).empty());
    EXPECT_FALSE(Operation(opUndo)->IsEnabled(&c.Root)) << "an empty paste records nothing";
}

TEST_F(EditOperations, CopyOfAContainerBeepsAndKeepsTheClipboard)
{
    Composition c;
    AddNote(*c.Track1, 100, 240, 60);
    ASSERT_EQ(Operation(opCopy)->Execute(nullptr, &c.Node1, 0, 960), 1);
    // Group is a container: copying it returns 0, beeps once through Sink and leaves the earlier
    // clip in place.
    EXPECT_EQ(Operation(opCopy)->Execute(nullptr, &c.Group, 0, 960), 0);
    EXPECT_EQ(Sink.Beeps, 1);
    ASSERT_TRUE(Operation(opPaste)->IsEnabled(&c.Root));
    Operation(opPaste)->Execute(nullptr, &c.Node2, 960, 1920);
    // The clip keeps the note 100 after its range start, so pasted at 960 it lands at 960 + 100 =
    // 1060.
    EXPECT_EQ(notesOf(*c.Track2), (std::vector<Note>{{1060, 240, 60}}));
}

// Times in the clipboard are relative to the copied range: pasted at 1920
// they land 1920 later than that range's start, and only inside the range
// pasted over. Only the note tracks under the group get notes.
TEST_F(EditOperations, ANoteClipFillsOnlyTheNoteTracksOfAContainer)
{
    Composition c;
    AddNote(*c.Track1, 960, 240, 60);
    AddNote(*c.Track1, 1200, 480, 64);
    // A note starting exactly at the range end, 1920, is not copied.
    AddNote(*c.Track1, 1920, 240, 67);  // outside the copied range
    // The group's chord track gets one chord here, to show that a note paste leaves it alone.
    c.GroupChords.Add(0, 5);
    RecordingFilter filter;
    ASSERT_EQ(Operation(opCopy)->Execute(&filter, &c.Node1, 960, 1920), 1);
    EXPECT_EQ(filter.Asked, 1);

    ASSERT_EQ(Operation(opPaste)->Execute(&filter, &c.Group, 1920, 2400), 1);
    // The clip's offsets 0 and 240 land at 1920 and 2160. The second note is kept although it ends
    // at 2640, past 2400, because its start lies inside the range.
    const std::vector<Note> pasted{{1920, 240, 60}, {2160, 480, 64}};
    EXPECT_EQ(notesOf(*c.GroupNotes1), pasted);
    EXPECT_EQ(notesOf(*c.GroupNotes2), pasted);
    EXPECT_EQ(c.GroupChords.Chords(), (std::vector<std::pair<int, int>>{{0, 5}}));
    EXPECT_TRUE(notesOf(*c.Track2).empty());
    // The filter must see both note tracks of the group, in this order, and no other track.
    EXPECT_EQ(filter.Prepared, (std::vector<TAbstrParameters*>{c.GroupNotes1.get(), c.GroupNotes2.get()}));
    // The edit stops the playback of the composition the group belongs to, reported once for Root.
    EXPECT_EQ(World().Controller.StoppedIfPlaying, std::vector<TAbstrMusicObject*>{&c.Root});

    // The clipboard stays; past the range's end nothing is pasted.
    ASSERT_EQ(Operation(opPaste)->Execute(nullptr, &c.Node2, 0, 240), 1);
    // Pasting into 0..240, the offset-0 note lands, while offset 240 falls on the range end and is
    // dropped.
    EXPECT_EQ(notesOf(*c.Track2), (std::vector<Note>{{0, 240, 60}}));

    // Each paste is its own undo step, undone newest first: first Track2, then the group's tracks.
    EXPECT_EQ(Operation(opUndo)->Execute(nullptr, &c.Root, 0, 0), 1);
    EXPECT_TRUE(notesOf(*c.Track2).empty());
    EXPECT_EQ(Operation(opUndo)->Execute(nullptr, &c.Root, 0, 0), 1);
    EXPECT_TRUE(notesOf(*c.GroupNotes1).empty());
    EXPECT_TRUE(notesOf(*c.GroupNotes2).empty());
}

// A copy of another kind replaces the holder; the copies are freed without
// the holder's help.
TEST_F(EditOperations, AChordClipFillsOnlyChordTracks)
{
    Composition c;
    AddNote(*c.Track1, 0, 240, 60);
    // The clipboard first holds notes, so the chord copy below has to replace a holder of another
    // kind.
    ASSERT_EQ(Operation(opCopy)->Execute(nullptr, &c.Node1, 0, 960), 1);
    ChordTrack source(&World().Factory);
    FakeMusicObject sourceNode(&source);
    // A non-container node, so copying it is allowed instead of beeping.
    sourceNode.Container = false;
    source.Add(0, 2);
    source.Add(480, 7);
    // Clearing Made lets the next check see only what this one copy asks the factory to create.
    World().Factory.Made.clear();
    ASSERT_EQ(Operation(opCopy)->Execute(nullptr, &sourceNode, 0, 960), 1);
    EXPECT_EQ(World().Factory.Made, std::vector<int>{kChordTypeID});

    ASSERT_EQ(Operation(opPaste)->Execute(nullptr, &c.Root, 960, 1920), 1);
    // The chords at 0 and 480 move by the paste start, to 960 and 1440. Of the whole composition,
    // only the chord track receives them.
    EXPECT_EQ(c.GroupChords.Chords(), (std::vector<std::pair<int, int>>{{960, 2}, {1440, 7}}));
    EXPECT_EQ(notesOf(*c.GroupNotes1), std::vector<Note>{});
    EXPECT_EQ(notesOf(*c.Track1), (std::vector<Note>{{0, 240, 60}}));
    EXPECT_EQ(source.Chords(), (std::vector<std::pair<int, int>>{{0, 2}, {480, 7}}));

    // Copying the same kind again keeps the holder.
    World().Factory.Made.clear();
    // Copying the same kind again must not ask the factory for a new holder, and it leaves the
    // source's DeleteCalls at 0.
    ASSERT_EQ(Operation(opCopy)->Execute(nullptr, &sourceNode, 480, 960), 1);
    EXPECT_TRUE(World().Factory.Made.empty());
    EXPECT_EQ(source.DeleteCalls, 0);
}

TEST_F(EditOperations, AKindTheFactoryCannotMakeLeavesTheClipboardEmpty)
{
    // A chord track reporting kRefusedTypeID, the kind this test names as one the factory cannot
    // make.
    ChordTrack odd(&World().Factory, kRefusedTypeID, 0);
    FakeMusicObject node(&odd);
    node.Container = false;
    odd.Add(0, 1);
    // The copy still reports 1, but the clipboard ends up empty, so Paste stays disabled.
    EXPECT_EQ(Operation(opCopy)->Execute(nullptr, &node, 0, 960), 1);
    EXPECT_FALSE(Operation(opPaste)->IsEnabled(&node));
    EXPECT_EQ(odd.DeleteCalls, 0);
}

TEST_F(EditOperations, CutEmptiesTheRangeEverywhereAndOneUndoPutsItBack)
{
    Composition c;
    for (TTrackParms* t : {c.GroupNotes1.get(), c.GroupNotes2.get(), c.Track1.get(), c.Track2.get()}) {
        AddNote(*t, 0, 240, 60);
        AddNote(*t, 960, 240, 62);
        AddNote(*t, 1920, 240, 64);
    }
    c.GroupChords.Add(960, 3);
    c.GroupChords.Add(2000, 4);
    const std::vector<Note> before{{0, 240, 60}, {960, 240, 62}, {1920, 240, 64}};
    RecordingFilter filter;

    // Cutting 480..1920 on Root removes only the items starting inside the range: the notes at 960
    // and the chord at 960. The notes at 0 and 1920 and the chord at 2000 stay.
    ASSERT_EQ(Operation(opCut)->Execute(&filter, &c.Root, 480, 1920), 1);
    const std::vector<Note> cut{{0, 240, 60}, {1920, 240, 64}};
    for (TTrackParms* t : {c.GroupNotes1.get(), c.GroupNotes2.get(), c.Track1.get(), c.Track2.get()})
        EXPECT_EQ(notesOf(*t), cut);
    EXPECT_EQ(c.GroupChords.Chords(), (std::vector<std::pair<int, int>>{{2000, 4}}));
    EXPECT_EQ(filter.Prepared.size(), 4u);
    EXPECT_EQ(World().Controller.StoppedIfPlaying, std::vector<TAbstrMusicObject*>{&c.Root});
    // Unlike the copy earlier, the cut never asks the filter; it only prepares tracks, four times
    // here.
    EXPECT_EQ(filter.Asked, 0);

    ASSERT_TRUE(Operation(opUndo)->IsEnabled(&c.Root));
    World().Controller.StoppedIfPlaying.clear();
    // The undo runs from Node1, still stops Root, and restores every track in one step.
    EXPECT_EQ(Operation(opUndo)->Execute(nullptr, &c.Node1, 0, 0), 1);
    EXPECT_EQ(World().Controller.StoppedIfPlaying, std::vector<TAbstrMusicObject*>{&c.Root});
    for (TTrackParms* t : {c.GroupNotes1.get(), c.GroupNotes2.get(), c.Track1.get(), c.Track2.get()})
        EXPECT_EQ(notesOf(*t), before);
    EXPECT_EQ(c.GroupChords.Chords(), (std::vector<std::pair<int, int>>{{960, 3}, {2000, 4}}));
    EXPECT_FALSE(Operation(opUndo)->IsEnabled(&c.Root));
}

}  // namespace
