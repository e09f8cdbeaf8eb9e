#include "kvwindowmessages.h"

#include <QCoreApplication>
#include <QMutex>

namespace {
QMutex mainFormLock;
QPointer<QObject> mainForm;
}  // namespace

void kvSetMainForm(QObject* form)
{
    QMutexLocker lock(&mainFormLock);
    mainForm = form;
}

QObject* kvMainForm()
{
    QMutexLocker lock(&mainFormLock);
    return mainForm.data();
}

void kvPostMessage(QObject* receiver, int message, intptr_t wParam, intptr_t lParam)
{
    if (receiver)
        QCoreApplication::postEvent(receiver, new KVMessageEvent(message, wParam, lParam));
}

bool kvSendMessage(QObject* receiver, int message, intptr_t wParam, intptr_t lParam)
{
    if (!receiver)
        return false;
    KVMessageEvent event(message, wParam, lParam);
    return QCoreApplication::sendEvent(receiver, &event);
}
