// Keys reach the window the user sees: the program's modal dialogs run for
// real and are answered with the keys and buttons a user presses in them,
// and the next key goes through the window that has the keyboard, as a
// window system delivers it, to the control that had it before the dialog;
// Ctrl+S pressed in an editor window that stays open beside the view saves
// that editor's composition; the devices form, asked for again while it
// runs, comes to the front and runs once.
#include "programfixture.h"

#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include "attackgridview.h"
#include "blockbytes.h"
#include "qtwarnings.h"
#include "raisecounter.h"

namespace {

class Keys : public LostWork {
protected:
    void SetUp() override
    {
        LostWork::SetUp();
        if (HasFatalFailure())
            return;
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        ClickRow("Track 1");
        ASSERT_EQ(QApplication::focusWidget(), Tree());
    }
    void TearDown() override
    {
        CloseOtherWindows();
        LostWork::TearDown();
    }
    // Every window but the main window and its menus closed.
    void CloseOtherWindows()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != Form.get() && w->isVisible() && !qobject_cast<QMenu*>(w))
                w->close();
    }

    // The dialog shown and run as the program runs it, answered from inside
    // its own event loop by `answer`, once it has the keyboard.
    static std::function<int(QDialog*)> RealDialog(std::function<void(QDialog*)> answer)
    {
        return [answer](QDialog* dialog) {
            QTimer::singleShot(0, dialog, [dialog, answer] {
                (void)QTest::qWaitForWindowActive(dialog);
                answer(dialog);
            });
            return dialog->exec();
        };
    }
    // Its button of that caption clicked; Escape without one.
    static void Cancel(QDialog* dialog)
    {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text().remove(QLatin1Char('&')) == QLatin1String("Cancel")) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        QTest::keyClick(dialog, Qt::Key_Escape);
    }
    // A file dialog answered with the path typed into its name box and Return.
    static std::function<void(QDialog*)> TypePath(const QString& path)
    {
        return [path](QDialog* dialog) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                ADD_FAILURE() << "the file dialog has no name box";
                Cancel(dialog);
                return;
            }
            name->setFocus();
            QTest::keyClicks(name, path);
            QTest::keyClick(name, Qt::Key_Return);
        };
    }

    // A key through the window that has the keyboard, as the window system
    // delivers it: to that window's focus control, shortcuts first.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* window = QGuiApplication::focusWindow();
        ASSERT_NE(window, nullptr) << "no window has the keyboard";
        QTest::keyClick(window, key, modifiers);
        QCoreApplication::processEvents();
    }

    // Insert and Ctrl+E act on the tree of `view`: Insert asks for the new
    // component's kind, Ctrl+E opens the selected object's editor.
    void TheTreeTakesTheKeys(TAbstrMusicForm* view)
    {
        QCoreApplication::processEvents();
        ASSERT_EQ(QGuiApplication::focusWindow(), Form->windowHandle()) << "the main window has the keyboard";
        QTreeWidget* tree = view->findChild<QTreeWidget*>();
        EXPECT_EQ(QApplication::focusWidget(), tree);
        Sink.OnModal = nullptr;
        const qsizetype dialogs = Sink.Dialogs.size();
        Press(Qt::Key_Insert);
        ASSERT_EQ(Sink.Dialogs.size(), dialogs + 1) << "Insert asked for a kind";
        EXPECT_NE(qobject_cast<TNewObjectForm*>(Sink.Dialogs.last()), nullptr);
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        Press(Qt::Key_E, Qt::ControlModifier);
        bool opened = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            opened = opened || (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w));
        EXPECT_TRUE(opened) << "Ctrl+E opened the selected object's editor";
    }

    // The object's block once it stops changing: a letter scan turns its
    // text into values on a thread of its own.
    QByteArray Settled(TAbstrParameters* parms)
    {
        QByteArray last = kvblock::blockOf(*parms);
        for (int i = 0; i < 100; ++i) {
            QTest::qWait(50);
            const QByteArray now = kvblock::blockOf(*parms);
            if (now == last)
                break;
            last = now;
        }
        return last;
    }
};

TEST_F(Keys, AfterFileOpenIsCancelledTheTreeTakesTheKeys)
{
    Sink.OnModal = RealDialog(Cancel);
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Sink.Dialogs.size(), 1) << "Ctrl+O showed the open dialog";
    EXPECT_EQ(OpenedView(), nullptr);
    TheTreeTakesTheKeys(View);
}

