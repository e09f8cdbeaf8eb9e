// Drawing the time line: the rows, the time selection, the measure lines, the
// play cursor and the event frame, and the drawing operations objects call.
#include <QScrollBar>
#include <QTreeWidget>
#include <cmath>
#include <set>

#include "childparts.h"
#include "displaycolors.h"
#include "dopanel.h"

namespace {

// A rectangle as the drawing rules give them: right and bottom excluded,
// outline with the current pen, inside with the current brush.
void drawRectangle(QPainter& p, int x1, int y1, int x2, int y2)
{
    // An empty or inverted rectangle draws nothing.
    if (x2 <= x1 || y2 <= y1)
        return;
    // A rectangle one pixel thin, or one drawn with no pen, is filled instead: with the brush when
    // there is no pen, otherwise with the pen's colour.
    if (x2 - x1 == 1 || y2 - y1 == 1 || p.pen().style() == Qt::NoPen) {
        p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), p.pen().style() == Qt::NoPen
                                                           ? p.brush()
                                                           : QBrush(p.pen().color()));
        return;
    }
    // A drawn outline covers one pixel more than its rectangle on the right and bottom, so the
    // size shrinks by one to keep those edges out.
    p.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

}  // namespace

int kvTimeToX(int time, int leftTime, double ticksPerPixel)
{
    // A zero, negative or NaN scale maps every time to column 0.
    if (!(ticksPerPixel > 0))
        return 0;
    // Times before leftTime give negative columns: time 1200 with leftTime 1000 and 4 ticks per
    // pixel gives 50.
    return clampToInt((double(time) - double(leftTime)) / ticksPerPixel);
}

std::vector<int> kvMeasureLineColumns(int leftTime, double ticksPerPixel, int ticksPerMeasure,
                                      int width)
{
    std::vector<int> columns;
    if (ticksPerMeasure <= 0 || !(ticksPerPixel > 0))
        return columns;
    const int step = clampToInt(double(ticksPerMeasure) / ticksPerPixel);
    if (step <= 0)
        return columns;
    // Rounding up picks the first measure boundary at or after leftTime: leftTime 1000,
    // ticksPerMeasure 384 and ticksPerPixel 4 give boundary 1152, column 38, then 134 and every 96
    // columns after that.
    const int64_t measure = int64_t(std::ceil(double(leftTime) / double(ticksPerMeasure)));
    const int64_t first = measure * ticksPerMeasure;
    int x = clampToInt((double(first) - double(leftTime)) / ticksPerPixel);
    for (; x < width; x += step)
        columns.push_back(x);
    return columns;
}

// The scroll bar's value is the time, in ticks, at column 0 of the time line.
int TChildForm::LeftTime() const { return ScrollBar->value(); }
int TChildForm::TimeLineWidth() const { return Image1->width(); }
int TChildForm::TimeToX(int time) const { return kvTimeToX(time, LeftTime(), FTicksPerPixel); }

bool TChildForm::OpenCanvas()
{
    // Returns false when a painter is already open or the time line has no area.
    if (FCanvas)
        return false;
    const QSize size = Image1->size();
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    if (FBitmap.size() != size) {
        FBitmap = QImage(size, QImage::Format_RGB32);
        FBitmap.fill(Qt::white);
        // A new picture is blank, so the time line is marked for a full repaint.
        FTimeLineDirty = true;
    }
    FCanvas = new QPainter(&FBitmap);
    return true;
}

void TChildForm::CloseCanvas()
{
    if (!FCanvas)
        return;
    FCanvas->end();
    delete FCanvas;
    FCanvas = nullptr;
    // No update is requested while Image1 reports that it is painting.
    if (!Image1->InPaint)
        Image1->update();
}

void TChildForm::PaintTimeLine()
{
    FTimeLineDirty = false;
    KV_CANVAS_SCOPE;
    if (!FCanvas)
        return;
    FCanvas->fillRect(FBitmap.rect(), Qt::white);
    // Everything is drawn anew: the play cursor and the event frame are gone.
    FPlayCursorX = 0;
    FFrame.X1 = -1;
    QTreeWidgetItem* top = TreeView->itemAt(QPoint(1, 1));
    if (top != FLastTopItem)
        FLastTopItem = top;
    DrawRuler();
    // Collects the panels of the rows drawn on this pass; every other panel is hidden below.
    std::set<TDOPanel*> placed;
    if (FRoot) {
        const int viewHeight = TreeView->viewport()->height();
        for (QTreeWidgetItem* item : RowsInDisplayOrder()) {
            if (!RowIsShown(item))
                continue;
            const QRect r = TreeView->visualItemRect(item);
            // Rows outside the tree's viewport are skipped, and their panels end up hidden.
            if (!r.isValid() || r.bottom() < 0 || r.top() >= viewHeight)
                continue;
            DrawRow(item);
            if (TAbstrMusicObject* obj = ObjectOf(item))
                if (TAbstrParameters* parms = obj->GetParameters())
                    for (InstrDisplay* record : FInstrDisplays)
                        if (record->Parameters == parms)
                            placed.insert(record->Panel);
        }
    }
    for (InstrDisplay* record : FInstrDisplays)
        if (!placed.count(record->Panel))
            record->Panel->hide();
}

