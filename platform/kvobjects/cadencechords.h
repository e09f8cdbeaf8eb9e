// The chords of a stored cadence as tone offsets, for the algorithms that
// write a cadence as notes.
#pragma once

#include <cstdint>
#include <vector>

#include "cadence.h"
#include "kvexport.h"

// Chord `index` of the cadence: the set bits of its mask appended to `out`
// as ascending semitone offsets. 1 for every chord the cadence has (its
// tone list may be empty), 0 past the last one or for a record without
// arrays.
KV_API int GetCadenceChordData(int index, const TCadence& cadence, std::vector<int16_t>& out);
