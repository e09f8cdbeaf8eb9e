// The cadence record that the database's cadence picker fills for the
// algorithms that end phrases with a cadence. The caller owns both arrays
// (made with new[], freed with delete[]); the record's own destruction
// releases only its name. A blank record has ID 0, no name, Count 0 and no
// arrays.
#pragma once

#include <QString>
#include <cstdint>

struct TCadence {
    int32_t ID = 0;
    QString Name;
    int32_t Count = 0;
    uint8_t* Durations = nullptr;  // Count relative durations, 1 to 8
    int32_t* Masks = nullptr;      // Count chord masks: bit p, the pitch p semitones above the lowest C
};
