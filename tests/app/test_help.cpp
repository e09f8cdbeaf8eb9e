// The Help menu and the help of the main window: the items in their order,
// the web links handed to the browser's opener, F1 over a control with a
// context number asking for that context, F1 elsewhere the main topic, the
// help items hidden without the help file, and the splash closing when the
// main window becomes active.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "aboutbox.h"
#include "help.h"
#include "kvmessages.h"
#include "mainformprobe.h"

namespace {

// One recorded call to the help opener: the help file path, the command number and the data value.
// Equality compares all three fields, so whole lists of calls can be compared with EXPECT_EQ.
struct HelpCall {
    QString File;
    int Command;
    intptr_t Data;
    bool operator==(const HelpCall& o) const { return File == o.File && Command == o.Command && Data == o.Data; }
};
// Lets gtest print a HelpCall when a comparison fails, as the file, command and data separated by
// spaces.
std::ostream& operator<<(std::ostream& out, const HelpCall& c)
{
    return out << c.File.toStdString() << " " << c.Command << " " << c.Data;
}

std::vector<HelpCall>& helpCalls()
{
    // A function-local static, because recordHelp is a plain function pointer with no captures and
    // can reach the list only this way; it outlives each test, so SetUp must clear it.
    static std::vector<HelpCall> calls;
    return calls;
}

// Stands in for the help opener given to UseHelplink: it records the call instead of opening
// anything and always answers 0. The file name is read in the local 8-bit encoding.
intptr_t recordHelp(QWidget*, const char* file, int command, intptr_t data)
{
    helpCalls().push_back({QString::fromLocal8Bit(file), command, data});
    return 0;
}

// Builds a main window over a temporary folder that holds a help page, swaps the help opener for
// recordHelp, then shows and activates the window so key presses reach its controls.
class MainHelp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Calls left over from an earlier test would otherwise stay in the static list.
        helpCalls().clear();
        // The help pages are there, so the help items show.
        QDir(Folder.path()).mkpath(QStringLiteral("Help/Korvane5"));
        QFile page(QDir(Folder.path()).filePath(QStringLiteral("Help/Korvane5/index.htm")));
        // Opening for writing creates the empty page; only its existence matters here.
        page.open(QIODevice::WriteOnly);
        page.close();
        Loader = std::make_unique<TModuleLoader>(Folder.path());
        Form = std::make_unique<TKorvaneMainForm>(Loader.get(), QString());
        // Installed before the window is shown, so any help call made while it comes up is
        // recorded rather than passed on.
        TKorvaneMainFormProbe{*Form}.UseHelplink(&recordHelp);
        Form->show();
        // Activation and focus events are delivered here, before any test sends keys.
        QApplication::setActiveWindow(Form.get());
        QCoreApplication::processEvents();
        helpCalls().clear();  // the viewer's start
    }
    // Matches the caption exactly, ampersand included; answers null when no top-level item has
    // that text.
    QMenu* HelpMenu()
    {
        for (QAction* a : Form->menuBar()->actions())
            if (a->text() == QLatin1String("&Help"))
                return a->menu();
        return nullptr;
    }
    // The path every recorded call is expected to carry, under the same temporary folder.
    QString HelpFile() const { return QDir(Folder.path()).filePath(QStringLiteral("Help/Korvane5.chm")); }

    // Members are destroyed in reverse order, so Form goes first, then Loader, and the folder with
    // its files last.
    QTemporaryDir Folder;
    std::unique_ptr<TModuleLoader> Loader;
    std::unique_ptr<TKorvaneMainForm> Form;
};

