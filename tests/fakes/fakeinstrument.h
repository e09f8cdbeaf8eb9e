// An instrument for tests: records the owners it is given and tells a flag
// when it is deleted; and one that keeps the settings it is given.
#pragma once

#include <QMap>
#include <QString>
#include <cstdint>
#include <vector>

#include "abstriodevice.h"

class FakeInstrument : public TAbstrInstrument {
public:
    // deleted points at a flag the test owns, which must outlive the instrument; null means
    // nothing is reported.
    explicit FakeInstrument(bool* deleted = nullptr) : Deleted(deleted) {}
    ~FakeInstrument() override
    {
        // Setting the flag in the destructor lets a test see whether the code under test deleted
        // the instrument it was handed.
        if (Deleted)
            *Deleted = true;
    }

    bool* Deleted;
    // Each SetOwner argument in call order, null included; Owner holds only the latest.
    std::vector<TAbstrParameters*> OwnerCalls;
    TAbstrParameters* Owner = nullptr;
    QString Name;

    TAbstrInstrument* Clone() override { return nullptr; }
    // Answers kvMidiDeviceID for every instance.
    int GetDeviceID() override { return kvMidiDeviceID; }
    TAbstrParameters* GetOwner() override { return Owner; }
    const QString& GetName() override { return Name; }
    TAbstrIODevice* GetOutputDevice() override { return nullptr; }
    TAbstrIODevice* GetInputDevice() override { return nullptr; }
    int GetAttributeCount() override { return 0; }
    // With zero attributes, any index answers Name.
    const QString& GetAttributeName(int) override { return Name; }
    // Answers defaultValue for every name; the subclass below answers from its map.
    int GetAttributeValue(const QString&, int defaultValue) override { return defaultValue; }
    bool GetMute() override { return false; }
    bool GetSolo() override { return false; }
    bool GetRecord() override { return false; }
    void SetOwner(TAbstrParameters* owner) override
    {
        OwnerCalls.push_back(owner);
        Owner = owner;
    }
    void SetName(const QString& name) override { Name = name; }
    void SetAttributeValue(const QString&, int) override {}
    void SetMute(bool) override {}
    void SetSolo(bool) override {}
    void SetRecord(bool) override {}
    void Connect() override {}
    void ShowEditor() override {}
    void Save(TAbstrKVFiler&) override {}
    int SaveToStream(char**) override { return 0; }
    void LoadFromStream(const unsigned char*, int) override {}
    int WriteCSTables(int, FILE*) override { return 0; }
    int WriteCSInstrument(int, int, FILE*) override { return 0; }
};

// Settings are bytes, read back sign-extended as the MIDI instrument does.
class ByteSettingsInstrument : public FakeInstrument {
public:
    QMap<QString, int> Settings;

    int GetAttributeValue(const QString& name, int defaultValue) override
    {
        // Sign extension: 200 is stored as 200 and read back through int8_t as -56, while -1 is
        // stored as 255 and read back as -1; an unknown name answers defaultValue untouched.
        return Settings.contains(name) ? int(int8_t(Settings.value(name))) : defaultValue;
    }
    // Only the low byte is kept, so 300 is stored as 44.
    void SetAttributeValue(const QString& name, int value) override { Settings[name] = value & 0xFF; }
};
