// A track bar that shows a selection band in its channel from its lowest
// value to its position, so that the bar reads as a level.
#pragma once

#include <QSlider>

#include "kvexport.h"

class KV_API TSelectionBar : public QSlider {
public:
    explicit TSelectionBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    int SelStart() const { return minimum(); }
    int SelEnd() const { return value(); }
    // The band's rectangle in the bar, empty when there is none.
    QRect BandRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
