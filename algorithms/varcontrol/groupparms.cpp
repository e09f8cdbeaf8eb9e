// The variable-control group and its twin: see groupparms.h.
#include "groupparms.h"

#include <QImage>
#include <algorithm>
#include <memory>

#include "abstrmusicobject.h"
#include "bytestream.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "editorfrm.h"
#include "kvblocktext.h"
#include "kvgrouptargets.h"
#include "kvsectionparms.h"

namespace kvvarcontrol {

namespace {

using TLock = std::lock_guard<std::recursive_mutex>;

// Smallest span record: times, colour, the ignored word, a name length of 0
// and a record count.
constexpr int kSmallestSpan = 6 * 4;

// The cast assumes the event is a TGroupEvent, which is what NewTMEvent and parseBlock create and
// put in Events.
TGroupEvent* spanOf(TMEvent* event) { return static_cast<TGroupEvent*>(event); }
const TGroupEvent* spanOf(const TMEvent* event) { return static_cast<const TGroupEvent*>(event); }

// Writes the target position as an unsigned word, then sixteen signed words in a fixed order.
// readRecord reads the same order, so any change to the order or count must be made in both
// functions.
void writeRecord(KVByteWriter& w, const TVariableProperties& v, uint32_t target)
{
    w.WriteU32(target);
    for (int32_t field : {v.VariableIndex, int32_t(v.Flags), v.Maximum, v.Minimum, v.High, v.Low,
                          v.Value, v.PreviousValue, v.ChangeLimit, v.Step, v.SetHigh, v.SetLow,
                          v.SetStart, v.SetChangeLimit, v.Reserved1, v.Reserved2})
        w.WriteI32(field);
}

// Owner and TargetSerial are not set here. The target stays a position into ReaderTargets until
// RebuildGroupTargets turns it into an object.
TPendingRecord readRecord(KVByteReader& r)
{
    TPendingRecord p;
    p.Target = r.ReadU32();
    TVarProps& v = p.Fields;
    v.VariableIndex = r.ReadI32();
    v.Flags = r.ReadU32();
    for (int32_t* field : {&v.Maximum, &v.Minimum, &v.High, &v.Low, &v.Value, &v.PreviousValue,
                           &v.ChangeLimit, &v.Step, &v.SetHigh, &v.SetLow, &v.SetStart,
                           &v.SetChangeLimit, &v.Reserved1, &v.Reserved2})
        *field = r.ReadI32();
    return p;
}

// The block's fields after the version word, read aside so that a damaged
// block changes nothing.
struct TBlock {
    int32_t Reserved = 0;
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    std::vector<std::unique_ptr<TGroupEvent>> Spans;
};

// Fills only a TBlock and new spans, and touches no member. A read that throws during parsing
// therefore leaves the object as it was, because LoadFromStream takes the lock only after parsing.
TBlock parseBlock(KVByteReader& r)
{
    TBlock b;
    b.Reserved = r.ReadI32();
    // Skips the zero word that SaveToStream writes after Reserved.
    r.Skip(4);
    b.LoopOn = r.ReadI16();
    b.LoopCount = r.ReadI16();
    const int32_t n = r.ReadCount(kSmallestSpan);
    for (int32_t i = 0; i < n; ++i) {
        auto s = std::make_unique<TGroupEvent>();
        s->Time = r.ReadI32();
        s->Duration = r.ReadI32();
        s->Colour = r.ReadI32();
        // Skips the zero word that SaveToStream writes after each span's colour.
        r.Skip(4);
        // A length of 0 carries no bytes at all; the shared reader wants the
        // zero byte, so it is only asked for a longer text.
        const int at = r.Position();
        // If the length is 0, Name keeps its default value. Otherwise the reader goes back so that
        // kvReadBlockText reads the length itself.
        if (r.ReadCount(1) > 0) {
            r.Seek(at);
            s->Name = kvReadBlockText(r);
        }
        const int32_t m = r.ReadCount(kVarPropsSize);
        for (int32_t j = 0; j < m; ++j)
            s->Pending.push_back(readRecord(r));
        b.Spans.push_back(std::move(s));
    }
    return b;
}

// The last position of `target` in `list`, or kNoTarget.
uint32_t lastPositionOf(const std::vector<TAbstrParameters*>& list, const TAbstrParameters* target)
{
    // Counts down from the end, so a target listed twice gives its later position. An empty list
    // returns kNoTarget.
    for (size_t i = list.size(); i-- > 0;)
        if (list[i] == target)
            return uint32_t(i);
    return kNoTarget;
}

}  // namespace

TKVGroupParms::TKVGroupParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags)
{
    // The algorithm module's type ID kcntA takes the algorithm picture. Any other type ID takes
    // the group picture.
    Bitmap = kvKindPicture(parmTypeID == kcntA ? QStringLiteral(":/KVContAlgo/IMAGE0")
                                        : QStringLiteral(":/KVContGrp/IMAGE0"));
}

