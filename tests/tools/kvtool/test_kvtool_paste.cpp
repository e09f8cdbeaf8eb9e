// kvtool paste end to end: the edit module's Copy, then Paste or the
// algorithmic paste through its dialog and the engine, on a composed
// project; the notes are read back from the Csound score the tool writes
// (start and length in beats, pitch as octave.class).
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <tuple>
#include <vector>

#include "toolprocess.h"

namespace {

struct ScoreNote {
    double Start, Length, Volume, Pitch;
    bool operator<(const ScoreNote& o) const
    {
        return std::tie(Start, Length, Volume, Pitch) < std::tie(o.Start, o.Length, o.Volume, o.Pitch);
    }
    bool operator==(const ScoreNote& o) const { return !(*this < o) && !(o < *this); }
};

std::ostream& operator<<(std::ostream& out, const ScoreNote& n)
{
    return out << "{" << n.Start << ", " << n.Length << ", " << n.Volume << ", " << n.Pitch << "}";
}

class KvtoolPaste : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Work.isValid());
        ASSERT_TRUE(MakeToolFolders(Work.path()));
        ASSERT_EQ(Run({"new", Path("song.kvp")}), 0) << Errors.toStdString();
        ASSERT_EQ(Run({"compose", Path("song.kvp"), "--from", "0", "--to", "7680", "--seed", "3", "-o",
                       Path("composed.kvp")}),
                  0)
            << Errors.toStdString();
    }

    int Run(const QStringList& arguments)
    {
        const ProcessResult result = RunProcess(KvtoolPath(), arguments, ToolEnvironment(Work.path()), Work.path());
        Errors = result.Errors;
        return result.Code;
    }
    QString Path(const char* name) const { return Work.filePath(QString::fromLatin1(name)); }

    // The notes of one track of a project, through its Csound score.
    std::vector<ScoreNote> Notes(const char* project, int track)
    {
        const QString score = Path(project) + QStringLiteral(".sco");
        EXPECT_EQ(Run({"convert", Path(project), score}), 0) << Errors.toStdString();
        QFile file(score);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        std::vector<ScoreNote> notes;
        bool inTrack = false;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromLatin1(raw).trimmed();
            if (line.contains(QLatin1String("trackname:")))
                inTrack = line.endsWith(QStringLiteral("Track %1").arg(track));
            const QStringList f = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
            if (inTrack && line.startsWith(QLatin1Char('i')) && f.size() >= 5)
                notes.push_back({f[1].trimmed().toDouble(), f[2].trimmed().toDouble(), f[3].trimmed().toDouble(),
                                 f[4].trimmed().toDouble()});
        }
        std::sort(notes.begin(), notes.end());
        return notes;
    }

    QTemporaryDir Work;
    QString Errors;
};

// Track 1's first four measures, moved four measures on (16 beats) and
// raised by `octaves`.
std::vector<ScoreNote> movedOn(const std::vector<ScoreNote>& notes, double octaves)
{
    std::vector<ScoreNote> moved;
    for (const ScoreNote& n : notes)
        if (n.Start < 16.0)
            moved.push_back({n.Start + 16.0, n.Length, n.Volume, n.Pitch + octaves});
    return moved;
}

TEST_F(KvtoolPaste, PasteAddsTheCopiedNotesAtTheirPlace)
{
    ASSERT_EQ(Run({"paste", Path("composed.kvp"), "--copy", "Track 1", "0", "3840", "--into", "Track 2", "3840",
                   "7680", "-o", Path("pasted.kvp")}),
              0)
        << Errors.toStdString();
    const std::vector<ScoreNote> track1 = Notes("composed.kvp", 1);
    std::vector<ScoreNote> expected = Notes("composed.kvp", 2);
    const std::vector<ScoreNote> moved = movedOn(track1, 0);
    ASSERT_FALSE(moved.empty());
    expected.insert(expected.end(), moved.begin(), moved.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Notes("pasted.kvp", 2), expected);
    EXPECT_EQ(Notes("pasted.kvp", 1), track1);
}

