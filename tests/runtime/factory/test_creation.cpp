// Creating parameter objects, algorithms, components and compositions, the
// single-instance rule, the "Composition Components" dialog, and stopping a
// composition run before the tree changes under it.
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QTabWidget>

#include "absmusicform.h"
#include "factoryworld.h"
#include "musiccontainer.h"
#include "newobfrm.h"

namespace {

// Makes current the kinds-list row whose Qt::UserRole data equals the id. If no row matches, the
// current row stays as it was. If several rows match, the last one wins.
void selectKind(TNewObjectForm* form, int id)
{
    QListWidget* types = form->TypesList();
    for (int i = 0; i < types->count(); ++i)
        if (types->item(i)->data(Qt::UserRole).toInt() == id)
            types->setCurrentRow(i);
}

// Reads the instrument's "Channel" attribute, with -1 as the default. A node with no parameter
// object or no instrument also gives -1, which the tests read as "no instrument".
int channelOf(TAbstrMusicObject* node)
{
    TAbstrInstrument* instrument = node->GetParameters() ? node->GetParameters()->GetInstrument() : nullptr;
    return instrument ? instrument->GetAttributeValue(QStringLiteral("Channel"), -1) : -1;
}

// Counts only the visible top-level music forms. The tests compare this count before and after a
// call, so views left open earlier do not affect the result.
int openViews()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (dynamic_cast<TAbstrMusicForm*>(widget) && widget->isVisible())
            ++count;
    return count;
}

// The names a new composition gives its tracks: "Track 1" through "Track 8".
QStringList trackNames()
{
    QStringList names;
    for (int i = 1; i <= 8; ++i)
        names << QStringLiteral("Track %1").arg(i);
    return names;
}

}  // namespace

TEST_F(FactoryTest, ANewCompositionHasEightTracksOnChannelsZeroToSeven)
{
    FakeAudioController audio;
    // The controller must be registered before NewComposition so that the tracks get instruments.
    // Without it the channel comes out as -1, as the next test shows.
    Factory->RegisterService(QStringLiteral("AudioController"), static_cast<TAbstrIOController*>(&audio));
    const int views = openViews();
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetParameters()->GetParmTypeID(), kComp);
    EXPECT_EQ(root->GetName(), QStringLiteral("Composition Kind"));
    ASSERT_EQ(ChildNames(root.get()), trackNames());
    // This cast relies on the composition kind producing a container node.
    auto* container = static_cast<TMusicContainer*>(root.get());
    for (int i = 0; i < 8; ++i) {
        TAbstrMusicObject* track = container->GetChild(i);
        EXPECT_EQ(track->GetParameters()->GetParmTypeID(), kTrack) << i;
        // The channel is 0-based while the name is 1-based, so "Track 1" is on channel 0 and
        // "Track 8" is on channel 7.
        EXPECT_EQ(channelOf(track), i) << "Track " << i + 1;
        // The instrument belongs to the track's parameter object, not to the node.
        EXPECT_EQ(track->GetParameters()->GetInstrument()->GetOwner(), track->GetParameters()) << i;
    }
    // One instrument per track: eight calls into the audio controller.
    EXPECT_EQ(audio.Made, 8);
    // View index 1 is the "General Editor" in this program folder, as the view-index test in the
    // registry tests shows.
    EXPECT_NE(root->FindView(1), nullptr) << "opened in the general editor";
    EXPECT_EQ(openViews(), views + 1);
}

TEST_F(FactoryTest, ANewCompositionWithoutServicesOrTrackKinds)
{
    // The default fixture registers no services. The tracks are still made, but none of them gets
    // an instrument.
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_EQ(ChildNames(root.get()), trackNames());
    EXPECT_EQ(channelOf(static_cast<TMusicContainer*>(root.get())->GetChild(0)), -1)
        << "no controller: no instrument";
    root.reset();

    // This folder has a composition kind and a general editor but no note-track kind.
    // NewComposition still returns a root with a view, but the root has no tracks.
    BuildFactory(Layout({"Components/TfComp.so", "Views/TfGenView.vdl"}));
    root.reset(Factory->NewComposition());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(ChildNames(root.get()), QStringList());
    EXPECT_TRUE(root->HasViews());
}

