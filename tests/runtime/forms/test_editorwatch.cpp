// The watch the base puts on an object's editor form: a click or a key in
// the form that changes the object's state block marks the composition
// changed at once, even when the change comes after a dialog the gesture
// opened; looking, and changes made elsewhere (a run, an undo), mark
// nothing; the object dialogs mark their own edits and carry no watch; a
// forgotten watch reads nothing more.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <vector>

#include "abstrundobuffer.h"
#include "editorwatch.h"
#include "fakefactory.h"
#include "formsworld.h"
#include "objectdialog.h"

namespace {

// A kind whose state block is one counter, and whose editor has a button
// that changes it, one that does not, and one that changes it only after
// a modal dialog it opens has been answered.
class CountingObject : public FormsObject {
public:
    mutable int State = 0;
    mutable int Reads = 0;
    int SaveToStream(unsigned char** buffer, int) const override
    {
        ++Reads;
        if (buffer)
            *buffer = new unsigned char[4]{uint8_t(State), uint8_t(State >> 8), 0, 0};
        return 4;
    }
    void SetForm(QWidget* form) { EditorForm = form; }
    QWidget* Form() const { return EditorForm.data(); }
};

struct Editor {
    QWidget* Form;
    QPushButton* Change;
    QPushButton* Look;
    QPushButton* AskFirst;
};

Editor makeEditor(CountingObject& object)
{
    auto* form = new QWidget;
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto* change = new QPushButton(QStringLiteral("Change"), form);
    auto* look = new QPushButton(QStringLiteral("Look"), form);
    auto* askFirst = new QPushButton(QStringLiteral("Ask first"), form);
    auto* layout = new QVBoxLayout(form);
    for (QWidget* w : {static_cast<QWidget*>(change), static_cast<QWidget*>(look), static_cast<QWidget*>(askFirst)})
        layout->addWidget(w);
    QObject::connect(change, &QPushButton::clicked, form, [&object] { ++object.State; });
    QObject::connect(look, &QPushButton::clicked, form, [] {});
    // The question is no child of the form: nothing in it counts as the
    // form's gesture.
    QObject::connect(askFirst, &QPushButton::clicked, form, [&object] {
        QDialog question;
        // Answered once the dialog's own event loop has gone round.
        QTimer::singleShot(0, &question, [&question] { QTimer::singleShot(0, &question, &QDialog::accept); });
        if (question.exec() == QDialog::Accepted)
            ++object.State;
    });
    object.SetForm(form);
    return {form, change, look, askFirst};
}

void click(QWidget* w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

class EditorWatch : public ::testing::Test {
protected:
    // The program's QApplication is made by its QtEnvironment.
    void SetUp() override { Object.SetOwner(&Tree.Node); }

    FormsTree Tree;
    CountingObject Object;
};

}  // namespace

TEST_F(EditorWatch, AChangeMadeInTheFormMarksAtOnceAndLookingMarksNothing)
{
    const Editor editor = makeEditor(Object);
    Object.ShowEditor();
    ASSERT_NE(TEditorWatch::Of(editor.Form), nullptr);
    EXPECT_TRUE(editor.Form->isVisible());

    click(editor.Look);
    EXPECT_EQ(Tree.ContentsChanges(), 0);
    click(editor.Change);
    EXPECT_EQ(Tree.ContentsChanges(), 1) << "before the form closes";
    click(editor.Look);
    EXPECT_EQ(Tree.ContentsChanges(), 1);
    QTest::keyClick(editor.Change, Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(Tree.ContentsChanges(), 2) << "a key does it too";

    // Showing the editor again keeps its one watch.
    Object.ShowEditor();
    EXPECT_EQ(editor.Form->findChildren<TEditorWatch*>().size(), 1);
    editor.Form->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Tree.ContentsChanges(), 2);
}

TEST_F(EditorWatch, AChangeMadeElsewhereWhileTheFormIsOpenIsNotTheForms)
{
    const Editor editor = makeEditor(Object);
    Object.ShowEditor();
    Object.State = 40;  // a run, an undo or a preset, with the form open
    click(editor.Look);
    editor.Form->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(Tree.ContentsChanges(), 0);
}

TEST_F(EditorWatch, AChangeThatFollowsADialogTheGestureOpenedIsMarked)
{
    const Editor editor = makeEditor(Object);
    Object.ShowEditor();
    click(editor.AskFirst);
    EXPECT_EQ(Object.State, 1);
    EXPECT_EQ(Tree.ContentsChanges(), 1);
}

TEST_F(EditorWatch, ObjectDialogsMarkTheirOwnEditsAndCarryNoWatch)
{
    auto* dialog = new TObjectDialog(nullptr, &Object);
    Object.SetForm(dialog);
    Object.ShowEditor();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(TEditorWatch::Of(dialog), nullptr);
    dialog->close();
}

TEST_F(EditorWatch, AForgottenWatchReadsAndMarksNothing)
{
    int marks = 0;
    int reads = 0;
    auto* form = new QWidget;
    auto* button = new QPushButton(QStringLiteral("Change"), form);
    int state = 0;
    QObject::connect(button, &QPushButton::clicked, form, [&state] { ++state; });
    TEditorWatch* watch = TEditorWatch::Watch(
        form,
        [&] {
            ++reads;
            return QByteArray::number(state);
        },
        [&] { ++marks; });
    form->show();
    EXPECT_EQ(reads, 1) << "the state the form opens on";
    click(button);
    EXPECT_EQ(marks, 1);
    watch->Forget();
    reads = 0;
    click(button);
    form->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(marks, 1);
    EXPECT_EQ(reads, 0);
    delete form;
}

// The object going frees its form with the watch; nothing is read from it
// after.
TEST_F(EditorWatch, AnObjectFreedWithItsFormOpenLeavesNothingToCompare)
{
    QPointer<QWidget> form;
    {
        CountingObject going;
        going.SetOwner(&Tree.Node);
        const Editor editor = makeEditor(going);
        form = editor.Form;
        going.ShowEditor();
        QTest::mousePress(editor.Change, Qt::LeftButton, {}, editor.Change->rect().center());
        QTest::mouseRelease(editor.Change, Qt::LeftButton, {}, editor.Change->rect().center());
    }
    EXPECT_TRUE(form.isNull());
    QCoreApplication::processEvents();
    EXPECT_EQ(Tree.ContentsChanges(), 0);
}

// A click or a key reaches the filter several times (a key as a shortcut
// override and as a press, each passed on from the control up to the form
// until one takes it): the state is read once as the gesture begins and
// once after it, whatever the depth of the control.
TEST_F(EditorWatch, AGestureReadsTheStateOnceAsItBeginsAndOnceAfter)
{
    auto* form = new QWidget;
    form->setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QWidget(form);
    auto* inner = new QWidget(outer);
    auto* button = new QPushButton(QStringLiteral("Change"), inner);
    (new QVBoxLayout(form))->addWidget(outer);
    (new QVBoxLayout(outer))->addWidget(inner);
    (new QVBoxLayout(inner))->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, form, [this] { ++Object.State; });
    Object.SetForm(form);
    Object.ShowEditor();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    button->setFocus();

