// The attractor forms' drawing: see kvattractordisplay.h.
#include "kvattractordisplay.h"

#include <QMouseEvent>
#include <QPainter>

// The image is made at the widget's size before any layout gives it its real one, and a new
// QImage's pixels are not set, so it is filled white at once; resizeEvent replaces it once the
// size changes.
TAttractorDisplay::TAttractorDisplay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AttractorDisplay"));
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setMinimumSize(64, 64);
    Picture = QImage(size(), QImage::Format_RGB32);
    Clear();
}

void TAttractorDisplay::Clear()
{
    Picture.fill(Qt::white);
    update();
}

void TAttractorDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Picture);
}

void TAttractorDisplay::resizeEvent(QResizeEvent*)
{
    // Only a real change of size throws the drawing away, so an orbit painted point by point
    // survives a resize event that leaves the size as it was; the new blank image is announced
    // through Resized so the form can draw again.
    if (Picture.size() == size())
        return;
    Picture = QImage(size(), QImage::Format_RGB32);
    Clear();
    emit Resized();
}

void TAttractorDisplay::mousePressEvent(QMouseEvent* event) { emit MousePressed(event); }
void TAttractorDisplay::mouseMoveEvent(QMouseEvent* event) { emit MouseMoved(event); }
void TAttractorDisplay::mouseReleaseEvent(QMouseEvent* event) { emit MouseReleased(event); }
