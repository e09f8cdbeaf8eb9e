/*
 * Implements Undo, the separator, Copy, Cut and Paste. Each operation that changes events first
 * stops playback of the composition and records an undo for the range, and only then touches
 * events. Copy fills the shared clipboard and its holder. Paste writes the clipboard into each
 * object of the holder's kind in the subtree.
 */
#include "kvoperations.h"

#include "abstreventfilter.h"
#include "abstrfactory.h"
#include "abstrundobuffer.h"
#include "kvmessages.h"

CUndo::CUndo(TAbstrUndoBuffer* undo, TAbstrFactory* factory)
    : TKVAbstrEditor(undo, factory, "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "UNDO")
{
}

bool CUndo::IsEnabled(TAbstrMusicObject* object)
{
    TAbstrUndoBuffer* undo = UndoBuffer();
    return object && undo && undo->CanUndo(object);
}

int CUndo::Execute(TAbstrEventFilter*, TAbstrMusicObject* object, int, int)
{
    TAbstrUndoBuffer* undo = UndoBuffer();
    // Returns 1 even when there is no object or buffer and nothing is undone.
    if (object && undo) {
        StopPlaybackOf(object);
        undo->Undo(object);
    }
    return 1;
}

CNull::CNull(TAbstrUndoBuffer* undo, TAbstrFactory* factory)
    : TKVAbstrEditor(undo, factory, "-", QKeySequence(), nullptr)
{
}

bool CNull::IsEnabled(TAbstrMusicObject*)
{
    return false;
}

int CNull::Execute(TAbstrEventFilter*, TAbstrMusicObject*, int, int)
{
    return 0;
}

CCopy::CCopy(TAbstrUndoBuffer* undo, TAbstrFactory* factory)
    : TKVAbstrEditor(undo, factory, "Copy", QKeySequence(Qt::CTRL | Qt::Key_C), "COPY")
{
}

int CCopy::Execute(TAbstrEventFilter* filter, TAbstrMusicObject* object, int start, int end)
{
    // Cleared even on the early returns below.
    ScratchList.clear();
    if (!object)
        return 0;
    // A container is refused with a beep, and the clipboard is left as it was.
    if (object->IsContainer()) {
        kvBeep();
        return 0;
    }
    TAbstrParameters* source = object->GetParameters();
    // Emptied before copying, so an empty or failed copy leaves the clipboard empty; the holder
    // survives when its kind matches the source's.
    ClearClipboard(source ? source->GetParmTypeID() : 0);
    if (!source)
        return 1;
    if (filter)
        filter->IsEnabled();  // copies the same way either way
    auto copied = std::make_shared<TClipboard>();
    source->CopyTMEventRange(copied->Events, start, end);
    // An empty range leaves the clipboard empty but keeps any holder.
    if (copied->Events.empty())
        return 1;
    // The holder is made once per kind. After ClearClipboard drops a holder of another kind, the
    // next copy makes a new one of the source's kind.
    if (!ClipHolder && SharedFactory)
        ClipHolder = SharedFactory->CreateParameters(source->GetParmTypeID(), nullptr);
    // Without an object of the kind there is nothing to paste into: the
    // copies are dropped rather than kept.
    if (!ClipHolder)
        return 1;
    // The clipboard and its source change only once a holder exists.
    Clipboard = std::move(copied);
    ClipSource = source;
    return 1;
}

CCut::CCut(TAbstrUndoBuffer* undo, TAbstrFactory* factory)
    : TKVAbstrEditor(undo, factory, "Cut", QKeySequence(Qt::CTRL | Qt::Key_X), "CUT")
{
}

int CCut::Execute(TAbstrEventFilter* filter, TAbstrMusicObject* object, int start, int end)
{
    if (!object)
        return 0;
    StopPlaybackOf(object);
    AddUndo("Cut", object, start, end);
    CollectParameters(filter, object);
    // Every collected object loses the range, note track or not; the filter was shown only the
    // note tracks.
    for (TAbstrParameters* parms : ScratchList)
        if (parms)
            parms->DeleteTMEventRange(start, end);
    return 1;
}

CPaste::CPaste(TAbstrUndoBuffer* undo, TAbstrFactory* factory)
    : TKVAbstrEditor(undo, factory, "Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "PASTE")
{
}

bool CPaste::IsEnabled(TAbstrMusicObject*)
{
    return !ClipboardEmpty();
}

int CPaste::Execute(TAbstrEventFilter* filter, TAbstrMusicObject* object, int start, int end)
{
    if (!object || !ClipHolder || ClipboardEmpty())
        return 1;
    // The kind comes from the holder. The local copy of the pointer keeps the events alive for the
    // whole loop.
    const int kind = ClipHolder->GetParmTypeID();
    const TClipboardPtr clipboard = Clipboard;
    StopPlaybackOf(object);
    AddUndo("Paste", object, start, end);
    CollectParameters(filter, object);
    // Objects of any other kind in the subtree are left untouched.
    for (TAbstrParameters* parms : ScratchList)
        if (parms && parms->GetParmTypeID() == kind)
            parms->PasteTMEvents(clipboard->Events, start, end);
    return 1;
}
