// The objects driven by the variable-setting groups: see kvgrouptargets.h.
#include "kvgrouptargets.h"

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "kvparameters.h"
#include "variableproperties.h"

#include <mutex>
#include <unordered_map>

namespace {

// Maps each live object's address to its serial. Last only counts up, so the first serial is 1, 0
// stays free to mean none, and no serial is reused.
struct TLiveSerials {
    std::mutex Lock;
    std::unordered_map<const TAbstrParameters*, uint64_t> Serials;
    uint64_t Last = 0;
};

// The table lives from the first object made until this library is
// unloaded or the program ends; an object freed after that finds no table
// and has nothing to forget. The pointer and the flag are plain data, so
// they stay readable until then.
TLiveSerials* liveTable = nullptr;
// Set once the table is freed, so a call during static teardown makes no new table.
bool liveTableGone = false;
std::once_flag liveTableMade;
struct TFreeLiveTable {
    ~TFreeLiveTable()
    {
        delete liveTable;
        liveTable = nullptr;
        liveTableGone = true;
    }
} freeLiveTable;

TLiveSerials* liveSerials()
{
    // The table is made once, from whichever thread calls first. After teardown it stays null.
    std::call_once(liveTableMade, [] {
        if (!liveTableGone)
            liveTable = new TLiveSerials;
    });
    return liveTable;
}

}  // namespace

uint64_t kvParametersSerial(const TAbstrParameters* p)
{
    TLiveSerials* live = liveSerials();
    // Without a table every object reads as having no serial.
    if (!live)
        return 0;
    std::lock_guard<std::mutex> guard(live->Lock);
    const auto found = live->Serials.find(p);
    return found == live->Serials.end() ? 0 : found->second;
}

void kvNoteParametersMade(const TAbstrParameters* p)
{
    TLiveSerials* live = liveSerials();
    if (!live)
        return;
    std::lock_guard<std::mutex> guard(live->Lock);
    // A new object at a reused address overwrites the entry. Example: an object at A has serial 5;
    // once it is freed and another is made at A, that one gets 6.
    live->Serials[p] = ++live->Last;
}

void kvNoteParametersGone(const TAbstrParameters* p)
{
    TLiveSerials* live = liveSerials();
    if (!live)
        return;
    std::lock_guard<std::mutex> guard(live->Lock);
    live->Serials.erase(p);
}

// Example: a setting recorded with serial 5 whose address now holds serial 6 names a different
// object, so it is dropped.
TKVTargetFate kvTargetFate(const TKVPresentTargets& present, const TAbstrParameters* target, uint64_t& serial)
{
    const bool here = present.count(target) > 0;
    const uint64_t now = kvParametersSerial(target);
    // An object outside the base class has no serial: only its presence tells.
    if (now == 0)
        return here && serial == 0 ? TKVTargetFate::Keep : TKVTargetFate::Drop;
    // A setting made without a serial adopts its present target's serial, and only while that
    // target is in the subtree.
    if (serial == 0 && here)
        serial = now;
    if (serial != now)
        return TKVTargetFate::Drop;
    return here ? TKVTargetFate::Keep : TKVTargetFate::Park;
}

bool TKVTargetMove::IsIdentity() const
{
    // New objects carry From -1, so any object new to the list fails the position check.
    if (!Left.empty() || Now.size() != OldCount)
        return false;
    for (size_t j = 0; j < From.size(); ++j)
        if (From[j] != int(j))
            return false;
    return true;
}

TKVTargetMove TKVTargetLayout::Follow(const std::vector<TAbstrParameters*>& now)
{
    TKVTargetMove move;
    move.Now.reserve(now.size());
    for (const TAbstrParameters* p : now)
        move.Now.push_back({p, kvParametersSerial(p)});
    move.From.assign(now.size(), -1);
    if (!Known) {
        // Read positions name the objects of this list as it stands.
        move.OldCount = now.size();
        for (size_t j = 0; j < now.size(); ++j)
            move.From[j] = int(j);
    } else {
        move.OldCount = Targets.size();
        const TKVPresentTargets present(now.begin(), now.end());
        for (size_t i = 0; i < Targets.size(); ++i) {
            // A copy is judged, so adopting a serial changes nothing stored. Targets is replaced
            // below in any case.
            TKVTargetMove::TTarget old = Targets[i];
            const TKVTargetFate fate = kvTargetFate(present, old.Target, old.Serial);
            if (fate == TKVTargetFate::Park) {
                move.Left.push_back({i, old});
            } else if (fate == TKVTargetFate::Keep) {
                // Keep implies the target is in `now`, so the find succeeds. If the object appears
                // twice, only its first position is mapped.
                const auto at = std::find(now.begin(), now.end(), old.Target);
                move.From[size_t(at - now.begin())] = int(i);
            }
        }
    }
    Targets = move.Now;
    Known = true;
    return move;
}

TAbstrMusicObject* kvGroupTargetRoot(const TAbstrParameters& kind)
{
    TAbstrMusicObject* owner = kind.GetOwner();
    // A container kind drives its own node, and any other kind drives its owner's parent.
    if (!owner || (kind.GetParmTypeFlags() & obfContainer))
        return owner;
    return owner->GetParent();
}

std::vector<TAbstrParameters*> kvSubtreeParameters(TAbstrMusicObject* root)
{
    TParametersVector all;
    if (root)
        root->CollectParameters(all, 0);
    return std::vector<TAbstrParameters*>(all.begin(), all.end());
}

std::vector<TAbstrParameters*> kvWithVariables(const std::vector<TAbstrParameters*>& parms)
{
    std::vector<TAbstrParameters*> out;
    for (TAbstrParameters* p : parms)
        if (p && p->GetVariableCount() > 0)
            out.push_back(p);
    return out;
}

TKVOfferedVariables kvOfferedVariables(const std::vector<TAbstrParameters*>& candidates)
{
    TKVOfferedVariables offered;
    TAbstrCompositionEngine* engine =
        TKVParameters::d_factory ? TKVParameters::d_factory->GetCompositionEngine() : nullptr;
    if (!engine)
        return offered;
    for (TAbstrParameters* p : candidates) {
        const int n = p ? p->GetVariableCount() : 0;
        bool counted = false;
        for (int v = 0; v < n; ++v) {
            const QString name = p->GetVariableName(v);
            const int c = int(offered.Titles.indexOf(name));
            // A name seen before reuses its column's index without registering again. Example: two
            // objects offering "Volume" share one column and one index.
            const int index = c >= 0 ? offered.ColumnVariables[size_t(c)] : engine->RegisterVariable(name);
            TVariableProperties record;
            // Skipped when registration failed, when the object cannot read the variable, or when
            // the variable is hidden. Such variables open no column.
            if (index < 0 || !p->GetVariableValue(record, index) || (record.Flags & kvHiddenFromEditors))
                continue;
            counted = true;
            if (c < 0) {
                offered.Titles << name;
                offered.ColumnVariables.push_back(index);
            }
        }
        // An object becomes a row when any of its variables counts, even when all of them fall in
        // existing columns.
        if (counted)
            offered.Targets.push_back(p);
    }
    return offered;
}
