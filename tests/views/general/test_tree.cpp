// The object tree's rows and commands, closing with the save question, and
// the module's exports loaded the way the factory loads them.
#include <QApplication>
#include <QLibrary>
#include <QTest>
#include <functional>

#include "dopanel.h"
#include "kvtestpaths.h"
#include "loopeditor.h"
#include "rgseededitor.h"
#include "typeid.h"

#include "viewfixture.h"

namespace {

// Each test builds tracks and groups under the root, opens the view and checks the tree widget's
// rows against the objects.
class Tree : public ViewFixture {
protected:
    // Children's names in order, for comparing a container's order after a command.
    std::vector<QString> Names(FakeObject* parent)
    {
        std::vector<QString> names;
        for (FakeObject* child : parent->Children)
            names.push_back(child->Name);
        return names;
    }
    // The rows must always mirror the object tree.
    void ExpectRowsMirrorTree()
    {
        // Rows must list exactly the objects CollectObjects gives, in its order, and each row's
        // parent must be the row of its object's parent; the root's row has no parent.
        std::vector<TAbstrMusicObject*> objects;
        Root->CollectObjects(objects);
        EXPECT_EQ(Probe().Rows(), objects);
        for (TAbstrMusicObject* obj : objects) {
            QTreeWidgetItem* row = Probe().Row(obj);
            ASSERT_NE(row, nullptr);
            TAbstrMusicObject* parent = obj->GetParent();
            QTreeWidgetItem* parentRow = row->parent();
            EXPECT_EQ(parent ? Probe().Row(parent) : nullptr, parentRow);
        }
    }
    // Builds a QString list from Latin-1 literals for the expected orders.
    static std::vector<QString> L(std::initializer_list<const char*> names)
    {
        std::vector<QString> out;
        for (const char* n : names)
            out.push_back(QString::fromLatin1(n));
        return out;
    }
};

// Root holds G (containing x), t and bare. The window title joins the view's name and the
// composition's name, and selecting nothing falls back to the root.
TEST_F(Tree, RowsFollowTheTreeAndPanelsTheParameters)
{
    FakeObject* g = Group(QStringLiteral("G"));
    Track(QStringLiteral("x"), g);
    Track(QStringLiteral("t"));
    Root->Add(new FakeObject(QStringLiteral("bare"), false));
    Open();
    ExpectRowsMirrorTree();
    EXPECT_EQ(Probe().PanelCount(), 3u);  // G, x, t; the root and "bare" have none
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("General-Song"));
    EXPECT_EQ(Form->GetSelectedObject(), Root);
    Form->SelectObject(g);
    EXPECT_EQ(Form->GetSelectedObject(), g);
    Form->SelectObject(nullptr);
    EXPECT_EQ(Form->GetSelectedObject(), Root);
}

// Selecting the algorithm, with properties, turns event editing on, and the note track turns it
// off. RefreshViews rebuilds the rows but keeps the selected object.
TEST_F(Tree, SelectionKeepsThroughARebuildAndDecidesEventEditing)
{
    FakeObject* algo = Track(QStringLiteral("algo"), nullptr, obfAlgorithm);
    algo->Parms->PropertyCount = 2;
    FakeObject* notes = Track(QStringLiteral("notes"), nullptr, obfNoteTrack);
    notes->Parms->PropertyCount = 2;
    Open();
    Form->SelectObject(algo);
    EXPECT_TRUE(Probe().EventEditing());
    Root->RefreshViews();
    EXPECT_EQ(Form->GetSelectedObject(), algo);
    Form->SelectObject(notes);
    EXPECT_FALSE(Probe().EventEditing());
}

