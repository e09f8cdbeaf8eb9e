// The two modules as the program meets them: a program folder laid out with
// the built composition and note track modules, the factory's "Components"
// scan, and a new composition made of a "KVEQ" root and eight "TRAK" tracks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

#include "abstrmusicobject.h"
#include "factory.h"
#include "fakecompengine.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "kvtestpaths.h"
#include "newobfrm.h"
#include "factorysetupfrm.h"
#include "objects/objectfakes.h"
#include "typeid.h"

namespace {

const int kComposition = kvTypeId("KVEQ");
const int kTrack = kvTypeId("TRAK");

QApplication& App()
{
    static int argc = 1;
    static char name[] = "test_newcomposition";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

class NewComposition : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        // kvSetMessageSink hands back the sink it replaces, and TearDown puts that one back so
        // messages from later tests do not land in this fixture's recorder.
        OldSink = kvSetMessageSink(&Sink);
        ASSERT_TRUE(Folder.isValid());
        const QString components = Folder.path() + QStringLiteral("/Components");
        ASSERT_TRUE(QDir().mkpath(components));
        // Only these two modules are copied into the temporary program folder, so the
        // registrations and the list of kinds checked below come from them alone. An ASSERT inside
        // the loop leaves SetUp at the first failed copy, and the streamed name shows which module
        // it was.
        for (const char* module : {"KV01Comp.so", "KV03Track.so"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(KV_BIN_DIR "/Components/") + QLatin1String(module),
                                    components + QLatin1Char('/') + QLatin1String(module)))
                << module;
        Engine.RegisterBuiltInVariables();
        KVSetProgramFolder(Folder.path());
        Factory = std::make_unique<TFactory>(nullptr, nullptr);
        // The static factory pointer in TKVParameters is cleared again in TearDown, so nothing is
        // left pointing at a factory that has been destroyed.
        TKVParameters::d_factory = Factory.get();
        Factory->RegisterService(QStringLiteral("CompositionEngine"), &Engine);
        Factory->RegisterService(QStringLiteral("AudioController"), &Controller);
    }

    void TearDown() override
    {
        // Objects made by the factory are freed before the factory itself. Deleting a null Root,
        // in tests that make none, does nothing.
        delete Root;
        Root = nullptr;
        if (Factory) {
            // The dialogs are freed here, before the factory goes; the last test shows the factory
            // leaves alone a dialog its user has already freed.
            delete Factory->GetNewObjectForm();
            delete Factory->GetSetUpForm();
            Factory.reset();
        }
        TKVParameters::d_factory = nullptr;
        kvSetMessageSink(OldSink);
    }

    QTemporaryDir Folder;
    KVRecordingSink Sink;
    KVMessageSink* OldSink = nullptr;
    FakeCompositionEngine Engine;
    TestIOController Controller;
    std::unique_ptr<TFactory> Factory;
    TAbstrMusicObject* Root = nullptr;
};

// The check is non-fatal, so a failed read is reported with the attribute's name and the test goes
// on; the returned number is then the toInt of whatever the variant holds.
int ReadAttribute(TAbstrMusicObject* node, const char* name)
{
    QVariant value;
    EXPECT_EQ(node->GetAttributeValue(QString::fromLatin1(name), value), 0) << name;
    return value.toInt();
}

}  // namespace

TEST_F(NewComposition, TheScanRegistersBothKindsWithTheirIcons)
{
    TRegistrationInfo* track = Factory->FindRegistration(kTrack);
    ASSERT_TRUE(track);
    EXPECT_EQ(track->ObjectFlags, 0x68280008);
    EXPECT_EQ(track->Name, QStringLiteral("Track"));
    EXPECT_TRUE(track->Module);
    TRegistrationInfo* composition = Factory->FindRegistration(kComposition);
    ASSERT_TRUE(composition);
    EXPECT_EQ(composition->ObjectFlags, 0x40070006);
    EXPECT_EQ(composition->Name, QStringLiteral("Composition"));
    EXPECT_EQ(Factory->FindKindByFlags(0x40000004), composition);
    EXPECT_EQ(Factory->FindKindByFlags(0x40000008), track);

    // The list shows one entry per registered kind, two here. An entry with the placeholder image
    // means no icon was found for that kind.
    QListWidget* types = Factory->GetNewObjectForm()->TypesList();
    ASSERT_EQ(types->count(), 2);
    for (int i = 0; i < types->count(); ++i)
        EXPECT_NE(TNewObjectForm::ImageIndexOf(types->item(i)), int(TNewObjectForm::imgPlaceholder))
            << types->item(i)->text().toStdString();
}

