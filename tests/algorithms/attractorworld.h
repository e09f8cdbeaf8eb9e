// What the picture scan's and the attractor walk's tests share: a parent
// with tracks of chosen variable names and the algorithm's node beside them,
// over a fake factory and engine, and little-endian byte builders for
// writing their state blocks out by hand.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "blockbytes.h"
#include "bytestream.h"
#include "fakecompengine.h"
#include "fakefactory.h"
#include "fakemusicobject.h"
#include "kvalgoparameters.h"
#include "kvmessages.h"
#include "kvparameters.h"

// A track kind: the flag obfSelectedOnly and the variables it is given.
class TestTrack : public TKVParameters {
public:
    TestTrack(TAbstrCompositionEngine& engine, const QStringList& names)
        : TKVParameters(TKVParameters::d_factory, 0x4B415254, obfSelectedOnly | obfNoteTrack), Names(names)
    {
        for (const QString& name : names)
            Indexes.push_back(engine.RegisterVariable(name));
    }
    int GetVariableCount() const override { return int(Names.size()); }
    const QString& GetVariableName(int index) const override { return Names[index]; }
    bool VariableExists(int index) const override
    {
        for (int i : Indexes)
            if (i == index)
                return true;
        return false;
    }
    QStringList Names;
    std::vector<int> Indexes;
};

class AttractorWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        Factory.Engine = &Engine;
        TKVParameters::d_factory = &Factory;
        Before = kvSetMessageSink(&Sink);
    }
    void TearDown() override
    {
        kvSetMessageSink(Before);
        TKVParameters::d_factory = nullptr;
    }

    // A track node under the parent.
    TestTrack& AddTrack(const QStringList& names)
    {
        Tracks.push_back(std::make_unique<TestTrack>(Engine, names));
        Nodes.push_back(std::make_unique<FakeMusicObject>(Tracks.back().get()));
        Parent.Adopt(*Nodes.back());
        return *Tracks.back();
    }
    // Puts the algorithm in its node under the parent.
    void Place(TKVAlgoParameters& algo)
    {
        AlgoNode.Parameters = &algo;
        Parent.Adopt(AlgoNode);
        algo.SetOwner(&AlgoNode);
    }
    int Index(const char* name) { return Engine.RegisterVariable(QString::fromLatin1(name)); }
    // Opens the object's editor as the user does; the visible form of that
    // class.
    template <class TForm>
    static TForm* OpenedForm(TAbstrParameters& parms)
    {
        parms.ShowEditor();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TForm*>(w); form && form->isVisible())
                return form;
        return nullptr;
    }

    FakeCompositionEngine Engine;
    FakeFactory Factory;
    KVRecordingSink Sink;
    KVMessageSink* Before = nullptr;
    FakeMusicObject Parent;
    FakeMusicObject AlgoNode;
    std::vector<std::unique_ptr<TestTrack>> Tracks;
    std::vector<std::unique_ptr<FakeMusicObject>> Nodes;
};

// Little-endian pieces of a block written out by hand.
using kvblock::f32;
using kvblock::f64;
using kvblock::i32;
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += char(v);
    return b;
}
// A name field: length with the zero, the text, the zero.
inline QByteArray name(const char* text) { return i32(int32_t(qstrlen(text)) + 1) + QByteArray(text) + '\0'; }
// An entry of the control-variable list in a version-410 block.
inline QByteArray entry410(const char* text, bool selected) { return name(text) + bytes({selected, 0}); }
// One in a version-405 block, with its mapping word.
inline QByteArray entry405(const char* text, int mapping, bool selected)
{
    return name(text) + i32(mapping) + bytes({selected, 0});
}
// Fields 1 to 6: version, three reserved words, seed, AdvancePerRequest.
inline QByteArray head(int version, int seed, bool advance)
{
    return i32(version) + i32(0) + i32(0) + i32(0) + i32(seed) + bytes({advance, 0});
}

using kvblock::blockOf;
using kvblock::load;
