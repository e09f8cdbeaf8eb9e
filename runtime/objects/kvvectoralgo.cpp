// The event-vector base of algorithm kinds: see kvvectoralgo.h.
#include "kvvectoralgo.h"

TKVVectorAlgo::TKVVectorAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVAlgoParameters(factory, parmTypeID, parmTypeFlags)
{
}

TKVVectorAlgo::~TKVVectorAlgo() = default;

void TKVVectorAlgo::InsertData(TMEvent* event) const { kvInsertEvent(Events, event); }
void TKVVectorAlgo::SortData() const { kvSortEvents(Events); }

void TKVVectorAlgo::FixData(TMEvent* changed) const
{
    kvFixEvents(Events, changed, TMEventEditMode.Contains(TShiftState::ssCtrl));
}

TMEvent* TKVVectorAlgo::RemoveTMEvent(const TMEvent* event) const
{
    return kvRemoveEvent(Events, event);
}

void TKVVectorAlgo::ShowEditor() {}
int TKVVectorAlgo::FindTMEvent(int, TConstMEventVector&) const { return 0; }

const TMEvent* TKVVectorAlgo::FindTMEvent(int time, bool looping) const
{
    return kvFindLoopedEvent(Events, time, looping, LoopOn, LoopCount, &FoundOffset);
}

TMEvent* TKVVectorAlgo::FindTMEvent(const TEventPosition&) const { return nullptr; }
int TKVVectorAlgo::GetTMEPropertyCount() const { return 2; }

int TKVVectorAlgo::SetTMEPropertyValue(const TMEvent* event, const QString& name,
                                       const QVariant& value) const
{
    return kvSetEventProperty(Events, event, name, value,
                              TMEventEditMode.Contains(TShiftState::ssCtrl));
}
