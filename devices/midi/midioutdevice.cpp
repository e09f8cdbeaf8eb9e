#include "midioutdevice.h"

#include <algorithm>
#include <bitset>

#include "abstrparameters.h"
#include "kvmessages.h"
#include "maxmidi.h"
#include "midiinstr.h"

namespace {

const char kUnableToOpen[] = "Unable to open ";
constexpr int kOpenFlags = 0x14320;
constexpr int kPoolSize = 256;
constexpr uint32_t kAtOnce = 0xFFFFFFFFu;

}  // namespace

TMidiOutDevice::TMidiOutDevice(TMaxMidi* midi, int syncHandle, QObject* window, int portIndex,
                               const QString& name)
    : MaxMidi(midi), SyncHandle(syncHandle), Window(window), Name(name), PortIndex(portIndex)
{
    Pool.reserve(kPoolSize);
    for (int i = 0; i < kPoolSize; ++i) {
        auto* record = new TMidiOutEvent;
        Owned.insert(record);
        Pool.push_back(record);
    }
}

TMidiOutDevice::~TMidiOutDevice()
{
    ClosePort();
    ClearQueue();
    // Instruments still connected must not keep a pointer to a freed port.
    DisconnectAll();
    for (const MidiEvent* record : Owned)
        delete static_cast<const TMidiOutEvent*>(record);
}

const QString& TMidiOutDevice::GetName() { return Name; }

int TMidiOutDevice::GetVolume()
{
    return MaxMidi ? int(MaxMidi->GetOutputVolume(PortIndex)) : 0;
}

TMidiOutEvent* TMidiOutDevice::TakeRecord()
{
    TMidiOutEvent* record;
    if (Pool.empty()) {
        record = new TMidiOutEvent;
        Owned.insert(record);
    } else {
        record = Pool.back();
        Pool.pop_back();
    }
    *record = TMidiOutEvent();
    record->Instrument = CurrentInstrument;
    return record;
}

void TMidiOutDevice::ReturnRecord(TMidiOutEvent* record)
{
    record->Queued = false;
    Pool.push_back(record);
}

MidiEvent* TMidiOutDevice::NewEvent()
{
    std::lock_guard<std::mutex> lock(Lock);
    return TakeRecord();
}

bool TMidiOutDevice::IsOpen() { return Open; }

void TMidiOutDevice::SetVolume(int value)
{
    // Scaled, so that 50 is half of the full 0x7FFF that 100 gives.
    const int64_t scaled = int64_t(std::max(0, value)) * 0x7FFF / 100;
    const uint32_t level = uint32_t(std::min<int64_t>(scaled, 0xFFFF));
    if (MaxMidi)
        MaxMidi->SetOutputVolume(PortIndex, level | level << 16);
}

void TMidiOutDevice::AddInstrument(TAbstrInstrument* instrument)
{
    // Connected twice, its track would be asked twice for every window.
    if (!instrument || std::find(Instruments.begin(), Instruments.end(), instrument) != Instruments.end())
        return;
    Instruments.push_back(instrument);
    if (std::find(Voices.begin(), Voices.end(), instrument) == Voices.end())
        Voices.push_back(instrument);
}

void TMidiOutDevice::RemoveInstrument(TAbstrInstrument* instrument)
{
    Instruments.erase(std::remove(Instruments.begin(), Instruments.end(), instrument), Instruments.end());
    std::replace(Voices.begin(), Voices.end(), instrument, static_cast<TAbstrInstrument*>(nullptr));
    std::lock_guard<std::mutex> lock(Lock);
    if (CurrentInstrument == instrument)
        CurrentInstrument = nullptr;
}

int TMidiOutDevice::VoiceOf(TAbstrInstrument* instrument) const
{
    if (!instrument)
        return 0;
    const auto found = std::find(Voices.begin(), Voices.end(), instrument);
    const auto voice = found - Voices.begin() + 1;
    // Past the toolkit's voices an instrument's notes are never held back.
    return found == Voices.end() || voice > 255 ? 0 : int(voice);
}

void TMidiOutDevice::ForgetVoices()
{
    Voices.clear();
    SoloForm = false;
    if (Open && MaxMidi)
        MaxMidi->SetHeldVoices(Handle, {});
}

void TMidiOutDevice::Prepare(int start, int end)
{
    if (!Open)
        return;
    ClearQueue();
    ForgetVoices();
    Position = LastSent = Start = start;
    End = end;
    std::lock_guard<std::mutex> lock(Lock);
    CurrentInstrument = nullptr;
}

