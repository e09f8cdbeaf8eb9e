// The main window keeping up with its user, driven through its menus with
// the mouse and by its keys: projects opened from File ▸ Open and Reopen
// become the current project (Reopen, History, caption, Save); a project
// that is open comes forward instead of being read again, a save over its
// file changed on disk asks first, also when the check cannot read it, and
// its question keeps the file at Escape, Return and the close box; Save As
// onto the file of another open composition is refused; Save follows the
// changed mark whichever window made the change; the tree's Position keys;
// the time fields' texts; the About window opened from the Help menu; the
// help commands on a system with no browser.
#include "kvtestpaths.h"
#include "programfixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "aboutbox.h"
#include "filestamp.h"
#include "help.h"
#include "helplink.h"
#include "singleinstance.h"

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
    // The titles of the view windows, as the Window menu lists them.
    QStringList Titles()
    {
        QStringList titles;
        for (QMdiSubWindow* window : Form->ClientArea()->subWindowList())
            titles << window->windowTitle();
        return titles;
    }
    // A click on a view window's title bar, which makes it the active one.
    static void ClickTitle(QMdiSubWindow* window)
    {
        const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(window->width() / 3, title / 2));
        QCoreApplication::processEvents();
    }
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
    // Move Up on the active view's "Track 2": an edit of its tree.
    void EditTheActiveView()
    {
        ClickRowOf(ActiveView(), "Track 2");
        KeyInActiveTree(Qt::Key_U);
    }
    // What Ctrl+S asks over a project file changed on disk since it was read
    // or last written.
    static QString ChangedOnDiskQuestion(const QString& path)
    {
        return QStringLiteral("%1 has been changed on disk since this composition read or last saved it.\n"
                              "Save over it, losing those changes?")
            .arg(path);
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

    // Reopen's entry: a, which is open, comes forward and is current, b
    // comes first; no second composition of a is read.
    QMdiSubWindow* aWindow = Form->ClientArea()->subWindowList(QMdiArea::CreationOrder)[1];
    Reopen(QStringLiteral("&1 ") + a);
    ASSERT_EQ(Views().size(), 3u) << Sink.Messages.join(" | ").toStdString();
    EXPECT_EQ(ActiveChild(), aWindow);
    EXPECT_EQ(ReopenEntries(), QStringList{QStringLiteral("&1 ") + b});
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();

    EXPECT_EQ(HistoryAfterClosing(), (QStringList{a, b}));
}

// A project that is open is not opened again, however it is named: File ▸
// Open of its path, of a link to it or of another spelling of its path,
// Reopen and a file dropped on the window bring its window to the front and
// read nothing. Two compositions of one file each saved in place, the last
// save silently replacing what the other had saved.
TEST_F(Frame, OpeningAnOpenProjectBringsItsWindowForwardAndReadsNothing)
{
    const QString a = Project("a.kvp");
    const QString b = Project("b.kvp");
    const QString link = Dir.filePath(QStringLiteral("link to a.kvp"));
    ASSERT_TRUE(QFile::link(a, link));
    ASSERT_TRUE(QDir().mkdir(Dir.filePath(QStringLiteral("sub"))));
    OpenFromTheMenu(a);
    QMdiSubWindow* aWindow = ActiveChild();
    TAbstrMusicObject* aRoot = ActiveView()->GetRootObject();
    OpenFromTheMenu(b);
    QMdiSubWindow* bWindow = ActiveChild();
    ASSERT_EQ(Views().size(), 3u) << Sink.Messages.join(" | ").toStdString();
    ASSERT_NE(aWindow, bWindow);
    // Work not yet saved in a's window stays as it is.
    ClickTitle(aWindow);
    EditTheActiveView();
    ASSERT_TRUE(Changed(aRoot));

    const auto drop = [this](const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &enter);
        QDropEvent dropped(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &dropped);
        QCoreApplication::processEvents();
    };
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"File > Open of its path", [&] { OpenFromTheMenu(a); }},
        {"File > Open of a link to it", [&] { OpenFromTheMenu(link); }},
        {"File > Open through another folder", [&] { OpenFromTheMenu(Dir.filePath(QStringLiteral("sub/../a.kvp"))); }},
        {"Reopen", [&] { Reopen(QStringLiteral("&1 ") + a); }},
        {"a drop of a link to it", [&] { drop(link); }},
    };
    for (const Case& c : cases) {
        // b's window in front, a first in Reopen, as the user left them.
        ClickTitle(bWindow);
        ASSERT_EQ(ActiveChild(), bWindow) << c.name;
        ASSERT_EQ(ReopenEntries().value(0), QStringLiteral("&1 ") + a) << c.name;
        c.open();
        EXPECT_EQ(Views().size(), 3u) << c.name << ": " << Sink.Messages.join(" | ").toStdString();
        EXPECT_EQ(ActiveChild(), aWindow) << c.name;
        EXPECT_EQ(ActiveView()->GetRootObject(), aRoot) << c.name;
        EXPECT_EQ(Titles().count(QStringLiteral("General-a.kvp")), 1) << c.name << ": " << Titles().join(", ").toStdString();
        EXPECT_TRUE(Changed(aRoot)) << c.name;
        EXPECT_EQ(ReopenEntries().value(0), QStringLiteral("&1 ") + b) << c.name << ": a is current by its own name";
        EXPECT_TRUE(Sink.Messages.isEmpty()) << c.name << ": " << Sink.Messages.join(" | ").toStdString();
    }
}

