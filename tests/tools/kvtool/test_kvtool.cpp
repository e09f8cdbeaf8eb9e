// kvtool end to end: the tool built beside the program, run as a process on
// the real runtime libraries and modules, with a private data folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QVariant>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "leftatlocks.h"
#include "specialfiles.h"
#include "toolprocess.h"

namespace {

using Result = ProcessResult;

class KvtoolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        ASSERT_TRUE(MakeToolFolders(Work.path()));
    }

    // Starts the tool in the work folder with its private data folder; more
    // variables of the environment may be given (an empty value removes one).
    void Start(QProcess& process, const QStringList& arguments, const QMap<QString, QString>& variables = {})
    {
        QProcessEnvironment environment = ToolEnvironment(Work.path());
        environment.remove(QStringLiteral("KORVANE_AUDIO_DRIVER"));
        for (auto it = variables.begin(); it != variables.end(); ++it)
            if (it.value().isEmpty())
                environment.remove(it.key());
            else
                environment.insert(it.key(), it.value());
        StartProcess(process, KvtoolPath(), arguments, environment, Work.path());
    }
    Result Run(const QStringList& arguments, const QMap<QString, QString>& variables = {})
    {
        QProcess process;
        Start(process, arguments, variables);
        return FinishProcess(process);
    }
    // The project "composed.kvp", composed, and what converting it gives
    // where nothing is in the way: the score, orchestra and MIDI file by
    // extension.
    QMap<QString, QByteArray> ComposedAndConverted()
    {
        QMap<QString, QByteArray> converted;
        if (Run({QStringLiteral("new"), Path("song.kvp")}).Code != 0 ||
            Run({QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"), QStringLiteral("0"),
                 QStringLiteral("--to"), QStringLiteral("960"), QStringLiteral("-o"), Path("composed.kvp")})
                    .Code != 0)
            return converted;
        for (const char* name : {"ref.sco", "ref.mid"})
            if (Run({QStringLiteral("convert"), Path("composed.kvp"), Path(name)}).Code != 0)
                return {};
        for (const char* extension : {".sco", ".orc", ".mid"})
            converted[QString::fromLatin1(extension)] =
                Bytes(Work.filePath(QStringLiteral("ref") + QLatin1String(extension)));
        return converted;
    }
    // The shims loaded into the tool, after any the test itself runs with.
    static QString Preloaded(QStringList shims)
    {
        const QString existing = qEnvironmentVariable("LD_PRELOAD");
        if (!existing.isEmpty())
            shims.prepend(existing);
        return shims.join(QLatin1Char(' '));
    }
    QString DataPath(const char* name) const
    {
        return Work.filePath(QStringLiteral("data/Korvane/") + QString::fromLatin1(name));
    }
    // A statement, its values bound, on the composition database the tool
    // made, through a connection of the test's own; the first value it
    // answers. `ok` tells whether it ran.
    QVariant Sql(const QString& statement, const QVariantList& values = {}, bool* ok = nullptr)
    {
        QVariant value;
        bool ran = false;
        const QString name = QStringLiteral("kvtool-test");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(DataPath("KVCmpData.mdb"));
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(statement);
                for (const QVariant& v : values)
                    q.addBindValue(v);
                ran = q.exec();
                if (ran && q.next())
                    value = q.value(0);
                else if (q.lastError().isValid())
                    value = QStringLiteral("error: ") + q.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (ok)
            *ok = ran;
        return value;
    }
    QString Path(const char* name) const { return Work.filePath(QString::fromLatin1(name)); }
    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The lines of "info" below the root, each "name [KIND] notes N".
    QStringList Tracks(const QString& file)
    {
        const Result info = Run({QStringLiteral("info"), file});
        EXPECT_EQ(info.Code, 0) << qPrintable(info.Errors);
        return InfoLinesBelowRoot(info.Out);
    }

    QTemporaryDir Work;
};

TEST_F(KvtoolTest, NewMakesTheProgramsNewComposition)
{
    const Result made = Run({QStringLiteral("new"), Path("song.kvp")});
    ASSERT_EQ(made.Code, 0) << qPrintable(made.Errors);
    EXPECT_TRUE(Bytes(Path("song.kvp")).startsWith("KVPR"));
    const Result info = Run({QStringLiteral("info"), Path("song.kvp")});
    ASSERT_EQ(info.Code, 0) << qPrintable(info.Errors);
    const QStringList lines = info.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9) << qPrintable(info.Out);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("song.kvp ["))) << qPrintable(lines[0]);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(lines[i], QStringLiteral("  Track %1 [TRAK] notes 0 flags 0x68280008 LoopOn 1 LoopCount 0").arg(i));
}

TEST_F(KvtoolTest, ComposeIsRepeatableWithASeedAndConvertKeepsTheNotes)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    for (const char* out : {"a.kvp", "b.kvp"}) {
        const Result composed = Run({QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"),
                                     QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("3840"),
                                     QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("-o"),
                                     Path(out)});
        ASSERT_EQ(composed.Code, 0) << qPrintable(composed.Errors);
    }
    // The same seed gives the same composition (the file names the root
    // after itself, so the names are set alike before comparing).
    QByteArray a = Bytes(Path("a.kvp")), b = Bytes(Path("b.kvp"));
    b.replace("b.kvp", "a.kvp");
    EXPECT_EQ(a, b);

    const QStringList composed = Tracks(Path("a.kvp"));
    ASSERT_EQ(composed.size(), 8);
    // A MIDI file's first track is its tempo map, which a file read back
    // gives as a tempo track: here the composition's own tempo, one event.
    const QStringList withTempoMap =
        QStringList{QStringLiteral("Tempo Track [Tpol] events 1 flags 0x6a194080 LoopOn 1 LoopCount 0")} + composed;
    for (const char* target : {"a.mid", "copy.kvp"}) {
        const Result converted = Run({QStringLiteral("convert"), Path("a.kvp"), Path(target)});
        ASSERT_EQ(converted.Code, 0) << target << qPrintable(converted.Errors);
        EXPECT_EQ(Tracks(Path(target)), QLatin1String(target).endsWith(QLatin1String(".mid")) ? withTempoMap : composed)
            << target;
    }

    const QString fluidsynth = QStandardPaths::findExecutable(QStringLiteral("fluidsynth"));
    const QString font = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (!fluidsynth.isEmpty() && QFile::exists(font)) {
        QProcess render;
        render.start(fluidsynth, {QStringLiteral("-ni"), QStringLiteral("-F"), Path("a.wav"), font, Path("a.mid")});
        ASSERT_TRUE(render.waitForStarted());
        render.waitForFinished(-1);
        EXPECT_EQ(render.exitCode(), 0);
        EXPECT_FALSE(QString::fromLocal8Bit(render.readAllStandardError()).contains(QLatin1String("error"), Qt::CaseInsensitive));
    }
}

