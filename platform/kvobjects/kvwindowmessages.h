// Window messages as Qt events: the event type is the message's number from
// the main window's message table, with the two message parameters. The main
// window registers itself here; the engine, the device layer and the factory
// post to it (a worker thread only ever posts).
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>

#include "kvexport.h"

class KV_API KVMessageEvent : public QEvent {
public:
    KVMessageEvent(int message, intptr_t wParam, intptr_t lParam)
        : QEvent(QEvent::Type(message)), WParam(wParam), LParam(lParam)
    {
    }
    int Message() const { return int(type()); }
    intptr_t WParam;
    intptr_t LParam;
};

// The window of the application's main form (null before it registers).
KV_API void kvSetMainForm(QObject* mainForm);
KV_API QObject* kvMainForm();

// Posts a message (thread-safe); nothing happens for a null receiver.
KV_API void kvPostMessage(QObject* receiver, int message, intptr_t wParam = 0, intptr_t lParam = 0);
// Sends a message synchronously (main thread only); returns whether it was accepted.
KV_API bool kvSendMessage(QObject* receiver, int message, intptr_t wParam = 0, intptr_t lParam = 0);
