// The objects that the kinds setting other objects' variables span by span
// (envelope and variable-control groups and their single-object twins)
// drive: the parameter objects under a node, those with variables (the list
// that stored target positions refer to), and the grid their span editors
// lay out: a column per variable name that some object offers editors and a
// row per object offering one.
#pragma once

#include <QStringList>
#include <cstdint>
#include <set>
#include <tuple>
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