// A MIDI file with tempo 120 at 0 and 90 at 960 over a track of two notes,
// made by hand: converted to a project and the project back to a MIDI file,
// both tempo changes are still there, as "info --midi" lists the records
// and as the written file holds them.
TEST_F(KvtoolTest, AFilesTempoMapSurvivesAProjectAndAnExport)
{
    const QByteArray tempoMap = QByteArray::fromHex("00FF510307A120" "8740FF51030A2C2A" "00FF2F00");
    const QByteArray notes = QByteArray::fromHex("00903C64" "8360803C00" "8360903E64" "8360803E00" "00FF2F00");
    auto track = [](const QByteArray& body) {
        QByteArray t = "MTrk";
        for (int shift = 24; shift >= 0; shift -= 8)
            t.append(char(body.size() >> shift));
        return t + body;
    };
    QFile in(Path("tempo.mid"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(QByteArray::fromHex("4D546864000000060001000200F0") + track(tempoMap) + track(notes));
    in.close();

    ASSERT_EQ(Run({QStringLiteral("convert"), Path("tempo.mid"), Path("tempo.kvp")}).Code, 0);
    ASSERT_EQ(Run({QStringLiteral("convert"), Path("tempo.kvp"), Path("again.mid")}).Code, 0);
    for (const char* file : {"tempo.kvp", "again.mid"}) {
        const Result info = Run({QStringLiteral("info"), QStringLiteral("--midi"), Path(file)});
        ASSERT_EQ(info.Code, 0) << qPrintable(info.Errors);
        QStringList lines = info.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.trimmed();
        ASSERT_GE(lines.size(), 8) << file;
        // The composition is as long as the file's music (its two notes end
        // in the second measure). Its own map (meter, key, tempo) comes
        // first; the file's tempi are in the tempo track, which the export
        // writes instead of the composition's tempo.
        EXPECT_EQ(lines.mid(1, 7),
                  (QStringList{QStringLiteral("TicksPerBeat 240 BeatsPerMeasure 4 Measures 2 KeySignature 0 BaseDuration 120"),
                               QStringLiteral("Record 0 ff 58 04 02"), QStringLiteral("Record 0 ff 59 00 00"),
                               QStringLiteral("Record 0 00 07 a1 20"),
                               QStringLiteral("Tempo Track [Tpol] events 2 flags 0x6a194080 LoopOn 1 LoopCount 0"),
                               QStringLiteral("Record 0 00 07 a1 20"), QStringLiteral("Record 960 00 0a 2c 2a")}))
            << file;
        EXPECT_TRUE(lines.contains(QStringLiteral("Record 960 90 3e 64 00"))) << file << ": the second note";
    }
    const QByteArray written = Bytes(Path("again.mid"));
    EXPECT_TRUE(written.contains(QByteArray::fromHex("00FF510307A120"))) << "120 at 0";
    EXPECT_TRUE(written.contains(QByteArray::fromHex("8740FF51030A2C2A"))) << "90 at 960";
    EXPECT_EQ(written.count(QByteArray::fromHex("FF5103")), 2) << "the tempo track's tempi, and no other";
}

// A record run on the memory ports: pitch 64 on at 480 and off at 960 of the
// input file go into Track 2 alone, as one note at 480 of 480 ticks.
// A MIDI file made by hand as a sequencer writes one: a 3/4 map in D major
// and a General MIDI drum track on channel 10 without a program change; and
// a format-0 file of three parts in one track (violin on channel 1 with
// program 40, bass on channel 2 with program 32, hi-hat on channel 10).
// Converted to MIDI again, the composition shows 3/4 and D major and writes
// them, and every note keeps its channel and program.
TEST_F(KvtoolTest, AnImportKeepsTheFilesMeterKeyChannelsAndPrograms)
{
    auto track = [](const char* hex) {
        const QByteArray body = QByteArray::fromHex(hex);
        QByteArray t = "MTrk";
        for (int shift = 24; shift >= 0; shift -= 8)
            t.append(char(body.size() >> shift));
        return t + body;
    };
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(Path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(write("waltz.mid", QByteArray::fromHex("4D546864000000060001000200F0") +
                                       track("00FF580403021808" "00FF59020200" "00FF510307A120" "00FF2F00") +
                                       track("00992A50" "78892A00" "00992464" "78892400" "00FF2F00")));
    ASSERT_TRUE(write("trio.mid", QByteArray::fromHex("4D546864000000060000000100F0") +
                                      track("00C028" "00C120" "00904C50" "00912860" "00992A40"
                                            "78992A00" "78804C00" "00812800" "00FF2F00")));
    struct Case {
        const char* in;
        const char* out;
        const char* composition;   // the root's line of "info --midi"
        QStringList records;       // lines there must be
        QStringList absent;        // record starts there must not be
        QList<QByteArray> bytes;   // each in the written file
    };
    const Case cases[] = {
        {"waltz.mid", "waltz-out.mid", "TicksPerBeat 240 BeatsPerMeasure 3 Measures 1 KeySignature 2 BaseDuration 120",
         {"Record 0 ff 58 03 02", "Record 0 ff 59 02 00", "Record 0 99 2a 50 00", "Record 120 89 2a 50 00",
          "Record 120 99 24 64 00", "Record 240 89 24 64 00"},
         {"Record 0 c", "Record 0 90", "Record 0 b0"},
         {QByteArray::fromHex("00FF580403021808" "00FF59020200"), QByteArray::fromHex("00992A50")}},
        {"trio.mid", "trio-out.mid", "TicksPerBeat 240 BeatsPerMeasure 4 Measures 1 KeySignature 0 BaseDuration 120",
         {"Record 0 c0 28 00 00", "Record 0 90 4c 50 00", "Record 240 80 4c 50 00", "Record 0 c1 20 00 00",
          "Record 0 91 28 60 00", "Record 240 81 28 60 00", "Record 0 99 2a 40 00", "Record 120 89 2a 40 00"},
         {"Record 0 c9", "Record 0 c2", "Record 0 92"},
         {QByteArray::fromHex("00C028"), QByteArray::fromHex("00C120"), QByteArray::fromHex("00992A40")}},
    };
    for (const Case& c : cases) {
        const Result converted = Run({QStringLiteral("convert"), Path(c.in), Path(c.out)});
        ASSERT_EQ(converted.Code, 0) << c.in << qPrintable(converted.Errors);
        const Result info = Run({QStringLiteral("info"), QStringLiteral("--midi"), Path(c.out)});
        ASSERT_EQ(info.Code, 0) << c.out << qPrintable(info.Errors);
        QStringList lines = info.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.trimmed();
        ASSERT_GE(lines.size(), 2) << c.out;
        EXPECT_EQ(lines[1], QLatin1String(c.composition)) << c.out;
        for (const QString& record : c.records)
            EXPECT_TRUE(lines.contains(record)) << c.out << ": " << qPrintable(record) << "\n" << qPrintable(info.Out);
        for (const QString& start : c.absent)
            for (const QString& line : lines)
                EXPECT_FALSE(line.startsWith(start)) << c.out << ": " << qPrintable(line);
        for (const QByteArray& bytes : c.bytes)
            EXPECT_TRUE(Bytes(Path(c.out)).contains(bytes)) << c.out << ": " << bytes.toHex().constData();
    }
    // The trio's three parts are three tracks, named as the file's track.
    EXPECT_EQ(Tracks(Path("trio-out.mid")).filter(QStringLiteral("[TRAK]")).size(), 3);
}

// The sections sample composed over twice its length, its sections looping
// on: the export carries the sections' keys on the second pass as it carries
// their tempi ("info --midi" lists what the export writes).
TEST_F(KvtoolTest, TheSectionsSampleComposedPastItsEndLoopsItsKeysWithItsTempi)
{
    const QString sample =
        QStringLiteral(KV_BIN_DIR "/Sample Projects/Composition - sections that change key, tempo and pace.kvp");
    if (!QFile::exists(sample))
        GTEST_SKIP() << "the samples are not beside the program";
    const Result composed = Run({QStringLiteral("compose"), sample, QStringLiteral("--from"), QStringLiteral("0"),
                                 QStringLiteral("--to"), QStringLiteral("15360"), QStringLiteral("-o"),
                                 Path("twice.kvp")});
    ASSERT_EQ(composed.Code, 0) << qPrintable(composed.Errors);
    const Result info = Run({QStringLiteral("info"), QStringLiteral("--midi"), Path("twice.kvp")});
    ASSERT_EQ(info.Code, 0) << qPrintable(info.Errors);
    // Key records, and the times of tempo records (status 00).
    QStringList keys, tempi;
    for (QString line : info.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        line = line.trimmed();
        if (!line.startsWith(QLatin1String("Record ")))
            continue;
        if (line.section(QLatin1Char(' '), 2, 3) == QLatin1String("ff 59"))
            keys << line;
        else if (line.section(QLatin1Char(' '), 2, 2) == QLatin1String("00"))
            tempi << line.section(QLatin1Char(' '), 1, 1);
    }
    // C major, G major, E minor, C major; and again from 7680, where C major
    // goes on.
    const QStringList looped = {"Record 0 ff 59 00 00",    "Record 1920 ff 59 01 00",  "Record 3840 ff 59 01 01",
                                "Record 5760 ff 59 00 00", "Record 9600 ff 59 01 00",  "Record 11520 ff 59 01 01",
                                "Record 13440 ff 59 00 00"};
    EXPECT_EQ(keys, looped) << qPrintable(info.Out.left(2000));
    for (const char* time : {"9600", "11520", "13440"})
        EXPECT_TRUE(tempi.contains(QLatin1String(time))) << time << ": " << qPrintable(tempi.join(QLatin1Char(',')));

    // The file written holds the seven key signatures.
    ASSERT_EQ(Run({QStringLiteral("convert"), Path("twice.kvp"), Path("twice.mid")}).Code, 0);
    EXPECT_EQ(Bytes(Path("twice.mid")).count(QByteArray::fromHex("FF5902")), 7);
}

TEST_F(KvtoolTest, RecordPutsTheInputFilesNotesIntoTheArmedTrack)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    // Format 0, 240 ticks to the quarter note, one track: delta 480 Note On
    // 64 velocity 100, delta 480 Note Off 64, end of track.
    const QByteArray input = QByteArray::fromHex("4d546864 00000006 0000 0001 00f0"
                                                 "4d54726b 0000000e 8360 904064 8360 804000 00ff2f00");
    QFile file(Path("in.mid"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(input);
    file.close();
    const Result recorded = Run({QStringLiteral("record"), Path("song.kvp"), QStringLiteral("--arm"),
                                 QStringLiteral("Track 2"), QStringLiteral("--input"), Path("in.mid"),
                                 QStringLiteral("--from"), QStringLiteral("0"), QStringLiteral("--to"),
                                 QStringLiteral("3840"), QStringLiteral("-o"), Path("out.kvp")});
    ASSERT_EQ(recorded.Code, 0) << qPrintable(recorded.Errors);
    const QStringList tracks = Tracks(Path("out.kvp"));
    ASSERT_EQ(tracks.size(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(tracks[i].startsWith(QStringLiteral("Track %1 [TRAK] notes %2 ").arg(i + 1).arg(i == 1 ? 1 : 0)))
            << qPrintable(tracks[i]);

    // Its time and length, read back from the MIDI file of the take: on
    // Track 2's channel 2, the note on 480 ticks in, its key pressure and
    // its end 480 ticks later (each message with its status byte).
    ASSERT_EQ(Run({QStringLiteral("convert"), Path("out.kvp"), Path("out.mid")}).Code, 0);
    EXPECT_TRUE(Bytes(Path("out.mid")).contains(QByteArray::fromHex("8360 914064 8360 a14040 00 814064")));

    const Result unknown = Run({QStringLiteral("record"), Path("song.kvp"), QStringLiteral("--arm"),
                                QStringLiteral("Track 9"), QStringLiteral("--input"), Path("in.mid"),
                                QStringLiteral("--from"), QStringLiteral("0"), QStringLiteral("--to"),
                                QStringLiteral("3840"), QStringLiteral("-o"), Path("bad.kvp")});
    EXPECT_EQ(unknown.Code, 1);
    EXPECT_TRUE(unknown.Errors.contains(QStringLiteral("Track 9"))) << qPrintable(unknown.Errors);
    EXPECT_FALSE(QFileInfo::exists(Path("bad.kvp")));
}

TEST_F(KvtoolTest, ConvertWritesACsoundScoreAndOrchestra)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    const Result converted = Run({QStringLiteral("convert"), Path("song.kvp"), Path("song.sco")});
    ASSERT_EQ(converted.Code, 0) << qPrintable(converted.Errors);
    EXPECT_TRUE(Bytes(Path("song.sco")).contains("trackname:  Track 8"));
    EXPECT_TRUE(Bytes(Path("song.orc")).contains("nchnls\t=\t2"));
    const QString csound = QStandardPaths::findExecutable(QStringLiteral("csound"));
    if (csound.isEmpty())
        GTEST_SKIP() << "csound is missing";
    QProcess check;
    check.start(csound, {QStringLiteral("--syntax-check-only"), Path("song.orc"), Path("song.sco")});
    ASSERT_TRUE(check.waitForStarted());
    check.waitForFinished(-1);
    EXPECT_EQ(check.exitCode(), 0);
}

// Where the file system has no unnamed temporary files (NFS, SMB, FAT, most
// FUSE folders; here a shim loaded into the tool answers as they do), every
// save writes a named temporary file. For a name so long that the temporary
// names are cut before the extension, the orchestra's save took the score's
// temporary file, still being written, for a leftover of its own and
// removed it: the score was not written (exit 1), and over an old pair the
// old score stayed beside the new orchestra. Both are written whole now, new
// or over an old pair, and nothing is left beside them; a project and a
// MIDI file of such names are saved too.
TEST_F(KvtoolTest, ALongNamesScoreAndOrchestraAreBothWrittenWithoutUnnamedTemporaryFiles)
{
    const QMap<QString, QByteArray> expected = ComposedAndConverted();
    ASSERT_EQ(expected.size(), 3);
    const QMap<QString, QString> noUnnamedFiles{
        {QStringLiteral("LD_PRELOAD"), Preloaded({QStringLiteral(KV_NO_UNNAMED_FILES)})}};
    struct Case {
        const char* name;
        int bytes;  // of the whole name
        QChar letter;
        const char* extension;
        bool overOld;
    };
    const Case cases[] = {
        {"a score of 240 bytes", 240, QLatin1Char('s'), ".sco", false},
        {"a score of 240 bytes over an old pair", 240, QLatin1Char('s'), ".sco", true},
        {"a score of 248 bytes over an old pair", 248, QLatin1Char('t'), ".sco", true},
        {"a score of 255 bytes", 255, QLatin1Char('u'), ".sco", false},
        {"a score of 255 bytes over an old pair", 255, QLatin1Char('u'), ".sco", true},
        // Two bytes a letter: cut between letters.
        {"a score of 251 bytes of two-byte letters over an old pair", 251, QChar(0xE9), ".sco", true},
        {"a MIDI file of 255 bytes over an old one", 255, QLatin1Char('m'), ".mid", true},
        {"a project of 255 bytes over an old one", 255, QLatin1Char('p'), ".kvp", true},
    };
    for (const Case& c : cases) {
        const QString extension = QString::fromLatin1(c.extension);
        QString stem;
        while (QFile::encodeName(stem + c.letter).size() <= c.bytes - 4)
            stem += c.letter;
        while (QFile::encodeName(stem).size() < c.bytes - 4)
            stem += QLatin1Char('x');
        ASSERT_EQ(QFile::encodeName(stem + extension).size(), c.bytes) << c.name;
        const QString path = Work.filePath(stem + extension);
        QStringList written{path};
        if (extension == QLatin1String(".sco"))
            written << Work.filePath(stem + QStringLiteral(".orc"));
        if (c.overOld)
            for (const QString& file : written)
                ASSERT_TRUE(WriteWholeFile(file, "old")) << c.name;
        const Result converted = Run({QStringLiteral("convert"), Path("composed.kvp"), path}, noUnnamedFiles);
        EXPECT_EQ(converted.Code, 0) << c.name << ": " << qPrintable(converted.Errors);
        for (const QString& file : written) {
            const QString kind = file.right(4);
            if (kind == QLatin1String(".kvp"))
                EXPECT_TRUE(Bytes(file).startsWith("KVPR")) << c.name;
            else
                EXPECT_TRUE(Bytes(file) == expected[kind]) << c.name << ": the " << qPrintable(kind) << " file is not new";
        }
        const QStringList left = QDir(Work.path()).entryList({QStringLiteral("*.kvsave-*")}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << c.name << ": " << qPrintable(left.join(QStringLiteral(", ")));
        for (const QString& file : written)
            QFile::remove(file);
    }
}

// In a folder of short names (a file system whose longest name is under
// about 30 bytes; here a shim loaded into the tool gives one folder the
// longest name asked for and refuses a longer one there, as such a file
// system does), a save whose temporary name had to be cut was refused with
// "File name too long" even of a name the folder holds: the cut name with
// its full digest did not fit. A score with its orchestra, a project and a
// MIDI file of two-letter names are now saved, new and over old ones, in
// folders of 255-byte names, of 24 (a shorter digest) and of 17 (nothing of
// the target's name, only the process number and what letters fit), with
// and without unnamed temporary files; nothing is left beside them. A name
// longer than the folder's is still refused.
TEST_F(KvtoolTest, TwoLetterNamesAreSavedInAFolderOfShortNames)
{
    const QMap<QString, QByteArray> expected = ComposedAndConverted();
    ASSERT_EQ(expected.size(), 3);
    struct Case {
        const char* name;
        int longest;  // 0: the folder as it is (255 bytes)
        bool unnamedFiles;
    };
    const Case cases[] = {
        {"255 bytes, no unnamed files", 0, false},
        {"24 bytes", 24, true},
        {"24 bytes, no unnamed files", 24, false},
        {"17 bytes", 17, true},
        {"17 bytes, no unnamed files", 17, false},
    };
    for (const Case& c : cases) {
        const QString folder = Work.filePath(QStringLiteral("names%1%2").arg(c.longest).arg(c.unnamedFiles));
        ASSERT_TRUE(QDir().mkpath(folder)) << c.name;
        QStringList shims;
        if (c.longest > 0)
            shims << QStringLiteral(KV_SHORT_NAMES);
        if (!c.unnamedFiles)
            shims << QStringLiteral(KV_NO_UNNAMED_FILES);
        const QMap<QString, QString> variables{
            {QStringLiteral("LD_PRELOAD"), Preloaded(shims)},
            {QStringLiteral("KV_SHORT_NAMES_FOLDER"), folder},
            {QStringLiteral("KV_SHORT_NAMES_MAX"), QString::number(c.longest)}};
        const auto convert = [&](const QString& path) {
            return Run({QStringLiteral("convert"), Path("composed.kvp"), path}, variables);
        };
        QStringList all;
        for (const char* name : {"ab.sco", "ab.kvp", "ab.mid"}) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(name));
            QStringList written{path};
            if (path.endsWith(QLatin1String(".sco")))
                written << path.left(path.size() - 4) + QStringLiteral(".orc");
            for (const char* when : {"new", "over an old one"}) {
                const Result converted = convert(path);
                EXPECT_EQ(converted.Code, 0) << c.name << ", " << name << ", " << when << ": "
                                             << qPrintable(converted.Errors);
                for (const QString& file : written) {
                    const QString kind = file.right(4);
                    if (kind == QLatin1String(".kvp"))
                        EXPECT_TRUE(Bytes(file).startsWith("KVPR")) << c.name << ", " << name << ", " << when;
                    else
                        EXPECT_TRUE(Bytes(file) == expected[kind])
                            << c.name << ", " << name << ", " << when << ": the " << qPrintable(kind)
                            << " file is not new";
                    ASSERT_TRUE(WriteWholeFile(file, "old")) << c.name;
                }
            }
            all << written;
        }
        // A name one byte longer than the folder's longest.
        if (c.longest > 0) {
            const QString tooLong = QDir(folder).filePath(QString(c.longest - 3, QLatin1Char('n')) + QStringLiteral(".mid"));
            const Result refused = convert(tooLong);
            EXPECT_EQ(refused.Code, 1) << c.name;
            EXPECT_TRUE(refused.Errors.contains(QStringLiteral("File name too long"))) << c.name << ": "
                                                                                       << qPrintable(refused.Errors);
        }
        QStringList names;
        for (const QString& file : all)
            names << QFileInfo(file).fileName();
        names.sort();
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                  names)
            << c.name << ": nothing else stays";
    }
}

TEST_F(KvtoolTest, FailuresSayWhyAndExitWithAnError)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    QFile damaged(Path("bad.kvp"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("KVPR\x40\x00\x00\x00CNTR", 12);
    damaged.close();
    struct Case {
        const char* name;
        QStringList arguments;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"no command", {}, 2, "usage: kvtool"},
        {"unknown command", {QStringLiteral("play")}, 2, "usage: kvtool"},
        {"missing file", {QStringLiteral("info"), Path("none.kvp")}, 1, "no such file"},
        {"damaged project", {QStringLiteral("info"), Path("bad.kvp")}, 1, "File Read Error..."},
        {"unknown extension", {QStringLiteral("convert"), Path("song.kvp"), Path("song.txt")}, 1, "Unable to save...."},
        {"unknown folder", {QStringLiteral("convert"), Path("song.kvp"), Path("no/such/song.mid")}, 1,
         "Unable to save...."},
        {"range backwards",
         {QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"), QStringLiteral("960"),
          QStringLiteral("--to"), QStringLiteral("0"), QStringLiteral("-o"), Path("x.kvp")},
         1, "--to must be after --from"},
        {"no output",
         {QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"), QStringLiteral("0"),
          QStringLiteral("--to"), QStringLiteral("960")},
         1, "usage: kvtool compose"},
        {"bad time",
         {QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"), QStringLiteral("soon"),
          QStringLiteral("--to"), QStringLiteral("960"), QStringLiteral("-o"), Path("x.kvp")},
         1, "--from takes a time"},
    };
    for (const Case& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.Code, c.code) << c.name << ": " << qPrintable(result.Errors);
        EXPECT_TRUE(result.Errors.contains(QString::fromLatin1(c.says))) << c.name << ": " << qPrintable(result.Errors);
    }
    EXPECT_FALSE(QFileInfo::exists(Path("x.kvp")));
    EXPECT_FALSE(QFileInfo::exists(Path("song.txt")));
}

// A failed read or write says the fixed text and, on the line after it, the
// reason the reader or writer found; the hint about the extension is only
// for a file that no reader or writer takes.
TEST_F(KvtoolTest, AFailureNamesItsReasonOnTheNextLine)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    const QByteArray song = Bytes(Path("song.kvp"));
    ASSERT_GT(song.size(), 100);
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write("cut.kvp", song.left(song.size() - 40));
    write("notmine.kvp", "RIFF0000WAVE");
    write("cut.mid", QByteArray("MThd\x00\x00\x00\x06\x00\x01\x00\x02\x00\xF0MTrk\x00\x00\x01\x00", 22));
    ASSERT_TRUE(QDir(Work.path()).mkpath(QStringLiteral("folder.kvp")));
    struct Case {
        const char* name;
        QStringList arguments;
        const char* headline;
        const char* reason;
        bool hint;
    };
    const Case cases[] = {
        {"cut project", {QStringLiteral("info"), Path("cut.kvp")}, "File Read Error...", "Damaged project file", false},
        {"not a project", {QStringLiteral("info"), Path("notmine.kvp")}, "File Read Error...",
         "Not Korvane Project File...", false},
        {"cut MIDI file", {QStringLiteral("info"), Path("cut.mid")}, "File Read Error...", "cut.mid", false},
        {"a folder", {QStringLiteral("info"), Path("folder.kvp")}, "File Read Error...", "folder.kvp", false},
        {"no such folder", {QStringLiteral("convert"), Path("song.kvp"), Path("none/x.kvp")}, "Unable to save....",
         "x.kvp", false},
        {"no writer", {QStringLiteral("convert"), Path("song.kvp"), Path("song.txt")}, "Unable to save....",
         "no writer for this extension", false},
        {"no reader", {QStringLiteral("info"), Path("song.kvp.bak")}, nullptr, nullptr, true},
    };
    write("song.kvp.bak", song);
    for (const Case& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.Code, 1) << c.name;
        const QStringList lines = result.Errors.split(QLatin1Char('\n'));
        EXPECT_EQ(result.Errors.contains(QLatin1String("the extension picks")), c.hint)
            << c.name << ": " << qPrintable(result.Errors);
        if (!c.headline)
            continue;
        const int at = int(lines.indexOf(QStringLiteral("kvtool: ") + QString::fromLatin1(c.headline)));
        ASSERT_GE(at, 0) << c.name << ": " << qPrintable(result.Errors);
        ASSERT_LT(at + 1, lines.size()) << c.name;
        EXPECT_TRUE(lines[at + 1].contains(QString::fromLatin1(c.reason))) << c.name << ": " << qPrintable(result.Errors);
        EXPECT_FALSE(lines[at + 1].startsWith(QLatin1String("kvtool:"))) << c.name;
    }
}

