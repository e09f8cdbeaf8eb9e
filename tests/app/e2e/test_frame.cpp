// The main window keeping up with its user, driven through its menus with
// the mouse and by its keys: projects opened from File ▸ Open and Reopen
// become the current project (Reopen, History, caption, Save); Save follows
// the changed mark whichever window made the change; the tree's Position
// keys; the time fields' texts; the About window opened from the Help menu;
// the help commands on a system with no browser.
#include "kvtestpaths.h"
#include "programfixture.h"

#include <QLabel>
#include <QStandardPaths>

#include "aboutbox.h"
#include "help.h"
#include "helplink.h"

namespace {

class Frame : public LostWork {
protected:
    // Each case starts with no recent files: the History file that a case
    // before it wrote at closing is read by the main window as it starts.
    void SetUp() override
    {
        QFile::remove(HistoryPath());
        LostWork::SetUp();
    }
    static QString HistoryPath()
    {
        return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("History"));
    }
    QMenu* MenuTitled(const char* title)
    {
        for (QAction* a : Form->menuBar()->actions())
            if (a->menu() && a->text() == QLatin1String(title))
                return a->menu();
        return nullptr;
    }
    // Opens the menu of the menu bar with a click and clicks the item.
    void Choose(QMenu* menu, QAction* item)
    {
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(item, nullptr);
        QMenuBar* bar = Form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
        ASSERT_TRUE(item->isEnabled()) << item->text().toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
        QCoreApplication::processEvents();
    }
    // File ▸ Open with the project's name typed into the dialog.
    void OpenFromTheMenu(const QString& path)
    {
        Sink.OnModal = TypeName(path);
        Choose(MenuTitled("&File"), Action("FileOpenItem"));
        Sink.OnModal = nullptr;
        QCoreApplication::processEvents();
    }
    // File ▸ Reopen ▸ the entry, as the mouse opens the submenu.
    void Reopen(const QString& entry)
    {
        QMenu* file = MenuTitled("&File");
        QMenu* reopen = Form->findChild<QMenu*>(QStringLiteral("ReOpen"));
        Choose(file, reopen->menuAction());
        ASSERT_TRUE(WaitFor([&] { return reopen->isVisible(); }));
        QAction* item = itemOf(reopen, entry);
        ASSERT_NE(item, nullptr) << entry.toStdString();
        QTest::mouseClick(reopen, Qt::LeftButton, Qt::NoModifier, reopen->actionGeometry(item).center());
        QCoreApplication::processEvents();
    }
    QStringList ReopenEntries()
    {
        QStringList texts;
        for (QAction* item : Form->findChild<QMenu*>(QStringLiteral("ReOpen"))->actions())
            texts << item->text();
        return texts;
    }
    QMdiSubWindow* ActiveChild() { return Form->ClientArea()->currentSubWindow(); }
    TAbstrMusicForm* ActiveView() { return qobject_cast<TAbstrMusicForm*>(ActiveChild()->widget()); }
    // The keys typed into the active view's tree, with the main window
    // active as a window system keeps it after a menu closed.
    void KeyInActiveTree(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QApplication::setActiveWindow(Form.get());
        QTest::keyClick(ActiveView()->findChild<QTreeWidget*>(), key, modifiers);
        QCoreApplication::processEvents();
    }
    void ClickRowOf(TAbstrMusicForm* view, const char* name)
    {
        auto* tree = view->findChild<QTreeWidget*>();
        QTreeWidgetItem* row = rowNamed(tree, QString::fromLatin1(name));
        ASSERT_NE(row, nullptr) << name;
        clickRow(tree, row);
        QCoreApplication::processEvents();
    }
    // A project on disk made from the new composition, which keeps no file.
    QString Project(const char* name)
    {
        const QString path = Dir.filePath(QString::fromLatin1(name));
        const QString nameBefore = Root->GetName();
        Factory->Save(path, Root);
        Root->SetName(nameBefore);
        Root->SetFileName(QString());
        MarkSaved();
        return path;
    }
    // Closes the main window, which writes the History file; its lines,
    // sorted.
    QStringList HistoryAfterClosing()
    {
        const QString history = HistoryPath();
        EXPECT_TRUE(Form->close());
        Form.reset();
        QStringList lines = QString::fromUtf8(ReadFile(history)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.sort();
        return lines;
    }
};

}  // namespace