// File ▸ Save As onto the file of another open composition, by its path, a
// name typed without extension, a link to it or another spelling of its
// path, is refused: the message names the window that has the file, the
// dialog comes back (cancelled here), and the file stays the one
// composition's, byte for byte, listed once in the Window menu. The
// composition's own file is saved over as any file is, after the question.
TEST_F(Frame, SaveAsOntoAnotherOpenCompositionsFileIsRefusedNamingItsWindow)
{
    const QString a = Project("a.kvp");
    const QString link = Dir.filePath(QStringLiteral("link to a.kvp"));
    ASSERT_TRUE(QFile::link(a, link));
    ASSERT_TRUE(QDir().mkdir(Dir.filePath(QStringLiteral("sub"))));
    QMdiSubWindow* newWindow = ActiveChild();
    OpenFromTheMenu(a);
    QMdiSubWindow* aWindow = ActiveChild();
    ASSERT_EQ(Views().size(), 2u) << Sink.Messages.join(" | ").toStdString();
    ASSERT_NE(aWindow, newWindow);
    const QByteArray saved = ReadFile(a);
    const QString nameBefore = Root->GetName();
    ClickTitle(newWindow);
    EditTheActiveView();
    ASSERT_TRUE(Changed());
    const auto refusal = [](const char* file) {
        return QStringLiteral("%1 is the file of the composition open in the window \"General-a.kvp\".\n"
                              "Choose another name, or close that window first.")
            .arg(QLatin1String(file));
    };
    struct Case {
        const char* name;
        QString typed;
        QString message;
    };
    const Case cases[] = {
        {"its path", a, refusal("a.kvp")},
        {"its name typed without extension", Dir.filePath(QStringLiteral("a")), refusal("a.kvp")},
        {"a link to it", link, refusal("link to a.kvp")},
        {"through another folder", Dir.filePath(QStringLiteral("sub/../a.kvp")), refusal("a.kvp")},
    };
    for (const Case& c : cases) {
        ClickTitle(newWindow);
        ASSERT_EQ(ActiveChild(), newWindow) << c.name;
        int dialogs = 0;
        Sink.OnModal = [&](QDialog* dialog) {
            return ++dialogs == 1 ? TypeName(c.typed)(dialog) : int(QDialog::Rejected);
        };
        Sink.Messages.clear();
        Sink.Questions.clear();
        Sink.Answer = 0;  // "Yes" to a replace question, were one asked
        Choose(MenuTitled("&File"), Action("FileSaveAsItem"));
        Sink.OnModal = nullptr;
        EXPECT_EQ(Sink.Messages, QStringList{c.message}) << c.name;
        EXPECT_TRUE(Sink.Questions.isEmpty()) << c.name << ": " << Sink.Questions.join(" | ").toStdString();
        EXPECT_EQ(dialogs, 2) << c.name << ": back to the dialog";
        EXPECT_EQ(ReadFile(a), saved) << c.name;
        EXPECT_EQ(Titles().count(QStringLiteral("General-a.kvp")), 1) << c.name << ": " << Titles().join(", ").toStdString();
        EXPECT_EQ(Root->GetName(), nameBefore) << c.name;
        EXPECT_TRUE(Root->GetFileName().isEmpty()) << c.name;
        EXPECT_TRUE(Changed()) << c.name;
    }

    // a's own composition saves as a.kvp after the replace question; its
    // window is chosen in the Window menu, which lists it once.
    QMenu* windows = MenuTitled("&Window");
    QMenuBar* bar = Form->menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(windows->menuAction()).center());
    ASSERT_TRUE(WaitFor([&] { return windows->isVisible(); }));
    QList<QAction*> entries;
    for (QAction* item : windows->actions())
        if (item->text().endsWith(QLatin1String(" General-a.kvp")))
            entries << item;
    ASSERT_EQ(entries.size(), 1);
    QTest::mouseClick(windows, Qt::LeftButton, Qt::NoModifier, windows->actionGeometry(entries[0]).center());
    QCoreApplication::processEvents();
    ASSERT_EQ(ActiveChild(), aWindow);
    TAbstrMusicObject* aRoot = ActiveView()->GetRootObject();
    EditTheActiveView();
    ASSERT_TRUE(Changed(aRoot));
    Sink.Messages.clear();
    Sink.Questions.clear();
    Sink.Answer = 0;
    int dialogs = 0;
    Sink.OnModal = [&](QDialog* dialog) { return ++dialogs == 1 ? TypeName(a)(dialog) : int(QDialog::Rejected); };
    Choose(MenuTitled("&File"), Action("FileSaveAsItem"));
    Sink.OnModal = nullptr;
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Sink.Questions, QStringList{QStringLiteral("a.kvp already exists.\nDo you want to replace it?")});
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    EXPECT_NE(ReadFile(a), saved);
    EXPECT_FALSE(Changed(aRoot));
    EXPECT_EQ(Titles().count(QStringLiteral("General-a.kvp")), 1) << Titles().join(", ").toStdString();
}

