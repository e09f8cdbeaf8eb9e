// What the pattern grids' tests share: an object of each kind over a fake
// factory and engine with the seven built-in variables, events made in code,
// the variable records a member track hands to the object, and editor hooks
// that record the events they were asked to open.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "algoparms.h"
#include "fakecompengine.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "kvparameters.h"

class PatternsWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        Engine.RegisterBuiltInVariables();
        Factory.Engine = &Engine;
        TKVParameters::d_factory = &Factory;
        Opened().clear();
        SavedPattern = kvpatterns::TAlgoParms::ShowPatternEditor;
        SavedPercussion = kvpatterns::TAlgoParms::ShowPercussionEditor;
        kvpatterns::TAlgoParms::ShowPatternEditor = &RecordOpened;
        kvpatterns::TAlgoParms::ShowPercussionEditor = &RecordOpened;
    }
    void TearDown() override
    {
        kvpatterns::TAlgoParms::ShowPatternEditor = SavedPattern;
        kvpatterns::TAlgoParms::ShowPercussionEditor = SavedPercussion;
        TKVParameters::d_factory = nullptr;
    }

    std::unique_ptr<kvpatterns::TAlgoParms> Make(int typeID)
    {
        auto parms = std::make_unique<kvpatterns::TAlgoParms>(&Factory, typeID, kvpatterns::kPatternFlags);
        // The base loops a time line endlessly; these tests look at one pass.
        parms->SetAttributeValue(QStringLiteral("LoopOn"), 0);
        return parms;
    }

    // An event appended as a block read would: rows × columns, the given
    // cells set as (row, column).
    static kvpatterns::TRhythm& AddEvent(kvpatterns::TAlgoParms& parms, int time, int duration, int rows,
                                         int columns, const std::vector<std::pair<int, int>>& set)
    {
        auto* e = new kvpatterns::TRhythm;
        e->Time = time;
        e->Duration = duration;
        e->Resize(rows, columns);
        for (auto [r, c] : set)
            e->SetCell(r, c, true);
        parms.InsertData(e);
        return *e;
    }

    TVariableProperties Record(const char* variable, int setStart, TAbstrParameters* owner = nullptr, int low = 0)
    {
        TVariableProperties v;
        v.VariableIndex = Engine.FindVariable(QString::fromLatin1(variable));
        v.SetStart = setStart;
        v.Value = setStart;
        v.Low = low;
        v.Owner = owner;
        return v;
    }
    int MapOf(kvpatterns::TAlgoParms& parms, const char* variable, int setStart = 60,
              TAbstrParameters* owner = nullptr, int low = 0)
    {
        TVariableProperties v = Record(variable, setStart, owner, low);
        return parms.Map(Env, v);
    }

    struct TOpened {
        kvpatterns::TAlgoParms* Parms;
        kvpatterns::TRhythm* Event;
    };
    static std::vector<TOpened>& Opened()
    {
        static std::vector<TOpened> opened;
        return opened;
    }
    static int RecordOpened(kvpatterns::TAlgoParms& parms, kvpatterns::TRhythm& event)
    {
        Opened().push_back({&parms, &event});
        return 1;
    }

    FakeCompositionEngine Engine;
    FakeFactory Factory;
    FakeCompEnvironment Env;
    int (*SavedPattern)(kvpatterns::TAlgoParms&, kvpatterns::TRhythm&) = nullptr;
    int (*SavedPercussion)(kvpatterns::TAlgoParms&, kvpatterns::TRhythm&) = nullptr;
};