TKVGroupParms::~TKVGroupParms() { DeleteAllGroupEvents(); }

TAbstrParameters* TKVGroupParms::Clone() const { return kvCloneThroughBlock(*this); }

std::vector<TAbstrParameters*> TKVGroupParms::CollectCandidates() const
{
    // The candidates are every parameters object in the subtree under the group target root.
    return kvSubtreeParameters(kvGroupTargetRoot(*this));
}

// Saved positions index into this filtered list. SaveToStream and RebuildGroupTargets must both
// use it, or positions would point at the wrong targets.
std::vector<TAbstrParameters*> TKVGroupParms::ReaderTargets() const { return kvWithVariables(CollectCandidates()); }

void TKVGroupParms::RebuildGroupTargets() const
{
    // The targets are gathered before the lock is taken, so the tree walk never runs while this
    // object's lock is held.
    std::vector<TAbstrParameters*> targets = ReaderTargets();
    TLock guard(Lock);
    Targets = std::move(targets);
    for (TMEvent* e : Events) {
        TGroupEvent* span = spanOf(e);
        for (TPendingRecord& p : span->Pending) {
            // A position past the end of the list is dropped. Example: with 3 targets, positions 0
            // to 2 resolve; 5, or kNoTarget written for a departed target, is discarded.
            if (p.Target >= Targets.size())
                continue;
            TVarProps record = p.Fields;
            record.Owner = Targets[p.Target];
            record.TargetSerial = kvParametersSerial(record.Owner);
            // emplace does not overwrite. A key already in Entries keeps its record, and a later
            // pending duplicate is lost.
            span->Entries.emplace(entryKey(record.VariableIndex, record.Owner), record);
        }
        // Pending is cleared whether or not its records resolved, so each read record is resolved
        // once at most.
        span->Pending.clear();
    }
}

void TKVGroupParms::ResolvePending() const
{
    // LoadFromStream sets Dirty. The flag is read and cleared under two separate lock
    // acquisitions, with the rebuild between them.
    if (IsDirty()) {
        RebuildGroupTargets();
        TLock guard(Lock);
        Dirty = false;
    }
}

void TKVGroupParms::FollowTargets() const
{
    // Outside a tree there is no subtree to measure against: nothing moves.
    if (!kvGroupTargetRoot(*this))
        return;
    ResolvePending();
    const std::vector<TAbstrParameters*> subtree = CollectCandidates();
    const TKVPresentTargets present(subtree.begin(), subtree.end());
    TLock guard(Lock);
    for (TMEvent* e : Events) {
        TGroupEvent* span = spanOf(e);
        for (auto it = span->Entries.begin(); it != span->Entries.end();) {
            // Keep leaves the record in Entries. Park moves it to Parked. Any other fate drops it
            // from both maps.
            const TKVTargetFate fate = kvTargetFate(present, it->second.Owner, it->second.TargetSerial);
            if (fate == TKVTargetFate::Keep) {
                ++it;
                continue;
            }
            if (fate == TKVTargetFate::Park)
                span->Parked.insert(*it);
            it = span->Entries.erase(it);
        }
        for (auto it = span->Parked.begin(); it != span->Parked.end();) {
            const TKVTargetFate fate = kvTargetFate(present, it->second.Owner, it->second.TargetSerial);
            // A parked record stays while its target is still parked. Any other fate leaves
            // Parked, and only Keep returns the record to Entries.
            if (fate == TKVTargetFate::Park) {
                ++it;
                continue;
            }
            // A setting made for the pair meanwhile stays.
            if (fate == TKVTargetFate::Keep)
                span->Entries.insert(*it);
            it = span->Parked.erase(it);
        }
    }
}

int TKVGroupParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // On a structure change, records follow their targets before the base class sees the signal.
    if (event == TAMOCodes::amoStructureChanged)
        FollowTargets();
    return TKVVectorAlgo::Signal(event, value);
}

void TKVGroupParms::DeleteAllGroupEvents() const
{
    TLock guard(Lock);
    // ForgetCurrent runs before the spans are freed, so CurrentEvent never points at a deleted
    // span. The pairs it imposed are kept for the next Compose to reset.
    ForgetCurrent();
    for (TMEvent* e : Events)
        delete spanOf(e);
    Events.clear();
}

