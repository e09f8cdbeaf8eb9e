// The main form of a composing test: the engine posts its done message here,
// and Wait runs a local event loop until it comes (or the limit passes).
#pragma once

#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "abstrcompenv.h"

class DoneWaiter : public QObject {
public:
    int Done = 0;
    bool Wait(int limitMs)
    {
        const int before = Done;
        QEventLoop loop;
        Loop = &loop;
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
        Loop = nullptr;
        return Done > before;
    }

protected:
    bool event(QEvent* e) override
    {
        if (int(e->type()) == WM_COMPOSEDONE) {
            ++Done;
            if (Loop)
                Loop->quit();
            return true;
        }
        return QObject::event(e);
    }

private:
    QEventLoop* Loop = nullptr;
};
