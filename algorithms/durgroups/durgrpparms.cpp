// The duration groups and what the attack groups share: see durgrpparms.h.
#include "durgrpparms.h"

#include <QImage>
#include <algorithm>
#include <memory>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "algoprmsform.h"
#include "kvblocktext.h"
#include "kvharmonyevents.h"
#include "kvkindpicture.h"
#include "kvsectionparms.h"

namespace kvdurgroups {

namespace {

// A count record with an empty name; a pattern record with no entries is
// the same size.
constexpr int kSmallestEvent = 29;

// Every event this file puts into Events is created as a TAttackEvent (NewTMEvent, PatternEvent,
// readEvent), which is what lets this downcast hold for them.
TAttackEvent* eventOf(TMEvent* e) { return static_cast<TAttackEvent*>(e); }

// Any type ID other than the first three cases, kAlgoAttGroupID included, gets the algorithmic
// attack name.
QString newEventName(int typeID)
{
    switch (typeID) {
    case kDurGroupID: return QStringLiteral("Duration Event");
    case kAlgoDurGroupID: return QStringLiteral("Algo Duration Event");
    case kAttGroupID: return QStringLiteral("Attack Event");
    default: return QStringLiteral("Algo Attack Event");
    }
}

// As with the names, the default case serves kAlgoAttGroupID and any other ID.
QString imageOf(int typeID)
{
    switch (typeID) {
    case kDurGroupID: return QStringLiteral(":/KVDurGrs/IMAGE0");
    case kAlgoDurGroupID: return QStringLiteral(":/KVAlgoDurGrs/IMAGE0");
    case kAttGroupID: return QStringLiteral(":/KVAttGrps/IMAGE0");
    default: return QStringLiteral(":/KVAlgoAttGrps/IMAGE0");
    }
}

// The entry count matches writeEvent's int32 count; the 2 given to ReadCount is the size of one
// int16 entry, as kSmallestEvent is the size of one event.
std::vector<int16_t> readPattern(KVByteReader& r)
{
    const int32_t m = r.ReadCount(2);
    std::vector<int16_t> pattern;
    pattern.reserve(size_t(m));
    for (int32_t k = 0; k < m; ++k)
        pattern.push_back(r.ReadI16());
    return pattern;
}

// The field order must match writeEvent exactly. Both layouts have 24 fixed bytes before the name:
// count layout 4+4+2+2+2+2+4+4, pattern layout 4+4+4+4 (a count with no entries)+4+4. An empty
// name makes up the other 5 of kSmallestEvent's 29.
std::unique_ptr<TAttackEvent> readEvent(KVByteReader& r, bool pattern)
{
    auto e = std::make_unique<TAttackEvent>();
    e->Time = r.ReadI32();
    e->Duration = r.ReadI32();
    if (pattern) {
        e->Multiplier = r.ReadI32();
        e->Attacks = readPattern(r);
    } else {
        e->High = r.ReadI16();
        e->Low = r.ReadI16();
        e->Start = r.ReadI16();
        // The count layout stores the multiplier in 16 bits; it is widened into the int32 field
        // here.
        e->Multiplier = r.ReadI16();
    }
    e->Color = r.ReadI32();
    // The 4 bytes that writeEvent fills with zero.
    r.Skip(4);
    e->Name = kvReadBlockText(r);
    return e;
}

// In the count layout the multiplier is cut to 16 bits, so only values in int16 range come back
// unchanged after a save and load.
void writeEvent(KVByteWriter& w, const TAttackEvent& e, bool pattern)
{
    w.WriteI32(e.Time);
    w.WriteI32(e.Duration);
    if (pattern) {
        w.WriteI32(e.Multiplier);
        w.WriteI32(int32_t(e.Attacks.size()));
        for (int16_t a : e.Attacks)
            w.WriteI16(a);
    } else {
        w.WriteI16(e.High);
        w.WriteI16(e.Low);
        w.WriteI16(e.Start);
        w.WriteI16(int16_t(e.Multiplier));
    }
    w.WriteI32(e.Color);
    w.WriteI32(0);
    kvWriteBlockText(w, e.Name);
}

// Deletes whatever pointers are still in List when it goes out of scope. LoadFromStream swaps each
// one it hands to InsertData for null, so only events left behind are freed, such as those of a
// ReadOlderBlock that returns false.
struct TOwnedEvents {
    std::vector<TAttackEvent*> List;
    ~TOwnedEvents()
    {
        for (TAttackEvent* e : List)
            delete e;
    }
};

}  // namespace

// The product is taken in 64 bits, so two int32 values cannot overflow before the clamp. Count 3
// and multiplier 4 give 12; 300 × 200 = 60000 gives 32767; a zero or negative product gives 1.
int16_t kvAttackTarget(int32_t count, int32_t multiplier)
{
    const int64_t t = int64_t(count) * int64_t(multiplier);
    return int16_t(std::clamp<int64_t>(t, 1, 32767));
}

// The position wraps round the pattern: with {3, 5} and multiplier 2, position 3 picks index 1 and
// gives 10.
int16_t kvAttackTarget(const std::vector<int16_t>& pattern, int position, int32_t multiplier)
{
    if (pattern.empty())
        return kvAttackTarget(1, multiplier);
    return kvAttackTarget(pattern[size_t(position) % pattern.size()], multiplier);
}

// A static function pointer, so the editor EditTMEvent opens can be swapped for every kind at
// once.
void (*TAttackEventAlgo::ShowEventEditor)(const TAttackEventAlgo&, TAttackEvent&) = kvShowAttackEventEditor;

TAttackEventAlgo::TAttackEventAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(imageOf(parmTypeID));
    // Duration kinds start with the working pattern {2}, attack kinds with {4}.
    Attacks = IsDurationKind() ? std::vector<int16_t>{2} : std::vector<int16_t>{4};
    // The factory passed in is preferred and d_factory is the fallback. Without either there is no
    // engine, and VoiceCountIndex stays -1.
    TAbstrFactory* f = factory ? factory : d_factory;
    Engine = f ? f->GetCompositionEngine() : nullptr;
    if (Engine)
        VoiceCountIndex = Engine->RegisterVariable(QStringLiteral("voice count"));
    // Pattern-layout kinds leave Variables empty. That emptiness is the test BeginEvent, TargetAt,
    // GetVariableName and AttackCountRecord use to tell the layouts apart.
    if (IsPatternLayout())
        return;
    AttackCountName = QStringLiteral("Attack Count");
    TVariablePropertiesEx* v = kvNewOwnVariable(16, 1, 2, 2);
    v->Flags = 0;
    v->SetHigh = v->SetLow = v->SetStart = v->DefaultHigh = 2;
    v->VariableIndex = Engine ? Engine->RegisterVariable(AttackCountName) : -1;
    Variables.push_back(v);
    InitCompUseParms();
}

