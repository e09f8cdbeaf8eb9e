// The event-vector base of object kinds: see kvvectorparms.h.
#include "kvvectorparms.h"

// Unlike TKVVectorAlgo, this class has no lock, and the events are handled directly on Events.
TKVVectorParms::TKVVectorParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVParameters(factory, parmTypeID, parmTypeFlags)
{
}

TKVVectorParms::~TKVVectorParms() = default;

void TKVVectorParms::InsertData(TMEvent* event) const { kvInsertEvent(Events, event); }
void TKVVectorParms::SortData() const { kvSortEvents(Events); }

void TKVVectorParms::FixData(TMEvent* changed) const
{
    // No trim argument is passed, so overlap repair uses kvFixEvents' default for the sections
    // before the changed one.
    kvFixEvents(Events, changed, TMEventEditMode.Contains(TShiftState::ssCtrl));
}

TMEvent* TKVVectorParms::RemoveTMEvent(const TMEvent* event) const
{
    // This only unlinks the event; the caller frees the returned pointer.
    return kvRemoveEvent(Events, event);
}

void TKVVectorParms::ShowEditor() {}
int TKVVectorParms::FindTMEvent(int, TConstMEventVector&) const { return 0; }

const TMEvent* TKVVectorParms::FindTMEvent(int time, bool looping) const
{
    // Passing a null offset pointer means no distance into the found event is kept.
    return kvFindLoopedEvent(Events, time, looping, LoopOn, LoopCount, nullptr);
}

TMEvent* TKVVectorParms::FindTMEvent(const TEventPosition&) const { return nullptr; }
int TKVVectorParms::GetTMEPropertyCount() const { return 2; }

int TKVVectorParms::SetTMEPropertyValue(const TMEvent* event, const QString& name,
                                       const QVariant& value) const
{
    return kvSetEventProperty(Events, event, name, value,
                              TMEventEditMode.Contains(TShiftState::ssCtrl));
}
