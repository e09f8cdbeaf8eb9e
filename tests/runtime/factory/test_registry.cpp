// Services, the kind registry, help, delta times and the folder scans, all
// through the real test modules of the program folder.
#include <QFile>
#include <QImage>
#include <QLibrary>
#include <QListWidget>

#include "abstrcompenv.h"
#include "abstrdbconnect.h"
#include "abstreditor.h"
#include "abstreventfilter.h"
#include "abstrundobuffer.h"
#include "factoryworld.h"
#include "factorysetupfrm.h"
#include "kvfactry.h"
#include "newobfrm.h"

namespace {

// Six ints whose addresses serve as distinct service pointers. Index 5 is the replacement used in
// every case of the case-matching test.
int fakeAddress[6];

// The address a service is registered with; the getters must give it back.
void* serviceAt(int i) { return &fakeAddress[i]; }

// A label for messages, the service name in the letter case used to register it, and the getter
// that should return it.
struct ServiceCase {
    const char* name;
    const char* registered;
    std::function<void*(TFactory&)> get;
};

}  // namespace

TEST_F(FactoryTest, ServicesAreMatchedWithoutRegardToCase)
{
    const ServiceCase cases[] = {
        {"data connection", "datadbconnection", [](TFactory& f) { return (void*)f.GetDataDBConnection(); }},
        {"audio", "AUDIOCONTROLLER", [](TFactory& f) { return (void*)f.GetAudioController(); }},
        {"engine", "CompositionEngine", [](TFactory& f) { return (void*)f.GetCompositionEngine(); }},
        {"script", "scriptEngine", [](TFactory& f) { return f.GetScriptEngine(); }},
        {"filter", "EventFILTER", [](TFactory& f) { return (void*)f.GetEventFilter(); }},
    };
    int i = 0;
    // For each service the test checks three things: null before registration, the registered
    // pointer after it, and replacement by a second registration under the lower-cased name.
    for (const ServiceCase& c : cases) {
        EXPECT_EQ(c.get(*Factory), nullptr) << c.name << ": null before registration";
        Factory->RegisterService(QString::fromLatin1(c.registered), serviceAt(i));
        EXPECT_EQ(c.get(*Factory), serviceAt(i)) << c.name;
        Factory->RegisterService(QString::fromLatin1(c.registered).toLower(), serviceAt(5));
        EXPECT_EQ(c.get(*Factory), serviceAt(5)) << c.name << ": a later registration replaces it";
        ++i;
    }
    // "Clipboard" matches none of the five services, so every getter still gives the replacement
    // address.
    Factory->RegisterService(QStringLiteral("Clipboard"), serviceAt(0));
    for (const ServiceCase& c : cases)
        EXPECT_EQ(c.get(*Factory), serviceAt(5)) << c.name << ": an unknown name changes nothing";
}

