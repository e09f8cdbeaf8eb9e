// The measure ruler: its marks, the play markers, dragging a time range on it,
// the cursor time, scrolling while dragging, and the quantise grid.
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

#include <QIcon>
#include <QPixmap>

#include "childparts.h"
#include "displaycolors.h"
#include "notepictures.h"

namespace {

// The ruler's drag band between two columns, inverted like the frame.
void invertRulerBand(QImage& ruler, int x1, int x2)
{
    QPainter p(&ruler);
    // Inverting the destination means a second call over the same columns restores the picture,
    // which is how an old band is taken off before a new one goes on; the band covers rows 12 to
    // 23 of the ruler.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(QRect(x1, 12, x2 - x1, 12), Qt::black);
}

}  // namespace

// Lays out labels and ticks for the visible measures: w is a measure's width in pixels, and x0 is
// the column where the measure holding leftTime begins, left of the time line's edge. Labels count
// from one. For example, leftTime 1000, ticksPerMeasure 384 and ticksPerPixel 4 give w 96,
// floorMeasure 2, rest 232 and x0 = left - 58, so the first label reads 3.
TRulerMarks kvRulerMarks(int leftTime, double ticksPerPixel, int ticksPerMeasure,
                         int beatsPerMeasure, int left, int rulerWidth)
{
    TRulerMarks marks;
    if (ticksPerMeasure <= 0 || !(ticksPerPixel > 0))
        return marks;
    const int w = clampToInt(double(ticksPerMeasure) / ticksPerPixel);
    if (w <= 0)
        return marks;
    // Flooring keeps rest in [0, ticksPerMeasure) even for a negative leftTime, so x0 never lies
    // right of left.
    const int64_t floorMeasure = int64_t(std::floor(double(leftTime) / double(ticksPerMeasure)));
    int64_t m = floorMeasure;
    const int64_t rest = int64_t(leftTime) - floorMeasure * ticksPerMeasure;
    const int x0 = left - clampToInt(double(rest) / ticksPerPixel);
    // Measures this narrow leave no room for a label each, so each step covers two measures: one
    // label (1, 3, 5, ...), a tick at each measure's start, and m advanced twice.
    if (w <= 36) {
        for (int64_t x = x0 - 2; x < rulerWidth; x += 2 * int64_t(w)) {
            ++m;
            marks.Labels.emplace_back(int(x - 3), clampToInt(m));
            marks.Ticks.push_back(int(x));
            marks.Ticks.push_back(int(x + w));
            ++m;
        }
    } else {
        // Beat ticks come from integer division, so w 96 with 4 beats gives ticks at x+24, x+48
        // and x+72; a measure narrower than its beat count gets no beat ticks.
        const int b = beatsPerMeasure > 0 ? w / beatsPerMeasure : 0;
        for (int64_t x = x0 - 2; x < rulerWidth; x += w) {
            ++m;
            marks.Labels.emplace_back(int(x - 3), clampToInt(m));
            marks.Ticks.push_back(int(x));
            if (b > 0)
                for (int64_t t = x + b; t < x + w; t += b)
                    marks.Ticks.push_back(int(t));
        }
    }
    return marks;
}

void TChildForm::DrawRuler()
{
    const QSize size = MeasureImage->size();
    if (size.width() <= 0 || size.height() <= 0)
        return;
    // The picture is only reallocated when the ruler's size changes; every pass below repaints it
    // fully anyway.
    if (FRulerBitmap.size() != size)
        FRulerBitmap = QImage(size, QImage::Format_RGB32);
    const int left = TimeLineLeftEdge();
    const int leftTime = LeftTime();
    // Unlike PlaceMarker, a marker whose column falls outside the time line is hidden here, not
    // just moved.
    auto placeMarker = [&](QToolButton* button, int time) {
        const int xs = left + kvTimeToX(time, leftTime, FTicksPerPixel);
        button->move(xs - button->width() / 2 - 2, 1);
        button->setVisible(left - 2 <= xs && xs < size.width());
    };
    placeMarker(btnStartTime, FPlayStart);
    placeMarker(btnEndTime, FPlayEnd);

    QPainter p(&FRulerBitmap);
    p.fillRect(FRulerBitmap.rect(), Qt::white);
    p.setFont(kvSmallFont(10));
    p.setPen(Qt::black);
    const TRulerMarks marks = kvRulerMarks(leftTime, FTicksPerPixel, FTicksPerMeasure,
                                           FBeatsPerMeasure, left, size.width());
    for (const auto& label : marks.Labels)
        p.drawText(QRect(label.first, 10, 60, 14), Qt::AlignLeft | Qt::AlignTop,
                   QString::number(label.second));
    for (int x : marks.Ticks)
        p.drawLine(x, 22, x, 24);
    // The painter must end before DrawRulerBand, which opens its own painter on the same image.
    p.end();
    // A drag band that was on the old picture goes onto the new one where its
    // range lies now: a zoom or a moved splitter shifts it.
    if (FRulerX1 > 0 && FRulerX2 > FRulerX1)
        DrawRulerBand(FRulerBandStart, FRulerBandEnd);
    MeasureImage->update();
}

