// Escape closes every editor form of every kind, opened from a sample as the
// user opens it (the row clicked and Ctrl+E, a command of the row's popup,
// a right click on an event), whichever of the form's controls has the
// keyboard; the key goes through the window that has the keyboard, as the
// window system delivers it. A visit closed so marks nothing; an edit closed
// so is kept as "Ok" and the close box keep it. A list, a menu or a cell
// being edited takes the first Escape for itself, and the next one closes
// the form.
#include "programfixture.h"

#include "editorsteps.h"

#include "attackgridview.h"
#include "blockbytes.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>

namespace {

using namespace editorsteps;

// How the user reaches the editor: the row clicked and Ctrl+E, or a
// command of the row's popup menu, or a right click on an event.
enum class Via { Keys, Properties, Instrument, Loop, Seed, Event };

struct FormCase {
    const char* name;
    const char* sample;  // the start of the sample's file name
    const char* row;
    Via via;
    int eventTime = 0;  // Via::Event: where the event is right-clicked
};

std::vector<FormCase> forms()
{
    return {
        // The objects' own forms.
        {"Composition", "Composition - ", "Composition", Via::Keys},
        {"12-tone Composition Group", "12-tone", "12-tone Composition Group", Via::Keys},
        {"Note track", "Note Tracks", "Flute (eighths)", Via::Keys},
        {"Note track, from the popup", "Note Tracks", "Flute (eighths)", Via::Properties},
        {"2D-IFS Attractor Walk", "2D-IFS Attractor Walk", "2D-IFS Attractor Walk", Via::Keys},
        {"2D-Quadratic Attractor Walk", "2D-Quadratic Attractor Walk", "2D-Quadratic Attractor Walk", Via::Keys},
        {"2D-IFS Picture Scan", "2D-IFS Picture Scan", "2D-IFS Picture Scan", Via::Keys},
        {"2D-Quadratic Picture Scan", "2D-Quadratic Picture Scan", "2D-Quadratic Picture Scan", Via::Keys},
        {"Free-Form Picture Scan", "Free-Form Picture Scan", "Free-Form Picture Scan", Via::Keys},
        {"Free-Form Picture Scan, from the popup", "Free-Form Picture Scan", "Free-Form Picture Scan",
         Via::Properties},
        {"Fourier Mapper", "Fourier Mapper", "Fourier Mapper", Via::Keys},
        {"Fourier Mapper, from the popup", "Fourier Mapper", "Fourier Mapper", Via::Properties},
        {"Letter Scan", "Letter Scan", "Letter Scan", Via::Keys},
        {"MIDI Controllers", "Midi Controllers", "Pan and Modulation", Via::Keys},
        {"Sustain Note", "Sustain Note", "Sustain Note", Via::Keys},
        {"Instrument window", "Note Tracks", "Flute (eighths)", Via::Instrument},
        {"Loop", "Dynamics - ", "Dynamics", Via::Loop},
        {"Random Seed", "2D-IFS Attractor Walk", "2D-IFS Attractor Walk", Via::Seed},
        // The event editors, opened by a right click on an event.
        {"Tone row section", "12-tone", "12-tone Composition Group", Via::Event, 3840},
        {"Composition section", "Composition - ", "Composition", Via::Event, 480},
        {"Chord progression", "Chord Progression", "I vi IV V", Via::Event, 1440},
        {"Scale track", "Scale Track", "Scales", Via::Event, 480},
        {"Algo Texture", "Algo Texture", "Algo Texture", Via::Event, 1920},
        {"Algorithmic Attack Group", "Algorithmic Attack Group", "Algorithmic Attack Group", Via::Event, 3840},
        {"Algorithmic Chords", "Algorithmic Chords", "Algorithmic Chords", Via::Event, 3840},
        {"Algorithmic Duration Group", "Algorithmic Duration Group", "Algorithmic Duration Group", Via::Event,
         3840},
        {"Algorithmic Scales", "Algorithmic Scales", "Algorithmic Scales", Via::Event, 3840},
        {"Arpeggio", "Arpeggio", "Arpeggio", Via::Event, 3840},
        {"Attack Group", "Attack Group", "Attack Group", Via::Event, 3840},
        {"Bass-Relative Pattern Generator", "Bass-Relative Pattern Generator", "Bass-Relative Pattern Generator",
         Via::Event, 3840},
        {"Canon", "Canon", "Canon", Via::Event, 3840},
        {"Comments", "Comments", "Comments", Via::Event, 1920},
        {"Duration Group", "Duration Group", "Duration Group", Via::Event, 3840},
        {"Dynamics", "Dynamics - ", "Dynamics", Via::Event, 3840},
        {"Envelopes Algorithm", "Envelopes Algorithm", "Envelopes Algorithm", Via::Event, 3840},
        {"Envelopes Group", "Envelopes Group", "Envelopes Group", Via::Event, 3840},
        {"Fixed Voicing", "Fixed Voicing", "Fixed Voicing", Via::Event, 960},
        {"Free Meter", "Free Meter", "Free Meter", Via::Event, 3840},
        {"Hierarchical Meter", "Hierarchical Meter", "Hierarchical Meter", Via::Event, 3840},
        {"Instrumental Texture", "Instrumental Texture", "Instrumental Texture", Via::Event, 960},
        {"Melodic Contours", "Melodic Contours", "Melodic Contours", Via::Event, 3840},
        {"Pattern Generator", "Pattern Generator", "Pattern Generator", Via::Event, 3840},
        {"Percussion Pattern", "Percussion Pattern", "Percussion Pattern", Via::Event, 3840},
        {"Rhythm", "Rhythm - ", "Rhythm", Via::Event, 3840},
        {"Thematic Sequence", "Thematic Sequence", "Thematic Sequence", Via::Event, 960},
        {"Variables Control Algorithm", "Variables Control Algorithm", "Variables Control Algorithm", Via::Event,
         960},
        {"Variables Control Group", "Variables Control Group", "Variables Control Group", Via::Event, 960},
    };
}

// The controls of the form that take the keyboard, in the form's order: a
// control that hands its focus to another (a spin box to its line) counts
// once.
QList<QWidget*> focusableControls(QWidget* editor)
{
    QList<QWidget*> controls;
    for (QWidget* w : editor->findChildren<QWidget*>())
        if (w->window() == editor && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus &&
            !w->focusProxy())
            controls << w;
    return controls;
}

QString describe(QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
}

class EscapeCloses : public LostWork {
protected:
    void TearDown() override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != Form.get() && w->isVisible() && !qobject_cast<QMenu*>(w))
                w->close();
        LostWork::TearDown();
    }

    // A key through the window that has the keyboard, as the window system
    // delivers it: to that window's focus control, shortcuts first.
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWindow* window = QGuiApplication::focusWindow();
        ASSERT_NE(window, nullptr) << "no window has the keyboard";
        QTest::keyClick(window, key, modifiers);
        QCoreApplication::processEvents();
    }

    // The window a command opened: visible now and not among `before`.
    static QWidget* OpenedSince(const QList<QWidget*>& before)
    {
        QWidget* opened = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !before.contains(w) && !qobject_cast<QMenu*>(w))
                opened = w;
        return opened;
    }
    static QList<QWidget*> VisibleWindows()
    {
        QList<QWidget*> shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown << w;
        return shown;
    }

    // Opens the form's editor as its user does and runs `work` on it while it
    // is open and has the keyboard (a modal one inside its own loop); what
    // `work` leaves open is then closed by its close box. False when no
    // editor opened.
    bool Visit(TAbstrMusicForm* view, const FormCase& f, const TStep& work)
    {
        QWidget* modal = nullptr;
        Sink.OnModal = [&](QDialog* dialog) {
            if (modal)
                return int(QDialog::Rejected);  // nothing the test asks for
            modal = dialog;
            QTimer::singleShot(0, dialog, [dialog, &work] {
                EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
                work(dialog);
                if (dialog->isVisible())
                    dialog->close();
                if (dialog->isVisible())
                    dialog->done(QDialog::Rejected);
            });
            return dialog->exec();
        };
        // A form hidden at its close is shown again.
        const QList<QWidget*> before = VisibleWindows();
        switch (f.via) {
        case Via::Keys: {
            // The offscreen platform leaves a closed window the active one; a
            // window system gives the main window its activation back.
            QApplication::setActiveWindow(Form.get());
            EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
            QTreeWidget* tree = view->findChild<QTreeWidget*>();
            QTreeWidgetItem* row = rowNamed(tree, QString::fromLatin1(f.row));
            EXPECT_NE(row, nullptr) << f.row;
            if (!row)
                break;
            clickRow(tree, row);
            QCoreApplication::processEvents();
            Press(Qt::Key_E, Qt::ControlModifier);
            break;
        }
        case Via::Properties: PopupCommand(view, f.row, "Properties..."); break;
        case Via::Instrument: PopupCommand(view, f.row, "Instrument..."); break;
        case Via::Loop: PopupCommand(view, f.row, "Loop"); break;
        case Via::Seed: PopupCommand(view, f.row, "Random Seed..."); break;
        case Via::Event: RightClickEvent(view, f.row, f.eventTime); break;
        }
        bool opened = modal != nullptr;
        if (!modal) {
            QPointer<QWidget> editor = OpenedSince(before);
            opened = editor != nullptr;
            if (editor) {
                QApplication::setActiveWindow(editor);
                EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
                work(editor);
                if (editor && editor->isVisible())
                    editor->close();
            }
        }
        Sink.OnModal = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        return opened;
    }

    // Escape pressed with the keyboard on the control; whether it closed the
    // form.
    static bool EscapeClosesFrom(QWidget* editor, QWidget* control)
    {
        const QPointer<QWidget> window = editor;
        control->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus && (focus == control || control->isAncestorOf(focus))) << "the control has the keyboard";
        Press(Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !window || !window->isVisible();
    }

    static QStringList RowsOf(TAbstrMusicForm* view)
    {
        QStringList names;
        for (QTreeWidgetItemIterator it(view->findChild<QTreeWidget*>()); *it; ++it)
            names << (*it)->text(0);
        return names;
    }

    // What the form edits: the object's block, or the track's instrument.
    QByteArray State(TAbstrParameters* parms, Via via)
    {
        if (via != Via::Instrument)
            return kvblock::blockOf(*parms);
        char* record = nullptr;
        const int size = parms->GetInstrument()->SaveToStream(&record);
        const QByteArray bytes(record, size);
        delete[] record;
        return bytes;
    }
};

