// The program as the end-to-end composing tests meet it: a temporary folder
// laid out as beside the installed program with the named built modules in
// "Components" and the databases in a data folder of its own, the factory
// over it with a stand-in for the MIDI controller and the database
// connection, the real engine, and a new composition made by the factory.
// Messages go to a recording sink; the main form waits for the done message.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>

#include "abstrmusicobject.h"
#include "compositionengine.h"
#include "donewaiter.h"
#include "factory.h"
#include "factorysetupfrm.h"
#include "kvcmpdatadb.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "kvtestpaths.h"
#include "kvwindowmessages.h"
#include "newobfrm.h"
#include "objects/objectfakes.h"

class ComposeProgram : public ::testing::Test {
protected:
    // A fixture's SetUp lays the program out first, under
    // ASSERT_NO_FATAL_FAILURE.
    void SetUpProgram(std::initializer_list<const char*> modules)
    {
        OldSink = kvSetMessageSink(&Sink);
        kvSetMainForm(&Waiter);
        ASSERT_TRUE(Folder.isValid());
        const QString components = Folder.path() + QStringLiteral("/Components");
        ASSERT_TRUE(QDir().mkpath(components));
        for (const char* module : modules)
            ASSERT_TRUE(QFile::copy(QStringLiteral(KV_BIN_DIR "/Components/") + QLatin1String(module),
                                    components + QLatin1Char('/') + QLatin1String(module)))
                << module;
        DataFolder = QDir(Folder.path()).filePath(QStringLiteral("data"));
        KV_SetDataFolder(DataFolder.toUtf8().constData());
        KVSetProgramFolder(Folder.path());
        Factory = std::make_unique<TFactory>(nullptr, nullptr);
        TKVParameters::d_factory = Factory.get();
        Factory->RegisterService(QStringLiteral("AudioController"), &Controller);
        Factory->RegisterService(QStringLiteral("DataDBConnection"), KV_GetDBConnect());
        Engine = std::make_unique<TCompositionEngine>(Factory.get());
        Root = Factory->NewComposition();
        ASSERT_TRUE(Root);
    }

    void TearDown() override
    {
        delete Root;  // asks the engine whether it composes the tree
        Root = nullptr;
        Engine.reset();
        if (Factory) {
            delete Factory->GetNewObjectForm();
            delete Factory->GetSetUpForm();
            Factory.reset();
        }
        TKVParameters::d_factory = nullptr;
        KV_SetDataFolder("/dev/null/no-folder");
        kvSetMainForm(nullptr);
        kvSetMessageSink(OldSink);
    }

    // Composes the range with the real engine and waits for the done
    // message; the run shows no message.
    void ComposeAll(int end)
    {
        Engine->ComposeAll(Root, 0, end, false);
        ASSERT_TRUE(Waiter.Wait(60000));
        EXPECT_TRUE(Sink.Messages.isEmpty()) << Sink.Messages.join(QLatin1Char('\n')).toStdString();
    }

    QTemporaryDir Folder;
    QString DataFolder;
    KVRecordingSink Sink;
    KVMessageSink* OldSink = nullptr;
    DoneWaiter Waiter;
    TestIOController Controller;
    std::unique_ptr<TFactory> Factory;
    std::unique_ptr<TCompositionEngine> Engine;
    TAbstrMusicObject* Root = nullptr;
};