// Each case builds A, B, C, G (x, y) and, when withT is set, t; it then selects one object and
// moves it once. The top level wraps: the first moved up goes last, and the last moved down goes
// first. Groups are entered and left one step at a time. The last child moving down, or the first
// child moving up, leaves the group and lands beside it; a track just below a group moving up
// joins it at the end, and one just above it moving down joins it at the head.
TEST_F(Tree, MoveUpAndDown)
{
    struct Case {
        const char* name;
        bool up;
        const char* moved;
        bool withT;  // a track t after the group
        std::vector<QString> rootChildren, groupChildren;
    } cases[] = {
        {"first track up goes to the end", true, "A", false, L({"B", "C", "G", "A"}), L({"x", "y"})},
        {"last track down goes to the head", false, "t", true, L({"t", "A", "B", "C", "G"}), L({"x", "y"})},
        {"last row of a group down leaves it", false, "y", false, L({"A", "B", "C", "G", "y"}), L({"x"})},
        {"track below a group goes into it", true, "t", true, L({"A", "B", "C", "G"}), L({"x", "y", "t"})},
        {"first child up leaves its group", true, "x", true, L({"A", "B", "C", "x", "G", "t"}), L({"y"})},
        {"tracks swap", false, "A", true, L({"B", "A", "C", "G", "t"}), L({"x", "y"})},
        {"track down into the following group", false, "C", true, L({"A", "B", "G", "t"}), L({"C", "x", "y"})},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh form and a fresh 96000-tick composition.
        RootDestroyed = 0;
        delete Form.data();
        delete Root;
        Root = FakeComposition(96000).Root;
        std::map<QString, FakeObject*> objects;
        for (const char* n : {"A", "B", "C"})
            objects[QString::fromLatin1(n)] = Track(QString::fromLatin1(n));
        FakeObject* g = Group(QStringLiteral("G"));
        objects[QStringLiteral("x")] = Track(QStringLiteral("x"), g);
        objects[QStringLiteral("y")] = Track(QStringLiteral("y"), g);
        if (c.withT)
            objects[QStringLiteral("t")] = Track(QStringLiteral("t"));
        Open();
        Form->SelectObject(objects[QString::fromLatin1(c.moved)]);
        if (c.up)
            Probe().MoveUp();
        else
            Probe().MoveDown();
        EXPECT_EQ(Names(Root), c.rootChildren) << c.name;
        EXPECT_EQ(Names(g), c.groupChildren) << c.name;
        ExpectRowsMirrorTree();
    }
}

// An object with obfFixedPosition keeps its place: A cannot move up past it, and it does not move
// down itself.
TEST_F(Tree, FixedObjectsStayPut)
{
    FakeObject* fixed = Track(QStringLiteral("tempo"), nullptr, obfFixedPosition);
    FakeObject* a = Track(QStringLiteral("A"));
    Open();
    Form->SelectObject(a);
    Probe().MoveUp();  // would pass the fixed object
    EXPECT_EQ(Names(Root), L({"tempo", "A"}));
    Form->SelectObject(fixed);
    Probe().MoveDown();
    EXPECT_EQ(Names(Root), L({"tempo", "A"}));
}

TEST_F(Tree, DeleteAsksAndCancelKeeps)
{
    // The question names the object; answer 1 cancels and answer 0 deletes. The root is not
    // deleted or even asked about, so the questions stay at the 2 asked about A.
    FakeObject* a = Track(QStringLiteral("A"));
    Track(QStringLiteral("B"));
    Open();
    int destroyed = 0;
    a->Destroyed = &destroyed;
    Form->SelectObject(a);
    Sink.Answer = 1;  // Cancel
    Probe().Delete();
    EXPECT_EQ(Sink.Questions, QStringList{QStringLiteral("Confirm DELETE A")});
    EXPECT_EQ(destroyed, 0);
    Sink.Answer = 0;  // OK
    Probe().Delete();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Names(Root), L({"B"}));
    ExpectRowsMirrorTree();
    Form->SelectObject(Root);
    Probe().Delete();  // the root is never deleted
    EXPECT_EQ(Sink.Questions.size(), 2);
}

