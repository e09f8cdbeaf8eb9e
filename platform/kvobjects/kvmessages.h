// Every message box, question, beep and modal dialog of the system goes
// through one sink, so that tests can read the texts the system shows and no
// test ever blocks on a dialog.
#pragma once

#include <QString>
#include <QStringList>

#include "kvexport.h"

class QDialog;
class QWidget;

class KV_API KVMessageSink {
public:
    virtual ~KVMessageSink() = default;
    virtual void ShowMessage(const QString& text) = 0;
    // A message that only informs (something was mended, the work goes on):
    // shown as any message, but no failure of what the user asked for.
    virtual void ShowNotice(const QString& text) { ShowMessage(text); }
    // A failure shown under its own caption with the error icon.
    virtual void ShowError(const QString& text, const QString&) { ShowMessage(text); }
    virtual void Beep() = 0;
    // A question with the given button captions; the index of the chosen one,
    // -1 when the question was dismissed. The last caption is the answer that
    // keeps what is (No, Cancel): see kvAsk.
    virtual int Ask(const QString& text, const QStringList& buttons) = 0;
    // Runs a modal dialog and returns its result (QDialog::Accepted, ...).
    virtual int ExecModal(QDialog* dialog) = 0;
};

// The window a message box or a dialog is given as its parent: the modal
// dialog that runs, unless the active window is one of its own; else the
// active window, unless it frees itself when it closes (the splash, which
// closes as soon as the box takes the focus, would free the box under its
// own call); then the main window, else none.
KV_API QWidget* kvDialogParent();

KV_API void kvShowMessage(const QString& text);
KV_API void kvShowNotice(const QString& text);
KV_API void kvShowError(const QString& text, const QString& caption);
KV_API void kvBeep();
// The last of the buttons is the answer that keeps what is on disk or in the
// database (No, Cancel): Escape and the window's close box choose it, and it
// is the default, so that Return alone never replaces or deletes anything.
KV_API int kvAsk(const QString& text, const QStringList& buttons);
// Runs a modal dialog; asked again while it runs, brings it to the front
// and answers QDialog::Rejected at once.
KV_API int kvExecModal(QDialog* dialog);

// Replaces the sink (null restores the default, which shows real message
// boxes in a widget application and writes to stderr elsewhere); returns the
// previous one.
KV_API KVMessageSink* kvSetMessageSink(KVMessageSink* sink);

// A sink that records what would have been shown; tests install it.
class KV_API KVRecordingSink : public KVMessageSink {
public:
    QStringList Messages;
    int Beeps = 0;
    QStringList Questions;
    int Answer = -1;          // what Ask returns
    int ModalResult = 0;      // what ExecModal returns
    QList<QDialog*> Dialogs;  // dialogs that were run
    QStringList ErrorCaptions;  // of the messages shown as errors, in order
    void ShowMessage(const QString& text) override { Messages << text; }
    void ShowError(const QString& text, const QString& caption) override
    {
        ErrorCaptions << caption;
        ShowMessage(text);
    }
    void Beep() override { ++Beeps; }
    int Ask(const QString& text, const QStringList&) override
    {
        Questions << text;
        return Answer;
    }
    // A modal question (the close question) is answered as a question.
    int ExecModal(QDialog* dialog) override;

    // A dialog that is a question names its text in the property
    // "kvQuestion", its buttons' captions in "kvButtons" and their results,
    // in the same order, in "kvResults": it is asked through Ask, and the
    // result is the chosen button's (0 when none was chosen). False for any
    // other dialog.
    bool AnswerQuestion(QDialog* dialog, int& result);
};
