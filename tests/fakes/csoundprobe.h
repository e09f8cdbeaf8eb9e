// When csound itself starts and ends each note of a written score: the
// score is performed without sound on an orchestra that defines each
// instrument the score plays as one that prints the performance's clock,
// the note's pitch and its end (the clock plus the length csound gives the
// note, in seconds), so what is measured is csound's own reading of the
// score (its tempo statement, sections, times), not a model of it.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <vector>

struct CsoundStart {
    double Seconds;
    int Pitch;  // MIDI pitch from p5's octave.pitch-class
    double End = 0;
    bool operator<(const CsoundStart& o) const { return Seconds != o.Seconds ? Seconds < o.Seconds : Pitch < o.Pitch; }
};

struct CsoundStarts {
    bool Ran = false;  // false when csound is missing
    int ExitCode = -1;
    QString Messages;  // what csound said, its errors among them
    std::vector<CsoundStart> Notes;  // sorted by time, then pitch
};

// The numbers of the instruments a score's "i" statements play.
inline QSet<int> CsoundScoreInstruments(const QByteArray& score)
{
    QSet<int> numbers;
    const QRegularExpression note(QStringLiteral("^\\s*i\\s*(\\d+)"), QRegularExpression::MultilineOption);
    for (auto it = note.globalMatch(QString::fromLatin1(score)); it.hasNext();)
        numbers.insert(it.next().captured(1).toInt());
    return numbers;
}

// Performs the score at scorePath on the probe orchestra.
inline CsoundStarts CsoundNoteStarts(const QString& scorePath)
{
    CsoundStarts out;
    const QString csound = QStandardPaths::findExecutable(QStringLiteral("csound"));
    if (csound.isEmpty())
        return out;
    QFile scoreFile(scorePath);
    if (!scoreFile.open(QIODevice::ReadOnly))
        return out;
    QList<int> numbers = CsoundScoreInstruments(scoreFile.readAll()).values();
    std::sort(numbers.begin(), numbers.end());
    QStringList list;
    for (int n : numbers)
        list << QString::number(n);
    QTemporaryDir dir;
    QFile orchestra(dir.filePath(QStringLiteral("probe.orc")));
    if (!dir.isValid() || !orchestra.open(QIODevice::WriteOnly))
        return out;
    QByteArray text = "sr = 44100\nkr = 4410\nksmps = 10\nnchnls = 2\n";
    if (!list.isEmpty())
        text += "instr " + list.join(QLatin1Char(',')).toLatin1() +
                "\nitime times\nprints \"KVSTART %.6f %.2f %.6f\\n\", itime, p5, itime + p3\nendin\n";
    orchestra.write(text);
    orchestra.close();

    QProcess run;
    run.setWorkingDirectory(dir.path());
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(csound, {QStringLiteral("-d"), QStringLiteral("-n"), QStringLiteral("-m0"), orchestra.fileName(),
                       scorePath});
    if (!run.waitForFinished(600000))
        return out;
    out.Ran = true;
    out.ExitCode = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -1;
    out.Messages = QString::fromLocal8Bit(run.readAll());
    const QRegularExpression start(QStringLiteral("KVSTART ([0-9.]+) ([0-9]+)\\.([0-9]+) ([-0-9.]+)"));
    for (auto it = start.globalMatch(out.Messages); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.Notes.push_back({m.captured(1).toDouble(), (m.captured(2).toInt() - 3) * 12 + m.captured(3).toInt(),
                             m.captured(4).toDouble()});
    }
    std::sort(out.Notes.begin(), out.Notes.end());
    return out;
}