TEST_F(Tree, CopyPutsTheCopyBeforeTheOriginalOrBeeps)
{
    // The copy goes before the original, is named "Copy of" plus the name and becomes the
    // selection. An obfSingleInstance object is not copied; the sink records one beep instead.
    FakeObject* a = Track(QStringLiteral("A"));
    FakeObject* single = Track(QStringLiteral("S"), nullptr, obfSingleInstance);
    Open();
    Form->SelectObject(a);
    Probe().Copy();
    EXPECT_EQ(Names(Root), L({"Copy of A", "A", "S"}));
    EXPECT_EQ(Form->GetSelectedObject(), Root->Children[0]);
    ExpectRowsMirrorTree();
    Form->SelectObject(single);
    Probe().Copy();
    EXPECT_EQ(Sink.Beeps, 1);
    EXPECT_EQ(Names(Root).size(), 3u);
}

// The compose worker walks the tree, so every command that changes the
// tree's shape stops a run first.
TEST_F(Tree, CommandsThatChangeTheTreeStopComposingFirst)
{
    // Engine.Stops must rise for each command, measured from just before it.
    FakeObject* a = Track(QStringLiteral("A"));
    Track(QStringLiteral("B"));
    Open();
    struct Case {
        const char* name;
        std::function<void()> command;
    } cases[] = {
        {"move up", [&] { Probe().MoveUp(); }},
        {"move down", [&] { Probe().MoveDown(); }},
        {"copy", [&] { Probe().Copy(); }},
    };
    for (const Case& c : cases) {
        Form->SelectObject(a);
        const int before = Engine.Stops;
        c.command();
        EXPECT_GT(Engine.Stops, before) << c.name;
    }
}

TEST_F(Tree, InsertComponentBeforeALeafOrIntoAContainer)
{
    FakeObject* a = Track(QStringLiteral("A"));
    FakeObject* g = Group(QStringLiteral("G"));
    Open();
    // The factory hook places the new object: appended to a container, or before a leaf in the
    // leaf's parent. So A gets it before itself, and G gets it as its only child. Both new objects
    // have parameters, raising the panels to 4. A null hook stands for a cancelled insert and
    // leaves rows and tree as they were.
    Factory.MakeComponent = [](TAbstrMusicObject* target) -> TAbstrMusicObject* {
        auto* obj = new FakeObject(QStringLiteral("new"), false, new FakeParms(obfNoteTrack));
        if (target->IsContainer())
            target->AddChild(obj, nullptr, cpLast);
        else
            target->GetParent()->AddChild(obj, target, cpBefore);
        return obj;
    };
    Form->SelectObject(a);
    Probe().Insert();
    EXPECT_EQ(Names(Root), L({"new", "A", "G"}));
    Form->SelectObject(g);
    Probe().Insert();
    EXPECT_EQ(Names(g), L({"new"}));
    ExpectRowsMirrorTree();
    EXPECT_EQ(Probe().PanelCount(), 4u);
    Factory.MakeComponent = nullptr;  // cancelled
    Probe().Insert();
    ExpectRowsMirrorTree();
}

