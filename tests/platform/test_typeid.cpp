/*
 * Checks that kvTypeId packs a four-letter tag into an integer at compile time and that
 * kvTypeIdText turns it back into the same text.
 */
#include <gtest/gtest.h>

#include "typeid.h"

TEST(TypeId, FirstLetterInTheLowByte)
{
    static_assert(kvTypeId("TRAK") == 0x4B415254, "TRAK");
    EXPECT_EQ(kvTypeId("gen0"), 0x306E6567);
    EXPECT_EQ(kvTypeId("MIDI"), 0x4944494D);
    EXPECT_EQ(kvTypeIdText(kvTypeId("KVEQ")), QString("KVEQ"));
}
