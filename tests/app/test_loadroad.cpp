// The start-up road with a fake program folder: the order of the getters,
// the texts of each failure, a program that ends without showing its window,
// the first composition, and the unloading.
#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <dlfcn.h>
#include <memory>
#include <gtest/gtest.h>

#include "fakeprogram.h"
#include "kvmessages.h"
#include "mainform.h"

namespace {

// Every test's messages land in Sink. TearDown removes it, so nothing writes into a sink that has
// been destroyed.
class LoadRoad : public ::testing::Test {
protected:
    void SetUp() override { kvSetMessageSink(&Sink); }
    void TearDown() override { kvSetMessageSink(nullptr); }
    KVRecordingSink Sink;
};

// The log the fake program writes as the road runs: one entry per getter plus the database
// registration. Failure tests cut it at a getter's index to find how far the road should get.
const QStringList fullRoad = {
    "KV_GetDBConnect",  "KV_GetMaxMidi",    "KV_GetMaxMidiSMF",        "KV_GetFactory",
    "RegisterService DataDBConnection set", "KV_GetUndoBuffer",        "KV_GetEditFilter",
    "KV_GetCompositionEngine", "KV_GetIOController",
};

}  // namespace

TEST_F(LoadRoad, LoadsEveryLibraryOnceInOrder)
{
    FakeProgramFolder program;
    TModuleLoader loader(program.Folder());
    TRuntimeLibraries libraries;
    // The database comes first and on its own; its result is handed to the road.
    TAbstrDBConnect* db = loader.LoadDBConnect();
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(LoadRuntimeLibraries(loader, db, libraries));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(program.Log(), fullRoad);
    EXPECT_NE(libraries.Factory, nullptr);
    EXPECT_NE(libraries.Engine, nullptr);
    EXPECT_NE(libraries.IOController, nullptr);
    // The toolkit's two getters share one module, loaded once.
    EXPECT_EQ(loader.LoadCount(TModuleLoader::smMaxMidi), 1);
    // Counts every slot below smHelplink, so each of them must be loaded after a full road.
    for (int slot = 0; slot < TModuleLoader::smHelplink; ++slot)
        EXPECT_TRUE(loader.IsLoaded(TModuleLoader::TSlot(slot))) << slot;

    // UnloadModules frees every slot but the database, which only UnloadDBConnect frees.
    loader.UnloadModules();
    for (int slot = 0; slot < TModuleLoader::smHelplink; ++slot)
        EXPECT_EQ(loader.IsLoaded(TModuleLoader::TSlot(slot)), slot == TModuleLoader::smDataDB) << slot;
    loader.UnloadDBConnect();
    EXPECT_FALSE(loader.IsLoaded(TModuleLoader::smDataDB));
}