int TChildForm::TimeLineLeftEdge() const
{
    // The time line's left edge as a column of the ruler, so ruler columns line up with time line
    // columns.
    return Image1->mapTo(this, QPoint(0, 0)).x() - MeasureImage->mapTo(this, QPoint(0, 0)).x();
}

void TChildForm::SetPlayStartMarker(int time)
{
    FPlayStart = time;
    PlaceMarker(btnStartTime, time);
}

void TChildForm::SetPlayEndMarker(int time)
{
    FPlayEnd = time;
    PlaceMarker(btnEndTime, time);
}

void TChildForm::PlaceMarker(QToolButton* button, int time)
{
    // Centres the button on the time's column with the same offset DrawRuler uses, and shows it
    // even if that column is off screen.
    button->move(TimeLineLeftEdge() + TimeToX(time) - button->width() / 2 - 2, 1);
    button->show();
}

void TChildForm::ResetPlayTimeClick()
{
    SetPlayStartMarker(0);
    SetPlayEndMarker(FLength);
}

void TChildForm::ResetCompTimeClick()
{
    FSelStart = 0;
    FSelEnd = FLength;
    // The selection covers the whole length, and the time line is redrawn to show it.
    InvalidateTree();
}

int TChildForm::XToSnappedTime(int x) const
{
    // Columns left of the time line count as column 0, so the time is never before LeftTime.
    x = std::max(x, 0);
    int t = clampToInt(double(x) * FTicksPerPixel + double(LeftTime()));
    // Snapping rounds down: x 50 with ticksPerPixel 4 and LeftTime 1000 gives 1200, and a grid of
    // 96 turns that into 1152.
    if (FQuantise > 0)
        t = t / FQuantise * FQuantise;
    return t;
}

int TChildForm::SetCursorFromX(int x)
{
    FCursorTime = XToSnappedTime(x);
    QString text;
    TimeToText(FCursorTime, text);
    txtCurrentTime->setText(text);
    return FCursorTime;
}

void TChildForm::StartScrollTimer(int direction)
{
    FScrollDirection = direction;
    Timer1->start();
}

void TChildForm::Timer1Timer()
{
    // The timer is stopped first, so each start gives one scroll step; further steps need another
    // StartScrollTimer from a mouse move.
    Timer1->stop();
    // The step in ticks grows with the speed: speed 1, 384 ticks per measure and 4 ticks per pixel
    // give 96 ticks. The cursor moves by the same amount so it stays over the same column.
    const int delta = clampToInt(double(FScrollDirection) * FScrollSpeed * FTicksPerMeasure /
                                 std::max(FTicksPerPixel, 1.0));
    ScrollTo(clampToInt(int64_t(ScrollBar->value()) + delta));
    FCursorTime = clampToInt(int64_t(FCursorTime) + delta);
    // The speed doubles each step, 1, 2, 4 up to 64, and mouse down sets it back to 1.
    if (FScrollSpeed < 48)
        FScrollSpeed *= 2;
}

void TChildForm::DrawRulerRange()
{
    if (FRulerBitmap.isNull())
        return;
    // Inverting the old band again removes it before the band for the current range is drawn.
    if (FRulerX1 > 0 && FRulerX2 > FRulerX1)
        invertRulerBand(FRulerBitmap, FRulerX1, FRulerX2);
    DrawRulerBand(FRulerStart, FRulerEnd);
    MeasureImage->update();
}

void TChildForm::DrawRulerBand(int start, int end)
{
    const int left = TimeLineLeftEdge();
    const int right = left + TimeLineWidth();
    // Columns are kept inside the time line; the times are stored too, so DrawRuler can put the
    // band back after the ruler is repainted.
    FRulerX1 = std::clamp(left + TimeToX(start), left, right);
    FRulerX2 = std::clamp(left + TimeToX(end), left, right);
    FRulerBandStart = start;
    FRulerBandEnd = end;
    if (FRulerX1 > 0 && FRulerX1 < FRulerX2)
        invertRulerBand(FRulerBitmap, FRulerX1, FRulerX2);
    else
        FRulerX1 = FRulerX2 = 0;  // nothing is drawn, so nothing is to be removed later
}

