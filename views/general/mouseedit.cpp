// Editing events with the mouse on the time line: selecting, moving and
// resizing an event, and drawing a new one.
#include <QTimer>
#include <QTreeWidget>

#include "abstrfactory.h"
#include "abstrundobuffer.h"
#include "childparts.h"
#include "kvcursors.h"

namespace {

constexpr int kPencilCursor = 1;  // the screen's custom cursor the main program loads

// Set while the mouse hovers over the right edge of the selected event's
// frame; one for every view of the process, as the mouse is.
bool resizingEvent = false;

TShiftState shiftStateOf(const QMouseEvent* e)
{
    TShiftState state;
    const Qt::KeyboardModifiers mods = e->modifiers();
    const Qt::MouseButtons buttons = e->buttons() | e->button();
    if (mods & Qt::ShiftModifier)
        state.Include(TShiftState::ssShift);
    if (mods & Qt::AltModifier)
        state.Include(TShiftState::ssAlt);
    if (mods & Qt::ControlModifier)
        state.Include(TShiftState::ssCtrl);
    if (buttons & Qt::LeftButton)
        state.Include(TShiftState::ssLeft);
    if (buttons & Qt::RightButton)
        state.Include(TShiftState::ssRight);
    if (buttons & Qt::MiddleButton)
        state.Include(TShiftState::ssMiddle);
    if (e->type() == QEvent::MouseButtonDblClick)
        state.Include(TShiftState::ssDouble);
    return state;
}

int8_t buttonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    default: return -1;
    }
}
}  // namespace

TAbstrParameters* TChildForm::SelectedParameters() const
{
    TAbstrMusicObject* obj = ObjectOf(SelectedItem());
    return obj ? obj->GetParameters() : nullptr;
}

void TChildForm::Image1MouseDown(QMouseEvent* e)
{
    const int x = int(e->position().x());
    const int y = int(e->position().y());
    FScrollSpeed = 1;
    FRulerStart = SetCursorFromX(x);
    FMouseDownX = x;
    if (e->modifiers() & Qt::ControlModifier)
        return;
    if (e->button() == Qt::MiddleButton) {
        FMouseButton = -1;
        return;
    }
    QTreeWidgetItem* row = TreeView->itemAt(QPoint(10, y));
    if (!row)
        return;
    FMouseButton = buttonNumber(e->button());
    if (row != SelectedItem()) {
        FSelectedEvent = nullptr;
        TreeView->setCurrentItem(row);
        FFrame.X1 = -1;
        InvalidateTree();
    }
    const QRect band = RowRect(row);
    FSelRowTop = band.top() + 2;
    FSelRowHeight = band.bottom() - band.top();
    TAbstrMusicObject* obj = ObjectOf(row);
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    bool found = false;
    if (parms && FEventEditing) {
        const TMEvent* ev = parms->FindTMEvent(FRulerStart, false);
        if (ev) {
            found = true;
            if (e->button() == Qt::RightButton) {
                EditEvent(parms, ev);
                InvalidateTree();
            }
            if (ev != FSelectedEvent) {
                // The record keeps what a drag of the selected event would
                // change; selecting it is no change (a drag marks its own).
                if (TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr) {
                    const bool changed = CompositionChanged();
                    undo->AddUndo(QStringLiteral("Edit"), obj, 0, INT_MAX);
                    KeepChangedMark(changed);
                }
                FSelectedEvent = const_cast<TMEvent*>(ev);
                if (e->button() == Qt::LeftButton)
                    FRulerStart = ev->Time;
                DrawSelectionFrame();
            }
            Image1->setCursor(Qt::PointingHandCursor);
        } else {
            Image1->setCursor(kvScreenCursor(kPencilCursor));
        }
    } else if (parms) {
        Image1->setCursor(Qt::ArrowCursor);
    }
    if (!found) {
        FSelectedEvent = nullptr;
        DrawSelectionFrame();
        FFrame.X1 = -1;
    }
}

