// The program with the real libraries of the build's program folder: a start
// with no argument, or with a file that does not exist, shows one General
// Editor with the new composition's eight tracks, and the program closes and
// unloads its libraries cleanly.
#include <QCoreApplication>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "absmusicform.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "loadmodules.h"
#include "mainform.h"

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

}  // namespace

TEST(EndToEnd, AStartShowsOneGeneralEditorWithEightTracks)
{
    for (int slot = 0; slot < TModuleLoader::smHelplink; ++slot)
        if (TModuleLoader::FindProgramFile(QStringLiteral(KV_BIN_DIR),
                                           TModuleLoader::FileOf(TModuleLoader::TSlot(slot))).isEmpty())
            GTEST_SKIP() << "not built yet: " << TModuleLoader::FileOf(TModuleLoader::TSlot(slot)).toStdString();

    KVRecordingSink sink;
    sink.Answer = 2;  // "&Close" should anything ask
    kvSetMessageSink(&sink);
    KVSetProgramFolder(QStringLiteral(KV_BIN_DIR));
    struct Case {
        const char* name;
        const char* commandLine;
    } cases[] = {
        {"no argument", ""},
        {"a file that does not exist", "\"/no such folder/song.kvp\""},
    };
    for (const Case& c : cases) {
        TModuleLoader loader(QStringLiteral(KV_BIN_DIR));
        {
            TKorvaneMainForm form(&loader, QString::fromUtf8(c.commandLine));
            form.FormCreate();
            ASSERT_FALSE(form.Terminating()) << c.name << ": " << sink.Messages.join(" | ").toStdString();
            form.show();
            QCoreApplication::processEvents();
            const QList<QMdiSubWindow*> children = form.ClientArea()->subWindowList();
            ASSERT_EQ(children.size(), 1) << c.name;
            auto* view = qobject_cast<TAbstrMusicForm*>(children[0]->widget());
            ASSERT_NE(view, nullptr) << c.name;
            const QStringList texts = treeTexts(view);
            for (int i = 1; i <= 8; ++i)
                EXPECT_TRUE(texts.contains(QStringLiteral("Track %1").arg(i))) << c.name << " " << i << ": "
                                                                               << texts.join(", ").toStdString();
            EXPECT_FALSE(texts.contains(QStringLiteral("Track 9"))) << c.name;
            EXPECT_TRUE(form.close()) << c.name;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        loader.UnloadModules();
        loader.UnloadDBConnect();
        loader.UnloadHelplink();
    }
    kvSetMessageSink(nullptr);
}