// Every command that reads or writes a path answers at once when the path is
// no regular file: a device reads without end and a named pipe without a
// writer blocks, so the tool must not read them; it says which path, ends
// with an error, and leaves the path as it was. A tool that hangs is ended
// and the case fails. Device nodes are made in the work folder where the
// rights allow.
TEST_F(KvtoolTest, APathThatIsNoRegularFileIsRefusedAtOnceAndLeftAsItWas)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    const QString song = Path("song.kvp");
    const QString from = QStringLiteral("--from"), to = QStringLiteral("--to"), out = QStringLiteral("-o");
    struct Case {
        const char* name;
        const char* file;  // the special path
        std::function<bool(const QString&)> make;
        std::function<QStringList(const QString&)> arguments;
        bool device;  // skipped without the rights to make one
    };
    auto info = [](const QString& p) { return QStringList{QStringLiteral("info"), p}; };
    auto convertTo = [&](const QString& p) { return QStringList{QStringLiteral("convert"), song, p}; };
    auto linkTo = [](const char* target) {
        return [target](const QString& p) { return MakeLink(QString::fromLatin1(target), p); };
    };
    auto linkToNew = [](std::function<bool(const QString&)> make) {
        return [make](const QString& p) { return make(p + QStringLiteral(".node")) && MakeLink(p + QStringLiteral(".node"), p); };
    };
    const Case cases[] = {
        {"info of a named pipe", "pipe.kvp", MakeFifo, info, false},
        {"info of the zero device through a link", "zero.kvp", linkTo("/dev/zero"), info, false},
        {"info of the random device through a link", "random.mid", linkTo("/dev/urandom"), info, false},
        {"info of a folder", "dir.kvp", [](const QString& p) { return QDir().mkdir(p); }, info, false},
        {"info of a link that loops", "loop.kvp", MakeLoopingLink, info, false},
        {"info of a 2 GB sparse file", "big.kvp", [](const QString& p) { return MakeSparseFile(p, qint64(1) << 31); },
         info, false},
        {"convert from a named pipe", "in.mid", MakeFifo,
         [&](const QString& p) { return QStringList{QStringLiteral("convert"), p, Path("out.kvp")}; }, false},
        {"compose a named pipe", "compose.kvp", MakeFifo,
         [&](const QString& p) {
             return QStringList{QStringLiteral("compose"), p, from, QStringLiteral("0"), to, QStringLiteral("960"),
                                out, Path("out.kvp")};
         },
         false},
        {"record from a named pipe", "input.mid", MakeFifo,
         [&](const QString& p) {
             return QStringList{QStringLiteral("record"), song, QStringLiteral("--arm"), QStringLiteral("Track 1"),
                                QStringLiteral("--input"), p, from, QStringLiteral("0"), to, QStringLiteral("960"),
                                out, Path("out.kvp")};
         },
         false},
        {"new onto a named pipe", "new.kvp", MakeFifo,
         [](const QString& p) { return QStringList{QStringLiteral("new"), p}; }, false},
        {"convert onto a named pipe", "pipe.mid", MakeFifo, convertTo, false},
        {"convert onto a link to a named pipe", "topipe.sco", linkToNew(MakeFifo), convertTo, false},
        {"convert onto a link that loops", "loopout.kvp", MakeLoopingLink, convertTo, false},
        {"convert onto a null device", "null.kvp", [](const QString& p) { return MakeCharDevice(p, 1, 3); },
         convertTo, true},
        {"convert onto a link to a null device", "tonull.kvp",
         linkToNew([](const QString& p) { return MakeCharDevice(p, 1, 3); }), convertTo, true},
        {"convert onto a link to a full device", "tofull.mid",
         linkToNew([](const QString& p) { return MakeCharDevice(p, 1, 7); }), convertTo, true},
    };
    for (const Case& c : cases) {
        const QString path = Path(c.file);
        if (!c.make(path)) {
            ASSERT_TRUE(c.device) << c.name;
            std::printf("skipped \"%s\": no rights to make a device node here\n", c.name);
            continue;
        }
        const NodeState before = NodeOf(path);
        const NodeState nodeBefore = NodeOf(path + QStringLiteral(".node"));
        QProcess process;
        Start(process, c.arguments(path));
        ASSERT_TRUE(process.waitForStarted()) << c.name;
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(-1);
            ADD_FAILURE() << c.name << ": the tool did not answer";
            continue;
        }
        Result result;
        result.Code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.Errors = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(result.Code, 1) << c.name << ": " << qPrintable(result.Errors);
        EXPECT_TRUE(result.Errors.contains(path)) << c.name << ": " << qPrintable(result.Errors);
        EXPECT_TRUE(NodeOf(path) == before) << c.name;
        EXPECT_TRUE(NodeOf(path + QStringLiteral(".node")) == nodeBefore) << c.name;
        EXPECT_FALSE(QFileInfo::exists(Path("out.kvp"))) << c.name;
    }
}

