// The software synthesizer port: on FluidSynth's "file" audio driver it
// writes what it plays into a WAV file, which must not be silent.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <cstdlib>

#include "maxmidisynth.h"
#include "miditestsupport.h"

namespace {

// The loudest 16-bit sample of a WAV file's data chunk (or of a raw file).
int loudestSample(const QByteArray& file)
{
    int start = 0;
    int size = int(file.size());
    if (file.startsWith("RIFF") && file.size() >= 12) {
        int at = 12;
        start = -1;
        while (at + 8 <= file.size()) {
            const QByteArray id = file.mid(at, 4);
            const int length = int(qFromLittleEndian<quint32>(file.constData() + at + 4));
            if (id == "data") {
                start = at + 8;
                size = std::min(length, int(file.size()) - start);
                break;
            }
            if (length < 0)
                break;
            at += 8 + length + (length & 1);
        }
        if (start < 0)
            return 0;
    }
    int loudest = 0;
    for (int i = start; i + 1 < start + size; i += 2)
        loudest = std::max(loudest, std::abs(int(qFromLittleEndian<qint16>(file.constData() + i))));
    return loudest;
}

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