void TChildForm::DrawRow(QTreeWidgetItem* item)
{
    if (!FRoot || !FCanvas)
        return;
    const QRect row = RowRect(item);
    PlaceInstrumentPanel(item, row);
    TAbstrMusicObject* obj = ObjectOf(item);
    const bool selected = item == SelectedItem();
    const int w = TimeLineWidth();
    QPainter& p = *FCanvas;
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (selected) {
        // The selected row's top and height are kept for DrawSelectionFrame.
        FSelRowTop = row.top() + 2;
        FSelRowHeight = row.bottom() - row.top();
        p.setPen(kvWinColor(DisplayColors::SelectedRowOutline));
        p.setBrush(kvWinColor(DisplayColors::SelectedRowBackground));
    } else {
        p.setPen(kvWinColor(DisplayColors::RowOutline));
        p.setBrush(kvWinColor(DisplayColors::RowBackground));
    }
    // The background starts at column -1, which keeps its left outline off the picture.
    drawRectangle(p, -1, row.top() + 1, w, row.bottom() + 1);
    DrawTimeSelection(row, selected);
    const int left = LeftTime();
    // right is the time at the time line's right edge, left + width x ticks per pixel.
    const int right = clampToInt(double(left) + double(w) * FTicksPerPixel);
    DrawMeasureLines(row);
    // FOwnRow is true only while the row's own object draws, so DrawRowTitle writes titles for
    // that object and not for the children of a collapsed row drawn over it.
    FOwnRow = true;
    if (obj)
        DisplayObject(obj, row, left, right);
    if (item->childCount() > 0 && !item->isExpanded()) {
        FOwnRow = false;
        DisplayCollapsedChildren(item, row, left, right);
    }
}

// An object's drawing must not take the paint cycle down with it.
void TChildForm::DisplayObject(TAbstrMusicObject* obj, const QRect& row, int from, int to)
{
    // Any exception from an object's drawing is swallowed, and the object is given a copy of the
    // row it may change.
    try {
        QRect r = row;
        obj->Display(*this, r, from, to);
    } catch (...) {
    }
}

void TChildForm::DisplayCollapsedChildren(QTreeWidgetItem* item, const QRect& row, int from, int to)
{
    try {
        for (int i = 0; i < item->childCount(); ++i) {
            if (TAbstrMusicObject* child = ObjectOf(item->child(i))) {
                QRect r = row;
                child->Display(*this, r, from, to);
            }
        }
    } catch (...) {
    }
}

void TChildForm::DrawTimeSelection(const QRect& row, bool selectedRow)
{
    QPainter& p = *FCanvas;
    const QBrush old = p.brush();
    // The selected row shows the selection with a pattern brush and other rows with a plain
    // colour; the caller's brush is put back afterwards.
    if (selectedRow)
        p.setBrush(kvSelectionPatternBrush());
    else
        p.setBrush(kvWinColor(DisplayColors::TimeSelection));
    const int x1 = std::max(0, TimeToX(FSelStart));
    const int x2 = std::min(TimeLineWidth(), TimeToX(FSelEnd));
    drawRectangle(p, x1, row.top() + 1, x2, row.bottom() + 1);
    p.setBrush(old);
}

void TChildForm::DrawMeasureLines(const QRect& row)
{
    QPainter& p = *FCanvas;
    p.setPen(kvWinColor(DisplayColors::MeasureLine));
    // Lines run from row.top() + 2 to row.bottom() - 1 and are left out when the row is too short
    // for that.
    for (int x : kvMeasureLineColumns(LeftTime(), FTicksPerPixel, FTicksPerMeasure, TimeLineWidth()))
        if (row.bottom() - 1 >= row.top() + 2)
            p.drawLine(x, row.top() + 2, x, row.bottom() - 1);
}