TEST_F(Keys, AfterAFileIsOpenedItsTreeTakesTheKeys)
{
    const QString sample = TModuleLoader::FindProgramFile(
        QStringLiteral(KV_BIN_DIR), QStringLiteral("Sample Projects/Letter Scan - a sentence spelled as a melody.kvp"));
    ASSERT_FALSE(sample.isEmpty());
    const QString path = Dir.filePath(QStringLiteral("letters.kvp"));
    ASSERT_TRUE(QFile::copy(sample, path));
    Sink.OnModal = RealDialog(TypePath(path));
    Press(Qt::Key_O, Qt::ControlModifier);
    TAbstrMusicForm* opened = OpenedView();
    ASSERT_NE(opened, nullptr) << Sink.Messages.join(" | ").toStdString();
    TheTreeTakesTheKeys(opened);
}

// The other modal dialogs the main window and its view open, each
// cancelled as the user cancels it: the next key acts on the tree again.
TEST_F(Keys, AfterEachDialogOfTheMainWindowTheTreeTakesTheKeys)
{
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"File > New", Qt::Key_N, Qt::ControlModifier},
        {"Insert Component...", Qt::Key_Insert, Qt::NoModifier},
        {"Delete", Qt::Key_Delete, Qt::ControlModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClickRow("Track 1");
        const qsizetype dialogs = Sink.Dialogs.size();
        const int questions = Sink.Questions.size();
        Sink.OnModal = RealDialog(Cancel);
        // The delete question is a message box: the real one, answered
        // with its Cancel button.
        KVMessageSink* recording = c.key == Qt::Key_Delete ? kvSetMessageSink(nullptr) : nullptr;
        QTimer answer;
        if (recording) {
            QObject::connect(&answer, &QTimer::timeout, [&answer] {
                if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    answer.stop();
                    (void)QTest::qWaitForWindowActive(box);
                    Cancel(box);
                }
            });
            answer.start(20);
        }
        Press(c.key, c.modifiers);
        if (recording)
            kvSetMessageSink(recording);
        EXPECT_EQ(Sink.Dialogs.size() + Sink.Questions.size(), dialogs + questions + (recording ? 0 : 1))
            << "the dialog was shown";
        EXPECT_NE(RowNamed(QStringLiteral("Track 1")), nullptr) << "nothing was deleted";
        TheTreeTakesTheKeys(View);
        CloseOtherWindows();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
}

// A chord event's form cancelled: Ctrl+Z then takes back the last edit,
// as Edit > Undo does.
TEST_F(Keys, AfterTheChordFormIsCancelledCtrlZUndoes)
{
    Sink.OnModal = LostWork::ChooseKind(QStringLiteral("Chord Progression"));
    Press(Qt::Key_Insert);
    const std::vector<TAbstrParameters*> chords = TracksOf(Root, obfChordTrack);
    ASSERT_FALSE(chords.empty());
    QTreeWidgetItem* row = RowNamed(QStringLiteral("Chord Progression"));
    ASSERT_NE(row, nullptr);
    ClickRow(row);
    const auto spans = [&] {
        TMEventVector copies;
        chords.back()->CopyTMEventRange(copies, 0, INT_MAX);
        std::vector<std::pair<int, int>> out;
        for (TMEvent* e : copies) {
            out.emplace_back(e->Time, e->Duration);
            kvFreeEvent(e);
        }
        return out;
    };
    // An event drawn on the row, its form confirmed; then a second one,
    // whose selection records the undo entry, dragged to a new place.
    Sink.OnModal = RealDialog([](QDialog* dialog) {
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == QLatin1String("Ok"))
                QTest::mouseClick(b, Qt::LeftButton);
    });
    const auto draw = [&](int from, int to) {
        MouseOnRow(row, QEvent::MouseButtonPress, TimeLineX(from));
        for (int t = from + 120; t <= to; t += 120)
            MouseOnRow(row, QEvent::MouseMove, TimeLineX(t));
        MouseOnRow(row, QEvent::MouseButtonRelease, TimeLineX(to));
        QCoreApplication::processEvents();
    };
    draw(0, 960);
    draw(1920, 2880);
    MouseOnRow(row, QEvent::MouseButtonPress, TimeLineX(480));
    MouseOnRow(row, QEvent::MouseButtonRelease, TimeLineX(480));
    MouseOnRow(row, QEvent::MouseButtonPress, TimeLineX(2400));
    for (int t = 2520; t <= 3840; t += 120)
        MouseOnRow(row, QEvent::MouseMove, TimeLineX(t));
    MouseOnRow(row, QEvent::MouseButtonRelease, TimeLineX(3840));
    const std::vector<std::pair<int, int>> moved = spans();
    ASSERT_EQ(moved.size(), 2u);
    ASSERT_NE(moved[1].first, 1920) << "the event was dragged";

    // Its form opened with a right click, and cancelled.
    Sink.OnModal = RealDialog(Cancel);
    const qsizetype dialogs = Sink.Dialogs.size();
    MouseOnRow(row, QEvent::MouseButtonPress, TimeLineX(moved[1].first + 240), Qt::RightButton);
    MouseOnRow(row, QEvent::MouseButtonRelease, TimeLineX(moved[1].first + 240), Qt::RightButton);
    QCoreApplication::processEvents();
    ASSERT_EQ(Sink.Dialogs.size(), dialogs + 1) << "the chord form was shown";
    EXPECT_EQ(spans(), moved);

    ASSERT_EQ(QGuiApplication::focusWindow(), Form->windowHandle()) << "the main window has the keyboard";
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(spans(), (std::vector<std::pair<int, int>>{{0, 960}, {1920, 960}})) << "Ctrl+Z took the drag back";
    // Leave the freed selection before anything paints.
    MouseOnRow(row, QEvent::MouseButtonPress, TimeLineX(7200));
    MouseOnRow(row, QEvent::MouseButtonRelease, TimeLineX(7200));
    QCoreApplication::processEvents();
}

