// The shipped help pages beside the program: every help topic that a module
// of "Components" or "Plugins" names, found by loading the built modules as
// the factory and the palette's scan do, opens a page of Help/Korvane5; so do
// the Help menu's topics and every context number F1 can ask for.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <map>
#include <memory>
#include <set>

#include "factory.h"
#include "factorysetupfrm.h"
#include "help.h"
#include "helplink.h"
#include "kvalgorithmscan.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvtestpaths.h"
#include "loadmodules.h"
#include "mainform.h"
#include "newobfrm.h"
#include "typeid.h"

namespace {

const QString kProgram = QStringLiteral(KV_BIN_DIR);
const QString kShipped = QStringLiteral(KV_SOURCE_DIR "/Help/Korvane5");

// Records the pages the help layer opens instead of starting a browser, with
// the program's folder set to the build's.
class HelpPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        OldSink = kvSetMessageSink(&Sink);
        KVHelpSetProgramFolder(kProgram);
        KVHelpSetOpener([this](const QString& page) {
            Opened << page;
            return true;
        });
    }
    void TearDown() override
    {
        KVHelpSetOpener(nullptr);
        KVHelpSetProgramFolder(QString());
        kvSetMessageSink(OldSink);
    }

    // The one page opened since the last call, as a file name of the shipped
    // book; empty (with a failure) unless exactly one shipped page was opened.
    QString TakeShippedPage(const QString& what)
    {
        const QStringList opened = Opened;
        Opened.clear();
        if (opened.size() != 1) {
            ADD_FAILURE() << qPrintable(what) << " opened " << opened.size() << " pages";
            return {};
        }
        const QFileInfo page(opened.front());
        EXPECT_EQ(QDir(page.path()).canonicalPath(), QDir(kProgram + QStringLiteral("/Help/Korvane5")).canonicalPath())
            << qPrintable(what);
        EXPECT_TRUE(QFileInfo::exists(kShipped + QLatin1Char('/') + page.fileName()))
            << qPrintable(what) << ": " << qPrintable(page.fileName()) << " is not in the source tree";
        return page.fileName();
    }

    QStringList Opened;
    KVRecordingSink Sink;
    KVMessageSink* OldSink = nullptr;
};

TEST_F(HelpPages, EveryModuleOfTheProgramFolderOpensItsOwnPage)
{
    KVSetProgramFolder(kProgram);
    auto factory = std::make_unique<TFactory>(nullptr, nullptr);
    kvplugin::ScanAlgorithmModules(kProgram + QStringLiteral("/Plugins"), factory.get(), nullptr);

    std::set<QString> modules;
    std::map<QString, int> topics;  // page -> kinds showing it
    for (const TRegistrationInfo* kind : factory->GetRegistry()) {
        const QString what = QFileInfo(kind->FileName).fileName() + QStringLiteral(" kind ") + kvTypeIdText(kind->UniqueID);
        Opened.clear();
        EXPECT_EQ(factory->ShowHelp(kind->UniqueID), 1) << qPrintable(what);
        const QString page = TakeShippedPage(what);
        if (page.isEmpty())
            continue;
        EXPECT_NE(page, QStringLiteral("index.htm")) << qPrintable(what) << " has no topic of its own";
        modules.insert(QFileInfo(kind->FileName).fileName());
        ++topics[page];
    }
    // Every module of both folders took part, so a kind added later is checked too.
    for (const char* folder : {"Components", "Plugins"})
        for (const QString& file : QDir(kProgram + QLatin1Char('/') + QLatin1String(folder))
                                       .entryList({QStringLiteral("*.so")}, QDir::Files))
            EXPECT_TRUE(modules.count(file)) << folder << "/" << qPrintable(file) << " showed no page";
    EXPECT_GE(topics.size(), 25u);

    delete factory->GetNewObjectForm();
    delete factory->GetSetUpForm();
    factory.reset();
    KVSetProgramFolder(QString());
}

TEST_F(HelpPages, TopicsDifferingOnlyInLetterCaseOpenOnePage)
{
    for (const char* topic : {"Help\\Korvane5.chm::/Envelalgo.htm", "Help\\Korvane5.chm::/EnvelAlgo.htm",
                              "HELP\\korvane5.CHM::/envelalgo.HTM"}) {
        EXPECT_EQ(HTMLHELP(nullptr, topic, HH_DISPLAY_TOPIC, 0), 1) << topic;
        EXPECT_EQ(TakeShippedPage(QString::fromLatin1(topic)), QStringLiteral("EnvelAlgo.htm")) << topic;
    }
}

// The main window made on the build's folder loads the real help layer.
TEST_F(HelpPages, TheHelpMenusTopicsAndEveryContextNumberOpenTheirPages)
{
    TModuleLoader loader(kProgram);
    TKorvaneMainForm form(&loader, QString());
    form.show();
    QMenu* help = nullptr;
    for (QAction* a : form.menuBar()->actions())
        if (a->text() == QLatin1String("&Help"))
            help = a->menu();
    ASSERT_NE(help, nullptr);

    struct Case {
        const char* caption;
        const char* page;
    } cases[] = {
        {"Korvane Help...", "index.htm"},
        {"Tutorials...", "Tutorials.htm"},
        {"Advanced Topics...", "Advanced_Topics.htm"},
        {"Contact Us...", "Contact_Us.htm"},
    };
    for (const Case& c : cases) {
        QAction* item = nullptr;
        for (QAction* a : help->actions())
            if (a->text() == QLatin1String(c.caption))
                item = a;
        ASSERT_NE(item, nullptr) << c.caption;
        EXPECT_TRUE(item->isVisible()) << c.caption << " hidden though the pages are there";
        Opened.clear();
        item->trigger();
        EXPECT_EQ(TakeShippedPage(QString::fromLatin1(c.caption)), QString::fromLatin1(c.page)) << c.caption;
    }

    // The context numbers the window's controls and menu items carry (an item's is
    // asked for while its menu is open), each with a page of its own.
    std::set<int> contexts{kvHelpContextOf(&form)};
    for (QObject* o : form.findChildren<QObject*>()) {
        auto* item = qobject_cast<QAction*>(o);
        if (const int n = item ? item->property("kvHelpContext").toInt() : kvHelpContextOf(o))
            contexts.insert(n);
    }
    EXPECT_GE(contexts.size(), 15u);
    const QByteArray book = QDir(kProgram).filePath(QStringLiteral("Help/Korvane5.chm")).toLocal8Bit();
    std::map<QString, int> pageOf;
    for (int n : contexts) {
        EXPECT_EQ(HTMLHELP(&form, book.constData(), HH_HELP_CONTEXT, n), 1) << n;
        const QString page = TakeShippedPage(QStringLiteral("context %1").arg(n));
        EXPECT_NE(page, QStringLiteral("index.htm")) << "context " << n << " has no page of its own";
        pageOf[page] = n;
    }
    EXPECT_EQ(pageOf.size(), contexts.size()) << "two context numbers share a page";
}

}  // namespace
