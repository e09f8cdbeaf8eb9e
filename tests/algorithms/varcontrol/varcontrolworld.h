// What the variable-control tests share: a group (or its twin) over a fake
// factory and engine, placed in a hand-built tree whose members are targets
// with named variables that record the settings imposed on them.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "blockbytes.h"
#include "fakecompengine.h"
#include "fakecompenv.h"
#include "fakefactory.h"
#include "fakemusicobject.h"
#include "groupparms.h"
#include "kvgrouptargets.h"
#include "kvmessages.h"
#include "scriptedsink.h"
#include "kvparameters.h"
#include "typeid.h"

// A member with named variables; records every call made on them as
// ("set" or "reset", variable index, SetStart).
class VarTarget : public TKVParameters {
public:
    struct Variable {
        QString Name;
        int Index;
        uint32_t Flags;
    };
    struct Call {
        const char* What;
        int Variable;
        int SetStart;
        bool operator==(const Call& o) const
        {
            return QByteArray(What) == o.What && Variable == o.Variable && SetStart == o.SetStart;
        }
    };
    VarTarget() : TKVParameters(TKVParameters::d_factory, kvTypeId("TRAK"), 0) {}

    std::vector<Variable> Variables;
    mutable std::vector<Call> Calls;
    int OwnChangeLimit = 100;  // the change limit of its own records

    int GetVariableCount() const override { return int(Variables.size()); }
    const QString& GetVariableName(int index) const override { return Variables[size_t(index)].Name; }
    const Variable* Find(int index) const
    {
        for (const Variable& v : Variables)
            if (v.Index == index)
                return &v;
        return nullptr;
    }
    // The record a fresh variable gives: limits 0..127, start 60, flags, the
    // target's own change limit.
    bool GetVariableValue(TVariableProperties& r, int index) const override
    {
        const Variable* v = Find(index);
        if (!v)
            return false;
        r = TVariableProperties{};
        r.Owner = const_cast<VarTarget*>(this);
        r.VariableIndex = index;
        r.Flags = v->Flags;
        r.Maximum = 127;
        r.High = r.SetHigh = 127;
        r.SetStart = r.Value = 60;
        r.ChangeLimit = r.SetChangeLimit = OwnChangeLimit;
        return true;
    }
    bool SetVariableValue(const TVariableProperties& r, int index) const override
    {
        Calls.push_back({"set", index, r.SetStart});
        return Find(index) != nullptr;
    }
    bool ResetVariable(int index) const override
    {
        Calls.push_back({"reset", index, 0});
        return Find(index) != nullptr;
    }
};

class VarControlWorld : public ::testing::Test {
public:
    void SetUp() override
    {
        Engine.RegisterBuiltInVariables();
        Factory.Engine = &Engine;
        TKVParameters::d_factory = &Factory;
        Before = kvSetMessageSink(&Sink);
    }
    void TearDown() override
    {
        Group.reset();
        kvSetMessageSink(Before);
        TKVParameters::d_factory = nullptr;
    }

    // The group placed as the root's only child (or, for the twin, first
    // under the root), with the given loop setting.
    kvvarcontrol::TKVGroupParms& MakeGroup(int id = kvvarcontrol::kcgRP, int loopOn = 0)
    {
        const int flags = id == kvvarcontrol::kcntA ? kvvarcontrol::kAlgoFlags : kvvarcontrol::kGroupFlags;
        Group = std::make_unique<kvvarcontrol::TKVGroupParms>(&Factory, id, flags);
        Group->SetAttributeValue(QStringLiteral("LoopOn"), loopOn);
        GroupNode.Parameters = Group.get();
        GroupNode.Name = QStringLiteral("Group");
        if (GroupNode.Parent != &Root)
            Root.Adopt(GroupNode);
        Group->SetOwner(&GroupNode);
        return *Group;
    }
    FakeMusicObject& Holder() { return Group->IsSingleObject() ? Root : GroupNode; }
    // A member named `name` with variables of these names (hidden ones have
    // the flag that keeps them from editors).
    VarTarget& AddMember(const char* name, std::vector<const char*> variables,
                         std::vector<const char*> hidden = {})
    {
        Targets.push_back(std::make_unique<VarTarget>());
        VarTarget& t = *Targets.back();
        for (const char* v : variables)
            t.Variables.push_back({QString::fromLatin1(v), Engine.RegisterVariable(QString::fromLatin1(v)), 0});
        for (const char* v : hidden)
            t.Variables.push_back({QString::fromLatin1(v), Engine.RegisterVariable(QString::fromLatin1(v)),
                                   kvHiddenFromEditors});
        Nodes.push_back(std::make_unique<FakeMusicObject>(&t));
        Nodes.back()->Name = QString::fromLatin1(name);
        t.SetOwner(Nodes.back().get());
        Holder().Adopt(*Nodes.back());
        return t;
    }
    int Var(const char* name) { return Engine.RegisterVariable(QString::fromLatin1(name)); }

    kvvarcontrol::TGroupEvent& AddSpan(int time, int duration, const char* name = "Control 1")
    {
        auto* s = new kvvarcontrol::TGroupEvent;
        s->Time = time;
        s->Duration = duration;
        s->Name = QString::fromLatin1(name);
        Group->InsertData(s);
        return *s;
    }
    // A setting of `target`'s variable with the given start.
    static void Set(kvvarcontrol::TGroupEvent& span, VarTarget& target, int variable, int setStart)
    {
        kvvarcontrol::TVarProps v;
        target.GetVariableValue(v, variable);
        v.SetStart = setStart;
        v.TargetSerial = kvParametersSerial(&target);  // as the editor stores it
        span.Entries.emplace(kvvarcontrol::entryKey(variable, &target), v);
    }

    FakeCompositionEngine Engine;
    FakeFactory Factory;
    FakeCompEnvironment Env;
    ScriptedSink Sink;
    KVMessageSink* Before = nullptr;
    FakeMusicObject Root;
    FakeMusicObject GroupNode;
    std::unique_ptr<kvvarcontrol::TKVGroupParms> Group;
    std::vector<std::unique_ptr<VarTarget>> Targets;
    std::vector<std::unique_ptr<FakeMusicObject>> Nodes;
};