// A second start of Korvane32 with the path of an open project, as its own
// path, relative to the folder it is started in, or through a link, hands it
// to this program, which brings the project's window forward.
TEST_F(Frame, ASecondStartWithAnOpenProjectsPathBringsItsWindowForward)
{
    const QString a = Project("a.kvp");
    const QString b = Project("b.kvp");
    const QString link = Dir.filePath(QStringLiteral("link.kvp"));
    ASSERT_TRUE(QFile::link(a, link));
    TSingleInstance instance;
    ASSERT_TRUE(instance.Acquire());
    // As the program's entry point connects them.
    QObject::connect(&instance, &TSingleInstance::PathReceived, Form.get(), &TKorvaneMainForm::OpenHandedOverFile);
    OpenFromTheMenu(a);
    QMdiSubWindow* aWindow = ActiveChild();
    OpenFromTheMenu(b);
    QMdiSubWindow* bWindow = ActiveChild();
    ASSERT_EQ(Views().size(), 3u) << Sink.Messages.join(" | ").toStdString();

    struct Case {
        const char* name;
        QString argument;
    };
    const Case cases[] = {
        {"its path", a},
        {"relative to the start's folder", QStringLiteral("a.kvp")},
        {"a link to it", link},
    };
    for (const Case& c : cases) {
        ClickTitle(bWindow);
        ASSERT_EQ(ActiveChild(), bWindow) << c.name;
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.setWorkingDirectory(Dir.path());
        second.start(QStringLiteral(KV_BIN_DIR "/Korvane32"), {c.argument});
        ASSERT_TRUE(second.waitForStarted()) << c.name;
        ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; })) << c.name;
        EXPECT_EQ(second.exitCode(), 0) << c.name;
        ASSERT_TRUE(WaitFor([&] { return ActiveChild() != bWindow; })) << c.name;
        QCoreApplication::processEvents();
        EXPECT_EQ(ActiveChild(), aWindow) << c.name;
        EXPECT_EQ(Views().size(), 3u) << c.name << ": " << Sink.Messages.join(" | ").toStdString();
        EXPECT_EQ(Titles().count(QStringLiteral("General-a.kvp")), 1) << c.name;
        EXPECT_TRUE(Sink.Messages.isEmpty()) << c.name << ": " << Sink.Messages.join(" | ").toStdString();
    }
}

