// Csound export: the base name, the headers, the tempo statement, the
// numbering of tables and instruments over the tree, an instrument for every
// note, failures that leave the old files, and a score and orchestra that
// csound accepts and plays.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <memory>
#include <vector>

#include "csndfiler.h"
#include "csoundprobe.h"
#include "csoundtempo.h"
#include "filerworld.h"

namespace {

class CSoundFilerTest : public FilerTest {};

const char* const scoreHeader =
    ";\n"
    "; Csound score file written by Korvane 5\n"
    ";\tKorvane algorithmic composition: see its Help for contact details\n"
    ";____________________________________________________________________________";

const char* const orchestraHeader =
    ";\n"
    "; Csound orchestra file written by Korvane 5\n"
    ";\tKorvane algorithmic composition: see its Help for contact details\n"
    ";________________________________________________________________________________\n"
    ";\n"
    "sr\t=\t44100\n"
    "kr\t=\t4410\n"
    "ksmps\t=\t10\n"
    "nchnls\t=\t2\n"
    ";";

TEST_F(CSoundFilerTest, TheBaseNameIsThePathWithoutItsLastFourCharacters)
{
    const struct {
        const char* path;
        const char* base;
    } cases[] = {
        {"/music/song.sco", "/music/song"},
        {"C:\\music\\song.sco", "C:\\music\\song"},
        {"a.sco", "a"},
        {".sco", ""},
        {"abc", ""},
    };
    for (const auto& c : cases) {
        TCSoundFiler filer(Factory.get());
        filer.SetFileName(QString::fromLatin1(c.path));
        EXPECT_EQ(filer.GetBaseName(), QString::fromLatin1(c.base)) << c.path;
    }
}

// The score is written under the name as typed, and the orchestra beside it
// takes its extension in the score's case, letter by letter.
TEST_F(CSoundFilerTest, TheFilesAreNamedAsTypedTheOrchestraInTheScoresCase)
{
    const struct {
        const char* path;
        const char* score;
        const char* orchestra;
    } cases[] = {
        {"/music/song.sco", "/music/song.sco", "/music/song.orc"},
        {"/music/KEEP.SCO", "/music/KEEP.SCO", "/music/KEEP.ORC"},
        {"/music/Keep.Sco", "/music/Keep.Sco", "/music/Keep.Orc"},
        {"/music/keep.sCO", "/music/keep.sCO", "/music/keep.oRC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCSoundFiler::OutputFiles(QString::fromLatin1(c.path)),
                  (QStringList{QString::fromLatin1(c.score), QString::fromLatin1(c.orchestra)}))
            << c.path;
    EXPECT_TRUE(TCSoundFiler::OutputFiles(QStringLiteral(".SCO")).isEmpty());
}

TEST_F(CSoundFilerTest, HeadersHaveTheirRulesAndTheOrchestraItsSettings)
{
    // Each rule counts its underscores: 76 in the score, 80 in the orchestra.
    EXPECT_EQ(QByteArray(scoreHeader).count('_'), 76);
    EXPECT_EQ(QByteArray(orchestraHeader).count('_'), 80);
    const QString path = Path(QStringLiteral("empty.sco"));
    std::unique_ptr<TAbstrMusicObject> root(Node(kComp, QStringLiteral("Song")));
    Factory->Save(path, root.get());
    ASSERT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));
    EXPECT_EQ(ReadFile(path), QByteArray(scoreHeader) + "\nt\t0\t120\n; Song tables 1+0 instruments 1+0");
    EXPECT_EQ(ReadFile(Path(QStringLiteral("empty.orc"))), QByteArray(orchestraHeader));
}