TMidiOutEvent* TMidiOutDevice::Adopt(MidiEvent* event)
{
    if (Owned.count(event)) {
        auto* record = static_cast<TMidiOutEvent*>(event);
        return record->Queued ? nullptr : record;
    }
    // A record that did not come from NewEvent is copied, never recycled.
    TMidiOutEvent* record = TakeRecord();
    static_cast<MidiEvent&>(*record) = *event;
    return record;
}

void TMidiOutDevice::QueueEvent(MidiEvent* event)
{
    if (!event)
        return;
    std::lock_guard<std::mutex> lock(Lock);
    if (TMidiOutEvent* record = Adopt(event)) {
        record->Queued = true;
        Queue.insert(record);
    }
}

bool TMidiOutDevice::OpenPort()
{
    if (Open)
        return true;
    const int handle = MaxMidi ? MaxMidi->OpenOutput(Window, PortIndex, SyncHandle, kOpenFlags) : 0;
    if (handle < 33) {
        // One message: the port, and on the next line what the toolkit found.
        QString text = QString::fromLatin1(kUnableToOpen) + Name;
        const QString reason = MaxMidi ? MaxMidi->GetOpenError() : QString();
        if (!reason.isEmpty())
            text += QLatin1Char('\n') + reason;
        kvShowMessage(text);
        return false;
    }
    Handle = handle;
    Open = true;
    return true;
}

void TMidiOutDevice::ClosePort()
{
    if (!Open)
        return;
    try {
        StopOutput();
        MaxMidi->ResetOutput(Handle);
        MaxMidi->CloseOutput(Handle);
    } catch (...) {
    }
    Open = false;
}

bool TMidiOutDevice::PutNow(const MidiEvent& event)
{
    if (!Open || !MaxMidi)
        return false;
    MidiEvent now = event;
    now.Time = kAtOnce;
    try {
        return MaxMidi->PutEvent(Handle, &now) == 0;
    } catch (...) {
        return false;
    }
}

bool TMidiOutDevice::SendNow(uint8_t status, uint8_t data1, uint8_t data2)
{
    MidiEvent event;
    event.Status = status;
    event.Data1 = data1;
    event.Data2 = data2;
    return PutNow(event);
}

void TMidiOutDevice::Feed()
{
    const int windowEnd = std::min(Position + WindowTicks, End);
    if (windowEnd <= Position)
        return;
    // The tracks fill a queue of their own, so that no lock is held while
    // they read their notes (the compose thread may hold their locks and
    // queue tempo records here at the same time).
    TMidiEventSet fresh;
    const std::vector<TAbstrInstrument*> instruments = Instruments;
    for (TAbstrInstrument* instrument : instruments) {
        if (std::find(Instruments.begin(), Instruments.end(), instrument) == Instruments.end())
            continue;  // freed by an earlier track's call
        {
            std::lock_guard<std::mutex> lock(Lock);
            CurrentInstrument = instrument;
        }
        try {
            if (TAbstrParameters* track = instrument->GetOwner())
                track->DataToMidi(fresh, Position, windowEnd);
        } catch (...) {
        }
    }
    std::lock_guard<std::mutex> lock(Lock);
    CurrentInstrument = nullptr;
    for (MidiEvent* event : fresh) {
        if (!event)
            continue;
        if (TMidiOutEvent* record = Adopt(event)) {
            record->Queued = true;
            Queue.insert(record);
        }
    }
    auto it = Queue.begin();
    while (it != Queue.end()) {
        const int time = int32_t((*it)->Time);
        if (time < Position) {
            ++it;  // late records wait until the queue is cleared
            continue;
        }
        if (time >= windowEnd)
            break;
        if (Open && MaxMidi) {
            MidiEvent delta = **it;
            delta.Time = uint32_t(time - LastSent);
            int voice = 0;
            // A note message's fourth byte only placed it in the queue; the
            // toolkit learns whose note it is.
            if (kvIsNoteMessage(delta)) {
                delta.Data3 = 0;
                voice = VoiceOf(static_cast<TMidiOutEvent*>(*it)->Instrument);
            }
            try {
                MaxMidi->PutVoiceEvent(Handle, &delta, voice);
            } catch (...) {
            }
        }
        LastSent = time;
        ReturnRecord(static_cast<TMidiOutEvent*>(*it));
        it = Queue.erase(it);
    }
    Position = windowEnd;
}