// The tool opens no MIDI port and no audio device, whatever output the
// program has stored: with the synthesizer chosen and no sound card, compose
// succeeds and no driver writes a file.
TEST_F(KvtoolTest, ComposeOpensNoDeviceWithTheSynthesizerStoredAsTheOutput)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    // The synthesizer is the only output (and row 0) of a machine without
    // an ALSA sequencer, as the devices form stores it.
    Sql(QStringLiteral("INSERT OR REPLACE INTO tblGLOBALS (key, value) VALUES ('MIDI_OUT', '0')"));
    Sql(QStringLiteral("INSERT OR REPLACE INTO tblGLOBALS (key, value) VALUES ('AUDIO_DRIVER', 'file')"));
    ASSERT_EQ(Sql(QStringLiteral("SELECT value FROM tblGLOBALS WHERE key = 'MIDI_OUT'")), QVariant("0"));
    for (const char* driver : {"", "file", "alsa"}) {
        const Result composed =
            Run({QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"), QStringLiteral("0"),
                 QStringLiteral("--to"), QStringLiteral("960"), QStringLiteral("-o"), Path("out.kvp")},
                {{QStringLiteral("KORVANE_AUDIO_DRIVER"), QString::fromLatin1(driver)}});
        EXPECT_EQ(composed.Code, 0) << driver << ": " << qPrintable(composed.Errors);
        EXPECT_TRUE(composed.Errors.isEmpty()) << driver << ": " << qPrintable(composed.Errors);
        EXPECT_TRUE(QDir(Work.path()).entryList({QStringLiteral("*.wav")}, QDir::Files).isEmpty()) << driver;
    }
    EXPECT_EQ(Sql(QStringLiteral("SELECT value FROM tblGLOBALS WHERE key = 'MIDI_OUT'")), QVariant("0"))
        << "the stored output stays the program's";
}

