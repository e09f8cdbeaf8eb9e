// The codes that TAbstrMusicObject::Signal carries along the tree. They live
// in a small base so that the parameter interface can name them without the
// tree's declaration.
#pragma once

#include <cstdint>

struct TAMOCodes {
    enum AMOEvent : uint8_t {
        amoStructureChanged = 1,
        // The composition's contents changed without a change of its
        // structure (events edited, an object renamed, a preset loaded): sent
        // to the root, whose composition object marks itself changed.
        amoContentsChanged = 2,
        amoModeChanged = 5,
        amoReserved = 6,
        amoCompTimeChanged = 7,
        amoLoadProgression = 9,
        amoAppendProgression = 10,
        amoSaveProgression = 11,
        amoRandomizeStart = 12,
        amoRandomizeRange = 13,
        amoSaveSeeds = 14,
        amoClearSeeds = 15,
    };
};
