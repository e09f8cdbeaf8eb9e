#include "kvmessages.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

bool canShowWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

class DefaultSink : public KVMessageSink {
public:
    void ShowMessage(const QString& text) override
    {
        if (canShowWidgets())
            QMessageBox::information(QApplication::activeWindow(), QStringLiteral("Korvane"), text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void ShowError(const QString& text, const QString& caption) override
    {
        if (canShowWidgets())
            QMessageBox::critical(QApplication::activeWindow(), caption, text);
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
        QMessageBox box(QMessageBox::Question, QStringLiteral("Korvane"), text, QMessageBox::NoButton,
                        QApplication::activeWindow());
        QList<QAbstractButton*> made;
        for (const QString& caption : buttons)
            made << box.addButton(caption, QMessageBox::AcceptRole);
        box.exec();
        return int(made.indexOf(box.clickedButton()));
    }
    int ExecModal(QDialog* dialog) override { return dialog ? dialog->exec() : 0; }
};

DefaultSink defaultSink;
std::atomic<KVMessageSink*> currentSink{&defaultSink};

}  // namespace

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
