// What the filer tests share: a factory on the test program folder (the
// test kinds, a copy of the real note track module and a test view module
// captioned "General Editor"), a real MIDI toolkit object, an instrument
// controller, the message sink with scripted dialogs, a temp folder, and
// helpers to build trees, describe them and write bytes by hand.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>

#include "abstriocontroller.h"
#include "abstrmusicobject.h"
#include "factory.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "maxmidismf.h"
#include "typeid.h"

class QDialog;

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// An instrument that keeps its settings and writes a Csound table and
// instrument block per count ("Tables", "Instruments"; 1 and 1 unless set).
class FilerInstrument : public TAbstrInstrument {
public:
    QMap<QString, int> Settings;
    QString Name = QStringLiteral("Sine");
    TAbstrParameters* Owner = nullptr;

    TAbstrInstrument* Clone() override { return nullptr; }
    int GetDeviceID() override { return kvMidiDeviceID; }
    TAbstrParameters* GetOwner() override { return Owner; }
    const QString& GetName() override { return Name; }
    TAbstrIODevice* GetOutputDevice() override { return nullptr; }
    TAbstrIODevice* GetInputDevice() override { return nullptr; }
    int GetAttributeCount() override { return 0; }
    const QString& GetAttributeName(int) override { return Name; }
    int GetAttributeValue(const QString& name, int defaultValue) override
    {
        // Settings are bytes, read back sign-extended.
        return Settings.contains(name) ? int(int8_t(Settings.value(name))) : defaultValue;
    }
    bool GetMute() override { return false; }
    bool GetSolo() override { return false; }
    bool GetRecord() override { return false; }
    void SetOwner(TAbstrParameters* owner) override { Owner = owner; }
    void SetName(const QString& name) override { Name = name; }
    void SetAttributeValue(const QString& name, int value) override { Settings[name] = value & 0xFF; }
    void SetMute(bool) override {}
    void SetSolo(bool) override {}
    void SetRecord(bool) override {}
    void Connect() override {}
    void ShowEditor() override {}
    void Save(TAbstrKVFiler&) override {}
    int SaveToStream(char**) override { return 0; }
    void LoadFromStream(const unsigned char*, int) override {}
    int WriteCSTables(int firstTable, FILE* score) override;
    int WriteCSInstrument(int firstInstrument, int firstTable, FILE* orchestra) override;
};

class FilerController : public TAbstrIOController {
public:
    QAction* GetDeviceMenuItem(int) override { return nullptr; }
    int GetState() override { return 0; }
    int GetCurrentDeviceID() override { return kvMidiDeviceID; }
    int GetTempo() override { return 120; }
    int Unused1() override { return 0; }
    int GetPlayPosition() override { return -1; }
    int Unused2() override { return 0; }
    void SelectDevice(int) override {}
    void SetMetronome(bool) override {}
    void SetLooping(bool) override {}
    void SetTempo(int, int) override {}
    int Unused3() override { return 0; }
    void ShowMetronomeDialog() override {}
    TAbstrInstrument* CreateInstrument(int) override { return new FilerInstrument; }
    int Unused4() override { return 0; }
    bool CheckOutput() override { return true; }
    void Record(TAbstrMusicObject*, int, int) override {}
    void Play(TAbstrMusicObject*, int, int) override {}
    void PlayWhileComposing(TAbstrMusicObject*, int, int) override {}
    void SendEvents(MidiEvent*, int, bool) override {}
    void Pause() override {}
    void Continue() override {}
    void StopIfPlaying(TAbstrMusicObject*) override {}
    void Stop() override {}
    bool IsPlaying(TAbstrMusicObject*) override { return false; }
};

// A sink whose modal dialogs a test drives.
class FilerSink : public KVRecordingSink {
public:
    std::function<int(QDialog*)> Script;
    int ExecModal(QDialog* dialog) override;
};

class FilerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the factory on a program folder (the test folder by default).
    void BuildFactory(const QString& folder = QString::fromUtf8(FK_PROGRAM));
    void DropFactory();

    // A node of a kind under parent (appended), named, with a state block.
    TAbstrMusicObject* Node(int kind, const QString& name, TAbstrMusicObject* parent = nullptr,
                            const QByteArray& block = QByteArray());
    QString Path(const QString& name) const { return Temp.filePath(name); }
    // Test objects of a kind alive now (-1 when its module is not loaded).
    int Live(int kind);
    // Every root that an open view still shows is deleted.
    void DeleteShownTrees();

    std::unique_ptr<TMaxMidiSMF> SMF;
    std::unique_ptr<TFactory> Factory;
    FilerController Controller;
    FilerSink Sink;
    KVMessageSink* OldSink = nullptr;
    QTemporaryDir Temp;
};

// The kinds of the test modules and the real note track.
inline const int kComp = kvTypeId("COMP");
inline const int kLeaf = kvTypeId("LEAF");
inline const int kBox = kvTypeId("CONT");
inline const int kTempo = kvTypeId("TMPO");
inline const int kSingle = kvTypeId("SING");
inline const int kInstr = kvTypeId("INST");
inline const int kTrack = kvTypeId("TRAK");

// "Name[KIND]" with the state block in braces when there is one and the
// children in parentheses, so two trees compare as one line of text.
QString Describe(TAbstrMusicObject* node);
QByteArray BlockOf(TAbstrMusicObject* node);
QString AttributeOf(TAbstrMusicObject* node, const char* name);
// Bytes from hex digits, blanks ignored; "'text'" inserts the text's bytes.
QByteArray Hex(const char* text);
QByteArray ReadFile(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);
// Runs a program; false when it cannot be started. The exit code and what it
// wrote to stderr come back.
bool RunProgram(const QString& program, const QStringList& arguments, int& exitCode,
                QString& errors);