// Ctrl+S over a project file that another program (a second Korvane, the
// command-line tool, a copy) changed since this composition read or last
// wrote it asks first, naming the file: Cancel, or no answer, leaves the
// file byte for byte and the work marked unsaved; "Save" writes. A file
// nobody else touched is saved without a question.
TEST_F(Frame, CtrlSOverAProjectChangedOnDiskAsksFirstAndCancelWritesNothing)
{
    const QString theirs = Project("theirs.kvp");
    const QString b = Project("b.kvp");
    OpenFromTheMenu(b);
    ASSERT_EQ(Views().size(), 2u) << Sink.Messages.join(" | ").toStdString();
    TAbstrMusicObject* opened = ActiveView()->GetRootObject();
    const QString question = ChangedOnDiskQuestion(b);
    const auto edit = [&] {
        EditTheActiveView();
        ASSERT_TRUE(Changed(opened));
    };

    // Nobody else wrote it: saved at once.
    edit();
    KeyInActiveTree(Qt::Key_S);
    EXPECT_TRUE(Sink.Questions.isEmpty()) << Sink.Questions.join(" | ").toStdString();
    EXPECT_FALSE(Changed(opened));

    // Another program puts its own project in the file's place.
    ASSERT_TRUE(QFile::remove(b));
    ASSERT_TRUE(QFile::copy(theirs, b));
    const QByteArray other = ReadFile(b);
    edit();
    for (const int answer : {1 /* Cancel */, -1 /* no answer */}) {
        Sink.Questions.clear();
        Sink.Answer = answer;
        KeyInActiveTree(Qt::Key_S);
        EXPECT_EQ(Sink.Questions, QStringList{question}) << answer;
        EXPECT_EQ(ReadFile(b), other) << answer << ": the other program's file stays byte for byte";
        EXPECT_TRUE(Changed(opened)) << answer;
        EXPECT_TRUE(Action("FileSaveItem")->isEnabled()) << answer;
    }
    // "Save" writes over it, and what it wrote is this composition's again:
    // the next save asks nothing.
    Sink.Questions.clear();
    Sink.Answer = 0;
    KeyInActiveTree(Qt::Key_S);
    EXPECT_EQ(Sink.Questions, QStringList{question});
    EXPECT_NE(ReadFile(b), other);
    EXPECT_FALSE(Changed(opened));
    Sink.Questions.clear();
    edit();
    KeyInActiveTree(Qt::Key_S);
    EXPECT_TRUE(Sink.Questions.isEmpty()) << Sink.Questions.join(" | ").toStdString();
    EXPECT_FALSE(Changed(opened));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
}