TEST_F(Tree, RenamingTheRootRowRenamesTheCompositionAndCaption)
{
    Open();
    // Editing the root row's text renames the composition, and the window title follows.
    Probe().Row(Root)->setText(0, QStringLiteral("Opus"));
    EXPECT_EQ(Root->Name, QStringLiteral("Opus"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("General-Opus"));
}

class Closing : public ViewFixture {};

TEST_F(Closing, TheSaveQuestion)
{
    // The answer indexes the three buttons, and −1 is a dismissed question.
    struct Case {
        const char* name;
        bool changed;
        int answer;  // index of "Cancel Close", "Save", "&Close"
        bool saveGoesThrough;
        bool closes;
        int savesAs;
    } cases[] = {
        {"unchanged: no question", false, -1, true, true, 0},
        {"Cancel Close keeps it open", true, 0, true, false, 0},
        {"dismissed keeps it open", true, -1, true, false, 0},
        {"Save saves, then closes", true, 1, true, true, 1},
        {"Save cancelled in its dialog keeps it open", true, 1, false, false, 1},
        {"Close closes unsaved", true, 2, true, true, 0},
    };
    for (const Case& c : cases) {
        // When the last case destroyed the root, a new one is made and its Destroyed count hooked
        // again; the form is remade each time.
        if (RootDestroyed) {
            Root = FakeComposition(96000).Root;
            RootDestroyed = 0;
            Root->Destroyed = &RootDestroyed;
        }
        delete Form.data();
        Root->Attributes[QStringLiteral("Changed")] = c.changed;
        Open();
        Sink.Questions.clear();
        Sink.Answer = c.answer;
        Factory.SavesAs = 0;
        Factory.SaveAsSaves = c.saveGoesThrough;
        Undo.ClearedFor.clear();
        TakeLog();
        // Closing runs the save question; Settle lets pending events run before the checks.
        Form->close();
        Settle();
        // Only a changed composition is asked about. A close destroys the root once and clears its
        // undo once; staying open keeps the Changed flag. Every attempt stops playback and then
        // the engine, in that order, whatever the answer.
        EXPECT_EQ(Sink.Questions,
                  c.changed ? QStringList{QStringLiteral("Song changes have not been saved!")}
                            : QStringList())
            << c.name;
        EXPECT_EQ(Form.isNull(), c.closes) << c.name;
        EXPECT_EQ(RootDestroyed, c.closes ? 1 : 0) << c.name;
        EXPECT_EQ(Factory.SavesAs, c.savesAs) << c.name;
        if (!c.closes) {
            EXPECT_TRUE(Root->Attributes[QStringLiteral("Changed")].toBool()) << c.name;
        }
        const std::vector<std::string> stops = {"io stopIfPlaying", "engine stop"};
        EXPECT_EQ(TakeLog(), stops) << c.name;
        EXPECT_EQ(Undo.ClearedFor.size(), c.closes ? 1u : 0u) << c.name;
    }
}

TEST_F(Closing, TheTreeLivesUntilItsLastViewCloses)
{
    // A second view with index 1 shares the root. Closing the first, even with the Close answer,
    // destroys neither the root nor its undo. Closing the last one asks again, then destroys the
    // root and clears its undo.
    Root->Attributes[QStringLiteral("Changed")] = true;
    Open();
    QPointer<TChildForm> second = new TChildForm(&Factory, 1, Root);
    second->show();
    Root->RefreshViews();
    Settle();
    Sink.Answer = 2;
    Form->close();
    Settle();
    EXPECT_TRUE(Form.isNull());
    EXPECT_EQ(Sink.Questions.size(), 1);
    EXPECT_EQ(RootDestroyed, 0);
    EXPECT_TRUE(Undo.ClearedFor.empty());
    second->close();
    Settle();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(Sink.Questions.size(), 2);
    EXPECT_EQ(RootDestroyed, 1);
    EXPECT_EQ(Undo.ClearedFor.size(), 1u);
}

// Loads the built view module from the binary directory before each test; TearDown deletes every
// view registered on the root.
class Exports : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Module.setFileName(QStringLiteral(KV_BIN_DIR "/Views/KVView01.vdl"));
        ASSERT_TRUE(Module.load()) << Module.errorString().toStdString();
    }
    void TearDown() override
    {
        // A copy of Root->Views is walked, so the loop does not rely on the list staying the same
        // while views are deleted.
        for (QWidget* view : std::vector<QWidget*>(Root->Views))
            delete view;
        ViewFixture::TearDown();
    }
    QLibrary Module;
};

