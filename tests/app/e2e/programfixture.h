// The program with the real libraries and a MIDI toolkit over in-memory
// ports, as the end-to-end tests drive it: a track's notes, the messages
// reaching the main window, dialogs answered as a user does, and fixtures
// for the program, for work that must not be lost and for a chord track's
// row. Each test program includes it once.
#pragma once

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstrdbconnect.h"
#include "abstreditor.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstrmusicobject.h"
#include "abstrundobuffer.h"
#include "app/programworld.h"
#include "bytestream.h"
#include "datarange.h"
#include "kvfactry.h"
#include "kvmaxmidi.h"
#include "kvmessages.h"
#include "kvwindowmessages.h"
#include "loadmodules.h"
#include "mainform.h"
#include "meiterator.h"
#include "miditestsupport.h"
#include "newobfrm.h"
#include "paintcounter.h"
#include "runtime/forms/rangemouse.h"

namespace {

struct Note {
    int Time, Duration, Pitch;
    bool operator==(const Note& o) const
    {
        return std::tie(Time, Duration, Pitch) == std::tie(o.Time, o.Duration, o.Pitch);
    }
    bool operator<(const Note& o) const
    {
        return std::tie(Time, Duration, Pitch) < std::tie(o.Time, o.Duration, o.Pitch);
    }
};

std::ostream& operator<<(std::ostream& out, const Note& n)
{
    return out << "{" << n.Time << ", " << n.Duration << ", " << n.Pitch << "}";
}

// The notes of a track, read through its parameter object's interface.
std::vector<Note> notesOf(TAbstrParameters* track)
{
    std::vector<Note> notes;
    std::unique_ptr<TMEIterator> it(track->GetTMEventEnumerator());
    for (TMEvent* e = it->First(); e; e = it->Next()) {
        QVariant pitch;
        track->GetTMEPropertyValue(e, QStringLiteral("Pitch"), pitch);
        notes.push_back({e->Time, e->Duration, pitch.toInt()});
    }
    return notes;
}

// Counts the window messages that reach the main window, and tells a
// watcher of each before the window handles it.
class MessageWatch : public QObject {
public:
    std::map<int, int> Counts;
    std::function<void(int message, intptr_t wParam)> OnMessage;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (auto* m = dynamic_cast<KVMessageEvent*>(e)) {
            ++Counts[m->Message()];
            if (OnMessage)
                OnMessage(m->Message(), m->WParam);
        }
        return false;
    }
};

// Answers the program's modal dialogs as the test's user does; without an
// answer a dialog is cancelled.
class UserSink : public KVRecordingSink {
public:
    std::function<int(QDialog*)> OnModal;
    QList<int> Answers;  // to the next questions, in order; then Answer
    int Ask(const QString& text, const QStringList& buttons) override
    {
        const int answer = KVRecordingSink::Ask(text, buttons);
        return Answers.isEmpty() ? answer : Answers.takeFirst();
    }
    int ExecModal(QDialog* dialog) override
    {
        int answer = 0;
        if (AnswerQuestion(dialog, answer))  // the close question
            return answer;
        Dialogs << dialog;
        return OnModal ? OnModal(dialog) : int(QDialog::Rejected);
    }
};

// A visible button of a window by its text, without its "&".
inline QString plain(QString text)
{
    return text.remove(QLatin1Char('&'));
}

inline QAbstractButton* buttonOf(QWidget* window, const char* text)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible() && plain(b->text()) == QLatin1String(text))
            return b;
    return nullptr;
}

// The toolkit of the whole run: the factory keeps the first one it is given.
MemoryMidi& memoryMidi()
{
    static MemoryMidi made = makeMemoryMidi({QStringLiteral("Memory Out")}, {QStringLiteral("Memory In")});
    return made;
}

class Program : public ProgramWorld<UserSink> {
protected:
    void SetUp() override
    {
        ProgramWorld::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        TMaxMidi* toolkit = Toolkit();
        ASSERT_NE(toolkit, nullptr);
        Factory = KV_GetFactory(toolkit, KV_GetMaxMidiSMF(nullptr));
        ASSERT_NE(Factory, nullptr);
        ASSERT_EQ(Factory->GetMaxMidi(), toolkit);

        TAbstrDBConnect* db = Loader->LoadDBConnect();
        ASSERT_NE(db, nullptr);
        StoreSettings(*db);
        ShowProgram(&Watch);
        if (HasFatalFailure())
            return;
        Root = View->GetRootObject();
        ASSERT_NE(Root, nullptr);
        Tracks = TracksOf(Root);
        ASSERT_EQ(Tracks.size(), 8u);
        for (TAbstrParameters* track : Tracks)
            ASSERT_TRUE(notesOf(track).empty());
    }