TEST_F(FactoryTest, TheGetterBuildsOneFactoryAndKeepsIt)
{
    TAbstrFactory* first = KV_GetFactory(nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    // The second call passes a non-null MaxMidi. It gets the same factory back, which still has
    // the null MaxMidi from the first call.
    TAbstrFactory* second = KV_GetFactory(reinterpret_cast<TMaxMidi*>(serviceAt(0)), nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->GetMaxMidi(), nullptr) << "later arguments are ignored";
}

TEST_F(FactoryTest, EveryUndoBufferRegistrationListsTheEditOperationsKVEditorFirst)
{
    // Before any undo buffer is registered, there are no edit operations.
    EXPECT_EQ(Factory->GetEditor(0), nullptr);
    auto* undo = reinterpret_cast<TAbstrUndoBuffer*>(serviceAt(2));
    Factory->RegisterService(QStringLiteral("UndoBuffer"), undo);
    EXPECT_EQ(Factory->GetUndoBuffer(), undo);
    // Registering the same buffer a second time appends the operations again. This is why six
    // names follow: three per registration.
    Factory->RegisterService(QStringLiteral("undobuffer"), undo);

    QStringList names;
    for (int i = 0; TAbstrEditor* editor = Factory->GetEditor(i); ++i)
        names << editor->GetName();
    // "kveditor.so" is "KVEditor.dll" of the original, found in any case.
    EXPECT_EQ(names, QStringList({"K1", "K2", "A1", "K1", "K2", "A1"}));
    // A negative index gives null, as does the index just past the list, which ends the loop
    // above.
    EXPECT_EQ(Factory->GetEditor(-1), nullptr);

    // Loading the same file that the factory loaded gives the already-loaded module, so TfLastUndo
    // reads the factory module's lastUndo.
    QLibrary module(QString::fromUtf8(TF_PROGRAM) + QStringLiteral("/Editors/AEdit.so"));
    auto lastUndo = reinterpret_cast<TAbstrUndoBuffer* (*)()>(module.resolve("TfLastUndo"));
    ASSERT_NE(lastUndo, nullptr);
    EXPECT_EQ(lastUndo(), undo);
}

TEST_F(FactoryTest, AnalysisOperationsAreListed)
{
    ASSERT_NE(Factory->GetAnalysis(0), nullptr);
    EXPECT_EQ(Factory->GetAnalysis(0)->GetName(), QStringLiteral("Count Notes"));
    // This folder has only one analysis operation.
    EXPECT_EQ(Factory->GetAnalysis(1), nullptr);
    EXPECT_EQ(Factory->GetAnalysis(-1), nullptr);
}

TEST_F(FactoryTest, ComponentScanRegistersEachKindOnceAndReportsTheDuplicate)
{
    // The fixture's scan has already run. TfDupB repeats an id from TfDupA, which is scanned
    // first, and this produces the only message.
    EXPECT_EQ(Sink.Messages, QStringList({"Duplicate Object ID in 'TfDupB.so'"}));

    TRegistrationInfo* dup = Factory->FindRegistration(kDup);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->Name, QStringLiteral("Dup A")) << "the first module stays in force";
    EXPECT_TRUE(dup->FileName.endsWith(QStringLiteral("/Components/TfDupA.so")));
    EXPECT_NE(dup->Module, nullptr);

    // This module is built without GetObjectName, so the scan registers nothing for it.
    EXPECT_EQ(Factory->FindRegistration(kNoName), nullptr) << "a module lacking GetObjectName is skipped";

    QStringList listed;
    QListWidget* types = Factory->GetNewObjectForm()->TypesList();
    for (int i = 0; i < types->count(); ++i)
        listed << types->item(i)->text();
    // Sorted by file name: TfBox, TfComp, TfCompB, TfDupA, TfDupB, TfFixed, ...
    EXPECT_EQ(listed, QStringList({"Container Kind", "Composition Kind", "Second Composition Kind", "Dup A",
                                   "Fixed Kind", "Leaf Kind", "Single Kind", "Note Track Kind"}));
    TRegistrationInfo* leaf = Factory->FindRegistration(kLeaf);
    ASSERT_NE(leaf, nullptr);
    // Flags 0 mark a plain leaf kind, and the name comes from the module.
    EXPECT_EQ(leaf->ObjectFlags, 0);
    EXPECT_EQ(leaf->Name, QStringLiteral("Leaf Kind"));
    EXPECT_EQ(Factory->FindRegistration(kvTypeId("NONE")), nullptr);
}

TEST_F(FactoryTest, RegisteringATakenIdShowsTheFileNamePartOnly)
{
    Sink.Messages.clear();
    // The message shows only the file part of the path. The existing registration keeps its flags
    // of 0, not the 0x20 passed here.
    Factory->RegisterComponent(kLeaf, 0x20, "/somewhere/Plugins/Other.so", nullptr);
    EXPECT_EQ(Sink.Messages, QStringList({"Duplicate Object ID in 'Other.so'"}));
    EXPECT_EQ(Factory->FindRegistration(kLeaf)->ObjectFlags, 0);

    Factory->RegisterComponent(kAlg1, 0x20, AlgorithmModule().toUtf8().constData(), nullptr);
    TRegistrationInfo* algo = Factory->FindRegistration(kAlg1);
    ASSERT_NE(algo, nullptr);
    // The module is not loaded yet. It is loaded when first needed, for example by ShowHelp.
    EXPECT_EQ(algo->Module, nullptr) << "algorithm modules are registered unloaded";
    EXPECT_EQ(algo->Name, QString());
    EXPECT_EQ(algo->FileName, AlgorithmModule());

    // The same module again, as a second scan of its folder registers it.
    Factory->RegisterComponent(kAlg1, 0x20, AlgorithmModule().toUtf8().constData(), nullptr);
    EXPECT_EQ(Sink.Messages, QStringList({"Duplicate Object ID in 'Other.so'"}));
    EXPECT_EQ(Factory->FindRegistration(kAlg1), algo);
}

TEST_F(FactoryTest, KindsAreFoundByFlagsInRegistrationOrder)
{
    // Each kind bit is tried with and without 0x40000000. The result is the first registered kind
    // that matches. No kind carries 0x80, so that case gives 0.
    struct Case {
        const char* name;
        int mask;
        int expected;
    } cases[] = {
        {"default composition", 0x40000004, kComp},
        {"any composition", 0x4, kComp},
        {"default note track", 0x40000008, kTrack},
        {"any note track", 0x8, kTrack},
        {"tempo track", 0x80, 0},
    };
    for (const Case& c : cases) {
        TRegistrationInfo* found = Factory->FindKindByFlags(c.mask);
        // A failed lookup counts as id 0.
        EXPECT_EQ(found ? found->UniqueID : 0, c.expected) << c.name;
    }
}