// The track composes in "Compose w Erase": the range is cleared, then the
// paste hands it Track 1's notes an octave up.
TEST_F(KvtoolPaste, AlgorithmicPasteComposesTheTransformedNotesIntoTheTrack)
{
    ASSERT_EQ(Run({"paste", Path("composed.kvp"), "--copy", "Track 1", "0", "3840", "--into", "Track 2", "3840",
                   "7680", "--algo", "--transpose", "12", "-o", Path("algo.kvp")}),
              0)
        << Errors.toStdString();
    const std::vector<ScoreNote> pasted = Notes("algo.kvp", 2);
    std::vector<ScoreNote> before, after;
    for (const ScoreNote& n : pasted)
        (n.Start < 16.0 ? before : after).push_back(n);
    std::vector<ScoreNote> kept;
    for (const ScoreNote& n : Notes("composed.kvp", 2))
        if (n.Start < 16.0)
            kept.push_back(n);
    EXPECT_EQ(before, kept);
    EXPECT_EQ(after, movedOn(Notes("composed.kvp", 1), 1.0));
}

// --retrograde: the copied notes come back in reverse order, the last note
// first; mirrored in the span the notes fill, so each keeps its length. The
// source is made uneven first: Track 1's second measure becomes its first an
// octave up, so the reversal puts the high notes first.
TEST_F(KvtoolPaste, AlgorithmicPasteRetrogradeReversesTheNotes)
{
    ASSERT_EQ(Run({"paste", Path("composed.kvp"), "--copy", "Track 1", "0", "960", "--into", "Track 1", "960", "1920",
                   "--algo", "--transpose", "12", "-o", Path("uneven.kvp")}),
              0)
        << Errors.toStdString();
    ASSERT_EQ(Run({"paste", Path("uneven.kvp"), "--copy", "Track 1", "0", "1920", "--into", "Track 2", "3840", "5760",
                   "--algo", "--retrograde", "-o", Path("retro.kvp")}),
              0)
        << Errors.toStdString();
    std::vector<ScoreNote> copied;
    for (const ScoreNote& n : Notes("uneven.kvp", 1))
        if (n.Start < 8.0)
            copied.push_back(n);
    ASSERT_GT(copied.size(), 2u);
    ASSERT_NE(copied.front().Pitch, copied.back().Pitch);
    double first = copied.front().Start, last = 0;
    for (const ScoreNote& n : copied)
        last = std::max(last, n.Start + n.Length);
    std::vector<ScoreNote> expected;
    for (const ScoreNote& n : copied)
        expected.push_back({16.0 + first + last - (n.Start + n.Length), n.Length, n.Volume, n.Pitch});
    std::sort(expected.begin(), expected.end());
    std::vector<ScoreNote> after;
    for (const ScoreNote& n : Notes("retro.kvp", 2))
        if (n.Start >= 16.0 && n.Start < 24.0)
            after.push_back(n);
    // The score prints beats rounded: times compare to a thousandth.
    ASSERT_EQ(after.size(), expected.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i].Start, expected[i].Start, 1e-3) << i;
        EXPECT_NEAR(after[i].Length, expected[i].Length, 1e-3) << i;
        EXPECT_EQ(after[i].Pitch, expected[i].Pitch) << i;
    }
    EXPECT_EQ(after.front().Pitch, copied.back().Pitch) << "the last note comes first";
}

TEST_F(KvtoolPaste, FailuresSayWhy)
{
    const QString in = Path("composed.kvp");
    struct Case {
        const char* name;
        QStringList arguments;
        const char* says;
    } cases[] = {
        {"unknown object", {"--copy", "Track 9", "0", "960", "--into", "Track 2", "0", "960"}, "no object named Track 9"},
        {"empty range", {"--copy", "Track 1", "20000", "30000", "--into", "Track 2", "0", "960"}, "has no events"},
        {"backwards", {"--copy", "Track 1", "960", "0", "--into", "Track 2", "0", "960"}, "must end after"},
        {"grid", {"--copy", "Track 1", "0", "960", "--into", "Track 2", "0", "960", "--algo", "--qstart", "7"},
         "--qstart takes one of the grids"},
        {"scale step", {"--copy", "Track 1", "0", "960", "--into", "Track 2", "0", "960", "--algo", "--scale", "23"},
         "in steps of 5"},
        {"transpose range",
         {"--copy", "Track 1", "0", "960", "--into", "Track 2", "0", "960", "--algo", "--transpose", "30"},
         "--transpose takes a whole number from -24 to 24"},
        {"option without --algo", {"--copy", "Track 1", "0", "960", "--into", "Track 2", "0", "960", "--invert"},
         "usage: kvtool paste"},
    };
    for (const Case& c : cases) {
        QStringList arguments{"paste", in};
        arguments << c.arguments << "-o" << Path("out.kvp");
        EXPECT_EQ(Run(arguments), 1) << c.name;
        EXPECT_TRUE(Errors.contains(QLatin1String(c.says))) << c.name << ": " << Errors.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("out.kvp")));
}

}  // namespace