// The object owns both its events and the variable records made in the constructor.
TAttackEventAlgo::~TAttackEventAlgo()
{
    FreeEvents();
    for (TVariablePropertiesEx* v : Variables)
        delete v;
    Variables.clear();
}

int TAttackEventAlgo::GetVariableCount() const { return int(Variables.size()); }

const QString& TAttackEventAlgo::GetVariableName(int index) const
{
    // Index 0 is Attack Count only in the count layout; other indices, and every index in the
    // pattern layout, go to the base class.
    return index == 0 && !Variables.empty() ? AttackCountName : TKVVectorAlgo::GetVariableName(index);
}

// Copies the records pairwise up to the shorter list. The copy assignment brings over the source's
// Owner, so Owner is set back to this object.
void TAttackEventAlgo::TakeVariables(const TAttackEventAlgo& source)
{
    for (size_t i = 0; i < Variables.size() && i < source.Variables.size(); ++i) {
        *Variables[i] = *source.Variables[i];
        Variables[i]->Owner = this;
    }
    VoiceCountIndex = source.VoiceCountIndex;
}

// Runs when Compose meets a new event. The pattern layout takes the event's pattern as the working
// one. The count layout loads the event's High, Low and Start as Attack Count's defaults, sets bit
// 30 of the record's flags and re-runs InitCompUseParms, which needs the const_cast because this
// method is const.
void TAttackEventAlgo::BeginEvent(const TAttackEvent& e) const
{
    Multiplier = e.Multiplier;
    if (Variables.empty()) {
        Attacks = e.Attacks;
        return;
    }
    TVariablePropertiesEx& v = *Variables[0];
    v.DefaultHigh = e.High;
    v.DefaultLow = e.Low;
    v.DefaultStart = e.Start;
    v.Flags |= 1 << 30;
    const_cast<TAttackEventAlgo*>(this)->InitCompUseParms();
}

