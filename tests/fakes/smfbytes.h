// Standard MIDI file bytes written out by hand in tests: a variable-length
// quantity and a track chunk around its body.
#pragma once

#include <QByteArray>
#include <cstdint>

inline QByteArray vlq(uint32_t value)
{
    QByteArray out(1, char(value & 0x7F));
    while (value >>= 7)
        out.prepend(char(0x80 | (value & 0x7F)));
    return out;
}

// An MTrk chunk of a body.
inline QByteArray chunk(const QByteArray& body)
{
    QByteArray t = "MTrk";
    for (int shift = 24; shift >= 0; shift -= 8)
        t.append(char(body.size() >> shift));
    return t + body;
}