namespace {

// The check's reads of a file's bytes, and whether they fail as for a file
// without read rights (the tests run as root, who reads every file).
int checkReads = 0;
bool checkReadsFail = false;
bool CountCheckRead(const QString&)
{
    ++checkReads;
    return !checkReadsFail;
}

// The first bytes of a file that may be too large to read whole.
QByteArray Head(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
}

// Puts the file's modification time back to what it was.
void PutTimeBack(const QString& path, const struct stat& before)
{
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

}  // namespace

// A project file changed behind the program that the check cannot read
// makes Ctrl+S ask as any other change does: a file swapped for one past
// what a project may hold, or grown so, and one written in place with its
// time put back that the user may not read. A file whose size or time says
// it changed is not read at all, however large: the question comes at once.
// A file whose rights alone changed is read once and saved over without a
// question.
TEST_F(Frame, CtrlSOverAChangedFileTheCheckCannotReadAsks)
{
    const QString b = Project("b.kvp");
    OpenFromTheMenu(b);
    ASSERT_EQ(Views().size(), 2u) << Sink.Messages.join(" | ").toStdString();
    TAbstrMusicObject* opened = ActiveView()->GetRootObject();
    const QString question = ChangedOnDiskQuestion(b);
    const QByteArray path = QFile::encodeName(b);
    const off_t overLimit = (off_t(1) << 31) + 1;
    struct Case {
        const char* name;
        std::function<void()> change;
        bool unreadable;
        bool asks;
        int reads;
    };
    const std::vector<Case> cases{
        {"swapped for a sparse file of 2 GB and a byte",
         [&] {
             ASSERT_TRUE(QFile::remove(b));
             QFile big(b);
             ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(overLimit));
         },
         false, true, 0},
        {"grown in place to 2 GB less a byte (sparse), its time put back",
         [&] {
             struct stat before;
             ASSERT_EQ(stat(path.constData(), &before), 0);
             ASSERT_EQ(truncate(path.constData(), off_t(INT32_MAX)), 0);
             PutTimeBack(b, before);
         },
         false, true, 0},
        {"written in place with its time put back, and not readable",
         [&] {
             struct stat before;
             ASSERT_EQ(stat(path.constData(), &before), 0);
             QFile file(b);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(before.st_size - 1) && file.write("\x7f") == 1);
             file.close();
             PutTimeBack(b, before);
         },
         true, true, 1},
        {"its rights changed", [&] { ASSERT_EQ(chmod(path.constData(), 0640), 0); }, false, false, 1},
    };
    kvSetFileCheckReadHook(&CountCheckRead);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The composition's own file again, saved over whatever was there.
        ASSERT_TRUE(QFile::remove(b));
        Sink.Answer = 0;
        EditTheActiveView();
        KeyInActiveTree(Qt::Key_S);
        ASSERT_FALSE(Changed(opened));
        c.change();
        const qint64 size = QFileInfo(b).size();
        const QByteArray head = Head(b);
        EditTheActiveView();
        Sink.Questions.clear();
        Sink.Answer = 1;  // Cancel
        checkReads = 0;
        checkReadsFail = c.unreadable;
        KeyInActiveTree(Qt::Key_S);
        checkReadsFail = false;
        EXPECT_EQ(Sink.Questions, c.asks ? QStringList{question} : QStringList{});
        EXPECT_EQ(checkReads, c.reads);
        EXPECT_EQ(Changed(opened), c.asks);
        if (c.asks) {
            EXPECT_EQ(QFileInfo(b).size(), size) << "Cancel wrote nothing";
            EXPECT_EQ(Head(b), head);
        }
        EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    }
    kvSetFileCheckReadHook(nullptr);
    QFile::remove(b);
}

// The changed-on-disk question in the real message box: Escape, Return and
// the window's close box answer "Cancel", and the other program's file stays
// byte for byte; only a click on "Save" writes over it.
TEST_F(Frame, EscapeReturnAndTheCloseBoxAnswerTheChangedOnDiskQuestionWithCancel)
{
    const QString theirs = Project("theirs.kvp");
    const QString b = Project("b.kvp");
    OpenFromTheMenu(b);
    ASSERT_EQ(Views().size(), 2u) << Sink.Messages.join(" | ").toStdString();
    TAbstrMusicObject* opened = ActiveView()->GetRootObject();
    ASSERT_TRUE(QFile::remove(b));
    ASSERT_TRUE(QFile::copy(theirs, b));
    const QByteArray other = ReadFile(b);
    EditTheActiveView();
    ASSERT_TRUE(Changed(opened));

    struct Case {
        const char* name;
        std::function<void(QMessageBox*)> answer;
        bool written;
    };
    const std::vector<Case> cases{
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"Return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, false},
        {"the close box", [](QMessageBox* box) { box->windowHandle()->close(); }, false},
        {"Save",
         [](QMessageBox* box) {
             for (QAbstractButton* button : box->buttons())
                 if (button->text() == QLatin1String("Save"))
                     QTest::mouseClick(button, Qt::LeftButton);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVMessageSink* recording = kvSetMessageSink(nullptr);
        QString asked;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                answer.stop();
                (void)QTest::qWaitForWindowActive(box);
                asked = box->text();
                c.answer(box);
                // A box the answer left open would wait for ever.
                if (box->isVisible())
                    box->done(QDialog::Rejected);
            }
        });
        answer.start(20);
        KeyInActiveTree(Qt::Key_S);
        kvSetMessageSink(recording);
        EXPECT_EQ(asked, ChangedOnDiskQuestion(b));
        EXPECT_EQ(ReadFile(b) != other, c.written);
        EXPECT_EQ(Changed(opened), !c.written);
    }
    EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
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
    ClickTitle(aWindow);
    ASSERT_EQ(ActiveChild(), aWindow);
    EXPECT_EQ(ReopenEntries(), QStringList{QStringLiteral("&1 ") + midi});
    ClickTitle(imported);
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
    EditTheActiveView();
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