// In the count layout `position` is unused. Without an environment the count is 1, so the target
// is the multiplier itself, e.g. 3 for multiplier 3.
int16_t TAttackEventAlgo::TargetAt(int position, TAbstrCompEnvironment* env) const
{
    if (Variables.empty())
        return kvAttackTarget(Attacks, position, Multiplier);
    return kvAttackTarget(env ? env->MapVariable(*Variables[0]) : 1, Multiplier);
}

TAbstrCompEnvironment* TAttackEventAlgo::CurrentEnvironment() const
{
    return Engine ? Engine->GetEnvironment() : nullptr;
}

// Between them, the two tests sort the four kinds: DrGp is pattern and duration, aDrG count and
// duration, AtKs pattern and attack, AKgs count and attack.
bool TAttackEventAlgo::IsPatternLayout() const
{
    return GetParmTypeID() == kDurGroupID || GetParmTypeID() == kAttGroupID;
}

bool TAttackEventAlgo::IsDurationKind() const
{
    return GetParmTypeID() == kDurGroupID || GetParmTypeID() == kAlgoDurGroupID;
}

// CurrentEvent is cleared along with the events, so it never points at a freed one. The mutex is
// recursive, so LoadFromStream can call this while already holding Lock.
void TAttackEventAlgo::FreeEvents() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (TMEvent* e : Events)
        delete eventOf(e);
    Events.clear();
    CurrentEvent = nullptr;
}

int TAttackEventAlgo::EventCount() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return int(Events.size());
}

// Null for any index out of range, negative ones included.
TAttackEvent* TAttackEventAlgo::EventAt(int index) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return index >= 0 && size_t(index) < Events.size() ? eventOf(Events[size_t(index)]) : nullptr;
}

// A copy taken under the lock, since BeginEvent may replace Attacks during composition.
std::vector<int16_t> TAttackEventAlgo::GetAttacks() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Attacks;
}

TMEIterator* TAttackEventAlgo::GetTMEventEnumerator() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return kvNewEventIterator(Events);
}

// Always answers 1. TDurGrpParms::PreCompose keeps as members only objects that answer non-zero,
// so every kind of this family is accepted there.
int TAttackEventAlgo::AddEventListener(TAbstrParameters* listener) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    kvKeepListener(Listeners, listener);
    return 1;
}

// The event is inserted under the lock, but the editor opens only after the lock is released, so
// the lock is not held while the modal editor runs.
TMEvent* TAttackEventAlgo::NewTMEvent(int time, int duration) const
{
    auto* e = new TAttackEvent;
    e->Time = time;
    e->Duration = duration;
    e->Color = IsDurationKind() ? kDurationColour : kAttackColour;
    e->Name = newEventName(GetParmTypeID());
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        InsertData(e);
    }
    EditTMEvent(e);
    return e;
}

// CurrentEvent is cleared if it is the deleted event, so Compose, ListenerNotify and
// ApplyConstraints never read a freed one.
void TAttackEventAlgo::DeleteTMEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (TMEvent* removed = RemoveTMEvent(event)) {
        if (CurrentEvent == removed)
            CurrentEvent = nullptr;
        delete eventOf(removed);
    }
}