// Score times are beats: the tempo statement plays them at the tempo map of
// the MIDI export of the same tree (120 before its first record), each
// change a step of two pairs at one beat, so that every note starts at the
// same second in both files.
TEST_F(CSoundFilerTest, TheTempoStatementFollowsTheMidiExportsTempoMap)
{
    struct Case {
        const char* name;
        const char* composition;  // its MIDI records, "time status data1 data2 data3"
        const char* tempoTrack;
        const char* statement;
    };
    // Microseconds per quarter note, high byte first: 100 a minute is 600000
    // (9 39 192), 150 is 400000 (6 26 128), 80 is 750000 (11 113 176), and
    // 90 is stored as 666666 (10 44 42), which is 90.00009.
    const Case cases[] = {
        {"no tempo record: the file's 120", "0 255 88 4 2", "", "\nt\t0\t120"},
        {"one tempo", "0 255 88 4 2;0 0 9 39 192", "", "\nt\t0\t100"},
        {"a change is a step at its beat", "0 0 9 39 192;960 0 6 26 128", "",
         "\nt\t0\t100\t4.000000\t100\t4.000000\t150"},
        {"120 until the first record", "480 0 11 113 176", "", "\nt\t0\t120\t2.000000\t120\t2.000000\t80"},
        {"the same tempo again is no step", "0 0 9 39 192;960 0 9 39 192", "", "\nt\t0\t100"},
        {"at one tick the last record holds", "0 0 9 39 192;120 0 6 26 128;120 0 11 113 176", "",
         "\nt\t0\t100\t0.500000\t100\t0.500000\t80"},
        {"a tempo track that holds tempi replaces the composition's", "0 0 9 39 192;480 0 11 113 176",
         "0 0 6 26 128;10 0 10 44 42", "\nt\t0\t150\t0.041667\t150\t0.041667\t90.00009"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TAbstrMusicObject> root(Node(kComp, QStringLiteral("Song")));
        TAbstrMusicObject* tempo = Node(kTempo, QStringLiteral("Tempo Track"), root.get());
        root->GetParameters()->SetAttributeValue(QStringLiteral("Events"), QString::fromLatin1(c.composition));
        tempo->GetParameters()->SetAttributeValue(QStringLiteral("Events"), QString::fromLatin1(c.tempoTrack));
        const QString path = Path(QStringLiteral("tempo.sco"));
        Factory->Save(path, root.get());
        ASSERT_TRUE(Sink.Messages.isEmpty()) << c.name << ": " << qPrintable(Sink.Messages.join(QLatin1Char('|')));
        EXPECT_EQ(ReadFile(path), QByteArray(scoreHeader) + c.statement +
                                      "\n; Song tables 1+0 instruments 1+0\n; Tempo Track tables 1+0 instruments 1+0")
            << c.name;
    }
}

// csound reads at most 1998 numbers in one statement (and stalls on a longer
// tempo statement), 499 steps of a tempo map: a map of more steps makes the
// score's times seconds under a steady 60 a minute, each worked out from the
// map. Either way every note starts at the MIDI file's second and ends at
// its Note Off's, which lies at a whole tick (130 ticks at articulation 75
// sound 97 ticks, not 97.5), as csound itself plays it.
TEST_F(CSoundFilerTest, EveryNoteKeepsItsSecondAtAnyNumberOfTempoChanges)
{
    struct Case {
        int changes;
        bool statement;  // the map fits one tempo statement
    };
    const Case cases[] = {{499, true}, {500, false}, {1200, false}};
    const int every = 24;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changes);
        // A change every 24 ticks between 60 and 180 a minute, no two in a
        // row the same.
        QStringList records;
        std::vector<double> microseconds;
        for (int k = 0; k < c.changes; ++k) {
            const int32_t m = 60000000 / (60 + (k * 7) % 121);
            records << QStringLiteral("%1 0 %2 %3 %4").arg(k * every).arg(m >> 16).arg((m >> 8) & 255).arg(m & 255);
            microseconds.push_back(m);
        }
        // The second of a tick, a fraction of one too, in the MIDI file.
        auto exact = [&](double tick) {
            double seconds = 0;
            for (int k = 0; k < c.changes; ++k) {
                const double from = k * every;
                const double to = k + 1 < c.changes ? std::min(tick, from + every) : tick;
                if (to > from)
                    seconds += (to - from) * microseconds[size_t(k)] / 240 / 1e6;
            }
            return seconds;
        };
        std::unique_ptr<TAbstrMusicObject> root(Node(kComp, QStringLiteral("Song")));
        root->GetParameters()->SetAttributeValue(QStringLiteral("Events"), records.join(QLatin1Char(';')));
        TAbstrMusicObject* track = Factory->CreateComponent(kTrack, root.get(), false);
        ASSERT_TRUE(track);
        // Notes across the whole map and past its end, at ticks on and off
        // its changes, some cut short by their articulation.
        const int last = (c.changes - 1) * every;
        std::vector<MidiNote> notes;
        for (int tick = 0; tick <= last + 960; tick += 101)
            notes.push_back({uint32_t(tick), 130, 0, uint8_t(40 + tick % 50), 100, uint8_t(tick % 3 ? 100 : 75)});
        TMidiNoteVector pointers;
        for (MidiNote& note : notes)
            pointers.push_back(&note);
        track->GetParameters()->MidiToData(pointers);
        // Where the MIDI file ends each note: its Note Off, at a whole tick.
        std::vector<double> offs;
        {
            MidiEvent* raw = nullptr;
            const int count = track->GetParameters()->DataToMidi(&raw, false);
            std::unique_ptr<MidiEvent[]> events(raw);
            std::vector<bool> used(size_t(std::max(count, 0)), false);
            for (const MidiNote& note : notes)
                for (int k = 0; k < count; ++k)
                    if (!used[size_t(k)] && (events[k].Status & 0xF0) == 0x80 && events[k].Data1 == note.Note &&
                        events[k].Time >= note.Time) {
                        used[size_t(k)] = true;
                        offs.push_back(events[k].Time);
                        break;
                    }
            ASSERT_EQ(offs.size(), notes.size());
        }
        const QString path = Path(QStringLiteral("dense.sco"));
        Factory->Save(path, root.get());
        ASSERT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));

        const QByteArray score = ReadFile(path);
        const std::vector<CsoundTempoPair> pairs = CsoundTempoPairs(score);
        ASSERT_FALSE(pairs.empty());
        EXPECT_LE(2 * pairs.size(), 1998u);
        EXPECT_EQ(pairs.size() > 1, c.statement);
        // The notes as written: start and length, read through the tempo.
        std::vector<std::pair<double, double>> written;
        for (const QByteArray& line : score.split('\n')) {
            if (!line.startsWith('i'))
                continue;
            const QList<QByteArray> fields = line.simplified().split(' ');
            ASSERT_EQ(fields.size(), 5) << line.constData();
            const double start = fields[1].toDouble(), length = fields[2].toDouble();
            written.emplace_back(CsoundSecondsAtBeat(pairs, start),
                                 CsoundSecondsAtBeat(pairs, start + length) - CsoundSecondsAtBeat(pairs, start));
        }
        ASSERT_EQ(written.size(), notes.size());
        for (size_t i = 0; i < notes.size(); ++i) {
            const double tick = notes[i].Time;
            EXPECT_NEAR(written[i].first, exact(tick), 0.001) << "tick " << tick;
            EXPECT_NEAR(written[i].second, exact(offs[i]) - exact(tick), 0.001) << "tick " << tick;
        }
        // Seconds keep the columns of the beats they replace.
        if (!c.statement) {
            EXPECT_TRUE(score.contains(
                "\ni1     \t" + QByteArray::number(exact(202), 'f', 6).leftJustified(16, ' ') + "\t" +
                QByteArray::number(exact(202 + 130) - exact(202), 'f', 6).leftJustified(16, ' ') +
                "\t100.000000      \t6.06"))
                << score.left(3000).constData();
        }

        // csound starts each note at that second, and plays the score on
        // its orchestra without an error.
        const CsoundStarts played = CsoundNoteStarts(path);
        if (!played.Ran)
            GTEST_SKIP() << "csound is missing";
        EXPECT_EQ(played.ExitCode, 0) << qPrintable(played.Messages.right(2000));
        ASSERT_EQ(played.Notes.size(), notes.size()) << qPrintable(played.Messages.right(2000));
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_NEAR(played.Notes[i].Seconds, exact(notes[i].Time), 0.001) << "tick " << notes[i].Time;
            EXPECT_NEAR(played.Notes[i].End, exact(offs[i]), 0.001) << "tick " << notes[i].Time;
        }
        int code = 0;
        QString errors;
        ASSERT_TRUE(RunProgram(QStandardPaths::findExecutable(QStringLiteral("csound")),
                               {QStringLiteral("-d"), QStringLiteral("-n"), Path(QStringLiteral("dense.orc")), path},
                               code, errors));
        EXPECT_EQ(code, 0) << qPrintable(errors.right(2000));
        EXPECT_TRUE(errors.contains(QLatin1String("0 errors in performance"))) << qPrintable(errors.right(2000));
    }
}

