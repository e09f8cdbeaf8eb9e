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
    ~KVMessageEvent() override;
    int Message() const { return int(type()); }
    intptr_t WParam;
    intptr_t LParam;
};

// The numbers of the messages that the main window, the views and the factory
// exchange (the engine's own are in abstrcompenv.h, WM_REFRESHVIEW and
// WM_PROJECTOPENED in abstrfactory.h).
enum : int {
    WM_DEVICECHANGE = 0x219,
    WM_OBJECTCHANGED = 0x2416,
    WM_UPDATEFRAME = 0x2418,
    WM_TOGGLECOMPOSE = 0x4563,
    WM_PLAYSTARTED = 0x4668,
    WM_PLAYSTOPPED = 0x4669,
    WM_REWIND = 0x4672,
    WM_TOGGLEPLAY = 0x4673,
    WM_RECORDSTARTED = 0x4681,
    WM_OBJECTINSERTED = 0x4887,
    WM_OBJECTDELETED = 0x4889,
    WM_INSERTALGORITHM = 0x4949,
    WM_CMDINSERTCOMPONENT = 0x4952,
    WM_CMDDELETECOMPONENT = 0x4954,
    WM_CMDCOPYCOMPONENT = 0x4A56,
    WM_CMDPROPERTIES = 0x4A58,
    WM_CMDINSTRUMENT = 0x4C60,
    WM_CMDEDITEVENT = 0x4C62,
    WM_CMDDELETEEVENT = 0x4C64,
    WM_COMPOSEMODECHANGED = 0x4D00,
    WM_MUTESOLOCHANGED = 0x4D01,
};

// The window of the application's main form (null before it registers).
KV_API void kvSetMainForm(QObject* mainForm);
KV_API QObject* kvMainForm();

// Posts a message (thread-safe); nothing happens for a null receiver.
KV_API void kvPostMessage(QObject* receiver, int message, intptr_t wParam = 0, intptr_t lParam = 0);
// Sends a message synchronously (main thread only); returns whether it was accepted.
KV_API bool kvSendMessage(QObject* receiver, int message, intptr_t wParam = 0, intptr_t lParam = 0);
