// The envelope group and algorithm: see groupparms.h.
#include "groupparms.h"

#include <QImage>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "bytestream.h"
#include "editorfrm.h"
#include "kvgrouptargets.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "kvblocktext.h"
#include "kvgroupalgo.h"
#include "kvsectionparms.h"

namespace kvenvelopes {

namespace {

// An event record with an empty name and no envelopes.
constexpr int kSmallestEvent = 6 * 4;
// One envelope record as readEnvelope reads it: two 32-bit fields (8 bytes) and twelve 16-bit
// fields (24 bytes), 32 bytes in all.
constexpr int kEnvelopeBytes = 32;

// Events holds only TGroupEvent objects, since NewTMEvent and LoadFromStream insert nothing else,
// so the downcast holds for every item.
TGroupEvent* eventOf(TMEvent* e) { return static_cast<TGroupEvent*>(e); }

// Gives a target's identity only after RebuildGroupTargets has turned Target into a stored
// pointer. Records still in Pending hold a list position there instead.
const TAbstrParameters* targetOf(const TEnvProps& r)
{
    return reinterpret_cast<const TAbstrParameters*>(uintptr_t(r.Target));
}

// Deletes the event as a TGroupEvent, so its envelope containers are destroyed with it.
void freeEvent(TMEvent* e) { delete static_cast<TGroupEvent*>(e); }

struct TPoint {
    int Level, Range;
};

// Levels and ranges are percentages, and 0.01 scales them to 0..1. The slope is per unit of event
// position, so the line reaches b at d equal to fraction. Example: a.Level 20 and b.Level 60 with
// fraction 0.5 give a centre Base of 0.2 and a Slope of 0.8, so at d = 0.5 the centre is 0.6. A
// zero fraction gives a flat line at a.
TEnvSegment segmentBetween(TPoint a, TPoint b, double fraction)
{
    auto line = [fraction](double from, double to) {
        TEnvLine l;
        l.Base = from * 0.01;
        l.Slope = fraction > 0 ? (to - from) * 0.01 / fraction : 0.0;
        return l;
    };
    TEnvSegment s;
    s.Upper = line(a.Level + a.Range, b.Level + b.Range);
    s.Centre = line(a.Level, b.Level);
    s.Lower = line(a.Level - a.Range, b.Level - b.Range);
    return s;
}

double clamp01(double x) { return x > 1.0 ? 1.0 : (x < 0.0 ? 0.0 : x); }

// Saturates instead of overflowing. A NaN fails the first test and yields INT32_MIN.
int32_t truncated(double x)
{
    if (!(x > INT32_MIN))
        return INT32_MIN;
    if (x >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(std::trunc(x));
}

// The target is passed separately because saving writes a position in the reader's target list,
// not the stored identity. The field order must match readEnvelope.
void writeEnvelope(KVByteWriter& w, const TEnvProps& e, int32_t target)
{
    w.WriteI32(target);
    w.WriteI32(e.VariableIndex);
    for (int16_t f : {e.Width1, e.Width2, e.Width3, e.Start1, e.Start2, e.Start3, e.EndStart, e.Range1, e.Range2,
                      e.Range3, e.EndRange, e.RangeMode})
        w.WriteI16(f);
}

// Target and TargetSerial are left as read here; Target holds a stored list position until
// RebuildGroupTargets replaces it.
std::unique_ptr<TEnvProps> readEnvelope(KVByteReader& r)
{
    auto e = std::make_unique<TEnvProps>();
    e->Target = r.ReadI32();
    e->VariableIndex = r.ReadI32();
    for (int16_t* f : {&e->Width1, &e->Width2, &e->Width3, &e->Start1, &e->Start2, &e->Start3, &e->EndStart,
                       &e->Range1, &e->Range2, &e->Range3, &e->EndRange, &e->RangeMode})
        *f = r.ReadI16();
    return e;
}

// What a block holds, read aside: the object changes only once all of it
// has been read.
struct TBlock {
    int32_t Reserved = 0;
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    std::vector<std::unique_ptr<TGroupEvent>> Events;
};

// Reads the block's layout: reserved, 4 skipped bytes (SaveToStream writes 0 there), loop flags,
// then the events. Each count is read along with the smallest byte size of one item.
void parseBlock(KVByteReader& r, TBlock& b)
{
    b.Reserved = r.ReadI32();
    r.Skip(4);
    b.LoopOn = r.ReadI16();
    b.LoopCount = r.ReadI16();
    const int32_t n = r.ReadCount(kSmallestEvent);
    for (int32_t i = 0; i < n; ++i) {
        auto e = std::make_unique<TGroupEvent>();
        e->Time = r.ReadI32();
        e->Duration = r.ReadI32();
        e->Colour = r.ReadI32();
        r.Skip(4);
        const int32_t length = r.ReadI32();
        // A length of zero or less leaves the name empty and reads no bytes.
        if (length > 0) {
            e->Name = kvFromAnsiUpToZero(r.ReadBytes(length));
        }
        const int32_t m = r.ReadCount(kEnvelopeBytes);
        for (int32_t k = 0; k < m; ++k)
            e->Pending.push_back(readEnvelope(r));
        b.Events.push_back(std::move(e));
    }
}

}  // namespace

// Copies only the shape. Target, VariableIndex, TargetSerial and the computed lines stay, so a
// pasted shape keeps its cell, and its lines are current only after ComputeEnvelopeLines runs
// again.
void TEnvProps::TakeShape(const TEnvProps& s)
{
    Width1 = s.Width1;
    Width2 = s.Width2;
    Width3 = s.Width3;
    Start1 = s.Start1;
    Start2 = s.Start2;
    Start3 = s.Start3;
    EndStart = s.EndStart;
    Range1 = s.Range1;
    Range2 = s.Range2;
    Range3 = s.Range3;
    EndRange = s.EndRange;
    RangeMode = s.RangeMode;
}

// The variable index comes first in the key. PreCompose relies on entries with the same index
// being adjacent when it collects distinct indexes.
TPropertyKey PropertyKey(int32_t variableIndex, const TAbstrParameters* target)
{
    return {variableIndex, reinterpret_cast<uintptr_t>(target)};
}

// Negative widths count as zero, and the fractions share the event's length in proportion to the
// widths. Example: widths 2, 0, 2 give fractions 0.5, 0, 0.5. Segment 0 runs from p1 straight to
// p3, segment 1 stays empty, and segment 2 runs from p3 to end. With all widths zero the whole
// event is flat at p1.
void ComputeEnvelopeLines(TEnvProps& e)
{
    const int w1 = std::max<int>(e.Width1, 0);
    const int w2 = std::max<int>(e.Width2, 0);
    const int w3 = std::max<int>(e.Width3, 0);
    const int sum = w1 + w2 + w3;
    const TPoint p1{e.Start1, e.Range1}, p2{e.Start2, e.Range2}, p3{e.Start3, e.Range3},
        end{e.EndStart, e.EndRange};
    // Resetting first means a skipped segment never keeps lines from an earlier shape.
    e.Segments[1] = e.Segments[2] = TEnvSegment();
    if (sum == 0) {
        e.Fraction1 = 1;
        e.Fraction2 = e.Fraction3 = 0;
        e.Segments[0] = segmentBetween(p1, p1, 0);
        e.LinesComputed = true;
        return;
    }
    e.Fraction1 = double(w1) / sum;
    e.Fraction2 = double(w2) / sum;
    e.Fraction3 = double(w3) / sum;
    const TPoint after1 = w2 ? p2 : (w3 ? p3 : end);
    e.Segments[0] = segmentBetween(p1, after1, e.Fraction1);
    if (w2)
        e.Segments[1] = segmentBetween(p2, w3 ? p3 : end, e.Fraction2);
    if (w3)
        e.Segments[2] = segmentBetween(p3, end, e.Fraction3);
    e.LinesComputed = true;
}

TEnvLevels EnvelopeLevels(const TEnvProps& e, double x)
{
    // x is the position within the event, from 0 to 1, and d is measured from the chosen segment's
    // start. Example: widths 1, 1, 0 at x = 1 first give k = 2. Width3 is zero, so k falls back to
    // 1, d = 0.5, and segment 1 ends on the end point.
    const double starts[3] = {0.0, e.Fraction1, e.Fraction1 + e.Fraction2};
    int k = x < e.Fraction1 ? 0 : (x < e.Fraction1 + e.Fraction2 ? 1 : 2);
    // A segment of no width has no lines: the one before it goes on.
    const int16_t widths[3] = {e.Width1, e.Width2, e.Width3};
    while (k > 0 && widths[k] <= 0)
        --k;
    const double d = x - starts[k];
    const TEnvSegment& s = e.Segments[k];
    return {clamp01(s.Upper.At(d)), clamp01(s.Centre.At(d)), clamp01(s.Lower.At(d))};
}

TKVGroupParms::TKVGroupParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags)
{
    // The same class serves both modules; the type id picks the picture.
    Bitmap = kvKindPicture(parmTypeID == kEnvAlgoID ? QStringLiteral(":/KVEnvAlgo/IMAGE0")
                                             : QStringLiteral(":/KVEnvGrp/IMAGE0"));
}

TKVGroupParms::~TKVGroupParms() { FreeEvents(); }

// Clearing CurrentEvent keeps ApplyConstraints from reading a freed event.
void TKVGroupParms::FreeEvents() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (TMEvent* e : Events)
        freeEvent(e);
    Events.clear();
    CurrentEvent = nullptr;
}