// Every form, with the keyboard on each of its controls in turn (each kind of
// control and each control with a name of its own), closes at Escape; and
// the visits, changing nothing, mark nothing and leave the object as it was.
TEST_F(EscapeCloses, EveryFormClosesAtEscapeWhicheverControlHasTheKeyboard)
{
    int controlsTried = 0;
    for (const FormCase& f : forms()) {
        SCOPED_TRACE(f.name);
        TAbstrMusicForm* view = OpenSampleStarting(f.sample);
        ASSERT_NE(view, nullptr);
        TAbstrMusicObject* root = view->GetRootObject();
        TAbstrParameters* parms = ParametersOf(root, f.row);
        ASSERT_NE(parms, nullptr) << f.row << " among " << RowsOf(view).join(", ").toStdString();
        const QByteArray before = State(parms, f.via);
        root->SetAttributeValue(QStringLiteral("Changed"), false);
        QCoreApplication::processEvents();

        // The controls to try, each kind and each name once.
        QStringList kinds;
        ASSERT_TRUE(Visit(view, f, [&](QWidget* editor) {
            for (QWidget* c : focusableControls(editor))
                kinds << describe(c);
        })) << "no editor opened";
        kinds.removeDuplicates();
        EXPECT_FALSE(kinds.isEmpty());
        QStringList open;
        for (const QString& kind : kinds) {
            bool tried = false;
            Visit(view, f, [&](QWidget* editor) {
                for (QWidget* c : focusableControls(editor))
                    if (describe(c) == kind) {
                        tried = true;
                        if (!EscapeClosesFrom(editor, c))
                            open << kind;
                        return;
                    }
            });
            EXPECT_TRUE(tried) << kind.toStdString() << " is there each time";
            ++controlsTried;
        }
        EXPECT_TRUE(open.isEmpty()) << "Escape left the form open from: " << open.join(", ").toStdString();
        EXPECT_FALSE(Changed(root)) << "a visit without a change marks nothing";
        EXPECT_EQ(State(parms, f.via), before);
        EXPECT_TRUE(CloseProject().isEmpty());
        Sink.Messages.clear();
    }
    EXPECT_GE(controlsTried, 100);
}

