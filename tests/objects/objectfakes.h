// Test helpers of the object plug-ins: an instrument with the 20-byte
// settings record of the MIDI instrument, an input/output controller that
// makes such instruments and keeps a tempo, and little-endian byte builders
// for writing state blocks out by hand at their field offsets.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstring>
#include <vector>

#include "abstriodevice.h"
#include "fakeinstrument.h"
#include "fakeiocontroller.h"

// The settings record: channel, patch, volume, pan, chorus, reverb, four
// switches and bytes up to 12, zeros, and the port index in byte 19. The
// reader takes 6, 16 or 20 bytes, as the MIDI instrument does.
class TestInstrument : public FakeInstrument {
public:
    explicit TestInstrument(int deviceID = kvMidiDeviceID) : DeviceID(deviceID)
    {
        Name = QStringLiteral("Test instrument");
        std::memset(Record, 0, sizeof Record);
        Record[2] = 0x40;  // volume
        Record[3] = 0x40;  // pan
        Record[19] = 0xFF;  // default output
    }

    static constexpr int RecordSize = 20;
    int DeviceID;
    uint8_t Record[RecordSize];
    std::vector<int> LoadedSizes;

    TAbstrInstrument* Clone() override
    {
        auto* copy = new TestInstrument(DeviceID);
        std::memcpy(copy->Record, Record, sizeof Record);
        return copy;
    }
    int GetDeviceID() override { return DeviceID; }
    int GetAttributeValue(const QString& name, int defaultValue) override
    {
        if (name.compare(QLatin1String("Channel"), Qt::CaseInsensitive) == 0)
            return int8_t(Record[0]);
        if (name.compare(QLatin1String("Patch"), Qt::CaseInsensitive) == 0)
            return int8_t(Record[1]);
        return defaultValue;
    }
    bool GetMute() override { return Record[12] > 64; }
    bool GetSolo() override { return Record[11] > 64; }
    bool GetRecord() override { return Record[10] > 64; }
    void SetAttributeValue(const QString& name, int value) override
    {
        if (name.compare(QLatin1String("Channel"), Qt::CaseInsensitive) == 0)
            Record[0] = uint8_t(value) < 16 ? uint8_t(value) : 0;
        else if (name.compare(QLatin1String("Patch"), Qt::CaseInsensitive) == 0)
            Record[1] = uint8_t(value);
    }
    void SetMute(bool on) override { Record[12] = on ? 127 : 0; }
    void SetSolo(bool on) override { Record[11] = on ? 127 : 0; }
    void SetRecord(bool on) override { Record[10] = on ? 127 : 0; }
    int SaveToStream(char** buffer) override
    {
        *buffer = new char[RecordSize];
        std::memcpy(*buffer, Record, RecordSize);
        return RecordSize;
    }
    void LoadFromStream(const unsigned char* data, int size) override
    {
        LoadedSizes.push_back(size);
        if (size == 6)
            std::memcpy(Record, data, 6);
        else if (size == 16)
            std::memcpy(Record, data, 13);
        else if (size == 20) {
            std::memcpy(Record, data, 13);
            Record[19] = data[19];
        }
    }
};

// The "AudioController" service as the objects use it: instruments by device
// id (0 is the MIDI device), and a tempo.
class TestIOController : public FakeIOController {
public:
    std::vector<int> CreatedFor;           // device ids asked for
    std::vector<std::pair<int, int>> TempoCalls;  // (tempo, time)
    int Tempo = 120;
    bool MakesInstruments = true;

    int GetCurrentDeviceID() override { return kvMidiDeviceID; }
    int GetTempo() override { return Tempo; }
    void SetTempo(int tempo, int time) override
    {
        TempoCalls.emplace_back(tempo, time);
        Tempo = tempo;
    }
    TAbstrInstrument* CreateInstrument(int deviceID) override
    {
        CreatedFor.push_back(deviceID);
        if (!MakesInstruments)
            return nullptr;
        return new TestInstrument(deviceID == 0 ? kvMidiDeviceID : deviceID);
    }
};

// A block of a given size, filled at explicit offsets.
class BlockBuilder {
public:
    explicit BlockBuilder(int size = 0) : Bytes(size, '\0') {}
    QByteArray Bytes;

    void Grow(int size)
    {
        if (Bytes.size() < size)
            Bytes.resize(size, '\0');
    }
    void U8(int offset, uint8_t v)
    {
        Grow(offset + 1);
        Bytes[offset] = char(v);
    }
    void U16(int offset, uint16_t v)
    {
        U8(offset, uint8_t(v));
        U8(offset + 1, uint8_t(v >> 8));
    }
    void I16(int offset, int16_t v) { U16(offset, uint16_t(v)); }
    void U32(int offset, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            U8(offset + i, uint8_t(v >> (8 * i)));
    }
    void I32(int offset, int32_t v) { U32(offset, uint32_t(v)); }
    void F32(int offset, float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        U32(offset, bits);
    }
    void Text(int offset, const char* text)
    {
        for (int i = 0; text[i]; ++i)
            U8(offset + i, uint8_t(text[i]));
    }
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(Bytes.data()); }
    int Size() const { return int(Bytes.size()); }
};

// Takes the array a SaveToStream made and frees it.
inline QByteArray TakeBlock(unsigned char* raw, int size)
{
    QByteArray bytes(reinterpret_cast<const char*>(raw), size);
    delete[] raw;
    return bytes;
}
