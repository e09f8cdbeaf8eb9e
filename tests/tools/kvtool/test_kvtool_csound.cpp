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

#include "csoundprobe.h"
#include "csoundtempo.h"
#include "kvtestpaths.h"
#include "toolfixture.h"
#include "toolprocess.h"

namespace {

using Result = ProcessResult;

// A note's start in seconds and its MIDI pitch (and, from a MIDI file, the
// second of its Note Off).
struct Onset {
    double Seconds;
    int Pitch;
    double End = 0;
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
    std::vector<long> ends;  // per start, the tick of its Note Off
    std::map<int, std::vector<size_t>> open;  // channel and pitch -> starts not yet ended, oldest first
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
                const int key = (status & 0x0F) << 8 | uint8_t(file[p]);
                if (kind == 0x90 && uint8_t(file[p + 1]) > 0) {
                    open[key].push_back(starts.size());
                    starts.emplace_back(tick, uint8_t(file[p]));
                    ends.push_back(tick);
                } else if ((kind == 0x80 || kind == 0x90) && !open[key].empty()) {
                    ends[open[key].front()] = tick;
                    open[key].erase(open[key].begin());
                }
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
    for (size_t i = 0; i < starts.size(); ++i)
        out.Notes.push_back({seconds(starts[i].first), starts[i].second, seconds(ends[i])});
    std::sort(out.Notes.begin(), out.Notes.end());
    return out;
}

class KvtoolCsound : public KvtoolWork {
protected:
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

QByteArray ByteList(std::initializer_list<unsigned> values)
{
    QByteArray bytes;
    for (unsigned v : values)
        bytes += char(v & 255);
    return bytes;
}

// A MIDI file's bytes: 240 ticks to the quarter note, each track's events
// given as (delta, bytes).
QByteArray MidiFileOf(const std::vector<std::vector<std::pair<int, QByteArray>>>& tracks)
{
    auto u32 = [](uint32_t v) { return ByteList({v >> 24, v >> 16, v >> 8, v}); };
    const auto count = unsigned(tracks.size());
    QByteArray file = "MThd" + u32(6) + ByteList({0, 1, count >> 8, count, 0, 240});
    for (const auto& events : tracks) {
        QByteArray body;
        for (const auto& [delta, bytes] : events) {
            QByteArray number(1, char(delta & 0x7F));
            for (int rest = delta >> 7; rest > 0; rest >>= 7)
                number.prepend(char(0x80 | (rest & 0x7F)));
            body += number + bytes;
        }
        body += QByteArray::fromHex("00FF2F00");
        file += "MTrk" + u32(uint32_t(body.size())) + body;
    }
    return file;
}

// However many times the tempo changes, csound itself starts and ends every
// note of the score within 1 ms of the MIDI file's second, and performs the score
// on its orchestra without an error: the shipped Tempo Track sample composed
// far past the 499 steps one tempo statement holds (715 changes at 100
// measures, 3,565 at 500), and an imported file of 600 tempo changes.
TEST_F(KvtoolCsound, EveryNotePlaysAtTheMidiSecondAtAnyNumberOfTempoChanges)
{
    // 600 changes, one every 24 ticks, between 60 and 180 a minute; a note
    // every 48 ticks, on and between the changes.
    std::vector<std::pair<int, QByteArray>> tempi, notes;
    for (int k = 0; k < 600; ++k) {
        const uint32_t m = 60000000 / (60 + (k * 7) % 121);
        tempi.emplace_back(k ? 24 : 0, ByteList({0xFF, 0x51, 3, m >> 16, m >> 8, m}));
    }
    for (int k = 0; k < 300; ++k) {
        const unsigned pitch = 40 + k % 40;
        notes.emplace_back(k ? 8 : 0, ByteList({0x90, pitch, 100}));
        notes.emplace_back(40, ByteList({0x80, pitch, 64}));
    }
    QFile changes(Path(QStringLiteral("changes.mid")));
    ASSERT_TRUE(changes.open(QIODevice::WriteOnly));
    changes.write(MidiFileOf({tempi, notes}));
    changes.close();

    struct Case {
        const char* name;
        int measures;  // the Tempo Track sample composed to this length; 0: the file of 600 changes
    };
    const Case cases[] = {{"Tempo Track sample, 100 measures", 100},
                          {"Tempo Track sample, 500 measures", 500},
                          {"a file of 600 tempo changes", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString source = Path(QStringLiteral("changes.mid"));
        if (c.measures) {
            const Result composed = Tool(
                {QStringLiteral("compose"),
                 QStringLiteral(KV_BIN_DIR "/Sample Projects/Tempo Track - an accelerando and a ritardando.kvp"),
                 QStringLiteral("--from"), QStringLiteral("0"), QStringLiteral("--to"),
                 QString::number(c.measures * 960), QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("-o"),
                 Path(QStringLiteral("song.kvp"))});
            ASSERT_EQ(composed.Code, 0) << qPrintable(composed.Errors);
            source = Path(QStringLiteral("song.kvp"));
        }
        for (const char* target : {"song.mid", "song.sco"}) {
            const Result converted = Tool({QStringLiteral("convert"), source, Path(QString::fromLatin1(target))});
            ASSERT_EQ(converted.Code, 0) << target << ": " << qPrintable(converted.Errors);
        }
        // The file read, or the one the composition exports.
        const MidiNotes midi = ReadMidiNotes(Bytes(c.measures ? Path(QStringLiteral("song.mid")) : source));
        ASSERT_TRUE(midi.Error.isEmpty()) << qPrintable(midi.Error);
        ASSERT_GE(midi.Notes.size(), 300u);
        // Past what one tempo statement holds.
        EXPECT_TRUE(Bytes(Path(QStringLiteral("song.sco"))).contains("\nt\t0\t60\n"));

        const CsoundStarts played = CsoundNoteStarts(Path(QStringLiteral("song.sco")));
        if (!played.Ran)
            GTEST_SKIP() << "csound is missing";
        EXPECT_EQ(played.ExitCode, 0) << qPrintable(played.Messages.right(2000));
        ASSERT_EQ(played.Notes.size(), midi.Notes.size());
        int late = 0, endsOff = 0;
        double worst = 0, worstEnd = 0;
        for (size_t i = 0; i < midi.Notes.size(); ++i) {
            const double off = std::abs(played.Notes[i].Seconds - midi.Notes[i].Seconds);
            worst = std::max(worst, off);
            late += off > 0.001;
            // Each note ends at its Note Off's second too.
            const double endOff = std::abs(played.Notes[i].End - midi.Notes[i].End);
            worstEnd = std::max(worstEnd, endOff);
            endsOff += endOff > 0.001;
            EXPECT_EQ(played.Notes[i].Pitch, midi.Notes[i].Pitch) << "note " << i;
        }
        EXPECT_EQ(late, 0) << "worst " << worst * 1000 << " ms";
        EXPECT_EQ(endsOff, 0) << "worst end " << worstEnd * 1000 << " ms";
        Result performed;
        ASSERT_TRUE(Perform(Path(QStringLiteral("song")), performed));
        ExpectCleanPerformance(performed, c.name);
    }
}

// The shipped Percussion Pattern's drum track is on channel 10 with a
// program change (the first program): its voice in the orchestra is the
// percussive patch text, as fluidsynth and the program play drums there,
// while the bass keeps its own program's voice.
TEST_F(KvtoolCsound, TheDrumTrackOfThePercussionSamplePlaysThePercussiveVoice)
{
    const Result composed = Tool(
        {QStringLiteral("compose"),
         QStringLiteral(KV_BIN_DIR "/Sample Projects/Percussion Pattern - a rock beat on channel 10.kvp"),
         QStringLiteral("--from"), QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("3840"),
         QStringLiteral("--seed"), QStringLiteral("5"), QStringLiteral("-o"), Path(QStringLiteral("song.kvp"))});
    ASSERT_EQ(composed.Code, 0) << qPrintable(composed.Errors);
    const Result converted =
        Tool({QStringLiteral("convert"), Path(QStringLiteral("song.kvp")), Path(QStringLiteral("song.sco"))});
    ASSERT_EQ(converted.Code, 0) << qPrintable(converted.Errors);
    const QString orchestra = QString::fromLatin1(Bytes(Path(QStringLiteral("song.orc"))));
    const QByteArray score = Bytes(Path(QStringLiteral("song.sco")));

    // The lines of the orchestra's instrument block whose name starts with
    // the channel, up to its "endin".
    auto block = [&](const char* channel) {
        const int start = int(orchestra.indexOf(QStringLiteral("\t;%1 :").arg(QLatin1String(channel))));
        const int end = int(orchestra.indexOf(QStringLiteral("\n\tendin"), start));
        const int body = int(orchestra.indexOf(QLatin1Char('\n'), start));
        return start < 0 || end < 0 || body < 0 ? QString() : orchestra.mid(body, end - body);
    };
    // A patch text's voice as a pattern, any table number where it names
    // its tables ("F?1"), and its first table.
    auto patch = [](int number, QString& table) {
        QFile file(QStringLiteral(KV_BIN_DIR "/IODevices/MidiCSIns/patch%1.txt").arg(number));
        if (!file.open(QIODevice::ReadOnly))
            return QRegularExpression();
        const QString text = QString::fromLatin1(file.readAll());
        table = text.section(QStringLiteral("F?1 "), 1).section(QLatin1Char('\n'), 0, 0);
        QString body = text.section(QStringLiteral("INSTR?\n"), 1).section(QStringLiteral("\nENDIN"), 0, 0);
        QStringList pieces = body.split(QRegularExpression(QStringLiteral("F\\?\\d")));
        for (QString& piece : pieces)
            piece = QRegularExpression::escape(piece);
        return QRegularExpression(QStringLiteral("^\\n") + pieces.join(QStringLiteral("\\d+")) + QStringLiteral("$"));
    };
    struct Case {
        const char* channel;
        int patch;
    };
    for (const Case& c : {Case{"10", 112}, Case{"2", 33}}) {
        QString table;
        const QRegularExpression voice = patch(c.patch, table);
        ASSERT_TRUE(voice.isValid() && !table.isEmpty()) << c.patch;
        EXPECT_TRUE(voice.match(block(c.channel)).hasMatch()) << "channel " << c.channel << ":"
                                                              << qPrintable(block(c.channel));
        EXPECT_TRUE(score.contains("\t" + table.toLatin1() + "\n")) << "channel " << c.channel;
    }
    // The first program's piano is nowhere.
    QString piano;
    patch(0, piano);
    EXPECT_FALSE(score.contains("\t" + piano.toLatin1() + "\n"));
    EXPECT_FALSE(CsoundScoreInstruments(score).isEmpty());
    Result performed;
    if (!Perform(Path(QStringLiteral("song")), performed))
        GTEST_SKIP() << "csound is missing";
    ExpectCleanPerformance(performed, "Percussion Pattern");
}

// A kill of kvtool at the second of the two renames that put a score and
// its orchestra in place (strace stops the process there, the rename never
// made): the orchestra is the new one, the score the old one, and csound
// plays the pair left, the new orchestra defining every instrument the old
// score plays.
TEST_F(KvtoolCsound, AKillBetweenPuttingTheTwoFilesInPlaceLeavesAPairThatPlays)
{
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is missing";
    // The old pair: one track of two notes.
    QFile in(Path(QStringLiteral("in.mid")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(MidiFileOf({{{0, ByteList({0x90, 60, 100})}, {240, ByteList({0x80, 60, 64})}}}));
    in.close();
    ASSERT_EQ(Tool({QStringLiteral("convert"), Path(QStringLiteral("in.mid")), Path(QStringLiteral("song.sco"))}).Code,
              0);
    const QByteArray oldScore = Bytes(Path(QStringLiteral("song.sco")));
    const QByteArray oldOrchestra = Bytes(Path(QStringLiteral("song.orc")));
    // The new one: the drums and the bass of the Percussion Pattern.
    const Result composed = Tool(
        {QStringLiteral("compose"),
         QStringLiteral(KV_BIN_DIR "/Sample Projects/Percussion Pattern - a rock beat on channel 10.kvp"),
         QStringLiteral("--from"), QStringLiteral("0"), QStringLiteral("--to"), QStringLiteral("3840"),
         QStringLiteral("-o"), Path(QStringLiteral("new.kvp"))});
    ASSERT_EQ(composed.Code, 0) << qPrintable(composed.Errors);

    const QString renames = QStringLiteral("rename,renameat,renameat2");
    const Result killed = RunProcess(strace,
                                     {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                                      QStringLiteral("/dev/null"), QStringLiteral("-e"), QStringLiteral("trace=") + renames,
                                      QStringLiteral("-e"),
                                      QStringLiteral("inject=") + renames + QStringLiteral(":error=EIO:signal=SIGKILL:when=2"),
                                      KvtoolPath(), QStringLiteral("convert"), Path(QStringLiteral("new.kvp")),
                                      Path(QStringLiteral("song.sco"))},
                                     Environment, Work.path());
    if (killed.Errors.contains(QLatin1String("ptrace")))
        GTEST_SKIP() << "strace cannot trace here: " << qPrintable(killed.Errors);
    ASSERT_NE(killed.Code, 0) << "kvtool was not stopped: " << qPrintable(killed.Out);
    EXPECT_EQ(Bytes(Path(QStringLiteral("song.sco"))), oldScore);
    const QByteArray newOrchestra = Bytes(Path(QStringLiteral("song.orc")));
    EXPECT_NE(newOrchestra, oldOrchestra);
    EXPECT_TRUE(Defined(newOrchestra).contains(CsoundScoreInstruments(oldScore)));

    Result performed;
    if (!Perform(Path(QStringLiteral("song")), performed))
        GTEST_SKIP() << "csound is missing";
    ExpectCleanPerformance(performed, "the pair left");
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
    // files as typed, the orchestra's extension in the score's case: the
    // tool says which it wrote.
    const Result capitals =
        Tool({QStringLiteral("convert"), Path(QStringLiteral("in.mid")), Path(QStringLiteral("LOUD.SCO"))});
    EXPECT_EQ(capitals.Code, 0) << qPrintable(capitals.Errors);
    for (const char* written : {"LOUD.SCO", "LOUD.ORC"}) {
        EXPECT_TRUE(QFileInfo::exists(Path(QLatin1String(written)))) << written;
        EXPECT_TRUE(capitals.Out.contains(Path(QLatin1String(written)))) << qPrintable(capitals.Out);
    }
    for (const char* other : {"LOUD.sco", "LOUD.orc"})
        EXPECT_FALSE(QFileInfo::exists(Path(QLatin1String(other)))) << other;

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
