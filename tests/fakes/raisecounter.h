// Counts the times a window is brought to the front (raised), which the
// offscreen platform shows no other way.
#pragma once

#include <QEvent>
#include <QObject>

class RaiseCounter : public QObject {
public:
    explicit RaiseCounter(QObject* window) { window->installEventFilter(this); }
    int Raised = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::ZOrderChange)
            ++Raised;
        return false;
    }
};
