/*
 * Drives an audition's Tick from a QTimer, which repeats until Stop is called.
 */
#include "auditionclock.h"

#include <QTimer>

TTimerAuditionClock::TTimerAuditionClock() : Timer(new QTimer)
{
    QObject::connect(Timer, &QTimer::timeout, [this] {
        // An unset Tick makes a timeout do nothing.
        if (Tick)
            Tick();
    });
}

TTimerAuditionClock::~TTimerAuditionClock() { delete Timer; }

void TTimerAuditionClock::Start(int intervalMs) { Timer->start(intervalMs); }

void TTimerAuditionClock::Stop() { Timer->stop(); }

bool TTimerAuditionClock::IsActive() const { return Timer->isActive(); }