TEST_F(NewComposition, ARootOfTheCompositionKindWithEightNoteTracks)
{
    Root = Factory->NewComposition();
    ASSERT_TRUE(Root);
    ASSERT_TRUE(Root->GetParameters());
    EXPECT_EQ(Root->GetParameters()->GetParmTypeID(), kComposition);
    EXPECT_TRUE(Root->IsContainer());

    std::vector<TAbstrMusicObject*> nodes;
    Root->CollectObjects(nodes);
    // Nine nodes are the root and its eight tracks; the root comes first, so track i sits at
    // nodes[i + 1].
    ASSERT_EQ(nodes.size(), 9u);
    for (int i = 0; i < 8; ++i) {
        TAbstrMusicObject* node = nodes[size_t(i) + 1];
        SCOPED_TRACE(i);
        EXPECT_EQ(node->GetName(), QStringLiteral("Track %1").arg(i + 1));
        EXPECT_EQ(node->GetParent(), Root);
        TAbstrParameters* parms = node->GetParameters();
        ASSERT_TRUE(parms);
        EXPECT_EQ(parms->GetParmTypeID(), kTrack);
        EXPECT_EQ(parms->GetOwner(), node);
        EXPECT_EQ(parms->GetVariableCount(), 12);
        TAbstrInstrument* instrument = parms->GetInstrument();
        ASSERT_TRUE(instrument);
        // Track 1 to Track 8 carry channels 0 to 7. The default of -1 keeps a missing attribute
        // from passing as channel 0.
        EXPECT_EQ(instrument->GetAttributeValue(QStringLiteral("Channel"), -1), i);
        TDataDisplayInfo info;
        node->GetDisplayInfo(info);
        EXPECT_EQ(info.Color, 0xFF0000);
    }
}

