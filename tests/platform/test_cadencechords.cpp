// The chords of a stored cadence as tone offsets: each chord's mask bits in
// ascending order, an answer for every chord the cadence has and none past
// the last.
#include <gtest/gtest.h>

#include <vector>

#include "cadencechords.h"

TEST(CadenceChordData, EachChordGivesItsMaskBitsAscendingAndNothingPastTheLast)
{
    int32_t masks[] = {0x91, 0x4880, 0, int32_t(0x80000001u)};
    uint8_t durations[] = {1, 1, 2, 1};
    TCadence cadence;
    cadence.Count = 4;
    cadence.Masks = masks;
    cadence.Durations = durations;
    struct Case {
        const char* name;
        int index;
        int result;
        std::vector<int16_t> tones;
    };
    const Case cases[] = {
        {"C major", 0, 1, {0, 4, 7}},
        {"G major over the octave", 1, 1, {7, 11, 14}},
        {"a chord without tones still exists", 2, 1, {}},
        {"the top bit", 3, 1, {0, 31}},
        {"past the last chord", 4, 0, {}},
        {"a negative index", -1, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> out;
        EXPECT_EQ(GetCadenceChordData(c.index, cadence, out), c.result) << c.name;
        EXPECT_EQ(out, c.tones) << c.name;
    }
    cadence.Masks = nullptr;
    cadence.Durations = nullptr;
    std::vector<int16_t> out;
    EXPECT_EQ(GetCadenceChordData(0, TCadence{}, out), 0) << "a blank record has no chord";
}
