// Messages that arise while the program comes up (a file of the command
// line that does not open, a database that is not a file) wait until its
// window is up, or until it ends without one: shown earlier, they would come
// before any window of the program, under the splash.
#pragma once

#include <QMutex>
#include <QString>
#include <QVector>

#include "kvmessages.h"

class TStartUpMessages : public KVMessageSink {
public:
    // Holds back every message shown from now on, until Release.
    TStartUpMessages();
    ~TStartUpMessages() override;
    TStartUpMessages(const TStartUpMessages&) = delete;
    TStartUpMessages& operator=(const TStartUpMessages&) = delete;

    // Gives the sink back to what it was (unless another has been put in
    // its place since); the messages held are kept for Show.
    void Release();
    // Shows the messages held, in their order, through the sink of the time.
    void Show();

    void ShowMessage(const QString& text) override;
    void ShowNotice(const QString& text) override;
    void ShowError(const QString& text, const QString& caption) override;
    // A beep, a question and a dialog cannot wait: they go to the sink held
    // back, for the time of their call.
    void Beep() override;
    int Ask(const QString& text, const QStringList& buttons) override;
    int ExecModal(QDialog* dialog) override;

private:
    enum class TKind { Message, Notice, Error };
    struct THeld {
        TKind Kind;
        QString Text;
        QString Caption;
    };
    // Runs call with the sink held back in place again.
    template <class TCall>
    auto Through(TCall call);

    QMutex FLock;
    QVector<THeld> FHeld;
    KVMessageSink* FPrevious = nullptr;
    bool FInstalled = false;
};
