#include "maxmidisynth.h"

#include <QFileInfo>
#include <algorithm>

#ifdef KV_HAVE_FLUIDSYNTH
#include <fluidsynth.h>

#include <array>
#include <chrono>
#include <cmath>
#endif

namespace {
const char kSynthName[] = "FluidSynth GM Synthesizer";
const char kDriverVariable[] = "KORVANE_AUDIO_DRIVER";
// FluidSynth's own gain, reached at half the device volume as on the
// original platform's default. Eight tracks of the same piano note at full
// velocity and the instruments' default volume peak near -6 dBFS with it;
// notes of different pitches add up to less, so eight tracks never clip.
constexpr double kHalfVolumeGain = 0.76;

// `byEnvironment`: the driver comes from the environment variable.
QString driverText(const QString& driver, bool byEnvironment)
{
    if (byEnvironment)
        return QStringLiteral("The audio driver \"%1\" set by %2 cannot be opened: set another there, or remove "
                              "it to use the one chosen under Devices > MIDI Devices... > Settings.")
            .arg(driver, QString::fromLatin1(kDriverVariable));
    return QStringLiteral("The audio driver \"%1\" cannot be opened: choose another under Devices > MIDI "
                          "Devices... > Settings > \"Synthesizer Audio Driver\".")
        .arg(driver);
}
}  // namespace

