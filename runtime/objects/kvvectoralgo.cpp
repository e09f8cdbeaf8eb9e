// The event-vector base of algorithm kinds: see kvvectoralgo.h.
#include "kvvectoralgo.h"

#include <algorithm>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "kvsectionparms.h"

// LoopOrigin and TrimBefore are fixed here for the object's lifetime. They pick the lookup variant
// used by FindTMEvent and the overlap repair used by FixData and SetTMEPropertyValue.
TKVVectorAlgo::TKVVectorAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags,
                             TKVLoopOrigin loopOrigin, TKVTrimBefore trimBefore)
    : TKVAlgoParameters(factory, parmTypeID, parmTypeFlags), LoopOrigin(loopOrigin), TrimBefore(trimBefore)
{
}

TKVVectorAlgo::~TKVVectorAlgo() = default;

void TKVVectorAlgo::InsertData(TMEvent* event) const
{
    // Every operation takes Lock itself. The mutex is recursive, so a kind that already holds
    // DataLock() can call these operations without deadlocking.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    kvInsertEvent(Events, event);
}

void TKVVectorAlgo::SortData() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    kvSortEvents(Events);
}

void TKVVectorAlgo::FixData(TMEvent* changed) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    kvFixEvents(Events, changed, TMEventEditMode.Contains(TShiftState::ssCtrl), TrimBefore);
}

TMEvent* TKVVectorAlgo::RemoveTMEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // This only unlinks the event. Nothing is deleted here, so whoever receives the returned
    // pointer must free it.
    return kvRemoveEvent(Events, event);
}

bool TKVVectorAlgo::HoldsEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // A null pointer answers false without searching. Any other pointer is compared only by
    // address, so a stale pointer is never dereferenced.
    return event && std::find(Events.begin(), Events.end(), event) != Events.end();
}

int TKVVectorAlgo::EventCount() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return int(Events.size());
}

TMEvent* TKVVectorAlgo::EventAt(int index) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // A negative or past-the-end index gives null instead of touching the vector.
    return index >= 0 && size_t(index) < Events.size() ? Events[size_t(index)] : nullptr;
}

void TKVVectorAlgo::ShowEditor() {}
int TKVVectorAlgo::FindTMEvent(int, TConstMEventVector&) const { return 0; }

const TMEvent* TKVVectorAlgo::FindTMEvent(int time, bool looping) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // FoundOffset is written under Lock. A caller that needs the offset holds DataLock() across
    // both the lookup and the read, so another lookup cannot overwrite it in between.
    return kvFindLoopedEvent(Events, time, looping, LoopOn, LoopCount, &FoundOffset, LoopOrigin);
}

TMEvent* TKVVectorAlgo::FindTMEvent(const TEventPosition&) const { return nullptr; }
int TKVVectorAlgo::GetTMEPropertyCount() const { return 2; }

int TKVVectorAlgo::GetTMEPropertyInfo(TMEPropertySpecs&, QString& name, int index) const
{
    // Only the name is filled; `specs` is left untouched.
    return kvEventPropertyName(name, index);
}

int TKVVectorAlgo::SetTMEPropertyValue(const TMEvent* event, const QString& name,
                                       const QVariant& value) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return kvSetEventProperty(Events, event, name, value,
                              TMEventEditMode.Contains(TShiftState::ssCtrl), TrimBefore);
}

TMEIterator* TKVVectorAlgo::GetTMEventEnumerator() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return kvNewEventIterator(Events);
}

void TKVVectorAlgo::CollectNoteTracks(std::vector<TAbstrParameters*>& out) const
{
    // The search starts at the owner's parent, so it covers the owner's siblings and their
    // subtrees. Without an owner, null is passed and `out` becomes empty; `out` is always
    // replaced, never appended to.
    out = kvNoteTracksUnder(Owner ? Owner->GetParent() : nullptr);
}
