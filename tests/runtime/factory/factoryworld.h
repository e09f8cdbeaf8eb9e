// What the factory's tests share: a factory built on the test program
// folder (real modules), the message sink, fakes of the services the
// factory hands out, and small helpers to build and read trees.
#pragma once

#include <gtest/gtest.h>

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "abstrmusicobject.h"
#include "factory.h"
#include "fakecompengine.h"
#include "fakeinstrument.h"
#include "fakeiocontroller.h"
#include "kvmessages.h"
#include "scriptedsink.h"
#include "typeid.h"

// An instrument that keeps the settings it is given.
class SettingsInstrument : public FakeInstrument {
public:
    QMap<QString, int> Settings;
    int GetAttributeValue(const QString& name, int defaultValue) override
    {
        return Settings.value(name, defaultValue);
    }
    void SetAttributeValue(const QString& name, int value) override { Settings[name] = value; }
};

// The "AudioController": every instrument it makes is a SettingsInstrument.
class FakeAudioController : public FakeIOController {
public:
    int Made = 0;
    int GetCurrentDeviceID() override { return kvMidiDeviceID; }
    TAbstrInstrument* CreateInstrument(int) override
    {
        ++Made;
        return new SettingsInstrument;
    }
};

// An engine that is composing one object until it is stopped; OnStop sees
// the tree as it was when the factory stopped the run.
class StoppableEngine : public FakeCompositionEngine {
public:
    TAbstrMusicObject* Composed = nullptr;
    bool Running = false;
    int Stops = 0;
    std::function<void()> OnStop;
    bool IsComposing(TAbstrMusicObject* obj) override { return obj && obj == Composed; }
    void Stop() override
    {
        if (!Running)
            return;
        ++Stops;
        Running = false;
        if (OnStop)
            OnStop();
    }
};

class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds a factory on a program folder (the test folder by default).
    void BuildFactory(const QString& folder = QString::fromUtf8(TF_PROGRAM));
    void DropFactory();
    // A program folder holding copies of some files of the test folder.
    QString Layout(const QStringList& files);

    // A parentless node holding a new parameter object of the kind.
    TAbstrMusicObject* Make(int kind, const char* name = nullptr);
    int LiveCount(int kind);
    int HelpCount(int kind);
    void* ModuleProc(int kind, const char* name);

    std::unique_ptr<TFactory> Factory;
    ScriptedSink Sink;
    KVMessageSink* OldSink = nullptr;
    std::vector<std::unique_ptr<QTemporaryDir>> Folders;
};

// The kinds of the test modules.
inline const int kLeaf = kvTypeId("LEAF");
inline const int kBox = kvTypeId("CONT");
inline const int kSingle = kvTypeId("SING");
inline const int kFixed = kvTypeId("FIXD");
inline const int kComp = kvTypeId("COMP");
inline const int kCompB = kvTypeId("CMPB");
inline const int kTrack = kvTypeId("NTRK");
inline const int kDup = kvTypeId("DUPL");
inline const int kNoName = kvTypeId("NONM");
inline const int kAlg1 = kvTypeId("ALG1");
inline const int kAlg2 = kvTypeId("ALG2");
inline const int kAlg3 = kvTypeId("ALG3");

// The names of a container's children, in order.
QStringList ChildNames(TAbstrMusicObject* node);
// How many Signal calls a node's parameter object got.
int SignalsOf(TAbstrMusicObject* node);
// The test modules' algorithm file, as the main window registers it.
QString AlgorithmModule();