TEST_F(FactoryTest, HelpLoadsTheModuleOnDemand)
{
    // An unknown id shows no help and returns 0.
    EXPECT_EQ(Factory->ShowHelp(kvTypeId("NONE")), 0);
    const int before = HelpCount(kLeaf);
    EXPECT_EQ(Factory->ShowHelp(kLeaf), 1);
    EXPECT_EQ(HelpCount(kLeaf), before + 1);

    Factory->RegisterComponent(kAlg1, 0x20, AlgorithmModule().toUtf8().constData(), nullptr);
    // For a kind registered unloaded, ShowHelp loads its module first, and Module is set
    // afterwards.
    EXPECT_EQ(Factory->ShowHelp(kAlg1), 1);
    EXPECT_NE(Factory->FindRegistration(kAlg1)->Module, nullptr);

    Factory->RegisterComponent(kvTypeId("GONE"), 0x20, "", nullptr);
    EXPECT_EQ(Factory->ShowHelp(kvTypeId("GONE")), 0) << "an empty file name loads nothing";
}

TEST_F(FactoryTest, ModulesLoadOnlyFromTheProgramFolder)
{
    // A temporary folder outside the program folder.
    QTemporaryDir elsewhere;
    const QString outside = elsewhere.path() + QStringLiteral("/TfAlgos.so");
    ASSERT_TRUE(QFile::copy(AlgorithmModule(), outside));
    Factory->RegisterComponent(kAlg1, 0x20, outside.toUtf8().constData(), nullptr);
    // A copy of a working module is refused when it lies outside the program folder. Creation
    // gives null, and the module is never loaded.
    EXPECT_EQ(Factory->CreateParameters(kAlg1, nullptr), nullptr);
    EXPECT_EQ(Factory->FindRegistration(kAlg1)->Module, nullptr);

    // A name without a folder is looked for beside the program, not on the
    // library search path.
    Factory->RegisterComponent(kAlg2, 0x20, "Plugins/TfAlgos.so", nullptr);
    std::unique_ptr<TAbstrParameters> algo(Factory->CreateParameters(kAlg2, nullptr));
    EXPECT_NE(algo, nullptr);
    // A path that climbs out of the program folder with ".." loads nothing, so ShowHelp returns 0.
    Factory->RegisterComponent(kAlg3, 0x20, "libKVObjects.so.escape/../../../etc/passwd", nullptr);
    EXPECT_EQ(Factory->ShowHelp(kAlg3), 0);
}

TEST_F(FactoryTest, DeltaTimes)
{
    // Each time becomes its difference from the previous absolute time, and the first keeps its
    // absolute time. For example, 0,240,240,960 becomes 0,240,0,720.
    struct Case {
        const char* name;
        std::vector<uint32_t> times;
        std::vector<uint32_t> expected;
    } cases[] = {
        {"repeated and later times", {0, 240, 240, 960}, {0, 240, 0, 720}},
        {"first keeps its time", {100, 150}, {100, 50}},
        {"single event", {77}, {77}},
    };
    for (const Case& c : cases) {
        std::vector<MidiEvent> events(c.times.size());
        for (size_t i = 0; i < events.size(); ++i)
            events[i].Time = c.times[i];
        Factory->MakeDeltaTimes(events.data(), int(events.size()));
        for (size_t i = 0; i < events.size(); ++i)
            EXPECT_EQ(events[i].Time, c.expected[i]) << c.name << " at " << i;
    }
    // A null array, or a count of zero, changes nothing. one.Time stays 5.
    Factory->MakeDeltaTimes(nullptr, 4);
    MidiEvent one;
    one.Time = 5;
    Factory->MakeDeltaTimes(&one, 0);
    EXPECT_EQ(one.Time, 5u);
}

