// The note-value pictures: see notepictures.h.
#include "notepictures.h"

#include <QFont>
#include <QPainter>

QImage kvNotePicture(int image, int side)
{
    if (image < 0 || image >= kvNotePictureCount || side <= 0)
        return QImage();
    // For example, image 10 gives value 3 and kind 1, a plain eighth note.
    const int value = image / 3;  // 0 whole ... 5 thirty-second
    const int kind = image % 3;   // 0 dotted, 1 plain, 2 triplet
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The notes are laid out on a 20-pixel square and scaled to the side asked for.
    p.scale(side / 20.0, side / 20.0);
    p.setPen(QPen(Qt::black, 1.4));
    // Values 0 and 1, the whole and the half, get hollow heads; the rest are filled.
    const bool hollow = value <= 1;
    p.setBrush(hollow ? Qt::NoBrush : QBrush(Qt::black));
    const QRectF head(3, 12.5, 7, 5);
    p.drawEllipse(head);
    // Only the whole note (value 0) has no stem.
    if (value >= 1) {
        const qreal stemX = head.right() - 0.5;
        p.drawLine(QPointF(stemX, head.center().y()), QPointF(stemX, 2));
        // Flags number value minus 2: none for the quarter, 1 for the eighth, 3 for the
        // thirty-second; for the half the loop does not run.
        for (int flag = 0; flag < value - 2; ++flag) {
            const qreal y = 2 + flag * 3.5;
            p.drawLine(QPointF(stemX, y), QPointF(stemX + 5, y + 4));
        }
    }
    // The brush is set again so the dot is filled even on a hollow whole or half note.
    p.setBrush(Qt::black);
    if (kind == 0)
        p.drawEllipse(QPointF(13.5, 15), 1.3, 1.3);
    if (kind == 2) {
        QFont font = p.font();
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRectF(12, 0, 8, 10), Qt::AlignCenter, QStringLiteral("3"));
    }
    return picture;
}
