// What the general editor's source files share besides the class: the texts
// it shows, the quantise grid, a few helpers and the pictures of the time line
// and the ruler. Private to this folder.
#pragma once

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <utility>

#include "abstrmusicobject.h"
#include "child.h"
#include "kvclamp.h"
#include "quantisegrids.h"

// Each source file has its own copy of what this namespace holds.
namespace {

// The texts this window shows.
const char* const kCaptionPrefix = "General-";
const char* const kUnsavedSuffix = " changes have not been saved!";
const char* const kErrorOpening = "Error Opening Editor Form!";
const char* const kConfirmDelete = "Confirm DELETE ";
const char* const kOwnSubComponent = "Cannot add component to it's own sub-component!";
const char* const kRootNotDeleted = "The composition itself cannot be deleted; \"Close Project\" closes it.";
const char* const kNoInstrument = "The selected component does not have an instrument.";
const char* const kPanelHint = "Left Button-Lock : Right Button-Play Parameters";
const char* const kLoopCaption = "Loop...";
const char* const kLoopCountCaption = "Loop Ct: %1...";

constexpr int kRowHeight = 28;

// How the view shows each of the quantise grids, in their order: the
// button's picture and whether the menu offers it.
struct TQuantiseLook {
    int Image;
    bool Shown;
};
const TQuantiseLook kQuantiseLooks[kvQuantiseGridCount] = {
    {0, true},  {1, true},  {3, true},  {2, true},   {4, true},   {6, true},
    {5, true},  {7, true},  {9, true},  {8, true},   {10, true},  {12, true},
    {11, true}, {13, true}, {15, false}, {14, false}, {16, false}, {17, false},
};

// A frame drawn by inverting what is under it, so that drawing it again takes
// it away.
inline void invertFrame(QPainter& p, const TFrame& f)
{
    p.save();
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::black, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygon({QPoint(f.X1, f.Y1), QPoint(f.X2, f.Y1), QPoint(f.X2, f.Y2), QPoint(f.X1, f.Y2)}));
    p.restore();
}

inline int clampToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);  // truncation toward zero
}

inline int clampToInt(int64_t v) { return kvClampToInt32(v); }

inline bool isInSubtree(TAbstrMusicObject* node, TAbstrMusicObject* top)
{
    for (; node; node = node->GetParent())
        if (node == top)
            return true;
    return false;
}

}  // namespace

// The time line's picture: shows the backing bitmap the rows are drawn into.
class TTimeLineImage : public QWidget {
public:
    TTimeLineImage(TChildForm* owner, QWidget* parent) : QWidget(parent), Owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setCursor(Qt::BusyCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (Owner->FTimeLineDirty || Owner->FBitmap.size() != size()) {
            InPaint = true;
            Owner->PaintTimeLine();
            InPaint = false;
        }
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawImage(0, 0, Owner->FBitmap);
    }
    void resizeEvent(QResizeEvent*) override { Owner->FormResize(); }
    void mousePressEvent(QMouseEvent* e) override { Owner->Image1MouseDown(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Owner->Image1MouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Owner->Image1MouseUp(e); }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // A right press on an event opens its editor instead.
        if (!Owner->FSelectedEvent)
            Owner->PopupMenu1->popup(e->globalPos());
    }

public:
    TChildForm* Owner;
    bool InPaint = false;
};

// The measure ruler's picture, with the play markers and the cursor time on it.
class TRulerImage : public QWidget {
public:
    TRulerImage(TChildForm* owner, QWidget* parent) : QWidget(parent), Owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::ArrowCursor);
        setToolTip(QStringLiteral("Left click - Set Start Marker....  Right click - Set End Marker"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawImage(0, 0, Owner->FRulerBitmap);
    }
    void resizeEvent(QResizeEvent*) override
    {
        Owner->ZoomOutBtn->move(width() - 20, 1);
        Owner->ZoomInBtn->move(width() - 32, 1);
        Owner->InvalidateTree();
    }
    void mousePressEvent(QMouseEvent* e) override { Owner->MeasureImageMouseDown(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Owner->MeasureImageMouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Owner->MeasureImageMouseUp(e); }
    void mouseDoubleClickEvent(QMouseEvent*) override { Owner->MeasureImageDblClick(); }

private:
    TChildForm* Owner;
};

namespace {
// Opens the time line's painter for the length of a scope unless one is
// open already; closing it shows what was drawn.
class TCanvasScope {
public:
    explicit TCanvasScope(std::function<bool()> open, std::function<void()> close)
        : Close(std::move(close)), Opened(open())
    {
    }
    ~TCanvasScope()
    {
        if (Opened)
            Close();
    }

private:
    std::function<void()> Close;
    bool Opened;
};
}  // namespace

#define KV_CANVAS_SCOPE \
    TCanvasScope canvasScope([this] { return OpenCanvas(); }, [this] { CloseCanvas(); })
