// The picture on which the attractor forms draw an algorithm's attractor and
// its start point. It keeps what was drawn (the free-form orbit is painted a
// point at a time) until it is cleared; the form decides what a mouse press
// means.
#pragma once

#include <QImage>
#include <QWidget>

#include "kvexport.h"

class KV_API TAttractorDisplay : public QWidget {
    Q_OBJECT
public:
    explicit TAttractorDisplay(QWidget* parent = nullptr);

    // The drawing, as large as the widget.
    QImage& Image() { return Picture; }
    const QImage& Image() const { return Picture; }
    void Clear();

signals:
    void MousePressed(QMouseEvent* event);
    void MouseMoved(QMouseEvent* event);
    void MouseReleased(QMouseEvent* event);
    // The widget changed size: the drawing starts again.
    void Resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage Picture;
};