TEST_F(FactoryTest, ComponentsAreAppendedToContainersAndPutBeforeLeaves)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->CreateComponent(kComp, nullptr, false));
    ASSERT_NE(root, nullptr);
    // A container takes each new child at its end, so "first" comes before the leaf created next.
    TAbstrMusicObject* first = Factory->CreateComponent(kTrack, root.get(), false);
    first->SetName(QStringLiteral("first"));
    TAbstrMusicObject* second = Factory->CreateComponent(kLeaf, root.get(), false);
    EXPECT_EQ(ChildNames(root.get()), QStringList({"first", "Leaf Kind"}));
    // With a leaf given as the parent, the new node goes into the leaf's parent, just in front of
    // the leaf. It lands between "first" and "Leaf Kind".
    TAbstrMusicObject* before = Factory->CreateComponent(kBox, second, false);
    EXPECT_TRUE(before->IsContainer());
    EXPECT_EQ(ChildNames(root.get()), QStringList({"first", "Container Kind", "Leaf Kind"}));

    // A composition kind ignores the parent: it is always a new root.
    std::unique_ptr<TAbstrMusicObject> other(Factory->CreateComponent(kCompB, first, false));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetParent(), nullptr);
    // Root still has its three children, so nothing was added under root or under first.
    EXPECT_EQ(ChildNames(root.get()).size(), 3);

    // An unregistered id gives null and adds nothing to the tree.
    EXPECT_EQ(Factory->CreateComponent(kvTypeId("NONE"), root.get(), false), nullptr);
}

TEST_F(FactoryTest, ASingleInstanceKindIsRefusedASecondTime)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->CreateComponent(kComp, nullptr, false));
    TAbstrMusicObject* inner = Factory->CreateComponent(kBox, root.get(), false);
    // The first instance sits one level down, inside inner. The second attempt, made from root,
    // must still find it.
    ASSERT_NE(Factory->CreateComponent(kSingle, inner, false), nullptr);
    Sink.Messages.clear();
    const QStringList before = ChildNames(root.get());
    EXPECT_EQ(Factory->CreateComponent(kSingle, root.get(), false), nullptr);
    // A refusal reports exactly one message and one beep, and leaves the child list unchanged.
    EXPECT_EQ(Sink.Messages, QStringList({"Only one instance of this component type allowed!"}));
    EXPECT_EQ(Sink.Beeps, 1);
    EXPECT_EQ(ChildNames(root.get()), before);

    // Argument 0 makes a leaf node, the same value NewNodeOfKind passes for a kind without
    // obfContainer.
    TAbstrMusicObject* empty = Factory->NewMusicObjectOfKind(0);
    inner->AddChild(empty, nullptr, cpLast);
    // CreateParameters applies the same single-instance rule. The refused node is left with no
    // parameter object.
    EXPECT_EQ(Factory->CreateParameters(kSingle, empty), nullptr) << "the project reader's path too";
    EXPECT_EQ(empty->GetParameters(), nullptr);
}

TEST_F(FactoryTest, AComponentWithoutParentGetsANewCompositionWithAView)
{
    const int views = openViews();
    // With no parent and true as the last argument, the factory builds a composition root around
    // the leaf and opens a view on that root.
    TAbstrMusicObject* leaf = Factory->CreateComponent(kLeaf, nullptr, true);
    ASSERT_NE(leaf, nullptr);
    TAbstrMusicObject* root = leaf->GetParent();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParameters()->GetParmTypeID(), kComp);
    EXPECT_EQ(ChildNames(root), QStringList({"Leaf Kind"})) << "the header composition gets no tracks";
    EXPECT_TRUE(root->HasViews());
    EXPECT_EQ(openViews(), views + 1);
    // The tree belongs to its view; the fixture deletes it.
}

TEST_F(FactoryTest, NoCompositionKindIsACompositionHeaderError)
{
    // This folder has no composition kind, so a component with no parent has no root to go into.
    BuildFactory(Layout({"Components/TfLeaf.so", "Views/TfGenView.vdl"}));
    const int live = LiveCount(kLeaf);
    // The failure is thrown as EFactoryError. The unchanged live count shows that no leaf
    // parameter object outlives the failure.
    EXPECT_THROW(Factory->CreateComponent(kLeaf, nullptr, false), EFactoryError);
    EXPECT_EQ(LiveCount(kLeaf), live);
    // NewComposition reports the same lack by returning null, not by throwing.
    EXPECT_EQ(Factory->NewComposition(), nullptr);
}

