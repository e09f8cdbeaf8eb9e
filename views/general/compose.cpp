// Composing, playing and recording the composition or the selection, the play
// cursor, and the edit and analysis operations run on the selection.
#include <QScrollBar>

#include "abstrcompenv.h"
#include "abstreditor.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstrundobuffer.h"
#include "childparts.h"
#include "kvwindowmessages.h"

// Stops any playing or composing and drops the selected event before composing starts. Fails
// without an engine or a root. In real time, the play range becomes the selection, so playback
// covers exactly what is being composed.
bool TChildForm::StartComposing(bool realTime)
{
    Stop();
    ForgetSelectedEvent();
    if (!FEngine || !FRoot)
        return false;
    if (realTime) {
        FPlayStart = FSelStart;
        FPlayEnd = FSelEnd;
    }
    return true;
}

void TChildForm::Compose(bool realTime)
{
    if (!StartComposing(realTime))
        return;
    // The undo entry is taken before ComposeAll runs, so an undo restores the selection range as
    // it was before composing.
    if (TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr)
        undo->AddUndo(QStringLiteral("Compose"), FRoot, FSelStart, FSelEnd);
    FEngine->ComposeAll(FRoot, FSelStart, FSelEnd, realTime);
    InvalidateTree();
    FComposing = true;
    if (realTime)
        FPlaying = true;
}

void TChildForm::ComposeSelected(bool realTime)
{
    if (!StartComposing(realTime))
        return;
    TAbstrMusicObject* selected = GetSelectedObject();
    if (!selected)
        return;
    // Gathers the parameters of every row shown above the selected one, except those flagged
    // obfSelectedOnly. The selected subtree's parameters are then appended after them. For
    // example, with rows root, A and B, selecting B gives root and A, then B's subtree.
    std::vector<TAbstrParameters*> list;
    bool reached = false;
    for (QTreeWidgetItem* item : RowsInDisplayOrder()) {
        TAbstrMusicObject* obj = ObjectOf(item);
        if (obj == selected) {
            reached = true;
            break;
        }
        TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
        if (parms && !(parms->GetParmTypeFlags() & obfSelectedOnly))
            list.push_back(parms);
    }
    if (!reached)
        list.clear();  // a selection without a row: only its own subtree
    selected->CollectParameters(list, 0);
    if (TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr)
        undo->AddUndo(QStringLiteral("Compose"), selected, FSelStart, FSelEnd);
    FEngine->ComposeSelected(list, FSelStart, FSelEnd, realTime);
    FComposing = true;
    if (realTime)
        FPlaying = true;
}

void TChildForm::Play()
{
    if (FIOController && FRoot)
        FIOController->Play(FRoot, FPlayStart, FPlayEnd);
    // FPlaying is set even when there is no controller or root.
    FPlaying = true;
}

void TChildForm::Record()
{
    if (FIOController && FRoot)
        FIOController->Record(FRoot, FPlayStart, FPlayEnd);
    FPlaying = true;
}

void TChildForm::Stop()
{
    if (FEngine)
        FEngine->Stop();
    if (FIOController)
        FIOController->Stop();
    FPlaying = false;
    // This runs while FPlayCursorX still holds the old position, before it is reset.
    DrawPlayCursor();  // removes it
    FPlayCursorX = 0;
}

void TChildForm::ShowPlayPosition(int time)
{
    if (!FIOController || !FRoot || !FIOController->IsPlaying(FRoot))
        return;
    DrawPlayCursor();  // removes it
    // Once the time reaches FPlayEnd, the cursor stays hidden.
    if (time >= FPlayEnd) {
        FPlayCursorX = 0;
        return;
    }
    int x = TimeToX(time);
    FPlayCursorX = x;
    // Past the right edge, the view scrolls one page right and the cursor stays hidden until the
    // next position arrives.
    if (x > TimeLineWidth()) {
        FPlayCursorX = 0;
        ScrollTo(ScrollBar->value() + FPageSize);
        return;
    }
    if (x < 0) {
        // Scrolls back a page at a time until the position is visible. The loop stops when the
        // scroll bar no longer moves, for example at 0. Nothing is drawn here.
        while (x < 0) {
            const int before = ScrollBar->value();
            ScrollTo(before - FPageSize);
            x = TimeToX(time);
            FPlayCursorX = x;
            if (ScrollBar->value() == before)
                break;
        }
        return;
    }
    DrawPlayCursor();
}

int TChildForm::ExecuteEditor(TAbstrEditor* operation)
{
    if (!operation)
        return 0;
    TAbstrEventFilter* filter = FFactory ? FFactory->GetEventFilter() : nullptr;
    TAbstrMusicObject* obj = GetSelectedObject();
    if (!obj)
        return 0;
    operation->Execute(filter, obj, FSelStart, FSelEnd);
    // Returns 1 only when the main window reports that it handled the change message for the root.
    return kvSendMessage(kvMainForm(), WM_OBJECTCHANGED, intptr_t(FRoot), 0) ? 1 : 0;
}

int TChildForm::ExecuteAnalysis(TAbstrAnalysis* operation)
{
    TAbstrMusicObject* obj = GetSelectedObject();
    if (!obj || !operation)
        return 0;
    // The analysis's own result is returned, and no change message is sent.
    return operation->Execute(obj, FSelStart, FSelEnd);
}
