// The shipped Csound patch texts: one for every program, each giving its
// tables and its voice, and a hand-made orchestra and score built from them
// that csound renders to a WAV file that is not silent.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdio.h>

#include "devicetestsupport.h"
#include "kvtestpaths.h"

namespace {

class CsoundPatches : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        makeManager();
        TMidiInstr::SetProgramFolder(QStringLiteral(KV_BIN_DIR));
    }
    void TearDown() override
    {
        TMidiInstr::SetProgramFolder(QString());
        DeviceTest::TearDown();
    }
};

TEST_F(CsoundPatches, EveryProgramHasItsTablesAndOneVoice)
{
    FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    for (int patch = 0; patch < 128; ++patch) {
        TMidiInstr instrument(manager.get());
        instrument.SetAttributeValue("Patch", patch);
        EXPECT_EQ(instrument.WriteCSTables(1, sink), 2) << "patch " << patch;
        EXPECT_EQ(instrument.WriteCSInstrument(1, 1, sink), 1) << "patch " << patch;
    }
    std::fclose(sink);
}

// What an instrument writes into a score and an orchestra: its tables, and
// its voices without their first line (which carries the instrument's name).
struct CsoundText {
    int Voices = 0;
    QByteArray Tables, Body;
};

CsoundText csoundTextOf(TMidiInstr& instrument)
{
    auto capture = [](const std::function<int(FILE*)>& write, int& count) {
        char* text = nullptr;
        size_t size = 0;
        FILE* buffer = open_memstream(&text, &size);
        count = write(buffer);
        std::fclose(buffer);
        const QByteArray bytes(text, int(size));
        std::free(text);
        return bytes;
    };
    CsoundText out;
    int tables = 0;
    out.Tables = capture([&](FILE* f) { return instrument.WriteCSTables(1, f); }, tables);
    const QByteArray orchestra = capture([&](FILE* f) { return instrument.WriteCSInstrument(1, 1, f); }, out.Voices);
    out.Body = orchestra.mid(orchestra.indexOf('\n', 2));
    return out;
}

// An instrument without a program (a MIDI file's track that changes none,
// or after "Clear Patch") sounds in a score as its channel sounds before any
// program change: the first program, and on the tenth channel the first
// percussive one; never without a voice. The tenth channel plays drums
// whatever its program, as every General MIDI player does.
TEST_F(CsoundPatches, AnInstrumentHasItsProgramsVoiceOrItsChannelsAndTheTenthChannelDrums)
{
    struct Case {
        const char* name;
        int channel;
        int patch;
        int voicedAs;
    };
    const Case cases[] = {
        {"channel 1", 0, -1, 0},
        {"channel 16", 15, -1, 0},
        {"the drum channel", 9, -1, 112},
        {"a program byte past 127 is none", 0, 200, 0},
        {"a program of its own", 3, 40, 40},
        // A program change there selects a kit: still drums.
        {"the drum channel with a program", 9, 40, 112},
        {"the drum channel with the first program", 9, 0, 112},
    };
    for (const Case& c : cases) {
        TMidiInstr instrument(manager.get());
        instrument.SetAttributeValue("Channel", c.channel);
        instrument.SetAttributeValue("Patch", c.patch);
        TMidiInstr voice(manager.get());
        voice.SetAttributeValue("Patch", c.voicedAs);
        const CsoundText got = csoundTextOf(instrument);
        const CsoundText expected = csoundTextOf(voice);
        EXPECT_EQ(got.Voices, 1) << c.name;
        EXPECT_FALSE(got.Tables.isEmpty()) << c.name;
        EXPECT_EQ(got.Tables, expected.Tables) << c.name;
        EXPECT_EQ(got.Body, expected.Body) << c.name;
    }
    // The drum channel's voice is not the first program's.
    TMidiInstr first(manager.get());
    TMidiInstr drums(manager.get());
    drums.SetAttributeValue("Channel", 9);
    drums.SetAttributeValue("Patch", -1);
    EXPECT_NE(csoundTextOf(first).Tables, csoundTextOf(drums).Tables);
}

TEST_F(CsoundPatches, AHandMadeOrchestraAndScoreRenderInCsound)
{
    const QString csound = QStandardPaths::findExecutable("csound");
    if (csound.isEmpty())
        GTEST_SKIP() << "csound is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray orcPath = dir.filePath("song.orc").toLocal8Bit();
    const QByteArray scoPath = dir.filePath("song.sco").toLocal8Bit();
    FILE* orc = std::fopen(orcPath.constData(), "w");
    FILE* sco = std::fopen(scoPath.constData(), "w");
    ASSERT_TRUE(orc && sco);
    std::fputs(";\n; Csound orchestra\n;\tby hand\n;\nsr\t=\t44100\nkr\t=\t4410\nksmps\t=\t10\nnchnls\t=\t2\n;",
               orc);
    std::fputs(";\n; Csound score\n;\tby hand\n;", sco);
    // One program of every family, each a half-second note a beat apart.
    int table = 1;
    int number = 1;
    for (int patch = 0; patch < 128; patch += 8) {
        TMidiInstr instrument(manager.get());
        instrument.SetAttributeValue("Patch", patch);
        const int tables = instrument.WriteCSTables(table, sco);
        const int voices = instrument.WriteCSInstrument(number, table, orc);
        ASSERT_EQ(voices, 1);
        std::fprintf(sco, "\ni%-6d\t%-16f\t%-16f\t%-16f\t%d.%02d", number, double(number - 1), 0.5, 100.0,
                     60 / 12 + 3, 60 % 12);
        table += tables;
        number += voices;
    }
    std::fclose(orc);
    std::fclose(sco);

    QProcess run;
    run.setWorkingDirectory(dir.path());
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(csound, {"-d", "-W", "-o", "out.wav", "song.orc", "song.sco"});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString log = QString::fromLocal8Bit(run.readAll());
    EXPECT_EQ(run.exitCode(), 0) << qPrintable(log);
    EXPECT_TRUE(log.contains("0 errors in performance")) << qPrintable(log);
    QFile wav(dir.filePath("out.wav"));
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    EXPECT_GT(loudestSample(wav.readAll()), 1000);
}

}  // namespace