// Only events this object holds are edited; any other pointer is ignored.
void TAttackEventAlgo::EditTMEvent(const TMEvent* event) const
{
    if (HoldsEvent(event))
        ShowEventEditor(*this, *eventOf(const_cast<TMEvent*>(event)));
}

void TAttackEventAlgo::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                               int to) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    kvDisplaySectionsWith(view, info, row, from, to, Bitmap, Events, [](const TMEvent* item) {
        const auto* e = static_cast<const TAttackEvent*>(item);
        return TKVSectionLabel{&e->Name, e->Color};
    });
}

// A new event that the caller owns, running from tick 0 to 1920 and carrying the working pattern
// and multiplier; ReadOlderBlock uses it to turn a version-400 block into an event.
TAttackEvent* TAttackEventAlgo::PatternEvent() const
{
    auto* e = new TAttackEvent;
    e->Time = 0;
    e->Duration = 1920;
    e->Attacks = Attacks;
    e->Multiplier = Multiplier;
    e->Color = IsDurationKind() ? kDurationColour : kAttackColour;
    e->Name = newEventName(GetParmTypeID());
    return e;
}

// The default reads no older version, so such blocks leave the object as it was.
bool TAttackEventAlgo::ReadOlderBlock(int32_t, KVByteReader&, std::vector<TAttackEvent*>&) { return false; }

// The block is a 28-byte header (version, LoopOn, LoopCount, option flags, two zero words, event
// count) followed by the events. The size is returned even with a null buffer, so a call with null
// yields the size alone.
int TAttackEventAlgo::SaveToStream(unsigned char** buffer, int) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const bool pattern = IsPatternLayout();
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteU32(OptionFlags);
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteI32(int32_t(Events.size()));
    for (TMEvent* e : Events)
        writeEvent(w, *eventOf(e), pattern);
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// A null buffer is read as empty. The version is read before the lock is taken.
void TAttackEventAlgo::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    const int32_t version = r.ReadI32();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (version != kLayout) {
        // Older blocks are read aside too: the kind's reader changes the
        // object only once it has read the whole block.
        TOwnedEvents older;
        if (ReadOlderBlock(version, r, older.List)) {
            FreeEvents();
            for (TAttackEvent*& e : older.List)
                InsertData(std::exchange(e, nullptr));
        }
        return;
    }
    // Every field and event of a current block is read before FreeEvents runs, so the old events
    // and settings stay until the new ones are in hand.
    const int32_t loopOn = r.ReadI32();
    const int32_t loopCount = r.ReadI32();
    const uint32_t options = r.ReadU32();
    // The two zero words that SaveToStream writes.
    r.Skip(8);
    const int32_t n = r.ReadCount(kSmallestEvent);
    std::vector<std::unique_ptr<TAttackEvent>> read;
    for (int32_t i = 0; i < n; ++i)
        read.push_back(readEvent(r, IsPatternLayout()));
    FreeEvents();
    LoopOn = int16_t(loopOn);
    LoopCount = int16_t(loopCount);
    OptionFlags = options;
    for (auto& e : read)
        InsertData(e.release());
    SortData();
}

TDurGrpParms::TDurGrpParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TAttackEventAlgo(factory, parmTypeID, parmTypeFlags)
{
}

// The clone is made through the saved block, which carries no variable records, so TakeVariables
// copies those afterwards.
TAbstrParameters* TDurGrpParms::Clone() const
{
    TDurGrpParms* copy = kvCloneThroughBlock(*this);
    copy->TakeVariables(*this);
    return copy;
}

// Version-400 blocks are read only by pattern-layout kinds and hold just a multiplier and a
// pattern. Both are read before any member changes, then they become the working values and a
// single event from 0 to 1920.
bool TDurGrpParms::ReadOlderBlock(int32_t version, KVByteReader& r, std::vector<TAttackEvent*>& events)
{
    if (version != 400 || !IsPatternLayout())
        return false;
    const int32_t multiplier = r.ReadI32();
    std::vector<int16_t> pattern = readPattern(r);
    Multiplier = multiplier;
    Attacks = std::move(pattern);
    events.push_back(PatternEvent());
    return true;
}

