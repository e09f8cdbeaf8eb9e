#include "displaycolors.h"

#include <QImage>

QColor kvWinColor(uint32_t value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

QColor DisplayColors::ModeColor(int mode)
{
    switch (mode) {
    case 2: return QColor(128, 128, 128);
    case 3: return QColor(255, 255, 0);
    case 4: return QColor(255, 0, 0);
    default: return QColor(192, 192, 192);
    }
}

const QBrush& kvSelectionPatternBrush()
{
    static const QBrush brush = [] {
        QImage pattern(8, 8, QImage::Format_RGB32);
        const QRgb olive = kvWinColor(DisplayColors::Olive).rgb();
        const QRgb yellow = kvWinColor(DisplayColors::Yellow).rgb();
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                pattern.setPixel(x, y, ((x + y) & 1) ? yellow : olive);
        return QBrush(pattern);
    }();
    return brush;
}

QFont kvSmallFont(int pixelHeight)
{
    QFont font(QStringLiteral("Small Fonts"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    // Unsmoothed, as the bitmap font it stands for: a repaint of a range
    // draws text again over itself, and smoothed edges would darken each time.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}
