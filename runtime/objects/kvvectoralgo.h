// The base of algorithm kinds whose events are one time-ordered list of
// segments, found by time with the looping settings.
#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <vector>

#include "kvalgoparameters.h"
#include "kveventvector.h"
#include "kvexport.h"

class KV_API TKVVectorAlgo : public TKVAlgoParameters {
public:
    // A kind whose Part gives its own lookup or fix-up names the variant.
    TKVVectorAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags,
                  TKVLoopOrigin loopOrigin = TKVLoopOrigin::ByLoopOn,
                  TKVTrimBefore trimBefore = TKVTrimBefore::EachToNext);
    ~TKVVectorAlgo() override;  // releases the list; the kind frees its events

    // The compose worker reads the events (and what a kind keeps beside
    // them) while the main thread's editors change them: both hold this.
    // The operations of this class take it themselves.
    std::recursive_mutex& DataLock() const { return Lock; }

    void InsertData(TMEvent* event) const;
    void SortData() const;
    void FixData(TMEvent* changed) const;
    virtual TMEvent* RemoveTMEvent(const TMEvent* event) const;

    void ShowEditor() override;
    int FindTMEvent(int time, TConstMEventVector& found) const override;
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    TMEvent* FindTMEvent(const TEventPosition& position) const override;
    int GetTMEPropertyCount() const override;
    // "Start" and "Duration"; 1 for those two indexes.
    int GetTMEPropertyInfo(TMEPropertySpecs& specs, QString& name, int index) const override;
    int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                            const QVariant& value) const override;
    // A snapshot of the list, taken under the lock.
    TMEIterator* GetTMEventEnumerator() const override;

    // Whether the list holds the event (a pointer from elsewhere may be stale).
    bool HoldsEvent(const TMEvent* event) const;
    int EventCount() const;
    // The event at `index` in time order; null outside the list.
    TMEvent* EventAt(int index) const;

protected:
    // The parameters of every note track under the owner's parent, in tree
    // order; none without an owner.
    void CollectNoteTracks(std::vector<TAbstrParameters*>& out) const;

    mutable TKVEventList Events;
    mutable int FoundOffset = 0;  // from the found event's start to the looked-up time
    mutable std::recursive_mutex Lock;

private:
    TKVLoopOrigin LoopOrigin;
    TKVTrimBefore TrimBefore;
};

// The position of an owned item in a kind's list (its textures, its themes);
// -1 when the list does not hold it.
template <class T>
int kvIndexOf(const std::vector<std::unique_ptr<T>>& list, const T* item)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == item)
            return int(i);
    return -1;
}