struct Edit {
    const char* name;
    FormCase form;
    TStep change;
};

std::vector<Edit> edits()
{
    return {
        {"Fourier Mapper", {"", "Fourier Mapper", "Fourier Mapper", Via::Keys}, tickItem("UseList", nullptr)},
        {"Composition", {"", "Composition - ", "Composition", Via::Keys}, keyOn<QSlider>(Qt::Key_Right)},
        {"Note track", {"", "Note Tracks", "Flute (eighths)", Via::Keys}, chooseAnotherRadio()},
        {"MIDI Controllers", {"", "Midi Controllers", "Pan and Modulation", Via::Keys},
         keyOn<QComboBox>(Qt::Key_Down)},
        {"Comments", {"", "Comments", "Comments", Via::Event, 1920}, typeInto("Name", "x", true)},
        {"Percussion Pattern", {"", "Percussion Pattern", "Percussion Pattern", Via::Event, 3840},
         typeInto("PatternName", "x", true)},
        {"Canon", {"", "Canon", "Canon", Via::Event, 3840}, typeInto("EventName", "x", true)},
        {"Dynamics", {"", "Dynamics - ", "Dynamics", Via::Event, 3840}, keyOn<QSlider>(Qt::Key_Left, "EndP")},
        {"Rhythm", {"", "Rhythm - ", "Rhythm", Via::Event, 3840}, clickLastGridColumn()},
    };
}

