// What the tests of the shared forms share: an object with the base's
// attributes in a composition tree that records the signals its root gets,
// and an instrument that keeps its mute, solo and record settings.
#pragma once

#include <gtest/gtest.h>

#include "fakeinstrument.h"
#include "fakemusicobject.h"
#include "kvparameters.h"
#include "typeid.h"

class FormsObject : public TKVParameters {
public:
    explicit FormsObject(int flags = 0) : TKVParameters(nullptr, kvTypeId("FORM"), flags) {}
    using TKVParameters::CompositionMode;
    using TKVParameters::LastSeed;
    using TKVParameters::LoopCount;
    using TKVParameters::LoopOn;
    using TKVParameters::SeedValue;
};

class SwitchInstrument : public FakeInstrument {
public:
    bool Mute = false, Solo = false, Record = false;
    int Editors = 0;
    bool GetMute() override { return Mute; }
    bool GetSolo() override { return Solo; }
    bool GetRecord() override { return Record; }
    void SetMute(bool on) override { Mute = on; }
    void SetSolo(bool on) override { Solo = on; }
    void SetRecord(bool on) override { Record = on; }
    void ShowEditor() override { ++Editors; }
};

// An object in a two-level tree: Root above Node, Node holding Parms.
struct FormsTree {
    FormsObject Parms;
    FakeMusicObject Root;
    FakeMusicObject Node{&Parms};
    FormsTree()
    {
        Root.Name = QStringLiteral("Song");
        Root.Adopt(Node);
        Parms.SetOwner(&Node);
    }
    int ContentsChanges() const { return Root.CountSignals(TAMOCodes::amoContentsChanged); }
};
