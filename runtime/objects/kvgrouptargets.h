// The objects that the kinds setting other objects' variables span by span
// (envelope and variable-control groups and their single-object twins)
// drive: the parameter objects under a node, those with variables (the list
// that stored target positions refer to), and the grid their span editors
// lay out: a column per variable name that some object offers editors and a
// row per object offering one.
//
// Also the settings other kinds keep per object of a list they rebuild from
// the tree (one pitch or flag per note track under the parent, say): a
// layout that follows the list's objects, so that each setting stays with
// its object whatever the tree's edits do to the positions.
#pragma once

#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "kvexport.h"

class TAbstrMusicObject;
class TAbstrParameters;

// A number that names a live parameter object for the whole run of the
// process: an object made later, even at a freed object's address, gets
// another. 0 when no live object of the base class sits at the address.
// Settings keyed by a target's address carry it, so that they never pass to
// an object that takes a deleted target's place.
KV_API uint64_t kvParametersSerial(const TAbstrParameters* p);
// Kept by the parameter-object base class as its objects come and go.
KV_API void kvNoteParametersMade(const TAbstrParameters* p);
KV_API void kvNoteParametersGone(const TAbstrParameters* p);

// What becomes of a setting of `target` once a change of the tree is
// complete, `present` being the objects of the subtree the kind drives.
enum class TKVTargetFate {
    Keep,  // its object is there
    Park,  // its object lives but left the subtree: the setting waits, inert,
           // in case the same object comes back (a move undone, a move back)
    Drop   // its object is gone
};
using TKVPresentTargets = std::set<const TAbstrParameters*>;
// `serial` is the one recorded with the setting; one made without it (0)
// takes its present target's.
KV_API TKVTargetFate kvTargetFate(const TKVPresentTargets& present, const TAbstrParameters* target,
                                  uint64_t& serial);

// The order in which a group writes its settings: by variable, then by the
// target's position in the reader's list (no position last), then by the
// target's age; never by address, so that one project saves to the same
// bytes each time.
struct TKVSaveOrder {
    int32_t Variable;
    uint32_t Position;
    uint64_t Serial;
    bool operator<(const TKVSaveOrder& o) const
    {
        return std::tie(Variable, Position, Serial) < std::tie(o.Variable, o.Position, o.Serial);
    }
};

// A variable whose record carries this flag is not offered to editors.
constexpr uint32_t kvHiddenFromEditors = 0x10000u;

// The node whose subtree a kind drives: its owner for a container kind (a
// group), the owner's parent for any other; null without an owner.
KV_API TAbstrMusicObject* kvGroupTargetRoot(const TAbstrParameters& kind);
// The parameter objects of the node's whole subtree, the node's own first;
// none for null.
KV_API std::vector<TAbstrParameters*> kvSubtreeParameters(TAbstrMusicObject* root);
// Those with at least one variable, in the same order.
KV_API std::vector<TAbstrParameters*> kvWithVariables(const std::vector<TAbstrParameters*>& parms);

struct TKVOfferedVariables {
    QStringList Titles;                      // column c + 1 shows Titles[c]
    std::vector<int32_t> ColumnVariables;    // its engine variable index
    std::vector<TAbstrParameters*> Targets;  // row r + 1 is Targets[r]
};
// The columns and rows of a span editor over `candidates`: each variable an
// object can read and does not hide from editors counts; a name seen
// before shares its column (and index). Indexes come from the engine's
// registry; without an engine nothing is offered.
KV_API TKVOfferedVariables kvOfferedVariables(const std::vector<TAbstrParameters*>& candidates);

// The way from the list a kind's per-object settings were laid out for to
// the list the tree gives now.
struct TKVTargetMove {
    struct TTarget {
        const TAbstrParameters* Target;
        uint64_t Serial;
    };
    size_t OldCount = 0;
    // Per position of the new list: the object's position in the old one,
    // or -1 for an object new to the list (a new object at a gone one's
    // address included).
    std::vector<int> From;
    std::vector<TTarget> Now;
    // Objects of the old list that live but left it, by old position.
    std::vector<std::pair<size_t, TTarget>> Left;
    bool IsIdentity() const;
};

// The objects a kind's per-object settings are laid out for, in order.
// Settings read from a block count positions in a list not known until the
// read (or the paste, or the copy) is complete: the first Follow in a tree
// takes the list it is given as theirs; every later one answers how each
// object moved, was parked (it lives outside the list) or went.
class KV_API TKVTargetLayout {
public:
    // The settings now count positions in the next list given.
    void Forget() { Known = false; }
    bool IsKnown() const { return Known; }
    TKVTargetMove Follow(const std::vector<TAbstrParameters*>& now);

private:
    std::vector<TKVTargetMove::TTarget> Targets;
    bool Known = false;
};

// A setting whose object left the list and lives: it waits, inert, for the
// same object to come back.
template <class TValue>
struct TKVParkedValue {
    const TAbstrParameters* Target;
    uint64_t Serial;
    TValue Value;
};
template <class TValue>
using TKVParkedValues = std::vector<TKVParkedValue<TValue>>;

// What becomes of values laid out past the end of the list (a block may
// hold more than there are objects).
enum class TKVPastList {
    Keep,  // they stay after the list, saved and ignored
    Drop
};

// Lays one list of per-object values out for the new list: each object
// keeps its own value, one that left waits in `parked`, a returning one gets
// its parked value back, and a new one gets `fresh`, never another's. With
// `fillToList` every object of the list gets a value; without it, objects
// at the end with none stay without (unless values past the list are kept).
template <class TValue>
void kvFollowMove(std::vector<TValue>& values, TKVParkedValues<TValue>& parked, const TKVTargetMove& move,
                  const TValue& fresh, TKVPastList past, bool fillToList = true)
{
    std::vector<TValue> tail;
    if (values.size() > move.OldCount)
        tail.assign(values.begin() + std::ptrdiff_t(move.OldCount), values.end());
    if (past == TKVPastList::Drop)
        tail.clear();
    parked.erase(std::remove_if(parked.begin(), parked.end(),
                                [](const TKVParkedValue<TValue>& p) {
                                    return kvParametersSerial(p.Target) != p.Serial;
                                }),
                 parked.end());
    for (const auto& left : move.Left)
        if (left.first < values.size())
            parked.push_back({left.second.Target, left.second.Serial, TValue(values[left.first])});
    const size_t count = move.Now.size();
    std::vector<std::optional<TValue>> laid(count);
    for (size_t j = 0; j < count; ++j) {
        const int from = move.From[j];
        if (from >= 0) {
            if (size_t(from) < values.size())
                laid[j] = TValue(values[size_t(from)]);
            continue;
        }
        const TKVTargetMove::TTarget& now = move.Now[j];
        const auto back = std::find_if(parked.begin(), parked.end(), [&](const TKVParkedValue<TValue>& p) {
            return p.Target == now.Target && p.Serial == now.Serial;
        });
        if (back != parked.end()) {
            laid[j] = back->Value;
            parked.erase(back);
        }
    }
    size_t length = count;
    if (!fillToList && tail.empty())
        while (length > 0 && !laid[length - 1])
            --length;
    std::vector<TValue> out;
    out.reserve(length + tail.size());
    for (size_t j = 0; j < length; ++j)
        out.push_back(laid[j] ? *laid[j] : fresh);
    out.insert(out.end(), tail.begin(), tail.end());
    values = std::move(out);
}
