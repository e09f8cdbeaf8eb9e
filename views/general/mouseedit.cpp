// Editing events with the mouse on the time line: selecting, moving and
// resizing an event, and drawing a new one.
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "abstrfactory.h"
#include "abstrundobuffer.h"
#include "childparts.h"
#include "kvcursors.h"
#include "kveventvector.h"

namespace {

constexpr int kPencilCursor = 1;  // the screen's custom cursor the main program loads
// An event left this short by a release is deleted.
constexpr int kShortestKept = 20;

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
    // Only the left button drags; another pressed during a drag leaves it.
    const bool left = e->button() == Qt::LeftButton;
    if (left)
        FDrag = TEventDrag();
    TimeLinePress(e);
    if (!left)
        return;
    if (FSelectedEvent) {
        FDrag.Event = FSelectedEvent;
        FDrag.Time = FDrag.NewTime = FSelectedEvent->Time;
        FDrag.Duration = FDrag.NewDuration = FSelectedEvent->Duration;
    } else {
        FDrag = TEventDrag();
    }
}

void TChildForm::TimeLinePress(QMouseEvent* e)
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
                // The edge the mouse last rested on was another event's: a
                // drag of this one moves it.
                resizingEvent = false;
                // Selecting changes nothing and records nothing: a drag
                // records what it changes when it is let go.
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
            // Only the frame follows the mouse; the release applies the drag.
            if (FDrag.Event != FSelectedEvent) {
                // the event was selected anew under the drag: it is not moved
            } else if (resizingEvent) {
                FRulerEnd = t;
                const int64_t d = int64_t(t) - FDrag.Time;
                if (d > 0) {
                    FDrag.NewDuration = int(d);
                    FDrag.Resized = true;
                    FDrag.State = shiftStateOf(e);
                }
            } else if (std::abs(x - FMouseDownX) > 10) {
                FDrag.NewTime = t;
                FDrag.Moved = true;
                FDrag.State = shiftStateOf(e);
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
    // Wherever the left button is let go (outside the time line too, which
    // keeps the mouse while it is held) the drag is applied as it was shown.
    const bool recorded = e->button() == Qt::LeftButton && ApplyEventDrag();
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
    bool created = false;
    if (!FSelectedEvent && FEventEditing && parms && FRulerEnd > FRulerStart) {
        FSelectedEvent = parms->NewTMEvent(FRulerStart, FRulerEnd - FRulerStart);
        created = FSelectedEvent != nullptr;
        if (FSelectedEvent)
            MarkChanged();
        else
            FFrame.X1 = -1;
    }
    if (FSelectedEvent && parms && FSelectedEvent->Duration <= kShortestKept) {
        // An event that was there before this release goes with a record.
        if (!recorded && !created)
            RecordEventEdit(ObjectOf(SelectedItem()));
        parms->DeleteTMEvent(FSelectedEvent);
        MarkChanged();
        FSelectedEvent = nullptr;
    }
    FFrame.X1 = -1;
    InvalidateTree();
}

namespace {

// A dropped event that lands on an earlier one (one that starts before it,
// or at the same time and comes first) would be hidden under it, as a time
// finds the first event in list order that covers it. The earlier one is
// mended by the kind's own rule, as after an edit of it: its length set
// again runs the kind's fix-up from it on. A kind that allows overlaps, or
// an event already at the shortest length the fix-up leaves, keeps its
// length, which ends the walk.
void mendLandedOn(TAbstrParameters* parms, const TMEvent* dropped)
{
    for (int round = 0; round < 1000; ++round) {
        const TMEvent* under = parms->FindTMEvent(dropped->Time, false);
        if (!under || under == dropped)
            return;
        const int length = under->Duration;
        parms->SetTMEPropertyValue(under, QStringLiteral("Duration"), length);
        if (under->Duration == length)
            return;
    }
}

// Whether the kind's fix-up mends an overlap of `event` with a later one:
// a probe length past the fix-up's shortest is cut back by a kind that
// mends, and kept by one that allows overlaps (the comments). The event
// gets its length back either way.
bool mendsOverlaps(TAbstrParameters* parms, const TMEvent* event)
{
    const QString duration = QStringLiteral("Duration");
    const int length = event->Duration;
    const int probe = std::max(length, kvMinFixedDuration) + 1;
    parms->SetTMEPropertyValue(event, duration, probe);
    const bool mends = event->Duration != probe;
    parms->SetTMEPropertyValue(event, duration, length);
    return mends;
}

// `event` keeps only what lies in [from, to), or goes when that is too
// short for the kind to keep as it is: its fix-up would raise it to its
// shortest length, over the events around it.
void keepOnly(TAbstrParameters* parms, const TMEvent* event, int64_t from, int64_t to)
{
    if (to - from > kShortestKept) {
        parms->SetTMEPropertyValue(event, QStringLiteral("Time"), int(from));
        parms->SetTMEPropertyValue(event, QStringLiteral("Duration"), int(to - from));
        if (event->Time == from && event->Duration == to - from)
            return;
    }
    parms->DeleteTMEvent(event);
}

// A drop on the first tick of `landed` (which ended at `landedEnd`): cut
// where the dropped event starts, as at any later tick, the landed event
// would keep nothing before it, so it keeps what lies after the dropped
// event's end, and goes when that is too short to keep. The dropped event
// keeps its length. The kind's fix-up left both at one start, the first in
// list order cut to the shortest length at the other or covering it; a
// kind that allows overlaps keeps both as they are.
void takeOverStart(TAbstrParameters* parms, const TMEvent* dropped, int length, const TMEvent* landed,
                   int64_t landedEnd)
{
    const TMEvent* first = parms->FindTMEvent(dropped->Time, false);
    if (first != dropped && first != landed)
        return;
    if (!mendsOverlaps(parms, first))
        return;
    keepOnly(parms, landed, int64_t(dropped->Time) + length, landedEnd);
    parms->SetTMEPropertyValue(dropped, QStringLiteral("Duration"), length);
}

// An event other than `dropped` that overlaps it: one under its start, or
// one that starts inside it and reaches past its end; null when there is
// none. (Not every kind lists its events: a time finds them.)
const TMEvent* overlapping(TAbstrParameters* parms, const TMEvent* dropped)
{
    const TMEvent* under = parms->FindTMEvent(dropped->Time, false);
    if (under && under != dropped)
        return under;
    const int64_t end = int64_t(dropped->Time) + dropped->Duration;
    if (end > INT_MAX)
        return nullptr;
    const TMEvent* next = parms->FindTMEvent(int(end), false);
    if (next && next != dropped && next->Time > dropped->Time && next->Time < end)
        return next;
    return nullptr;
}

// A drop closer to a neighbour's start than the kind's shortest length: its
// fix-up cuts the earlier of the two at the later one's start and then
// raises it to that length again, over the other. So the one dropped near
// the start of the next keeps that shortest length, and the next keeps
// what lies after it; one dropped just after an event's start keeps its
// length, and the event it landed on keeps what lies outside it (which of
// it lay before the drop is too short to keep). Either goes when what is
// left of it is too short to keep. `covered` is the event the drop landed
// inside, which ended at `coveredEnd`.
void yieldToDropped(TAbstrParameters* parms, const TMEvent* dropped, const TMEvent* covered, int64_t coveredEnd)
{
    for (int round = 0; round < 1000; ++round) {
        const TMEvent* other = overlapping(parms, dropped);
        if (!other)
            return;
        const int64_t droppedEnd = int64_t(dropped->Time) + dropped->Duration;
        if (other->Time > dropped->Time) {
            if (!mendsOverlaps(parms, dropped))
                return;
            keepOnly(parms, other, droppedEnd, int64_t(other->Time) + other->Duration);
        } else {
            if (!mendsOverlaps(parms, other))
                return;
            // Long enough before the drop, it is cut there, as at any drop.
            const int before = dropped->Time - other->Time;
            if (before >= kvMinFixedDuration) {
                parms->SetTMEPropertyValue(other, QStringLiteral("Duration"), before);
                if (other->Duration == before)
                    continue;
            }
            const int64_t otherEnd = other == covered ? coveredEnd : int64_t(other->Time) + other->Duration;
            keepOnly(parms, other, droppedEnd, otherEnd);
        }
    }
}

}  // namespace