// The copy goes through a saved block, so its envelopes come back as Pending positions until the
// copy resolves them in its own tree.
TAbstrParameters* TKVGroupParms::Clone() const { return kvCloneThroughBlock(*this); }

TGroupEvent* TKVGroupParms::EventAt(int index) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return index >= 0 && size_t(index) < Events.size() ? eventOf(Events[size_t(index)]) : nullptr;
}

TMEIterator* TKVGroupParms::GetTMEventEnumerator() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return kvNewEventIterator(Events);
}

std::vector<TAbstrParameters*> TKVGroupParms::CollectSubtree() const
{
    return kvSubtreeParameters(kvGroupTargetRoot(*this));
}

// Only subtree members with variables count, and their order gives the positions stored in blocks.
std::vector<TAbstrParameters*> TKVGroupParms::CollectTargets() const { return kvWithVariables(CollectSubtree()); }

void TKVGroupParms::RebuildGroupTargets() const
{
    // Collected before taking the lock, since this walks other objects.
    std::vector<TAbstrParameters*> targets = CollectTargets();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Targets = std::move(targets);
    for (TMEvent* item : Events) {
        TGroupEvent* e = eventOf(item);
        for (std::unique_ptr<TEnvProps>& r : e->Pending) {
            // The unsigned cast turns negative positions, such as the "none" position -1, into
            // huge values that fail the bound check. Such records are then dropped by the clear
            // below.
            const uint32_t index = uint32_t(r->Target);
            if (index >= Targets.size())
                continue;
            const TAbstrParameters* target = Targets[index];
            r->Target = int64_t(reinterpret_cast<uintptr_t>(target));
            r->TargetSerial = kvParametersSerial(target);
            // emplace leaves an existing entry for the same variable and target in place, so the
            // first record read for a pair wins.
            e->Entries.emplace(PropertyKey(r->VariableIndex, target), std::move(r));
        }
        e->Pending.clear();
    }
}