// A damaged database is moved aside and made anew, which the tool reports
// as the program does; the command then does what it was asked.
TEST_F(KvtoolTest, ADatabaseRepairedAtStartOnlyInforms)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    QFile database(DataPath("KVCmpData.mdb"));
    ASSERT_TRUE(database.open(QIODevice::WriteOnly | QIODevice::Truncate));
    database.write("not a database at all");
    database.close();
    const Result composed = Run({QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"),
                                 QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("960"),
                                 QStringLiteral("-o"), Path("out.kvp")});
    EXPECT_EQ(composed.Code, 0) << qPrintable(composed.Errors);
    EXPECT_TRUE(composed.Errors.contains(QStringLiteral("was damaged"))) << qPrintable(composed.Errors);
    EXPECT_TRUE(Bytes(Path("out.kvp")).startsWith("KVPR"));
    EXPECT_EQ(Bytes(DataPath("KVCmpData.mdb.damaged")), QByteArray("not a database at all"));
    EXPECT_EQ(Sql(QStringLiteral("PRAGMA quick_check")), QVariant("ok"));
}

// A named pipe or a folder at the composition database's lock file blocked
// every command that opens the database (in the lock's open), or held it for
// a minute: the tool now says so once, naming the lock file, and does what
// it was asked without that database.
TEST_F(KvtoolTest, ALockFileThatIsNoFileIsSaidOnceAndTheCommandGoesOn)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    const QString lock = DataPath("KVCmpData.mdb.lock");
    for (const NoFileKind& c : noFileKinds) {
        ASSERT_TRUE(c.make(lock)) << c.name;
        QFile::remove(Path("out.kvp"));
        Result composed;
        {
            FifoUnblocker guard(lock, 20);
            composed = Run({QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"), QStringLiteral("0"),
                            QStringLiteral("--to"), QStringLiteral("960"), QStringLiteral("-o"), Path("out.kvp")});
            EXPECT_FALSE(guard.Released()) << c.name << ": the lock's open blocked";
        }
        EXPECT_EQ(composed.Code, 0) << c.name << ": " << qPrintable(composed.Errors);
        const QString said = QStringLiteral("kvtool: The database \"KVCmpData.mdb\" cannot be used: its lock file "
                                            "\"%1\" is not a regular file (%2)")
                                 .arg(lock, QString::fromLatin1(c.name));
        EXPECT_EQ(composed.Errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList{said})
            << c.name << ": " << qPrintable(composed.Errors);
        EXPECT_TRUE(Bytes(Path("out.kvp")).startsWith("KVPR")) << c.name;
        // A listing of the database's table cannot be made: said once too.
        Result listed;
        {
            FifoUnblocker guard(lock, 20);
            listed = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblChords")});
            EXPECT_FALSE(guard.Released()) << c.name << ": the lock's open blocked";
        }
        EXPECT_EQ(listed.Code, 1) << c.name;
        EXPECT_EQ(listed.Errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList{said})
            << c.name << ": " << qPrintable(listed.Errors);
        RemoveNode(lock);
    }
}