// Open a.kvp, then b.kvp, with the menu: each becomes the current project
// as its file is read, and the one before it is offered first in Reopen;
// Reopen's entry opens its project the same way. History holds both.
TEST_F(Frame, ProjectsOpenedFromTheMenuBecomeTheCurrentProject)
{
    const QString a = Project("a.kvp");
    const QString b = Project("b.kvp");
    QAction* save = Action("FileSaveItem");
    ASSERT_FALSE(save->isEnabled()) << "the new composition has nothing to save";

    OpenFromTheMenu(a);
    ASSERT_EQ(Views().size(), 2u) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(ActiveChild()->windowTitle(), QStringLiteral("General-a.kvp"));
    EXPECT_EQ(ActiveView()->GetFileName(), a);
    EXPECT_TRUE(ReopenEntries().isEmpty()) << "nothing was current before a";
    EXPECT_TRUE(save->isEnabled()) << "a project read from a file saves to it";

    OpenFromTheMenu(b);
    ASSERT_EQ(Views().size(), 3u) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(ActiveChild()->windowTitle(), QStringLiteral("General-b.kvp"));
    EXPECT_EQ(ReopenEntries(), QStringList{QStringLiteral("&1 ") + a});
    EXPECT_TRUE(Form->findChild<QMenu*>(QStringLiteral("ReOpen"))->isEnabled());
    EXPECT_TRUE(save->isEnabled());

    // Reopen's entry: a opens again and is current, b comes first.
    Reopen(QStringLiteral("&1 ") + a);
    ASSERT_EQ(Views().size(), 4u) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(ActiveChild()->windowTitle(), QStringLiteral("General-a.kvp"));
    EXPECT_EQ(ReopenEntries(), QStringList{QStringLiteral("&1 ") + b});
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();

    EXPECT_EQ(HistoryAfterClosing(), (QStringList{a, b}));
}

// A MIDI file chosen in File ▸ Open is imported: its composition has no
// project file, yet the file is what the user opened. It becomes the current
// file by its path, its view made active again does not drop it from
// Reopen, and Reopen imports it again, still without a project file.
TEST_F(Frame, AMidiFileOpenedFromTheMenuIsRememberedByItsPathAndReopenImportsIt)
{
    const QString a = Project("a.kvp");
    const QString midi = Dir.filePath(QStringLiteral("tune.mid"));
    {
        // Format 0 at 240 ticks to the quarter: one C4 quarter.
        const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0xF0,
                                       'M', 'T', 'r', 'k', 0, 0, 0, 13,
                                       0x00, 0x90, 0x3C, 0x64, 0x81, 0x70, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
        QFile file(midi);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    OpenFromTheMenu(a);
    ASSERT_EQ(Views().size(), 2u) << Sink.Messages.join(" | ").toStdString();
    QMdiSubWindow* aWindow = ActiveChild();

    OpenFromTheMenu(midi);
    ASSERT_EQ(Views().size(), 3u) << Sink.Messages.join(" | ").toStdString();
    QMdiSubWindow* imported = ActiveChild();
    EXPECT_EQ(imported->windowTitle(), QStringLiteral("General-tune.mid"));
    EXPECT_TRUE(ActiveView()->GetFileName().isEmpty()) << "the MIDI file is not the project's file";
    EXPECT_EQ(ReopenEntries(), QStringList{QStringLiteral("&1 ") + a});

    // a's window, then the imported one again, with the mouse on their
    // title bars: the MIDI file stays in the list.
    const auto clickTitle = [](QMdiSubWindow* window) {
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() / 3, title / 2));
        QCoreApplication::processEvents();
    };
    clickTitle(aWindow);
    ASSERT_EQ(ActiveChild(), aWindow);
    EXPECT_EQ(ReopenEntries(), QStringList{QStringLiteral("&1 ") + midi});
    clickTitle(imported);
    ASSERT_EQ(ActiveChild(), imported);
    EXPECT_EQ(ReopenEntries(), QStringList{QStringLiteral("&1 ") + midi})
        << "an imported file's view has no file name to put in its place";

    // Reopen imports the file again: a new composition of its notes, with
    // no project file, so that Save asks for one.
    Reopen(QStringLiteral("&1 ") + midi);
    ASSERT_EQ(Views().size(), 4u) << Sink.Messages.join(" | ").toStdString();
    EXPECT_NE(ActiveChild(), imported);
    EXPECT_EQ(ActiveChild()->windowTitle(), QStringLiteral("General-tune.mid"));
    TAbstrMusicObject* again = ActiveView()->GetRootObject();
    EXPECT_TRUE(again->GetFileName().isEmpty());
    const std::vector<TAbstrParameters*> tracks = TracksOf(again);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(notesOf(tracks[0]), (std::vector<Note>{{0, 240, 60}}));
    EXPECT_EQ(ReopenEntries(), QStringList{QStringLiteral("&1 ") + a});
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();

    EXPECT_EQ(HistoryAfterClosing(), (QStringList{a, midi}));
}