void TKVGroupParms::ResolvePending() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Only a load sets Dirty; after that, positions are resolved once against the current tree.
    if (!Dirty)
        return;
    RebuildGroupTargets();
    Dirty = false;
}

void TKVGroupParms::FollowTargets() const
{
    // Outside a tree there is no subtree to measure against: nothing moves.
    if (!kvGroupTargetRoot(*this))
        return;
    ResolvePending();
    const std::vector<TAbstrParameters*> subtree = CollectSubtree();
    // The set of present objects is built before the lock is taken.
    const TKVPresentTargets present(subtree.begin(), subtree.end());
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (TMEvent* item : Events) {
        TGroupEvent* e = eventOf(item);
        for (auto it = e->Entries.begin(); it != e->Entries.end();) {
            TEnvProps& r = *it->second;
            const TKVTargetFate fate = kvTargetFate(present, targetOf(r), r.TargetSerial);
            if (fate == TKVTargetFate::Keep) {
                ++it;
                continue;
            }
            // A parked record moves out before its map slot is erased. Any other fate erases the
            // slot with its record still inside, which destroys the record.
            if (fate == TKVTargetFate::Park)
                e->Parked.push_back(std::move(it->second));
            it = e->Entries.erase(it);
        }
        for (auto it = e->Parked.begin(); it != e->Parked.end();) {
            TEnvProps& r = **it;
            const TKVTargetFate fate = kvTargetFate(present, targetOf(r), r.TargetSerial);
            if (fate == TKVTargetFate::Park) {
                ++it;
                continue;
            }
            // An envelope made for the pair meanwhile stays.
            if (fate == TKVTargetFate::Keep)
                e->Entries.emplace(PropertyKey(r.VariableIndex, targetOf(r)), std::move(*it));
            it = e->Parked.erase(it);
        }
    }
}

int TKVGroupParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // A changed tree may remove or return targets, so the envelopes are re-sorted before the base
    // class sees the signal.
    if (event == TAMOCodes::amoStructureChanged)
        FollowTargets();
    return TKVVectorAlgo::Signal(event, value);
}

TMEvent* TKVGroupParms::NewTMEvent(int time, int duration) const
{
    auto* e = new TGroupEvent;
    e->Time = time;
    e->Duration = duration;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // The number is the event count plus one, so a third event is named "Envelope 3"; after a
        // deletion the same name can come up again.
        e->Name = QStringLiteral("Envelope %1").arg(Events.size() + 1);
        InsertData(e);
    }
    // The editor runs after the lock is released, since it is modal.
    EditTMEvent(e);
    return e;
}

void TKVGroupParms::DeleteTMEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (TMEvent* removed = RemoveTMEvent(event)) {
        // Clearing CurrentEvent keeps composition from using the freed event.
        if (CurrentEvent == removed)
            CurrentEvent = nullptr;
        freeEvent(removed);
    }
}

void TKVGroupParms::EditTMEvent(const TMEvent* event) const
{
    // An event this object does not hold is ignored.
    if (!HoldsEvent(event))
        return;
    // Pending positions are resolved and departed targets parked first, so the grid sees only
    // present targets.
    ResolvePending();
    FollowTargets();
    auto* e = static_cast<TGroupEvent*>(const_cast<TMEvent*>(event));
    // The form may be deleted during the modal run; the QPointer then reads null, and delete on
    // null does nothing.
    QPointer<TEventEditor> form = new TEventEditor(this, e);
    kvExecModal(form);
    // However the modal run ended, the name and the grid are kept.
    if (form)
        form->WriteBack();
    delete form.data();
}

const TMEvent* TKVGroupParms::FindTMEvent(int time, bool looping) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const TMEvent* found = TKVVectorAlgo::FindTMEvent(time, looping);
    if (found)
        Position = found->Duration > 0 ? double(FoundOffset) / found->Duration : 0.0;
    return found;
}

TAbstrParameters::CompState TKVGroupParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    ResolvePending();
    FollowTargets();
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // CurrentEvent and Position are reset so a new run starts from no event.
        CurrentEvent = nullptr;
        Position = 0;
        for (TMEvent* item : Events) {
            TGroupEvent* e = eventOf(item);
            // VariableIndexes lists each distinct variable once, in key order, for Compose to
            // register.
            e->VariableIndexes.clear();
            for (auto& [key, record] : e->Entries) {
                if (e->VariableIndexes.empty() || e->VariableIndexes.back() != key.first)
                    e->VariableIndexes.push_back(key.first);
                ComputeEnvelopeLines(*record);
            }
        }
    }
    return TKVVectorAlgo::PreCompose(env, start, end);
}

TAbstrParameters::CompState TKVGroupParms::Compose(TAbstrCompEnvironment& env, int time)
{
    // An inactive state returns at once without looking up events.
    if (CompositionState == csInactive)
        return CompositionState;
    std::vector<int32_t> variables;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const TMEvent* found = FindTMEvent(time, true);
        if (!found)
            return CompositionState;
        CurrentEvent = static_cast<const TGroupEvent*>(found);
        variables = CurrentEvent->VariableIndexes;
    }
    TAbstrAlgoParameters* self = this;
    // Takes control of any variable that has no controller yet, and joins the constraint chain of
    // each listed variable either way.
    for (int32_t v : variables) {
        if (!env.GetController(v))
            env.SetController(v, self);
        env.AddConstraint(v, self);
    }
    return CompositionState;
}

