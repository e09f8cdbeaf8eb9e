#include "maxmidisynth.h"

#include <QFileInfo>
#include <algorithm>

#ifdef KV_HAVE_FLUIDSYNTH
#include <fluidsynth.h>
#endif

namespace {
const char kSynthName[] = "FluidSynth GM Synthesizer";
// FluidSynth's own gain, reached at half the device volume as on the
// original platform's default.
constexpr double kHalfVolumeGain = 0.2;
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
    if (Options.AudioDriver.isEmpty())
        Options.AudioDriver = qEnvironmentVariable("KORVANE_AUDIO_DRIVER");
}

QString KVSynthMidiPorts::OutputName(int index)
{
    return index == 0 ? QString::fromLatin1(kSynthName) : QString();
}

#ifdef KV_HAVE_FLUIDSYNTH

namespace {

class SynthOutPort : public KVMidiOutPort {
public:
    ~SynthOutPort() override
    {
        // The driver calls into the synthesizer until it is deleted.
        if (Driver)
            delete_fluid_audio_driver(Driver);
        if (Synth)
            delete_fluid_synth(Synth);
        if (Settings)
            delete_fluid_settings(Settings);
    }

    bool Open(const KVSynthOptions& options)
    {
        Settings = new_fluid_settings();
        if (!Settings)
            return false;
        if (!options.AudioDriver.isEmpty())
            fluid_settings_setstr(Settings, "audio.driver", options.AudioDriver.toUtf8().constData());
        if (!options.FileName.isEmpty())
            fluid_settings_setstr(Settings, "audio.file.name", options.FileName.toUtf8().constData());
        Synth = new_fluid_synth(Settings);
        if (!Synth)
            return false;
        if (fluid_synth_sfload(Synth, options.SoundFont.toUtf8().constData(), 1) == FLUID_FAILED)
            return false;
        fluid_synth_set_gain(Synth, float(kHalfVolumeGain));
        Driver = new_fluid_audio_driver(Settings, Synth);
        return Driver != nullptr;
    }

    void Send(const MidiEvent& event, int64_t) override
    {
        const int channel = event.Status & 0x0F;
        const int d1 = event.Data1 & 0x7F;
        const int d2 = event.Data2 & 0x7F;
        switch (event.Status & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(Synth, channel, d1);
            break;
        case 0x90:
            if (d2 == 0)
                fluid_synth_noteoff(Synth, channel, d1);
            else
                fluid_synth_noteon(Synth, channel, d1, d2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(Synth, channel, d1, d2);
            break;
        case 0xB0:
            fluid_synth_cc(Synth, channel, d1, d2);
            break;
        case 0xC0:
            fluid_synth_program_change(Synth, channel, d1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(Synth, channel, d1);
            break;
        case 0xE0:
            fluid_synth_pitch_bend(Synth, channel, d1 | d2 << 7);
            break;
        case 0xF0:
            if (event.Status == 0xFF)
                fluid_synth_system_reset(Synth);
            break;
        }
    }

    void SetVolume(uint16_t left, uint16_t right) override
    {
        const double level = (double(left) + double(right)) / 2.0 / 0xFFFF;
        fluid_synth_set_gain(Synth, float(std::min(10.0, 2.0 * kHalfVolumeGain * level)));
    }

private:
    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;
    fluid_audio_driver_t* Driver = nullptr;
};

void quietLog(int, const char*, void*) {}

}  // namespace

int KVSynthMidiPorts::CountOutputs()
{
    return QFileInfo(Options.SoundFont).isFile() ? 1 : 0;
}

std::unique_ptr<KVMidiOutPort> KVSynthMidiPorts::OpenOutput(int index)
{
    if (index != 0 || CountOutputs() == 0)
        return nullptr;
    // Chatter about drivers and presets is no failure of ours.
    fluid_set_log_function(FLUID_WARN, quietLog, nullptr);
    fluid_set_log_function(FLUID_INFO, quietLog, nullptr);
    fluid_set_log_function(FLUID_DBG, quietLog, nullptr);
    auto port = std::make_unique<SynthOutPort>();
    if (!port->Open(Options))
        return nullptr;
    return port;
}

#else

int KVSynthMidiPorts::CountOutputs() { return 0; }
std::unique_ptr<KVMidiOutPort> KVSynthMidiPorts::OpenOutput(int) { return nullptr; }

#endif