// After an edit in the opened project Ctrl+S writes it to its file without
// a dialog, and the project is no longer changed.
TEST_F(Frame, CtrlSSavesAnOpenedProjectAfterAnEdit)
{
    const QString b = Project("b.kvp");
    OpenFromTheMenu(b);
    ASSERT_EQ(Views().size(), 2u) << Sink.Messages.join(" | ").toStdString();
    TAbstrMusicObject* opened = ActiveView()->GetRootObject();
    const QByteArray before = ReadFile(b);
    ClickRowOf(ActiveView(), "Track 2");
    KeyInActiveTree(Qt::Key_U);  // Move Up: an edit of the tree
    ASSERT_TRUE(Changed(opened));
    EXPECT_TRUE(Action("FileSaveItem")->isEnabled());
    const int dialogs = int(Sink.Dialogs.size());
    KeyInActiveTree(Qt::Key_S);
    EXPECT_EQ(Sink.Dialogs.size(), dialogs) << "no dialog for a project with a file";
    EXPECT_FALSE(Changed(opened));
    EXPECT_NE(ReadFile(b), before);
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

// An edit made only in a track's own window turns Save on at once, with no
// change of the active window.
TEST_F(Frame, AnEditInATracksWindowEnablesSaveAtOnce)
{
    QAction* save = Action("FileSaveItem");
    ASSERT_FALSE(save->isEnabled());
    QWidget* form = OpenTrackWindow("Track 1");
    ASSERT_NE(form, nullptr);
    QCoreApplication::processEvents();
    ASSERT_FALSE(save->isEnabled()) << "opening the window changes nothing";
    auto* range = form->findChild<TDataRange*>();
    ASSERT_NE(range, nullptr);
    dragRange(range, 10, 20);
    ASSERT_TRUE(Changed());
    QCoreApplication::processEvents();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(form->isVisible());
    form->close();
}

// Ctrl+U and Ctrl+D move the selected row up and down, and the popup shows
// them, with Ctrl+Del beside Delete.
TEST_F(Frame, CtrlUAndCtrlDMoveTheSelectedRowAndThePopupShowsTheKeys)
{
    const QStringList start = RowNames();
    ClickRow("Track 2");
    KeyInActiveTree(Qt::Key_U);
    QStringList expected = start;
    expected.swapItemsAt(int(start.indexOf("Track 1")), int(start.indexOf("Track 2")));
    EXPECT_EQ(RowNames(), expected);
    EXPECT_EQ(View->GetSelectedObject()->GetName(), QStringLiteral("Track 2"));
    KeyInActiveTree(Qt::Key_D);
    EXPECT_EQ(RowNames(), start);

    QMenu* popup = rightClickRow(View, QStringLiteral("Track 2"));
    ASSERT_NE(popup, nullptr);
    QAction* position = itemOf(popup, QStringLiteral("Position"));
    ASSERT_TRUE(position && position->menu());
    const auto shown = [](QAction* item) { return item ? item->shortcut().toString(QKeySequence::NativeText) : QString(); };
    EXPECT_EQ(shown(itemOf(position->menu(), QStringLiteral("Move Up"))), QStringLiteral("Ctrl+U"));
    EXPECT_EQ(shown(itemOf(position->menu(), QStringLiteral("Move Down"))), QStringLiteral("Ctrl+D"));
    EXPECT_EQ(shown(itemOf(popup, QStringLiteral("Delete"))), QStringLiteral("Ctrl+Del"));
    popup->close();

    // Ctrl+Del still asks and deletes the row.
    Sink.Answer = 0;  // OK
    KeyInActiveTree(Qt::Key_Delete);
    EXPECT_EQ(Sink.Questions, QStringList{QStringLiteral("Confirm DELETE Track 2")});
    EXPECT_EQ(RowNamed(QStringLiteral("Track 2")), nullptr);
}

// The time fields and the play time read as the view writes a time.
TEST_F(Frame, TheTimeFieldsReadAsTheViewWritesTimes)
{
    auto* start = Form->findChild<QLineEdit*>(QStringLiteral("txtStart"));
    auto* end = Form->findChild<QLineEdit*>(QStringLiteral("txtEnd"));
    auto* play = Form->findChild<QLabel*>(QStringLiteral("txtPlayTime"));
    ASSERT_TRUE(start && end && play);
    EXPECT_EQ(start->displayText(), QStringLiteral("    1:01:000"));
    // The refresh shows the view's range: the whole composition of 96 measures.
    ASSERT_TRUE(WaitFor([&] { return end->displayText() != QStringLiteral("    1:01:000"); }));
    EXPECT_EQ(start->displayText(), QStringLiteral("    1:01:000"));
    EXPECT_EQ(end->displayText(), QStringLiteral("   97:01:000"));
    EXPECT_EQ(play->text(), QStringLiteral("    1:01:000"));
}

// Help ▸ About... stays while the menu hands the activation back, and goes
// when the user clicks it or turns to another window with a click.
TEST_F(Frame, AboutFromTheHelpMenuStaysUntilTheUserClicks)
{
    QMenu* help = MenuTitled("&Help");
    ASSERT_NE(help, nullptr);
    QAction* about = itemOf(help, QStringLiteral("&About..."));
    Choose(help, about);
    QApplication::setActiveWindow(Form.get());  // as the closed menu leaves it
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_NE(TAboutBox::Current(), nullptr) << "closed at once";
    EXPECT_TRUE(TAboutBox::Current()->isVisible());
    QTest::mouseClick(TAboutBox::Current(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TAboutBox::Current(), nullptr);

    Choose(help, about);
    ASSERT_NE(TAboutBox::Current(), nullptr);
    ClickRow("Track 3");  // the main window, chosen with the mouse
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TAboutBox::Current(), nullptr);
    EXPECT_EQ(View->GetSelectedObject()->GetName(), QStringLiteral("Track 3")) << "the click went on to the tree";
}

// On a system with no browser to hand pages to, each help command says so in
// one message that names the page's file (or the web address), instead of
// doing nothing to be seen.
TEST_F(Frame, HelpWithNoBrowserSaysSoOnceNamingThePage)
{
    QStringList pages;
    KVHelpSetProgramFolder(QStringLiteral(KV_BIN_DIR));
    KVHelpSetOpener([&](const QString& page) {
        pages << page;
        return false;
    });
    QList<QUrl> addresses;
    const TWebOpener previous = kvSetWebOpener([&](const QUrl& address) {
        addresses << address;
        return false;
    });
    const QString helpText = QStringLiteral("The help page cannot be shown: no web browser was found to open it.\n\n");
    const QString webText = QStringLiteral("The page cannot be shown: no web browser was found to open it.\n\n");
    QMenu* help = MenuTitled("&Help");
    ASSERT_NE(help, nullptr);
    struct Case {
        const char* name;
        std::function<void()> ask;
        const char* page;  // the file's name, or the address
    };
    const Case cases[] = {
        {"Help > Tutorials...", [&] { Choose(help, itemOf(help, QStringLiteral("Tutorials..."))); }, "Tutorials.htm"},
        {"Help > Korvane Help...", [&] { Choose(help, itemOf(help, QStringLiteral("Korvane Help..."))); }, "index.htm"},
        {"F1 on the start time",
         [&] {
             auto* start = Form->findChild<QLineEdit*>(QStringLiteral("txtStart"));
             QApplication::setActiveWindow(Form.get());
             start->setFocus(Qt::OtherFocusReason);
             QCoreApplication::processEvents();
             QTest::keyClick(start, Qt::Key_F1);
         },
         nullptr},
        {"Help > Korvane Home Page...", [&] { Choose(help, itemOf(help, QStringLiteral("Korvane Home Page..."))); },
         "https://www.korvane.org/"},
    };
    for (const Case& c : cases) {
        pages.clear();
        addresses.clear();
        Sink.Messages.clear();
        c.ask();
        QCoreApplication::processEvents();
        ASSERT_EQ(Sink.Messages.size(), 1) << c.name << ": " << Sink.Messages.join(" | ").toStdString();
        if (!addresses.isEmpty()) {
            EXPECT_EQ(addresses, QList<QUrl>{QUrl(QString::fromLatin1(c.page))}) << c.name;
            EXPECT_EQ(Sink.Messages.first(), webText + QLatin1String(c.page)) << c.name;
            continue;
        }
        ASSERT_EQ(pages.size(), 1) << c.name;
        EXPECT_TRUE(QFileInfo::exists(pages.first())) << c.name;
        if (c.page) {
            EXPECT_EQ(QFileInfo(pages.first()).fileName(), QLatin1String(c.page)) << c.name;
        }
        EXPECT_EQ(Sink.Messages.first(), helpText + QDir::toNativeSeparators(pages.first())) << c.name;
    }
    kvSetWebOpener(previous);
    KVHelpSetOpener(nullptr);
    KVHelpSetProgramFolder(QString());
}
