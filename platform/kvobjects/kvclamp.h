#pragma once
// A 64-bit intermediate (a product of times, a scaled length) brought back
// to the 32-bit ticks the records store: it saturates instead of wrapping.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

inline int32_t kvClampToInt32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Truncation toward zero of a computed value (a scaled range, a period over a
// ratio) kept inside the target's range, so that extreme or damaged inputs
// cannot make the conversion undefined; NaN gives 0.
inline int64_t kvTruncToInt64(double x)
{
    if (std::isnan(x))
        return 0;
    if (x >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (x <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return int64_t(x);
}
inline int32_t kvTruncToInt32(double x) { return kvClampToInt32(kvTruncToInt64(x)); }
