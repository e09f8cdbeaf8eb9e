#include "kvmessages.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "kvclosekey.h"
#include "kvwindowmessages.h"

namespace {

bool canShowWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// True when the window, or one it belongs to, frees itself when it closes
// (the splash does, as soon as another window takes the focus).
bool deletesItself(const QWidget* window)
{
    for (; window; window = window->parentWidget())
        if (window->testAttribute(Qt::WA_DeleteOnClose))
            return true;
    return false;
}

// Runs a message box made on the heap: should its parent go all the same,
// the box goes with it and is not freed a second time here. The index of
// the button that was clicked, -1 when none was.
int runBox(QMessageBox* box, const QList<QAbstractButton*>& buttons = {})
{
    const QPointer<QMessageBox> guard(box);
    box->exec();
    if (!guard)
        return -1;
    const int clicked = int(buttons.indexOf(box->clickedButton()));
    delete box;
    return clicked;
}

class DefaultSink : public KVMessageSink {
public:
    void ShowMessage(const QString& text) override
    {
        if (canShowWidgets())
            runBox(new QMessageBox(QMessageBox::Information, QStringLiteral("Korvane"), text, QMessageBox::Ok,
                                   kvDialogParent()));
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void ShowError(const QString& text, const QString& caption) override
    {
        if (canShowWidgets())
            runBox(new QMessageBox(QMessageBox::Critical, caption, text, QMessageBox::Ok, kvDialogParent()));
        else
            std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    void Beep() override
    {
        if (canShowWidgets())
            QApplication::beep();
    }
    int Ask(const QString& text, const QStringList& buttons) override
    {
        if (!canShowWidgets())
            return -1;
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Korvane"), text, QMessageBox::NoButton,
                                    kvDialogParent());
        QList<QAbstractButton*> made;
        for (const QString& caption : buttons)
            made << box->addButton(caption, made.size() + 1 < buttons.size() ? QMessageBox::AcceptRole
                                                                             : QMessageBox::RejectRole);
        // Every other answer replaces or deletes something: a key pressed
        // without reading, or the box closed, keeps it.
        if (QPushButton* keeping = qobject_cast<QPushButton*>(made.isEmpty() ? nullptr : made.constLast())) {
            box->setDefaultButton(keeping);
            box->setEscapeButton(keeping);
        }
        return runBox(box, made);
    }
    int ExecModal(QDialog* dialog) override { return dialog ? dialog->exec() : 0; }
};

DefaultSink defaultSink;
std::atomic<KVMessageSink*> currentSink{&defaultSink};

}  // namespace

namespace {

// True when `window` is `owner` or a window that `owner` holds.
bool heldBy(const QWidget* window, const QWidget* owner)
{
    for (; window; window = window->parentWidget())
        if (window == owner)
            return true;
    return false;
}

}  // namespace

QWidget* kvDialogParent()
{
    // While a modal dialog runs, what is said is said over it: the window
    // system need not have given the keyboard back to it when its own file
    // dialog or question closed, and a box owned by the window behind it
    // would open under a dialog kept on top, hidden and taking every click.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && (!modal->isVisible() || deletesItself(modal)))
        modal = nullptr;
    QWidget* active = QApplication::activeWindow();
    if (active && deletesItself(active))
        active = nullptr;
    if (modal && !heldBy(active, modal))
        return modal;
    if (active)
        return active;
    auto* main = qobject_cast<QWidget*>(kvMainForm());
    return main && !deletesItself(main) ? main : nullptr;
}

namespace {

// A modal dialog takes the keyboard, and when it closes the window system
// need not give it back: a dialog owned by a hidden window, or by none,
// leaves no window active, and the next key goes nowhere. So the window
// that was active when the dialog opened is made active again, with the
// control that had the keyboard in it, unless what the dialog did opened
// another window that is active now. A popup the dialog left open (a name
// box's completion list, still shown when Return in it closed the dialog)
// would take every key: it closes with the dialog.
class TKeyboardKeeper {
public:
    TKeyboardKeeper()
    {
        if (!canShowWidgets())
            return;
        Window = QApplication::activeWindow();
        Control = QApplication::focusWidget();
        Popup = QApplication::activePopupWidget();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                Shown << w;
    }
    ~TKeyboardKeeper()
    {
        if (!canShowWidgets())
            return;
        for (QWidget* left = QApplication::activePopupWidget(); left && left != Popup && left->close();
             left = QApplication::activePopupWidget()) {
        }
        if (!Window || !Window->isVisible())
            return;
        QWidget* now = QApplication::activeWindow();
        if (now == Window)
            return;
        if (now && now->isVisible() && !Shown.contains(now))
            return;
        if (Control && Control->window() == Window && Control->isVisible() && Control->isEnabled())
            Control->setFocus(Qt::ActiveWindowFocusReason);
        Window->activateWindow();
    }

private:
    QPointer<QWidget> Window;
    QPointer<QWidget> Control;
    QPointer<QWidget> Popup;         // open before the dialog
    QList<QPointer<QWidget>> Shown;  // the windows open before the dialog
};

}  // namespace

void kvShowMessage(const QString& text)
{
    TKeyboardKeeper keeper;
    currentSink.load()->ShowMessage(text);
}
void kvShowNotice(const QString& text)
{
    TKeyboardKeeper keeper;
    currentSink.load()->ShowNotice(text);
}
void kvShowError(const QString& text, const QString& caption)
{
    TKeyboardKeeper keeper;
    currentSink.load()->ShowError(text, caption);
}
void kvBeep() { currentSink.load()->Beep(); }
int kvAsk(const QString& text, const QStringList& buttons)
{
    TKeyboardKeeper keeper;
    return currentSink.load()->Ask(text, buttons);
}
int kvExecModal(QDialog* dialog)
{
    // A dialog runs once at a time. A request that comes while it runs (a
    // play tick, a queued command or a timer, handled in the dialog's own
    // event loop) would enter its loop again: the running one is brought to
    // the front instead, and the request gets no answer of its own. A sink
    // that hands the dialog on through here, before it is shown, runs it.
    static QList<QPointer<QDialog>> running;
    if (dialog && dialog->isVisible() && running.contains(dialog)) {
        dialog->raise();
        dialog->activateWindow();
        return QDialog::Rejected;
    }
    // Escape closes it as its close box does, whichever control has the keyboard.
    kvGiveCloseKey(dialog);
    running.append(dialog);
    const auto done = qScopeGuard([] { running.removeLast(); });
    TKeyboardKeeper keeper;
    return currentSink.load()->ExecModal(dialog);
}

KVMessageSink* kvSetMessageSink(KVMessageSink* sink)
{
    KVMessageSink* old = currentSink.exchange(sink ? sink : &defaultSink);
    return old == &defaultSink ? nullptr : old;
}

int KVRecordingSink::ExecModal(QDialog* dialog)
{
    int result = 0;
    if (AnswerQuestion(dialog, result))
        return result;
    Dialogs << dialog;
    return ModalResult;
}

bool KVRecordingSink::AnswerQuestion(QDialog* dialog, int& result)
{
    const QVariant question = dialog ? dialog->property("kvQuestion") : QVariant();
    if (!question.isValid())
        return false;
    const QVariantList results = dialog->property("kvResults").toList();
    const int answer = Ask(question.toString(), dialog->property("kvButtons").toStringList());
    result = answer >= 0 && answer < results.size() ? results[answer].toInt() : 0;
    return true;
}
