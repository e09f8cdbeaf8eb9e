// The controller as the program gets it: loaded through its getter, it
// registers itself as "AudioController", loads the MIDI device module from
// "IODevices" beside it and plays a tree through it to a memory port.
#include <gtest/gtest.h>

#include <QLibrary>

#include "abstriocontroller.h"
#include "fakedbconnect.h"
#include "fakefactory.h"
#include "fakemusicobject.h"
#include "kvaudcont.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "kvtestpaths.h"
#include "miditestsupport.h"
#include "typeid.h"

namespace {

class ServiceFactory : public FakeFactory {
public:
    TMaxMidi* Midi = nullptr;
    QString RegisteredName;
    void* Registered = nullptr;
    TMaxMidi* GetMaxMidi() override { return Midi; }
    void RegisterService(const QString& name, void* service) override
    {
        RegisteredName = name;
        Registered = service;
    }
};

// One note at tick 240 on channel 3.
class OneNote : public TKVParameters {
public:
    OneNote() : TKVParameters(nullptr, kvTypeId("TEST"), obfHasInstrument) {}
    void DataToMidi(TMidiEventSet& events, int start, int end) const override
    {
        TAbstrIODevice* port = GetInstrument() ? GetInstrument()->GetOutputDevice() : nullptr;
        if (!port || start > 240 || end <= 240)
            return;
        MidiEvent* on = port->NewEvent();
        *on = midiEvent(240, 0x92, 64, 100);
        events.insert(on);
    }
};

TEST(AudioController, TheGetterRegistersItselfLoadsTheMidiModuleAndPlays)
{
    midiTestApp();
    KVRecordingSink sink;
    KVMessageSink* previous = kvSetMessageSink(&sink);
    // The process-wide objects keep the toolkit and the factory they are
    // given, so these live as long as the process.
    static MemoryMidi made = makeMemoryMidi({"Memory Out"});
    static FakeDBConnect settings;
    static ServiceFactory factory;
    settings.Settings["MIDI_OUT"] = "0";
    factory.Midi = made.Midi.get();
    factory.DBConnection = &settings;

    TAbstrIOController* controller = KV_GetIOController(&factory);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(factory.RegisteredName, "AudioController");
    EXPECT_EQ(factory.Registered, static_cast<void*>(controller));
    EXPECT_EQ(KV_GetIOController(&factory), controller);
    EXPECT_EQ(controller->GetCurrentDeviceID(), kvMidiDeviceID);
    EXPECT_EQ(controller->GetState(), 0x1F8);
    EXPECT_EQ(controller->GetPlayPosition(), -1);

    // The module's own exports: one manager for the process.
    QLibrary module(QStringLiteral(KV_BIN_DIR "/IODevices/KVMidiDev.so"));
    using Create = TAbstrIODeviceManager* (*)(TAbstrFactory*);
    using UniqueID = int (*)();
    auto create = reinterpret_cast<Create>(module.resolve("CreateIODevice"));
    auto uniqueID = reinterpret_cast<UniqueID>(module.resolve("GetUniqueID"));
    ASSERT_TRUE(create && uniqueID) << qPrintable(module.errorString());
    EXPECT_EQ(uniqueID(), kvMidiDeviceID);
    EXPECT_EQ(create(&factory), create(nullptr));

    FakeMusicObject root;
    OneNote parms;
    root.SetParameters(&parms);
    parms.SetInstrument(controller->CreateInstrument(0));
    ASSERT_NE(parms.GetInstrument(), nullptr);
    parms.GetInstrument()->SetAttributeValue("Channel", 2);
    controller->Play(&root, 0, 960);
    EXPECT_TRUE(controller->IsPlaying(&root));
    EXPECT_TRUE(sink.Messages.isEmpty()) << qPrintable(sink.Messages.join('\n'));

    made.Midi->StepRunningSyncs(240);
    deliverPosted();
    EXPECT_EQ(controller->GetPlayPosition(), 240);
    bool heard = false;
    for (const auto& sent : made.Ports->SentTo(0))
        heard = heard || (sent.Event.Status == 0x92 && sent.Event.Data1 == 64 && sent.Tick == 240);
    EXPECT_TRUE(heard);

    controller->Stop();
    EXPECT_FALSE(controller->IsPlaying(&root));
    EXPECT_EQ(controller->GetPlayPosition(), -1);
    parms.SetInstrument(nullptr);
    kvSetMessageSink(previous);
}

}  // namespace