TEST_F(FactoryTest, EachKindShowsItsOwnIconOrThePlaceholder)
{
    TNewObjectForm* form = Factory->GetNewObjectForm();
    QListWidget* types = form->TypesList();
    // Maps each kind's caption to the image index the dialog gave it.
    QMap<QString, int> imageOf;
    for (int i = 0; i < types->count(); ++i)
        imageOf[types->item(i)->text()] = TNewObjectForm::ImageIndexOf(types->item(i));

    struct Case {
        const char* kind;
        bool own;
        QRgb centre;
    } cases[] = {
        {"Leaf Kind", true, qRgb(255, 0, 0)},
        {"Container Kind", true, qRgb(0, 255, 0)},
        {"Note Track Kind", true, qRgb(255, 255, 0)},
        {"Composition Kind", false, 0},  // 32 by 32: not taken
        {"Single Kind", false, 0},       // no IMAGE0, scanned right after an icon
        {"Fixed Kind", false, 0},
    };
    for (const Case& c : cases) {
        const int index = imageOf.value(QString::fromLatin1(c.kind), -1);
        if (!c.own) {
            EXPECT_EQ(index, TNewObjectForm::imgPlaceholder) << c.kind;
            continue;
        }
        // A kind's own icons are stored after the fixed images, so their index is above
        // imgTemplate.
        ASSERT_GT(index, TNewObjectForm::imgTemplate) << c.kind;
        const QImage image = form->Images()[size_t(index)].toImage();
        EXPECT_EQ(image.size(), QSize(42, 42)) << c.kind;
        // Only the RGB part of the centre pixel is compared. The alpha channel is checked
        // separately on the corner.
        EXPECT_EQ(image.pixel(21, 21) & 0xFFFFFF, c.centre & 0xFFFFFF) << c.kind;
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << c.kind << ": magenta is transparent";
    }
}

TEST_F(FactoryTest, ViewModulesAreIndexedByTheModulesThatLoaded)
{
    TSetUpForm* form = Factory->GetSetUpForm();
    // Broken.vdl fails to load and TfNoCreate.vdl lacks CreateView.
    ASSERT_EQ(Factory->GetViewCount(), 2);
    // A view's index is its position among the modules that loaded, not among the files found.
    EXPECT_EQ(form->ViewItems[0]->text(), QStringLiteral("Alternate Editor"));
    EXPECT_EQ(form->ViewItems[0]->ViewIndex, 0);
    EXPECT_EQ(form->ViewItems[1]->text(), QStringLiteral("General Editor"));
    EXPECT_EQ(form->ViewItems[1]->ViewIndex, 1);
    // The general editor is both the default view and the checked item, and only it is checked.
    EXPECT_EQ(form->DefaultView, form->ViewItems[1]);
    EXPECT_TRUE(form->ViewItems[1]->isChecked());
    EXPECT_FALSE(form->ViewItems[0]->isChecked());
    // Caption lookup ignores letter case. An unknown caption gives -1.
    EXPECT_EQ(form->IndexOfView(QStringLiteral("general EDITOR")), 1);
    EXPECT_EQ(form->IndexOfView(QStringLiteral("Piano Roll")), -1);

    // The unique ids follow the same indices. An index past the end gives 0.
    EXPECT_EQ(Factory->GetViewUniqueID(0), kvTypeId("alt0"));
    EXPECT_EQ(Factory->GetViewUniqueID(1), kvTypeId("gen0"));
    EXPECT_EQ(Factory->GetViewUniqueID(2), 0);
    // With a general editor present, there is no termination request and no message about the
    // editor.
    EXPECT_FALSE(Factory->TerminateRequested());
    EXPECT_TRUE(Sink.Messages.filter(QStringLiteral("Composition Editor")).isEmpty());

    QObject owner;
    std::unique_ptr<QAction> general(Factory->CreateViewMenuItem(&owner, 1));
    ASSERT_NE(general, nullptr);
    EXPECT_EQ(general->text(), QStringLiteral("General Editor"));
    EXPECT_EQ(general->data().toInt(), 1);
    // The general editor's menu item is never checked. Other items copy the check state from the
    // setup form, as the next lines show.
    EXPECT_FALSE(general->isChecked()) << "the general editor's item takes no check mark";
    form->ViewItems[0]->setChecked(true);
    std::unique_ptr<QAction> other(Factory->CreateViewMenuItem(&owner, 0));
    EXPECT_TRUE(other->isChecked());
    // No menu item exists for an index past the end.
    EXPECT_EQ(Factory->CreateViewMenuItem(&owner, 2), nullptr);

    Factory->SetDefaultView(0);
    EXPECT_EQ(form->DefaultView, form->ViewItems[0]);
    // An index past the end leaves the default view unchanged.
    Factory->SetDefaultView(7);
    EXPECT_EQ(form->DefaultView, form->ViewItems[0]);
}

TEST_F(FactoryTest, WithoutAGeneralEditorTheProgramEnds)
{
    struct Case {
        const char* name;
        QStringList files;
    } cases[] = {
        {"only another caption", {"Views/TfAltView.vdl", "Components/TfLeaf.so"}},
        {"no Views folder", {"Components/TfLeaf.so"}},
    };
    for (const Case& c : cases) {
        Sink.Messages.clear();
        // Neither folder has a "General Editor" view. Each rebuild reports the same single message
        // and requests termination.
        BuildFactory(Layout(c.files));
        EXPECT_EQ(Sink.Messages, QStringList({"A Composition Editor (*.vdl) Can Not Be Found"})) << c.name;
        EXPECT_TRUE(Factory->TerminateRequested()) << c.name;
    }
}
