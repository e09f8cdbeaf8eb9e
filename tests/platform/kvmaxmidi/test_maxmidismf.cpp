// The toolkit object as the MIDI filer drives it: files on disk, tracks handed
// to track objects, tracks written from them, and the getters of the library.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "kvmaxmidi.h"
#include "maxmidi.h"
#include "maxmidismf.h"
#include "smftestutil.h"

namespace {

QByteArray readFile(const QString& path)
{
    // Returns an empty array when the file cannot be opened.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failing ASSERT here ends only this helper, and the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST(MaxMidiSMF, ReadTrackHandsAbsoluteTimesThenEndsTheImport)
{
    TMaxMidiSMF smf;
    // Mode 'r' reads the file at Open; this fixture has three tracks and 240 ticks per quarter.
    ASSERT_TRUE(smf.Open(fixturePath("smf-format1-three-tracks.mid"), 'r', 1));
    EXPECT_EQ(smf.GetTrackCount(), 3);
    EXPECT_EQ(smf.GetDivision(), 240);

    RecordingTrack tempo("Tempo Track");
    // ReadTrack hands the track's events to the track in one MidiToData call, then makes a second
    // call with a count of 0.
    smf.ReadTrack(&tempo, 0);
    ASSERT_EQ(tempo.Parms.Calls.size(), 2u);
    EXPECT_EQ(tempo.Parms.Calls[0].size(), 3u);
    // A tempo record: status 0x00 followed by the tempo's three bytes.
    EXPECT_EQ(tempo.Parms.Calls[0][0], (MidiEvent{0, 0x00, 0x07, 0xA1, 0x20}));
    EXPECT_TRUE(tempo.Parms.Calls[1].empty()) << "a count of 0 ends the import";
    EXPECT_EQ(tempo.Name, QStringLiteral("Tempo Track")) << "the tempo map has no name of its own";

    RecordingTrack piano("Track 1");
    smf.ReadTrack(&piano, 1);
    ASSERT_EQ(piano.Parms.Calls.size(), 2u);
    // Times are absolute: the Note Off lies 240 ticks from the start of the track.
    EXPECT_EQ(piano.Parms.Calls[0], (std::vector<MidiEvent>{
                                        {0, 0xC0, 5, 0, 0}, {0, 0x90, 0x3C, 0x64, 0}, {240, 0x80, 0x3C, 0x40, 0}}));
    // The name the track has in the file replaces the one it had.
    EXPECT_EQ(piano.Name, QStringLiteral("Piano"));

    RecordingTrack unnamed("Track 2");
    smf.ReadTrack(&unnamed, 2);
    // A track with no name in the file keeps its own.
    EXPECT_EQ(unnamed.Name, QStringLiteral("Track 2"));
    EXPECT_EQ(unnamed.Parms.Calls[0].back().Time, 480u);

    // Indexes outside 0 to 2 throw, and a null track is skipped without throwing.
    EXPECT_THROW(smf.ReadTrack(&unnamed, 3), EMidiFileError);
    EXPECT_THROW(smf.ReadTrack(&unnamed, -1), EMidiFileError);
    smf.ReadTrack(nullptr, 1);  // nothing to fill: nothing happens

    smf.Close();
    // Close drops the file, so the count is 0 and reading throws.
    EXPECT_EQ(smf.GetTrackCount(), 0);
    EXPECT_THROW(smf.ReadTrack(&piano, 1), EMidiFileError);
}

// A track name that is not UTF-8 was written by a Windows program: it is
// read in the Windows code page, as project files are; UTF-8 stays UTF-8.
TEST(MaxMidiSMF, ATrackNameThatIsNotUtf8IsReadAsWindows1252)
{
    struct Case {
        const char* name;
        QByteArray bytes;  // the name's bytes in the file
        QString text;
    };
    // The undefined byte 0x81 becomes U+0081.
    const Case cases[] = {
        {"Latin-1 letter", QByteArray("Caf\xE9"), QStringLiteral("Caf\u00E9")},
        {"Windows dash", QByteArray("Cello \x96 solo"), QStringLiteral("Cello \u2013 solo")},
        {"quotes and euro", QByteArray("\x93\x80\x94"), QStringLiteral("\u201C\u20AC\u201D")},
        {"a byte the code page leaves undefined", QByteArray("A\x81"), QStringLiteral("A\u0081")},
        {"UTF-8", QByteArray("Cello \xE2\x80\x93 solo"), QStringLiteral("Cello \u2013 solo")},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("named.mid");
        // One track of the name and one note on.
        const QByteArray body = QByteArray::fromHex("00FF03") + char(c.bytes.size()) + c.bytes +
                                QByteArray::fromHex("00903C64 00FF2F00");
        // A header of format 0 with one track and 240 ticks per quarter; the track length is
        // written as three zero bytes and one byte, so the body must stay below 256 bytes.
        writeFile(path, QByteArray::fromHex("4D546864 00000006 0000 0001 00F0 4D54726B 000000") + char(body.size()) +
                            body);
        TMaxMidiSMF smf;
        ASSERT_TRUE(smf.Open(path, 'r', 1)) << c.name;
        RecordingTrack track;
        smf.ReadTrack(&track, 1);
        EXPECT_EQ(track.Name, c.text) << c.name;
    }
}

TEST(MaxMidiSMF, AFileThatCannotBeOpenedIsNoError)
{
    TMaxMidiSMF smf;
    // A missing file and the mode 'x' both give false without throwing.
    EXPECT_FALSE(smf.Open(QStringLiteral("/nonexistent/none.mid"), 'r', 1));
    EXPECT_FALSE(smf.Open(fixturePath("smf-format0-split.mid"), 'x', 1));
    EXPECT_EQ(smf.GetTrackCount(), 0);
    EXPECT_NO_THROW(smf.Close());
}

TEST(MaxMidiSMF, ADamagedFileIsRefusedWithItsNameAndReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cut.mid");
    // Only the first 80 bytes of a good file are kept.
    writeFile(path, loadFixture("smf-format1-three-tracks.mid").left(80));
    TMaxMidiSMF smf;
    // A good file is opened first, so the test also shows that a failed Open closes it.
    ASSERT_TRUE(smf.Open(fixturePath("smf-format0-split.mid"), 'r', 1));
    try {
        smf.Open(path, 'r', 1);
        FAIL() << "a cut file was accepted";
    } catch (const EMidiFileError& e) {
        // The message names the file and why it was refused.
        const std::string what = e.what();
        EXPECT_NE(what.find("cut.mid"), std::string::npos) << what;
        EXPECT_NE(what.find("remain in the file"), std::string::npos) << what;
    }
    EXPECT_EQ(smf.GetTrackCount(), 0) << "nothing of the earlier file stays open";
}

// smf-writer-expected.mid: the two tracks below, written by hand:
//   MThd 00000006 0001 0002 00F0
//   MTrk 00000022 00FF030B"Tempo Track" 00FF5103 07A120 8740FF5103 0927C0 00FF2F00
//   MTrk 00000035 00FF0304"Lead" 00FF5103 07A120 00FF5804 03021808 00FF5902 FE00
//                 00C105 00913C64 8170813C64 78913E7F 00813E00 00FF2F00
TEST(MaxMidiSMF, WritesTheExpectedBytesOnlyAtClose)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.mid");
    RecordingTrack tempo("Tempo Track");
    // Tempo records at ticks 0 and 960; 960 is written as the delta bytes 87 40, since 7 × 128 +
    // 64 = 960.
    MidiEvent tempoEvents[] = {{0, 0x00, 0x07, 0xA1, 0x20}, {960, 0x00, 0x09, 0x27, 0xC0}};
    RecordingTrack lead("Lead");
    // Traced against the expected bytes: the program change keeps only its first data byte (C1
    // 05), and the 240 delta becomes 81 70; the record of status 0x16 is not written, but its 100
    // ticks stay, so the next Note On's delta is 100 + 20 = 120 (78), and its velocity of 200 is
    // written as 7F.
    MidiEvent leadEvents[] = {{0, 0x00, 0x07, 0xA1, 0x20}, {0, 0xFF, 0x58, 3, 2},      {0, 0xFF, 0x59, 0xFE, 0},
                              {0, 0xC1, 5, 99, 0},         {0, 0x91, 0x3C, 0x64, 0},   {240, 0x81, 0x3C, 0x64, 0},
                              {100, 0x16, 0x3C, 0, 0},     {20, 0x91, 0x3E, 200, 0},   {0, 0x81, 0x3E, 0, 0}};

    TMaxMidiSMF smf;
    // Events are collected until Close, and the file appears only then.
    ASSERT_TRUE(smf.Open(path, 'w', 1));
    smf.WriteTrack(&tempo, tempoEvents, 2);
    smf.WriteTrack(&lead, leadEvents, 9);
    EXPECT_EQ(smf.GetTrackCount(), 2);
    EXPECT_FALSE(QFile::exists(path)) << "nothing is in place before Close";
    smf.Close();
    EXPECT_EQ(readFile(path).toHex(), loadFixture("smf-writer-expected.mid").toHex());
}

TEST(MaxMidiSMF, AFailedWriteLeavesTheOldFileInPlace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.mid");
    const QByteArray old = loadFixture("smf-format0-split.mid");
    writeFile(path, old);

    RecordingTrack track("Notes");
    MidiEvent good[] = {{0, 0x90, 60, 100, 0}, {240, 0x80, 60, 0, 0}};
    // 0x10000000 is one past 0x0FFFFFFF, the largest delta a variable-length quantity holds.
    MidiEvent tooLate[] = {{0x10000000, 0x90, 60, 100, 0}};
    TMaxMidiSMF smf;
    ASSERT_TRUE(smf.Open(path, 'w', 1));
    smf.WriteTrack(&track, good, 2);
    // The failing write throws, and every later WriteTrack of this write throws too.
    EXPECT_THROW(smf.WriteTrack(&track, tooLate, 1), EMidiFileError);
    EXPECT_THROW(smf.WriteTrack(&track, good, 2), EMidiFileError) << "the write stays failed";
    // Close then throws nothing and leaves the old file as it was.
    EXPECT_NO_THROW(smf.Close()) << "the failure was reported already";
    EXPECT_EQ(readFile(path), old);

    // A write opened again and then replaced by another Open is dropped too.
    ASSERT_TRUE(smf.Open(path, 'w', 1));
    smf.WriteTrack(&track, good, 2);
    // Opening for reading drops the pending write and leaves no temporary file in the folder.
    ASSERT_TRUE(smf.Open(path, 'r', 1));
    smf.Close();
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.mid"}) << "no temporary file stays";
}

TEST(MaxMidiSMF, AFileThatCannotBeCreatedIsReportedOnce)
{
    RecordingTrack track("Notes");
    MidiEvent good[] = {{0, 0x90, 60, 100, 0}};
    const QString path = QStringLiteral("/nonexistent/folder/out.mid");
    TMaxMidiSMF smf;

    // With the folder missing, Open for writing returns false; the error waits for the first
    // WriteTrack, or for Close if none comes, and is thrown only once.
    EXPECT_FALSE(smf.Open(path, 'w', 1));
    EXPECT_THROW(smf.Close(), EMidiFileError) << "reported at Close when nothing was written";

    EXPECT_FALSE(smf.Open(path, 'w', 1));
    EXPECT_THROW(smf.WriteTrack(&track, good, 1), EMidiFileError);
    EXPECT_NO_THROW(smf.Close()) << "reported by WriteTrack already";

    // After Close nothing is open, so WriteTrack throws.
    EXPECT_THROW(smf.WriteTrack(&track, good, 1), EMidiFileError) << "nothing is open";
    EXPECT_NO_THROW(smf.Close());
}

// An outside check: fluidsynth renders a file we wrote without complaint.
TEST(MaxMidiSMF, FluidsynthRendersAWrittenFile)
{
    const QString fluidsynth = QStandardPaths::findExecutable(QStringLiteral("fluidsynth"));
    const QString soundFont = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
    // The test is skipped unless both fluidsynth and this sound font are installed.
    if (fluidsynth.isEmpty() || !QFile::exists(soundFont))
        GTEST_SKIP() << "fluidsynth or its sound font is not installed";

    QTemporaryDir dir;
    const QString midi = dir.filePath("chord.mid");
    const QString wave = dir.filePath("chord.wav");
    RecordingTrack tempo("Tempo Track");
    MidiEvent tempoEvents[] = {{0, 0x00, 0x07, 0xA1, 0x20}};
    RecordingTrack piano("Piano");
    MidiEvent chord[] = {{0, 0xC0, 0, 0, 0},   {0, 0xB0, 7, 100, 0},  {0, 0x90, 60, 90, 0},
                         {0, 0x90, 64, 90, 0}, {0, 0x90, 67, 90, 0},  {240, 0x80, 60, 0, 0},
                         {0, 0x80, 64, 0, 0},  {0, 0x80, 67, 0, 0}};
    TMaxMidiSMF smf;
    ASSERT_TRUE(smf.Open(midi, 'w', 1));
    smf.WriteTrack(&tempo, tempoEvents, 1);
    smf.WriteTrack(&piano, chord, 8);
    smf.Close();

    QProcess process;
    // -n and -i keep fluidsynth from opening MIDI input or a shell, and -F renders the MIDI file
    // into `wave`.
    process.start(fluidsynth, {"-ni", "-F", wave, soundFont, midi});
    ASSERT_TRUE(process.waitForFinished(60000)) << "fluidsynth did not finish";
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    // Success needs an exit code of 0 and no "error" on standard error.
    EXPECT_FALSE(errors.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << errors.toStdString();
    EXPECT_GT(QFile(wave).size(), 44) << "a wave file holds more than its header";
}

TEST(KVMaxMidi, GettersHandOutOneObjectEach)
{
    // Repeated calls give the same toolkit, and the same SMF object for the same toolkit.
    TMaxMidi* midi = KV_GetMaxMidi();
    ASSERT_NE(midi, nullptr);
    EXPECT_EQ(KV_GetMaxMidi(), midi);
    TMaxMidiSMF* smf = KV_GetMaxMidiSMF(midi);
    ASSERT_NE(smf, nullptr);
    EXPECT_EQ(KV_GetMaxMidiSMF(midi), smf);
}
