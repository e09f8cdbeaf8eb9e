#include "bytestream.h"

#include <cstring>
#include <string>

KVByteReader::KVByteReader(const char* data, int size) : Data(data), Length(data ? size : 0)
{
    if (Length < 0)
        Length = 0;
}

KVByteReader::KVByteReader(const QByteArray& bytes) : KVByteReader(bytes.constData(), int(bytes.size())) {}

void KVByteReader::Require(int count) const
{
    if (count < 0 || count > Length - Pos)
        throw EStreamError("Block is truncated: " + std::to_string(count) + " bytes needed at offset " +
                           std::to_string(Pos) + ", " + std::to_string(Length - Pos) + " left");
}

void KVByteReader::Seek(int position)
{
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
    if (elementSize > 0 && int64_t(count) * elementSize > int64_t(Remaining()))
        throw EStreamError("Count " + std::to_string(count) + " exceeds the block at offset " +
                           std::to_string(Pos - 4));
    return count;
}

void KVByteWriter::WriteU8(uint8_t v) { Bytes.append(char(v)); }

void KVByteWriter::WriteU16(uint16_t v)
{
    char b[2] = {char(v & 0xFF), char(v >> 8)};
    Bytes.append(b, 2);
}

void KVByteWriter::WriteU32(uint32_t v)
{
    char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    Bytes.append(b, 4);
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
        Bytes.append(static_cast<const char*>(data), count);
}

void KVByteWriter::PatchU32(int offset, uint32_t v)
{
    if (offset < 0 || offset + 4 > Bytes.size())
        throw EStreamError("Patch outside the written bytes");
    for (int i = 0; i < 4; ++i)
        Bytes[offset + i] = char((v >> (8 * i)) & 0xFF);
}

unsigned char* KVByteWriter::TakeArray() const
{
    auto* out = new unsigned char[size_t(Bytes.size() > 0 ? Bytes.size() : 1)];
    std::memcpy(out, Bytes.constData(), size_t(Bytes.size()));
    return out;
}
