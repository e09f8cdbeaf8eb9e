// Little-endian reader and writer over QByteArray for state blocks and file
// records. The reader never trusts a count: it refuses to read past its end
// and says so with a clear error.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "kvexport.h"

// Thrown when a block ends before the bytes it claims.
class KV_API EStreamError : public std::runtime_error {
public:
    explicit EStreamError(const std::string& what) : std::runtime_error(what) {}
};

class KV_API KVByteReader {
public:
    KVByteReader(const char* data, int size);
    explicit KVByteReader(const QByteArray& bytes);

    int Position() const { return Pos; }
    int Size() const { return Length; }
    int Remaining() const { return Length - Pos; }
    bool AtEnd() const { return Pos >= Length; }
    void Seek(int position);  // within 0..Size()
    void Skip(int count);

    uint8_t ReadU8();
    int8_t ReadI8() { return int8_t(ReadU8()); }
    uint16_t ReadU16();
    int16_t ReadI16() { return int16_t(ReadU16()); }
    uint32_t ReadU32();
    int32_t ReadI32() { return int32_t(ReadU32()); }
    float ReadFloat();
    double ReadDouble();
    void ReadBytes(void* out, int count);
    QByteArray ReadBytes(int count);
    // A count read from the block, refused unless count*elementSize bytes remain.
    int32_t ReadCount(int elementSize);
    // Throws unless `count` bytes remain.
    void Require(int count) const;

private:
    const char* Data;
    int Length;
    int Pos = 0;
};

// The writer keeps its bytes in one new[] buffer that grows by doubling, so
// that TakeArray hands the block over as it is, without a copy.
class KV_API KVByteWriter {
public:
    KVByteWriter() = default;
    KVByteWriter(const KVByteWriter&) = delete;
    KVByteWriter& operator=(const KVByteWriter&) = delete;

    // Room for `count` more bytes, for a writer that knows its size.
    void Reserve(int count);
    // `count` bytes added at the end, to be filled in place before the next
    // write.
    unsigned char* Extend(int count);

    void WriteU8(uint8_t v);
    void WriteI8(int8_t v) { WriteU8(uint8_t(v)); }
    void WriteU16(uint16_t v);
    void WriteI16(int16_t v) { WriteU16(uint16_t(v)); }
    void WriteU32(uint32_t v);
    void WriteI32(int32_t v) { WriteU32(uint32_t(v)); }
    void WriteFloat(float v);
    void WriteDouble(double v);
    void WriteBytes(const void* data, int count);
    void WriteBytes(const QByteArray& bytes) { WriteBytes(bytes.constData(), int(bytes.size())); }
    void PatchU32(int offset, uint32_t v);  // overwrite a field written earlier

    int Size() const { return Length; }
    // A copy of the bytes written so far (none once taken).
    const QByteArray& Data() const;
    // The bytes as a new[] array for the interfaces whose callers free with
    // delete[]: the writer's own buffer, handed over. Size() still tells
    // how many bytes it holds; the writer holds none after.
    unsigned char* TakeArray();

private:
    std::unique_ptr<unsigned char[]> Buffer;
    int Length = 0;
    int Capacity = 0;
    mutable QByteArray Copy;
    mutable bool CopyFresh = false;
};
