// The program in-process with the real libraries of the build's program
// folder, for the tests that drive it as its user does: which library is not
// built yet, a fixture that starts the program with its one view and closes
// it and unloads its libraries again, and the view's tree rows and popup.
#pragma once

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

#include "absmusicform.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvtestpaths.h"
#include "loadmodules.h"
#include "mainform.h"
#include "rowclicks.h"

// The first library of the program folder that is not built yet; empty when
// every one is.
inline QString unbuiltProgramLibrary()
{
    for (int slot = 0; slot < TModuleLoader::smHelplink; ++slot) {
        const QString file = TModuleLoader::FileOf(TModuleLoader::TSlot(slot));
        if (TModuleLoader::FindProgramFile(QStringLiteral(KV_BIN_DIR), file).isEmpty())
            return file;
    }
    return {};
}

// The program with `TSink` answering its messages and dialogs. SetUp skips
// the test while a library is missing, installs the sink and makes the
// loader; ShowProgram then starts the program, which must come up with one
// view.
template <class TSink>
class ProgramWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = unbuiltProgramLibrary(); !missing.isEmpty())
            GTEST_SKIP() << "not built yet: " << missing.toStdString();
        Sink.Answer = 2;  // "&Close" should anything ask
        PreviousSink = kvSetMessageSink(&Sink);
        KVSetProgramFolder(QStringLiteral(KV_BIN_DIR));
        Loader = std::make_unique<TModuleLoader>(QStringLiteral(KV_BIN_DIR));
    }

    // `watch` is installed on the window before it shows.
    void ShowProgram(QObject* watch = nullptr)
    {
        Form = std::make_unique<TKorvaneMainForm>(Loader.get(), QString());
        Form->FormCreate();
        ASSERT_FALSE(Form->Terminating()) << Sink.Messages.join(" | ").toStdString();
        if (watch)
            Form->installEventFilter(watch);
        Form->resize(1200, 800);
        Form->show();
        QCoreApplication::processEvents();
        const QList<QMdiSubWindow*> children = Form->ClientArea()->subWindowList();
        ASSERT_EQ(children.size(), 1);
        View = qobject_cast<TAbstrMusicForm*>(children[0]->widget());
        ASSERT_NE(View, nullptr);
    }

    void TearDown() override
    {
        if (Form) {
            EXPECT_TRUE(Form->close());
            Form.reset();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (Loader) {
            Loader->UnloadModules();
            Loader->UnloadDBConnect();
            Loader->UnloadHelplink();
        }
        kvSetMessageSink(PreviousSink);
    }

    TSink Sink;
    KVMessageSink* PreviousSink = nullptr;
    std::unique_ptr<TModuleLoader> Loader;
    std::unique_ptr<TKorvaneMainForm> Form;
    TAbstrMusicForm* View = nullptr;
};

// The first row of the tree with the text, at any depth; null without one.
inline QTreeWidgetItem* rowNamed(QTreeWidget* tree, const QString& name)
{
    const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

inline QMenu* rightClickRow(TAbstrMusicForm* view, const QString& name)
{
    auto* tree = view->findChild<QTreeWidget*>();
    return tree ? rightClickRow(view, rowNamed(tree, name)) : nullptr;
}
