// Little-endian byte builders for writing a kind's state block out by hand,
// a parameter object's block and its reading, and the check that a block of
// another version or a damaged one leaves the object as it was.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <vector>

#include "abstrparameters.h"
#include "bytestream.h"

namespace kvblock {

inline QByteArray i32(int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
inline QByteArray i16(int16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }
inline QByteArray f32(float v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
inline QByteArray f64(double v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); }
// A text field: its length with the zero byte, the text, the zero byte.
inline QByteArray text(const QByteArray& t) { return i32(int32_t(t.size()) + 1) + t + '\0'; }

inline QByteArray blockOf(const TAbstrParameters& parms)
{
    unsigned char* raw = nullptr;
    const int size = parms.SaveToStream(&raw, 0);
    QByteArray bytes(reinterpret_cast<const char*>(raw), size);
    delete[] raw;
    return bytes;
}

inline void load(TAbstrParameters& parms, QByteArray bytes)
{
    parms.LoadFromStream(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size()));
}

struct TBlockCase {
    const char* name;
    QByteArray bytes;
    bool throws;  // a damaged block is refused with EStreamError
};

// Reads each case into `parms`: it throws when the case says so, and the
// object's block stays what it was before.
inline void expectBlocksChangeNothing(TAbstrParameters& parms, const std::vector<TBlockCase>& cases)
{
    const QByteArray before = blockOf(parms);
    for (const TBlockCase& c : cases) {
        bool threw = false;
        try {
            load(parms, c.bytes);
        } catch (const EStreamError&) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws) << c.name;
        EXPECT_EQ(blockOf(parms), before) << c.name;
    }
}

}  // namespace kvblock