void TChildForm::PlaceInstrumentPanel(QTreeWidgetItem* item, const QRect& row)
{
    TAbstrMusicObject* obj = ObjectOf(item);
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (!parms)
        return;
    // Only the first record whose parameters match is used.
    for (InstrDisplay* record : FInstrDisplays) {
        if (record->Parameters != parms)
            continue;
        TDOPanel* panel = record->Panel;
        const int top = row.top() + 1;
        panel->move(1, top);
        // A panel that would reach below the viewport, or whose row starts above it, is hidden.
        if (TreeView->viewport()->height() < top + panel->height()) {
            panel->hide();
        } else if (row.top() >= 0) {
            panel->SetMode(int(parms->GetCompositionMode()));
            panel->show();
            panel->raise();
        } else {
            panel->hide();
        }
        return;
    }
}

void TChildForm::DrawPlayCursor()
{
    // A column of 0 or less means no cursor is on the picture.
    if (FPlayCursorX <= 0)
        return;
    KV_CANVAS_SCOPE;
    if (!FCanvas)
        return;
    FCanvas->save();
    // The line is inverted, so drawing it a second time at the same column removes it; save and
    // restore keep this mode away from later drawing.
    FCanvas->setCompositionMode(QPainter::RasterOp_NotDestination);
    FCanvas->setPen(QPen(Qt::black, 1));
    if (FBitmap.height() - 1 >= 2)
        FCanvas->drawLine(FPlayCursorX, 2, FPlayCursorX, FBitmap.height() - 1);
    FCanvas->restore();
}

void TChildForm::DrawSelectionFrame()
{
    KV_CANVAS_SCOPE;
    if (!FCanvas)
        return;
    // The old frame is removed by inverting it again before any new one is drawn.
    if (FFrame.X1 > -1)
        invertFrame(*FCanvas, FFrame);
    FFrame.X1 = -1;
    int time = 0, duration = 0;
    // The frame is only drawn for an event that starts before FScrollMax and ends right of column
    // 0. An event at column -10 lasting 200 ticks at 4 ticks per pixel ends at column 40, so the
    // frame runs from column 1 to 38.
    if (SelectedEventSpan(time, duration) && time < FScrollMax) {
        const int x1 = TimeToX(time);
        const int x2 = clampToInt(int64_t(x1) + clampToInt(double(duration) / FTicksPerPixel));
        if (x2 > 0) {
            FFrame = {std::max(x1, 0) + 1, FSelRowTop, x2 - 2, FSelRowTop + FSelRowHeight - 3};
            invertFrame(*FCanvas, FFrame);
        }
    }
}

void TChildForm::RepaintRange(int from, int to)
{
    if (!FRoot)
        return;
    const int w = TimeLineWidth();
    // Except while composing during playback, the view scrolls a page at a time until the range's
    // end is visible, and stops early when the scroll bar no longer moves.
    if (!(FComposing && FPlaying)) {
        for (int x = TimeToX(to); x < 0; x = TimeToX(to)) {
            const int before = ScrollBar->value();
            ScrollTo(before - FPageSize);
            if (ScrollBar->value() == before)
                break;
        }
        for (int x = TimeToX(to); x > w; x = TimeToX(to)) {
            const int before = ScrollBar->value();
            ScrollTo(before + FPageSize);
            if (ScrollBar->value() == before)
                break;
        }
    }
    // The cursor is inverted out before objects draw over its column and inverted back afterwards.
    DrawPlayCursor();  // removes it
    {
        KV_CANVAS_SCOPE;
        if (FCanvas) {
            const int viewHeight = TreeView->viewport()->height();
            for (QTreeWidgetItem* item : RowsInDisplayOrder()) {
                const QRect r = TreeView->visualItemRect(item);
                FOwnRow = RowIsShown(item) && r.isValid() && r.bottom() >= 0 && r.top() < viewHeight;
                if (!FOwnRow)
                    continue;
                const QRect row = RowRect(item);
                if (TAbstrMusicObject* obj = ObjectOf(item))
                    DisplayObject(obj, row, from, to);
                if (item->childCount() > 0 && !item->isExpanded()) {
                    FOwnRow = false;
                    DisplayCollapsedChildren(item, row, from, to);
                }
            }
        }
    }
    DrawPlayCursor();
}

void TChildForm::ZoomIn()
{
    // Zoom steps halve or double the scale, and the limit is checked before each step.
    if (FTicksPerPixel > 2.0) {
        FTicksPerPixel /= 2.0;
        UpdateScrollBar();
        InvalidateTree();
    }
}

void TChildForm::ZoomOut()
{
    if (FTicksPerPixel < 40.0) {
        FTicksPerPixel *= 2.0;
        UpdateScrollBar();
        InvalidateTree();
    }
}

void TChildForm::ScrollBarChange()
{
    FFrame.X1 = -1;
    // Scrolling moves every column, so the frame and ruler band are forgotten without being
    // inverted away; with FRulerX1 at 0, DrawRuler does not put the band back.
    FRulerX1 = FRulerX2 = 0;
    InvalidateTree();
}