void TChildForm::MeasureImageMouseDown(QMouseEvent* e)
{
    const int left = TimeLineLeftEdge();
    FScrollSpeed = 1;
    SetCursorFromX(int(e->position().x()) - left);
    if (FRulerX1 > 0 && FRulerX2 > FRulerX1 && !FRulerBitmap.isNull()) {
        // The old band is removed from the picture before its columns are forgotten; forgetting
        // alone would leave it inverted.
        invertRulerBand(FRulerBitmap, FRulerX1, FRulerX2);
        MeasureImage->update();
    }
    FRulerX1 = FRulerX2 = 0;
    // A new range starts collapsed at the snapped cursor time.
    FRulerStart = FRulerEnd = FCursorTime;
}

void TChildForm::MeasureImageMouseMove(QMouseEvent* e)
{
    const int left = TimeLineLeftEdge();
    const int x = int(e->position().x());
    SetCursorFromX(x - left);
    // Stopping the timer on every move means automatic scrolling only goes on while the mouse
    // keeps moving near an edge.
    Timer1->stop();
    if (!(e->buttons() & Qt::LeftButton))
        return;
    // The range's end only follows the cursor to the right of its start; dragging left of the
    // start leaves the end where it was.
    if (FCursorTime > FRulerStart)
        FRulerEnd = FCursorTime;
    DrawRulerRange();
    // Scrolling starts within 15 pixels of the ruler's right edge, or at or left of the time
    // line's left edge.
    if (x >= MeasureImage->width() - 15)
        StartScrollTimer(1);
    if (x <= left)
        StartScrollTimer(-1);
}

void TChildForm::MeasureImageMouseUp(QMouseEvent* e)
{
    const int left = TimeLineLeftEdge();
    const int t = SetCursorFromX(int(e->position().x()) - left);
    Timer1->stop();
    const bool alt = e->modifiers() & Qt::AltModifier;
    const bool leftButton = e->button() == Qt::LeftButton;
    bool boundSet = false;
    // A range under 10 ticks, not pixels, counts as a click. Left sets the play start (only before
    // the play end), Alt with left sets the selection start, Alt with another button sets the
    // selection end, and another button alone sets the play end (only after the play start).
    if (std::abs(int64_t(FRulerEnd) - FRulerStart) < 10) {
        if (leftButton && alt) {
            FSelStart = FCursorTime;
            boundSet = true;
        } else if (leftButton) {
            if (FCursorTime < FPlayEnd)
                SetPlayStartMarker(FCursorTime);
        } else if (alt) {
            FSelEnd = FCursorTime;
            boundSet = true;
        } else if (FCursorTime > FPlayStart) {
            SetPlayEndMarker(FCursorTime);
        }
    } else if (leftButton) {
        // A longer left drag becomes the time selection, with the release point taken as its end
        // when it lies after the start.
        if (t > FRulerStart)
            FRulerEnd = t;
        FSelStart = FRulerStart;
        FSelEnd = FRulerEnd;
        boundSet = true;
    }
    if (boundSet)
        InvalidateTree();
    // Control copies the selection, changed or not, to the play markers.
    if (e->modifiers() & Qt::ControlModifier) {
        SetPlayStartMarker(FSelStart);
        SetPlayEndMarker(FSelEnd);
    }
}

void TChildForm::MeasureImageDblClick()
{
    ResetCompTimeClick();
    ResetPlayTimeClick();
}

QImage kvQuantisePicture(int image)
{
    // The grids are the note values in the pictures' order.
    static_assert(kvQuantiseGridCount == kvNotePictureCount, "a picture for every grid");
    return kvNotePicture(image);
}

void TChildForm::QuantiseClick(int index)
{
    // An index outside the grid table is ignored, leaving the grid and the menu as they were.
    if (index < 0 || index >= kvQuantiseGridCount)
        return;
    FQuantise = kvQuantiseGrids[index].Ticks;
    FQuantiseImage = kQuantiseLooks[index].Image;
    const QList<QAction*> actions = PopupMenu2->actions();
    if (index < actions.size())
        actions[index]->setChecked(true);
    ShowQuantisePicture();
}

void TChildForm::ShowQuantisePicture()
{
    QuantiseButton->setIcon(QIcon(QPixmap::fromImage(kvQuantisePicture(FQuantiseImage))));
}

// The button's indeterminate look: its picture greyed.
void TChildForm::ShowQuantiseIndeterminate()
{
    const QPixmap picture = QPixmap::fromImage(kvQuantisePicture(FQuantiseImage));
    QuantiseButton->setIcon(QIcon(QIcon(picture).pixmap(picture.size(), QIcon::Disabled)));
}

void TChildForm::QuantiseButtonClick()
{
    // The greyed look stays only if no grid matches FQuantise; otherwise QuantiseClick shows the
    // picture of the next grid, wrapping from the last to the first.
    ShowQuantiseIndeterminate();
    for (int i = 0; i < kvQuantiseGridCount; ++i) {
        if (kvQuantiseGrids[i].Ticks == FQuantise) {
            QuantiseClick((i + 1) % kvQuantiseGridCount);
            return;
        }
    }
}
