/*
 * Packs a signed pitch and an unsigned duration into fixed 11-bit fields of a step word and reads
 * them back; the flag helpers only OR, mask out or test bits.
 */
#include "groupstep.h"

namespace {

const uint32_t PitchMask = 0x7FF;         // bits 0-10
const int DurationShift = 11;
const uint32_t DurationMask = 0x7FF << DurationShift;  // bits 11-21

}  // namespace

int32_t SetPitchValue(int32_t word, int16_t value)
{
    // Only the value's low 11 bits are kept, so -1 stores 0x7FF, and 1024 stores 0x400, which
    // reads back as -1024.
    return int32_t((uint32_t(word) & ~PitchMask) | (uint32_t(uint16_t(value)) & PitchMask));
}

int32_t SetDurationValue(int32_t word, int16_t value)
{
    // The value is shifted before it is masked, so 3000 keeps 952.
    return int32_t((uint32_t(word) & ~DurationMask) | ((uint32_t(uint16_t(value)) << DurationShift) & DurationMask));
}

int16_t GetPitchValue(int32_t word)
{
    const uint32_t field = uint32_t(word) & PitchMask;
    // Bit 10 is the field's sign.
    return int16_t(field & 0x400 ? int32_t(field) - 0x800 : int32_t(field));
}

int32_t SetFlags(int32_t word, int32_t bits) { return int32_t(uint32_t(word) | uint32_t(bits)); }

int32_t ClearFlags(int32_t word, int32_t bits) { return int32_t(uint32_t(word) & ~uint32_t(bits)); }

bool IsSet(int32_t word, int32_t bit) { return (uint32_t(word) & uint32_t(bit)) != 0; }

int16_t kvGetDurationValue(int32_t word) { return int16_t((uint32_t(word) & DurationMask) >> DurationShift); }