TEST_F(Exports, NameIdAndOneViewPerIndex)
{
    using NameFn = const char* (*)();
    using IdFn = int (*)();
    using ViewFn = TAbstrMusicForm* (*)(TAbstrFactory*, TAbstrMusicObject*, int);
    // The four exports are resolved by name. The ID must equal both the literal and kvTypeId of
    // the four-letter tag.
    auto name = reinterpret_cast<NameFn>(Module.resolve("GetViewName"));
    auto id = reinterpret_cast<IdFn>(Module.resolve("GetUniqueID"));
    auto create = reinterpret_cast<ViewFn>(Module.resolve("CreateView"));
    auto restore = reinterpret_cast<ViewFn>(Module.resolve("RestoreView"));
    ASSERT_TRUE(name && id && create && restore);
    EXPECT_STREQ(name(), "General Editor");
    EXPECT_EQ(id(), 0x306E6567);
    EXPECT_EQ(id(), kvTypeId("gen0"));

    FakeObject* track = Track(QStringLiteral("t"));
    TAbstrMusicForm* view = create(&Factory, track, 0);
    ASSERT_NE(view, nullptr);
    // Created for a track, the view still belongs to the track's composition root.
    EXPECT_EQ(view->GetRootObject(), Root);
    // One view per index: a second create at index 0, even for the root, returns the same view.
    // RestoreView gives null for the index in use but a new view for index 1. Creating with no
    // object fails with an error message.
    EXPECT_EQ(create(&Factory, Root, 0), view);
    EXPECT_EQ(restore(&Factory, Root, 0), nullptr);
    TAbstrMusicForm* other = restore(&Factory, track, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, view);
    EXPECT_EQ(other->GetViewIndex(), 1);

    EXPECT_EQ(create(&Factory, nullptr, 0), nullptr);
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("Error Opening Editor Form!")});
}

}  // namespace