// An edit, then Escape on the control edited, keeps the edit as the
// form's "Ok" (or its close box where it has none) keeps it: the same
// object, the composition marked.
TEST_F(EscapeCloses, AnEditClosedByEscapeIsKeptAsOkKeepsIt)
{
    for (const Edit& e : edits()) {
        SCOPED_TRACE(e.name);
        QByteArray kept[2];
        for (const bool byEscape : {true, false}) {
            TAbstrMusicForm* view = OpenSampleStarting(e.form.sample);
            ASSERT_NE(view, nullptr);
            TAbstrMusicObject* root = view->GetRootObject();
            TAbstrParameters* parms = ParametersOf(root, e.form.row);
            ASSERT_NE(parms, nullptr);
            const QByteArray before = State(parms, e.form.via);
            root->SetAttributeValue(QStringLiteral("Changed"), false);
            bool closed = false;
            ASSERT_TRUE(Visit(view, e.form, [&](QWidget* editor) {
                const QPointer<QWidget> window = editor;
                e.change(editor);
                ASSERT_TRUE(window && window->isVisible()) << "the change leaves the form open";
                if (byEscape) {
                    Press(Qt::Key_Escape);
                } else {
                    QAbstractButton* ok = buttonOf(editor, "Ok");
                    ok = ok ? ok : buttonOf(editor, "OK");
                    if (ok)
                        click(ok);
                    else
                        editor->close();
                }
                closed = !window || !window->isVisible();
            }));
            EXPECT_TRUE(closed) << (byEscape ? "Escape" : "Ok");
            // Before the block is read: reading the root's counts as saving it.
            EXPECT_TRUE(Changed(root));
            kept[byEscape] = State(parms, e.form.via);
            EXPECT_NE(kept[byEscape], before) << "the edit is kept";
            CloseProject();
            Sink.Messages.clear();
        }
        EXPECT_EQ(kept[true], kept[false]) << "Escape keeps what Ok keeps";
    }
}

// The first menu of the form's menu bar; null without one.
QMenu* firstMenu(QWidget* editor)
{
    auto* bar = visibleChild<QMenuBar>(editor);
    for (QAction* a : bar ? bar->actions() : QList<QAction*>())
        if (a->menu() && a->isVisible())
            return a->menu();
    return nullptr;
}

