// Counts the paint events a widget gets, once installed as its event
// filter, for tests that check a widget is not painted more than it needs.
#pragma once

#include <QEvent>
#include <QObject>

class PaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        Paints += e->type() == QEvent::Paint;
        return false;
    }
};