TEST_F(CSoundFilerTest, TablesAndInstrumentsAreNumberedOverTheWholeTree)
{
    std::unique_ptr<TAbstrMusicObject> root(Node(kComp, QStringLiteral("Song")));
    Node(kInstr, QStringLiteral("A"), root.get());
    TAbstrMusicObject* box = Node(kBox, QStringLiteral("Box"), root.get());
    Node(kLeaf, QStringLiteral("plain"), box);
    TAbstrMusicObject* b = Node(kInstr, QStringLiteral("B"), box);
    // B's instrument uses two tables and two instrument numbers.
    b->GetParameters()->GetInstrument()->SetAttributeValue(QStringLiteral("Tables"), 2);
    b->GetParameters()->GetInstrument()->SetAttributeValue(QStringLiteral("Instruments"), 2);
    Node(kInstr, QStringLiteral("C"), root.get());
    Factory->Save(Path(QStringLiteral("song.sco")), root.get());
    ASSERT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));

    const QByteArray score = QByteArray(scoreHeader) +
                             "\nt\t0\t120"
                             "\nf\t1\t0\t8192\t10\t1"
                             "\nf\t2\t0\t8192\t10\t1"
                             "\nf\t3\t0\t8192\t10\t1"
                             "\nf\t4\t0\t8192\t10\t1"
                             "\n; Song tables 1+0 instruments 1+0"
                             "\n; A tables 1+1 instruments 1+1"
                             "\n; Box tables 2+0 instruments 2+0"
                             "\n; plain tables 2+0 instruments 2+0"
                             "\n; B tables 2+2 instruments 2+2"
                             "\n; C tables 4+1 instruments 4+1";
    EXPECT_EQ(ReadFile(Path(QStringLiteral("song.sco"))), score);
    auto block = [](int instrument, int table) {
        return QStringLiteral("\n\n\tinstr\t%1\t;Sine\na1\toscili\tp4*100, cpspch(p5), %2\n\touts\ta1, a1\n\tendin")
            .arg(instrument)
            .arg(table)
            .toLatin1();
    };
    EXPECT_EQ(ReadFile(Path(QStringLiteral("song.orc"))),
              QByteArray(orchestraHeader) + block(1, 1) + block(2, 2) + block(3, 2) + block(4, 4));
}