// The first menu of the editor's menu bar opened by a click on its title.
bool openFirstMenu(QWidget* editor)
{
    QMenu* menu = firstMenu(editor);
    if (!menu)
        return false;
    auto* bar = visibleChild<QMenuBar>(editor);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QCoreApplication::processEvents();
    return menu->isVisible();
}

// What a control opens takes the first Escape and closes; the form stays
// open, and it closes at the next Escape: a combo box's list, a cell of a
// grid being edited, a menu of the form's menu bar, the menu bar walked
// with the keyboard.
TEST_F(EscapeCloses, WhatAControlOpenedTakesTheFirstEscape)
{
    struct Opened {
        const char* name;
        FormCase form;
        std::function<bool(QWidget* editor)> open;  // true once it is open
        std::function<bool(QWidget* editor)> isOpen;
    };
    const std::vector<Opened> cases = {
        {"a combo box's list",
         {"", "Midi Controllers", "Pan and Modulation", Via::Keys},
         [](QWidget* editor) {
             auto* combo = visibleChild<QComboBox>(editor);
             if (!combo)
                 return false;
             combo->setFocus(Qt::TabFocusReason);
             Press(Qt::Key_F4);
             return combo->view()->isVisible();
         },
         [](QWidget* editor) { return visibleChild<QComboBox>(editor)->view()->isVisible(); }},
        {"a cell of the letters' grid being edited",
         {"", "Letter Scan", "Letter Scan", Via::Keys},
         [](QWidget* editor) {
             auto* grid = editor->findChild<QTableWidget*>(QStringLiteral("MappingGrid"));
             if (!grid || !grid->isVisible())
                 return false;
             grid->setFocus(Qt::TabFocusReason);
             grid->setCurrentCell(1, 2);
             Press(Qt::Key_F2);
             return QApplication::focusWidget() != grid && grid->isAncestorOf(QApplication::focusWidget());
         },
         [](QWidget* editor) {
             auto* grid = editor->findChild<QTableWidget*>(QStringLiteral("MappingGrid"));
             return QApplication::focusWidget() != grid && grid->isAncestorOf(QApplication::focusWidget());
         }},
        {"a menu of the menu bar",
         {"", "Letter Scan", "Letter Scan", Via::Keys},
         openFirstMenu,
         [](QWidget* editor) { return firstMenu(editor)->isVisible(); }},
        {"the menu bar walked with the keyboard",
         {"", "Letter Scan", "Letter Scan", Via::Keys},
         [](QWidget* editor) {
             Press(Qt::Key_Alt);
             return qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr;
         },
         [](QWidget* editor) { return qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr; }},
        {"a menu of a modal event editor's menu bar",
         {"", "Arpeggio", "Arpeggio", Via::Event, 3840},
         openFirstMenu,
         [](QWidget* editor) { return firstMenu(editor)->isVisible(); }},
    };
    for (const Opened& c : cases) {
        SCOPED_TRACE(c.name);
        TAbstrMusicForm* view = OpenSampleStarting(c.form.sample);
        ASSERT_NE(view, nullptr);
        TAbstrMusicObject* root = view->GetRootObject();
        TAbstrParameters* parms = ParametersOf(root, c.form.row);
        ASSERT_NE(parms, nullptr);
        const QByteArray before = State(parms, c.form.via);
        root->SetAttributeValue(QStringLiteral("Changed"), false);
        int escapes = 0;
        ASSERT_TRUE(Visit(view, c.form, [&](QWidget* editor) {
            const QPointer<QWidget> window = editor;
            ASSERT_TRUE(c.open(editor)) << "it opened";
            Press(Qt::Key_Escape);
            ASSERT_TRUE(window && window->isVisible()) << "the first Escape leaves the form open";
            EXPECT_FALSE(c.isOpen(editor)) << "and closes what was open";
            while (window && window->isVisible() && escapes < 3) {
                Press(Qt::Key_Escape);
                ++escapes;
            }
        }));
        EXPECT_EQ(escapes, 1) << "Escapes that closed the form";
        EXPECT_FALSE(Changed(root));
        EXPECT_EQ(State(parms, c.form.via), before);
        EXPECT_TRUE(CloseProject().isEmpty());
        Sink.Messages.clear();
    }
}

}  // namespace
