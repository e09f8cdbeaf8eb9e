// The shipped Csound patch texts: one for every program, each giving its
// tables and its voice, and a hand-made orchestra and score built from them
// that csound renders to a WAV file that is not silent.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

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