namespace {

// The menu tests reuse the Tree fixture and its helpers.
class PopupMenu : public Tree {};

TEST_F(PopupMenu, ItemsFollowTheKindOfTheSelectedObject)
{
    // Items are found by caption. Chord tracks show progression items and hide preset items, and
    // note tracks the reverse. Single instance disables Copy, obfNoPropertiesEditor disables
    // Properties, Instrument needs an instrument, Position is off for the root, and Event stays
    // off while no event is selected.
    FakeObject* chords = Track(QStringLiteral("chords"), nullptr, obfChordTrack);
    FakeObject* notes = Track(QStringLiteral("notes"), nullptr,
                              obfNoteTrack | obfSingleInstance | obfNoPropertiesEditor);
    notes->Parms->Instrument = new FakeInstrument(7);
    Open();
    struct Case {
        const char* name;
        FakeObject* selected;
        const char* caption;
        bool enabled, visible;
    } cases[] = {
        {"chord track: progressions", chords, "Load Progression...", true, true},
        {"chord track: no presets", chords, "Save Preset...", false, false},
        {"note track: presets", notes, "Load Preset...", true, true},
        {"note track: no progressions", notes, "Append Progression...", false, false},
        {"single instance: no copy", notes, "Copy", false, true},
        {"copyable", chords, "Copy", true, true},
        {"no properties editor", notes, "Properties...", false, true},
        {"with instrument", notes, "Instrument...", true, true},
        {"without instrument", chords, "Instrument...", false, true},
        {"root: no position", Root, "Position", false, true},
        {"track: position", chords, "Position", true, true},
        {"no event selected", chords, "Event", false, true},
    };
    for (const Case& c : cases) {
        Form->SelectObject(c.selected);
        QAction* item = Probe().MenuItem(QString::fromLatin1(c.caption));
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(item->isVisible(), c.visible) << c.name;
    }
}

// "Loop..." shows the object's loop count and "Random Seed..." its fixed
// seed; both follow the flags of the object's kind; each opens its dialog,
// which does not block the view, on the object.
TEST_F(PopupMenu, LoopingAndSeedFollowTheObjectsAttributesAndKind)
{
    // The looping track has loop on, a count of 4 and seed 9, and its kind allows a seed; plain's
    // kind forbids loops. The loop item is looked up by a caption that carries the count.
    FakeObject* looping = Track(QStringLiteral("looping"), nullptr, obfNoteTrack | obfRandomSeed);
    looping->Parms->Attributes = {{QStringLiteral("LoopOn"), 1},
                                  {QStringLiteral("LoopCount"), 4},
                                  {QStringLiteral("SeedValue"), 9}};
    FakeObject* plain = Track(QStringLiteral("plain"), nullptr, obfNoteTrack | obfNoLoop);
    Open();
    struct Case {
        const char* name;
        FakeObject* selected;
        const char* caption;
        bool checked, enabled;
    } cases[] = {
        {"looping: the count in the caption", looping, "Loop Ct: 4...", true, true},
        {"a fixed seed", looping, "Random Seed...", true, true},
        {"a kind that does not loop", plain, "Loop...", false, false},
        {"a kind without a seed", plain, "Random Seed...", false, false},
        {"the root", Root, "Random Seed...", false, false},
    };
    for (const Case& c : cases) {
        Form->SelectObject(c.selected);
        QAction* item = Probe().MenuItem(QString::fromLatin1(c.caption));
        ASSERT_NE(item, nullptr) << c.name;
        EXPECT_EQ(item->isChecked(), c.checked) << c.name;
        EXPECT_EQ(item->isEnabled(), c.enabled) << c.name;
    }
    Form->SelectObject(looping);
    // Ctrl+L belongs to the loop item, and the seed item has no shortcut.
    EXPECT_EQ(Probe().MenuItem(QStringLiteral("Loop Ct: 4..."))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_TRUE(Probe().MenuItem(QStringLiteral("Random Seed..."))->shortcut().isEmpty())
        << "Ctrl+S stays the main window's Save";

    Probe().MenuItem(QStringLiteral("Loop Ct: 4..."))->trigger();
    Probe().MenuItem(QStringLiteral("Random Seed..."))->trigger();
    // Both dialogs are open at once and are found among the visible top-level widgets; each must
    // edit the looping track's parameters.
    std::vector<TObjectDialog*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<TObjectDialog*>(w); d && d->isVisible())
            open.push_back(d);
    ASSERT_EQ(open.size(), 2u);
    for (TObjectDialog* d : open) {
        EXPECT_EQ(d->Parameters, looping->Parms);
        EXPECT_FALSE(d->isModal());
        EXPECT_TRUE(qobject_cast<TLoopingForm*>(d) || qobject_cast<TSeedForm*>(d));
        d->close();
    }
    EXPECT_EQ(looping->Parms->Attributes[QStringLiteral("SeedValue")].toInt(), 9) << "closing keeps the seed";
}

// Each object's row has the shared mode panel beside it: a left click steps
// the object's mode, a right click opens its instrument.
TEST_F(PopupMenu, ThePanelBesideARowStepsTheModeAndOpensTheInstrument)
{
    FakeObject* track = Track(QStringLiteral("t"));
    auto* instrument = new FakeInstrument(7);
    track->Parms->Instrument = instrument;
    Open();
    // The panel is picked from the form's TDOPanel children by its parameters.
    TDOPanel* panel = nullptr;
    for (TDOPanel* p : Form->findChildren<TDOPanel*>())
        if (p->Parameters == track->Parms)
            panel = p;
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->toolTip(), QStringLiteral("Left Button-Lock : Right Button-Play Parameters"));
    EXPECT_NE(panel->MutePanel, nullptr);
    Root->Attributes[QStringLiteral("Changed")] = false;
    // A left click steps the mode to cmMerge, which GetMode reports as 2; it also marks the
    // composition changed and selects the track.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 22));
    EXPECT_EQ(track->Parms->Mode, TAbstrParameters::cmMerge);
    EXPECT_TRUE(Root->Attributes[QStringLiteral("Changed")].toBool()) << "the mode is unsaved work";
    EXPECT_EQ(panel->GetMode(), 2);
    EXPECT_EQ(Form->GetSelectedObject(), track) << "a click on the panel selects its row";
    Root->Attributes[QStringLiteral("Changed")] = false;
    // A right click opens the instrument's editor once and changes neither the mode nor Changed.
    QTest::mouseClick(panel, Qt::RightButton, {}, QPoint(20, 22));
    EXPECT_EQ(instrument->EditorShown, 1);
    EXPECT_EQ(track->Parms->Mode, TAbstrParameters::cmMerge) << "a right click keeps the mode";
    EXPECT_FALSE(Root->Attributes[QStringLiteral("Changed")].toBool()) << "opening the instrument changes nothing";

    // The mode set back elsewhere (the object's form, the main window's mode
    // command) and the work saved: the next step on the panel is unsaved work.
    track->Parms->Mode = TAbstrParameters::cmReplace;
    // Starting from cmReplace, set straight on the parameters, the click again lands on cmMerge
    // and sets Changed once more.
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(20, 22));
    EXPECT_EQ(track->Parms->Mode, TAbstrParameters::cmMerge);
    EXPECT_TRUE(Root->Attributes[QStringLiteral("Changed")].toBool()) << "a step after the mode changed elsewhere";
}