QString KVSynthOptions::DefaultSoundFont()
{
    for (const char* path : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                             "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
        if (QFileInfo(QString::fromLatin1(path)).isFile())
            return QString::fromLatin1(path);
    return {};
}

KVSynthMidiPorts::KVSynthMidiPorts(KVSynthOptions options) : Options(std::move(options))
{
    if (Options.SoundFont.isEmpty())
        Options.SoundFont = KVSynthOptions::DefaultSoundFont();
}

QString KVSynthMidiPorts::OutputName(int index)
{
    return index == 0 ? QString::fromLatin1(kSynthName) : QString();
}

QString KVSynthMidiPorts::OpenError() { return LastError; }

bool KVSynthMidiPorts::AudioDriverFixed()
{
    return !Options.AudioDriver.isEmpty() || !qEnvironmentVariableIsEmpty(kDriverVariable);
}

void KVSynthMidiPorts::SetAudioDriver(const QString& driver) { Chosen = driver.trimmed(); }

#ifdef KV_HAVE_FLUIDSYNTH

namespace {

class SynthOutPort : public KVMidiOutPort {
public:
    ~SynthOutPort() override
    {
        // The driver calls into the synthesizer and, through it, the
        // sequencer until it is deleted.
        if (Driver)
            delete_fluid_audio_driver(Driver);
        if (Sequencer)
            delete_fluid_sequencer(Sequencer);
        if (Event)
            delete_fluid_event(Event);
        if (Synth)
            delete_fluid_synth(Synth);
        if (Settings)
            delete_fluid_settings(Settings);
    }

    // Empty when the port is open; otherwise why it is not.
    QString Open(const KVSynthOptions& options, const QString& driver, bool byEnvironment)
    {
        Settings = new_fluid_settings();
        if (!Settings)
            return QStringLiteral("FluidSynth cannot be set up.");
        if (!driver.isEmpty() &&
            fluid_settings_setstr(Settings, "audio.driver", driver.toUtf8().constData()) == FLUID_FAILED)
            return driverText(driver, byEnvironment);
        if (!options.FileName.isEmpty())
            fluid_settings_setstr(Settings, "audio.file.name", options.FileName.toUtf8().constData());
        Synth = new_fluid_synth(Settings);
        if (!Synth)
            return QStringLiteral("FluidSynth cannot be set up.");
        if (fluid_synth_sfload(Synth, options.SoundFont.toUtf8().constData(), 1) == FLUID_FAILED)
            return QStringLiteral("The sound font \"%1\" cannot be loaded.").arg(options.SoundFont);
        fluid_synth_set_gain(Synth, float(kHalfVolumeGain));
        // The sequencer's time is the synthesizer's rendered samples, so a
        // scheduled note starts on its own sample of the audio buffer.
        Sequencer = new_fluid_sequencer2(0);
        Event = new_fluid_event();
        if (!Sequencer || !Event)
            return QStringLiteral("FluidSynth cannot be set up.");
        Destination = fluid_sequencer_register_fluidsynth(Sequencer, Synth);
        if (Destination == FLUID_FAILED)
            return QStringLiteral("FluidSynth cannot be set up.");
        // The clock's events carry a source of their own, so that a cancel
        // drops them and nothing that was sent at once.
        ClockSource = fluid_sequencer_register_client(Sequencer, "Korvane clock", nullptr, nullptr);
        if (ClockSource == FLUID_FAILED)
            return QStringLiteral("FluidSynth cannot be set up.");
        fluid_event_set_dest(Event, Destination);
        int period = 64;
        double rate = 44100;
        fluid_settings_getint(Settings, "audio.period-size", &period);
        fluid_settings_getnum(Settings, "synth.sample-rate", &rate);
        LeadMs = 1000.0 * period / std::max(rate, 8000.0) + kLeadMarginMs;
        Driver = new_fluid_audio_driver(Settings, Synth);
        return Driver ? QString() : driverText(driver, byEnvironment);
    }

    // Every message goes through the sequencer, in the order it is given:
    // one sent at once after those placed before it, which may still wait
    // there for the next audio buffer.
    void Send(const MidiEvent& event, int64_t tick) override
    {
        SendAtOnce(event, tick, std::chrono::steady_clock::now());
    }

    void SendAt(const MidiEvent& event, int64_t, std::chrono::steady_clock::time_point due) override
    {
        Place(event, due, ClockSource);
    }

    void SendAtOnce(const MidiEvent& event, int64_t, std::chrono::steady_clock::time_point now) override
    {
        Place(event, now, -1);
    }

    // A run's start and stop drop what the clock has placed ahead. What was
    // sent at once stays: a run's program changes and pans, sent as its
    // instruments connect just before it starts, and an audition's last
    // note-offs, sent just before the stop that ends it. So do the clock's
    // Note Offs: the toolkit took each note off its list of sounding notes
    // when it placed the Note Off here, and the note's Note On may have
    // sounded already.
    void Cancel() override
    {
        for (int type : {FLUID_SEQ_NOTEON, FLUID_SEQ_KEYPRESSURE, FLUID_SEQ_CONTROLCHANGE, FLUID_SEQ_PROGRAMCHANGE,
                         FLUID_SEQ_CHANNELPRESSURE, FLUID_SEQ_PITCHBEND, FLUID_SEQ_SYSTEMRESET})
            fluid_sequencer_remove_events(Sequencer, ClockSource, Destination, type);
    }

    void SetVolume(uint16_t left, uint16_t right) override
    {
        const double level = (double(left) + double(right)) / 2.0 / 0xFFFF;
        fluid_synth_set_gain(Synth, float(std::min(10.0, 2.0 * kHalfVolumeGain * level)));
    }

private:
    void Place(const MidiEvent& event, std::chrono::steady_clock::time_point due, fluid_seq_id_t source)
    {
        if (!Fill(event))
            return;
        fluid_event_set_source(Event, source);
        unsigned time = SequencerTimeOf(due);
        // Within one millisecond the sequencer keeps no order: two pans of
        // one channel would take effect either way, and a note-off may come
        // before its own note-on. A message placed where another of its kind
        // (a key's note, a controller, the program, the pressure, the bend
        // of one channel) already lies goes a millisecond later, and so does
        // everything after it.
        if (const int slot = SlotOf(event); slot >= 0) {
            unsigned& next = SlotFree[size_t(slot)];
            if (time < next)
                time = next;
            next = time + 1;
            LastScheduled = std::max(LastScheduled, time);
        }
        fluid_sequencer_send_at(Sequencer, Event, time, 1);
    }

    // Messages of one slot replace or end each other; -1 for a system reset.
    static int SlotOf(const MidiEvent& event)
    {
        const int channel = event.Status & 0x0F;
        switch (event.Status & 0xF0) {
        case 0x80:
        case 0x90:
        case 0xA0: return channel << 7 | (event.Data1 & 0x7F);
        case 0xB0: return kControllerSlots + (channel << 7 | (event.Data1 & 0x7F));
        case 0xC0: return kChannelSlots + channel;
        case 0xD0: return kChannelSlots + 16 + channel;
        case 0xE0: return kChannelSlots + 32 + channel;
        default: return -1;
        }
    }
    static constexpr int kControllerSlots = 16 * 128;
    static constexpr int kChannelSlots = 2 * 16 * 128;
    static constexpr int kSlots = kChannelSlots + 3 * 16;

    // Event becomes the message; false for one the synthesizer has no use for.
    bool Fill(const MidiEvent& event)
    {
        const int channel = event.Status & 0x0F;
        const short d1 = short(event.Data1 & 0x7F);
        const short d2 = short(event.Data2 & 0x7F);
        switch (event.Status & 0xF0) {
        case 0x80:
            fluid_event_noteoff(Event, channel, d1);
            return true;
        case 0x90:
            if (d2 == 0)
                fluid_event_noteoff(Event, channel, d1);
            else
                fluid_event_noteon(Event, channel, d1, d2);
            return true;
        case 0xA0:
            fluid_event_key_pressure(Event, channel, d1, d2);
            return true;
        case 0xB0:
            fluid_event_control_change(Event, channel, d1, d2);
            return true;
        case 0xC0:
            fluid_event_program_change(Event, channel, d1);
            return true;
        case 0xD0:
            fluid_event_channel_pressure(Event, channel, d1);
            return true;
        case 0xE0:
            fluid_event_pitch_bend(Event, channel, d1 | d2 << 7);
            return true;
        default:
            if (event.Status != 0xFF)
                return false;
            fluid_event_system_reset(Event);
            return true;
        }
    }

    // The sequencer's millisecond that plays a moment of the steady clock.
    // Its time moves in whole audio buffers: the highest offset to the
    // steady clock seen (just after a buffer was rendered) follows the audio
    // clock's course. It sinks slowly, to follow an audio clock a little
    // slower than the steady one, and at once after the audio stalled.
    // Times never run backwards, so a note-off never passes its note-on.
    unsigned SequencerTimeOf(std::chrono::steady_clock::time_point due)
    {
        using Ms = std::chrono::duration<double, std::milli>;
        const double nowMs = Ms(std::chrono::steady_clock::now().time_since_epoch()).count();
        const unsigned current = fluid_sequencer_get_tick(Sequencer);
        const double observed = double(current) - nowMs;
        if (!HaveOffset || observed > Offset || observed < Offset - kStallMs)
            Offset = observed;
        else
            Offset -= kDriftPerMs * (nowMs - LastMs);
        HaveOffset = true;
        LastMs = nowMs;
        const double at = Ms(due.time_since_epoch()).count() + Offset + LeadMs;
        unsigned time = at <= double(current) ? current : unsigned(std::llround(at));
        time = std::max(time, LastScheduled);
        LastScheduled = time;
        return time;
    }

    // A note is scheduled one audio buffer and this much after it was due,
    // so that it still lies ahead of what the driver renders next.
    static constexpr double kLeadMarginMs = 2.0;
    static constexpr double kStallMs = 50.0;
    static constexpr double kDriftPerMs = 0.001;

    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;
    fluid_audio_driver_t* Driver = nullptr;
    fluid_sequencer_t* Sequencer = nullptr;
    fluid_event_t* Event = nullptr;
    fluid_seq_id_t Destination = -1;
    fluid_seq_id_t ClockSource = -1;
    // Per slot, the first millisecond at which its next message may lie.
    std::array<unsigned, kSlots> SlotFree{};
    double LeadMs = 0;
    bool HaveOffset = false;
    double Offset = 0;
    double LastMs = 0;
    unsigned LastScheduled = 0;
};

void quietLog(int, const char*, void*) {}

// The drivers of this FluidSynth build, and its default one.
struct DriverList {
    QStringList Names;
    QString Default;
};

const DriverList& driverList()
{
    static const DriverList list = [] {
        DriverList made;
        fluid_settings_t* settings = new_fluid_settings();
        if (!settings)
            return made;
        fluid_settings_foreach_option(
            settings, "audio.driver", &made.Names,
            [](void* data, const char*, const char* option) {
                static_cast<QStringList*>(data)->append(QString::fromUtf8(option));
            });
        char* value = nullptr;
        if (fluid_settings_dupstr(settings, "audio.driver", &value) == FLUID_OK && value) {
            made.Default = QString::fromUtf8(value);
            fluid_free(value);
        }
        delete_fluid_settings(settings);
        return made;
    }();
    return list;
}

}  // namespace

int KVSynthMidiPorts::CountOutputs()
{
    return QFileInfo(Options.SoundFont).isFile() ? 1 : 0;
}

QStringList KVSynthMidiPorts::AudioDrivers() { return driverList().Names; }

QString KVSynthMidiPorts::AudioDriver()
{
    if (!Options.AudioDriver.isEmpty())
        return Options.AudioDriver;
    if (!qEnvironmentVariableIsEmpty(kDriverVariable))
        return qEnvironmentVariable(kDriverVariable).trimmed();
    return Chosen.isEmpty() ? driverList().Default : Chosen;
}

std::unique_ptr<KVMidiOutPort> KVSynthMidiPorts::OpenOutput(int index)
{
    LastError.clear();
    if (index != 0 || CountOutputs() == 0)
        return nullptr;
    // Chatter about drivers and presets is no failure of ours, and a failure
    // is told once, by the caller, in words of the program.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, quietLog, nullptr);
    auto port = std::make_unique<SynthOutPort>();
    LastError = port->Open(Options, AudioDriver(), Options.AudioDriver.isEmpty() && AudioDriverFixed());
    if (!LastError.isEmpty())
        return nullptr;
    return port;
}

#else

int KVSynthMidiPorts::CountOutputs() { return 0; }
std::unique_ptr<KVMidiOutPort> KVSynthMidiPorts::OpenOutput(int) { return nullptr; }
QStringList KVSynthMidiPorts::AudioDrivers() { return {}; }
QString KVSynthMidiPorts::AudioDriver() { return {}; }

#endif