// One record of the object's own events, before an edit of them.
bool TChildForm::RecordEventEdit(TAbstrMusicObject* obj)
{
    TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr;
    return obj && undo && undo->AddObjectUndo(QStringLiteral("Edit"), obj) != 0;
}

// The drag is applied to the event as it was at the press: one move or one
// new length, one run of the kind's fix-up, one undo entry.
bool TChildForm::ApplyEventDrag()
{
    const TEventDrag drag = FDrag;
    FDrag = TEventDrag();
    TMEvent* event = drag.Event;
    if (!event || event != FSelectedEvent)
        return false;
    const bool move = drag.Moved && drag.NewTime != drag.Time;
    const bool resize = drag.Resized && drag.NewDuration != drag.Duration;
    if (!move && !resize)
        return false;
    TAbstrMusicObject* obj = ObjectOf(SelectedItem());
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (!parms)
        return false;
    // The record is made here, once a drag changes something, and keeps
    // only this object's events: nothing else is changed by it.
    const bool recorded = RecordEventEdit(obj);
    parms->SetTMEventEditMode(drag.State);
    const bool ctrl = drag.State.Contains(TShiftState::ssCtrl);
    // The event the drop lands inside, and the one whose first tick it
    // lands on (a Ctrl-drop packs that one behind the dropped one).
    const TMEvent* covered = nullptr;
    int64_t coveredEnd = 0;
    const TMEvent* landed = nullptr;
    int64_t landedEnd = 0;
    if (move) {
        const TMEvent* there = parms->FindTMEvent(drag.NewTime, false);
        if (there && there != event) {
            covered = there;
            coveredEnd = int64_t(there->Time) + there->Duration;
        }
        if (covered && !ctrl && covered->Time == drag.NewTime) {
            landed = covered;
            landedEnd = coveredEnd;
        }
    }
    // Neither call writes an event the object no longer holds.
    bool held = true;
    if (move)
        held = parms->SetTMEPropertyValue(event, QStringLiteral("Time"), drag.NewTime) != 0;
    if (resize && held)
        held = parms->SetTMEPropertyValue(event, QStringLiteral("Duration"), drag.NewDuration) != 0;
    if (landed && held)
        takeOverStart(parms, event, drag.Duration, landed, landedEnd);
    // With Ctrl the kind's packing has cut the earlier events already.
    if (move && held && !ctrl)
        mendLandedOn(parms, event);
    // What is left is mended as a plain drop: a Ctrl-drop has packed
    // already, and a probe under Ctrl would pack again.
    if (move && held) {
        parms->SetTMEventEditMode(TShiftState());
        yieldToDropped(parms, event, landed ? nullptr : covered, coveredEnd);
        parms->SetTMEventEditMode(drag.State);
    }
    MarkChanged();
    InvalidateTree();
    return recorded;
}

bool TChildForm::SelectedEventSpan(int& time, int& duration) const
{
    if (!FSelectedEvent)
        return false;
    if (FDrag.Event == FSelectedEvent) {
        time = FDrag.NewTime;
        duration = FDrag.NewDuration;
    } else {
        time = FSelectedEvent->Time;
        duration = FSelectedEvent->Duration;
    }
    return true;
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
