// kvtool's Csound scores played as a peer plays them: the score's tempo
// statement read with csound's rule starts every note at the same second as
// the MIDI export of the same composition, for the shipped samples whose
// tempo changes (sections, a tempo track); every instrument a score plays is
// defined in its orchestra, also for an imported MIDI file that changes no
// program; and csound itself performs them without an error. Without csound
// the performing part is skipped.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <vector>

#include "csoundtempo.h"
#include "kvtestpaths.h"
#include "toolprocess.h"

namespace {

using Result = ProcessResult;

// A note's start in seconds and its MIDI pitch.
struct Onset {
    double Seconds;
    int Pitch;
    bool operator<(const Onset& o) const { return Seconds != o.Seconds ? Seconds < o.Seconds : Pitch < o.Pitch; }
};

// The score's tempo pairs and its notes (p2 in beats, p5 as octave.class).
struct Score {
    std::vector<CsoundTempoPair> Tempo;
    std::vector<Onset> Notes;
    QSet<int> Instruments;  // the numbers its notes play
    QString Error;
};

Score ReadScore(const QByteArray& text)
{
    Score score;
    score.Tempo = CsoundTempoPairs(text);
    if (score.Tempo.empty())
        score.Error = QStringLiteral("a damaged tempo statement");
    for (const QByteArray& raw : text.split('\n')) {
        const QList<QByteArray> fields = raw.simplified().split(' ');
        if (!fields[0].startsWith('i'))
            continue;
        if (fields.size() < 5) {
            score.Error = QStringLiteral("short note line: ") + QString::fromLatin1(raw);
            return score;
        }
        score.Instruments.insert(fields[0].mid(1).toInt());
        const QList<QByteArray> pitch = fields[4].split('.');
        score.Notes.push_back({CsoundSecondsAtBeat(score.Tempo, fields[1].toDouble()),
                               (pitch.value(0).toInt() - 3) * 12 + pitch.value(1).toInt()});
    }
    std::sort(score.Notes.begin(), score.Notes.end());
    return score;
}

// The notes of a standard MIDI file in seconds, through its tempo map as a
// player reads it (120 a minute until the first tempo record; at one tick
// the records of later tracks come later). Error says what is damaged.
struct MidiNotes {
    std::vector<Onset> Notes;
    QString Error;
};

MidiNotes ReadMidiNotes(const QByteArray& file)
{
    MidiNotes out;
    auto u16 = [&](int at) { return (uint8_t(file[at]) << 8) | uint8_t(file[at + 1]); };
    auto u32 = [&](int at) { return (uint32_t(u16(at)) << 16) | uint32_t(u16(at + 2)); };
    if (file.size() < 14 || !file.startsWith("MThd") || (u16(12) & 0x8000)) {
        out.Error = QStringLiteral("not a MIDI file with ticks per quarter note");
        return out;
    }
    const double division = u16(12);
    std::multimap<long, double> tempi;  // tick -> microseconds per quarter note
    std::vector<std::pair<long, int>> starts;
    int at = 8 + int(u32(4));
    while (at + 8 <= file.size()) {
        const int length = int(u32(at + 4));
        const int end = at + 8 + length;
        if (file.mid(at, 4) != "MTrk" || end > file.size()) {
            out.Error = QStringLiteral("damaged track chunk");
            return out;
        }
        int p = at + 8;
        long tick = 0;
        uint8_t status = 0;
        auto number = [&] {
            long value = 0;
            while (p < end) {
                const uint8_t byte = uint8_t(file[p++]);
                value = (value << 7) | (byte & 0x7F);
                if (!(byte & 0x80))
                    break;
            }
            return value;
        };
        while (p < end) {
            tick += number();
            if (uint8_t(file[p]) & 0x80)
                status = uint8_t(file[p++]);
            if (status == 0xFF) {
                const uint8_t type = uint8_t(file[p++]);
                const long size = number();
                if (type == 0x51 && size == 3)
                    tempi.emplace(tick, double((uint8_t(file[p]) << 16) | (uint8_t(file[p + 1]) << 8) |
                                               uint8_t(file[p + 2])));
                p += int(size);
            } else if (status == 0xF0 || status == 0xF7) {
                p += int(number());
            } else {
                const int kind = status & 0xF0;
                const int data = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
                if (kind == 0x90 && uint8_t(file[p + 1]) > 0)
                    starts.emplace_back(tick, uint8_t(file[p]));
                p += data;
            }
        }
        at = end;
    }
    auto seconds = [&](long tick) {
        double total = 0, micro = 500000;
        long last = 0;
        for (const auto& [time, value] : tempi) {
            if (time >= tick)
                break;
            total += (time - last) * micro / division / 1e6;
            last = time;
            micro = value;
        }
        // A record at the very tick of the note already holds for it (its
        // length is 0 either way).
        return total + (tick - last) * micro / division / 1e6;
    };
    for (const auto& [tick, pitch] : starts)
        out.Notes.push_back({seconds(tick), pitch});
    std::sort(out.Notes.begin(), out.Notes.end());
    return out;
}

class KvtoolCsound : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        ASSERT_TRUE(MakeToolFolders(Work.path()));
        Environment = ToolEnvironment(Work.path());
    }
    QString Path(const QString& name) const { return Work.filePath(name); }
    Result Tool(const QStringList& arguments) { return RunProcess(KvtoolPath(), arguments, Environment, Work.path()); }
    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The numbers of the instruments the orchestra defines.
    static QSet<int> Defined(const QByteArray& orchestra)
    {
        QSet<int> numbers;
        const QRegularExpression instr(QStringLiteral("^\\s*instr\\s+(\\d+)"), QRegularExpression::MultilineOption);
        for (auto it = instr.globalMatch(QString::fromLatin1(orchestra)); it.hasNext();)
            numbers.insert(it.next().captured(1).toInt());
        return numbers;
    }
    // csound performs the score without writing sound; false when it is
    // missing. What it said comes back.
    bool Perform(const QString& base, Result& performed)
    {
        const QString csound = QStandardPaths::findExecutable(QStringLiteral("csound"));
        if (csound.isEmpty())
            return false;
        performed = RunProcess(csound, {QStringLiteral("-d"), QStringLiteral("-n"), base + QStringLiteral(".orc"),
                                        base + QStringLiteral(".sco")},
                               Environment, Work.path());
        return true;
    }
    static void ExpectCleanPerformance(const Result& performed, const char* name)
    {
        EXPECT_EQ(performed.Code, 0) << name << ": " << qPrintable(performed.Errors);
        EXPECT_FALSE(performed.Errors.contains(QLatin1String("undefined"))) << name << ": "
                                                                             << qPrintable(performed.Errors);
        EXPECT_TRUE(performed.Errors.contains(QLatin1String("0 errors in performance")))
            << name << ": " << qPrintable(performed.Errors);
    }

    QTemporaryDir Work;
    QProcessEnvironment Environment;
};

