// The attack groups: see attgrpparms.h.
#include "attgrpparms.h"

#include "abstrcompenv.h"
#include "abstrmusicobject.h"
#include "kvsectionparms.h"

namespace kvdurgroups {

TAttGrpParms::TAttGrpParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TAttackEventAlgo(factory, parmTypeID, parmTypeFlags)
{
}

TAbstrParameters* TAttGrpParms::Clone() const
{
    TAttGrpParms* copy = kvCloneThroughBlock(*this);
    copy->TakeVariables(*this);
    return copy;
}

bool TAttGrpParms::ReadOlderBlock(int32_t version, KVByteReader& r, std::vector<TAttackEvent*>& events)
{
    // Only version 402 of a pattern layout is read. In every other case the function returns false
    // without touching the reader.
    if (version != 402 || !IsPatternLayout())
        return false;
    const uint32_t options = r.ReadU32();
    r.Skip(8);
    const int32_t multiplier = r.ReadI32();
    std::vector<int16_t> pattern;
    const int32_t m = r.ReadCount(2);
    for (int32_t k = 0; k < m; ++k)
        pattern.push_back(r.ReadI16());
    // The group's fields are assigned only after every value has been read from the block.
    OptionFlags = options;
    Multiplier = multiplier;
    Attacks = std::move(pattern);
    events.push_back(PatternEvent());
    return true;
}

std::vector<TAbstrParameters*> TAttGrpParms::GetMembers() const
{
    // Returns a copy of the member list, so the caller can walk it without holding the lock.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Members;
}

// The group's own state is left alone: switching it on wakes only the
// member whose turn it is.
void TAttGrpParms::SetCompositionState(CompState state, int time) const
{
    std::vector<TAbstrParameters*> members;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // Switching the group off reaches all members. Any other state reaches only the current
        // member. A negative or out-of-range CurrentMember reaches none, and the calls are made
        // after the lock is released.
        if (state == csInactive)
            members = Members;
        else if (CurrentMember >= 0 && size_t(CurrentMember) < Members.size())
            members.push_back(Members[size_t(CurrentMember)]);
    }
    for (TAbstrParameters* m : members)
        m->SetCompositionState(state, time);
}

TAbstrParameters::CompState TAttGrpParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    TAbstrParameters* self = this;
    std::vector<TAbstrParameters*> members;
    // The group registers itself as a listener on each direct member of its owner. Only members
    // for which AddEventListener returns nonzero are kept as Members.
    for (TAbstrParameters* member : kvDirectMembers(GetOwner()))
        if (member->AddEventListener(self) != 0)
            members.push_back(member);
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        StartTime = start;
        CompTime = start;
        CurrentEvent = nullptr;
        Members = std::move(members);
    }
    return TAttackEventAlgo::PreCompose(env, start, end);
}

TAbstrParameters::CompState TAttGrpParms::Compose(TAbstrCompEnvironment& env, int time)
{
    std::vector<std::pair<TAbstrParameters*, CompState>> switches;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const auto* found =
            Members.empty() ? nullptr : static_cast<const TAttackEvent*>(FindTMEvent(time, true));
        // Member switches happen only when the event under the time changes. For example, with
        // three members and an event found, member 0 becomes active and members 1 and 2 inactive.
        // When no event is found, all three become active.
        if (found != CurrentEvent) {
            CurrentEvent = found;
            for (size_t i = 0; i < Members.size(); ++i)
                switches.emplace_back(Members[i], !found || i == 0 ? csActive : csInactive);
            if (found) {
                BeginEvent(*found);
                CurrentMember = 0;
                PatternPosition = 0;
                Remaining = TargetAt(0, &env);
            }
        }
    }
    // The switches are collected under the lock and applied after it is released.
    for (const auto& [member, state] : switches)
        member->SetCompositionState(state, time);
    if (CompositionState == csActive)
        env.AddConstraint(VoiceCountIndex, this);
    return CompositionState;
}

void TAttGrpParms::ListenerNotify(TAbstrParameters* source, TMEvent& event) const
{
    TKVListenerList listeners;
    TAbstrParameters* next = nullptr;
    int at = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // Each note reported by a member counts down Remaining. When the count falls below 1, the
        // turn passes on round-robin: with three members, member 2 hands over to 0. The pattern
        // position wraps the same way, for example from 3 to 0 with four attacks, and stays 0 when
        // there are no attacks.
        if (CurrentEvent && !Members.empty() && --Remaining < 1) {
            CurrentMember = (CurrentMember + 1) % int32_t(Members.size());
            CompTime = event.Time + event.Duration;
            at = CompTime;
            next = Members[size_t(CurrentMember)];
            PatternPosition = Attacks.empty() ? 0 : (PatternPosition + 1) % int32_t(Attacks.size());
            Remaining = TargetAt(PatternPosition, CurrentEnvironment());
        }
        listeners = Listeners;
    }
    if (next) {
        // The source is switched off before the next member is switched on. With a single member,
        // next is the source, so this order leaves it active.
        if (source)
            source->SetCompositionState(csInactive, at);
        next->SetCompositionState(csActive, at);
    }
    kvNotifyListeners(listeners, const_cast<TAttGrpParms*>(this), event);
}

int TAttGrpParms::ConstrainMember(TAbstrMusicObject* object, TVariableProperties& v, int r) const
{
    // A negative CurrentMember turns into a huge size_t, so it fails this test. An object outside
    // the current member's owner gets the value 0 and the result 0, while one inside it is raised
    // from 0 to 1.
    if (object && size_t(CurrentMember) < Members.size() &&
        IsAncestorObject(Members[size_t(CurrentMember)]->GetOwner(), object)) {
        if (v.Value == 0)
            v.Value = 1;
        return r;
    }
    v.Value = 0;
    return 0;
}

void TAttGrpParms::PostCompose(TAbstrCompEnvironment& env, int time)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // The listeners are cleared and the turn counters reset before the base PostCompose runs,
        // so the next PreCompose starts from member 0.
        Listeners.clear();
        CurrentMember = 0;
        Remaining = 0;
    }
    TAttackEventAlgo::PostCompose(env, time);
}

}  // namespace kvdurgroups