    struct Case {
        const char* name;
        std::function<void()> gesture;
    };
    const std::vector<Case> cases{
        {"click", [button] { QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center()); }},
        {"key on the control", [button] { QTest::keyClick(button, Qt::Key_Space); }},
        {"key through the window", [] { QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Space); }},
    };
    int marks = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object.Reads = 0;
        c.gesture();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(Object.Reads, 2);
        EXPECT_EQ(Tree.ContentsChanges(), ++marks);
    }
    form->close();
    QCoreApplication::processEvents();
}

namespace {

// Takes the editor's changes as the undo buffer would, keeping the source
// each one came from.
class SourceRecorder : public TAbstrUndoBuffer {
public:
    std::vector<quint64> Sources;
    bool CanUndo(TAbstrMusicObject*) override { return false; }
    bool CanRedo(TAbstrMusicObject*) override { return false; }
    int Clear() override { return 1; }
    int ClearFor(TAbstrMusicObject*) override { return 1; }
    int AddUndo(const QString&, TAbstrMusicObject*, int, int) override { return 1; }
    int Undo(TAbstrMusicObject*) override { return 0; }
    int Redo(TAbstrMusicObject*) override { return 0; }
    int Reserved() override { return 0; }
    int AddObjectUndo(const QString&, TAbstrMusicObject*) override { return 0; }
    int AddEditUndo(const QString&, TAbstrMusicObject*, const QByteArray&, quint64 source) override
    {
        Sources.push_back(source);
        return 1;
    }
};

}  // namespace

// Each opening of an editor is a session of its own: its changes carry a
// number no earlier session had, though the form and its watch of a
// closed editor are freed and the new ones may take their addresses. So
// the undo buffer never joins a reopened editor's change to the step of
// the first one's.
TEST_F(EditorWatch, AReopenedEditorsChangesCarryANewSource)
{
    SourceRecorder undo;
    FakeFactory factory;
    factory.UndoBuffer = &undo;
    TAbstrFactory* const kept = TKVParameters::d_factory;
    TKVParameters::d_factory = &factory;
    for (int session = 0; session < 3; ++session) {
        const Editor editor = makeEditor(Object);
        Object.ShowEditor();
        click(editor.Change);
        click(editor.Change);
        editor.Form->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TKVParameters::d_factory = kept;
    ASSERT_EQ(undo.Sources.size(), 6u);
    for (size_t i = 0; i < undo.Sources.size(); i += 2) {
        EXPECT_NE(undo.Sources[i], 0u);
        EXPECT_EQ(undo.Sources[i + 1], undo.Sources[i]) << "one session's changes";
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(undo.Sources[j], undo.Sources[i]) << "session " << i / 2 << " has an earlier one's source";
    }
}