    void TearDown() override
    {
        Watch.OnMessage = nullptr;
        ProgramWorld::TearDown();
    }

    // The toolkit the program plays through, the same for every test of the
    // test program: in-memory ports, their log cleared, unless the test
    // program gives another.
    virtual TMaxMidi* Toolkit()
    {
        memoryMidi().Ports->ClearSent();
        return memoryMidi().Midi.get();
    }
    // The settings the program starts with (read by its devices once a
    // test program): the memory ports as output and input.
    virtual void StoreSettings(TAbstrDBConnect& db)
    {
        db.SetSetting(QStringLiteral("MIDI_OUT"), QStringLiteral("0"));
        db.SetSetting(QStringLiteral("MIDI_IN"), QStringLiteral("0"));
    }

    QAction* Action(const char* name) { return Form->findChild<QAction*>(QLatin1String(name)); }
    // Closes the project from the File menu, answering "&Close"; the
    // questions asked.
    QStringList CloseProject()
    {
        Sink.Questions.clear();
        Sink.Answer = 2;
        Action("CloseProject")->trigger();
        QCoreApplication::processEvents();
        return Sink.Questions;
    }
    QTreeWidget* Tree() { return View->findChild<QTreeWidget*>(); }
    int Count(int message) { return Watch.Counts[message]; }

    // The parameter objects of the root's tracks of the kind, in tree order.
    static std::vector<TAbstrParameters*> TracksOf(TAbstrMusicObject* root, int kind = obfNoteTrack)
    {
        TParametersVector all;
        root->CollectParameters(all, 0);
        std::vector<TAbstrParameters*> tracks;
        for (TAbstrParameters* parms : all)
            if (parms->GetParmTypeFlags() & kind)
                tracks.push_back(parms);
        return tracks;
    }

