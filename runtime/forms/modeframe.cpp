#include "modeframe.h"

#include <QMouseEvent>

TModeFrame::TModeFrame(QWidget* parent, std::function<void()> click) : QFrame(parent), Click(std::move(click))
{
    setAutoFillBackground(true);
}

QColor TModeFrame::Colour() const
{
    return palette().color(QPalette::Window);
}

void TModeFrame::SetColour(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, colour);
    setPalette(p);
}

void TModeFrame::mouseReleaseEvent(QMouseEvent* e)
{
    const QPoint at = e->position().toPoint();
    if (e->button() == Qt::LeftButton && rect().contains(at) && !childAt(at) && Click)
        Click();
}