void TChildForm::Image1MouseMove(QMouseEvent* e)
{
    const int x = int(e->position().x());
    const int y = int(e->position().y());
    SetCursorFromX(x);
    Timer1->stop();
    if (e->buttons() & Qt::LeftButton) {
        const int t = FCursorTime;
        if (x >= TimeLineWidth() - 15)
            StartScrollTimer(2);
        if (x <= 0)
            StartScrollTimer(-2);
        TAbstrParameters* parms = SelectedParameters();
        if (FSelectedEvent) {
            if (!parms)
                return;
            if (resizingEvent) {
                FRulerEnd = t;
                const int64_t d = int64_t(t) - FSelectedEvent->Time;
                if (d > 0) {
                    parms->SetTMEventEditMode(shiftStateOf(e));
                    parms->SetTMEPropertyValue(FSelectedEvent, QStringLiteral("Duration"), int(d));
                    MarkChanged();
                }
            } else if (std::abs(x - FMouseDownX) > 10) {
                parms->SetTMEventEditMode(shiftStateOf(e));
                parms->SetTMEPropertyValue(FSelectedEvent, QStringLiteral("Time"), t);
                MarkChanged();
            }
            DrawSelectionFrame();
        } else {
            FRulerEnd = std::min(std::max<int64_t>(t, int64_t(FRulerStart) + FQuantise), int64_t(FScrollMax));
            const int w = TimeLineWidth();
            const int x1 = std::clamp(TimeToX(FRulerStart), 0, w);
            const int x2 = std::clamp(TimeToX(FRulerEnd), 0, w);
            DrawRubberFrame(x1, FSelRowTop, x2 - x1, FSelRowHeight);
        }
        return;
    }
    if (FSelRowTop < y && y < FSelRowTop + FSelRowHeight) {
        resizingEvent = false;
        if (FEventEditing)
            Image1->setCursor(kvScreenCursor(kPencilCursor));
        if (FSelectedEvent) {
            if (std::abs(FFrame.X2 - x) < 8 && x < FFrame.X2) {
                Image1->setCursor(Qt::SplitHCursor);
                resizingEvent = true;
            } else if (FFrame.X1 < x && x < FFrame.X2) {
                Image1->setCursor(Qt::PointingHandCursor);
            }
        }
    } else {
        Image1->setCursor(Qt::ArrowCursor);
    }
}

void TChildForm::Image1MouseUp(QMouseEvent* e)
{
    if (FMouseButton == -1)
        return;
    SetCursorFromX(int(e->position().x()));
    Timer1->stop();
    if (e->button() != Qt::LeftButton)
        return;
    FRulerEnd = FCursorTime;
    if (int64_t(FRulerEnd) - FRulerStart < FQuantise)
        FRulerEnd = FRulerStart;
    FRulerEnd = std::min(FRulerEnd, FScrollMax);
    TAbstrParameters* parms = SelectedParameters();
    if (!FSelectedEvent && FEventEditing && parms && FRulerEnd > FRulerStart) {
        FSelectedEvent = parms->NewTMEvent(FRulerStart, FRulerEnd - FRulerStart);
        if (FSelectedEvent)
            MarkChanged();
        else
            FFrame.X1 = -1;
    }
    if (FSelectedEvent && parms && FSelectedEvent->Duration <= 20) {
        parms->DeleteTMEvent(FSelectedEvent);
        MarkChanged();
        FSelectedEvent = nullptr;
    }
    FFrame.X1 = -1;
    InvalidateTree();
}

void TChildForm::DrawRubberFrame(int x, int top, int width, int height)
{
    KV_CANVAS_SCOPE;
    if (!FCanvas)
        return;
    if (FFrame.X1 > -1)
        invertFrame(*FCanvas, FFrame);
    FFrame = {x + 1, top, x + width - 2, top + height - 3};
    invertFrame(*FCanvas, FFrame);
}
