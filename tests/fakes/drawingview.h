// A view for tests that lends the objects a painter and keeps what they
// draw on a row: the texts, and the brush colour of every block and picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <set>

#include "fakemusicform.h"

class DrawingView : public FakeMusicForm {
public:
    DrawingView() : Picture(400, 40, QImage::Format_RGB32), Painter(&Picture) {}
    void GetTimelineInfo(TTimelineInfo& info) override
    {
        info.Canvas = &Painter;
        info.LeftTime = 0;
        info.Width = 400;
        info.TicksPerPixel = 40;
    }
    void DrawEventText(const QRect&, const QString& text, int, int) override { Texts << text; }
    void DrawEventBlock(const QRect&, const TMEvent*, int, int) override { Colours.insert(Painter.brush().color()); }
    void DrawEventImage(const QRect&, const TMEvent*, const QImage*, bool, int, int) override
    {
        Colours.insert(Painter.brush().color());
    }

    QImage Picture;
    QPainter Painter;
    QStringList Texts;
    std::set<QRgb> ColoursRgb() const
    {
        std::set<QRgb> rgb;
        for (const QColor& c : Colours)
            rgb.insert(c.rgb());
        return rgb;
    }

private:
    struct ByRgb {
        bool operator()(const QColor& a, const QColor& b) const { return a.rgb() < b.rgb(); }
    };
    std::set<QColor, ByRgb> Colours;
};