TEST_F(MainHelp, TheItemsStandInTheirOrderAndTheWebLinksGoToTheOpener)
{
    QMenu* menu = HelpMenu();
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{"Korvane Help...", "Tutorials...", "OnlineTutorials...", "Advanced Topics...",
                                     "Korvane Home Page...", "Program Updates...", "Contact Us...", "&About..."}));
    EXPECT_EQ(menu->actions()[0]->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_TRUE(menu->actions()[0]->font().bold()) << "the default item";

    QList<QUrl> opened;
    // The previous opener is returned and put back at the end. The lambda appends to opened by
    // reference.
    const TWebOpener previous = kvSetWebOpener([&](const QUrl& address) {
        opened << address;
        // The wait cursor must be up while the opener runs; with no override cursor this compares
        // the arrow and fails.
        EXPECT_EQ(QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor,
                  Qt::WaitCursor);
        return true;
    });
    struct Case {
        const char* caption;
        const char* address;
    } cases[] = {
        {"OnlineTutorials...", "https://www.korvane.org/tutorials/"},
        {"Korvane Home Page...", "https://www.korvane.org/"},
        {"Program Updates...", "https://www.korvane.org/updates/"},
    };
    for (const Case& c : cases) {
        opened.clear();
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String(c.caption))
                a->trigger();
        // Exactly one address per item: a caption matched twice, or an item that opens nothing,
        // fails here.
        EXPECT_EQ(opened, QList<QUrl>{QUrl(QString::fromLatin1(c.address))}) << c.caption;
    }
    // Every wait cursor set around the openers has been taken down again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // With no browser to take the address (the opener refuses or fails) one
    // message says so with the address, under the normal cursor.
    KVRecordingSink sink;
    KVMessageSink* previousSink = kvSetMessageSink(&sink);
    const TWebOpener refusing = [](const QUrl&) { return false; };
    const TWebOpener failing = [](const QUrl&) -> bool { throw std::runtime_error("no browser"); };
    // The refusing opener and the throwing one must lead to the same single message.
    for (const TWebOpener& opener : {refusing, failing}) {
        sink.Messages.clear();
        kvSetWebOpener(opener);
        // Index 4 is "Korvane Home Page...", per the order checked above, so the message ends with
        // that address.
        menu->actions()[4]->trigger();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(sink.Messages, QStringList{QStringLiteral("The page cannot be shown: no web browser was found to "
                                                            "open it.\n\nhttps://www.korvane.org/")});
    }
    // The sink and the opener are put back so later tests get the ones they had before.
    kvSetMessageSink(previousSink);
    kvSetWebOpener(previous);
}

TEST_F(MainHelp, F1AsksForTheContextOfTheControlOrItemItIsPressedOver)
{
    TKorvaneMainFormProbe probe{*Form};
    auto* start = probe.Child<QLineEdit>("txtStart");
    ASSERT_NE(start, nullptr);
    probe.AddView(new FakeView);  // the time fields are enabled with a view open
    QCoreApplication::processEvents();
    start->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), start);
    QTest::keyClick(start, Qt::Key_F1);
    // Command 15 carries the focused field's own number, 11528.
    EXPECT_EQ(helpCalls(), (std::vector<HelpCall>{{HelpFile(), 15, 11528}}));

    // The numbers the controls carry; one without its own has its panel's.
    EXPECT_EQ(kvHelpContextOf(probe.Child<QWidget>("txtEnd")), 11529);
    EXPECT_EQ(kvHelpContextOf(probe.Button("btnCompose")), 6);
    // The numbers of the items the table names.
    struct Item {
        const char* name;
        int context;
    } items[] = {{"NewFileItem", 11517}, {"FileOpenItem", 11531}, {"FileCloseItem", 11576},
                 {"CloseProject", 11577}, {"FileSaveItem", 11532}, {"FileSaveAsItem", 11532},
                 {"ExitItem", 11578}, {"Compose", 11506}, {"ResetCompositionTime1", 11579},
                 {"RealTime", 11580}, {"ComposeSelectedReplace", 11537}, {"SelectedUsesChords", 11581},
                 {"RangeandStartingValues1", 11582}, {"LockSeedValues1", 11526}};
    // FileSaveItem and FileSaveAsItem share 11532; each item's number is read from its
    // kvHelpContext property.
    for (const Item& i : items) {
        QAction* item = probe.Item(i.name);
        ASSERT_NE(item, nullptr) << i.name;
        EXPECT_EQ(item->property("kvHelpContext").toInt(), i.context) << i.name;
    }
    EXPECT_EQ(kvHelpContextOf(Form.get()), 900);
    EXPECT_EQ(kvHelpContextOf(probe.Child<QWidget>("TabPageControl")), 11507);
    EXPECT_EQ(kvHelpContextOf(probe.Child<QWidget>("LeftPanel")), 999);
    EXPECT_EQ(kvHelpContextOf(probe.Child<QWidget>("MutePanel")), 11536);
    EXPECT_EQ(kvHelpContextOf(probe.Child<QWidget>("Panel7")), 11537);
}