std::vector<TAttackGroup> TDurGrpParms::GetMembers() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Members;
}

// Used in PreCompose with no environment: the first pattern entry times the multiplier, or the
// multiplier alone in the count layout.
int16_t TDurGrpParms::FirstTarget() const { return TargetAt(0, nullptr); }

// The members are a copy taken under the lock, so each member's SetCompositionState runs without
// this object's lock held.
void TDurGrpParms::SetCompositionState(CompState state, int time) const
{
    TAttackEventAlgo::SetCompositionState(state, time);
    std::vector<TAttackGroup> members = GetMembers();
    for (const TAttackGroup& m : members)
        m.Member->SetCompositionState(state, time);
}

// The owner's direct members that accept this object as a listener become the members, in that
// order. Index 0 is the leader, whose notes drive the counting. The list is built before the lock
// is taken and swapped in whole. Resetting CurrentEvent lets the first Compose inside an event
// start it.
TAbstrParameters::CompState TDurGrpParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    TAbstrParameters* self = this;
    std::vector<TAttackGroup> members;
    for (TAbstrParameters* member : kvDirectMembers(GetOwner()))
        if (member->AddEventListener(self) != 0) {
            TAttackGroup g;
            g.Member = member;
            g.SegmentStart = start;
            members.push_back(g);
        }
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        CompTime = start;
        CurrentEvent = nullptr;
        for (TAttackGroup& g : members)
            g.Target = FirstTarget();
        Members = std::move(members);
    }
    return TAttackEventAlgo::PreCompose(env, start, end);
}

// Work is done only when the event found at `time` differs from the last one. Every member's comp
// time then moves to `time`, even when no event is found, but segment state is reset only inside
// an event. Member calls run after the lock is released, and no event is looked up without
// members.
TAbstrParameters::CompState TDurGrpParms::Compose(TAbstrCompEnvironment& env, int time)
{
    std::vector<TAbstrParameters*> released;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const auto* found =
            Members.empty() ? nullptr : static_cast<const TAttackEvent*>(FindTMEvent(time, true));
        if (found != CurrentEvent) {
            CurrentEvent = found;
            if (found)
                BeginEvent(*found);
            for (size_t i = 0; i < Members.size(); ++i) {
                TAttackGroup& g = Members[i];
                released.push_back(g.Member);
                if (!found)
                    continue;
                CompTime = time;
                g.SegmentStart = time;
                // The leader's note at the event start is not counted.
                g.Count = i == 1 ? -1 : 0;
                g.PatternPosition = 0;
                // Mapped once for each member: members may get different counts.
                g.Target = TargetAt(0, &env);
                g.MayPlay = 1;
            }
        }
    }
    for (TAbstrParameters* member : released)
        member->SetCompTime(time);
    // Only an active group adds itself as a constraint on the voice count variable.
    if (CompositionState == csActive)
        env.AddConstraint(VoiceCountIndex, this);
    return CompositionState;
}

// The listeners are not owned; emptying them ends this run's notifications.
void TDurGrpParms::PostCompose(TAbstrCompEnvironment& env, int time)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        Listeners.clear();
    }
    TAttackEventAlgo::PostCompose(env, time);
}

