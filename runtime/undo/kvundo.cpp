#include "kvundo.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "abstrmusicobject.h"
#include "kvpreset.h"
#include "kvwindowmessages.h"

ParmUndoData::~ParmUndoData()
{
    // The copies are the recorded objects' own event records.
    for (TMEvent* event : Events)
        kvFreeEvent(event);
}

UndoEvent::~UndoEvent()
{
    for (ParmUndoData* data : Objects)
        delete data;
}

namespace {

void freeWhere(std::vector<UndoEvent*>& list, TAbstrMusicObject* root)
{
    auto keep = std::stable_partition(list.begin(), list.end(),
                                      [root](UndoEvent* e) { return root && e->Root != root; });
    for (auto it = keep; it != list.end(); ++it)
        delete *it;
    list.erase(keep, list.end());
}

}  // namespace

TKVUndoBuffer::~TKVUndoBuffer()
{
    Clear();
}

bool TKVUndoBuffer::CanUndo(TAbstrMusicObject* object)
{
    TAbstrMusicObject* root = RootOf(object);
    return root && std::any_of(UndoList.begin(), UndoList.end(), [root](UndoEvent* e) { return e->Root == root; });
}

bool TKVUndoBuffer::CanRedo(TAbstrMusicObject* object)
{
    TAbstrMusicObject* root = RootOf(object);
    return root && std::any_of(RedoList.begin(), RedoList.end(), [root](UndoEvent* e) { return e->Root == root; });
}

int TKVUndoBuffer::Clear()
{
    freeWhere(UndoList, nullptr);
    freeWhere(RedoList, nullptr);
    return 1;
}

int TKVUndoBuffer::ClearFor(TAbstrMusicObject* object)
{
    TAbstrMusicObject* root = RootOf(object);
    if (root) {
        freeWhere(UndoList, root);
        freeWhere(RedoList, root);
    }
    return 1;
}

UndoEvent* TKVUndoBuffer::NewRecord(const QString& description, TAbstrMusicObject* root, int start, int end)
{
    auto* entry = new UndoEvent;
    entry->Root = root;
    entry->Description = description;
    entry->Start = start;
    entry->End = end;
    return entry;
}

// The composition's oldest record gives way to the sixth.
void TKVUndoBuffer::Keep(UndoEvent* entry)
{
    TAbstrMusicObject* root = entry->Root;
    int count = int(std::count_if(UndoList.begin(), UndoList.end(), [root](UndoEvent* e) { return e->Root == root; }));
    if (count >= MaxRecordsPerComposition) {
        auto oldest = std::find_if(UndoList.begin(), UndoList.end(), [root](UndoEvent* e) { return e->Root == root; });
        delete *oldest;
        UndoList.erase(oldest);
    }
    UndoList.push_back(entry);
    // A record is made just before its composition changes: from here on
    // the composition holds unsaved work.
    root->Signal(TAMOCodes::amoContentsChanged, 0);
    // The composition's first record makes Undo possible: the main window's
    // Edit menu (and its keys) follow at once.
    if (count == 0)
        kvPostMessage(kvMainForm(), WM_UPDATEFRAME, 0, 0);
}

int TKVUndoBuffer::AddUndo(const QString& description, TAbstrMusicObject* object, int start, int end)
{
    TAbstrMusicObject* root = RootOf(object);
    if (!root)
        return 1;
    UndoEvent* entry = NewRecord(description, root, start, end);
    TParametersVector parms;
    object->CollectParameters(parms, 0);
    for (TAbstrParameters* p : parms) {
        auto* data = new ParmUndoData;
        data->Object = p;
        entry->Objects.push_back(data);
        p->CopyTMEventRange(data->Events, start, end);
    }
    Keep(entry);
    return 1;
}