// csound drops every note of an instrument its orchestra lacks while the
// save would look complete: an instrument that writes no voice gets a plain
// one under its number, and an object without an instrument that would play
// notes fails the save, naming it, with the old files left.
TEST_F(CSoundFilerTest, EveryInstrumentTheScorePlaysIsDefinedOrTheSaveFails)
{
    std::unique_ptr<TAbstrMusicObject> root(Node(kComp, QStringLiteral("Song")));
    TAbstrMusicObject* silent = Node(kInstr, QStringLiteral("A"), root.get());
    silent->GetParameters()->GetInstrument()->SetAttributeValue(QStringLiteral("Instruments"), 0);
    Node(kInstr, QStringLiteral("B"), root.get());
    Factory->Save(Path(QStringLiteral("song.sco")), root.get());
    ASSERT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));
    EXPECT_TRUE(ReadFile(Path(QStringLiteral("song.sco")))
                    .endsWith("\n; A tables 1+1 instruments 1+1\n; B tables 2+1 instruments 2+1"));
    EXPECT_EQ(ReadFile(Path(QStringLiteral("song.orc"))),
              QByteArray(orchestraHeader) +
                  "\n\n\tinstr\t1\t;Sine"
                  "\n\ticps\t=\tcpspch(p5)"
                  "\n\tiamp\t=\tp4 / 127 * 6000"
                  "\n\tkenv\tlinen\tiamp, 0.01, p3, 0.05"
                  "\n\tasig\toscils\t1, icps, 0"
                  "\n\touts\tasig * kenv, asig * kenv"
                  "\n\tendin"
                  "\n\n\tinstr\t2\t;Sine\na1\toscili\tp4*100, cpspch(p5), 2\n\touts\ta1, a1\n\tendin");

    struct Case {
        const char* name;
        bool notes;
        const char* reason;  // empty when the save succeeds
    };
    const Case cases[] = {
        {"a track without instrument and without notes is only its comment", false, ""},
        {"a track without instrument that plays notes", true,
         "Voice has notes but no instrument to play them in the orchestra"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TAbstrMusicObject> song(Node(kComp, QStringLiteral("Song")));
        TAbstrMusicObject* track = Factory->CreateComponent(kTrack, song.get(), false);
        ASSERT_TRUE(track);
        track->SetName(QStringLiteral("Voice"));
        track->GetParameters()->SetInstrument(nullptr);
        if (c.notes) {
            MidiNote note{0, 240, 0, 60, 100, 100};
            track->GetParameters()->MidiToData(TMidiNoteVector{&note});
        }
        const QString score = Path(QStringLiteral("old.sco"));
        ASSERT_TRUE(WriteFile(score, "old score"));
        ASSERT_TRUE(WriteFile(Path(QStringLiteral("old.orc")), "old orchestra"));
        Sink.Messages.clear();
        Factory->Save(score, song.get());
        if (!*c.reason) {
            EXPECT_TRUE(Sink.Messages.isEmpty()) << c.name << ": " << qPrintable(Sink.Messages.join(QLatin1Char('|')));
            EXPECT_TRUE(ReadFile(score).contains("trackname:  Voice")) << c.name;
            EXPECT_FALSE(ReadFile(score).contains("\ni")) << c.name;
            continue;
        }
        EXPECT_EQ(Headlines(), QStringList{QStringLiteral("Unable to save....")}) << c.name;
        EXPECT_EQ(Reasons().value(0), QString::fromLatin1(c.reason)) << c.name;
        EXPECT_EQ(ReadFile(score), QByteArray("old score")) << c.name;
        EXPECT_EQ(ReadFile(Path(QStringLiteral("old.orc"))), QByteArray("old orchestra")) << c.name;
    }
}