TEST_F(FactoryTest, CreatingAndDeletingLeavesNoObjectBehind)
{
    const int tracks = LiveCount(kTrack);
    const int leaves = LiveCount(kLeaf);
    const int compositions = LiveCount(kComp);
    {
        std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
        Factory->CreateComponent(kLeaf, root.get(), false);
        // Child 2 is the third track. The second leaf goes inside it, so one leaf hangs from root
        // and one from a track.
        Factory->CreateComponent(kLeaf, static_cast<TMusicContainer*>(root.get())->GetChild(2), false);
        EXPECT_EQ(LiveCount(kTrack), tracks + 8);
        EXPECT_EQ(LiveCount(kLeaf), leaves + 2);
        // Clone copies the whole tree, which adds eight more track objects.
        std::unique_ptr<TAbstrMusicObject> copy(root->Clone());
        EXPECT_EQ(LiveCount(kTrack), tracks + 16);
    }
    // Both trees have left scope. The counts return to their starting values, so deleting a root
    // frees every parameter object below it, including those in the clone.
    EXPECT_EQ(LiveCount(kTrack), tracks);
    EXPECT_EQ(LiveCount(kLeaf), leaves);
    EXPECT_EQ(LiveCount(kComp), compositions);
}

TEST_F(FactoryTest, ParameterObjectsComeFromTheKindsCreator)
{
    FakeAudioController audio;
    // The service is registered in lower case on purpose. Service names match without regard to
    // case.
    Factory->RegisterService(QStringLiteral("audiocontroller"), static_cast<TAbstrIOController*>(&audio));
    // The algorithm kinds are registered by hand, with the algorithm module's path and flags 0x20.
    Factory->RegisterComponent(kAlg1, 0x20, AlgorithmModule().toUtf8().constData(), nullptr);
    Factory->RegisterComponent(kAlg2, 0x20, AlgorithmModule().toUtf8().constData(), nullptr);

    std::unique_ptr<TAbstrParameters> algo(Factory->CreateParameters(kAlg1, nullptr));
    ASSERT_NE(algo, nullptr);
    // The dynamic cast succeeds only if the module's CreateAlgorithm built the object, rather than
    // the generic object creator.
    auto* asAlgorithm = dynamic_cast<TAbstrAlgoParameters*>(algo.get());
    ASSERT_NE(asAlgorithm, nullptr) << "an algorithm kind is made by CreateAlgorithm";
    EXPECT_EQ(asAlgorithm->GetName(), QStringLiteral("Algo One"));
    // With no node given, the parameter object has no owner, and the unique_ptr frees it.
    EXPECT_EQ(algo->GetOwner(), nullptr);

    std::unique_ptr<TAbstrMusicObject> node(Factory->NewMusicObjectOfKind(0));
    // Given a node, CreateParameters attaches the object to it and sets the owner in both
    // directions. The track also gets an instrument, because an audio controller is registered.
    TAbstrParameters* track = Factory->CreateParameters(kTrack, node.get());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(node->GetParameters(), track);
    EXPECT_EQ(track->GetOwner(), node.get());
    ASSERT_NE(track->GetInstrument(), nullptr);
    EXPECT_EQ(track->GetInstrument()->GetOwner(), track);

    EXPECT_EQ(Factory->CreateParameters(kvTypeId("NONE"), node.get()), nullptr);

    // CreateComponent always asks CreateObject, which an algorithm module lacks.
    std::unique_ptr<TAbstrMusicObject> root(Factory->CreateComponent(kComp, nullptr, false));
    // The node is still made and added, but it has no parameter object. Its leaf shape comes from
    // the registered 0x20, not from the module's own flags.
    TAbstrMusicObject* bare = Factory->CreateComponent(kAlg2, root.get(), false);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetParameters(), nullptr);
    EXPECT_FALSE(bare->IsContainer()) << "the registry knows only the algorithm bit";
}

