// The record of one composable variable of one object, as it travels between
// the owning object, the composition environment and the controlling
// algorithm, and the enumeration of how pitches are fitted to the harmony.
// The layout is binding: all fields are 32-bit, in this order.
#pragma once

#include <cstdint>

class TAbstrParameters;

struct TVariableProperties {
    TAbstrParameters* Owner = nullptr;
    int32_t VariableIndex = 0;
    uint32_t Flags = 0;
    int32_t Maximum = 0;
    int32_t Minimum = 0;
    int32_t High = 0;
    int32_t Low = 0;
    int32_t Value = 0;
    int32_t PreviousValue = 0;
    int32_t ChangeLimit = 0;
    int32_t Step = 1;
    int32_t SetHigh = 0;
    int32_t SetLow = 0;
    int32_t SetStart = 0;
    int32_t SetChangeLimit = 0;
    int32_t Reserved1 = 0;
    int32_t Reserved2 = 0;
};

// Flag bits of TVariableProperties::Flags that the system itself gives a
// meaning; every other bit belongs to the owning object and its controller.
enum : uint32_t {
    vfPitchVariable = 0x80000000u,
    vfJustReset = 0x40000000u,
    vfFitToScale = 0x20000000u,  // on a pitch variable
    vfFitToChord = 0x10000000u,  // on a pitch variable
};

struct TVariablePropertiesEx : TVariableProperties {
    int32_t DefaultHigh = 0;
    int32_t DefaultLow = 0;
    int32_t DefaultStart = 0;
    int32_t DefaultChangeLimit = 0;
};

enum TPitchSource : int8_t {
    psChord = 0,
    psScale = 1,
    psAll = 2,
    psChordOrScale = 3,
    psChordOrAll = 4,
    psScaleOrAll = 5,
};

// Reads a 32-bit field that carries float bits (floating-point variables).
inline float kvFieldAsFloat(int32_t field)
{
    float f;
    static_assert(sizeof f == sizeof field, "float is 32-bit");
    __builtin_memcpy(&f, &field, sizeof f);
    return f;
}
inline int32_t kvFloatAsField(float f)
{
    int32_t field;
    __builtin_memcpy(&field, &f, sizeof f);
    return field;
}