TEST_F(CSoundFilerTest, AFailedExportLeavesTheOldFilesAndIsReported)
{
    std::unique_ptr<TAbstrMusicObject> root(Node(kComp, QStringLiteral("Song")));
    const QString score = Path(QStringLiteral("old.sco"));
    ASSERT_TRUE(WriteFile(score, "old score"));
    // The orchestra cannot be made where a folder of its name is.
    ASSERT_TRUE(QDir().mkpath(Path(QStringLiteral("old.orc"))));
    Factory->Save(score, root.get());
    EXPECT_EQ(Headlines(), QStringList{QStringLiteral("Unable to save....")});
    EXPECT_TRUE(Reasons().value(0).startsWith(Path(QStringLiteral("old.orc")) + QStringLiteral(": ")))
        << qPrintable(Reasons().value(0));
    EXPECT_EQ(ReadFile(score), QByteArray("old score"));

    // The reason the writer found follows on the line after the fixed text.
    struct Case {
        const char* name;
        QString path;
        const char* reason;
    };
    const Case cases[] = {
        {"no base name", QStringLiteral(".sco"), "No file name for the Csound score"},
        {"missing folder", Path(QStringLiteral("no/such/folder/x.sco")), "x.sco: "},
    };
    for (const Case& c : cases) {
        Sink.Messages.clear();
        Factory->Save(c.path, root.get());
        EXPECT_EQ(Headlines(), QStringList{QStringLiteral("Unable to save....")}) << c.name;
        EXPECT_TRUE(Reasons().value(0).contains(QString::fromLatin1(c.reason))) << c.name << ": "
                                                                                  << qPrintable(Reasons().value(0));
    }
    EXPECT_FALSE(QFile::exists(QStringLiteral(".orc")));
}

// A writer whose save is cut off (a kill, a power cut) after the first of
// the two files is put in place.
class CutFiler : public TCSoundFiler {
public:
    using TCSoundFiler::TCSoundFiler;

protected:
    void BetweenCommits() override { throw EFilerError(QStringLiteral("cut off")); }
};