// Whatever a crash, a power cut or a user left at a database's lock, each
// command that opens that database answers at once (an empty or garbage
// file stalled it 32 s, a dangling link a minute, a named pipe at the lock's
// second name for ever): a lock that names no live process is taken over
// without a word; a link, folder or named pipe is said once, naming it, and
// the command goes on without that database where it can.
TEST_F(KvtoolTest, EachCommandAnswersAtOnceWhateverIsLeftAtADatabasesLock)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    const pid_t dead = fork();
    if (dead == 0)
        _exit(0);
    waitpid(dead, nullptr, 0);
    auto file = [](QByteArray bytes) {
        return [bytes](const QString& p) {
            QFile f(p);
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
    };
    struct Thing {
        const char* name;
        const char* suffix;
        std::function<bool(const QString&)> make;
        const char* said;  // what the lock is said to be; nullptr when taken over
    } things[] = {
        {"a dangling link", ".lock", [](const QString& p) { return MakeLink(p + QStringLiteral(".gone"), p); },
         "a link that leads to no file"},
        {"an empty file", ".lock", file({}), nullptr},
        {"garbage", ".lock", file(QByteArray("\x01\xfe garbage\n", 11)), nullptr},
        {"a dead process's lock", ".lock", file(QByteArray::number(dead) + "\nkvtool\n"), nullptr},
        // Cut short by a crash, its number since given to another program
        // (this test): a stall of a minute before it was taken over.
        {"a live process's number cut short", ".lock", file(QByteArray::number(qint64(getpid())) + "\n"), nullptr},
        {"a folder", ".lock", MakeFolder, "not a regular file (a folder)"},
        {"a named pipe", ".lock", MakeFifo, "not a regular file (a named pipe)"},
        {"a named pipe at the second name", ".lock.rmlock", MakeFifo, nullptr},
    };
    struct Command {
        const char* database;
        QStringList arguments;
        int codeWhenSaid;  // without the database
    } commands[] = {
        {"KVCmpData.mdb",
         {QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"), QStringLiteral("0"),
          QStringLiteral("--to"), QStringLiteral("960"), QStringLiteral("-o"), Path("out.kvp")},
         0},
        {"KVPresets.mdb", {QStringLiteral("preset"), QStringLiteral("save"), Path("song.kvp"), QStringLiteral("Track 1")}, 1},
    };
    for (const Command& command : commands)
        for (const Thing& t : things) {
            const std::string name = std::string(t.name) + " beside " + command.database;
            const QString left = DataPath(command.database) + QString::fromLatin1(t.suffix);
            ASSERT_TRUE(t.make(left)) << name;
            QElapsedTimer clock;
            clock.start();
            Result result;
            {
                FifoUnblocker guard(left, 20);
                result = Run(command.arguments);
                EXPECT_FALSE(guard.Released()) << name << ": an open of the named pipe blocked";
            }
            // Seconds to spare for a loaded machine: the faults took 32 s and more.
            EXPECT_LT(clock.elapsed(), 5000) << name;
            const QStringList said = result.Errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (t.said) {
                EXPECT_EQ(result.Code, command.codeWhenSaid) << name << ": " << qPrintable(result.Errors);
                ASSERT_FALSE(said.isEmpty()) << name;
                EXPECT_EQ(said.first(), QStringLiteral("kvtool: The database \"%1\" cannot be used: its lock file \"%2\" is %3")
                                            .arg(QString::fromLatin1(command.database), left, QString::fromLatin1(t.said)))
                    << name;
                EXPECT_EQ(said.filter(left).size(), 1) << name << ": " << qPrintable(result.Errors);
            } else {
                EXPECT_EQ(result.Code, 0) << name << ": " << qPrintable(result.Errors);
                EXPECT_TRUE(said.isEmpty()) << name << ": " << qPrintable(result.Errors);
            }
            RemoveNode(left);
            RemoveNode(left + QStringLiteral(".gone"));
        }
}

// A whole lock that a crash left beside a database, its number since given
// to a live kvtool of the same user that runs with other folders (here one
// that waits for its own database's lock, which this test holds): every
// live holder keeps its system lock on its lock file, and nobody holds this
// one's. Each command that opens the database waited a minute for it; it
// answers at once, without a word.
TEST_F(KvtoolTest, ALockNamingALiveKvtoolWithOtherFoldersIsTakenOver)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    ASSERT_TRUE(MakeToolFolders(other.path()));
    ASSERT_TRUE(QDir(other.path()).mkpath(QStringLiteral("data/Korvane")));
    ASSERT_TRUE(QFile::copy(Path("song.kvp"), other.filePath(QStringLiteral("song.kvp"))));
    QFile otherLock(other.filePath(QStringLiteral("data/Korvane/KVCmpData.mdb.lock")));
    ASSERT_TRUE(otherLock.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(otherLock.handle(), LOCK_EX | LOCK_NB), 0);
    struct Command {
        const char* database;
        QStringList arguments;
    } commands[] = {
        {"KVCmpData.mdb",
         {QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"), QStringLiteral("0"),
          QStringLiteral("--to"), QStringLiteral("960"), QStringLiteral("-o"), Path("out.kvp")}},
        {"KVPresets.mdb", {QStringLiteral("preset"), QStringLiteral("save"), Path("song.kvp"), QStringLiteral("Track 1")}},
    };
    for (const Command& command : commands) {
        // A minute's wait at most: one for each command.
        QProcess waiting;
        StartProcess(waiting, KvtoolPath(),
                     {QStringLiteral("compose"), other.filePath(QStringLiteral("song.kvp")), QStringLiteral("--from"),
                      QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("960"), QStringLiteral("-o"),
                      other.filePath(QStringLiteral("out.kvp"))},
                     ToolEnvironment(other.path()), other.path());
        ASSERT_TRUE(waiting.waitForStarted());
        // The whole lock that kvtool writes, naming the waiting one.
        const QByteArray lock = QByteArray::number(waiting.processId()) + "\nkvtool\n" +
                                QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
                                QSysInfo::bootUniqueId() + '\n';
        const QString left = DataPath(command.database) + QStringLiteral(".lock");
        ASSERT_TRUE(WriteWholeFile(left, lock)) << command.database;
        QElapsedTimer clock;
        clock.start();
        const Result result = Run(command.arguments);
        // Seconds to spare for a loaded machine: the fault took a minute.
        EXPECT_LT(clock.elapsed(), 5000) << command.database;
        RecordProperty(std::string("Ms beside ") + command.database, int(clock.elapsed()));
        EXPECT_EQ(result.Code, 0) << command.database << ": " << qPrintable(result.Errors);
        EXPECT_TRUE(result.Errors.isEmpty()) << command.database << ": " << qPrintable(result.Errors);
        EXPECT_FALSE(QFile::exists(left)) << command.database << ": the lock taken over goes with the command";
        EXPECT_EQ(waiting.state(), QProcess::Running) << command.database << ": the other kvtool waits on";
        waiting.kill();
        waiting.waitForFinished();
    }
}

