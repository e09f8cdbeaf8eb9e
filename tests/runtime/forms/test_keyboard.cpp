// Where the keyboard goes around dialogs and editor windows: a modal dialog
// that closes, however it was answered and whoever owns it, gives the
// keyboard back to the window and the control that had it, so the next key
// acts there; Ctrl+S in an editor window saves the composition it edits,
// and nothing while a modal dialog is open; a message raised while a modal
// dialog runs is shown over it; a dialog asked to run while it runs comes to
// the front instead.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <functional>
#include <memory>

#include "editorsave.h"
#include "formsworld.h"
#include "kvmessages.h"
#include "qtwarnings.h"
#include "raisecounter.h"
#include "rgseededitor.h"

namespace {

// A window with two boxes, the keyboard in the second.
struct TwoBoxes {
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    QLineEdit* First = new QLineEdit;
    QLineEdit* Second = new QLineEdit;
    TwoBoxes()
    {
        auto* layout = new QVBoxLayout(Window.get());
        layout->addWidget(First);
        layout->addWidget(Second);
        Window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Window->activateWindow();
        Second->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    }
};

// Answers the modal dialog that is open once its event loop runs, as the
// user does: the button of that caption clicked, or Escape without one.
void answerWhenOpen(const QString& button)
{
    QTimer::singleShot(0, [button] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (!button.isEmpty() && b->text().remove(QLatin1Char('&')) == button) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

// A dialog of an OK and a Cancel button, owned by `owner`.
int runDialog(QWidget* owner, const QString& answer)
{
    QDialog dialog(owner);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    (new QVBoxLayout(&dialog))->addWidget(buttons);
    answerWhenOpen(answer);
    return kvExecModal(&dialog);
}

// An object whose editor is a form the test makes.
class EditedObject : public FormsObject {
public:
    void SetForm(QWidget* form) { EditorForm = form; }
};

class Keyboard : public ::testing::Test {
protected:
    // The real dialogs and message boxes, not a test's recording.
    void SetUp() override { Previous = kvSetMessageSink(nullptr); }
    void TearDown() override { kvSetMessageSink(Previous); }
    KVMessageSink* Previous = nullptr;
};

}  // namespace

TEST_F(Keyboard, TheNextKeyAfterAModalDialogGoesToTheControlThatHadIt)
{
    QWidget hiddenOwner;  // as the factory's file dialogs are owned
    struct Case {
        const char* name;
        std::function<void(TwoBoxes&)> open;
    };
    const std::vector<Case> cases{
        {"a dialog cancelled with Escape", [](TwoBoxes&) { runDialog(kvDialogParent(), QString()); }},
        {"a dialog cancelled with its button", [](TwoBoxes&) { runDialog(kvDialogParent(), QStringLiteral("Cancel")); }},
        {"a dialog accepted", [](TwoBoxes&) { EXPECT_EQ(runDialog(kvDialogParent(), QStringLiteral("OK")), 1); }},
        {"a dialog of a hidden owner", [&](TwoBoxes&) { runDialog(&hiddenOwner, QStringLiteral("Cancel")); }},
        {"a dialog of no owner", [](TwoBoxes&) { runDialog(nullptr, QString()); }},
        {"a message", [](TwoBoxes&) {
             answerWhenOpen(QStringLiteral("OK"));
             kvShowMessage(QStringLiteral("Saved."));
         }},
        {"a question", [](TwoBoxes&) {
             answerWhenOpen(QStringLiteral("No"));
             EXPECT_EQ(kvAsk(QStringLiteral("Sure?"), {QStringLiteral("Yes"), QStringLiteral("No")}), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TwoBoxes boxes;
        c.open(boxes);
        QCoreApplication::processEvents();
        QWindow* keys = QGuiApplication::focusWindow();
        ASSERT_EQ(keys, boxes.Window->windowHandle()) << "the window has the keyboard again";
        EXPECT_EQ(QApplication::focusWidget(), boxes.Second);
        QTest::keyClick(keys, Qt::Key_A);
        EXPECT_EQ(boxes.Second->text(), QStringLiteral("a"));
        EXPECT_TRUE(boxes.First->text().isEmpty());
    }
}

// A message raised while a modal dialog runs is shown over that dialog
// (kept on top, as the devices form is), whichever window the window system
// has made active meanwhile: none yet after the dialog's own file dialog
// closed, or the window behind. Only a window of the dialog's own that is
// active keeps the message over itself.
TEST_F(Keyboard, AMessageIsShownOverTheModalDialogThatRuns)
{
    TwoBoxes behind;
    QDialog dialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    QWidget own(&dialog, Qt::Tool);
    struct Case {
        const char* name;
        QWidget* active;
        QWidget* over;
    };
    const Case cases[] = {
        {"no window active", nullptr, &dialog},
        {"the window behind active", behind.Window.get(), &dialog},
        {"a window of the dialog's own active", &own, &own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* parent = nullptr;
        bool shown = false;
        QTimer::singleShot(0, &dialog, [&] {
            if (c.active)
                c.active->show();
            QApplication::setActiveWindow(c.active);
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                shown = box != nullptr;
                parent = box ? box->parentWidget() : nullptr;
                if (box)
                    box->accept();
            });
            kvShowMessage(QStringLiteral("Patch List must contain exactly 128 entries"));
            own.hide();
            dialog.accept();
        });
        kvExecModal(&dialog);
        EXPECT_TRUE(shown);
        EXPECT_EQ(parent, c.over);
    }
}

// A dialog asked to run while it runs (a play tick, a timer or a queued
// command handled in its own event loop) was entered again ("QDialog::exec:
// Recursive call detected"). The request now brings the one that runs to
// the front and answers Rejected at once; that one runs on until answered,
// and runs again as before once it has ended.
TEST_F(Keyboard, ADialogAskedToRunWhileItRunsComesToTheFrontAndIsNotEnteredAgain)
{
    QtWarnings warnings;
    QDialog dialog;
    RaiseCounter raised(&dialog);
    int again = -1;
    bool broughtToTheFront = false;
    bool runsOn = false;
    QTimer::singleShot(0, &dialog, [&] {
        const int before = raised.Raised;
        again = kvExecModal(&dialog);
        broughtToTheFront = raised.Raised > before;
        runsOn = dialog.isVisible() && QApplication::activeModalWidget() == &dialog;
        dialog.accept();
    });
    EXPECT_EQ(kvExecModal(&dialog), int(QDialog::Accepted));
    EXPECT_EQ(again, int(QDialog::Rejected));
    EXPECT_TRUE(broughtToTheFront);
    EXPECT_TRUE(runsOn);
    EXPECT_EQ(warnings.Containing(QStringLiteral("Recursive call")), QStringList());

    QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
    EXPECT_EQ(kvExecModal(&dialog), int(QDialog::Accepted)) << "runs again once ended";

    // A sink that hands the dialog on to the one before it, as the start's
    // holder of messages does, has it run.
    struct HandingOn : KVMessageSink {
        KVMessageSink* Previous = nullptr;
        void ShowMessage(const QString&) override {}
        void Beep() override {}
        int Ask(const QString&, const QStringList&) override { return -1; }
        int ExecModal(QDialog* dialog) override
        {
            kvSetMessageSink(Previous);
            const int result = kvExecModal(dialog);
            kvSetMessageSink(this);
            return result;
        }
    } handingOn;
    handingOn.Previous = kvSetMessageSink(&handingOn);
    QTimer::singleShot(0, &dialog, [&] { dialog.accept(); });
    EXPECT_EQ(kvExecModal(&dialog), int(QDialog::Accepted)) << "handed on";
    kvSetMessageSink(handingOn.Previous);
}

// A window that the answer opened keeps the keyboard.
TEST_F(Keyboard, AWindowTheAnswerOpenedKeepsTheKeyboard)
{
    TwoBoxes boxes;
    QWidget opened;
    auto* box = new QLineEdit(&opened);
    answerWhenOpen(QStringLiteral("OK"));
    QDialog dialog(boxes.Window.get());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        dialog.accept();
        opened.show();
        opened.activateWindow();
        box->setFocus();
    });
    (new QVBoxLayout(&dialog))->addWidget(buttons);
    kvExecModal(&dialog);
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::focusWindow(), opened.windowHandle());
}

// Every question's last answer keeps what is on disk (Cancel, No): Escape,
// the window's close box and Return, which it takes as the default, choose
// it, and the answer that replaces or deletes is chosen only by its button.
TEST_F(Keyboard, EscapeTheCloseBoxAndReturnAnswerAQuestionWithItsKeepingAnswer)
{
    struct Answer {
        const char* name;
        std::function<void(QMessageBox*)> give;
        int chosen;  // of the buttons; 1 is the keeping answer
    };
    const auto click = [](const QString& caption) {
        return [caption](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons())
                if (b->text() == caption)
                    QTest::mouseClick(b, Qt::LeftButton);
        };
    };
    const std::vector<Answer> answers{
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, 1},
        {"Return", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, 1},
        {"the close box", [](QMessageBox* box) { box->windowHandle()->close(); }, 1},
        {"the first button", nullptr, 0},
    };
    for (const QStringList& buttons : {QStringList{QStringLiteral("Save"), QStringLiteral("Cancel")},
                                       QStringList{QStringLiteral("Yes"), QStringLiteral("No")},
                                       QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}})
        for (const Answer& a : answers) {
            SCOPED_TRACE(buttons.join(QLatin1Char('/')).toStdString() + ", " + a.name);
            TwoBoxes boxes;
            bool shown = false;
            const std::function<void(QMessageBox*)> give = a.give ? a.give : click(buttons[0]);
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                ASSERT_TRUE(QTest::qWaitForWindowActive(box));
                shown = true;
                give(box);
                // A box the answer left open would wait for ever.
                if (box->isVisible())
                    box->done(QDialog::Rejected);
            });
            EXPECT_EQ(kvAsk(QStringLiteral("Replace it?"), buttons), a.chosen);
            EXPECT_TRUE(shown);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the question is answered";
        }
}