// The orchestra goes in place first: a save cut off between the two files
// leaves the old score beside the new orchestra, which defines every
// instrument the old score plays (the tree has gained one), and csound
// plays the pair. The other way round the new score would play an
// instrument the old orchestra lacks.
TEST_F(CSoundFilerTest, ASaveCutOffBetweenTheTwoFilesLeavesAPairThatPlays)
{
    std::unique_ptr<TAbstrMusicObject> root(Node(kComp, QStringLiteral("Song")));
    auto addTrack = [&](int pitch) {
        TAbstrMusicObject* track = Factory->CreateComponent(kTrack, root.get(), false);
        ASSERT_TRUE(track);
        MidiNote notes[] = {{0, 240, 0, uint8_t(pitch), 100, 100}, {480, 240, 0, uint8_t(pitch + 4), 90, 100}};
        track->GetParameters()->MidiToData(TMidiNoteVector{&notes[0], &notes[1]});
    };
    addTrack(60);
    const QString score = Path(QStringLiteral("song.sco"));
    const QString orchestra = Path(QStringLiteral("song.orc"));
    Factory->Save(score, root.get());
    ASSERT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));
    const QByteArray oldScore = ReadFile(score);
    const QByteArray oldOrchestra = ReadFile(orchestra);

    addTrack(67);
    CutFiler filer(Factory.get());
    filer.SetFileName(score);
    EXPECT_THROW(filer.Write(root.get()), EFilerError);
    EXPECT_EQ(ReadFile(score), oldScore);
    const QByteArray newOrchestra = ReadFile(orchestra);
    EXPECT_NE(newOrchestra, oldOrchestra);
    EXPECT_TRUE(newOrchestra.contains("\tinstr\t2\t")) << newOrchestra.constData();

    const QString csound = QStandardPaths::findExecutable(QStringLiteral("csound"));
    if (csound.isEmpty())
        GTEST_SKIP() << "csound is missing";
    int code = 0;
    QString errors;
    ASSERT_TRUE(RunProgram(csound, {QStringLiteral("-d"), QStringLiteral("-n"), orchestra, score}, code, errors));
    EXPECT_EQ(code, 0) << qPrintable(errors);
    EXPECT_FALSE(errors.contains(QLatin1String("undefined"))) << qPrintable(errors);
    EXPECT_TRUE(errors.contains(QLatin1String("0 errors in performance"))) << qPrintable(errors);
}

TEST_F(CSoundFilerTest, OpeningAScoreIsNotImplementedAndOpensNothing)
{
    const QString path = Path(QStringLiteral("in.sco"));
    ASSERT_TRUE(WriteFile(path, "i1 0 1\n"));
    for (const QString& name : {path, path.left(path.size() - 3) + QStringLiteral("SCO")}) {
        Sink.Messages.clear();
        EXPECT_EQ(Factory->OpenFile(name), nullptr);
        EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("Not Implemented")});
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Live(kComp), 0);
}

TEST_F(CSoundFilerTest, CsoundAcceptsTheScoreAndOrchestraOfNoteTracks)
{
    std::unique_ptr<TAbstrMusicObject> root(Node(kComp, QStringLiteral("Song")));
    for (int t = 0; t < 2; ++t) {
        TAbstrMusicObject* track = Factory->CreateComponent(kTrack, root.get(), false);
        ASSERT_TRUE(track);
        track->SetName(QStringLiteral("Voice %1").arg(t + 1));
        // The second instrument has no voice of its own: the plain one plays.
        if (t == 1)
            track->GetParameters()->GetInstrument()->SetAttributeValue(QStringLiteral("Instruments"), 0);
        MidiNote notes[] = {{0, 240, 0, uint8_t(60 + t), 100, 100}, {240, 480, 0, uint8_t(64 + t), 90, 50}};
        track->GetParameters()->MidiToData(TMidiNoteVector{&notes[0], &notes[1]});
    }
    const QString path = Path(QStringLiteral("song.sco"));
    Factory->Save(path, root.get());
    ASSERT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));
    const QByteArray score = ReadFile(path);
    EXPECT_TRUE(score.contains("\ni1     \t0.000000        \t1.000000        \t100.000000      \t8.00"));
    EXPECT_TRUE(score.contains("\ni2     \t1.000000        \t1.000000        \t90.000000       \t8.05"));

    const QString csound = QStandardPaths::findExecutable(QStringLiteral("csound"));
    if (csound.isEmpty())
        GTEST_SKIP() << "csound is missing";
    int code = 0;
    QString errors;
    ASSERT_TRUE(RunProgram(csound, {QStringLiteral("--syntax-check-only"), Path(QStringLiteral("song.orc")), path},
                           code, errors));
    EXPECT_EQ(code, 0) << qPrintable(errors);
    // Played through, every note finds its instrument.
    ASSERT_TRUE(RunProgram(csound,
                           {QStringLiteral("-d"), QStringLiteral("-W"), QStringLiteral("-o"),
                            Path(QStringLiteral("song.wav")), Path(QStringLiteral("song.orc")), path},
                           code, errors));
    EXPECT_EQ(code, 0) << qPrintable(errors);
    EXPECT_FALSE(errors.contains(QLatin1String("undefined"))) << qPrintable(errors);
    EXPECT_TRUE(errors.contains(QLatin1String("0 errors in performance"))) << qPrintable(errors);
}

}  // namespace