// Ctrl+S in the letter scan's editor and in the rhythm editor, each left
// open beside its view after a change: the first save asks for a name (a
// sample has no file of its own), the next writes in place; the editor
// stays open, and what was written is what the editor shows.
TEST_F(Keys, CtrlSInAnOpenEditorSavesItsComposition)
{
    struct Case {
        const char* name;
        const char* sample;
        const char* row;
        int eventTime;  // a right click on the event opens its editor; -1: "Properties..."
        std::function<void(QWidget* editor)> change;
    };
    const Case cases[] = {
        {"Letter Scan text", "Letter Scan - a sentence spelled as a melody", "Letter Scan", -1,
         [](QWidget* editor) {
             auto* text = editor->findChild<QPlainTextEdit*>(QStringLiteral("RichEdit"));
             ASSERT_NE(text, nullptr);
             if (auto* pages = editor->findChild<QTabWidget*>())
                 QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
             QTest::mouseClick(text->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
             for (Qt::Key key : {Qt::Key_L, Qt::Key_A})
                 QTest::keyClick(QGuiApplication::focusWindow(), key);
         }},
        {"rhythm editor", "Rhythm - ", "Rhythm", 3840,
         [](QWidget* editor) {
             auto* grid = editor->findChild<TAttackGridView*>(QStringLiteral("StringGrid"));
             ASSERT_NE(grid, nullptr);
             const int column = grid->Grid().Columns() - 1;
             QTest::mouseClick(grid, Qt::LeftButton, {}, grid->CellRect(0, column).center());
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAbstrMusicForm* view = OpenSampleStarting(c.sample);
        ASSERT_NE(view, nullptr);
        TAbstrMusicObject* root = view->GetRootObject();
        TAbstrParameters* parms = ParametersOf(root, c.row);
        ASSERT_NE(parms, nullptr);
        QTreeWidget* tree = view->findChild<QTreeWidget*>();
        QTreeWidgetItem* row = rowNamed(tree, QString::fromLatin1(c.row));
        ASSERT_NE(row, nullptr);
        clickRow(tree, row);
        const QList<QWidget*> before = QApplication::topLevelWidgets();
        if (c.eventTime < 0) {
            Press(Qt::Key_E, Qt::ControlModifier);
        } else {
            MouseOnRow(row, QEvent::MouseButtonPress, TimeLineX(c.eventTime, view), Qt::RightButton, {}, view);
            MouseOnRow(row, QEvent::MouseButtonRelease, TimeLineX(c.eventTime, view), Qt::RightButton, {}, view);
        }
        QCoreApplication::processEvents();
        QPointer<QWidget> editor;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w))
                editor = w;
        ASSERT_TRUE(editor) << "the editor opened";
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
        c.change(editor);
        QCoreApplication::processEvents();
        ASSERT_TRUE(Changed(root));
        Settled(parms);

        const QString path = Dir.filePath(QStringLiteral("saved%1.kvp").arg(++n));
        Sink.OnModal = TypeName(path);
        const qsizetype dialogs = Sink.Dialogs.size();
        Press(Qt::Key_S, Qt::ControlModifier);
        Sink.OnModal = nullptr;
        EXPECT_EQ(Sink.Dialogs.size(), dialogs + 1) << "the first save asks for a name";
        ASSERT_TRUE(QFileInfo::exists(path)) << Sink.Messages.join(" | ").toStdString();
        EXPECT_FALSE(Changed(root));
        ASSERT_TRUE(editor && editor->isVisible()) << "the editor stays open";
        EXPECT_EQ(QGuiApplication::focusWindow(), editor->windowHandle()) << "and keeps the keyboard";

        // A second change, saved in place without a question.
        c.change(editor);
        QCoreApplication::processEvents();
        ASSERT_TRUE(Changed(root));
        const QByteArray edited = Settled(parms);
        Press(Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(Sink.Dialogs.size(), dialogs + 1) << "no question the second time";
        EXPECT_FALSE(Changed(root));

        // What was written is what the editor showed.
        CloseView(view);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Factory->OpenFile(path);
        QCoreApplication::processEvents();
        TAbstrMusicForm* reopened = OpenedView();
        ASSERT_NE(reopened, nullptr) << Sink.Messages.join(" | ").toStdString();
        TAbstrParameters* read = ParametersOf(reopened->GetRootObject(), c.row);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(kvblock::blockOf(*read), edited);
        CloseView(reopened);
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }
}

// Devices > MIDI Devices... while a play runs; in the form the user clears
// the check mark of the default output, and the play's next tick meets no
// output. It said "Please select default MIDI output device..." and ran the
// devices form again inside the one that ran ("QDialog::exec: Recursive call
// detected"), at every tick; the menu command, queued while the form ran,
// entered it again too. Now each finds the form that runs brought to the
// front, nothing is said, and the form runs once: the user picks the output
// again and Ok closes it.
TEST_F(Keys, TheDevicesFormAskedForWhileItRunsComesToTheFrontAndRunsOnce)
{
    QtWarnings warnings;
    TAbstrIOController* controller = Factory->GetAudioController();
    ASSERT_NE(controller, nullptr);
    QMenu* devicesMenu = MenuTitled("&Devices");
    ASSERT_NE(devicesMenu, nullptr);
    QAction* devicesItem = nullptr;
    for (QAction* item : devicesMenu->actions())
        if (item->text() == QLatin1String("MIDI Devices..."))
            devicesItem = item;
    ASSERT_NE(devicesItem, nullptr);
    QTest::mouseClick(ToolButton("PlayBtn"), Qt::LeftButton);
    ASSERT_TRUE(controller->IsPlaying(Root));

    std::unique_ptr<RaiseCounter> raised;
    int runs = 0;
    Sink.OnModal = RealDialog([&](QDialog* dialog) {
        ++runs;
        raised = std::make_unique<RaiseCounter>(dialog);
        auto* tabs = dialog->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
        auto* outputs = qobject_cast<QListWidget*>(tabs->currentWidget());
        ASSERT_TRUE(outputs && outputs->count() > 0);
        QListWidgetItem* port = outputs->item(0);
        ASSERT_EQ(port->checkState(), Qt::Checked) << "the default output is open";
        QStyleOptionViewItem option;
        option.initFrom(outputs->viewport());
        option.rect = outputs->visualItemRect(port);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = port->text();
        const QRect mark = outputs->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, outputs);
        QTest::mouseClick(outputs->viewport(), Qt::LeftButton, {}, mark.center());
        ASSERT_EQ(port->checkState(), Qt::Unchecked) << "the port is closed";

        const QList<std::pair<const char*, std::function<void()>>> requests = {
            {"the play's next tick",
             [] {
                 memoryMidi().Midi->StepRunningSyncs(kvPlayTickTicks);
                 QCoreApplication::processEvents();
             }},
            {"the menu command, queued",
             [devicesItem] {
                 QMetaObject::invokeMethod(devicesItem, &QAction::trigger, Qt::QueuedConnection);
                 QCoreApplication::processEvents();
             }},
        };
        for (const auto& [name, request] : requests) {
            const int raisedBefore = raised->Raised;
            request();
            EXPECT_GT(raised->Raised, raisedBefore) << name << ": the form is brought to the front";
            EXPECT_EQ(QApplication::activeModalWidget(), dialog) << name;
            EXPECT_TRUE(dialog->isVisible()) << name;
        }
        // The output chosen again with a click on its name; Ok.
        QTest::mouseClick(outputs->viewport(), Qt::LeftButton, {}, outputs->visualItemRect(port).center());
        EXPECT_EQ(port->checkState(), Qt::Checked);
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == QLatin1String("Ok"))
                QTest::mouseClick(b, Qt::LeftButton);
    });
    Choose(devicesMenu, devicesItem);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Sink.Dialogs.size(), 1) << "the form ran once";
    EXPECT_EQ(Sink.Messages, QStringList());
    EXPECT_EQ(warnings.Containing(QStringLiteral("Recursive call")), QStringList());
    EXPECT_TRUE(controller->CheckOutput()) << "the output chosen again";
    QTest::mouseClick(ToolButton("StopBtn"), Qt::LeftButton);
    EXPECT_FALSE(controller->IsPlaying(Root));
}

}  // namespace
