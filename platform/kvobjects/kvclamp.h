#pragma once
// A 64-bit intermediate (a product of times, a scaled length) brought back
// to the 32-bit ticks the records store: it saturates instead of wrapping.
#include <algorithm>
#include <cstdint>
#include <limits>

inline int32_t kvClampToInt32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}
