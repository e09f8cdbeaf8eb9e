// The listener machinery of group algorithms (a kind whose flag word has
// obfContainer and obfAlgorithm, so the objects under its container are its
// members): the group hears the notes its direct members write, one per
// onset, and passes each on to the groups that listen to it (an enclosing
// group); and a change of its composition state reaches those members, so
// switching a group switches what it holds.
//
// Registrations last one run. A group's PreCompose calls PrepareListening
// (CompTime = the run's start, sources collected, which makes every note
// track under it register the group); its PostCompose empties Listeners.
// An enclosing group pre-composes first: its collection asks the inner group
// to listen, which collects its own sources at once when it has none.
//
// Groups that keep member records of their own use the free helpers below
// and not the class.
#pragma once

#include <vector>

#include "abstrmusicobject.h"
#include "kvexport.h"
#include "kvvectoralgo.h"

using TKVListenerList = std::vector<TAbstrParameters*>;

// The parameter objects of the owner's direct children, in child order; a
// child without parameters is looked through (its children stand in its
// place). Empty without an owner.
KV_API TKVListenerList kvDirectMembers(TAbstrMusicObject* owner);

// Keeps a listener once; false when it was there already.
KV_API bool kvKeepListener(TKVListenerList& listeners, TAbstrParameters* listener);

// Tells every listener, in order, of a note, with `source` as its source.
KV_API void kvNotifyListeners(const TKVListenerList& listeners, TAbstrParameters* source, TMEvent& event);

class KV_API TKVGroupAlgo : public TKVVectorAlgo {
public:
    TKVGroupAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TKVGroupAlgo() override;

    // Offers the group to each direct member; those that accept are its
    // sources, in the owner's order.
    void CollectEventSources() const;

    // Offers the group to every source (all are asked) and keeps the
    // listener once when one accepted: 0 when none did, 1 for a listener
    // already kept, else the last non-zero answer.
    int AddEventListener(TAbstrParameters* listener) const override;
    // A note that starts before CompTime (a further chord note, an overlap)
    // is dropped; any other moves CompTime and goes to every listener.
    void ListenerNotify(TAbstrParameters* source, TMEvent& event) const override;
    // The base change on the group itself, then the same change on every
    // source, whatever the first did (a group in cmOff still passes it on).
    void SetCompositionState(CompState state, int time) const override;
    // A changed tree may have removed a source: the list is dropped and
    // collected again when next needed.
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;

    const TKVListenerList& GetListeners() const { return Listeners; }
    const TKVListenerList& GetEventSources() const { return EventSources; }

protected:
    // The engine index of a variable the group controls, registered by name
    // with the factory's engine; -1 without one.
    static int EngineVariable(TAbstrFactory* factory, const char* name);
    // The two listening steps of a group's PreCompose.
    void PrepareListening(int start) const;
    // What CompTime becomes when a note is passed on: its end. A group that
    // passes every note at or after the last one's start answers its start.
    virtual int PassedOnUntil(const TMEvent& event) const;
    TAbstrParameters* Self() const;

    mutable TKVListenerList Listeners;     // not owned; emptied after each run
    mutable TKVListenerList EventSources;  // not owned; rebuilt each run
};