// Many first starts at once, sharing one fresh data folder, make one sound
// database between them, and each does its work.
TEST_F(KvtoolTest, TwentyFourFirstStartsAtOnceLeaveOneSoundDatabase)
{
    const int starts = 24;
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < starts; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        Start(*processes.back(), {QStringLiteral("new"), Work.filePath(QStringLiteral("song%1.kvp").arg(i))});
    }
    for (int i = 0; i < starts; ++i) {
        const Result made = FinishProcess(*processes[size_t(i)]);
        EXPECT_EQ(made.Code, 0) << "start " << i << ": " << qPrintable(made.Errors);
        EXPECT_TRUE(made.Errors.isEmpty()) << "start " << i << ": " << qPrintable(made.Errors);
        EXPECT_TRUE(Bytes(Work.filePath(QStringLiteral("song%1.kvp").arg(i))).startsWith("KVPR")) << i;
    }
    EXPECT_EQ(QDir(Work.filePath(QStringLiteral("data/Korvane"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("KVCmpData.mdb")});
    EXPECT_EQ(Sql(QStringLiteral("PRAGMA quick_check")), QVariant("ok"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM tblScales")).toInt(), 16);
}

TEST_F(KvtoolTest, APresetSavedFromOneTrackLoadsIntoAnother)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    const Result saved = Run({QStringLiteral("preset"), QStringLiteral("save"), Path("song.kvp"), QStringLiteral("Track 1")});
    ASSERT_EQ(saved.Code, 0) << qPrintable(saved.Errors);
    const QString id = saved.Out.trimmed();
    ASSERT_GT(id.toInt(), 0) << qPrintable(saved.Out);

    const Result listed = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblPresetData")});
    ASSERT_EQ(listed.Code, 0) << qPrintable(listed.Errors);
    const QStringList rows = listed.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 1) << qPrintable(listed.Out);
    const QStringList fields = rows[0].split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 4) << qPrintable(rows[0]);
    EXPECT_EQ(fields[0], id);
    EXPECT_EQ(fields[1], QStringLiteral("Track 1"));
    EXPECT_EQ(fields[2], QStringLiteral("TRAK"));
    EXPECT_TRUE(fields[3].endsWith(QStringLiteral(" bytes"))) << qPrintable(fields[3]);

    const Result loaded = Run({QStringLiteral("preset"), QStringLiteral("load"), Path("song.kvp"),
                               QStringLiteral("Track 2"), QStringLiteral("-o"), Path("out.kvp")});
    ASSERT_EQ(loaded.Code, 0) << qPrintable(loaded.Errors);
    EXPECT_EQ(loaded.Out.trimmed(), id);
    const QStringList tracks = Tracks(Path("out.kvp"));
    ASSERT_EQ(tracks.size(), 8);
    // Each line goes on with the object's flags and settings.
    EXPECT_TRUE(tracks[0].startsWith(QStringLiteral("Track 1 [TRAK] notes 0 "))) << qPrintable(tracks[0]);
    EXPECT_TRUE(tracks[1].startsWith(QStringLiteral("Track 1 [TRAK] notes 0 "))) << qPrintable(tracks[1]);
    EXPECT_TRUE(tracks[2].startsWith(QStringLiteral("Track 3 [TRAK] notes 0 "))) << qPrintable(tracks[2]);
}

// A preset holds the track's notes too: loaded into another track it takes
// the place of that track's notes, and loaded into its own track it leaves
// them as they were; never both sets at once.
TEST_F(KvtoolTest, APresetsNotesTakeThePlaceOfTheTracksOwn)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    const Result composed = Run({QStringLiteral("compose"), Path("song.kvp"), QStringLiteral("--from"),
                                 QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("3840"),
                                 QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("-o"),
                                 Path("composed.kvp")});
    ASSERT_EQ(composed.Code, 0) << qPrintable(composed.Errors);
    const auto notes = [](const QString& line) { return line.section(QLatin1Char(' '), 4, 4).toInt(); };
    const QStringList before = Tracks(Path("composed.kvp"));
    ASSERT_EQ(before.size(), 8);
    ASSERT_GT(notes(before[0]), 0) << qPrintable(before[0]);
    ASSERT_GT(notes(before[1]), 0) << qPrintable(before[1]);
    ASSERT_EQ(Run({QStringLiteral("preset"), QStringLiteral("save"), Path("composed.kvp"), QStringLiteral("Track 1")})
                  .Code,
              0);

    struct Case {
        const char* name;
        const char* into;
        int at;  // the track's line
    };
    const Case cases[] = {{"another track", "Track 2", 1}, {"its own track", "Track 1", 0}};
    for (const Case& c : cases) {
        const Result loaded = Run({QStringLiteral("preset"), QStringLiteral("load"), Path("composed.kvp"),
                                   QString::fromLatin1(c.into), QStringLiteral("-o"), Path("out.kvp")});
        ASSERT_EQ(loaded.Code, 0) << c.name << ": " << qPrintable(loaded.Errors);
        const QStringList after = Tracks(Path("out.kvp"));
        ASSERT_EQ(after.size(), 8) << c.name;
        EXPECT_EQ(notes(after[c.at]), notes(before[0])) << c.name << ": " << qPrintable(after[c.at]);
        EXPECT_EQ(after[1 - c.at], before[1 - c.at]) << c.name;
    }
}

TEST_F(KvtoolTest, PresetCommandsSayWhyTheyFail)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    struct Case {
        const char* name;
        QStringList arguments;
        const char* says;
    };
    const Case cases[] = {
        {"nothing stored for the kind",
         {"preset", "load", Path("song.kvp"), "song.kvp", "-o", Path("out.kvp")},
         "NO saved DATA PRESETS exist for this component."},
        {"no such object", {"preset", "save", Path("song.kvp"), "Track 9"}, "no object named \"Track 9\""},
        {"no such file", {"preset", "save", Path("none.kvp"), "Track 1"}, "no such file"},
        {"wrong arguments", {"preset", "load", Path("song.kvp"), "Track 1"}, "usage:"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.arguments);
        EXPECT_EQ(r.Code, 1) << c.name;
        EXPECT_TRUE(r.Errors.contains(QString::fromUtf8(c.says))) << c.name << ": " << qPrintable(r.Errors);
        EXPECT_TRUE(r.Out.isEmpty()) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(Path("out.kvp")));
}

TEST_F(KvtoolTest, DbListShowsTheIntervalsAndNamesADamagedBlob)
{
    const Result chords = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblChords")});
    ASSERT_EQ(chords.Code, 0) << qPrintable(chords.Errors);
    const QStringList rows = chords.Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_EQ(rows.size(), 28);
    EXPECT_TRUE(rows.contains(QStringLiteral("1\tmaj\t0 4 7"))) << qPrintable(chords.Out);

    bool inserted = false;
    Sql(QStringLiteral("INSERT INTO tblScales (ID, Name, ScaleData) VALUES (?, ?, ?), (?, ?, ?)"),
        {900, QStringLiteral("Broken"), QByteArray("\xF4\x01\x01", 3), 901, QStringLiteral("Bare"), QByteArray("")},
        &inserted);
    ASSERT_TRUE(inserted);
    const Result scales = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblScales")});
    ASSERT_EQ(scales.Code, 0) << qPrintable(scales.Errors);
    EXPECT_TRUE(scales.Out.contains(QStringLiteral("900\tBroken\tdamaged: 3 bytes, not 22\n"))) << qPrintable(scales.Out);
    EXPECT_TRUE(scales.Out.contains(QStringLiteral("901\tBare\t(no data)\n"))) << qPrintable(scales.Out);

    const Result patterns = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblPatternData")});
    EXPECT_EQ(patterns.Code, 0) << qPrintable(patterns.Errors);
    EXPECT_TRUE(patterns.Out.isEmpty());

    const Result other = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblGLOBALS")});
    EXPECT_EQ(other.Code, 1);
    EXPECT_TRUE(other.Errors.contains(QStringLiteral("is not a table that can be listed"))) << qPrintable(other.Errors);
}

