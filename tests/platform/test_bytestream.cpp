/*
 * Exercises KVByteWriter and KVByteReader, which write and read little-endian integers in one byte
 * block. A refused read throws EStreamError and leaves the reader's position where it was, and
 * ReadCount checks a count against the bytes that remain. The writer can reserve, extend in place
 * and patch earlier bytes, and TakeArray hands its buffer over, after which further writes throw.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "bytestream.h"

TEST(ByteStream, WritesLittleEndian)
{
    KVByteWriter w;
    w.WriteI32(501);
    w.WriteU16(0x1234);
    w.WriteU8(0xAB);
    // 501 is 0x1F5, so F5 01 00 00, then 0x1234 with its low byte first.
    const QByteArray expected("\xF5\x01\x00\x00\x34\x12\xAB", 7);
    EXPECT_EQ(w.Data(), expected);

    KVByteReader r(w.Data());
    EXPECT_EQ(r.ReadI32(), 501);
    EXPECT_EQ(r.ReadU16(), 0x1234);
    EXPECT_EQ(r.ReadU8(), 0xAB);
    EXPECT_TRUE(r.AtEnd());
}

TEST(ByteStream, RefusesToReadPastTheEnd)
{
    const QByteArray three("\x01\x02\x03", 3);
    KVByteReader r(three);
    try {
        r.ReadI32();
        FAIL() << "a 4-byte read of a 3-byte block must fail";
    } catch (const EStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("truncated"), std::string::npos) << e.what();
    }
    EXPECT_EQ(r.Position(), 0) << "a refused read consumes nothing";
    // After the refused read the first two bytes still read, low byte first, as 0x0201.
    EXPECT_EQ(r.ReadU16(), 0x0201);
    EXPECT_THROW(r.ReadU16(), EStreamError);
}

TEST(ByteStream, CountsAreCheckedAgainstWhatRemains)
{
    KVByteWriter w;
    w.WriteI32(1000000);  // claims a million 24-byte records
    w.WriteI32(0);
    KVByteReader r(w.Data());
    // A million 24-byte records cannot fit in the 4 bytes left after the count.
    EXPECT_THROW(r.ReadCount(24), EStreamError);

    KVByteWriter neg;
    neg.WriteI32(-1);
    KVByteReader rn(neg.Data());
    EXPECT_THROW(rn.ReadCount(1), EStreamError);

    KVByteWriter ok;
    ok.WriteI32(2);
    ok.WriteI32(7);
    ok.WriteI32(8);
    KVByteReader ro(ok.Data());
    // Two 4-byte records fill the 8 bytes left exactly, so the count passes.
    EXPECT_EQ(ro.ReadCount(4), 2);
}

// A block is built in one buffer and handed over as it is: what was written
// (also across growth, in-place fills and patches), and nothing after.
TEST(ByteStream, TheWrittenBlockIsHandedOverWhole)
{
    KVByteWriter w;
    w.Reserve(6);
    w.WriteU16(0x0102);
    unsigned char* filled = w.Extend(3);
    filled[0] = 7, filled[1] = 8, filled[2] = 9;
    for (int i = 0; i < 1000; ++i)  // past the reserve and several doublings
        w.WriteU8(uint8_t(i));
    // Offset 1 overwrites the U16's high byte and the extended 7 and 8 with D4 C3 B2 A1, leaving
    // 02 first and 9 replaced too; bytes 5 and 6 are the loop's 0 and 1.
    w.PatchU32(1, 0xA1B2C3D4);
    EXPECT_EQ(w.Size(), 1005);
    EXPECT_EQ(w.Data().left(7), QByteArray("\x02\xD4\xC3\xB2\xA1\x00\x01", 7));
    EXPECT_EQ(uint8_t(w.Data()[1004]), uint8_t(999 % 256));

    const QByteArray before = w.Data();
    std::unique_ptr<unsigned char[]> taken(w.TakeArray());
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(taken.get()), w.Size()), before);
    EXPECT_TRUE(w.Data().isEmpty());
    EXPECT_THROW(w.WriteI32(1), std::logic_error) << "the bytes are no longer the writer's";

    KVByteWriter empty;
    std::unique_ptr<unsigned char[]> none(empty.TakeArray());
    // Even a writer that wrote nothing hands over an array, not null.
    EXPECT_NE(none, nullptr);
    EXPECT_EQ(empty.Size(), 0);
}
