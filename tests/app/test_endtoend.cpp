// The program with the real libraries of the build's program folder: a start
// with no argument, or with a file that does not exist or is damaged, shows
// one General Editor with the new composition's eight tracks, and the program
// closes and unloads its libraries cleanly.
#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QToolButton>
#include <QFileInfo>
#include <QMdiArea>
#include <QImage>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>

#include "absmusicform.h"
#include "abstrdbconnect.h"
#include "factory.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvtestpaths.h"
#include "loadmodules.h"
#include "mainform.h"
#include "newobfrm.h"
#include "programworld.h"
#include "specialfiles.h"

namespace {

QStringList treeTexts(QWidget* view)
{
    QStringList texts;
    for (QTreeWidget* tree : view->findChildren<QTreeWidget*>()) {
        QList<QTreeWidgetItem*> pending;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            pending << tree->topLevelItem(i);
        while (!pending.isEmpty()) {
            QTreeWidgetItem* item = pending.takeFirst();
            texts << item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                pending << item->child(i);
        }
    }
    return texts;
}

// Starts the program with the real libraries and the given command line;
// one view of a new composition with eight tracks must come up, and the
// program must close and unload cleanly.
// `check` then looks at the running program.
// `shownAtShow` gets what was said before the window was up.
void startsWithANewComposition(const QString& commandLine, bool compose = false, QStringList* shown = nullptr,
                               const std::function<void(TKorvaneMainForm&)>& check = {},
                               QStringList* shownAtShow = nullptr)
{
    if (const QString missing = unbuiltProgramLibrary(); !missing.isEmpty())
        GTEST_SKIP() << "not built yet: " << missing.toStdString();

    KVRecordingSink sink;
    sink.Answer = 2;  // "&Close" should anything ask
    kvSetMessageSink(&sink);
    KVSetProgramFolder(QStringLiteral(KV_BIN_DIR));
    TModuleLoader loader(QStringLiteral(KV_BIN_DIR));
    {
        TKorvaneMainForm form(&loader, commandLine);
        form.FormCreate();
        ASSERT_FALSE(form.Terminating()) << sink.Messages.join(" | ").toStdString();
        form.show();
        if (shownAtShow)
            *shownAtShow = sink.Messages;
        QCoreApplication::processEvents();
        const QList<QMdiSubWindow*> children = form.ClientArea()->subWindowList();
        ASSERT_EQ(children.size(), 1);
        auto* view = qobject_cast<TAbstrMusicForm*>(children[0]->widget());
        ASSERT_NE(view, nullptr);
        const QStringList texts = treeTexts(view);
        for (int i = 1; i <= 8; ++i)
            EXPECT_TRUE(texts.contains(QStringLiteral("Track %1").arg(i))) << i << ": " << texts.join(", ").toStdString();
        EXPECT_FALSE(texts.contains(QStringLiteral("Track 9")));
        if (compose) {
            // The run starts on the engine's thread; its done message
            // releases the button again.
            auto* button = form.findChild<QToolButton*>(QStringLiteral("btnCompose"));
            form.findChild<QAction*>(QStringLiteral("Compose"))->trigger();
            QDeadlineTimer deadline(60000);
            while (button->isChecked() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_FALSE(button->isChecked());
            EXPECT_TRUE(form.findChild<QAction*>(QStringLiteral("FileSaveItem"))->isEnabled());
            EXPECT_TRUE(sink.Messages.isEmpty()) << sink.Messages.join(" | ").toStdString();
        }
        if (check)
            check(form);
        EXPECT_TRUE(form.close());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    loader.UnloadModules();
    loader.UnloadDBConnect();
    loader.UnloadHelplink();
    kvSetMessageSink(nullptr);
    if (shown)
        *shown = sink.Messages;
}

}  // namespace

TEST(EndToEnd, AStartWithoutArgumentShowsOneGeneralEditorWithEightTracks)
{
    startsWithANewComposition(QString());
}

TEST(EndToEnd, ComposingTheNewCompositionRunsToItsEnd)
{
    startsWithANewComposition(QString(), true);
}

// The factory reports "File Read Error..." and frees the root it made for
// the file while its view is open; the program then makes the new one.
TEST(EndToEnd, AStartWithAMissingFileMakesTheNewComposition)
{
    QStringList shown;
    startsWithANewComposition(QStringLiteral("\"/no such folder/song.kvp\""), false, &shown);
    // The reason the reader found is on the line after the fixed text.
    EXPECT_EQ(shown, QStringList{QStringLiteral("File Read Error...\n/no such folder/song.kvp: No such file or directory")});
}

TEST(EndToEnd, AStartWithADamagedProjectSaysWhyAndMakesTheNewComposition)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("song.kvp"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The magic, a length of 16, and a container record that claims 64 bytes.
    file.write("KVPR" + QByteArray::fromHex("10000000") + "CNTR" + QByteArray::fromHex("40000000"));
    file.close();
    QStringList shown;
    startsWithANewComposition(QLatin1Char('"') + path + QLatin1Char('"'), false, &shown);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].toStdString(), "File Read Error...\n" + path.toStdString() +
                                          ": Damaged project file: a 'CNTR' record of 64 bytes runs past the end "
                                          "of the file at offset 8");
}

