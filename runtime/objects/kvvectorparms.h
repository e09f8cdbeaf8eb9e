// The base of object kinds (not algorithms) whose events are one
// time-ordered list of segments, such as the sections of a composition.
#pragma once

#include "kveventvector.h"
#include "kvexport.h"
#include "kvparameters.h"

class KV_API TKVVectorParms : public TKVParameters {
public:
    TKVVectorParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TKVVectorParms() override;  // releases the list; the kind frees its events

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
};