namespace {

// The channel an instrument sounds on, or -1 for one without a channel or a
// sound of its own (it sends nothing).
int soundingChannel(TAbstrInstrument* instrument)
{
    const int channel = instrument->GetAttributeValue(QStringLiteral("Channel"), 0) & 0xFF;
    auto* midi = dynamic_cast<TMidiInstr*>(instrument);
    return channel > 15 || (midi && midi->GivesOnlyAPort()) ? -1 : channel;
}

int volumeOf(TAbstrInstrument* instrument)
{
    return instrument->GetAttributeValue(QStringLiteral("Volume"), 64) & 0x7F;
}

bool soundsIn(TAbstrInstrument* instrument, bool solo)
{
    return !instrument->GetMute() && (!solo || instrument->GetSolo());
}

}  // namespace

bool TMidiOutDevice::Sounds(TAbstrInstrument* instrument) { return instrument && soundsIn(instrument, SoloForm); }

void TMidiOutDevice::SendChannelVolumes(bool solo, int onlyChannel)
{
    SoloForm = solo;
    // The channel volume silences every track of its channel, so a track
    // that is not to sound where another of its channel sounds keeps its
    // notes back instead. A channel that tracks share keeps the volume the
    // mix gives it, the last of its tracks' (as a player of the export sets
    // it): Mute and Solo only choose whose notes are heard there.
    int tracks[16] = {};
    int sounding[16] = {};
    TAbstrInstrument* last[16] = {};
    for (TAbstrInstrument* instrument : Instruments)
        if (const int channel = soundingChannel(instrument); channel >= 0) {
            ++tracks[channel];
            sounding[channel] += soundsIn(instrument, solo) ? 1 : 0;
            last[channel] = instrument;
        }
    std::bitset<256> held;
    for (TAbstrInstrument* instrument : Instruments) {
        const int channel = soundingChannel(instrument);
        if (channel < 0)
            continue;
        const bool sounds = soundsIn(instrument, solo);
        const bool shared = tracks[channel] > 1;
        if (!sounds && shared && sounding[channel] > 0)
            held.set(size_t(VoiceOf(instrument)));
        if (onlyChannel >= 0 && channel != onlyChannel)
            continue;
        if (shared) {
            if (instrument == last[channel])
                SendNow(uint8_t(0xB0 + channel), 7,
                        uint8_t(sounding[channel] > 0 ? volumeOf(instrument) : 0));
            continue;
        }
        SendNow(uint8_t(0xB0 + channel), 7, uint8_t(sounds ? volumeOf(instrument) : 0));
    }
    if (Open && MaxMidi) {
        try {
            MaxMidi->SetHeldVoices(Handle, held);
        } catch (...) {
        }
    }
}

void TMidiOutDevice::SendVolumeOf(TAbstrInstrument* instrument)
{
    const int channel = instrument ? soundingChannel(instrument) : -1;
    if (channel < 0)
        return;
    int tracks = 0;
    for (TAbstrInstrument* other : Instruments)
        tracks += soundingChannel(other) == channel ? 1 : 0;
    if (tracks > 1)
        SendChannelVolumes(SoloForm, channel);
    else if (Sounds(instrument))
        SendNow(uint8_t(0xB0 + channel), 7, uint8_t(volumeOf(instrument)));
}

void TMidiOutDevice::SendVolumes() { SendChannelVolumes(false); }

void TMidiOutDevice::SendSoloVolumes() { SendChannelVolumes(true); }

void TMidiOutDevice::SendChannelVolume(int channel)
{
    if (channel >= 0 && channel < 16)
        SendChannelVolumes(SoloForm, channel);
}

void TMidiOutDevice::ClearQueue()
{
    std::lock_guard<std::mutex> lock(Lock);
    for (MidiEvent* event : Queue)
        ReturnRecord(static_cast<TMidiOutEvent*>(event));
    Queue.clear();
}

void TMidiOutDevice::ResetPosition()
{
    if (!Open)
        return;
    ClearQueue();
    Position = LastSent = Start;
    for (TAbstrInstrument* instrument : Instruments)
        if (auto* midi = dynamic_cast<TMidiInstr*>(instrument))
            midi->SendSettings();
}

void TMidiOutDevice::StopOutput()
{
    if (Open && MaxMidi) {
        try {
            MaxMidi->FlushOutput(Handle);
        } catch (...) {
        }
    }
    ClearQueue();
    SendVolumes();
}

void TMidiOutDevice::DisconnectAll()
{
    const std::vector<TAbstrInstrument*> instruments = std::move(Instruments);
    Instruments.clear();
    ForgetVoices();
    for (TAbstrInstrument* instrument : instruments)
        if (auto* midi = dynamic_cast<TMidiInstr*>(instrument))
            midi->Disconnect();
}

int TMidiOutDevice::QueuedCount()
{
    std::lock_guard<std::mutex> lock(Lock);
    return int(Queue.size());
}
