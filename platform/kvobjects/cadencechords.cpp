// The chords of a stored cadence: see cadencechords.h.
#include "cadencechords.h"

int GetCadenceChordData(int index, const TCadence& cadence, std::vector<int16_t>& out)
{
    if (index < 0 || index >= cadence.Count || !cadence.Masks)
        return 0;
    const uint32_t mask = uint32_t(cadence.Masks[index]);
    for (int16_t bit = 0; bit < 32; ++bit)
        if (mask & (1u << bit))
            out.push_back(bit);
    return 1;
}
