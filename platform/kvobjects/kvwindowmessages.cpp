#include "kvwindowmessages.h"

#include <QCoreApplication>
#include <QMutex>

// ThreadSanitizer does not see the lock of Qt's event queue (Debian's Qt is
// not instrumented), so it is told here that a posted message hands over
// from the thread that posts it to the thread that frees it once delivered:
// what the poster wrote before is seen by the receiver after.
#if defined(__SANITIZE_THREAD__)
#define KV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KV_THREAD_SANITIZER 1
#endif
#endif
#ifdef KV_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace {
QMutex mainFormLock;
QPointer<QObject> mainForm;
}  // namespace

KVMessageEvent::~KVMessageEvent()
{
#ifdef KV_THREAD_SANITIZER
    __tsan_acquire(this);
#endif
}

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
    if (!receiver)
        return;
    auto* event = new KVMessageEvent(message, wParam, lParam);
#ifdef KV_THREAD_SANITIZER
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(receiver, event);
}

bool kvSendMessage(QObject* receiver, int message, intptr_t wParam, intptr_t lParam)
{
    if (!receiver)
        return false;
    KVMessageEvent event(message, wParam, lParam);
    return QCoreApplication::sendEvent(receiver, &event);
}
