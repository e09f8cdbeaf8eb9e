// The objects that the kinds setting other objects' variables span by span
// (envelope and variable-control groups and their single-object twins)
// drive: the parameter objects under a node, those with variables (the list
// that stored target positions refer to), and the grid their span editors
// lay out: a column per variable name that some object offers editors and a
// row per object offering one.
#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

#include "kvexport.h"

class TAbstrMusicObject;
class TAbstrParameters;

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