TEST_F(Keyboard, CtrlSInAnEditorWindowSavesItsComposition)
{
    std::vector<TAbstrMusicObject*> saved;
    kvSetCompositionSaver([&saved](TAbstrMusicObject* root) { saved.push_back(root); });
    FormsTree tree;

    // A form the object shows as its editor, and one of the object dialogs.
    EditedObject object;
    object.SetOwner(&tree.Node);
    auto* editor = new QLineEdit;
    editor->setAttribute(Qt::WA_DeleteOnClose);
    object.SetForm(editor);
    object.ShowEditor();
    auto* seed = new TSeedForm(nullptr, &tree.Parms);
    seed->show();
    QWidget other;  // a window that edits nothing
    other.show();
    struct Case {
        const char* name;
        QWidget* window;
        size_t saves;
    };
    for (const Case& c : {Case{"editor form", editor, 1}, Case{"object dialog", seed, 1}, Case{"no editor", &other, 0}}) {
        SCOPED_TRACE(c.name);
        saved.clear();
        c.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(saved, std::vector<TAbstrMusicObject*>(c.saves, &tree.Root));
    }

    // An editor run as a modal dialog writes its edits when it closes: the
    // key saves nothing while it is open.
    saved.clear();
    QDialog modal;
    kvGiveSaveKey(&modal, [&tree] { return &tree.Node; });
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(dialog, Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    kvExecModal(&modal);
    EXPECT_TRUE(saved.empty());

    kvSetCompositionSaver(nullptr);
    seed->close();
    editor->close();
    QCoreApplication::processEvents();
}
