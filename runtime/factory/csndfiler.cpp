// The objects and instruments write their Csound text to C streams, so each
// file is a stream on a save file beside its target: nothing replaces the old
// score or orchestra until both new files are complete.
#include "csndfiler.h"

#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "abstriocontroller.h"
#include "abstriodevice.h"
#include "factory.h"
#include "abstrparameters.h"
#include "kvmessages.h"
#include "savefile.h"

namespace {

const char* const notImplemented = "Not Implemented";
const int kDefaultTempo = 120;  // a new composition's, and the MIDI file's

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

    QSaveFile File;
    FILE* Stream = nullptr;
};

void writeRule(FILE* file, int length)
{
    std::fputs("\n;", file);
    for (int i = 0; i < length; ++i)
        std::fputc('_', file);
}

}  // namespace

TCSoundFiler::TCSoundFiler(TFactory* factory) : Factory(factory) {}

void TCSoundFiler::SetFileName(const QString& path)
{
    BaseName = path.size() > 4 ? path.left(path.size() - 4) : QString();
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
// 60 a minute, whatever the composition's tempo.
void TCSoundFiler::WriteTempo(FILE* score)
{
    TAbstrIOController* controller = Factory ? Factory->GetAudioController() : nullptr;
    int tempo = controller ? controller->GetTempo() : kDefaultTempo;
    if (tempo <= 0)
        tempo = kDefaultTempo;
    std::fprintf(score, "\nt\t0\t%d", tempo);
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

    TTextSaveFile score(BaseName + QStringLiteral(".sco"));
    score.Open();
    WriteScoreHeader(score.Get());
    WriteTempo(score.Get());
    TTextSaveFile orchestra(BaseName + QStringLiteral(".orc"));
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
        const int instruments = std::max(0, device->WriteCSInstrument(instrument, table, orchestra));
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
        if (Parms[i])
            Parms[i]->WriteCSText(table, tables, instrument, instruments, score);
        table += tables;
        instrument += instruments;
    }
}