    bool Changed(TAbstrMusicObject* root = nullptr)
    {
        QVariant changed;
        (root ? root : Root)->GetAttributeValue(QStringLiteral("Changed"), changed);
        return changed.toBool();
    }
    // What was saved or read has no unsaved work.
    void MarkSaved() { Root->SetAttributeValue(QStringLiteral("Changed"), false); }
    // A track's own window, opened by "Properties..." of its row's popup.
    QWidget* OpenTrackWindow(const char* track)
    {
        const QString name = QString::fromLatin1(track);
        QMenu* popup = rightClickRow(View, name);
        QAction* properties = popup ? itemOf(popup, QStringLiteral("Properties...")) : nullptr;
        if (popup)
            popup->close();
        if (!properties)
            return nullptr;
        properties->trigger();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == name + QStringLiteral(" Composition Parameters"))
                return w;
        return nullptr;
    }
    // Closes a view's window, answering "&Close" to the question: what was
    // composed in it is not saved.
    void CloseView(TAbstrMusicForm* view)
    {
        Sink.Answer = 2;
        for (QMdiSubWindow* child : Form->ClientArea()->subWindowList())
            if (child->widget() == view)
                child->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    QString CloseQuestion(TAbstrMusicObject* root = nullptr)
    {
        return (root ? root : Root)->GetName() + QStringLiteral(" changes have not been saved!");
    }
    std::vector<TAbstrMusicForm*> Views()
    {
        std::vector<TAbstrMusicForm*> views;
        for (QMdiSubWindow* child : Form->ClientArea()->subWindowList())
            if (auto* view = qobject_cast<TAbstrMusicForm*>(child->widget()))
                views.push_back(view);
        return views;
    }
    // The last view opened on another composition than the first; null
    // without one.
    TAbstrMusicForm* OpenedView()
    {
        TAbstrMusicForm* opened = nullptr;
        for (TAbstrMusicForm* view : Views())
            if (view->GetRootObject() != Root)
                opened = view;
        return opened;
    }

    // Opens the sample from its item of the Examples menu; the opened view.
    TAbstrMusicForm* OpenSample(const QString& file)
    {
        auto* examples = Form->findChild<QMenu*>(QStringLiteral("ExampleProjects"));
        EXPECT_NE(examples, nullptr);
        if (!examples)
            return nullptr;
        for (QAction* item : examples->actions())
            if (item->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == file) {
                const std::vector<TAbstrMusicForm*> before = Views();
                item->trigger();
                QCoreApplication::processEvents();
                for (TAbstrMusicForm* view : Views())
                    if (std::find(before.begin(), before.end(), view) == before.end())
                        return view;
            }
        ADD_FAILURE() << "no example " << file.toStdString() << ": " << Sink.Messages.join(" | ").toStdString();
        return nullptr;
    }

    // Runs the event loop until `done`, with a deadline only against hangs.
    bool WaitFor(const std::function<bool()>& done, const std::function<void()>& each = nullptr)
    {
        QDeadlineTimer deadline(120000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (each)
                each();
        }
        return done();
    }
    bool WaitForDone(int before)
    {
        return WaitFor([&] { return Count(WM_COMPOSEDONE) > before; });
    }

    // Compose from the Composition menu, to its done message.
    void ComposeFromMenu()
    {
        const int before = Count(WM_COMPOSEDONE);
        Action("Compose")->trigger();
        ASSERT_TRUE(WaitForDone(before));
        QCoreApplication::processEvents();
        EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(" | ").toStdString();
    }

    // The range to compose: ten measures fit the time line; over a longer
    // range it follows the engine's progress, and its rows would no longer
    // line up with a picture taken before.
    void SelectTheFirstTenMeasures()
    {
        View->SetStartTime(0);
        View->SetEndTime(9600);
    }

    std::vector<std::vector<Note>> AllNotes()
    {
        std::vector<std::vector<Note>> all;
        for (TAbstrParameters* track : Tracks)
            all.push_back(notesOf(track));
        return all;
    }

    // The band of a track's row in the time line, which lines up with the
    // tree's rows.
    QRect RowRect(int track)
    {
        QTreeWidgetItem* row = rowNamed(Tree(), QStringLiteral("Track %1").arg(track + 1));
        if (!row)
            return {};
        const QRect r = Tree()->visualItemRect(row);
        return QRect(0, r.top(), TimeLine()->width(), r.height() + 1);
    }

    // The time line: the view's one horizontal scroll bar outside the tree
    // sits right below it, in the same panel.
    QWidget* TimeLine(TAbstrMusicForm* view = nullptr)
    {
        for (QScrollBar* bar : (view ? view : View)->findChildren<QScrollBar*>()) {
            QWidget* panel = bar->parentWidget();
            if (bar->orientation() != Qt::Horizontal || qobject_cast<QAbstractScrollArea*>(panel->parentWidget()))
                continue;
            for (QWidget* sibling : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (sibling != bar)
                    return sibling;
        }
        return nullptr;
    }
    // The time line's x of a tick in a view: the tick's pixel plus `nudge`.
    int TimeLineX(int time, TAbstrMusicForm* view = nullptr, int nudge = 1)
    {
        TTimelineInfo info;
        (view ? view : View)->GetTimelineInfo(info);
        return (time - info.LeftTime) / std::max(1, info.TicksPerPixel) + nudge;
    }
    // A mouse event on a view's time line at x and the row's height. A move
    // names no button of its own unless `moveNamesButton`; the button is
    // held from the press until the release.
    void MouseOnRow(QTreeWidgetItem* row, QEvent::Type type, int x, Qt::MouseButton button = Qt::LeftButton,
                    Qt::KeyboardModifiers modifiers = Qt::NoModifier, TAbstrMusicForm* view = nullptr,
                    bool moveNamesButton = true)
    {
        QTreeWidget* tree = (view ? view : View)->findChild<QTreeWidget*>();
        const QPoint at(x, tree->visualItemRect(row).center().y());
        QWidget* line = TimeLine(view);
        QMouseEvent e(type, at, line->mapToGlobal(at),
                      type == QEvent::MouseMove && !moveNamesButton ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), modifiers);
        QApplication::sendEvent(line, &e);
    }

    // What the time line shows now, and what it shows when painted anew:
    // what the run drew range by range must be the same picture.
    std::pair<QImage, QImage> DrawnAndRepainted()
    {
        QWidget* timeLine = TimeLine();
        const QImage drawn = timeLine->grab().toImage();
        Tree()->viewport()->repaint();  // marks the time line for painting anew
        return {drawn, timeLine->grab().toImage()};
    }

    MessageWatch Watch;
    TAbstrFactory* Factory = nullptr;
    TAbstrMusicObject* Root = nullptr;
    std::vector<TAbstrParameters*> Tracks;
};


// Work that must not be lost, by the user's path: rows clicked and keys
// typed in the view, the program's commands, its dialogs answered.
class LostWork : public Program {
protected:
    // The parameters of the object of the tree under root named row.
    TAbstrParameters* ParametersOf(TAbstrMusicObject* root, const char* row)
    {
        std::vector<TAbstrMusicObject*> nodes;
        root->CollectObjects(nodes);
        for (TAbstrMusicObject* n : nodes)
            if (n->GetName() == QLatin1String(row))
                return n->GetParameters();
        return nullptr;
    }
    void SetUp() override
    {
        Program::SetUp();
        ASSERT_TRUE(Dir.isValid());
        QApplication::setActiveWindow(Form.get());
        Tree()->setFocus();
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        Sink.OnModal = nullptr;
        Sink.Answers.clear();
        Sink.Answer = 2;  // "&Close" when the fixture closes the program
        Program::TearDown();
    }

