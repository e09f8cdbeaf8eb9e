// kvtool's composed files played by outside programs: a new composition of
// eight tracks composed with a seed, converted to a Csound score and
// orchestra and to a standard MIDI file, rendered by csound and fluidsynth
// to WAV files that must sound through the composed range. Each renderer
// that is missing skips its case.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdlib>
#include <vector>

#include "toolfixture.h"
#include "toolprocess.h"

namespace {

using Result = ProcessResult;

// What a 16-bit PCM WAV file holds: its loudest sample and the time of the
// last sample above the threshold. Error is set for any other file.
struct Loudness {
    QString Error;
    int Peak = 0;
    double LastSoundSeconds = -1;
};

Loudness loudnessOf(const QByteArray& file, int threshold)
{
    Loudness l;
    if (!file.startsWith("RIFF") || file.mid(8, 4) != "WAVE") {
        l.Error = QStringLiteral("not a WAV file");
        return l;
    }
    int channels = 0, rate = 0, bits = 0;
    for (qint64 at = 12; at + 8 <= file.size();) {
        const QByteArray id = file.mid(int(at), 4);
        const qint64 length = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const char* body = file.constData() + at + 8;
        if (at + 8 + length > file.size()) {
            l.Error = QStringLiteral("chunk runs past the end");
            return l;
        }
        if (id == "fmt " && length >= 16) {
            if (qFromLittleEndian<quint16>(body) != 1) {
                l.Error = QStringLiteral("not PCM");
                return l;
            }
            channels = qFromLittleEndian<quint16>(body + 2);
            rate = int(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
        } else if (id == "data") {
            if (bits != 16 || channels <= 0 || rate <= 0) {
                l.Error = QStringLiteral("not 16-bit PCM");
                return l;
            }
            for (qint64 i = 0; i + 1 < length; i += 2) {
                const int sample = std::abs(int(qFromLittleEndian<qint16>(body + i)));
                l.Peak = std::max(l.Peak, sample);
                if (sample > threshold)
                    l.LastSoundSeconds = double(i / 2 / channels) / rate;
            }
            return l;
        }
        at += 8 + length + (length & 1);
    }
    l.Error = QStringLiteral("no data chunk");
    return l;
}

class KvtoolRender : public KvtoolWork {};

constexpr int kComposedEnd = 7680;  // eight measures of 960 ticks
constexpr double kReleaseTailSeconds = 3.0;

TEST_F(KvtoolRender, AComposedCompositionSoundsThroughCsoundAndFluidsynth)
{
    ASSERT_EQ(Tool({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    const Result composed =
        Tool({QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"), QStringLiteral("0"),
              QStringLiteral("--to"), QString::number(kComposedEnd), QStringLiteral("--seed"), QStringLiteral("11"),
              QStringLiteral("-o"), Path("composed.kvp")});
    ASSERT_EQ(composed.Code, 0) << qPrintable(composed.Errors);

    // "info" lists every track with its notes.
    const Result info = Tool({QStringLiteral("info"), Path("composed.kvp")});
    ASSERT_EQ(info.Code, 0) << qPrintable(info.Errors);
    const QRegularExpression trackLine(QStringLiteral("^  Track (\\d) \\[TRAK\\] notes (\\d+) flags 0x68280008 LoopOn 1 LoopCount 0$"),
                                       QRegularExpression::MultilineOption);
    int tracks = 0;
    for (auto it = trackLine.globalMatch(info.Out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        ++tracks;
        EXPECT_GT(m.captured(2).toInt(), 0) << "Track " << qPrintable(m.captured(1));
    }
    EXPECT_EQ(tracks, 8) << qPrintable(info.Out);

    const QString font = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
    struct Case {
        const char* name;
        const char* program;
        const char* file;     // what kvtool converts to
        QStringList render;   // the renderer's arguments, "%wav" for its output
        bool quietOnSuccess;  // says "error" only when something went wrong
    };
    // The new composition's tempo is 120: the score's tempo statement and the
    // MIDI file's default both play 480 ticks a second.
    const int ticksPerSecond = 480;
    const Case cases[] = {
        {"csound score", "csound", "song.sco",
         {QStringLiteral("-d"), QStringLiteral("-W"), QStringLiteral("-o"), QStringLiteral("%wav"), Path("song.orc"),
          Path("song.sco")},
         false},
        {"fluidsynth MIDI file", "fluidsynth", "song.mid",
         {QStringLiteral("-ni"), QStringLiteral("-F"), QStringLiteral("%wav"), font, Path("song.mid")}, true},
    };
    std::vector<double> lengths;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
        if (program.isEmpty() || (c.program == QLatin1String("fluidsynth") && !QFile::exists(font)))
            continue;
        const Result converted = Tool({QStringLiteral("convert"), Path("composed.kvp"), Path(c.file)});
        ASSERT_EQ(converted.Code, 0) << qPrintable(converted.Errors);
        QStringList arguments = c.render;
        arguments.replaceInStrings(QStringLiteral("%wav"), Path("out.wav"));
        QFile::remove(Path("out.wav"));
        const Result render = RunProcess(program, arguments, Environment, Work.path());
        EXPECT_EQ(render.Code, 0) << qPrintable(render.Errors);
        if (c.quietOnSuccess) {
            EXPECT_FALSE(render.Errors.contains(QLatin1String("error"), Qt::CaseInsensitive))
                << qPrintable(render.Errors);
        }
        QFile wav(Path("out.wav"));
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
        const Loudness loudness = loudnessOf(wav.readAll(), 100);
        ASSERT_TRUE(loudness.Error.isEmpty()) << qPrintable(loudness.Error);
        EXPECT_GT(loudness.Peak, 100);
        // Still sounding in the last composed measure.
        EXPECT_GE(loudness.LastSoundSeconds, double(kComposedEnd - 960) / ticksPerSecond);
        // And not much after its end: the instruments' release tails only.
        EXPECT_LE(loudness.LastSoundSeconds, double(kComposedEnd) / ticksPerSecond + kReleaseTailSeconds);
        lengths.push_back(loudness.LastSoundSeconds);
    }
    if (lengths.empty())
        GTEST_SKIP() << "neither csound nor fluidsynth with its sound font is installed";
    // The score and the MIDI file of one composition last as long.
    if (lengths.size() == 2) {
        EXPECT_NEAR(lengths[0], lengths[1], kReleaseTailSeconds);
    }
}

}  // namespace
