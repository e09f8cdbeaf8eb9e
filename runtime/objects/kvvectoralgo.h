// The base of algorithm kinds whose events are one time-ordered list of
// segments, found by time with the looping settings.
#pragma once

#include "kvalgoparameters.h"
#include "kveventvector.h"
#include "kvexport.h"

class KV_API TKVVectorAlgo : public TKVAlgoParameters {
public:
    TKVVectorAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TKVVectorAlgo() override;  // releases the list; the kind frees its events

    void InsertData(TMEvent* event) const;
    void SortData() const;
    void FixData(TMEvent* changed) const;
    virtual TMEvent* RemoveTMEvent(const TMEvent* event) const;

    void ShowEditor() override;
    int FindTMEvent(int time, TConstMEventVector& found) const override;
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    TMEvent* FindTMEvent(const TEventPosition& position) const override;
    int GetTMEPropertyCount() const override;
    int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                            const QVariant& value) const override;

protected:
    mutable TKVEventList Events;
    mutable int FoundOffset = 0;  // from the found event's start to the looked-up time
};