int TKVGroupParms::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    // 99 is the result when no further constraint follows; a 0 from the chain ends the call before
    // this envelope is applied.
    int result = 99;
    // The chain is followed without the lock: the next constraint may be
    // another object taking its own.
    if (TAbstrAlgoParameters* next = env.GetNextConstraint(v))
        result = next->ApplyConstraints(env, v);
    if (result == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!CurrentEvent)
        return result;
    const auto found = CurrentEvent->Entries.find(PropertyKey(v.VariableIndex, v.Owner));
    if (found == CurrentEvent->Entries.end() || !found->second->LinesComputed)
        return result;
    const TEnvProps& e = *found->second;
    const TEnvLevels levels = EnvelopeLevels(e, Position);
    // RangeMode 1 spans the variable's full Minimum to Maximum; other values use SetLow to
    // SetHigh. Example: a bottom of 20 and a top of 120 give a span of 100, so a centre level of
    // 0.6 sets Value to 80.
    const int32_t top = e.RangeMode == 1 ? v.Maximum : v.SetHigh;
    const int32_t bottom = e.RangeMode == 1 ? v.Minimum : v.SetLow;
    const int32_t span = truncated(double(top) - bottom);
    v.High = truncated(levels.Upper * span + bottom);
    v.Value = truncated(levels.Centre * span + bottom);
    v.Low = truncated(levels.Lower * span + bottom);
    return result;
}

void TKVGroupParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                            int to) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Each event is drawn as a section labelled with its name and colour.
    kvDisplaySectionsWith(view, info, row, from, to, Bitmap, Events, [](const TMEvent* item) {
        const auto* e = static_cast<const TGroupEvent*>(item);
        return TKVSectionLabel{&e->Name, e->Colour};
    });
}

int TKVGroupParms::SaveToStream(unsigned char** buffer, int) const
{
    // Outside a tree (a copy not yet placed) read envelopes stay as read and
    // are written with their stored positions.
    FollowTargets();
    // Positions are written in the list the reader rebuilds, which may differ
    // from the one an editor last made.
    const std::vector<TAbstrParameters*> readerTargets = CollectTargets();
    auto positionOf = [&](int64_t identity) -> int32_t {
        // The search runs from the back, so a pointer listed twice gets its last position; a
        // pointer not found gets kNoTargetIndex.
        for (size_t i = readerTargets.size(); i-- > 0;)
            if (int64_t(reinterpret_cast<uintptr_t>(readerTargets[i])) == identity)
                return int32_t(i);
        return kNoTargetIndex;
    };
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI32(Reserved);
    // This zero fills the 4 bytes parseBlock skips, as the zero written for each event does.
    w.WriteI32(0);
    w.WriteI16(LoopOn);
    w.WriteI16(LoopCount);
    w.WriteI32(int32_t(Events.size()));
    for (TMEvent* item : Events) {
        const TGroupEvent* e = eventOf(item);
        w.WriteI32(e->Time);
        w.WriteI32(e->Duration);
        w.WriteI32(e->Colour);
        w.WriteI32(0);
        kvWriteBlockText(w, e->Name);
        // An envelope whose target has left is written where the map would
        // hold it, with no valid position: the reader drops it.
        std::vector<std::pair<TKVSaveOrder, const TEnvProps*>> kept;
        const auto keep = [&](const TEnvProps* p) {
            // The "none" position (-1) goes last.
            kept.push_back({{p->VariableIndex, uint32_t(positionOf(p->Target)), p->TargetSerial}, p});
        };
        for (const auto& entry : e->Entries)
            keep(entry.second.get());
        for (const std::unique_ptr<TEnvProps>& p : e->Parked)
            keep(p.get());
        // Records are ordered by variable index, position (compared unsigned) and serial, so a
        // load reads them back in a fixed order.
        std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // Records still pending are counted and written with the positions they were read with.
        w.WriteI32(int32_t(kept.size() + e->Pending.size()));
        for (const auto& entry : kept)
            writeEnvelope(w, *entry.second, int32_t(entry.first.Position));
        for (const std::unique_ptr<TEnvProps>& p : e->Pending)
            writeEnvelope(w, *p, int32_t(p->Target));
    }
    // With a null buffer only the size is computed.
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TKVGroupParms::LoadFromStream(unsigned char* buffer, int size)
{
    // A null buffer is read as empty, so the layout check fails and nothing changes.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    if (r.ReadI32() != kLayout)
        return;
    TBlock b;
    // The block is parsed before the lock is taken and before the old events are freed, so the
    // replacement happens in one step.
    parseBlock(r, b);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    FreeEvents();
    Reserved = b.Reserved;
    LoopOn = b.LoopOn;
    LoopCount = b.LoopCount;
    // The raw pointers in Events now own the events, and FreeEvents or DeleteTMEvent release them.
    for (std::unique_ptr<TGroupEvent>& e : b.Events)
        Events.push_back(e.release());
    // The stored positions are resolved against the tree by the next ResolvePending.
    Dirty = true;
}

}  // namespace kvenvelopes
