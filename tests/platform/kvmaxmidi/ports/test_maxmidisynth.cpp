// The software synthesizer port: on FluidSynth's "file" audio driver it
// writes what it plays into a WAV file, which must not be silent and must
// be loud enough without clipping; what is sent at once outlives a run's
// start and stop, in the order sent; the audio driver is chosen, listed and
// named when it fails.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>

#include "maxmidisynth.h"
#include "miditestsupport.h"
#include "soundcheck.h"

namespace {

// A synthesizer toolkit on the file driver writing to `wav`; the port's
// handle, or below 33 when FluidSynth has no file driver here.
struct FileSynth {
    // `realClock`: the toolkit's timing thread plays, through a sync made here.
    explicit FileSynth(const QString& wav, bool realClock = false)
    {
        KVMaxMidiSetup setup;
        setup.ManualClock = !realClock;
        KVSynthOptions options;
        options.AudioDriver = "file";
        options.FileName = wav;
        setup.Mapper = std::make_unique<KVSynthMidiPorts>(options);
        Midi = std::make_unique<TMaxMidi>(std::move(setup));
        if (realClock)
            Sync = Midi->CreateSync(0, nullptr, 0, 10);
        Out = Midi->OpenOutput(nullptr, kvMidiMapper, Sync, 0x14320);
    }
    // Waits until the driver, which renders at the pace of its audio clock,
    // has written `seconds` of audio (the limit only guards a hang).
    static void waitFor(const QString& wav, double seconds)
    {
        const qint64 wanted = 44 + qint64(44100 * 4 * seconds);
        QDeadlineTimer limit(20000);
        while (QFileInfo(wav).size() < wanted && !limit.hasExpired())
            QThread::msleep(20);
    }
    std::unique_ptr<TMaxMidi> Midi;
    int Sync = 0;
    int Out = 0;
};

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SynthesizerPort, EightFullVelocityTracksPeakNearMinus6DBFSWithoutClipping)
{
    if (KVSynthOptions::DefaultSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font";
    midiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("eight.wav");
    FileSynth synth(wav);
    if (synth.Out < 33)
        GTEST_SKIP() << "FluidSynth has no file driver here";

    // Eight tracks of a new composition: channels 1 to 8, the piano, the
    // instrument's default volume and pan, all on one note (the loudest
    // case: the voices add up in phase) at full velocity.
    for (uint8_t channel = 0; channel < 8; ++channel) {
        const MidiEvent setup[] = {midiEvent(0xFFFFFFFF, 0xC0 | channel, 0),
                                   midiEvent(0xFFFFFFFF, 0xB0 | channel, 7, 64),
                                   midiEvent(0xFFFFFFFF, 0xB0 | channel, 10, 64),
                                   midiEvent(0xFFFFFFFF, 0xB0 | channel, 91, 0),
                                   midiEvent(0xFFFFFFFF, 0xB0 | channel, 93, 0)};
        for (const MidiEvent& e : setup)
            ASSERT_EQ(synth.Midi->PutEvent(synth.Out, &e), 0);
    }
    for (uint8_t channel = 0; channel < 8; ++channel) {
        const MidiEvent on = midiEvent(0xFFFFFFFF, 0x90 | channel, 64, 127);
        ASSERT_EQ(synth.Midi->PutEvent(synth.Out, &on), 0);
    }
    FileSynth::waitFor(wav, 1.0);
    synth.Midi->CloseOutput(synth.Out);

    const int peak = loudestSample(contents(wav));
    const double dbfs = 20.0 * std::log10(std::max(peak, 1) / 32768.0);
    std::cout << "eight full-velocity tracks peak at " << dbfs << " dBFS\n";
    EXPECT_GE(dbfs, -12.0);
    EXPECT_LE(dbfs, -3.0);
    EXPECT_LT(peak, 32767) << "clipped";
}

TEST(SynthesizerPort, ListsTheDriversAndNamesOneThatCannotOpen)
{
    if (KVSynthOptions::DefaultSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font";
    qunsetenv("KORVANE_AUDIO_DRIVER");
    KVSynthMidiPorts synth;
    const QStringList drivers = synth.AudioDrivers();
    if (drivers.isEmpty())
        GTEST_SKIP() << "FluidSynth lists no audio drivers here";
    EXPECT_TRUE(drivers.contains("file")) << qPrintable(drivers.join(' '));
    EXPECT_FALSE(synth.AudioDriver().isEmpty()) << "FluidSynth's own default";
    EXPECT_FALSE(synth.AudioDriverFixed());

    synth.SetAudioDriver("no-such-driver");
    EXPECT_EQ(synth.AudioDriver(), "no-such-driver");
    EXPECT_EQ(synth.OpenOutput(0), nullptr);
    EXPECT_EQ(synth.OpenError(), "The audio driver \"no-such-driver\" cannot be opened: choose another under "
                                 "Devices > MIDI Devices... > Settings > \"Synthesizer Audio Driver\".");

    // The environment holds over the choice, and the text says where it is set.
    qputenv("KORVANE_AUDIO_DRIVER", "other-driver");
    synth.SetAudioDriver("file");
    EXPECT_TRUE(synth.AudioDriverFixed());
    EXPECT_EQ(synth.AudioDriver(), "other-driver");
    EXPECT_EQ(synth.OpenOutput(0), nullptr);
    EXPECT_TRUE(synth.OpenError().contains("KORVANE_AUDIO_DRIVER")) << qPrintable(synth.OpenError());
    qunsetenv("KORVANE_AUDIO_DRIVER");
    EXPECT_EQ(synth.AudioDriver(), "file");
}

TEST(SynthesizerPort, FileDriverWritesTheNotesItPlays)
{
    if (KVSynthOptions::DefaultSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font";
    midiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("synth.wav");
    FileSynth synth(wav);
    QString name;
    ASSERT_NE(synth.Midi->GetOutputCaps(kvMidiMapper, name), 0);
    EXPECT_FALSE(name.isEmpty());
    if (synth.Out < 33)
        GTEST_SKIP() << "FluidSynth has no file driver here";

    const MidiEvent chord[] = {midiEvent(0xFFFFFFFF, 0xC0, 0), midiEvent(0xFFFFFFFF, 0x90, 60, 110),
                               midiEvent(0xFFFFFFFF, 0x90, 64, 110),
                               midiEvent(0xFFFFFFFF, 0x90, 67, 110)};
    for (const MidiEvent& e : chord)
        ASSERT_EQ(synth.Midi->PutEvent(synth.Out, &e), 0);
    FileSynth::waitFor(wav, 0.25);
    synth.Midi->CloseOutput(synth.Out);  // releases the notes and closes the file

    const QByteArray data = contents(wav);
    ASSERT_GE(data.size(), 44 + 44100 * 4 / 4);
    EXPECT_GT(loudestSample(data), 1000);
}

TEST(SynthesizerPort, TheClockPlaysTimedNotesThroughFluidSynthsSequencer)
{
    if (KVSynthOptions::DefaultSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font";
    midiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("timed.wav");
    FileSynth synth(wav, true);
    if (synth.Out < 33)
        GTEST_SKIP() << "FluidSynth has no file driver here";
    ASSERT_GE(synth.Sync, 33);

    // A chord from tick 24 to tick 240 (50 to 500 ms at 120 bpm), then a
    // note that the stop cuts off.
    const MidiEvent notes[] = {midiEvent(0xFFFFFFFF, 0xC0, 0), midiEvent(24, 0x90, 60, 110),
                               midiEvent(0, 0x90, 64, 110), midiEvent(216, 0x80, 60, 0),
                               midiEvent(0, 0x80, 64, 0), midiEvent(24, 0x90, 67, 110)};
    for (const MidiEvent& e : notes)
        ASSERT_EQ(synth.Midi->PutEvent(synth.Out, &e), 0);
    ASSERT_EQ(synth.Midi->StartSync(synth.Sync), 0);
    QDeadlineTimer limit(20000);
    while (synth.Midi->GetSyncTime(synth.Sync, 0) < 300 && !limit.hasExpired())
        QThread::msleep(5);
    FileSynth::waitFor(wav, 0.8);
    synth.Midi->StopSync(synth.Sync);
    EXPECT_EQ(synth.Midi->FlushOutput(synth.Out), 0);
    synth.Midi->CloseOutput(synth.Out);

    const QByteArray data = contents(wav);
    ASSERT_GE(data.size(), 44 + 44100 * 4 / 2);
    EXPECT_GT(loudestSample(data), 1000);
}

// A run starts by connecting its instruments, which send their programs
// and pans at once, and then drops what its port still holds scheduled;
// its stop drops it too. What was sent at once is never dropped, and keeps
// its order even within one millisecond: the violin plays hard left after
// a pan to the centre and one to the left, and an audition's note-off sent
// just before a stop ends its note.
TEST(SynthesizerPort, WhatIsSentAtOnceOutlivesARunsStartAndStopInItsOrder)
{
    if (KVSynthOptions::DefaultSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font";
    midiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("run.wav");
    FileSynth synth(wav, true);
    if (synth.Out < 33)
        GTEST_SKIP() << "FluidSynth has no file driver here";
    ASSERT_GE(synth.Sync, 33);
    const auto seconds = [&] { return wavSeconds(wav); };

    const MidiEvent connect[] = {midiEvent(0xFFFFFFFF, 0xC0, 40), midiEvent(0xFFFFFFFF, 0xB0, 10, 64),
                                 midiEvent(0xFFFFFFFF, 0xB0, 10, 0)};
    for (const MidiEvent& e : connect)
        ASSERT_EQ(synth.Midi->PutEvent(synth.Out, &e), 0);
    ASSERT_EQ(synth.Midi->ResetOutput(synth.Out), 0);
    const double started = seconds();
    const MidiEvent note[] = {midiEvent(0, 0x90, 69, 100), midiEvent(360, 0x80, 69, 0)};
    for (const MidiEvent& e : note)
        ASSERT_EQ(synth.Midi->PutEvent(synth.Out, &e), 0);
    ASSERT_EQ(synth.Midi->StartSync(synth.Sync), 0);
    FileSynth::waitFor(wav, started + 1.0);
    synth.Midi->StopSync(synth.Sync);
    ASSERT_EQ(synth.Midi->FlushOutput(synth.Out), 0);

    const MidiEvent on = midiEvent(0xFFFFFFFF, 0x90, 76, 100), off = midiEvent(0xFFFFFFFF, 0x80, 76, 0);
    ASSERT_EQ(synth.Midi->PutEvent(synth.Out, &on), 0);
    FileSynth::waitFor(wav, seconds() + 0.5);
    const double released = seconds();
    ASSERT_EQ(synth.Midi->PutEvent(synth.Out, &off), 0);
    ASSERT_EQ(synth.Midi->FlushOutput(synth.Out), 0);
    FileSynth::waitFor(wav, released + 1.5);
    synth.Midi->CloseOutput(synth.Out);

    const WavSound sound = readWavFile(wav);
    ASSERT_TRUE(sound.Error.isEmpty()) << sound.Error.toStdString();
    const WavSound first = sound.Stretch(started + 0.05, 0.6);
    EXPECT_GT(energyDb(first), 100) << "the note sounds";
    EXPECT_GT(balanceDb(first), 20) << "hard left";
    const double held = energyDb(sound.Stretch(released - 0.4, 0.3));
    const double after = energyDb(sound.Stretch(released + 0.8, 0.6));
    EXPECT_GT(held, 100) << "the audition's note sounds";
    EXPECT_LT(after, held - 40) << "it sounds on after its note-off";
}

// The clock hands a Note Off to the synthesizer a moment before it is due
// and the toolkit takes the note off its list of sounding notes then; a
// stop that drops what the clock placed ahead keeps that Note Off, which
// nothing else would send: the organ's note ends. The Note On it placed
// ahead, whose Note Off never came, is dropped.
TEST(SynthesizerPort, AStopKeepsTheClocksNoteOffsPlacedAhead)
{
    if (KVSynthOptions::DefaultSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font";
    midiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("ahead.wav");
    KVSynthOptions options;
    options.AudioDriver = "file";
    options.FileName = wav;
    KVSynthMidiPorts ports(options);
    std::unique_ptr<KVMidiOutPort> port = ports.OpenOutput(0);
    if (!port)
        GTEST_SKIP() << "FluidSynth has no file driver here: " << ports.OpenError().toStdString();
    FileSynth::waitFor(wav, 0.1);
    const double started = wavSeconds(wav);
    const auto now = std::chrono::steady_clock::now();
    port->SendAtOnce(midiEvent(0xFFFFFFFF, 0xC0, 19), -1, now);
    port->SendAt(midiEvent(0, 0x90, 60, 100), 0, now);
    port->SendAt(midiEvent(0, 0x90, 64, 100), 240, now + std::chrono::milliseconds(250));
    port->SendAt(midiEvent(0, 0x80, 60, 0), 480, now + std::chrono::milliseconds(500));
    FileSynth::waitFor(wav, started + 0.2);
    port->Cancel();
    FileSynth::waitFor(wav, started + 2.0);
    port.reset();

    const WavSound sound = readWavFile(wav);
    ASSERT_TRUE(sound.Error.isEmpty()) << sound.Error.toStdString();
    const double held = levelDbfs(sound.Stretch(started + 0.05, 0.4));
    const double after = levelDbfs(sound.Stretch(started + 1.4, 0.5));
    std::cout << "the organ: " << held << " dBFS before its Note Off, " << after << " dBFS a second after\n";
    EXPECT_GT(held, -40) << "the note sounds";
    EXPECT_LT(after, -75) << "a note sounds on: its Note Off was dropped, or a Note On placed ahead was kept";
}

}  // namespace
