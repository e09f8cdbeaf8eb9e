// Csound export: the base name, the headers, the numbering of tables and
// instruments over the tree, failures that leave the old files, and a score
// and orchestra that csound accepts.
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <memory>

#include "csndfiler.h"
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

// Score times are beats: the tempo statement makes csound play them at the
// composition's tempo, which the input/output controller holds.
TEST_F(CSoundFilerTest, TheScoreCarriesTheCompositionsTempo)
{
    struct Case {
        const char* name;
        int tempo;
        const char* statement;
    };
    const Case cases[] = {
        {"120", 120, "\nt\t0\t120"},
        {"90", 90, "\nt\t0\t90"},
        {"no tempo reads as 120", 0, "\nt\t0\t120"},
    };
    std::unique_ptr<TAbstrMusicObject> root(Node(kComp, QStringLiteral("Song")));
    for (const Case& c : cases) {
        Controller.Tempo = c.tempo;
        const QString path = Path(QStringLiteral("tempo.sco"));
        Factory->Save(path, root.get());
        ASSERT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join(QLatin1Char('|')));
        EXPECT_EQ(ReadFile(path), QByteArray(scoreHeader) + c.statement + "\n; Song tables 1+0 instruments 1+0")
            << c.name;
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
}

}  // namespace
