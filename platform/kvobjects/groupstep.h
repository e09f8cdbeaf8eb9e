// The step word of a melodic group: four flag bits and two small values,
// packed into 32 bits. The values sit in bits the flags never use:
//
//   bit 31 gsNoteStart, bit 30 gsNoteEnd, bit 25 gsFirstNote, bit 22 gsStepDown
//   bits 11-21: duration value, 0 to 2047
//   bits 0-10:  pitch value, -1024 to 1023 (two's complement)
//   bits 23, 24, 26-29: unused, left as they are
//
// A value outside its field's range keeps only the field's low bits. Stored
// words are meaningful only to functions with this layout.
#pragma once

#include <cstdint>

#include "kvexport.h"

constexpr int32_t gsNoteStart = int32_t(0x80000000u);
constexpr int32_t gsNoteEnd = 0x40000000;
constexpr int32_t gsFirstNote = 0x2000000;
constexpr int32_t gsStepDown = 0x400000;

KV_EXPORT int32_t SetPitchValue(int32_t word, int16_t value);
KV_EXPORT int32_t SetDurationValue(int32_t word, int16_t value);
// What SetPitchValue stored, as a signed 16-bit number.
KV_EXPORT int16_t GetPitchValue(int32_t word);
KV_EXPORT int32_t SetFlags(int32_t word, int32_t bits);
KV_EXPORT int32_t ClearFlags(int32_t word, int32_t bits);
KV_EXPORT bool IsSet(int32_t word, int32_t bit);

// The duration value back, for readers of stored groups (the listing, tests).
KV_API int16_t kvGetDurationValue(int32_t word);
