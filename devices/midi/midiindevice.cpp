/*
 * Gathers the MIDI events of one input port during a record run and hands them to the tracks of
 * the armed instruments. The expected order is OpenPort, Prepare with the run's start,
 * StartReading, repeated ReadEvents, then Deliver, which ClosePort also runs. Events gather in
 * Recorded as owned heap copies with absolute times, and Deliver frees them whether or not a track
 * took them. ForgetArmed empties the armed list and tells each MIDI instrument to let the port go.
 */
#include "midiindevice.h"

#include <algorithm>

#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "kvmessages.h"
#include "maxmidi.h"
#include "midiinstr.h"

namespace {
constexpr int kOpenFlags = 0x13320;
constexpr uint32_t kAtOnce = 0xFFFFFFFFu;
const char kUnableToOpen[] = "Unable to open ";
}  // namespace

TMidiInDevice::TMidiInDevice(TMaxMidi* midi, int syncHandle, QObject* window, int portIndex,
                             const QString& name)
    : Name(name), SyncHandle(syncHandle), Window(window), MaxMidi(midi), PortIndex(portIndex)
{
}

TMidiInDevice::~TMidiInDevice()
{
    // Closing first delivers what is left while the armed tracks are still known; only then are
    // they disarmed.
    ClosePort();
    ForgetArmed();
    for (MidiEvent* event : Recorded)
        delete event;
}

const QString& TMidiInDevice::GetName() { return Name; }

bool TMidiInDevice::IsOpen() { return Open; }

void TMidiInDevice::AddInstrument(TAbstrInstrument* instrument)
{
    // Null and repeated instruments are ignored, so each track gets a take once.
    if (instrument && std::find(Armed.begin(), Armed.end(), instrument) == Armed.end())
        Armed.push_back(instrument);
}

void TMidiInDevice::RemoveInstrument(TAbstrInstrument* instrument)
{
    Armed.erase(std::remove(Armed.begin(), Armed.end(), instrument), Armed.end());
}

void TMidiInDevice::Prepare(int start, int)
{
    if (Open)
        LastTime = RunStart = start;
}

void TMidiInDevice::OpenPort()
{
    if (Open || !MaxMidi)
        return;
    Handle = MaxMidi->OpenInput(Window, PortIndex, SyncHandle, kOpenFlags);
    // A handle of 32 or less counts as a failed open.
    Open = Handle > 32;
    // Otherwise a record run would go on and quietly record nothing.
    if (!Open)
        kvShowMessage(QString::fromLatin1(kUnableToOpen) + Name);
}

void TMidiInDevice::ClosePort()
{
    if (!Open)
        return;
    try {
        Deliver();
        MaxMidi->CloseInput(Handle);
    } catch (...) {
    }
    Open = false;
}

void TMidiInDevice::StartReading()
{
    if (Open && !Armed.empty())
        MaxMidi->StartInput(Handle);
}

void TMidiInDevice::ReadEvents(bool echo)
{
    if (!Open)
        return;
    while (MidiEvent* received = MaxMidi->GetInputEvent(Handle)) {
        auto* copy = new MidiEvent(*received);
        // Each received time is added to the running LastTime, which starts at the run start: from
        // 480, times 10 then 5 give 490 and 495.
        copy->Time = uint32_t(LastTime + int(received->Time));
        Recorded.push_back(copy);
        LastTime = int(copy->Time);
        // The echo goes out stamped kAtOnce; the recorded copy keeps the absolute time.
        received->Time = kAtOnce;
        if (echo && EchoHandle > 32)
            MaxMidi->PutEvent(EchoHandle, received);
    }
}

void TMidiInDevice::Deliver()
{
    if (Open && MaxMidi)
        MaxMidi->StopInput(Handle);
    if (!Recorded.empty()) {
        std::vector<TAbstrMusicObject*> roots;
        // Loops over a copy of Armed, so a change to the list during MidiToData does not disturb
        // the loop. A track that throws is passed over and the rest still get the take.
        for (TAbstrInstrument* instrument : std::vector<TAbstrInstrument*>(Armed)) {
            TAbstrParameters* track = instrument->GetOwner();
            if (!track)
                continue;
            // Each track gets a copy of its own: a track marks the ends it
            // uses, and the next one must still find them.
            std::vector<MidiEvent> copy;
            copy.reserve(Recorded.size());
            for (const MidiEvent* event : Recorded)
                copy.push_back(*event);
            TMidiEventVector events;
            events.reserve(copy.size());
            for (MidiEvent& event : copy)
                events.push_back(&event);
            try {
                track->MidiToData(events);
            } catch (...) {
            }
            // Roots are kept without duplicates, so each composition is signalled and refreshed
            // once per take.
            if (TAbstrMusicObject* root = RootOf(track->GetOwner()))
                if (std::find(roots.begin(), roots.end(), root) == roots.end())
                    roots.push_back(root);
        }
        // The take is a change to its composition, to be seen and saved.
        for (TAbstrMusicObject* root : roots) {
            root->Signal(TAMOCodes::amoContentsChanged, 0);
            root->RefreshViews();
        }
    }
    for (MidiEvent* event : Recorded)
        delete event;
    Recorded.clear();
}

void TMidiInDevice::ForgetArmed()
{
    // The list is emptied before any Disarm call runs; clear() makes the moved-from vector empty.
    const std::vector<TAbstrInstrument*> armed = std::move(Armed);
    Armed.clear();
    for (TAbstrInstrument* instrument : armed)
        if (auto* midi = dynamic_cast<TMidiInstr*>(instrument))
            midi->Disarm();
}