// A removed current span is never read again; the pairs it imposed are
// kept, so that the next step withdraws them as at a boundary.
void TKVGroupParms::ForgetCurrent() const
{
    TLock guard(Lock);
    if (!CurrentEvent)
        return;
    Withdrawn.clear();
    for (const auto& entry : CurrentEvent->Entries)
        Withdrawn.emplace_back(entry.second.Owner, entry.second.VariableIndex);
    CurrentEvent = nullptr;
    CurrentRemoved = true;
}

TAbstrParameters::CompState TKVGroupParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    ResolvePending();
    FollowTargets();
    // RunTargets is a snapshot taken at the start of the run. Compose only touches targets that
    // were in the subtree here.
    std::vector<TAbstrParameters*> candidates = CollectCandidates();
    {
        TLock guard(Lock);
        // With no current span, the first Compose finds a span and applies it in full.
        CurrentEvent = nullptr;
        CurrentRemoved = false;
        Withdrawn.clear();
        RunTargets = std::move(candidates);
    }
    return TKVVectorAlgo::PreCompose(env, start, end);
}

// The calls on the targets are gathered under the lock and made after it,
// so a target's own locking never nests inside this object's.
TAbstrParameters::CompState TKVGroupParms::Compose(TAbstrCompEnvironment&, int time)
{
    if (CompositionState == csInactive)
        return CompositionState;
    std::vector<TAppliedPair> resets;
    std::vector<TVarProps> sets;
    {
        TLock guard(Lock);
        const TGroupEvent* found = spanOf(TKVVectorAlgo::FindTMEvent(time, true));
        // If the time is still inside the same span, nothing is reapplied. Example: a span
        // covering 0 to 100, composed at 10 and then at 20, returns early at 20. At 150, if found
        // is null, that span's pairs are reset and nothing is set.
        if (found == CurrentEvent && !CurrentRemoved)
            return CompositionState;
        const auto inRun = [this](const TAbstrParameters* target) {
            return std::find(RunTargets.begin(), RunTargets.end(), target) != RunTargets.end();
        };
        if (CurrentEvent) {
            for (const auto& entry : CurrentEvent->Entries)
                resets.emplace_back(entry.second.Owner, entry.second.VariableIndex);
        } else if (CurrentRemoved) {
            // The current span was deleted, so the pairs saved by ForgetCurrent are reset in its
            // place.
            resets = Withdrawn;
        }
        // Pairs whose targets were not in the run snapshot are left untouched.
        resets.erase(std::remove_if(resets.begin(), resets.end(),
                                    [&](const TAppliedPair& p) { return !inRun(p.first); }),
                     resets.end());
        CurrentEvent = found;
        CurrentRemoved = false;
        Withdrawn.clear();
        if (found)
            for (const auto& entry : found->Entries)
                if (inRun(entry.second.Owner))
                    sets.push_back(entry.second);
    }
    // Resets run before sets, so a pair held by both the old and the new span ends with the new
    // span's value.
    for (const TAppliedPair& p : resets)
        p.first->ResetVariable(p.second);
    for (const TVarProps& v : sets)
        v.Owner->SetVariableValue(v, v.VariableIndex);
    return CompositionState;
}

// Layout: version, Reserved, a zero word, LoopOn and LoopCount as 16-bit values, the span count,
// and for each span its time, duration, colour, a zero word, name, record count and records.
int TKVGroupParms::SaveToStream(unsigned char** buffer, int) const
{
    // Outside a tree (a copy not yet placed) read records stay as read and
    // are written with their stored positions.
    FollowTargets();
    const std::vector<TAbstrParameters*> positions = ReaderTargets();
    TLock guard(Lock);
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI32(Reserved);
    w.WriteI32(0);
    w.WriteI16(LoopOn);
    w.WriteI16(LoopCount);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const TGroupEvent* s = spanOf(e);
        w.WriteI32(s->Time);
        w.WriteI32(s->Duration);
        w.WriteI32(s->Colour);
        w.WriteI32(0);
        kvWriteBlockText(w, s->Name);
        // A setting whose target has left is written where the map would
        // hold it, with no valid position: the reader drops it.
        std::vector<std::pair<TKVSaveOrder, const TVarProps*>> kept;
        // Parked records are saved as well. A parked target no longer in ReaderTargets gets
        // kNoTarget, which RebuildGroupTargets later drops.
        for (const TEntries* entries : {&s->Entries, &s->Parked})
            for (const auto& entry : *entries)
                kept.push_back({{entry.first.first, lastPositionOf(positions, entry.second.Owner),
                                 entry.second.TargetSerial},
                                &entry.second});
        // Sorting by key, position and serial gives the records a fixed order in the block,
        // whatever order the maps hold them in.
        std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        w.WriteI32(int32_t(kept.size() + s->Pending.size()));
        for (const auto& entry : kept)
            writeRecord(w, *entry.second, entry.first.Position);
        // Unresolved records (a copy not yet placed) keep their positions.
        for (const TPendingRecord& p : s->Pending)
            writeRecord(w, p.Fields, p.Target);
    }
    // A null buffer only measures: the size is returned and nothing is handed out.
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// Another version leaves the object as it is; a damaged block throws before
// anything has changed.
void TKVGroupParms::LoadFromStream(unsigned char* buffer, int size)
{
    // A null buffer is read as an empty block.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    if (r.ReadI32() != kLayout)
        return;
    TBlock b = parseBlock(r);
    TLock guard(Lock);
    Reserved = b.Reserved;
    LoopOn = b.LoopOn;
    LoopCount = b.LoopCount;
    // Lock is recursive, so taking it again inside DeleteAllGroupEvents and ForgetCurrent does not
    // deadlock.
    DeleteAllGroupEvents();
    // Read records wait in Pending. The flag makes the next ResolvePending map their positions to
    // targets.
    Dirty = true;
    for (auto& s : b.Spans)
        Events.push_back(s.release());
}

