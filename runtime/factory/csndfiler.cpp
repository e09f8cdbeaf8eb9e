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

namespace {

const char* const notImplemented = "Not Implemented";
const int kTicksPerBeat = 240;
// A MIDI file plays at 120 a minute until its first tempo record.
const int32_t kMidiStartMicroseconds = 500000;

// csound reads at most 1998 numbers in one statement (and stalls on a
// longer one): the tempo statement's 0, its first tempo and four numbers
// for each step after it.
constexpr size_t kMaxTempoSteps = 499;

// From Time on the tempo is Tempo beats a minute.
struct TTempoStep {
    int32_t Time;
    double Tempo;
};

double tempoOf(const MidiEvent& record)
{
    const int32_t microseconds = record.Data1 << 16 | record.Data2 << 8 | record.Data3;
    return 60000000.0 / (microseconds > 0 ? microseconds : kMidiStartMicroseconds);
}

// The tempo map as steps, the first at tick 0. A record before the start
// sets the first tempo; at one tick the last record holds; a record that
// keeps the tempo is no step.
std::vector<TTempoStep> tempoSteps(const std::vector<MidiEvent>& map)
{
    std::vector<TTempoStep> steps{{0, 60000000.0 / kMidiStartMicroseconds}};
    for (const MidiEvent& record : map) {
        const int32_t time = std::max<int32_t>(0, int32_t(record.Time));
        if (steps.back().Time == time)
            steps.back().Tempo = tempoOf(record);
        else
            steps.push_back({time, tempoOf(record)});
        if (steps.size() > 1 && steps.back().Tempo == steps[steps.size() - 2].Tempo)
            steps.pop_back();
    }
    return steps;
}

// A map of more steps than a statement holds keeps its last step and joins
// the spans before it into groups, each at the one tempo that lasts as long
// as the group did: every group starts and ends at its own second, and the
// notes within it move by no more than its tempo varied.
std::vector<TTempoStep> thinnedSteps(const std::vector<TTempoStep>& steps, size_t most)
{
    if (steps.size() <= most)
        return steps;
    const size_t spans = steps.size() - 1;
    const size_t perGroup = (spans + most - 2) / (most - 1);
    std::vector<TTempoStep> thinned;
    for (size_t first = 0; first < spans; first += perGroup) {
        const size_t end = std::min(first + perGroup, spans);
        double seconds = 0;
        for (size_t k = first; k < end; ++k)
            seconds += 60.0 * (steps[k + 1].Time - steps[k].Time) / kTicksPerBeat / steps[k].Tempo;
        const double beats = double(steps[end].Time - steps[first].Time) / kTicksPerBeat;
        thinned.push_back({steps[first].Time, 60.0 * beats / seconds});
    }
    thinned.push_back(steps.back());
    return thinned;
}

// Beats a minute as exact as the score's other numbers: 90 a minute is
// stored as 666666 microseconds, which is 90.00009.
QByteArray tempoText(double tempo)
{
    QByteArray text = QByteArray::number(tempo, 'f', 6);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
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
    BaseName = path.size() > 4 ? path.left(path.size() - 4) : QString();
}

QStringList TCSoundFiler::OutputFiles(const QString& path)
{
    TCSoundFiler filer(nullptr);
    filer.SetFileName(path);
    if (filer.BaseName.isEmpty())
        return {};
    return {filer.BaseName + QStringLiteral(".sco"), filer.BaseName + QStringLiteral(".orc")};
}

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
void TCSoundFiler::WriteTempo(FILE* score)
{
    const std::vector<TTempoStep> steps = thinnedSteps(tempoSteps(TMidiFiler::TempoMap(Parms)), kMaxTempoSteps);
    std::fprintf(score, "\nt\t0\t%s", tempoText(steps[0].Tempo).constData());
    for (size_t i = 1; i < steps.size(); ++i) {
        const QByteArray beat = QByteArray::number(double(steps[i].Time) / kTicksPerBeat, 'f', 6);
        std::fprintf(score, "\t%s\t%s\t%s\t%s", beat.constData(), tempoText(steps[i - 1].Tempo).constData(),
                     beat.constData(), tempoText(steps[i].Tempo).constData());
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

    const QStringList files = OutputFiles(BaseName + QStringLiteral(".sco"));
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
    score.Commit();
    orchestra.Commit();
}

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
        if (Parms[i] && instruments > 0)
            Parms[i]->WriteCSText(table, tables, instrument, instruments, score);
        else if (Parms[i])
            WriteWithoutInstrument(*Parms[i], table, instrument, score);
        table += tables;
        instrument += instruments;
    }
}

// An object without an instrument has no number in the orchestra: its text
// is taken only when it plays nothing, since csound drops every note of an
// undefined instrument while the save would look complete.
void TCSoundFiler::WriteWithoutInstrument(const TAbstrParameters& parms, int table, int instrument, FILE* score)
{
    char* text = nullptr;
    size_t size = 0;
    FILE* buffer = ::open_memstream(&text, &size);
    if (!buffer)
        throw EFilerError(QStringLiteral("No memory for the Csound score"));
    try {
        parms.WriteCSText(table, 0, instrument, 0, buffer);
    } catch (...) {
        std::fclose(buffer);
        std::free(text);
        throw;
    }
    std::fclose(buffer);
    const QByteArray written(text, int(size));
    std::free(text);
    if (playsNotes(written)) {
        TAbstrMusicObject* owner = parms.GetOwner();
        throw EFilerError(QStringLiteral("%1 has notes but no instrument to play them in the orchestra")
                              .arg(owner ? owner->GetName() : QStringLiteral("An object")));
    }
    std::fwrite(written.constData(), 1, size_t(written.size()), score);
}
