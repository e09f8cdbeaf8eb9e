// What the twelve-tone group's tests share: a group over a fake factory and
// engine with the seven built-in variables, sections made in code, and the
// variable records a member track hands to the group.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fakecompengine.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "kvparameters.h"
#include "sergrpparms.h"

class TwelveToneWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        Engine.RegisterBuiltInVariables();
        Factory.Engine = &Engine;
        TKVParameters::d_factory = &Factory;
        Group = std::make_unique<kvtwelvetone::TSerGrpParms>(&Factory, kvtwelvetone::kSer0,
                                                            kvtwelvetone::kTwelveToneFlags);
        // The base loops a time line endlessly; these tests look at one pass.
        Group->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    }
    void TearDown() override
    {
        Group.reset();
        TKVParameters::d_factory = nullptr;
    }

    // A section appended to the group's list as a block read would.
    kvtwelvetone::TSerialSection& AddSection(int time, int duration)
    {
        auto* s = new kvtwelvetone::TSerialSection;
        s->Time = time;
        s->Duration = duration;
        Group->InsertData(s);
        return *s;
    }
    void SetRow(std::vector<int> row) { Group->SetToneRow(row); }
    static std::vector<int> Chromatic()
    {
        std::vector<int> row;
        for (int c = 0; c < 12; ++c)
            row.push_back(c);
        return row;
    }
    TVariableProperties Record(const char* variable, int setStart)
    {
        TVariableProperties v;
        v.VariableIndex = Engine.FindVariable(QString::fromLatin1(variable));
        v.SetStart = setStart;
        v.Value = setStart;
        return v;
    }
    // `count` pitch mappings in a row, each from the start value.
    std::vector<int> Pitches(int count, int setStart = 60)
    {
        std::vector<int> out;
        for (int i = 0; i < count; ++i) {
            TVariableProperties v = Record("Pitch", setStart);
            out.push_back(Group->Map(Env, v));
        }
        return out;
    }

    FakeCompositionEngine Engine;
    FakeFactory Factory;
    FakeCompEnvironment Env;
    std::unique_ptr<kvtwelvetone::TSerGrpParms> Group;
};