TEST_F(NewComposition, TheRootsAttributesAnswerThroughTheTree)
{
    Root = Factory->NewComposition();
    ASSERT_TRUE(Root);
    struct Case {
        const char* name;
        int value;
    };
    // The derived values fit the given ones: 240 ticks × 4 beats gives 960 ticks per measure, and
    // 960 × 96 measures gives a length of 92160.
    const Case cases[] = {{"TicksPerBeat", 240}, {"BeatsPerMeasure", 4}, {"TicksPerMeasure", 960},
                          {"Measures", 96},      {"Length", 92160},      {"BaseDuration", 120},
                          {"KeySignature", 0},   {"Changed", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ReadAttribute(Root, c.name), c.value) << c.name;

    // With 10 measures the length becomes 960 × 10 = 9600, and the write marks the composition as
    // changed.
    EXPECT_EQ(Root->SetAttributeValue(QStringLiteral("Measures"), QVariant(10)), 0);
    EXPECT_EQ(ReadAttribute(Root, "Length"), 9600);
    EXPECT_EQ(ReadAttribute(Root, "Changed"), 1);
}

TEST_F(NewComposition, SectionsAndBlocksOfModuleMadeObjectsReadBack)
{
    Root = Factory->NewComposition();
    ASSERT_TRUE(Root);
    TAbstrParameters* comp = Root->GetParameters();
    // Sections are added out of time order (1920, 0, 960). After the round trip, lookups at 10,
    // 970 and 1930 must each find a section with a strictly later time than the one before.
    comp->NewTMEvent(1920, 960);
    comp->NewTMEvent(0, 960);
    comp->NewTMEvent(960, 960);
    unsigned char* raw = nullptr;
    // SaveToStream fills raw and returns its size; raw is set back to null before each later save.
    int size = comp->SaveToStream(&raw, 0);
    QByteArray block = TakeBlock(raw, size);

    std::unique_ptr<TAbstrParameters> copy(Factory->CreateParameters(kComposition, nullptr));
    ASSERT_TRUE(copy);
    copy->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
    int previous = -1;
    for (int t : {10, 970, 1930}) {
        const TMEvent* section = copy->FindTMEvent(t, false);
        ASSERT_TRUE(section) << t;
        EXPECT_GT(section->Time, previous);
        previous = section->Time;
    }

    std::vector<TAbstrMusicObject*> nodes;
    Root->CollectObjects(nodes);
    ASSERT_GE(nodes.size(), 2u);
    TAbstrParameters* track = nodes[1]->GetParameters();
    track->NewTMEvent(480, 240);
    track->NewTMEvent(0, 240);
    raw = nullptr;
    size = track->SaveToStream(&raw, 0);
    block = TakeBlock(raw, size);
    std::unique_ptr<TAbstrParameters> trackCopy(Factory->CreateParameters(kTrack, nullptr));
    ASSERT_TRUE(trackCopy);
    // The track copy has to carry an instrument before its block is loaded.
    ASSERT_TRUE(trackCopy->GetInstrument());
    trackCopy->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
    raw = nullptr;
    size = trackCopy->SaveToStream(&raw, 0);
    // Saving the loaded copy must give exactly the bytes that were loaded.
    EXPECT_EQ(TakeBlock(raw, size), block);
}

// Closing asks only about a changed composition: one just made or read is
// unchanged, every change of its tree marks it, a save clears the mark and a
// failed save keeps it.
TEST_F(NewComposition, TheChangedMarkFollowsTheTreeAndSaving)
{
    Root = Factory->NewComposition();
    ASSERT_TRUE(Root);
    EXPECT_EQ(ReadAttribute(Root, "Changed"), 0) << "new";
    std::vector<TAbstrMusicObject*> nodes;
    Root->CollectObjects(nodes);
    ASSERT_EQ(nodes.size(), 9u);
    // Deleting the object at index 3, Track 3, through the tree must mark the root as changed.
    delete nodes[3];
    EXPECT_EQ(ReadAttribute(Root, "Changed"), 1) << "a track deleted";

    const QString path = Folder.path() + QStringLiteral("/song.kvp");
    Factory->Save(path, Root);
    // If the file is missing, the recorded messages, joined, show why the save failed.
    ASSERT_TRUE(QFile::exists(path)) << Sink.Messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ReadAttribute(Root, "Changed"), 0) << "saved";

    ASSERT_TRUE(Factory->CreateComponent(kTrack, Root, false));
    EXPECT_EQ(ReadAttribute(Root, "Changed"), 1) << "a track inserted";
    Sink.Messages.clear();  // this folder has no view module, which was said
    // A path inside a folder that does not exist makes the save fail with one message. Its first
    // line is checked, and the changed mark must stay.
    Factory->Save(Folder.path() + QStringLiteral("/no such folder/song.kvp"), Root);
    ASSERT_EQ(Sink.Messages.size(), 1);
    EXPECT_EQ(Sink.Messages[0].section(QLatin1Char('\n'), 0, 0), QStringLiteral("Unable to save...."));
    EXPECT_EQ(ReadAttribute(Root, "Changed"), 1) << "a failed save leaves the work marked";

    // The file read back is the seven-track tree saved earlier. The test owns the opened root and
    // frees it.
    TAbstrMusicObject* opened = Factory->OpenFile(path);
    ASSERT_TRUE(opened);
    EXPECT_EQ(ReadAttribute(opened, "Changed"), 0) << "read";
    delete opened;
}

// The factory's dialogs are top-level widgets that nothing else frees: the
// factory frees them when it goes while the application is still there, and
// leaves alone one that its user has freed already.
TEST_F(NewComposition, TheFactoryFreesItsDialogsWhenItGoes)
{
    // A QPointer becomes null once its object is destroyed, so it can watch the factory free the
    // set-up dialog.
    QPointer<TSetUpForm> setUp = Factory->GetSetUpForm();
    QPointer<TNewObjectForm> newObject = Factory->GetNewObjectForm();
    ASSERT_FALSE(setUp.isNull());
    ASSERT_FALSE(newObject.isNull());
    delete newObject.data();  // freed first by its user
    // After its user frees the dialog, the factory hands back null rather than a dangling pointer.
    EXPECT_EQ(Factory->GetNewObjectForm(), nullptr);
    Factory.reset();
    // Resetting the factory must free the dialog it still holds, while the application object
    // still exists.
    EXPECT_TRUE(setUp.isNull());
}
