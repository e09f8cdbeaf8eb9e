// The track bar with a selection band: see selectionbar.h.
#include "selectionbar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace {

// Pixels across the band, which is centred on the groove.
constexpr int kBandThickness = 4;

}  // namespace

TSelectionBar::TSelectionBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

QRect TSelectionBar::BandRect() const
{
    const int low = SelStart();
    const int high = SelEnd();
    // At the minimum value, high equals low and no band is drawn.
    if (high <= low)
        return QRect();
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    const bool across = orientation() == Qt::Horizontal;
    const int length = across ? handle.width() : handle.height();
    // Positions are measured between the handle's centres at both ends, so the band ends under the
    // handle's centre. For example, with a groove from 0 to 200 wide and a handle 20 wide, span is
    // 180 and origin is 10, and the maximum maps to 190.
    const int span = (across ? groove.width() : groove.height()) - length;
    const int origin = (across ? groove.left() : groove.top()) + length / 2;
    const int a = origin + QStyle::sliderPositionFromValue(minimum(), maximum(), low, span, opt.upsideDown);
    const int b = origin + QStyle::sliderPositionFromValue(minimum(), maximum(), high, span, opt.upsideDown);
    // opt.upsideDown can reverse the mapping, so the two ends are sorted.
    const int from = std::min(a, b), to = std::max(a, b);
    if (across) {
        const int y = groove.center().y() - kBandThickness / 2;
        // The +1 keeps the band at least one pixel long when both ends map to the same pixel.
        return QRect(from, y, to - from + 1, kBandThickness);
    }
    const int x = groove.center().x() - kBandThickness / 2;
    return QRect(x, from, kBandThickness, to - from + 1);
}

void TSelectionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    // The channel first, then the band in it, then the ticks and the thumb over both.
    opt.subControls = QStyle::SC_SliderGroove;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
    const QRect band = BandRect();
    if (!band.isEmpty())
        painter.fillRect(band, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Highlight));
    // The option is filled afresh for the second pass, which draws the handle and ticks over the
    // band.
    initStyleOption(&opt);
    opt.subControls = QStyle::SC_SliderHandle | QStyle::SC_SliderTickmarks;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &painter, this);
}