// A start with a path that is no good project, whatever it is, comes up with
// the new composition and one message, said once the window is up (said
// earlier, it came under the splash, parented to it, and the splash freed
// it). A device read without end and a named pipe blocked the start.
TEST(EndToEnd, AStartWithABadPathSaysSoOnceTheWindowIsUpAndGoesOn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDir samples(QStringLiteral(KV_SOURCE_DIR "/samples/Sample Projects"));
    const QStringList shipped = samples.entryList({QStringLiteral("*.kvp")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(shipped.isEmpty());
    QFile sample(samples.filePath(shipped.first()));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    const QByteArray whole = sample.readAll();
    auto write = [](const QByteArray& bytes) {
        return [bytes](const QString& p) {
            QFile file(p);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
    };
    struct Case {
        const char* name;
        const char* file;
        std::function<bool(const QString&)> make;
    };
    const Case cases[] = {
        {"missing", "missing.kvp", [](const QString&) { return true; }},
        {"a truncated sample", "cut.kvp", write(whole.left(whole.size() / 2))},
        {"an empty file", "empty.kvp", write(QByteArray())},
        {"a header cut off", "header.kvp", write(QByteArray("KVPR\x10", 5))},
        {"a folder", "dir.kvp", [](const QString& p) { return QDir().mkdir(p); }},
        {"a link that loops", "loop.kvp", MakeLoopingLink},
        {"a 2 GB sparse file", "big.kvp", [](const QString& p) { return MakeSparseFile(p, qint64(1) << 31); }},
        {"the zero device through a link", "zero.kvp",
         [](const QString& p) { return MakeLink(QStringLiteral("/dev/zero"), p); }},
        {"the random device through a link", "random.mid",
         [](const QString& p) { return MakeLink(QStringLiteral("/dev/urandom"), p); }},
        {"a named pipe", "pipe.kvp", MakeFifo},
        {"a named pipe named as MIDI", "pipe.mid", MakeFifo},
    };
    for (const Case& c : cases) {
        const QString path = folder.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(c.make(path)) << c.name;
        QStringList shown, atShow;
        startsWithANewComposition(QLatin1Char('"') + path + QLatin1Char('"'), false, &shown, {}, &atShow);
        EXPECT_TRUE(atShow.isEmpty()) << c.name << ": " << atShow.join(" | ").toStdString();
        ASSERT_EQ(shown.size(), 1) << c.name << ": " << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("File Read Error...\n"))) << c.name;
        // Whatever is wrong, the message names the file.
        EXPECT_TRUE(shown[0].contains(path + QStringLiteral(": "))) << c.name << ": " << shown[0].toStdString();
    }
}

// A folder in the place of the settings' database is said at start, once
// the window is up, and only once (not again when the settings are written
// at the end); the program goes on without it, and the folder stays.
TEST(EndToEnd, ADatabaseReplacedByAFolderIsSaidAtStartOnce)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_TRUE(QDir().mkpath(data));
    const QString path = QDir(data).filePath(QStringLiteral("KVCmpData.mdb"));
    const QString aside = path + QStringLiteral(".kept");
    QFile::remove(aside);
    const bool had = QFileInfo::exists(path);
    ASSERT_TRUE(!had || QFile::rename(path, aside));
    ASSERT_TRUE(QDir().mkdir(path));
    QStringList shown, atShow;
    startsWithANewComposition(QString(), false, &shown, {}, &atShow);
    EXPECT_TRUE(atShow.isEmpty()) << atShow.join(" | ").toStdString();
    EXPECT_EQ(shown, QStringList{QStringLiteral("The database \"KVCmpData.mdb\" cannot be used: \"%1\" is not a file")
                                     .arg(path)});
    EXPECT_TRUE(QFileInfo(path).isDir());
    QDir(path).removeRecursively();
    if (had) {
        EXPECT_TRUE(QFile::rename(aside, path));
    }
}

