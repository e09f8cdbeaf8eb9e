// The repeating tick that paces an audition of a repository window: a
// QTimer in the program, a clock stepped by hand in tests.
#pragma once

#include <functional>

class TAuditionClock {
public:
    virtual ~TAuditionClock() = default;
    virtual void Start(int intervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    std::function<void()> Tick;
};

class QTimer;

class TTimerAuditionClock : public TAuditionClock {
public:
    TTimerAuditionClock();
    ~TTimerAuditionClock() override;
    void Start(int intervalMs) override;
    void Stop() override;
    bool IsActive() const override;

private:
    QTimer* Timer;
};
