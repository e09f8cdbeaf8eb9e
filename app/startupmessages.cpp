/*
 * Stands in as the message sink from construction until Release, queueing texts under a mutex
 * while beeps, questions and dialogs go to the replaced sink; Show later empties the queue into
 * the free kv show functions.
 */
#include "startupmessages.h"

TStartUpMessages::TStartUpMessages()
{
    FPrevious = kvSetMessageSink(this);
    FInstalled = true;
}

TStartUpMessages::~TStartUpMessages() { Release(); }

void TStartUpMessages::Release()
{
    if (!FInstalled)
        return;
    FInstalled = false;
    // Only this holder gives back: a sink put in its place since stays.
    KVMessageSink* current = kvSetMessageSink(FPrevious);
    if (current != this)
        kvSetMessageSink(current);
}

void TStartUpMessages::Show()
{
    QVector<THeld> held;
    {
        QMutexLocker lock(&FLock);
        // Swapping under the lock and showing outside it means a message raised while showing
        // cannot deadlock on the non-recursive FLock; it is queued for a later Show instead.
        held.swap(FHeld);
    }
    for (const THeld& message : held) {
        switch (message.Kind) {
        case TKind::Message: kvShowMessage(message.Text); break;
        case TKind::Notice: kvShowNotice(message.Text); break;
        case TKind::Error: kvShowError(message.Text, message.Caption); break;
        }
    }
}

void TStartUpMessages::ShowMessage(const QString& text)
{
    QMutexLocker lock(&FLock);
    FHeld.append({TKind::Message, text, QString()});
}

void TStartUpMessages::ShowNotice(const QString& text)
{
    QMutexLocker lock(&FLock);
    FHeld.append({TKind::Notice, text, QString()});
}

void TStartUpMessages::ShowError(const QString& text, const QString& caption)
{
    QMutexLocker lock(&FLock);
    FHeld.append({TKind::Error, text, caption});
}

template <class TCall>
auto TStartUpMessages::Through(TCall call)
{
    // TBack reinstalls this holder when the scope ends, even if call throws.
    kvSetMessageSink(FPrevious);
    struct TBack {
        TStartUpMessages* Self;
        ~TBack() { kvSetMessageSink(Self); }
    } back{this};
    return call();
}

void TStartUpMessages::Beep()
{
    Through([] { kvBeep(); });
}

int TStartUpMessages::Ask(const QString& text, const QStringList& buttons)
{
    return Through([&] { return kvAsk(text, buttons); });
}

int TStartUpMessages::ExecModal(QDialog* dialog)
{
    return Through([&] { return kvExecModal(dialog); });
}
