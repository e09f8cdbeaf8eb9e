/*
 * Reads and writes little-endian fields. KVByteReader walks a buffer it does not own, and every
 * read passes through Require, which throws EStreamError rather than read past the end.
 * KVByteWriter appends into one new[] buffer that Extend grows by doubling through Reserve. Data
 * serves a QByteArray copy that is rebuilt only after a write. TakeArray hands the buffer itself
 * to the caller, after which the writer can no longer grow.
 */
#include "bytestream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

// A null pointer or a negative size gives an empty reader. The bytes must outlive the reader,
// which only points at them.
KVByteReader::KVByteReader(const char* data, int size) : Data(data), Length(data ? size : 0)
{
    if (Length < 0)
        Length = 0;
}

KVByteReader::KVByteReader(const QByteArray& bytes) : KVByteReader(bytes.constData(), int(bytes.size())) {}

void KVByteReader::Require(int count) const
{
    // Comparing against Length − Pos, rather than Pos + count, cannot overflow. With 10 bytes and
    // Pos 8, a request for 4 throws.
    if (count < 0 || count > Length - Pos)
        throw EStreamError("Block is truncated: " + std::to_string(count) + " bytes needed at offset " +
                           std::to_string(Pos) + ", " + std::to_string(Length - Pos) + " left");
}

void KVByteReader::Seek(int position)
{
    // Seeking to Length itself is allowed and leaves the reader at its end.
    if (position < 0 || position > Length)
        throw EStreamError("Seek outside the block: offset " + std::to_string(position));
    Pos = position;
}

void KVByteReader::Skip(int count)
{
    Require(count);
    Pos += count;
}

uint8_t KVByteReader::ReadU8()
{
    Require(1);
    return uint8_t(Data[Pos++]);
}

uint16_t KVByteReader::ReadU16()
{
    Require(2);
    const auto* p = reinterpret_cast<const uint8_t*>(Data + Pos);
    Pos += 2;
    // The first byte is the low one: 0x34 then 0x12 read as 0x1234.
    return uint16_t(p[0] | p[1] << 8);
}

uint32_t KVByteReader::ReadU32()
{
    Require(4);
    const auto* p = reinterpret_cast<const uint8_t*>(Data + Pos);
    Pos += 4;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float KVByteReader::ReadFloat()
{
    uint32_t bits = ReadU32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double KVByteReader::ReadDouble()
{
    // The low 32-bit half comes first, matching WriteDouble.
    uint64_t lo = ReadU32();
    uint64_t hi = ReadU32();
    uint64_t bits = lo | hi << 32;
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

void KVByteReader::ReadBytes(void* out, int count)
{
    Require(count);
    std::memcpy(out, Data + Pos, size_t(count));
    Pos += count;
}

QByteArray KVByteReader::ReadBytes(int count)
{
    Require(count);
    QByteArray out(Data + Pos, count);
    Pos += count;
    return out;
}

int32_t KVByteReader::ReadCount(int elementSize)
{
    int32_t count = ReadI32();
    if (count < 0)
        throw EStreamError("Negative count " + std::to_string(count) + " at offset " + std::to_string(Pos - 4));
    // The product is taken in 64 bits so a huge count cannot overflow. A count of 10 with 22-byte
    // elements needs 220 bytes left. An elementSize of 0 checks only the sign.
    if (elementSize > 0 && int64_t(count) * elementSize > int64_t(Remaining()))
        throw EStreamError("Count " + std::to_string(count) + " exceeds the block at offset " +
                           std::to_string(Pos - 4));
    return count;
}

void KVByteWriter::Reserve(int count)
{
    if (count < 0)
        return;
    // The sum is taken in 64 bits to detect a total beyond int's range before it wraps.
    const int64_t needed = int64_t(Length) + count;
    if (needed > std::numeric_limits<int>::max())
        throw std::length_error("A block of more than 2 GB");
    if (needed <= Capacity)
        return;
    // After TakeArray, Buffer is null while Length is kept. Growing then would silently drop the
    // handed-over bytes, so it throws instead.
    if (!Buffer && Length > 0)
        throw std::logic_error("Bytes written after the block was handed over");
    std::unique_ptr<unsigned char[]> grown(new unsigned char[size_t(needed)]);
    if (Length > 0)
        std::memcpy(grown.get(), Buffer.get(), size_t(Length));
    Buffer = std::move(grown);
    Capacity = int(needed);
}

unsigned char* KVByteWriter::Extend(int count)
{
    if (count < 0)
        count = 0;
    if (int64_t(Length) + count > Capacity) {
        // Doubling keeps a long run of small writes linear.
        const int64_t doubled = std::max<int64_t>(int64_t(Capacity) * 2, 64);
        const int64_t wanted = std::max<int64_t>(int64_t(Length) + count, doubled);
        Reserve(int(std::min<int64_t>(wanted, std::numeric_limits<int>::max()) - Length));
        // When doubling was clamped at int's maximum, this exact request either fits or throws
        // length_error.
        if (int64_t(Length) + count > Capacity)
            Reserve(count);
    }
    unsigned char* at = Buffer.get() + Length;
    Length += count;
    // The cached copy is now stale, so the next Data call rebuilds it.
    CopyFresh = false;
    return at;
}

void KVByteWriter::WriteU8(uint8_t v) { *Extend(1) = v; }

void KVByteWriter::WriteU16(uint16_t v)
{
    unsigned char* b = Extend(2);
    b[0] = uint8_t(v & 0xFF);
    b[1] = uint8_t(v >> 8);
}

void KVByteWriter::WriteU32(uint32_t v)
{
    unsigned char* b = Extend(4);
    b[0] = uint8_t(v & 0xFF);
    b[1] = uint8_t((v >> 8) & 0xFF);
    b[2] = uint8_t((v >> 16) & 0xFF);
    b[3] = uint8_t(v >> 24);
}

void KVByteWriter::WriteFloat(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    WriteU32(bits);
}

void KVByteWriter::WriteDouble(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    WriteU32(uint32_t(bits));
    WriteU32(uint32_t(bits >> 32));
}

void KVByteWriter::WriteBytes(const void* data, int count)
{
    if (count > 0)
        std::memcpy(Extend(count), data, size_t(count));
}

void KVByteWriter::PatchU32(int offset, uint32_t v)
{
    if (offset < 0 || int64_t(offset) + 4 > Length || !Buffer)
        throw EStreamError("Patch outside the written bytes");
    for (int i = 0; i < 4; ++i)
        Buffer[size_t(offset + i)] = uint8_t((v >> (8 * i)) & 0xFF);
    CopyFresh = false;
}

const QByteArray& KVByteWriter::Data() const
{
    if (!CopyFresh) {
        Copy = Buffer ? QByteArray(reinterpret_cast<const char*>(Buffer.get()), Length) : QByteArray();
        CopyFresh = true;
    }
    return Copy;
}

unsigned char* KVByteWriter::TakeArray()
{
    Copy.clear();
    CopyFresh = true;
    Capacity = 0;
    // An empty writer still returns an array the caller can delete[].
    if (!Buffer)
        return new unsigned char[1];
    return Buffer.release();
}