TEST_F(LoadRoad, ALibraryStaysLoadedWhenAnotherHolderFreesIt)
{
    // The factory opens every library of "Editors" and frees those that are
    // not edit modules, the undo buffer among them, while its getter runs.
    FakeProgramFolder program;
    TModuleLoader loader(program.Folder());
    ASSERT_NE(loader.LoadUndoBuffer(nullptr), nullptr);
    const QString path = program.Path(TModuleLoader::FileOf(TModuleLoader::smUndoDB));
    QLibrary other(path);
    // A second holder loads the same file and unloads it again, as the factory does.
    ASSERT_TRUE(other.load());
    other.unload();
    // RTLD_NOLOAD hands back a handle only if the library is still in the process, without loading
    // it. The handle adds a reference, so it is closed at once.
    void* still = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr);
    if (still)
        dlclose(still);
    loader.UnloadModules();
    // Once the loader lets go, nothing keeps the library: the loader held the last reference.
    EXPECT_EQ(dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(LoadRoad, EachFailureShowsItsTextAndStopsTheRoad)
{
    struct Step {
        TModuleLoader::TSlot slot;
        const char* getter;
        const char* text;
    } steps[] = {
        {TModuleLoader::smMaxMidi, "KV_GetMaxMidi", "Error loading MaxMidi..."},
        {TModuleLoader::smMaxMidi, "KV_GetMaxMidiSMF", "Error loading MaxMidiSMF..."},
        {TModuleLoader::smFactory, "KV_GetFactory", "Error loading Korvane Factory..."},
        {TModuleLoader::smUndoDB, "KV_GetUndoBuffer", "Error loading Undo Buffer..."},
        {TModuleLoader::smFilter, "KV_GetEditFilter", "Error loading Event Filter..."},
        {TModuleLoader::smEngine, "KV_GetCompositionEngine", "Error loading Composition Engine..."},
        {TModuleLoader::smAudCont, "KV_GetIOController", "Error loading Device Controller..."},
    };
    for (const Step& step : steps) {
        const QString getter = QString::fromLatin1(step.getter);
        // For example KV_GetFactory is at index 3: with its file missing the log holds entries 0
        // to 2, since the getter never runs; with a null result it holds 0 to 3, since the getter
        // ran and logged.
        const int reached = fullRoad.indexOf(getter);
        for (const bool missingFile : {false, true}) {
            // The toolkit's second getter lives in the first's file.
            if (missingFile && getter == QLatin1String("KV_GetMaxMidiSMF"))
                continue;
            const std::string name = std::string(step.getter) + (missingFile ? " file missing" : " null");
            Sink.Messages.clear();
            // A missing file means a folder built without that slot's library; otherwise the
            // folder is full and the environment variable makes the named fake getter answer null.
            std::unique_ptr<FakeProgramFolder> program =
                missingFile ? std::make_unique<FakeProgramFolder>(std::initializer_list<TModuleLoader::TSlot>{step.slot})
                            : std::make_unique<FakeProgramFolder>();
            if (!missingFile)
                qputenv("KVFAKE_NULL_GETTER", step.getter);
            TModuleLoader loader(program->Folder());
            TRuntimeLibraries libraries;
            EXPECT_FALSE(LoadRuntimeLibraries(loader, loader.LoadDBConnect(), libraries)) << name;
            if (missingFile) {
                // The package error first, then the road's own text.
                ASSERT_EQ(Sink.Messages.size(), 2) << name;
                EXPECT_TRUE(Sink.Messages[0].contains(TModuleLoader::FileOf(step.slot))) << name;
                EXPECT_EQ(Sink.Messages[1], QString::fromLatin1(step.text)) << name;
                EXPECT_EQ(program->Log(), fullRoad.mid(0, reached)) << name;
            } else {
                EXPECT_EQ(Sink.Messages, QStringList{QString::fromLatin1(step.text)}) << name;
                EXPECT_EQ(program->Log(), fullRoad.mid(0, reached + 1)) << name;
            }
            // Frees the modules before the loader and the folder go out of scope at the end of the
            // pass.
            loader.UnloadModules();
            loader.UnloadDBConnect();
        }
    }
}

TEST_F(LoadRoad, AMissingDatabaseIsShownAndTheRoadGoesOnWithoutIt)
{
    // The folder lacks only the database library.
    FakeProgramFolder program({TModuleLoader::smDataDB});
    TModuleLoader loader(program.Folder());
    TRuntimeLibraries libraries;
    TAbstrDBConnect* db = loader.LoadDBConnect();
    EXPECT_EQ(db, nullptr);
    // The road still succeeds: one message names the missing file, and the service is registered
    // with null.
    EXPECT_TRUE(LoadRuntimeLibraries(loader, db, libraries));
    ASSERT_EQ(Sink.Messages.size(), 1);
    EXPECT_TRUE(Sink.Messages[0].contains(QStringLiteral("KVCmpDataDB.so")));
    EXPECT_TRUE(program.Log().contains(QStringLiteral("RegisterService DataDBConnection null")));
    loader.UnloadModules();
}

TEST_F(LoadRoad, AnyOtherFailureIsShownToo)
{
    FakeProgramFolder program;
    // Makes the engine's getter throw. FormCreate shows one message built from the exception's
    // text and marks the window as terminating.
    qputenv("KVFAKE_THROW_GETTER", "KV_GetCompositionEngine");
    TModuleLoader loader(program.Folder());
    {
        TKorvaneMainForm form(&loader, QString());
        form.FormCreate();
        EXPECT_TRUE(form.Terminating());
        EXPECT_EQ(Sink.Messages, QStringList{"Korvane could not start: broken getter"});
    }
    loader.UnloadModules();
    loader.UnloadDBConnect();
}

TEST_F(LoadRoad, TheProgramExportsItsFactoryLoader)
{
    // In the process: the export answers the program loader's factory, and
    // nothing once that loader is gone or its getter fails.
    {
        FakeProgramFolder program;
        TModuleLoader loader(program.Folder());
        TModuleLoader other(program.Folder());
        // With two loaders alive, the export answers the factory of the first one made, and the
        // second never loads its factory.
        TAbstrFactory* factory = LoadKVFactory(nullptr, nullptr);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory, loader.LoadKVFactory(nullptr, nullptr));
        EXPECT_EQ(other.LoadCount(TModuleLoader::smFactory), 0);
        qputenv("KVFAKE_THROW_GETTER", "KV_GetFactory");
        // A throwing getter makes the export answer null instead of passing the exception on.
        EXPECT_EQ(LoadKVFactory(nullptr, nullptr), nullptr);
        loader.UnloadModules();
    }
    // Both loaders are gone here.
    EXPECT_EQ(LoadKVFactory(nullptr, nullptr), nullptr);

    // The built program offers it by name in its dynamic symbol table.
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral(KORVANE32_EXE)});
    // Skipped when nm is missing, fails, or takes more than 30 seconds.
    if (!nm.waitForFinished(30000) || nm.exitCode() != 0)
        GTEST_SKIP() << "nm is not available";
    const QStringList lines = QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'));
    // In nm's output T marks a symbol defined in the code section; the $ keeps longer names from
    // matching, and exactly one line must match.
    EXPECT_TRUE(lines.filter(QRegularExpression(QStringLiteral(" T LoadKVFactory$"))).size() == 1)
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LoadRoad, ABrokenLibraryIsAPackageError)
{
    FakeProgramFolder program;
    // The engine library is replaced with a text file, so loading it fails at once.
    QFile::remove(program.Path(QStringLiteral("KVCmpEng.so")));
    QFile broken(program.Path(QStringLiteral("KVCmpEng.so")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    TModuleLoader loader(program.Folder());
    TRuntimeLibraries libraries;
    EXPECT_FALSE(LoadRuntimeLibraries(loader, loader.LoadDBConnect(), libraries));
    // The first message is the loader's error, whose text is not checked; the second is the road's
    // own.
    ASSERT_EQ(Sink.Messages.size(), 2);
    EXPECT_EQ(Sink.Messages[1], QStringLiteral("Error loading Composition Engine..."));
    loader.UnloadModules();
    loader.UnloadDBConnect();
}

TEST_F(LoadRoad, AFailedStartNeverShowsTheWindow)
{
    // The folder lacks only the engine library.
    FakeProgramFolder program({TModuleLoader::smEngine});
    TModuleLoader loader(program.Folder());
    {
        TKorvaneMainForm form(&loader, QString());
        form.FormCreate();
        EXPECT_TRUE(form.Terminating());
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(Sink.Messages.last(), QStringLiteral("Error loading Composition Engine..."));
        // The undo buffer and the event filter come earlier in the road.
        EXPECT_TRUE(loader.IsLoaded(TModuleLoader::smUndoDB));
        EXPECT_TRUE(loader.IsLoaded(TModuleLoader::smFilter));
        // The first composition is never asked for when the start fails.
        EXPECT_FALSE(program.Log().contains(QStringLiteral("NewComposition")));
    }
    loader.UnloadModules();
    loader.UnloadDBConnect();
}

TEST_F(LoadRoad, TheFirstShowingOpensTheCommandLineOrANewComposition)
{
    struct Case {
        const char* name;
        const char* commandLine;
        QStringList calls;  // what the factory is asked after the road
    } cases[] = {
        {"no command line", "", {"NewComposition"}},
        {"a file that does not open", "\"/no such/folder/song.kvp\"",
         {"OpenFile /no such/folder/song.kvp", "NewComposition"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder and loader.
        FakeProgramFolder program;
        TModuleLoader loader(program.Folder());
        {
            // The quoted path reaches the factory without its quotes. The file does not open, so a
            // new composition follows, and no message is shown.
            TKorvaneMainForm form(&loader, QString::fromUtf8(c.commandLine));
            form.FormCreate();
            ASSERT_FALSE(form.Terminating()) << c.name;
            form.show();
            EXPECT_TRUE(form.isVisible()) << c.name;
            // Dropping the road's entries leaves only what the factory was asked afterwards.
            EXPECT_EQ(program.Log().mid(fullRoad.size()), c.calls) << c.name;
            EXPECT_TRUE(Sink.Messages.isEmpty()) << c.name;
            form.close();
        }
        loader.UnloadModules();
        loader.UnloadDBConnect();
    }
}

// A second start while this one comes up hands its file over early: it
// opens, and says what went wrong, only once the window is up, after the
// command line's composition.
TEST_F(LoadRoad, AFileHandedOverWhileStartingOpensOnceTheWindowIsUp)
{
    FakeProgramFolder program;
    TModuleLoader loader(program.Folder());
    {
        TKorvaneMainForm form(&loader, QString());
        form.FormCreate();
        ASSERT_FALSE(form.Terminating());
        // Handed over before the window is shown: nothing is asked yet.
        form.OpenHandedOverFile(QStringLiteral("\"/songs/a.kvp\""));
        EXPECT_EQ(program.Log().mid(fullRoad.size()), QStringList{});
        form.show();
        // Showing opens the command line's composition, which is empty here, so a new one.
        EXPECT_EQ(program.Log().mid(fullRoad.size()), QStringList{"NewComposition"});
        QCoreApplication::processEvents();
        // The handed-over file opens only once events are processed, after the new composition.
        EXPECT_EQ(program.Log().mid(fullRoad.size()), (QStringList{"NewComposition", "OpenFile /songs/a.kvp"}));
        // With the window up, an unquoted path opens at once, with no event processing.
        form.OpenHandedOverFile(QStringLiteral("/songs/b.kvp"));
        EXPECT_EQ(program.Log().last(), QStringLiteral("OpenFile /songs/b.kvp"));
        form.close();
    }
    loader.UnloadModules();
    loader.UnloadDBConnect();
}

TEST_F(LoadRoad, TheExamplesMenuListsTheSampleProjects)
{
    FakeProgramFolder program;
    QDir(program.Folder()).mkpath(QStringLiteral("Sample Projects"));
    // The extension is matched without regard to case, so b&c.KVP is listed and notes.txt is not.
    // QFile closes each file on destruction, leaving it empty.
    for (const char* name : {"Sample Projects/a.kvp", "Sample Projects/b&c.KVP", "Sample Projects/notes.txt"}) {
        QFile file(program.Path(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TModuleLoader loader(program.Folder());
    {
        TKorvaneMainForm form(&loader, QString());
        form.FormCreate();
        form.show();
        auto* examples = form.findChild<QMenu*>(QStringLiteral("ExampleProjects"));
        QStringList captions;
        for (QAction* item : examples->actions())
            captions << item->text();
        // The ampersand is doubled so the menu shows it as a literal character instead of taking
        // it as a shortcut marker.
        EXPECT_EQ(captions, (QStringList{"a.kvp", "b&&c.KVP"}));
        examples->actions()[0]->trigger();
        EXPECT_EQ(program.Log().last(),
                  QStringLiteral("OpenFile ") + program.Path(QStringLiteral("Sample Projects/a.kvp")));
        // The file is removed after the menu was built, so its item gives a NOT FOUND message with
        // the full path instead of opening.
        QFile::remove(program.Path(QStringLiteral("Sample Projects/b&c.KVP")));
        examples->actions()[1]->trigger();
        EXPECT_EQ(Sink.Messages.last(),
                  QStringLiteral("NOT FOUND: ") + program.Path(QStringLiteral("Sample Projects/b&c.KVP")));
        form.close();
    }
    loader.UnloadModules();
    loader.UnloadDBConnect();
}
