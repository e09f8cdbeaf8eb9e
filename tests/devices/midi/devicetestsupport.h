// What the tests of the MIDI device module share: a track-like parameter
// object whose notes become note-on and note-off events, a settings store,
// a factory that hands out the toolkit over memory ports, and a fixture with
// a device manager on that toolkit, a recording message sink and a main
// form that records the posted messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fakedbconnect.h"
#include "fakefactory.h"
#include "fakemusicobject.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "mididevicemanager.h"
#include "midiinstr.h"
#include "midioutdevice.h"
#include "miditestsupport.h"
#include "typeid.h"

// A parameter object playing a few notes through its instrument.
class NoteParms : public TKVParameters {
public:
    struct Note {
        int Time;
        int Duration;
        uint8_t Pitch;
    };
    struct Window {
        int Start, End;
    };

    explicit NoteParms(int flags = obfHasInstrument) : TKVParameters(nullptr, kvTypeId("TEST"), flags) {}

    std::vector<Note> Notes;
    mutable std::vector<Window> Windows;
    std::vector<std::vector<MidiEvent>> Recorded;

    void DataToMidi(TMidiEventSet& events, int start, int end) const override
    {
        Windows.push_back({start, end});
        TAbstrInstrument* instrument = GetInstrument();
        TAbstrIODevice* port = instrument ? instrument->GetOutputDevice() : nullptr;
        if (!port)
            return;
        const uint8_t channel = uint8_t(instrument->GetAttributeValue("Channel", 0) & 0x0F);
        for (const Note& note : Notes) {
            if (note.Time < start || note.Time >= end)
                continue;
            MidiEvent* on = port->NewEvent();
            *on = midiEvent(uint32_t(note.Time), uint8_t(0x90 | channel), note.Pitch, 100);
            events.insert(on);
            MidiEvent* off = port->NewEvent();
            *off = midiEvent(uint32_t(note.Time + note.Duration), uint8_t(0x80 | channel), note.Pitch, 0);
            events.insert(off);
        }
    }
    void MidiToData(const TMidiEventVector& events) override
    {
        std::vector<MidiEvent> copy;
        for (const MidiEvent* e : events)
            copy.push_back(*e);
        Recorded.push_back(copy);
    }
};

class MidiFactory : public FakeFactory {
public:
    TMaxMidi* Midi = nullptr;
    TMaxMidi* GetMaxMidi() override { return Midi; }
};

// A manager over two memory output ports ("Out A", "Out B") and one input.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        midiTestApp();
        previousSink = kvSetMessageSink(&sink);
        kvSetMainForm(&mainForm);
        made = makeMemoryMidi({"Out A", "Out B"}, {"In A"});
        factory.Midi = made.Midi.get();
        factory.DBConnection = &settings;
    }
    void TearDown() override
    {
        tracks.clear();  // instruments go before the manager
        manager.reset();
        deliverPosted();
        kvSetMainForm(nullptr);
        kvSetMessageSink(previousSink);
    }

    // The manager, with "Out A" as the default output unless told otherwise.
    TMidiDeviceManager& makeManager(const QString& midiOut = "0")
    {
        if (!midiOut.isNull())
            settings.Settings["MIDI_OUT"] = midiOut;
        manager = std::make_unique<TMidiDeviceManager>(&factory);
        return *manager;
    }
    TDevicesForm& form() { return *manager->GetDevicesForm(); }

    // A track on the channel with its instrument, under the root; `flags`
    // are its kind's.
    NoteParms& addTrack(int channel, std::vector<NoteParms::Note> notes = {}, int flags = obfHasInstrument)
    {
        tracks.push_back(std::make_unique<Track>(flags));
        Track& track = *tracks.back();
        track.Node.SetParameters(&track.Parms);
        track.Parms.SetOwner(&track.Node);
        root.Adopt(track.Node);
        auto* instrument = static_cast<TMidiInstr*>(manager->CreateInstrument(0));
        instrument->SetAttributeValue("Channel", channel);
        track.Parms.SetInstrument(instrument);
        track.Parms.Notes = std::move(notes);
        return track.Parms;
    }
    TMidiInstr& instrumentOf(NoteParms& parms) { return *static_cast<TMidiInstr*>(parms.GetInstrument()); }

    // Prepare, connect every track and start a play run.
    void play(int start, int end)
    {
        ASSERT_GT(manager->Prepare(start, end), 0);
        for (auto& track : tracks)
            track->Parms.GetInstrument()->Connect();
        manager->StartPlay(&root, start, end);
    }
    // One play tick: the clock moves 240 ticks and the message is handled.
    void tick()
    {
        made.Midi->StepSync(form().GetSyncHandle(), 240);
        deliverPosted();
    }
    std::vector<KVMemoryMidiPorts::Sent> sent(int port = 0) { return made.Ports->SentTo(port); }
    // The messages of a status (all channels with 0x?0 and `anyChannel`).
    std::vector<KVMemoryMidiPorts::Sent> sentWith(uint8_t status, bool anyChannel = false, int port = 0)
    {
        std::vector<KVMemoryMidiPorts::Sent> found;
        for (const auto& s : sent(port))
            if (anyChannel ? (s.Event.Status & 0xF0) == status : s.Event.Status == status)
                found.push_back(s);
        return found;
    }

    struct Track {
        explicit Track(int flags) : Parms(flags) {}
        FakeMusicObject Node;
        NoteParms Parms;
    };

    KVRecordingSink sink;
    KVMessageSink* previousSink = nullptr;
    MessageLog mainForm;
    MemoryMidi made;
    FakeDBConnect settings;
    MidiFactory factory;
    FakeMusicObject root;
    std::vector<std::unique_ptr<Track>> tracks;
    std::unique_ptr<TMidiDeviceManager> manager;
};