int TKVUndoBuffer::AddObjectUndo(const QString& description, TAbstrMusicObject* object)
{
    TAbstrMusicObject* root = RootOf(object);
    TAbstrParameters* parms = object ? object->GetParameters() : nullptr;
    if (!root || !parms)
        return 0;
    auto data = std::make_unique<ParmUndoData>();
    data->Object = parms;
    parms->CopyTMEventRange(data->Events, 0, INT_MAX);
    // A kind that copies none of its events (the algorithms) is kept whole:
    // its block holds its events, and taking it back restores them.
    if (data->Events.empty()) {
        data->State = kvParametersState(*parms);
        if (data->State.isEmpty())
            return 0;
    }
    UndoEvent* entry = NewRecord(description, root, 0, INT_MAX);
    entry->Objects.push_back(data.release());
    Keep(entry);
    return 1;
}

// A record of the composition holding the object's events or block would
// restore what the editor has just changed, were it taken back before a
// record of the change: the change gets one, the block of before it.
int TKVUndoBuffer::AddEditUndo(const QString& description, TAbstrMusicObject* object, const QByteArray& before,
                               quint64 source)
{
    TAbstrMusicObject* root = RootOf(object);
    TAbstrParameters* parms = object ? object->GetParameters() : nullptr;
    if (!root || !parms || before.isEmpty())
        return 0;
    // The newest record holds the editor's earlier change of the object,
    // and the state of before it: it takes this change back as well.
    auto newest = std::find_if(UndoList.rbegin(), UndoList.rend(), [root](UndoEvent* e) { return e->Root == root; });
    if (source && newest != UndoList.rend() && (*newest)->Source == source && (*newest)->Objects.size() == 1 &&
        (*newest)->Objects.front()->Object == parms)
        return 1;
    // A run's record lists every object under the composition, but keeps
    // nothing of a kind that hands out no copies of its events: taking it
    // back leaves such an object as it is, so it does not hold it.
    const bool held = std::any_of(UndoList.begin(), UndoList.end(), [root, parms](UndoEvent* e) {
        return e->Root == root && std::any_of(e->Objects.begin(), e->Objects.end(), [parms](ParmUndoData* d) {
                   return d->Object == parms && (!d->State.isEmpty() || !d->Events.empty());
               });
    });
    if (!held)
        return 0;
    auto data = std::make_unique<ParmUndoData>();
    data->Object = parms;
    data->State = before;
    UndoEvent* entry = NewRecord(description, root, 0, INT_MAX);
    entry->Source = source;
    entry->Objects.push_back(data.release());
    Keep(entry);
    return 1;
}

int TKVUndoBuffer::Undo(TAbstrMusicObject* object)
{
    TAbstrMusicObject* root = RootOf(object);
    if (!root)
        return 0;
    auto newest = std::find_if(UndoList.rbegin(), UndoList.rend(), [root](UndoEvent* e) { return e->Root == root; });
    if (newest == UndoList.rend())
        return 0;
    UndoEvent* entry = *newest;
    UndoList.erase(std::next(newest).base());

    // Objects added since the record have no saved data and stay as they are;
    // saved data of objects no longer in the tree is dropped with the record.
    TParametersVector parms;
    root->CollectParameters(parms, 0);
    for (TAbstrParameters* p : parms) {
        auto saved = std::find_if(entry->Objects.begin(), entry->Objects.end(),
                                  [p](ParmUndoData* d) { return d->Object == p; });
        if (saved == entry->Objects.end())
            continue;
        if (!(*saved)->State.isEmpty()) {
            kvLoadPreset(*p, (*saved)->State);
            continue;
        }
        p->DeleteTMEventRange(entry->Start, entry->End);
        p->PasteTMEvents((*saved)->Events, entry->Start, entry->End);
    }
    delete entry;
    root->Signal(TAMOCodes::amoContentsChanged, 0);
    return 1;
}

int TKVUndoBuffer::Redo(TAbstrMusicObject*)
{
    return 0;
}

int TKVUndoBuffer::Reserved()
{
    return 0;
}
