// A shown general view on a fake composition, with a fake engine, undo
// buffer and I/O controller behind a fake factory.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <gtest/gtest.h>

#include "fakes.h"
#include "kvmessages.h"

// Gives each test a fake composition of length 96000 with a fake engine, I/O controller and undo
// buffer. All three write to one call log and are handed to the fake factory, while messages go to
// a recording sink. Tests add groups and tracks under Root, then Open creates and shows a
// TChildForm, settling events around a refresh.
class ViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureApp();
        kvSetMessageSink(&Sink);
        Engine.Log = &Log;
        IO.Log = &Log;
        Undo.Log = &Log;
        Factory.Engine = &Engine;
        Factory.IO = &IO;
        Factory.Undo = &Undo;
        Root = Composition(96000).Root;
        Root->Destroyed = &RootDestroyed;
    }
    void TearDown() override
    {
        // Form is a QPointer, so a form already deleted reads as null here and the delete does
        // nothing.
        delete Form.data();
        // Root is deleted only while RootDestroyed, the counter Root was given in SetUp, is still
        // 0.
        if (!RootDestroyed)
            delete Root;
        kvSetMessageSink(nullptr);
    }

    static FakeComposition Composition(int length) { return FakeComposition(length); }

    // Opens the view on Root and fills it the way the factory does.
    void Open(int width = 900, int height = 400)
    {
        Form = new TChildForm(&Factory, 0, Root);
        Form->resize(width, height);
        Form->show();
        Settle();
        Root->RefreshViews();
        Settle();
    }
    static void Settle()
    {
        // Three rounds let events posted while earlier ones are handled be delivered too.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    TChildFormProbe Probe() { return TChildFormProbe{*Form}; }
    FakeObject* Track(const QString& name, FakeObject* parent = nullptr, int flags = obfNoteTrack)
    {
        auto* track = new FakeObject(name, false, new FakeParms(flags));
        track->Log = &Log;
        (parent ? parent : Root)->Add(track);
        return track;
    }
    FakeObject* Group(const QString& name, FakeObject* parent = nullptr)
    {
        auto* group = new FakeObject(name, true, new FakeParms(obfContainer));
        group->Log = &Log;
        (parent ? parent : Root)->Add(group);
        return group;
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> out;
        // Swapping leaves the log empty for the next step.
        out.swap(Log);
        return out;
    }

    KVRecordingSink Sink;
    TCallLog Log;
    FakeEngine Engine;
    FakeIO IO;
    FakeUndo Undo;
    FakeFactory Factory;
    FakeObject* Root = nullptr;
    int RootDestroyed = 0;
    QPointer<TChildForm> Form;
};
