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

#include "abstrmusicobject.h"
#include "factory.h"
#include "fakeinstrument.h"
#include "fakeiocontroller.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "maxmidismf.h"
#include "typeid.h"

class QDialog;

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// An instrument that keeps its settings and writes a Csound table and
// instrument block per count ("Tables", "Instruments"; 1 and 1 unless set).
class FilerInstrument : public ByteSettingsInstrument {
public:
    FilerInstrument() { Name = QStringLiteral("Sine"); }

    int WriteCSTables(int firstTable, FILE* score) override;
    int WriteCSInstrument(int firstInstrument, int firstTable, FILE* orchestra) override;
};

// The "AudioController": instruments on the MIDI device are FilerInstruments.
class FilerController : public FakeIOController {
public:
    int Tempo = 120;
    int GetTempo() override { return Tempo; }
    int GetCurrentDeviceID() override { return kvMidiDeviceID; }
    TAbstrInstrument* CreateInstrument(int) override { return new FilerInstrument; }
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
    // The messages shown, each cut to its first line (the fixed text), and
    // what follows it in each (the reason the reader or writer gave).
    QStringList Headlines() const;
    QStringList Reasons() const;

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