// Member i counts one attack, and below its target nothing else happens. On reaching the target,
// the segment from SegmentStart to CompTime is complete. Members composing below cmArrange get
// their notes at SegmentStart stretched to that length. The member then starts a new segment at
// CompTime with the next pattern position (with {3, 5}: 0, 1, 0), a new target and MayPlay set
// again.
bool TDurGrpParms::Advance(size_t i) const
{
    TAttackGroup& g = Members[i];
    if (++g.Count < g.Target)
        return false;
    const int length = CompTime - g.SegmentStart;
    if (g.Member->GetCompositionMode() < cmArrange && length > 0) {
        TConstMEventVector held;
        g.Member->FindTMEvent(g.SegmentStart, held);
        for (const TMEvent* note : held)
            g.Member->SetTMEPropertyValue(note, QStringLiteral("Duration"), QVariant(length));
    }
    g.Count = 0;
    g.MayPlay = 1;
    g.SegmentStart = CompTime;
    g.Member->SetCompTime(CompTime);
    g.PatternPosition = int16_t(Attacks.empty() ? 0 : (g.PatternPosition + 1) % int(Attacks.size()));
    g.Target = TargetAt(g.PatternPosition, CurrentEnvironment());
    return true;
}

// Index 0, the leader, is skipped and left to the callers. A result of 0 also stands for no match,
// including for a null object.
size_t TDurGrpParms::MemberHolding(TAbstrMusicObject* object) const
{
    if (!object)
        return 0;
    for (size_t i = 1; i < Members.size(); ++i)
        if (IsAncestorObject(Members[i].Member->GetOwner(), object))
            return i;
    return 0;
}

// A note from the leader's object advances the members and is passed on to this group's listeners
// outside the lock. A note from any other member clears that member's MayPlay, so it stays silent
// until Advance ends its segment. Nothing happens outside an event or without members.
void TDurGrpParms::ListenerNotify(TAbstrParameters* source, TMEvent& event) const
{
    TKVListenerList listeners;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        if (!CurrentEvent || Members.empty())
            return;
        TAbstrMusicObject* from = source ? source->GetOwner() : nullptr;
        if (!from || !IsAncestorObject(Members[0].Member->GetOwner(), from)) {
            for (size_t i = 1; i < Members.size(); ++i)
                if (from && IsAncestorObject(Members[i].Member->GetOwner(), from))
                    Members[i].MayPlay = 0;
            return;
        }
        // Members advance in order, and the loop stops at the first one whose segment did not
        // complete, so member i+1 counts completed segments of member i. With targets 2 and 3,
        // member 1 completes every 2 leader notes and member 2 every 6. Advance sees CompTime
        // before it moves to this note's end. With leader notes of length d from t0, the note at
        // t0 takes member 1 from -1 to 0, and the third note completes a segment of length 2d.
        for (size_t i = 1; i < Members.size() && Advance(i); ++i) {
        }
        CompTime = event.Time + event.Duration;
        listeners = Listeners;
    }
    kvNotifyListeners(listeners, const_cast<TDurGrpParms*>(this), event);
}

// The next constraint in the chain runs first, before this object's lock is taken; without one, r
// starts at 1.
int TAttackEventAlgo::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    int r = 1;
    if (TAbstrAlgoParameters* next = env.GetNextConstraint(v))
        r = next->ApplyConstraints(env, v);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!CurrentEvent) {
        // Between events, this option forces the value to 0 and answers 0; without it, the chain's
        // answer stands.
        if (OptionFlags & kNoGenerationBetweenEvents) {
            v.Value = 0;
            r = 0;
        }
        return r;
    }
    if (r == 0)
        return 0;
    return ConstrainMember(v.Owner ? v.Owner->GetOwner() : nullptr, v, r);
}

// The leader always plays and keeps the chain's answer. An object held by no member is left
// unchanged and answered 1. Any other member plays only while MayPlay is set, so each plays once
// per segment: its note clears MayPlay in ListenerNotify, and Advance sets it again.
int TDurGrpParms::ConstrainMember(TAbstrMusicObject* object, TVariableProperties& v, int r) const
{
    if (object && !Members.empty() && IsAncestorObject(Members[0].Member->GetOwner(), object)) {
        v.Value = 1;
        return r;
    }
    const size_t i = MemberHolding(object);
    if (i == 0)
        return 1;
    if (Members[i].MayPlay) {
        v.Value = 1;
        return r;
    }
    v.Value = 0;
    return 0;
}

}  // namespace kvdurgroups