TMEvent* TKVGroupParms::NewTMEvent(int time, int duration) const
{
    auto* span = new TGroupEvent;
    span->Time = time;
    span->Duration = duration;
    {
        TLock guard(Lock);
        // The number is the span count before insertion plus one. Example: with 2 spans, the new
        // span is named "Control 3".
        span->Name = QStringLiteral("Control %1").arg(Events.size() + 1);
        InsertData(span);
    }
    // The editor opens after the lock is released, so the modal form never runs while holding it.
    EditTMEvent(span);
    return span;
}

void TKVGroupParms::EditTMEvent(const TMEvent* event) const
{
    // Spans not held by this object are ignored. The const_casts are only reached for a span this
    // object holds.
    if (!HoldsEvent(event))
        return;
    ResolvePending();
    FollowTargets();
    TEventEditor editor(const_cast<TKVGroupParms&>(*this),
                        *const_cast<TGroupEvent*>(spanOf(event)));
    kvExecModal(&editor);
}

void TKVGroupParms::DeleteTMEvent(const TMEvent* event) const
{
    TLock guard(Lock);
    // RemoveTMEvent gives null for a span that is not held, and then nothing is freed.
    TMEvent* removed = RemoveTMEvent(event);
    if (!removed)
        return;
    if (removed == CurrentEvent)
        ForgetCurrent();
    delete spanOf(removed);
}

void TKVGroupParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                            int to) const
{
    TLock guard(Lock);
    // The label points at the span's Name, which is read while the lock is held.
    kvDisplaySectionsWith(view, info, row, from, to, Bitmap, Events, [](const TMEvent* e) {
        const TGroupEvent* s = spanOf(e);
        return TKVSectionLabel{&s->Name, s->Colour};
    });
}

std::vector<TAbstrParameters*> TKVGroupParms::GetTargets() const
{
    TLock guard(Lock);
    return Targets;
}

void TKVGroupParms::SetTargets(std::vector<TAbstrParameters*> targets) const
{
    TLock guard(Lock);
    Targets = std::move(targets);
}

const TGroupEvent* TKVGroupParms::GetCurrentEvent() const
{
    TLock guard(Lock);
    return CurrentEvent;
}

bool TKVGroupParms::IsDirty() const
{
    TLock guard(Lock);
    return Dirty;
}

int TKVGroupParms::SpanCount() const
{
    TLock guard(Lock);
    return int(Events.size());
}

TGroupEvent* TKVGroupParms::SpanAt(int index) const
{
    TLock guard(Lock);
    // An index out of range gives null instead of failing.
    return index >= 0 && size_t(index) < Events.size() ? spanOf(Events[size_t(index)]) : nullptr;
}

TEntries TKVGroupParms::EntriesOf(const TGroupEvent& span) const
{
    TLock guard(Lock);
    // Returns a copy, so the editor works on its own records until StoreEntries.
    return span.Entries;
}

void TKVGroupParms::StoreEntries(TGroupEvent& span, TEntries entries, const QString& name) const
{
    // The grid's rows are the objects there now.
    for (auto& entry : entries)
        entry.second.TargetSerial = kvParametersSerial(entry.second.Owner);
    TLock guard(Lock);
    span.Entries = std::move(entries);
    span.Name = name;
}

}  // namespace kvvarcontrol