void TChildForm::ScrollTo(int position) { ScrollBar->setValue(position); }

void TChildForm::DrawEventText(const QRect& row, const QString& text, int from, int to)
{
    if (!FCanvas)
        return;
    QPainter& p = *FCanvas;
    const int x1 = TimeToX(from);
    const int x2 = TimeToX(to);
    const int top = row.top() + 2;
    if (x2 <= x1 || row.bottom() <= top)
        return;
    p.save();
    // Text is clipped to the event's span, within any clip already set, so it cannot spill into
    // the next event.
    p.setClipRect(QRect(x1, top, x2 - x1, row.bottom() - top), Qt::IntersectClip);
    p.setBrush(Qt::NoBrush);
    p.setFont(kvSmallFont(8));
    p.setPen(Qt::black);
    p.drawText(QRect(x1 + 3, row.top() + 4, std::max(0, x2 - x1), row.bottom() - row.top()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    p.restore();
}

void TChildForm::DrawRowTitle(const QRect& row, const QString& text)
{
    // Titles are only drawn while a row's own object draws, not for the children of a collapsed
    // row.
    if (!FCanvas || !FOwnRow)
        return;
    QPainter& p = *FCanvas;
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setFont(kvSmallFont(8));
    p.setPen(Qt::black);
    p.drawText(QRect(6, row.top() + 4, std::max(1, TimeLineWidth() - 6), kRowHeight),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    p.restore();
}

void TChildForm::DrawEventImage(const QRect& row, const TMEvent* event, const QImage* picture,
                                bool stretch, int from, int to)
{
    if (!FCanvas)
        return;
    const int w = TimeLineWidth();
    int x1 = TimeToX(from);
    const int x2 = TimeToX(to);
    // Spans wholly outside the time line are skipped, and a start left of it is moved to column 0.
    if (x1 >= w || x2 <= 0)
        return;
    x1 = std::max(x1, 0);
    const QRect inner(QPoint(x1 + 1, row.top() + 3), QPoint(x2 - 2, row.bottom() - 2));
    QPainter& p = *FCanvas;
    // A stretched picture fills the span; otherwise the span is filled with the brush and the
    // picture is drawn at its own size only when it is narrower than the span.
    if (stretch) {
        if (picture && !picture->isNull() && inner.isValid())
            p.drawImage(inner, *picture);
    } else {
        if (inner.isValid())
            p.fillRect(inner, p.brush());
        if (picture && !picture->isNull() && picture->width() < x2 - x1)
            p.drawImage(inner.topLeft(), *picture);
    }
    if (event && event == FSelectedEvent) {
        // The event's drawing has just painted over any old frame, so the frame is forgotten
        // rather than inverted again before it is redrawn.
        FFrame.X1 = -1;
        DrawSelectionFrame();
    }
}

void TChildForm::DrawEventBlock(const QRect& row, const TMEvent* event, int from, int to)
{
    // A block is an image without a picture: the brush fills its span.
    DrawEventImage(row, event, nullptr, false, from, to);
}

void TChildForm::DrawEventLine(const QRect& row, const TMEvent* event, int from, int to, int y)
{
    // A line outside its row would be drawn over the rows around it.
    if (!FCanvas || y < row.top() || y > row.bottom())
        return;
    const int w = TimeLineWidth();
    int x1 = TimeToX(from);
    int x2 = TimeToX(to);
    if (x1 >= w || x2 <= 0)
        return;
    x1 = std::max(x1, 0);
    // Both ends are kept inside the time line.
    x2 = std::min(x2, w);
    if (x2 > x1)  // the end column is not drawn
        FCanvas->drawLine(x1, y, x2 - 1, y);
}

void TChildForm::DrawVerticalLine(const QRect& row, const TMEvent* event, int time, int y)
{
    if (!FCanvas)
        return;
    const int x = TimeToX(time);
    // Columns 0 and the time line's width are left out.
    if (x <= 0 || x >= TimeLineWidth())
        return;
    const int bottom = row.bottom();
    // The line runs from the row's bottom toward y and stops one pixel short of it; when y equals
    // the bottom nothing is drawn.
    if (y < bottom)
        FCanvas->drawLine(x, bottom, x, y + 1);
    else if (y > bottom)
        FCanvas->drawLine(x, bottom, x, y - 1);
}

void TChildForm::DrawPoint(const QRect& row, const TMEvent* event, int time, int y)
{
    if (!FCanvas)
        return;
    const int x = TimeToX(time);
    if (x <= 0 || x >= TimeLineWidth())
        return;
    // The mark is a small ellipse three pixels wide centred near the time's column at height y.
    FCanvas->drawEllipse(QRect(x - 2, y - 1, 3, 1));
}
