// The group listener machinery: see kvgroupalgo.h.
#include "kvgroupalgo.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "abstrcompenv.h"
#include "abstrfactory.h"

namespace {

// Children's parameter objects, looked through a parameterless child, as a
// negative mask asks of a container.
constexpr int kDirectChildren = int(0x80000000u);

int endOf(const TMEvent& event)
{
    // The end is summed in 64 bits and clamped to the int range, so a note at Time INT_MAX-10 with
    // Duration 100 ends at INT_MAX instead of wrapping to a negative end, which would let every
    // later note through the CompTime check.
    const int64_t end = int64_t(event.Time) + event.Duration;
    return end > INT_MAX ? INT_MAX : end < INT_MIN ? INT_MIN : int(end);
}

}  // namespace

TKVListenerList kvDirectMembers(TAbstrMusicObject* owner)
{
    TKVListenerList members;
    if (owner)
        owner->CollectParameters(members, kDirectChildren);
    // Nulls are dropped so every caller can call through each member without checking.
    members.erase(std::remove(members.begin(), members.end(), nullptr), members.end());
    return members;
}

bool kvKeepListener(TKVListenerList& listeners, TAbstrParameters* listener)
{
    // A listener registered along several paths is kept once, so each note reaches it once.
    if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
        return false;
    listeners.push_back(listener);
    return true;
}

void kvNotifyListeners(const TKVListenerList& listeners, TAbstrParameters* source, TMEvent& event)
{
    // A listener may not change this list, but a copy costs little and keeps
    // the walk safe if one ever does.
    const TKVListenerList copy = listeners;
    for (TAbstrParameters* listener : copy)
        listener->ListenerNotify(source, event);
}

TKVGroupAlgo::TKVGroupAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags)
{
}

TKVGroupAlgo::~TKVGroupAlgo() = default;

TAbstrParameters* TKVGroupAlgo::Self() const
{
    return const_cast<TKVGroupAlgo*>(this);
}

void TKVGroupAlgo::CollectEventSources() const
{
    EventSources.clear();
    for (TAbstrParameters* member : kvDirectMembers(Owner))
        if (member->AddEventListener(Self()) != 0)
            EventSources.push_back(member);
}

// With no sources yet, they are collected first. If no member accepts, the list stays empty and
// every later call collects again.
int TKVGroupAlgo::AddEventListener(TAbstrParameters* listener) const
{
    if (EventSources.empty())
        CollectEventSources();
    int answer = 0;
    // The walk is over a copy, so a call that changes EventSources does not disturb it.
    for (TAbstrParameters* source : TKVListenerList(EventSources))
        if (const int a = source->AddEventListener(Self()))
            answer = a;
    if (answer == 0)
        return 0;
    // A null listener only asks whether any source accepts the group.
    if (!listener)
        return answer;
    return kvKeepListener(Listeners, listener) ? answer : 1;
}

void TKVGroupAlgo::ListenerNotify(TAbstrParameters*, TMEvent& event) const
{
    // Example: CompTime 0, a note at 480 lasting 240 passes and sets CompTime to 720. A second
    // chord note at 480 is dropped, and a note at 720 passes.
    if (event.Time < CompTime)
        return;
    CompTime = PassedOnUntil(event);
    kvNotifyListeners(Listeners, Self(), event);
}

int TKVGroupAlgo::PassedOnUntil(const TMEvent& event) const { return endOf(event); }

void TKVGroupAlgo::SetCompositionState(CompState state, int time) const
{
    TKVVectorAlgo::SetCompositionState(state, time);
    for (TAbstrParameters* source : TKVListenerList(EventSources))
        source->SetCompositionState(state, time);
}

int TKVGroupAlgo::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // Clearing makes the next AddEventListener collect the sources again from the current tree.
    if (event == TAMOCodes::amoStructureChanged)
        EventSources.clear();
    return TKVVectorAlgo::Signal(event, value);
}

int TKVGroupAlgo::EngineVariable(TAbstrFactory* factory, const char* name)
{
    TAbstrCompositionEngine* engine = factory ? factory->GetCompositionEngine() : nullptr;
    return engine ? engine->RegisterVariable(QString::fromLatin1(name)) : -1;
}

void TKVGroupAlgo::PrepareListening(int start) const
{
    // CompTime is set before collecting, because collecting makes the sources register the group
    // and notes may follow.
    CompTime = start;
    CollectEventSources();
}

void TKVGroupAlgo::PostCompose(TAbstrCompEnvironment& env, int time)
{
    // Only the listeners are forgotten. Sources stay until the next PrepareListening or structure
    // change.
    Listeners.clear();
    TKVVectorAlgo::PostCompose(env, time);
}
