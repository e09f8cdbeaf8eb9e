// A track bar that shows a selection band in its channel, from SelStart to
// SelEnd (the forms keep the band running from the lowest value to the
// position, so the bar reads as a level).
#pragma once

#include <QSlider>

#include "kvexport.h"

class KV_API TSelectionBar : public QSlider {
public:
    explicit TSelectionBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The band follows the position from the bar's lowest value.
    void FollowPosition();
    void SetSelection(int start, int end);
    int SelStart() const { return Start; }
    int SelEnd() const { return End; }
    // The band's rectangle in the bar, empty when there is none.
    QRect BandRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    int Start = 0;
    int End = 0;
    bool Following = false;
};
