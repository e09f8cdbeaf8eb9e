// The software synthesizer port: on FluidSynth's "file" audio driver it
// writes what it plays into a WAV file, which must not be silent.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "maxmidisynth.h"
#include "miditestsupport.h"

namespace {

TEST(SynthesizerPort, FileDriverWritesTheNotesItPlays)
{
    if (KVSynthOptions::DefaultSoundFont().isEmpty())
        GTEST_SKIP() << "no General MIDI sound font";
    midiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString wav = dir.filePath("synth.wav");

    KVMaxMidiSetup setup;
    setup.ManualClock = true;
    KVSynthOptions options;
    options.AudioDriver = "file";
    options.FileName = wav;
    setup.Mapper = std::make_unique<KVSynthMidiPorts>(options);
    TMaxMidi midi(std::move(setup));

    QString name;
    ASSERT_NE(midi.GetOutputCaps(kvMidiMapper, name), 0);
    EXPECT_FALSE(name.isEmpty());
    const int out = midi.OpenOutput(nullptr, kvMidiMapper, 0, 0x14320);
    if (out < 33)
        GTEST_SKIP() << "FluidSynth has no file driver here";

    const MidiEvent chord[] = {midiEvent(0xFFFFFFFF, 0xC0, 0), midiEvent(0xFFFFFFFF, 0x90, 60, 110),
                               midiEvent(0xFFFFFFFF, 0x90, 64, 110),
                               midiEvent(0xFFFFFFFF, 0x90, 67, 110)};
    for (const MidiEvent& e : chord)
        ASSERT_EQ(midi.PutEvent(out, &e), 0);

    // The driver renders at the pace of its audio clock: wait until a
    // quarter of a second has been written (the limit only guards a hang).
    const qint64 wanted = 44 + 44100 * 4 / 4;
    QDeadlineTimer limit(20000);
    while (QFileInfo(wav).size() < wanted && !limit.hasExpired())
        QThread::msleep(20);
    midi.CloseOutput(out);  // releases the notes and closes the file

    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    ASSERT_GE(data.size(), wanted);
    EXPECT_GT(loudestSample(data), 1000);
}

}  // namespace
