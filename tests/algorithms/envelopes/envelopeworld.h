// What the envelope tests share: objects with variables to target, a group
// node holding them (or a container holding the algorithm and them), and
// envelopes placed without the editor.
#pragma once

#include <QStringList>

#include "abstrcompenv.h"
#include "groupparms.h"
#include "kvgrouptargets.h"
#include "notetrackworld.h"

// A parameter object offering named variables; a variable whose name is in
// `hidden` carries flag bit 16, which keeps it out of editors.
class FakeTarget : public TKVParameters {
public:
    explicit FakeTarget(QStringList names, QStringList hidden = {})
        : TKVParameters(TKVParameters::d_factory, kvTypeId("TRAK"), obfNoteTrack),
          Names(std::move(names)),
          Hidden(std::move(hidden))
    {
    }
    int GetVariableCount() const override { return int(Names.size()); }
    const QString& GetVariableName(int index) const override { return Names[index]; }
    bool GetVariableValue(TVariableProperties& record, int variableIndex) const override
    {
        record.Owner = const_cast<FakeTarget*>(this);
        record.VariableIndex = variableIndex;
        TAbstrCompositionEngine* engine = TKVParameters::d_factory->GetCompositionEngine();
        const QString* name = engine ? engine->GetVariableName(variableIndex) : nullptr;
        record.Flags = name && Hidden.contains(*name) ? 0x10000u : 0u;
        return true;
    }
    QStringList Names, Hidden;
};

class EnvelopeWorld : public NoteTrackWorld {
protected:
    using TGroup = kvenvelopes::TKVGroupParms;

    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Volume = Engine.FindVariable(QStringLiteral("Volume"));
        Duration = Engine.FindVariable(QStringLiteral("Duration"));
    }
    void TearDown() override
    {
        Group.reset();
        NoteTrackWorld::TearDown();
    }
    // The envelope group as the owner of GroupNode, under the parent.
    TGroup& MakeGroup()
    {
        Group = std::make_unique<TGroup>(&Factory, kvenvelopes::kEnvGroupID, kvenvelopes::kEnvGroupFlags);
        GroupNode.Parameters = Group.get();
        Parent.Adopt(GroupNode);
        Group->SetOwner(&GroupNode);
        return *Group;
    }
    // The envelope algorithm placed first under the parent.
    TGroup& MakeAlgorithm()
    {
        Group = std::make_unique<TGroup>(&Factory, kvenvelopes::kEnvAlgoID, kvenvelopes::kEnvAlgoFlags);
        Place(*Group);
        return *Group;
    }
    // A target node with variables under `container`.
    FakeTarget& AddTarget(FakeMusicObject& container, const char* name,
                          QStringList names = {QStringLiteral("Volume"), QStringLiteral("Duration")},
                          QStringList hidden = {})
    {
        Targets.push_back(std::make_unique<FakeTarget>(std::move(names), std::move(hidden)));
        Nodes.push_back(std::make_unique<FakeMusicObject>(Targets.back().get()));
        Nodes.back()->Name = QLatin1String(name);
        Targets.back()->SetOwner(Nodes.back().get());
        container.Adopt(*Nodes.back());
        return *Targets.back();
    }
    // An event of the group made without its editor.
    kvenvelopes::TGroupEvent* Event(int time, int duration)
    {
        return static_cast<kvenvelopes::TGroupEvent*>(Group->NewTMEvent(time, duration));
    }
    // A default envelope of `target`'s variable in `event`.
    kvenvelopes::TEnvProps& Envelope(kvenvelopes::TGroupEvent& event, const TAbstrParameters& target, int variable)
    {
        auto e = std::make_unique<kvenvelopes::TEnvProps>();
        e->Target = int64_t(reinterpret_cast<uintptr_t>(&target));
        e->TargetSerial = kvParametersSerial(&target);  // as the editor makes it
        e->VariableIndex = variable;
        kvenvelopes::TEnvProps& made = *e;
        event.Entries[kvenvelopes::PropertyKey(variable, &target)] = std::move(e);
        return made;
    }

    std::unique_ptr<TGroup> Group;
    FakeMusicObject GroupNode;
    std::vector<std::unique_ptr<FakeTarget>> Targets;
    int Volume = -1;
    int Duration = -1;
};
