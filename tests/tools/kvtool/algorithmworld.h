// What kvtool's end-to-end tests with the algorithm modules share: a program
// folder holding the composition and note track kinds and every module of
// the build's "Plugins" (and the layer group), the program's factory over it to make and read
// projects here, and the tool run on them as a process.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

#include "abstrmusicobject.h"
#include "factory.h"
#include "factorysetupfrm.h"
#include "kvalgorithmscan.h"
#include "kvfactry.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "kvtestpaths.h"
#include "meiterator.h"
#include "newobfrm.h"
#include "toolprocess.h"

// A note as the tests read it back.
struct TToolNote {
    int Time, Duration, Pitch, Volume;
};

class KvtoolAlgorithmWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        OldSink = kvSetMessageSink(&Sink);
        for (const char* folder : {"program/Components", "program/Plugins"})
            ASSERT_TRUE(QDir(Work.path()).mkpath(QString::fromLatin1(folder)));
        ASSERT_TRUE(MakeToolFolders(Work.path()));
        QStringList modules{QStringLiteral("Components/KV01Comp.so"), QStringLiteral("Components/KV03Track.so")};
        if (QFile::exists(QStringLiteral(KV_BIN_DIR "/Components/KVLayerGroup.so")))
            modules << QStringLiteral("Components/KVLayerGroup.so");
        for (const QString& plugin : QDir(QStringLiteral(KV_BIN_DIR "/Plugins")).entryList({QStringLiteral("*.so")}))
            modules << QStringLiteral("Plugins/") + plugin;
        for (const QString& module : modules)
            ASSERT_TRUE(QFile::copy(QStringLiteral(KV_BIN_DIR "/") + module,
                                    Work.filePath(QStringLiteral("program/")) + module))
                << qPrintable(module);
        const QString program = Work.filePath(QStringLiteral("program"));
        KVSetProgramFolder(program);
        Factory = std::make_unique<TFactory>(nullptr, nullptr);
        TKVParameters::d_factory = Factory.get();
        kvplugin::ScanAlgorithmModules(program + QStringLiteral("/Plugins"), Factory.get(), nullptr);
    }
    void TearDown() override
    {
        delete Factory->GetNewObjectForm();
        delete Factory->GetSetUpForm();
        Factory.reset();
        TKVParameters::d_factory = nullptr;
        kvSetMessageSink(OldSink);
    }

    // The named node of a tree.
    static TAbstrMusicObject* Named(TAbstrMusicObject* root, const char* name)
    {
        std::vector<TAbstrMusicObject*> nodes;
        root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetName() == QLatin1String(name))
                return node;
        return nullptr;
    }

    QString Path(const char* name) const { return Work.filePath(QString::fromLatin1(name)); }

    // The algorithm inserted first under `root`, given `block` when there is one.
    TAbstrMusicObject* Insert(TAbstrMusicObject* root, int algorithm, QByteArray block = QByteArray())
    {
        TAbstrMusicObject* node = Factory->InsertAlgorithm(root, algorithm);
        EXPECT_TRUE(node);
        if (node && !block.isEmpty())
            node->GetParameters()->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()),
                                                  int(block.size()));
        return node;
    }
    void SaveProject(TAbstrMusicObject* root, const char* file)
    {
        Factory->Save(Path(file), root);
        ASSERT_TRUE(QFile::exists(Path(file)));
    }
    // A new composition of eight default tracks (at `pitchMap` unless it is
    // -1) with the algorithm first under the root, saved to `file`.
    void MakeProject(int algorithm, const QByteArray& block, const char* file = "in.kvp", int pitchMap = -1)
    {
        std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
        ASSERT_TRUE(root);
        ASSERT_TRUE(Insert(root.get(), algorithm, block));
        TParametersVector parms;
        root->CollectParameters(parms, obfNoteTrack);
        ASSERT_EQ(parms.size(), 8u);
        if (pitchMap >= 0)
            for (TAbstrParameters* track : parms)
                track->SetAttributeValue(QStringLiteral("PitchMap"), pitchMap);
        SaveProject(root.get(), file);
    }

    QString Tool(const QStringList& arguments)
    {
        const ProcessResult result = RunProcess(KvtoolPath(), arguments, ToolEnvironment(Work.path()), Work.path());
        EXPECT_NE(result.Code, -1) << "kvtool did not start, or it crashed";
        ToolCode = result.Code;
        ToolErrors = result.Errors;
        return result.Out;
    }
    void Compose(const char* in, const char* out, int from = 0, int to = 1920, int seed = 5)
    {
        Tool({QStringLiteral("compose"), Path(in), QStringLiteral("--from"), QString::number(from),
              QStringLiteral("--to"), QString::number(to), QStringLiteral("--seed"), QString::number(seed),
              QStringLiteral("-o"), Path(out)});
        ASSERT_EQ(ToolCode, 0) << qPrintable(ToolErrors);
    }
    std::unique_ptr<TAbstrMusicObject> Open(const char* file)
    {
        std::unique_ptr<TAbstrMusicObject> root(Factory->OpenFile(Path(file)));
        EXPECT_TRUE(root) << Sink.Messages.join(QLatin1Char('|')).toStdString();
        return root;
    }

    // Every note track's notes, in time order, track by track.
    std::vector<std::vector<TToolNote>> TrackNotes(const char* file)
    {
        std::vector<std::vector<TToolNote>> out;
        std::unique_ptr<TAbstrMusicObject> root = Open(file);
        if (!root)
            return out;
        TParametersVector parms;
        root->CollectParameters(parms, obfNoteTrack);
        for (TAbstrParameters* track : parms) {
            out.emplace_back();
            std::unique_ptr<TMEIterator> it(track->GetTMEventEnumerator());
            for (TMEvent* e = it->First(); e; e = it->Next()) {
                QVariant pitch, volume;
                track->GetTMEPropertyValue(e, QStringLiteral("Pitch"), pitch);
                track->GetTMEPropertyValue(e, QStringLiteral("Volume"), volume);
                out.back().push_back({e->Time, e->Duration, pitch.toInt(), volume.toInt()});
            }
        }
        return out;
    }
    // Every note track's notes as (start, pitch).
    std::vector<std::vector<std::pair<int, int>>> StartsAndPitches(const char* file)
    {
        std::vector<std::vector<std::pair<int, int>>> out;
        for (const auto& notes : TrackNotes(file)) {
            out.emplace_back();
            for (const TToolNote& n : notes)
                out.back().emplace_back(n.Time, n.Pitch);
        }
        return out;
    }

    // Each note track's notes, start and pitch, in time order, as the tool
    // itself reads them back from a file (a MIDI file with its toolkit).
    std::vector<std::vector<std::pair<int, int>>> ToolNotes(const char* file)
    {
        std::vector<std::vector<std::pair<int, int>>> out;
        const QString info = Tool({QStringLiteral("info"), QStringLiteral("--events"), Path(file)});
        EXPECT_EQ(ToolCode, 0) << qPrintable(ToolErrors);
        for (const QString& line : info.split(QLatin1Char('\n'))) {
            const QStringList words = line.simplified().split(QLatin1Char(' '));
            if (line.contains(QStringLiteral(" notes ")))
                out.emplace_back();
            else if (!out.empty() && words.size() == 6 && words[0] == QLatin1String("Time") &&
                     words[4] == QLatin1String("Pitch"))
                out.back().push_back({words[1].toInt(), words[5].toInt()});
        }
        return out;
    }

    QTemporaryDir Work;
    KVRecordingSink Sink;
    KVMessageSink* OldSink = nullptr;
    std::unique_ptr<TFactory> Factory;
    int ToolCode = -1;
    QString ToolErrors;
};