TEST_F(KvtoolTest, DbThemeStoresTheChosenTracksNotesAsWorkedOutByHand)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    // Track 2 gets note 64, velocity 100, from tick 480 for 480 ticks.
    const QByteArray input = QByteArray::fromHex("4d546864 00000006 0000 0001 00f0"
                                                 "4d54726b 0000000e 8360 904064 8360 804000 00ff2f00");
    QFile file(Path("in.mid"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(input);
    file.close();
    ASSERT_EQ(Run({QStringLiteral("record"), Path("song.kvp"), QStringLiteral("--arm"), QStringLiteral("Track 2"),
                   QStringLiteral("--input"), Path("in.mid"), QStringLiteral("--from"), QStringLiteral("0"),
                   QStringLiteral("--to"), QStringLiteral("3840"), QStringLiteral("-o"), Path("take.kvp")})
                  .Code,
              0);
    const Result made = Run({QStringLiteral("db"), QStringLiteral("theme"), Path("take.kvp"), QStringLiteral("--from"),
                             QStringLiteral("240"), QStringLiteral("--to"), QStringLiteral("960"),
                             QStringLiteral("--tracks"), QStringLiteral("1,3")});
    ASSERT_EQ(made.Code, 0) << qPrintable(made.Errors);
    const int id = made.Out.trimmed().toInt();
    EXPECT_GT(id, 0) << qPrintable(made.Out);
    // 500, 0, the new composition's key signature 0 and base duration 120,
    // two tracks: Track 2 (position 1) with its note 240 ticks into the
    // range, 480 long, note 64, velocity 100, articulation 100 (a recorded
    // note sounds whole); Track 4 with none.
    EXPECT_EQ(Sql(QStringLiteral("SELECT hex(ThemeData) FROM tblThemes WHERE ID = ?"), {id}).toString(),
              QStringLiteral("F4010000" "00000000" "00000000" "78000000" "02000000"
                             "01000000" "F0000000" "E0010000" "01406464"
                             "00000000"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT Name FROM tblThemes WHERE ID = ?"), {id}).toString(),
              QStringLiteral("New Theme"));
    const Result listed = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblThemes")});
    EXPECT_TRUE(listed.Out.contains(QStringLiteral("tracks 2\t[240+480:1:64:100:"))) << qPrintable(listed.Out);

    const Result wrong = Run({QStringLiteral("db"), QStringLiteral("theme"), Path("take.kvp"), QStringLiteral("--from"),
                              QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("960"),
                              QStringLiteral("--tracks"), QStringLiteral("8")});
    EXPECT_EQ(wrong.Code, 1);
    EXPECT_TRUE(wrong.Errors.contains(QStringLiteral("position 8"))) << qPrintable(wrong.Errors);
}

TEST_F(KvtoolTest, DbProgressionStoresTheChordsForTheObjectAndListsThem)
{
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    const Result saved = Run({QStringLiteral("db"), QStringLiteral("progression"), Path("song.kvp"),
                              QStringLiteral("Track 3"), QStringLiteral("--chords"),
                              QStringLiteral("0,960,1,-1,-1,0,-1,C maj;960,960,1,-1,-1,7,-1,G, the dominant")});
    ASSERT_EQ(saved.Code, 0) << qPrintable(saved.Errors);
    const int id = saved.Out.trimmed().toInt();
    EXPECT_EQ(Sql(QStringLiteral("SELECT Name FROM tblProgressions WHERE ID = ?"), {id}).toString(),
              QStringLiteral("Track 3"));
    const QByteArray data = Sql(QStringLiteral("SELECT Data FROM tblProgressions WHERE ID = ?"), {id}).toByteArray();
    // 500, 2 chords; the first: 0, 960, chord 1, scale -1, -1, root 0, -1, L 6, "C maj", 0.
    EXPECT_TRUE(data.startsWith(QByteArray::fromHex("f4010000 02000000 00000000 c0030000 01000000 ffffffff"
                                                    "ffff 0000 ffff 06000000 43206d616a00")))
        << data.toHex().constData();
    const Result listed = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblProgressions")});
    ASSERT_EQ(listed.Code, 0) << qPrintable(listed.Errors);
    EXPECT_TRUE(listed.Out.contains(QStringLiteral("\tTrack 3\t") )) << qPrintable(listed.Out);
    EXPECT_TRUE(listed.Out.contains(QStringLiteral("0,960,1,-1,-1,0,-1,C maj;960,960,1,-1,-1,7,-1,G, the dominant\n")))
        << qPrintable(listed.Out);

    const Result none = Run({QStringLiteral("db"), QStringLiteral("progression"), Path("song.kvp"),
                             QStringLiteral("Track 3")});
    ASSERT_EQ(none.Code, 0) << qPrintable(none.Errors);
    EXPECT_EQ(Sql(QStringLiteral("SELECT hex(Data) FROM tblProgressions WHERE ID = ?"), {none.Out.trimmed().toInt()})
                  .toString(),
              QStringLiteral("F401000000000000"));
    const Result bad = Run({QStringLiteral("db"), QStringLiteral("progression"), Path("song.kvp"),
                            QStringLiteral("Track 3"), QStringLiteral("--chords"), QStringLiteral("0,960,x")});
    EXPECT_EQ(bad.Code, 1);
    EXPECT_TRUE(bad.Errors.contains(QStringLiteral("0,960,x"))) << qPrintable(bad.Errors);
}

TEST_F(KvtoolTest, DbListDecodesCadencesAndGroupsAndNamesDamage)
{
    // The first run makes the database with its empty tables.
    const Result empty = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblCadences")});
    ASSERT_EQ(empty.Code, 0) << qPrintable(empty.Errors);
    EXPECT_TRUE(empty.Out.isEmpty());
    bool inserted = false;
    Sql(QStringLiteral("INSERT INTO tblCadences (ID, Name, CadenceData) VALUES (?, ?, ?), (?, ?, ?)"),
        {1, QStringLiteral("Plain"), QByteArray::fromHex("f5010200 91000000 01000000 80000000 04000000"), 2,
         QStringLiteral("Cut"), QByteArray::fromHex("f5010200 91000000")},
        &inserted);
    ASSERT_TRUE(inserted);
    Sql(QStringLiteral("INSERT INTO tblGroups (ID, Name, Length, GroupData) VALUES (?, ?, ?, ?)"),
        {1, QStringLiteral("Steps"), 2,
         QByteArray::fromHex("02000000 04000000 01000000 000800c2 020840c0")},
        &inserted);
    ASSERT_TRUE(inserted);
    const Result cadences = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblCadences")});
    ASSERT_EQ(cadences.Code, 0) << qPrintable(cadences.Errors);
    EXPECT_EQ(cadences.Out, QStringLiteral("2\tCut\tdamaged: 8 bytes\n1\tPlain\t00000091/1 00000080/4\n"));
    const Result groups = Run({QStringLiteral("db"), QStringLiteral("list"), QStringLiteral("tblGroups")});
    ASSERT_EQ(groups.Code, 0) << qPrintable(groups.Errors);
    // Two notes: the first one step at level 1, the next a step down by 2.
    EXPECT_EQ(groups.Out, QStringLiteral("1\tSteps\tL 2 R 4\twords c2000800 c0400802\tlevels 1 3\n"));
}

// A save killed as it puts its new file in place (the system stops kvtool
// at its first rename, through strace) leaves the old file whole, and what
// it wrote under its temporary name beside it; the next save of that name
// removes that. For a project saved over itself, a MIDI file and a score
// with its orchestra.
TEST_F(KvtoolTest, ASaveKilledAsItPutsItsFileInPlaceLeavesTheOldOneAndTheNextSaveRemovesWhatItLeft)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "no strace to stop the tool at its rename";
    {
        QProcess probe;
        probe.start(strace, {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("true")});
        if (!probe.waitForFinished() || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            GTEST_SKIP() << "strace cannot trace here";
    }
    ASSERT_EQ(Run({QStringLiteral("new"), Path("song.kvp")}).Code, 0);
    const auto files = [this] {
        QMap<QString, QByteArray> bytes;
        for (const QString& name : QDir(Work.path()).entryList(QDir::Files | QDir::Hidden))
            bytes[name] = Bytes(Work.filePath(name));
        return bytes;
    };
    const auto leftovers = [this] {
        return QDir(Work.path()).entryList({QStringLiteral("*.kvsave-*")}, QDir::Files | QDir::Hidden);
    };
    for (const char* out : {"song.kvp", "song.mid", "song.sco"}) {
        SCOPED_TRACE(out);
        const QStringList convert{QStringLiteral("convert"), Path("song.kvp"), Path(out)};
        ASSERT_EQ(Run(convert).Code, 0);
        const QMap<QString, QByteArray> before = files();
        QProcess killed;
        StartProcess(killed, strace,
                     QStringList{QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                 QStringLiteral("-e"), QStringLiteral("trace=rename"), QStringLiteral("-e"),
                                 QStringLiteral("inject=rename:signal=KILL"), KvtoolPath()} +
                         convert,
                     ToolEnvironment(Work.path()), Work.path());
        EXPECT_EQ(FinishProcess(killed).Code, -1) << "killed";
        const QStringList left = leftovers();
        ASSERT_EQ(left.size(), 1) << qPrintable(left.join(QStringLiteral(", ")));
        QMap<QString, QByteArray> after = files();
        after.remove(left[0]);
        EXPECT_TRUE(after == before) << "the old files stay whole";

        const Result again = Run(convert);
        EXPECT_EQ(again.Code, 0) << qPrintable(again.Errors);
        EXPECT_TRUE(leftovers().isEmpty()) << qPrintable(leftovers().join(QStringLiteral(", ")));
    }
}

}  // namespace
