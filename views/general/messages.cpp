// The window messages the view reacts to: composing and playing progress,
// objects inserted, changed or deleted, and the main window's commands.
#include <QMdiSubWindow>
#include <QTreeWidget>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstriodevice.h"
#include "abstrundobuffer.h"
#include "childparts.h"
#include "kvwindowmessages.h"

namespace {

// A view message this window reacts to (the others pass by untouched).
bool isViewMessage(int type)
{
    switch (type) {
    case WM_DEVICECHANGE: case WM_OBJECTCHANGED: case WM_COMPOSESTARTED:
    case WM_COMPOSEPROGRESS: case WM_COMPOSESTEP: case WM_COMPOSEDONE:
    case WM_PLAYSTOPPED: case WM_REWIND: case WM_OBJECTINSERTED: case WM_OBJECTDELETED:
    case WM_REFRESHVIEW: case WM_INSERTALGORITHM: case WM_CMDINSERTCOMPONENT:
    case WM_CMDDELETECOMPONENT: case WM_CMDCOPYCOMPONENT: case WM_CMDPROPERTIES:
    case WM_CMDINSTRUMENT: case WM_CMDEDITEVENT: case WM_CMDDELETEEVENT:
    case WM_COMPOSEMODECHANGED: case WM_MUTESOLOCHANGED:
        return true;
    default:
        return false;
    }
}

// Whether `item` is `row` or lies below it.
bool isInRowsSubtree(QTreeWidgetItem* item, QTreeWidgetItem* row)
{
    for (; item; item = item->parent())
        if (item == row)
            return true;
    return false;
}

}  // namespace

bool TChildForm::event(QEvent* e)
{
    if (isViewMessage(int(e->type()))) {
        if (auto* message = dynamic_cast<KVMessageEvent*>(e)) {
            HandleMessage(message->Message(), message->WParam);
            TAbstrMusicForm::event(e);
            return true;
        }
    }
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return TAbstrMusicForm::event(e);
}

bool TChildForm::HandleMessage(int message, intptr_t wParam)
{
    auto* object = reinterpret_cast<TAbstrMusicObject*>(wParam);
    switch (message) {
    case WM_DEVICECHANGE:
        ReplaceForeignInstruments();
        break;
    case WM_OBJECTCHANGED: {
        // The object is only compared: a posted message may name one that
        // has gone since. A row below the root names an object whose own
        // settings changed (a track's instrument): its row is drawn anew
        // and an event selected elsewhere stays. Any other change (an edit
        // operation, the composition's form) may have freed events.
        QTreeWidgetItem* row = object && object != FRoot ? FindNode(object) : nullptr;
        if (!row || isInRowsSubtree(SelectedItem(), row))
            ForgetSelectedEvent();
        if (FRoot && object == FRoot) {
            RefreshTiming();
            InvalidateTree();
        } else if (row) {
            InvalidateTree();
        }
        break;
    }
    case WM_COMPOSESTARTED:
        ForgetSelectedEvent();
        break;
    case WM_COMPOSEPROGRESS:
        RepaintRange(int(wParam), clampToInt(std::min<int64_t>(FSelEnd, int64_t(wParam) + 38400)));
        break;
    case WM_COMPOSESTEP:
        RepaintRange(int(wParam), clampToInt(std::min<int64_t>(FSelEnd, int64_t(wParam) + 240)));
        break;
    case WM_COMPOSEDONE:
        if (!FClosing) {
            ForgetSelectedEvent();
            const int left = LeftTime();
            RepaintRange(left, clampToInt(int64_t(left) + FPageSize));
            FComposing = false;
        }
        break;
    case WM_PLAYSTOPPED:
        if (!FClosing) {
            DrawPlayCursor();
            FPlayCursorX = 0;
        }
        break;
    case WM_REWIND:
        ScrollTo(0);
        break;
    case WM_OBJECTINSERTED:
        // Inserted through another view of this composition: this one
        // mirrors its tree too.
        if (FRoot && object && RootOf(object) == FRoot && !FindNode(object)) {
            PlaceRow(object);
            AddInstrumentPanel(object);
            AddChildNodes(object);
            InvalidateTree();
        }
        break;
    case WM_OBJECTDELETED:
        if (!object || !FRoot)
            break;
        if (object == FRoot) {
            // The sender frees the tree: this view only lets go of it.
            FRoot->RemoveView(this);
            FRoot = nullptr;
            FCurrentObject = nullptr;
            FSelectedEvent = nullptr;
            FClosing = true;
            {
                const QSignalBlocker block(TreeView);
                TreeView->clear();
            }
            RemoveAllInstrumentPanels();
            // Inside the main window's area the frame goes too, or an empty
            // frame would stay behind.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
                sub->close();
            else
                close();
        } else if (QTreeWidgetItem* item = FindNode(object)) {
            // Nothing brings a removed object back: Undo would pass over
            // the removal and undo something older, so the composition's
            // records end here.
            if (TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr)
                undo->ClearFor(FRoot);
            RemoveInstrumentPanels(item);
            if (FCurrentObject && isInSubtree(FCurrentObject, object)) {
                FCurrentObject = nullptr;
                FSelectedEvent = nullptr;
                FFrame.X1 = -1;
            }
            if (FLastTopItem == item)
                FLastTopItem = nullptr;
            delete item;
            ClearTimeLine();
        }
        break;
    case WM_REFRESHVIEW:
        RebuildView();
        break;
    case WM_INSERTALGORITHM:
        InsertAlgorithm(int(wParam));
        break;
    case WM_CMDINSERTCOMPONENT:
        InsertClick();
        break;
    case WM_CMDDELETECOMPONENT:
        DeleteObjectClick();
        break;
    case WM_CMDCOPYCOMPONENT:
        CopyComponentClick();
        break;
    case WM_CMDPROPERTIES:
        OpenObjectEditorClick();
        break;
    case WM_CMDINSTRUMENT:
        OpenInstrumentEditorClick();
        break;
    case WM_CMDEDITEVENT:
        OpenDataEditorClick();
        break;
    case WM_CMDDELETEEVENT:
        DeleteDataClick();
        break;
    case WM_COMPOSEMODECHANGED:
    case WM_MUTESOLOCHANGED:
        InvalidateTree();
        break;
    default:
        return false;
    }
    return true;
}

// Composing, an edit operation or an undo may free the events of an object;
// the selected event is not kept across them.
void TChildForm::ForgetSelectedEvent()
{
    FSelectedEvent = nullptr;
    DrawSelectionFrame();  // removes a drawn frame
}

void TChildForm::ReplaceForeignInstruments()
{
    if (!FIOController || !FRoot)
        return;
    const int device = FIOController->GetCurrentDeviceID();
    TParametersVector all;
    FRoot->CollectParameters(all, 0);
    for (TAbstrParameters* parms : all) {
        TAbstrInstrument* old = parms ? parms->GetInstrument() : nullptr;
        if (!old || old->GetDeviceID() == device)
            continue;
        TAbstrInstrument* replacement = FIOController->CreateInstrument(0);
        if (replacement) {
            for (int i = 0; i < old->GetAttributeCount(); ++i) {
                const QString name = old->GetAttributeName(i);
                replacement->SetAttributeValue(name, old->GetAttributeValue(name));
            }
        }
        parms->SetInstrument(replacement);
    }
}