TEST_F(MainHelp, F1InAViewShowsTheMainTopic)
{
    auto* view = new FakeView;
    // The field sets no context number of its own, unlike the main window's controls.
    auto* field = new QLineEdit(view);
    TKorvaneMainFormProbe{*Form}.AddView(view);
    QCoreApplication::processEvents();
    field->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClick(field, Qt::Key_F1);
    // Command 0 with data 0 asks for the main topic rather than any context.
    EXPECT_EQ(helpCalls(), (std::vector<HelpCall>{{HelpFile(), 0, 0}}));
}

TEST_F(MainHelp, F1OverAnOpenMenusItemAsksForTheItemsContext)
{
    TKorvaneMainFormProbe probe{*Form};
    QAction* exitItem = probe.Item("ExitItem");  // enabled with no view open
    ASSERT_NE(exitItem, nullptr);
    auto* fileMenu = qobject_cast<QMenu*>(exitItem->parent());
    ASSERT_NE(fileMenu, nullptr);
    // The menu has to be shown before it takes keys; the highlighted item is the one F1 applies
    // to.
    fileMenu->popup(QPoint(10, 10));
    QTest::qWaitForWindowExposed(fileMenu);
    fileMenu->setActiveAction(exitItem);
    ASSERT_EQ(fileMenu->activeAction(), exitItem);
    QTest::keyClick(fileMenu, Qt::Key_F1);
    // Hidden so the popup does not stay open for the next test.
    fileMenu->hide();
    // Same command as a focused control, with the item's number rather than the window's.
    EXPECT_EQ(helpCalls(), (std::vector<HelpCall>{{HelpFile(), 15, 11578}}));
}

TEST_F(MainHelp, WithoutTheHelpFileOnlyContactUsOfTheHelpTopicsStays)
{
    // Deletes the help pages and the whole folder, then asks the window to check again.
    QDir(Folder.path()).removeRecursively();
    TKorvaneMainFormProbe{*Form}.HideMissingHelp();
    QStringList shown;
    for (QAction* a : HelpMenu()->actions())
        if (a->isVisible())
            shown << a->text();
    // Of the four help topics only Contact Us stays; the three web links and About are left
    // visible.
    EXPECT_EQ(shown, (QStringList{"OnlineTutorials...", "Korvane Home Page...", "Program Updates...",
                                  "Contact Us...", "&About..."}));
}

TEST(Splash, ClosesWhenTheMainWindowIsActivated)
{
    // No fixture: the window has no loader, and no help opener is swapped in.
    TKorvaneMainForm form(nullptr, QString());
    form.show();
    TAboutBox::ShowSplash();
    ASSERT_NE(TAboutBox::Current(), nullptr);
    QApplication::setActiveWindow(&form);
    form.activateWindow();
    // Polls for up to 2000 ms while processing events, so a close that only takes effect once
    // events run still passes.
    QTRY_COMPARE_WITH_TIMEOUT(TAboutBox::Current(), static_cast<TAboutBox*>(nullptr), 2000);
}

TEST(Splash, ClosesAfterTenSeconds)
{
    TAboutBox::ShowSplash();
    ASSERT_NE(TAboutBox::Current(), nullptr);
    // Waits 9.5 s; flushing deferred deletes makes a splash already told to go away count as gone.
    QTest::qWait(9500);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_NE(TAboutBox::Current(), nullptr) << "still up before ten seconds";
    // Together with the check above, the splash must vanish between 9.5 and 11 seconds after it
    // was shown.
    QTRY_COMPARE_WITH_TIMEOUT(TAboutBox::Current(), static_cast<TAboutBox*>(nullptr), 1500);
}

}  // namespace