// A named pipe at the lock file beside the databases blocked the start for
// good (in the lock's open); a folder there held it for a minute and then
// gave a wrong reason. Either is said once the window is up, naming the lock
// file, and the program goes on without that database.
TEST(EndToEnd, ALockFileThatIsNoFileBesideTheDatabasesIsSaidOnceAndTheProgramGoesOn)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    ASSERT_TRUE(QDir().mkpath(data));
    const QString lock = QDir(data).filePath(QStringLiteral("KVCmpData.mdb.lock"));
    for (const NoFileKind& c : noFileKinds) {
        ASSERT_TRUE(c.make(lock)) << c.name;
        QStringList shown, atShow;
        {
            FifoUnblocker guard(lock, 20);
            startsWithANewComposition(QString(), false, &shown, {}, &atShow);
            EXPECT_FALSE(guard.Released()) << c.name << ": the lock's open blocked";
        }
        EXPECT_TRUE(atShow.isEmpty()) << c.name << ": " << atShow.join(" | ").toStdString();
        EXPECT_EQ(shown, QStringList{QStringLiteral("The database \"KVCmpData.mdb\" cannot be used: its lock file "
                                                    "\"%1\" is not a regular file (%2)")
                                         .arg(lock, QString::fromLatin1(c.name))})
            << c.name;
        RemoveNode(lock);
    }
}

// Every kind's "IMAGE0" shows without its background: pictures whose
// background is only near magenta would show it in the dialog.
TEST(EndToEnd, TheComponentsDialogShowsNoMagenta)
{
    startsWithANewComposition(QString(), false, nullptr, [](TKorvaneMainForm&) {
        auto* factory = dynamic_cast<TFactory*>(KV_GetFactory(nullptr, nullptr));
        ASSERT_NE(factory, nullptr);
        TNewObjectForm* dialog = factory->GetNewObjectForm();
        QListWidget* types = dialog->TypesList();
        ASSERT_GT(types->count(), 1);
        auto magentaAt = [](const QImage& image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (qAlpha(p) > 0 && qRed(p) > 0xE0 && qGreen(p) < 0x20 && qBlue(p) > 0xE0)
                        return QPoint(x, y);
                }
            return QPoint(-1, -1);
        };
        for (int i = 0; i < types->count(); ++i) {
            const int index = TNewObjectForm::ImageIndexOf(types->item(i));
            const QImage icon = dialog->Images()[size_t(index)].toImage();
            EXPECT_EQ(magentaAt(icon), QPoint(-1, -1)) << types->item(i)->text().toStdString();
        }
        // And as the user sees the list.
        dialog->resize(400, 300);
        dialog->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(magentaAt(types->grab().toImage()), QPoint(-1, -1));
        dialog->hide();
    });
}

namespace {

class Restart : public ProgramWorld<KVRecordingSink> {};

}  // namespace

// Closed while minimised, the program stores "MainScreenMode" 1 in its
// settings database, and the next start shows the window minimised.
TEST_F(Restart, AWindowClosedMinimisedComesBackMinimised)
{
    ShowProgram();
    if (HasFatalFailure())
        return;
    Form->showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(Form->isMinimized());
    EXPECT_TRUE(Form->close());
    Form.reset();
    QString stored;
    ASSERT_NE(Loader->LoadDBConnect(), nullptr);
    Loader->LoadDBConnect()->GetSetting(QStringLiteral("MainScreenMode"), stored);
    EXPECT_EQ(stored, QStringLiteral("1"));

    // The next start, with its libraries loaded anew as a new process does.
    Loader->UnloadModules();
    Loader->UnloadDBConnect();
    Loader->UnloadHelplink();
    Loader = std::make_unique<TModuleLoader>(QStringLiteral(KV_BIN_DIR));
    ShowProgram();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(Form->isMinimized());
    Form->showNormal();  // so that this test leaves the next start as it found it
    QCoreApplication::processEvents();
}

// The recent-files list as the program keeps it: a project opened becomes
// the current file; "New Blank Composition" leaves Reopen as it was, "&New"
// puts the previous file at its top.
TEST_F(Restart, NewBlankLeavesReopenAndNewPutsThePreviousFileOnTop)
{
    ShowProgram();
    if (HasFatalFailure())
        return;
    TAbstrFactory* factory = KV_GetFactory(nullptr, nullptr);
    ASSERT_NE(factory, nullptr);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("song.kvp"));
    factory->Save(path, View->GetRootObject());
    ASSERT_TRUE(QFileInfo::exists(path));
    Form->OpenHandedOverFile(path);
    QCoreApplication::processEvents();
    auto* reopen = Form->findChild<QMenu*>(QStringLiteral("ReOpen"));
    ASSERT_NE(reopen, nullptr);
    const auto entries = [reopen] {
        QStringList texts;
        for (QAction* item : reopen->actions())
            texts << item->text();
        return texts;
    };
    const QStringList before = entries();
    EXPECT_FALSE(before.contains(QStringLiteral("&1 ") + path));

    QTest::mouseClick(Form->findChild<QToolButton*>(QStringLiteral("NewCompBtn")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(entries(), before);

    // "&New" asks for a kind (the dialog is cancelled here) after making the
    // previous file the top entry.
    Form->findChild<QAction*>(QStringLiteral("NewFileItem"))->trigger();
    QCoreApplication::processEvents();
    ASSERT_FALSE(entries().isEmpty());
    EXPECT_EQ(entries().first(), QStringLiteral("&1 ") + path);
}
