// The objects and instruments write their Csound text to C streams, so each
// file is a stream on a save file beside its target: nothing replaces the old
// score or orchestra until both new files are complete.
#include "csndfiler.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdio.h>
#include <unistd.h>

#include "abstriodevice.h"
#include "factory.h"
#include "midifiler.h"
#include "abstrparameters.h"
#include "kvmessages.h"
#include "savefile.h"
#include "scorefiles.h"

namespace {

const char* const notImplemented = "Not Implemented";
const int kTicksPerBeat = 240;
// A MIDI file plays at 120 a minute until its first tempo record.
const int32_t kMidiStartMicroseconds = 500000;

// csound reads at most 1998 numbers in one statement (and stalls on a
// longer one): the tempo statement's 0, its first tempo and four numbers
// for each step after it.
constexpr size_t kMaxTempoSteps = 499;

// From Time on a beat lasts Microseconds, as the MIDI file's tempo record
// says it.
struct TTempoStep {
    int32_t Time;
    int32_t Microseconds;
};

int32_t microsecondsOf(const MidiEvent& record)
{
    const int32_t microseconds = record.Data1 << 16 | record.Data2 << 8 | record.Data3;
    return microseconds > 0 ? microseconds : kMidiStartMicroseconds;
}

// The tempo map as steps, the first at tick 0. A record before the start
// sets the first tempo; at one tick the last record holds; a record that
// keeps the tempo is no step.
std::vector<TTempoStep> tempoSteps(const std::vector<MidiEvent>& map)
{
    std::vector<TTempoStep> steps{{0, kMidiStartMicroseconds}};
    for (const MidiEvent& record : map) {
        const int32_t time = std::max<int32_t>(0, int32_t(record.Time));
        if (steps.back().Time == time)
            steps.back().Microseconds = microsecondsOf(record);
        else
            steps.push_back({time, microsecondsOf(record)});
        if (steps.size() > 1 && steps.back().Microseconds == steps[steps.size() - 2].Microseconds)
            steps.pop_back();
    }
    return steps;
}

// Beats a minute as exact as the score's other numbers: 90 a minute is
// stored as 666666 microseconds, which is 90.00009.
QByteArray tempoText(int32_t microseconds)
{
    QByteArray text = QByteArray::number(60000000.0 / microseconds, 'f', 6);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A field of a score line: where its number starts and ends, and where the
// blanks that pad it to its width end.
struct TField {
    int Start, End, Padded;
};

// The field that starts at or after `at`: -1 as Start when the line ends.
TField fieldAt(const QByteArray& line, int at)
{
    while (at < line.size() && isBlank(line[at]))
        ++at;
    if (at >= line.size())
        return {-1, -1, -1};
    int end = at;
    while (end < line.size() && !isBlank(line[end]))
        ++end;
    int padded = end;
    while (padded < line.size() && line[padded] == ' ')
        ++padded;
    return {at, end, padded};
}

// A text file written through a C stream and put in place by Commit; dropped
// when it goes without a commit.
class TTextSaveFile {
public:
    explicit TTextSaveFile(const QString& path) : File(path) {}
    ~TTextSaveFile()
    {
        if (Stream)
            std::fclose(Stream);
    }
    TTextSaveFile(const TTextSaveFile&) = delete;
    TTextSaveFile& operator=(const TTextSaveFile&) = delete;

    void Open()
    {
        QString refused;
        if (!kvOpenSaveFile(File, refused))
            Fail(refused);
        errno = 0;
        const int fd = ::dup(File.handle());
        if (fd >= 0)
            Stream = ::fdopen(fd, "w");
        if (!Stream) {
            const QString why = systemError();
            if (fd >= 0)
                ::close(fd);
            Fail(why);
        }
    }
    FILE* Get() const { return Stream; }
    // Ends the writing through the stream; the file is complete on disk.
    void Finish()
    {
        errno = 0;
        bool written = std::fflush(Stream) == 0 && !std::ferror(Stream);
        QString why = written ? QString() : systemError();
        if (std::fclose(Stream) != 0 && written) {
            written = false;
            why = systemError();
        }
        Stream = nullptr;
        if (!written)
            Fail(why);
    }
    void Commit()
    {
        if (!File.commit())
            Fail(File.errorString());
    }

private:
    // What the system said (a full disk, a lost folder), or a plain text
    // when it said nothing.
    static QString systemError()
    {
        const int code = errno;
        return code ? QString::fromLocal8Bit(std::strerror(code)) : QStringLiteral("the file cannot be written");
    }
    [[noreturn]] void Fail(const QString& why) const
    {
        throw EFilerError(File.fileName() + QStringLiteral(": ") + why);
    }

    KVSaveFile File;
    FILE* Stream = nullptr;
};

void writeRule(FILE* file, int length)
{
    std::fputs("\n;", file);
    for (int i = 0; i < length; ++i)
        std::fputc('_', file);
}

// Whether score text holds an "i" statement: a note for an instrument.
bool playsNotes(const QByteArray& text)
{
    for (const QByteArray& line : text.split('\n'))
        if (line.trimmed().startsWith('i'))
            return true;
    return false;
}

// A voice that needs no table: a sine with a short rise and fall, its
// fields read as the note tracks write them (p4 the velocity, p5 the pitch
// as octave.pitch-class).
void writePlainInstrument(FILE* orchestra, int instrument, const QString& name)
{
    QByteArray comment = name.toUtf8();
    comment.replace('\r', ' ');
    comment.replace('\n', ' ');
    std::fprintf(orchestra, "\n\n\tinstr\t%d\t;%s", instrument, comment.constData());
    std::fputs("\n\ticps\t=\tcpspch(p5)"
               "\n\tiamp\t=\tp4 / 127 * 6000"
               "\n\tkenv\tlinen\tiamp, 0.01, p3, 0.05"
               "\n\tasig\toscils\t1, icps, 0"
               "\n\touts\tasig * kenv, asig * kenv"
               "\n\tendin",
               orchestra);
}

}  // namespace

TCSoundFiler::TCSoundFiler(TFactory* factory) : Factory(factory) {}

void TCSoundFiler::SetFileName(const QString& path)
{
    // The score is named as the user typed it.
    const QStringList files = kvScoreFiles(path);
    BaseName = files.isEmpty() ? QString() : files[0].left(files[0].size() - 4);
    ScoreExtension = files.isEmpty() ? QStringLiteral(".sco") : files[0].right(4);
}

QStringList TCSoundFiler::OutputFiles(const QString& path) { return kvScoreFiles(path); }

void TCSoundFiler::Read(TAbstrMusicObject*)
{
    kvShowMessage(QString::fromLatin1(notImplemented));
    throw ECSoundNotImplemented();
}

int TCSoundFiler::BeginChunk(int) { return 0; }
int TCSoundFiler::WriteData(const void*, int) { return 0; }
int TCSoundFiler::EndChunk(int) { return 0; }

void TCSoundFiler::WriteScoreHeader(FILE* score)
{
    std::fputs(";", score);
    std::fputs("\n; Csound score file written by Korvane 5", score);
    std::fputs("\n;\tKorvane algorithmic composition: see its Help for contact details", score);
    writeRule(score, 76);
}

void TCSoundFiler::WriteOrchestraHeader(FILE* orchestra)
{
    std::fputs(";", orchestra);
    std::fputs("\n; Csound orchestra file written by Korvane 5", orchestra);
    std::fputs("\n;\tKorvane algorithmic composition: see its Help for contact details", orchestra);
    writeRule(orchestra, 80);
    std::fputs("\n;", orchestra);
    std::fputs("\nsr\t=\t44100", orchestra);
    std::fputs("\nkr\t=\t4410", orchestra);
    std::fputs("\nksmps\t=\t10", orchestra);
    std::fputs("\nnchnls\t=\t2", orchestra);
    std::fputs("\n;", orchestra);
}

// Score times are in beats; without a tempo statement csound plays them at
// 60 a minute. The statement follows the tempo map of the MIDI export of the
// same tree, so that every note starts at the same second in both: csound
// moves from one pair of beat and tempo to the next gradually, so each change
// of tempo is a step, two pairs at one beat (the old tempo, then the new).
// A map of more steps than one statement holds would have to be cut short
// or averaged, and notes would drift from the MIDI file's seconds: the score
// then says its times in seconds, at 60 beats a minute, each worked out from
// the map as the MIDI file's player does.
void TCSoundFiler::WriteTempo(FILE* score)
{
    const std::vector<TTempoStep> steps = tempoSteps(TMidiFiler::TempoMap(Parms));
    SecondsClock.clear();
    if (steps.size() > kMaxTempoSteps) {
        long double seconds = 0;
        for (size_t i = 0; i < steps.size(); ++i) {
            if (i > 0)
                seconds += (long double)(steps[i].Time - steps[i - 1].Time) * steps[i - 1].Microseconds /
                           (1e6L * kTicksPerBeat);
            SecondsClock.push_back({steps[i].Time, steps[i].Microseconds, seconds});
        }
        std::fprintf(score,
                     "\n;\tTimes and lengths are in seconds: the tempo changes %d times, more than one tempo "
                     "statement holds.\nt\t0\t60",
                     int(steps.size() - 1));
        return;
    }
    std::fprintf(score, "\nt\t0\t%s", tempoText(steps[0].Microseconds).constData());
    for (size_t i = 1; i < steps.size(); ++i) {
        const QByteArray beat = QByteArray::number(double(steps[i].Time) / kTicksPerBeat, 'f', 6);
        std::fprintf(score, "\t%s\t%s\t%s\t%s", beat.constData(), tempoText(steps[i - 1].Microseconds).constData(),
                     beat.constData(), tempoText(steps[i].Microseconds).constData());
    }
}

void TCSoundFiler::Write(TAbstrMusicObject* root)
{
    Root = root;
    Parms.clear();
    TableCounts.clear();
    InstrumentCounts.clear();
    if (root)
        root->CollectParameters(Parms, 0);
    // A name that leaves no base name is an error: the user asked for a
    // file and must not be told nothing.
    if (BaseName.isEmpty())
        throw EFilerError(QStringLiteral("No file name for the Csound score"));

    const QStringList files = OutputFiles(BaseName + ScoreExtension);
    TTextSaveFile score(files[0]);
    score.Open();
    WriteScoreHeader(score.Get());
    WriteTempo(score.Get());
    TTextSaveFile orchestra(files[1]);
    orchestra.Open();
    WriteOrchestraHeader(orchestra.Get());
    WriteInstruments(orchestra.Get(), score.Get());
    WriteScore(score.Get());
    score.Finish();
    orchestra.Finish();
    // The orchestra goes in place first: cut off between the two (a kill, a
    // power cut), the old score is left beside the new orchestra, which
    // numbers its instruments from 1 as the old one did, so the pair plays
    // unless the tree has lost instruments since (a tree changed since may
    // voice a number otherwise). The other way round, a new score playing
    // an instrument the tree gained would meet an old orchestra that lacks
    // it, and csound would refuse the pair.
    orchestra.Commit();
    BetweenCommits();
    score.Commit();
}

void TCSoundFiler::BetweenCommits() {}

void TCSoundFiler::WriteInstruments(FILE* orchestra, FILE* score)
{
    int table = 1;
    int instrument = 1;
    for (TAbstrParameters* parms : Parms) {
        TAbstrInstrument* device = parms ? parms->GetInstrument() : nullptr;
        if (!device) {
            TableCounts.push_back(0);
            InstrumentCounts.push_back(0);
            continue;
        }
        // A count below 0 would number later tables twice.
        const int tables = std::max(0, device->WriteCSTables(table, score));
        int instruments = std::max(0, device->WriteCSInstrument(instrument, table, orchestra));
        // An instrument whose patch text is missing or holds no voice still
        // plays its object's notes, on a plain voice.
        if (instruments == 0) {
            writePlainInstrument(orchestra, instrument, device->GetName());
            instruments = 1;
        }
        TableCounts.push_back(tables);
        InstrumentCounts.push_back(instruments);
        table += tables;
        instrument += instruments;
    }
}

void TCSoundFiler::WriteScore(FILE* score)
{
    int table = 1;
    int instrument = 1;
    for (size_t i = 0; i < Parms.size(); ++i) {
        const int tables = TableCounts.at(i);
        const int instruments = InstrumentCounts.at(i);
        if (Parms[i] && instruments > 0 && !SecondsClock.empty())
            WriteInSeconds(textOf(*Parms[i], table, tables, instrument, instruments), score);
        else if (Parms[i] && instruments > 0)
            Parms[i]->WriteCSText(table, tables, instrument, instruments, score);
        else if (Parms[i])
            WriteWithoutInstrument(*Parms[i], table, instrument, score);
        table += tables;
        instrument += instruments;
    }
}

// The second at which the MIDI file plays a time given in beats: the sum
// of the steps before it, each beat of a step as long as its record says.
long double TCSoundFiler::SecondsAt(long double beat) const
{
    const long double tick = beat * kTicksPerBeat;
    auto step = std::upper_bound(SecondsClock.begin(), SecondsClock.end(), tick,
                                 [](long double t, const TClockStep& s) { return t < s.Time; });
    if (step != SecondsClock.begin())
        --step;
    return step->Seconds + (tick - step->Time) * step->Microseconds / (1e6L * kTicksPerBeat);
}

// An "i" statement's start and length, in beats as the objects write them,
// become seconds; each keeps the width its field had, so the columns stay.
// A start or a length that is no plain number (a carry, an expression) and
// a length of 0 or below (a held note) stay as written.
QByteArray TCSoundFiler::InSeconds(const QByteArray& line) const
{
    int at = 0;
    while (at < line.size() && isBlank(line[at]))
        ++at;
    if (at >= line.size() || line[at] != 'i')
        return line;
    // The instrument follows the "i" at once or after blanks.
    const TField instrument = fieldAt(line, at + 1 < line.size() && !isBlank(line[at + 1]) ? at : at + 1);
    if (instrument.Start < 0)
        return line;
    const TField start = fieldAt(line, instrument.End);
    if (start.Start < 0)
        return line;
    bool startRead = false;
    const long double beat = line.mid(start.Start, start.End - start.Start).toDouble(&startRead);
    if (!startRead)
        return line;
    const TField length = fieldAt(line, start.End);
    bool lengthRead = false;
    const long double beats =
        length.Start < 0 ? 0 : line.mid(length.Start, length.End - length.Start).toDouble(&lengthRead);
    auto number = [](long double seconds, int width) {
        return QByteArray::number(double(seconds), 'f', 6).leftJustified(width, ' ');
    };
    const long double second = SecondsAt(beat);
    QByteArray out = line.left(start.Start) + number(second, start.Padded - start.Start);
    if (!lengthRead || beats <= 0)
        return out + line.mid(start.Padded);
    out += line.mid(start.Padded, length.Start - start.Padded);
    out += number(SecondsAt(beat + beats) - second, length.Padded - length.Start);
    return out + line.mid(length.Padded);
}

void TCSoundFiler::WriteInSeconds(const QByteArray& text, FILE* score) const
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    int from = 0;
    while (from <= text.size()) {
        int end = int(text.indexOf('\n', from));
        if (end < 0)
            end = int(text.size());
        out += InSeconds(text.mid(from, end - from));
        if (end < text.size())
            out += '\n';
        from = end + 1;
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), score);
}

// An object without an instrument has no number in the orchestra: its text
// is taken only when it plays nothing, since csound drops every note of an
// undefined instrument while the save would look complete.
void TCSoundFiler::WriteWithoutInstrument(const TAbstrParameters& parms, int table, int instrument, FILE* score)
{
    const QByteArray written = textOf(parms, table, 0, instrument, 0);
    if (playsNotes(written)) {
        TAbstrMusicObject* owner = parms.GetOwner();
        throw EFilerError(QStringLiteral("%1 has notes but no instrument to play them in the orchestra")
                              .arg(owner ? owner->GetName() : QStringLiteral("An object")));
    }
    std::fwrite(written.constData(), 1, size_t(written.size()), score);
}

QByteArray TCSoundFiler::textOf(const TAbstrParameters& parms, int table, int tables, int instrument,
                                int instruments)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* buffer = ::open_memstream(&text, &size);
    if (!buffer)
        throw EFilerError(QStringLiteral("No memory for the Csound score"));
    try {
        parms.WriteCSText(table, tables, instrument, instruments, buffer);
    } catch (...) {
        std::fclose(buffer);
        std::free(text);
        throw;
    }
    std::fclose(buffer);
    const QByteArray written(text, int(size));
    std::free(text);
    return written;
}