// The samples whose tempo changes: four sections at 90, 110, 130 and 100 a
// minute, and a tempo track with an accelerando and a ritardando. Composed
// with a seed, each is exported as a MIDI file and as a score; the notes
// start at the same seconds in both.
TEST_F(KvtoolCsound, SampleScoresStartEveryNoteAtTheSecondOfTheMidiExport)
{
    const char* const samples[] = {
        "Composition - sections that change key, tempo and pace.kvp",
        "Tempo Track - an accelerando and a ritardando.kvp",
    };
    bool performedAny = false;
    for (const char* sample : samples) {
        SCOPED_TRACE(sample);
        const QString source = QStringLiteral(KV_BIN_DIR "/Sample Projects/") + QString::fromUtf8(sample);
        ASSERT_TRUE(QFile::exists(source));
        const Result composed = Tool({QStringLiteral("compose"), source, QStringLiteral("--from"), QStringLiteral("0"),
                                      QStringLiteral("--to"), QStringLiteral("19200"), QStringLiteral("--seed"),
                                      QStringLiteral("5"), QStringLiteral("-o"), Path(QStringLiteral("song.kvp"))});
        ASSERT_EQ(composed.Code, 0) << qPrintable(composed.Errors);
        for (const char* target : {"song.mid", "song.sco"}) {
            const Result converted =
                Tool({QStringLiteral("convert"), Path(QStringLiteral("song.kvp")), Path(QString::fromLatin1(target))});
            ASSERT_EQ(converted.Code, 0) << target << ": " << qPrintable(converted.Errors);
        }
        const MidiNotes midi = ReadMidiNotes(Bytes(Path(QStringLiteral("song.mid"))));
        ASSERT_TRUE(midi.Error.isEmpty()) << qPrintable(midi.Error);
        const QByteArray scoreText = Bytes(Path(QStringLiteral("song.sco")));
        const Score score = ReadScore(scoreText);
        ASSERT_TRUE(score.Error.isEmpty()) << qPrintable(score.Error);
        ASSERT_GT(midi.Notes.size(), 20u);
        // The tempo changes: more than the one pair of a steady tempo.
        EXPECT_GT(score.Tempo.size(), 2u);
        ASSERT_EQ(score.Notes.size(), midi.Notes.size());
        for (size_t i = 0; i < midi.Notes.size(); ++i) {
            EXPECT_NEAR(score.Notes[i].Seconds, midi.Notes[i].Seconds, 0.001) << "note " << i;
            EXPECT_EQ(score.Notes[i].Pitch, midi.Notes[i].Pitch) << "note " << i;
        }
        EXPECT_TRUE(Defined(Bytes(Path(QStringLiteral("song.orc")))).contains(score.Instruments));

        Result performed;
        if (!Perform(Path(QStringLiteral("song")), performed))
            continue;
        performedAny = true;
        ExpectCleanPerformance(performed, sample);
        // csound's own clock at the end of the score reaches the last
        // note's start in the MIDI file's seconds.
        const QRegularExpression clock(QStringLiteral("T\\s*([0-9.]+)\\s+TT\\s*([0-9.]+)"));
        double last = -1;
        for (auto it = clock.globalMatch(performed.Errors); it.hasNext();)
            last = std::max(last, it.next().captured(2).toDouble());
        EXPECT_GE(last, midi.Notes.back().Seconds - 0.01) << qPrintable(performed.Errors.right(2000));
    }
    if (!performedAny)
        GTEST_SKIP() << "csound is missing: the scores were compared, not performed";
}