TEST_F(PopupMenu, PresetsProgressionsHelpAndInstrument)
{
    // FakeDB supplies the preset picked in the dialog; empty data means nothing was picked,
    // whatever the name.
    FakeDB db;
    Factory.DB = &db;
    FakeObject* track = Track(QStringLiteral("t"));
    FakeObject* chords = Track(QStringLiteral("chords"), nullptr, obfChordTrack);
    Open();
    Form->SelectObject(track);

    db.PresetName = QStringLiteral("ignored");
    Probe().LoadPreset();  // nothing chosen
    EXPECT_FALSE(Root->Attributes[QStringLiteral("Changed")].toBool());

    db.PresetName = QStringLiteral("Walking Bass");
    db.PresetData = QByteArray("\x01\x02\x03", 3);
    // A picked preset stops a run first, replaces the parameters' state, renames the object and
    // its row, and marks the work unsaved.
    int stops = Engine.Stops;
    Probe().LoadPreset();
    EXPECT_EQ(Engine.Stops, stops + 1) << "a run stops before the preset replaces what it reads";
    EXPECT_TRUE(Root->Attributes[QStringLiteral("Changed")].toBool()) << "a loaded preset is unsaved work";
    EXPECT_EQ(track->Parms->State, db.PresetData);
    EXPECT_EQ(track->Name, QStringLiteral("Walking Bass"));
    EXPECT_EQ(Probe().Row(track)->text(0), QStringLiteral("Walking Bass"));

    db.PresetName = QStringLiteral("ignored");
    db.PresetData.clear();  // nothing chosen
    Probe().LoadPreset();
    EXPECT_EQ(track->Name, QStringLiteral("Walking Bass"));

    db.PresetName = QStringLiteral("Damaged");
    db.PresetData = QByteArray("\x09", 1);
    // With RefusesBlocks the parameters reject the data: the state, name and row stay as they
    // were, and one beep sounds.
    track->Parms->RefusesBlocks = true;
    Probe().LoadPreset();
    track->Parms->RefusesBlocks = false;
    EXPECT_EQ(track->Name, QStringLiteral("Walking Bass")) << "a refused preset keeps the name";
    EXPECT_EQ(Probe().Row(track)->text(0), QStringLiteral("Walking Bass"));
    EXPECT_EQ(track->Parms->State, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(Sink.Beeps, 1);

    track->Parms->State = QByteArray("state", 5);
    // Saving stores the object's current name, its type ID and its state.
    Probe().SavePreset();
    EXPECT_EQ(db.SavedName, QStringLiteral("Walking Bass"));
    EXPECT_EQ(db.SavedType, track->Parms->TypeID);
    EXPECT_EQ(db.SavedData, QByteArray("state", 5));

    Probe().MenuItem(QStringLiteral("Help..."))->trigger();
    EXPECT_EQ(Factory.HelpShown, track->Parms->TypeID);

    // The instrument command on a track without an instrument reports a message instead.
    kvSendMessage(Form, WM_CMDINSTRUMENT, 0, 0);
    EXPECT_EQ(Sink.Messages,
              QStringList{QStringLiteral("The selected component does not have an instrument.")});

    Form->SelectObject(chords);
    stops = Engine.Stops;
    // Loading a progression stops a run but saving one does not; both reach the chord track as
    // signals, in that order.
    Probe().MenuItem(QStringLiteral("Load Progression..."))->trigger();
    EXPECT_EQ(Engine.Stops, stops + 1);
    Probe().MenuItem(QStringLiteral("Save Progression..."))->trigger();
    EXPECT_EQ(Engine.Stops, stops + 1) << "saving leaves a run alone";
    EXPECT_EQ(chords->Parms->Signals,
              (std::vector<int>{TAMOCodes::amoLoadProgression, TAMOCodes::amoSaveProgression}));
}

}  // namespace
