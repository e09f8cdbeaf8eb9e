// Fields of state blocks that several kinds write alike: a text (an int32
// length that counts a terminating zero byte, then that many bytes of
// Windows-1252, read up to the first zero byte) and a flag of two bytes (the
// first carries it).
#pragma once

#include <QByteArray>
#include <QString>

#include "ansitext.h"
#include "bytestream.h"

inline void kvWriteBlockText(KVByteWriter& w, const QString& text)
{
    const QByteArray bytes = kvToAnsi(text);
    w.WriteI32(int32_t(bytes.size()) + 1);
    w.WriteBytes(bytes);
    w.WriteU8(0);
}

// A length below 1 has no room for the zero byte: the block is damaged.
inline QString kvReadBlockText(KVByteReader& r)
{
    const int32_t length = r.ReadCount(1);
    if (length < 1)
        throw EStreamError("a text of length " + std::to_string(length));
    return kvFromAnsiUpToZero(r.ReadBytes(length));
}

inline void kvWriteBlockFlag(KVByteWriter& w, bool on)
{
    w.WriteU8(on ? 1 : 0);
    w.WriteU8(0);
}

inline bool kvReadBlockFlag(KVByteReader& r)
{
    const bool on = r.ReadU8() != 0;
    r.Skip(1);
    return on;
}