// A MIDI file that changes no program imports its tracks without one; their
// score lines still play instruments that the orchestra defines (the first
// program's voice, the percussive one on the tenth channel), and csound
// performs every note.
TEST_F(KvtoolCsound, AnImportedFileWithoutProgramChangesPlaysOnDefinedInstruments)
{
    // Type 1, 240 ticks to the quarter note: a tempo track at 120, two notes
    // on the first channel, two on the tenth; no program change anywhere.
    const QByteArray file = QByteArray::fromHex(
        "4D546864 00000006 0001 0003 00F0"
        "4D54726B 0000000B 00FF5103 07A120 00FF2F00"
        "4D54726B 00000016 00903C64 8360803C40 00904064 8360804040 00FF2F00"
        "4D54726B 00000016 00992464 8170892440 00992664 8170892640 00FF2F00");
    QFile in(Path(QStringLiteral("in.mid")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(file);
    in.close();
    const Result converted =
        Tool({QStringLiteral("convert"), Path(QStringLiteral("in.mid")), Path(QStringLiteral("song.sco"))});
    ASSERT_EQ(converted.Code, 0) << qPrintable(converted.Errors);
    // The tool says that it wrote the orchestra too.
    EXPECT_TRUE(converted.Out.contains(Path(QStringLiteral("song.orc")))) << qPrintable(converted.Out);
    // An extension typed in capitals picks the same writer, which names its
    // files in lower case: the tool says which it wrote.
    const Result capitals =
        Tool({QStringLiteral("convert"), Path(QStringLiteral("in.mid")), Path(QStringLiteral("LOUD.SCO"))});
    EXPECT_EQ(capitals.Code, 0) << qPrintable(capitals.Errors);
    for (const char* written : {"LOUD.sco", "LOUD.orc"}) {
        EXPECT_TRUE(QFileInfo::exists(Path(QLatin1String(written)))) << written;
        EXPECT_TRUE(capitals.Out.contains(Path(QLatin1String(written)))) << qPrintable(capitals.Out);
    }

    const Score score = ReadScore(Bytes(Path(QStringLiteral("song.sco"))));
    ASSERT_TRUE(score.Error.isEmpty()) << qPrintable(score.Error);
    ASSERT_EQ(score.Notes.size(), 4u);
    EXPECT_FALSE(score.Instruments.isEmpty());
    const QSet<int> defined = Defined(Bytes(Path(QStringLiteral("song.orc"))));
    EXPECT_TRUE(defined.contains(score.Instruments)) << "played " << score.Instruments.size() << ", defined "
                                                      << defined.size();

    Result performed;
    if (!Perform(Path(QStringLiteral("song")), performed))
        GTEST_SKIP() << "csound is missing";
    ExpectCleanPerformance(performed, "imported file");
}

}  // namespace