TEST_F(FactoryTest, AlgorithmsAreInsertedFirstInAContainerOrBeforeALeaf)
{
    // ALG3 is registered as well so that its failing creation can be tried below.
    for (int id : {kAlg1, kAlg2, kAlg3})
        Factory->RegisterComponent(id, 0x20, AlgorithmModule().toUtf8().constData(), nullptr);
    std::unique_ptr<TAbstrMusicObject> root(Factory->CreateComponent(kComp, nullptr, false));
    Factory->CreateComponent(kFixed, root.get(), false);
    TAbstrMusicObject* leaf = Factory->CreateComponent(kLeaf, root.get(), false);

    // This is the root's signal count taken before the insert. Each successful insert is expected
    // to raise it by exactly one.
    int signalCount = SignalsOf(root.get());
    TAbstrMusicObject* first = Factory->InsertAlgorithm(root.get(), kAlg1);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsContainer());
    // The expected order puts the algorithm after the "Fixed Kind" child and ahead of the leaf.
    EXPECT_EQ(ChildNames(root.get()), QStringList({"Fixed Kind", "Algo One", "Leaf Kind"}));
    EXPECT_EQ(SignalsOf(root.get()), ++signalCount);

    // Given a leaf, the algorithm goes just in front of it. Here the node is a container, taken
    // from ALG2's module flags, although ALG2 was registered with 0x20.
    TAbstrMusicObject* second = Factory->InsertAlgorithm(leaf, kAlg2);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsContainer()) << "the module's flags make it a container";
    EXPECT_EQ(ChildNames(root.get()), QStringList({"Fixed Kind", "Algo One", "Algo Two", "Leaf Kind"}));
    EXPECT_EQ(second->GetParameters()->GetOwner(), second);

    Sink.Messages.clear();
    const int live = LiveCount(kAlg1);
    // The live count is module-wide, shared by all three algorithms. It stays unchanged, so the
    // failed creation leaves no object alive.
    EXPECT_EQ(Factory->InsertAlgorithm(root.get(), kAlg3), nullptr);
    EXPECT_EQ(Sink.Messages, QStringList({"Unable to create Algorithm!"}));
    EXPECT_EQ(LiveCount(kAlg1), live);

    Sink.Messages.clear();
    // None of these three failures shows a message, and the root keeps its four children.
    EXPECT_EQ(Factory->InsertAlgorithm(root.get(), kLeaf), nullptr) << "no CreateAlgorithm";
    EXPECT_EQ(Factory->InsertAlgorithm(root.get(), kvTypeId("NONE")), nullptr);
    EXPECT_EQ(Factory->InsertAlgorithm(nullptr, kAlg1), nullptr);
    EXPECT_EQ(Sink.Messages, QStringList());
    EXPECT_EQ(ChildNames(root.get()).size(), 4);
}

TEST_F(FactoryTest, TreeChangesStopTheRunOnThatTreeFirst)
{
    Factory->RegisterComponent(kAlg1, 0x20, AlgorithmModule().toUtf8().constData(), nullptr);
    StoppableEngine engine;
    // The engine is registered as a service, so the factory can ask it to stop before it changes a
    // tree.
    Factory->RegisterService(QStringLiteral("CompositionEngine"), static_cast<TAbstrCompositionEngine*>(&engine));
    std::unique_ptr<TAbstrMusicObject> root(Factory->CreateComponent(kComp, nullptr, false));
    TAbstrMusicObject* leaf = Factory->CreateComponent(kLeaf, root.get(), false);
    std::unique_ptr<TAbstrMusicObject> otherTree(Factory->CreateComponent(kCompB, nullptr, false));

    QStringList seen;
    // OnStop captures the children at the moment of stopping. If they equal the names from before
    // the change, the stop came first.
    engine.OnStop = [&] { seen = ChildNames(root.get()); };
    // Each case gives a node being composed, a change to root's tree, and the number of stops
    // expected. A run on the leaf alone still counts as a run on root's tree. A run on otherTree
    // is left alone.
    struct Case {
        const char* name;
        TAbstrMusicObject* composed;
        std::function<void()> change;
        int stops;
    } cases[] = {
        {"insert an algorithm", root.get(), [&] { Factory->InsertAlgorithm(leaf, kAlg1); }, 1},
        {"create a component", root.get(), [&] { Factory->CreateComponent(kBox, root.get(), false); }, 1},
        {"a selected run on a child", leaf, [&] { Factory->CreateComponent(kLeaf, root.get(), false); }, 1},
        {"delete a node", root.get(), [&] { delete static_cast<TMusicContainer*>(root.get())->GetChild(0); }, 1},
        {"another tree", otherTree.get(), [&] { Factory->CreateComponent(kLeaf, root.get(), false); }, 0},
    };
    for (const Case& c : cases) {
        // The engine state is reset for each case, so each stop count stands on its own.
        engine.Composed = c.composed;
        engine.Running = true;
        engine.Stops = 0;
        const QStringList before = ChildNames(root.get());
        seen.clear();
        c.change();
        EXPECT_EQ(engine.Stops, c.stops) << c.name;
        // seen is filled only by a stop, so it can be compared only when a stop is expected.
        if (c.stops) {
            EXPECT_EQ(seen, before) << c.name << ": stopped before the change";
        }
        // Every change must really alter root's children. Otherwise an equal seen list would not
        // show the order of stop and change.
        EXPECT_NE(ChildNames(root.get()), before) << c.name;
    }

    engine.Composed = root.get();
    engine.Running = true;
    // OnStop is cleared before the reset because its lambda reads root, which is being deleted.
    engine.OnStop = nullptr;
    root.reset();
    EXPECT_FALSE(engine.Running) << "deleting the tree being composed stops the run";
    // The engine is a local object. Unregistering it keeps the factory from holding its address
    // after the test returns.
    Factory->RegisterService(QStringLiteral("CompositionEngine"), nullptr);
}

