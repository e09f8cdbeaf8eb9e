// Type ids: four ASCII letters read as a little-endian 32-bit value, so the
// first letter is in the low byte ("TRAK" is 0x4B415254).
#pragma once

#include <QString>
#include <cstdint>

#include "kvexport.h"

constexpr int32_t kvTypeId(const char (&letters)[5])
{
    return int32_t(uint32_t(uint8_t(letters[0])) | uint32_t(uint8_t(letters[1])) << 8 |
                   uint32_t(uint8_t(letters[2])) << 16 | uint32_t(uint8_t(letters[3])) << 24);
}

// The four letters of a type id, for messages and listings.
KV_API QString kvTypeIdText(int32_t id);