    QTreeWidgetItem* RowNamed(const QString& name) { return rowNamed(Tree(), name); }
    QStringList RowNames()
    {
        QStringList names;
        for (QTreeWidgetItemIterator it(Tree()); *it; ++it)
            names << (*it)->text(0);
        return names;
    }
    void ClickRow(QTreeWidgetItem* row)
    {
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(row).center());
        QCoreApplication::processEvents();
    }
    void ClickRow(const char* name) { ClickRow(RowNamed(QString::fromLatin1(name))); }
    // Renames a row through the view's "Rename" command: typed, then Enter.
    void RenameRow(const char* name, const char* to)
    {
        ClickRow(name);
        ViewCommand("Rename")->trigger();
        auto* editor = Tree()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, to);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    QAction* ViewCommand(const char* caption)
    {
        for (QAction* a : View->findChildren<QAction*>())
            if (a->text() == QLatin1String(caption))
                return a;
        return nullptr;
    }
    QToolButton* ToolButton(const char* name) { return Form->findChild<QToolButton*>(QLatin1String(name)); }
    // A switch ("Mute", "Solo" or "Record") on the panel beside a track's
    // row: a button of its own with that hint, or the switch drawn on the
    // panel in its place ("M", "S", "R" from the left).
    void ClickSwitch(const char* name, const char* hint, TAbstrMusicForm* view = nullptr)
    {
        view = view ? view : View;
        QTreeWidget* tree = view->findChild<QTreeWidget*>();
        QTreeWidgetItem* row = rowNamed(tree, QString::fromLatin1(name));
        ASSERT_NE(row, nullptr) << name;
        const QRect rowRect = tree->visualItemRect(row);
        const QRect band(0, tree->viewport()->mapTo(view, rowRect.topLeft()).y(), 1, rowRect.height());
        for (QWidget* button : view->findChildren<QWidget*>())
            if (button->isVisible() && button->toolTip() == QLatin1String(hint)
                && band.contains(0, button->mapTo(view, button->rect().center()).y())) {
                QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                return;
            }
        const int place = QByteArray("MSR").indexOf(hint[0]);
        ASSERT_GE(place, 0) << hint;
        const int top = rowRect.top() + 1;
        for (QWidget* panel : view->findChildren<QWidget*>())
            if (panel->isVisible() && panel->y() == top
                && panel->toolTip() == QLatin1String("Left Button-Lock : Right Button-Play Parameters")) {
                // The press goes to the widget under the mouse, the switch's
                // button, as the window system delivers it.
                const QPoint at(2 + 13 * place + 6, 10);
                QWidget* target = panel->childAt(at) ? panel->childAt(at) : panel;
                QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(panel, at));
                return;
            }
        FAIL() << "no panel beside " << name;
    }
    void ClickRecordSwitch(const char* name) { ClickSwitch(name, "Record"); }

    TAbstrMusicForm* ActiveView()
    {
        QMdiSubWindow* active = Form->ClientArea()->activeSubWindow();
        return active ? qobject_cast<TAbstrMusicForm*>(active->widget()) : nullptr;
    }
    // A key typed in the active view's tree; the main window's shortcuts
    // answer it as they answer the user.
    void Type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The offscreen platform leaves a closed dialog the active window;
        // a window system gives the main window its activation back.
        QApplication::setActiveWindow(Form.get());
        TAbstrMusicForm* view = ActiveView();
        ASSERT_NE(view, nullptr);
        QTreeWidget* tree = view->findChild<QTreeWidget*>();
        tree->setFocus();
        QTest::keyClick(tree, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
    // Opens the sample whose name begins with `start`; its view.
    TAbstrMusicForm* OpenSampleStarting(const char* start)
    {
        auto* examples = Form->findChild<QMenu*>(QStringLiteral("ExampleProjects"));
        for (QAction* item : examples ? examples->actions() : QList<QAction*>())
            if (plain(item->text()).startsWith(QLatin1String(start)))
                return OpenSample(item->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
        ADD_FAILURE() << "no sample " << start;
        return nullptr;
    }
    // A command of a row's popup menu, clicked; a caption names the
    // command it begins.
    void PopupCommand(TAbstrMusicForm* view, const char* row, const char* caption)
    {
        QMenu* popup = rightClickRow(view, QString::fromLatin1(row));
        ASSERT_NE(popup, nullptr) << row;
        QAction* item = nullptr;
        for (QAction* a : popup->actions())
            if (a->text().startsWith(QLatin1String(caption)))
                item = a;  // "Loop Ct: 4..." for "Loop"
        ASSERT_NE(item, nullptr) << caption;
        ASSERT_TRUE(item->isEnabled()) << caption;
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(item).center());
        QCoreApplication::processEvents();
    }
    // A right click on an event of a row at a tick, which opens its editor.
    void RightClickEvent(TAbstrMusicForm* view, const char* row, int time)
    {
        QTreeWidget* tree = view->findChild<QTreeWidget*>();
        QTreeWidgetItem* item = rowNamed(tree, QString::fromLatin1(row));
        ASSERT_NE(item, nullptr) << row;
        clickRow(tree, item);
        const int x = TimeLineX(time, view);
        MouseOnRow(item, QEvent::MouseButtonPress, x, Qt::RightButton, {}, view);
        MouseOnRow(item, QEvent::MouseButtonRelease, x, Qt::RightButton, {}, view);
        QCoreApplication::processEvents();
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
    // A file dialog answered with a name typed under the project filter.
    static std::function<int(QDialog*)> TypeName(const QString& path)
    {
        return [path](QDialog* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->selectNameFilter(QStringLiteral("Korvane Project (*.kvp)"));
            files->selectFile(path);
            return int(QDialog::Accepted);
        };
    }
    // "Composition Components" answered with a kind.
    static std::function<int(QDialog*)> ChooseKind(const QString& kind)
    {
        return [kind](QDialog* dialog) {
            auto* form = qobject_cast<TNewObjectForm*>(dialog);
            const QList<QListWidgetItem*> items =
                form ? form->TypesList()->findItems(kind, Qt::MatchExactly) : QList<QListWidgetItem*>();
            if (items.isEmpty())
                return int(QDialog::Rejected);
            form->TypesList()->setCurrentItem(items.first());
            form->OkClicked();
            return form->result();
        };
    }
    // The messages shown, without the reasons given on their later lines.
    QStringList Headlines() const
    {
        QStringList lines;
        for (const QString& message : Sink.Messages)
            lines << message.section(QLatin1Char('\n'), 0, 0);
        return lines;
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir Dir;
};


// A chord progression track in the view: inserted by the user, events drawn
// on its row through the chord form, an event Ctrl-dragged onto its
// neighbour, and the undo buffer taking the drag back.
class ChordRow : public LostWork {
protected:
    TAbstrParameters* Chords = nullptr;
    QStringList FormTitles;

    void SetUp() override
    {
        LostWork::SetUp();
        ClickRow("Track 1");
        Sink.OnModal = ChooseKind(QStringLiteral("Chord Progression"));
        QTest::keyClick(Tree(), Qt::Key_Insert);
        QCoreApplication::processEvents();
        const std::vector<TAbstrParameters*> chords = TracksOf(Root, obfChordTrack);
        Chords = chords.empty() ? nullptr : chords.back();
        ASSERT_NE(Chords, nullptr);
        // The chord form, confirmed with "Ok" as the user would.
        Sink.OnModal = [this](QDialog* dialog) {
            FormTitles << dialog->windowTitle();
            dialog->show();
            for (QToolButton* button : dialog->findChildren<QToolButton*>())
                if (button->text() == QLatin1String("Ok"))
                    QTest::mouseClick(button, Qt::LeftButton);
            return dialog->result();
        };
    }
    int X(int time) { return TimeLineX(time); }
    int RowY() { return Tree()->visualItemRect(RowNamed(QStringLiteral("Chord Progression"))).center().y(); }
    void Mouse(QEvent::Type type, int time, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               Qt::MouseButton button = Qt::LeftButton)
    {
        MouseOnRow(RowNamed(QStringLiteral("Chord Progression")), type, X(time), button, modifiers);
    }
    void Draw(int from, int to)
    {
        Mouse(QEvent::MouseButtonPress, from);
        for (int t = from + 120; t <= to; t += 120)
            Mouse(QEvent::MouseMove, t);
        Mouse(QEvent::MouseButtonRelease, to);
    }
    std::vector<std::pair<int, int>> Spans()
    {
        TMEventVector copies;
        Chords->CopyTMEventRange(copies, 0, INT_MAX);
        std::vector<std::pair<int, int>> spans;
        for (TMEvent* e : copies) {
            spans.emplace_back(e->Time, e->Duration);
            kvFreeEvent(e);
        }
        return spans;
    }
};

}  // namespace
