#include "kvmessages.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <cstdio>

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
            made << box->addButton(caption, QMessageBox::AcceptRole);
        return runBox(box, made);
    }
    int ExecModal(QDialog* dialog) override { return dialog ? dialog->exec() : 0; }
};

DefaultSink defaultSink;
std::atomic<KVMessageSink*> currentSink{&defaultSink};

}  // namespace

QWidget* kvDialogParent()
{
    QWidget* active = QApplication::activeWindow();
    if (active && !deletesItself(active))
        return active;
    auto* main = qobject_cast<QWidget*>(kvMainForm());
    return main && !deletesItself(main) ? main : nullptr;
}

void kvShowMessage(const QString& text) { currentSink.load()->ShowMessage(text); }
void kvShowNotice(const QString& text) { currentSink.load()->ShowNotice(text); }
void kvShowError(const QString& text, const QString& caption) { currentSink.load()->ShowError(text, caption); }
void kvBeep() { currentSink.load()->Beep(); }
int kvAsk(const QString& text, const QStringList& buttons) { return currentSink.load()->Ask(text, buttons); }
int kvExecModal(QDialog* dialog) { return currentSink.load()->ExecModal(dialog); }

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
