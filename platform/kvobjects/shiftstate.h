// The shift state of a mouse gesture with which the user edits events: a
// one-byte set (shift 0, alt 1, ctrl 2, left 3, right 4, middle 5, double 6).
#pragma once

#include <cstdint>

struct TShiftState {
    enum Element : uint8_t { ssShift = 0, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
    uint8_t Bits = 0;

    bool Contains(Element e) const { return (Bits >> e) & 1u; }
    TShiftState& Include(Element e) { Bits = uint8_t(Bits | (1u << e)); return *this; }
    TShiftState& Exclude(Element e) { Bits = uint8_t(Bits & ~(1u << e)); return *this; }
    bool operator==(const TShiftState& o) const { return Bits == o.Bits; }
};