TEST_F(FactoryTest, TheComponentsDialog)
{
    TNewObjectForm* form = Factory->GetNewObjectForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Composition Components"));
    EXPECT_EQ(form->minimumSize(), QSize(376, 276));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    // The program folder's Templates folder provides two entries, listed by file name.
    ASSERT_EQ(form->TemplatesList()->count(), 2);
    EXPECT_EQ(form->TemplatesList()->item(0)->text(), QStringLiteral("Intro.kvp"));
    EXPECT_EQ(TNewObjectForm::ImageIndexOf(form->TemplatesList()->item(1)), int(TNewObjectForm::imgTemplate));

    // Selecting the second template sets TemplatePath to the full path of "Song.kvp" in the
    // program folder.
    form->TemplatesList()->setCurrentRow(1);
    EXPECT_EQ(form->TemplatePath, QString::fromUtf8(TF_PROGRAM) + QStringLiteral("/Templates/Song.kvp"));

    // F1 and the right mouse button over the kinds show the kind's help.
    selectKind(form, kLeaf);
    // Help count of the leaf kind's module, taken before both events are sent.
    const int help = HelpCount(kLeaf);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(form->TypesList(), &f1);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    // The mouse press goes to the viewport because that is the widget that receives the list's
    // mouse events.
    QCoreApplication::sendEvent(form->TypesList()->viewport(), &right);
    // Each event calls the module's ShowHelp once.
    EXPECT_EQ(HelpCount(kLeaf), help + 2);
}

TEST_F(FactoryTest, NewComponentRunsTheDialog)
{
    TNewObjectForm* form = Factory->GetNewObjectForm();
    std::unique_ptr<TAbstrMusicObject> root(Factory->CreateComponent(kComp, nullptr, false));

    // Sink.Script is run when the factory shows the dialog. Here it picks the leaf on the kinds
    // page and presses Ok.
    Sink.Script = [&](QDialog*) {
        form->Pages()->setCurrentIndex(0);
        selectKind(form, kLeaf);
        form->OkClicked();
    };
    TAbstrMusicObject* made = Factory->NewComponent(root.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(form->SelectedID, kLeaf);
    EXPECT_EQ(made->GetParent(), root.get());
    // The factory showed its own form, and showed it exactly once.
    EXPECT_EQ(Sink.Dialogs.size(), 1);
    EXPECT_EQ(Sink.Dialogs.back(), form);

    Sink.Script = [&](QDialog*) { form->CancelClicked(); };
    // Cancel gives null and creates nothing.
    EXPECT_EQ(Factory->NewComponent(root.get()), nullptr);

    // A composition kind makes a new root that belongs to its view.
    Sink.Script = [&](QDialog*) {
        selectKind(form, kCompB);
        form->KindDoubleClicked();
    };
    const int views = openViews();
    // For a composition kind, NewComponent returns null even though it made a new root and opened
    // a view on it.
    EXPECT_EQ(Factory->NewComponent(root.get()), nullptr);
    EXPECT_EQ(openViews(), views + 1);

    // Nothing selected: a new composition with eight tracks.
    Sink.Script = [&](QDialog*) {
        form->TypesList()->setCurrentRow(-1);
        form->OkClicked();
    };
    // With no kind selected, SelectedID is 0. A new composition opens in a second new view, and
    // the call still returns null.
    EXPECT_EQ(Factory->NewComponent(root.get()), nullptr);
    EXPECT_EQ(form->SelectedID, 0);
    EXPECT_EQ(openViews(), views + 2);

    // "Ok" on the templates page with no template read returns the container.
    const QStringList before = ChildNames(root.get());
    form->TemplatePath.clear();
    Sink.Script = [&](QDialog*) {
        form->Pages()->setCurrentIndex(1);
        form->OkClicked();
    };
    // On the templates page with an empty TemplatePath, the call returns the given container and
    // leaves its children unchanged.
    EXPECT_EQ(Factory->NewComponent(root.get()), root.get());
    EXPECT_EQ(ChildNames(root.get()), before);
    EXPECT_NE(root->GetParameters(), nullptr) << "the root keeps its composition object";
}
