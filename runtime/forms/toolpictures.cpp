// The picture buttons' pictures: see toolpictures.h.
#include "toolpictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Navy draws the primary line and red the secondary bar: DrawPrimary, DrawSecondary, Swap and the
// two Invert pictures pair them this way.
const QColor kInk(0, 0, 0);
const QColor kNavy(0, 0, 128);
const QColor kRed(192, 0, 0);
const QColor kGreen(0, 128, 0);

// An arrow head at `tip` pointing along (dx, dy), a unit direction.
void arrowHead(QPainter& p, QPointF tip, qreal dx, qreal dy)
{
    // The head's back corners lie s back along the direction and s to either side; for the Refresh
    // head at tip (10.5, 3) pointing (1, 0) they are (7, 6.5) and (7, -0.5).
    const qreal s = 3.5;
    QPolygonF head;
    head << tip << QPointF(tip.x() - dx * s - dy * s, tip.y() - dy * s + dx * s)
         << QPointF(tip.x() - dx * s + dy * s, tip.y() - dy * s - dx * s);
    // The head is filled in the caller's pen colour, so that pen must be set before the call.
    p.setBrush(p.pen().color());
    p.drawPolygon(head);
}

void pencil(QPainter& p)
{
    // save and restore keep the pencil's translation and rotation from reaching later drawing; it
    // is drawn last in its pictures, so it lies over the line or bar.
    p.save();
    p.translate(11, 5);
    // Turned 45 degrees about (11, 5), the body runs down to the left, and its point at local (0,
    // 6) lands near (6.8, 9.2).
    p.rotate(45);
    p.setPen(QPen(kInk, 0.8));
    p.setBrush(QColor(255, 200, 0));
    p.drawRect(QRectF(-1.5, -4, 3, 7));
    QPolygonF tip;
    tip << QPointF(-1.5, 3) << QPointF(1.5, 3) << QPointF(0, 6);
    p.setBrush(QColor(240, 210, 160));
    p.drawPolygon(tip);
    p.restore();
}

void draw(QPainter& p, TToolPicture which)
{
    // The plus and minus use this pen as it is; the other cases set their own colour and width.
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    switch (which) {
    case TToolPicture::Insert:
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case TToolPicture::Delete:
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
        break;
    case TToolPicture::Edit: {
        QPolygonF up;
        up << QPointF(8, 4) << QPointF(13, 11) << QPointF(3, 11);
        p.setPen(QPen(kInk, 1));
        p.setBrush(kInk);
        p.drawPolygon(up);
        break;
    }
    case TToolPicture::Refresh:
        p.setPen(QPen(kNavy, 1.8, Qt::SolidLine, Qt::FlatCap));
        // Angles are in sixteenths of a degree: the arc starts at the top and turns 270 degrees
        // counter-clockwise, leaving the top right quarter open for the arrow head.
        p.drawArc(QRectF(3, 3, 10, 10), 90 * 16, 270 * 16);
        p.setPen(QPen(kNavy, 1));
        arrowHead(p, QPointF(10.5, 3), 1, 0);
        break;
    case TToolPicture::Random:
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        p.setBrush(kInk);
        // The four corners and the centre, a die's five.
        for (QPointF pip : {QPointF(5.5, 5.5), QPointF(8, 8), QPointF(10.5, 10.5), QPointF(10.5, 5.5), QPointF(5.5, 10.5)})
            p.drawEllipse(pip, 1, 1);
        break;
    case TToolPicture::Ok: {
        QPainterPath check;
        check.moveTo(2.5, 8.5);
        check.lineTo(6, 12);
        check.lineTo(13.5, 3.5);
        p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(check);
        break;
    }
    case TToolPicture::DrawPrimary: {
        QPainterPath line;
        line.moveTo(1, 13);
        line.lineTo(4, 10);
        line.lineTo(7, 12);
        line.lineTo(10, 8);
        p.setPen(QPen(kNavy, 1.5));
        p.drawPath(line);
        pencil(p);
        break;
    }
    case TToolPicture::DrawSecondary:
        p.setPen(Qt::NoPen);
        p.setBrush(kRed);
        p.drawRect(QRectF(1, 11, 9, 3));
        pencil(p);
        break;
    case TToolPicture::EraseSecondary: {
        p.save();
        p.translate(8, 8);
        p.rotate(-35);
        p.setPen(QPen(kInk, 0.8));
        p.setBrush(QColor(255, 170, 190));
        p.drawRect(QRectF(-5.5, -3, 6, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0.5, -3, 5, 6));
        p.restore();
        break;
    }
    case TToolPicture::Reverse:
        p.setPen(QPen(kNavy, 1.5));
        p.drawLine(QPointF(2, 5), QPointF(12, 5));
        arrowHead(p, QPointF(14, 5), 1, 0);
        p.drawLine(QPointF(4, 11), QPointF(14, 11));
        arrowHead(p, QPointF(2, 11), -1, 0);
        break;
    case TToolPicture::Swap:
        p.setPen(QPen(kNavy, 1.5));
        p.drawLine(QPointF(5, 4), QPointF(5, 14));
        arrowHead(p, QPointF(5, 2), 0, -1);
        p.setPen(QPen(kRed, 1.5));
        p.drawLine(QPointF(11, 2), QPointF(11, 12));
        arrowHead(p, QPointF(11, 14), 0, 1);
        break;
    case TToolPicture::InvertPrimary:
    case TToolPicture::InvertSecondary: {
        // Both pictures share one drawing and differ only in colour; the dashed line mirrors the
        // solid one about the dotted line at y 8, each y becoming 16 - y (6 to 10, 2 to 14).
        const QColor ink = which == TToolPicture::InvertPrimary ? kNavy : kRed;
        p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
        p.setPen(QPen(ink, 1.5));
        p.drawPolyline(QPolygonF({QPointF(2, 6), QPointF(6, 2), QPointF(10, 5), QPointF(14, 3)}));
        p.setPen(QPen(ink, 1.5, Qt::DashLine));
        p.drawPolyline(QPolygonF({QPointF(2, 10), QPointF(6, 14), QPointF(10, 11), QPointF(14, 13)}));
        break;
    }
    }
}

}  // namespace

QImage kvToolPicture(TToolPicture which, int side)
{
    // A side of zero or less gives a null image, and no painter is made.
    if (side <= 0)
        return QImage();
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The pictures are laid out on a 16-pixel square and scaled to the side asked for.
    p.scale(side / 16.0, side / 16.0);
    // At side 24 the scale is 1.5 and pen widths scale with it: the Insert plus's arms run from
    // 4.5 to 19.5 pixels and are 3 pixels thick.
    draw(p, which);
    return picture;
}

QIcon kvToolIcon(TToolPicture which, int side)
{
    return QIcon(QPixmap::fromImage(kvToolPicture(which, side)));
}
