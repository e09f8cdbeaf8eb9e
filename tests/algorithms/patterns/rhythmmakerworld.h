// What the Rhythm Maker's tests share: a percussion pattern object over a
// fake factory with a recording input/output controller and a pattern
// store, its drum kits in a temporary program folder, the editor opened on
// one event, and clicks and drags on the editor's grid as a user makes them.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <set>
#include <utility>

#include "algoparms.h"
#include "drumgrid.h"
#include "drumkit.h"
#include "fakecompengine.h"
#include "fakepatterndb.h"
#include "fakefactory.h"
#include "fakeiocontroller.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "kvtestpaths.h"
#include "patternform.h"

class RhythmMakerWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        Engine.RegisterBuiltInVariables();
        Factory.Engine = &Engine;
        Factory.AudioController = &IO;
        Factory.DBConnection = &Store;
        TKVParameters::d_factory = &Factory;
        IO.LogEvents = true;
        OldSink = kvSetMessageSink(&Sink);
        ASSERT_TRUE(Program.isValid());
        ASSERT_TRUE(QDir(Program.path()).mkpath(QStringLiteral("Plugins/DrumKits")));
        kvpatterns::SetDrumKitProgramFolder(Program.path());
        Algo = std::make_unique<kvpatterns::TAlgoParms>(&Factory, kvpatterns::kPercussionID,
                                                        kvpatterns::kPatternFlags);
        Event = new kvpatterns::TRhythm;
        Event->Duration = 1920;
        Event->Name = QStringLiteral("Drum Pattern 1");
        Event->Color = 0xFFFFC8;
        Event->Resize(127, 8);
        Algo->InsertData(Event);
    }
    void TearDown() override
    {
        Form.reset();
        Algo.reset();
        kvpatterns::SetDrumKitProgramFolder(QString());
        kvSetMessageSink(OldSink);
        TKVParameters::d_factory = nullptr;
    }

    // A kit file in the program's "Plugins/DrumKits".
    void WriteKit(const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(Program.path()).filePath(QStringLiteral("Plugins/DrumKits/") + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void WriteShippedKit()
    {
        QFile shipped(QStringLiteral(KV_SOURCE_DIR "/algorithms/patterns/GMMidiDrum.kit"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        WriteKit(QStringLiteral("GMMidiDrum.kit"), shipped.readAll());
    }
    void Open()
    {
        Form = std::make_unique<kvpatterns::TPatternEditor>(*Algo, *Event);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    template <class T>
    T* Find(const char* name) const { return Form->findChild<T*>(QLatin1String(name)); }
    kvpatterns::TDrumGrid* Grid() const { return Find<kvpatterns::TDrumGrid>("Grid"); }

    // The middle of a grid cell, scrolled into sight first.
    QPoint Cell(int column, int row) const
    {
        Grid()->ShowCell(column, row);
        return Grid()->CellRect(column, row).center();
    }
    void Press(int column, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(Grid()->viewport(), button, {}, Cell(column, row));
    }
    void Release(int column, int row, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseRelease(Grid()->viewport(), button, {}, Cell(column, row));
    }
    // A row taken by its name cell and dropped on another row.
    void DragRow(int from, int to)
    {
        QWidget* viewport = Grid()->viewport();
        const QPoint start = Cell(1, from);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        const QPoint end = Grid()->CellRect(1, to).center();
        QTest::mouseMove(viewport, (start + end) / 2);
        QTest::mouseMove(viewport, end);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
    }

    // The (row, column) cells set in the event.
    std::set<std::pair<int, int>> Hits() const
    {
        std::set<std::pair<int, int>> hits;
        for (int r = 0; r < Event->Rows; ++r)
            for (int c = 0; c < Event->Columns; ++c)
                if (Event->IsSet(r, c))
                    hits.insert({r, c});
        return hits;
    }
    // The (status, note) pairs switched on and not released since.
    std::set<std::pair<int, int>> StillSounding() const
    {
        std::set<std::pair<int, int>> on;
        for (const MidiEvent& e : IO.Sent) {
            if (e.Data2 > 0)
                on.insert({e.Status, e.Data1});
            else
                on.erase({e.Status, e.Data1});
        }
        return on;
    }

    FakeCompositionEngine Engine;
    FakeFactory Factory;
    FakeIOController IO;
    FakePatternDB Store;
    KVRecordingSink Sink;
    KVMessageSink* OldSink = nullptr;
    QTemporaryDir Program;
    std::unique_ptr<kvpatterns::TAlgoParms> Algo;
    kvpatterns::TRhythm* Event = nullptr;  // owned by Algo
    std::unique_ptr<kvpatterns::TPatternEditor> Form;
};
