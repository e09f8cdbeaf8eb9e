/*
 * Reads and writes standard MIDI files through a four-state object. Open for reading loads the
 * whole file, up to kMaxSmfFileSize, and parses it into Input; Open for writing starts a save file
 * in Target, WriteTrack adds tracks to Output, and Close commits Output's bytes. A write failure
 * is stored in WriteError and thrown once, at the failing call when it happens there, or else at
 * the next WriteTrack or Close. Discard returns every member to its closed state between uses.
 */
#include "maxmidismf.h"

#include <QStringDecoder>

#include "abstrmusicobject.h"
#include "ansitext.h"
#include "regularfile.h"
#include "savefile.h"

namespace {

// Track names are UTF-8 in newer files; older ones, written by Windows
// programs, hold the Windows code page, which project files keep too (a
// dash there is byte 0x96, a control character in Latin-1).
QString decodeName(const QByteArray& name)
{
    // Stateless, so hasError reflects this name alone. Example: the name "A", 0x96, "B" is not
    // valid UTF-8 and goes through kvFromAnsi.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(name);
    return utf8.hasError() ? kvFromAnsi(name) : text;
}

std::string describe(const QString& fileName, const QString& reason)
{
    // Prefixes every error with the file it concerns.
    return (fileName + QStringLiteral(": ") + reason).toStdString();
}

}  // namespace

TMaxMidiSMF::TMaxMidiSMF() = default;

TMaxMidiSMF::~TMaxMidiSMF() = default;

void TMaxMidiSMF::Discard()
{
    Mode = State::Closed;
    Input = SmfFile();
    Output = SmfWriter();
    Target.reset();  // an uncommitted save file leaves the old file as it was
    WriteError.clear();
    WriteErrorReported = false;
}

// Marked as reported because it throws now, so the next Close does not throw it again.
void TMaxMidiSMF::FailWrite(const std::string& what)
{
    Mode = State::WriteFailed;
    WriteError = what;
    WriteErrorReported = true;
    throw EMidiFileError(what);
}

bool TMaxMidiSMF::Open(const QString& fileName, char mode, int)
{
    // Drops any open file first; an uncommitted write is abandoned.
    Discard();
    ReadFailureText.clear();
    if (mode == 'r') {
        QByteArray bytes;
        QString reason;
        // Only a file that cannot be opened gives false; any other refusal throws with the file
        // name.
        switch (kvReadRegularFile(fileName, kMaxSmfFileSize, bytes, reason)) {
        case KVFileRefusal::None:
            break;
        case KVFileRefusal::CannotOpen:
            ReadFailureText = reason;
            return false;
        default:
            throw EMidiFileError(describe(fileName, reason));
        }
        try {
            // On a parse error Mode stays Closed, as Discard left it.
            Input = ReadSmf(bytes);
        } catch (const EMidiFileError& e) {
            throw EMidiFileError(describe(fileName, QString::fromStdString(e.what())));
        }
        Mode = State::Reading;
        return true;
    }
    if (mode == 'w') {
        Target = std::make_unique<KVSaveFile>(fileName);
        QString reason;
        if (!kvOpenSaveFile(*Target, reason)) {
            // The error stays unreported, so the next WriteTrack or Close throws it.
            Mode = State::WriteFailed;
            WriteError = describe(fileName, reason);
            Target.reset();
            return false;
        }
        Mode = State::Writing;
        return true;
    }
    // Any other mode leaves the object closed.
    return false;
}

void TMaxMidiSMF::Close()
{
    const State mode = Mode;
    // Only an error not yet thrown is thrown here.
    const std::string error = WriteErrorReported ? std::string() : WriteError;
    if (mode != State::Writing) {
        Discard();
        if (!error.empty())
            throw EMidiFileError(error);
        return;
    }
    // The reason is built before Discard, which drops Target.
    const QByteArray bytes = Output.Bytes();
    QString why;
    const bool written = kvCommitSaveFile(*Target, bytes, why);
    const std::string reason = written ? std::string() : describe(Target->fileName(), why);
    // Discarded before throwing, so the object is closed whether or not the commit succeeded.
    Discard();
    if (!written)
        throw EMidiFileError(reason);
}

int TMaxMidiSMF::GetTrackCount() const
{
    switch (Mode) {
    case State::Reading:
        return int(Input.Tracks.size());
    case State::Writing:
        return Output.TrackCount();
    default:
        return 0;
    }
}

int TMaxMidiSMF::GetDivision() const
{
    switch (Mode) {
    case State::Reading:
        return Input.Division;
    case State::Writing:
        return kSmfTicksPerQuarter;
    default:
        return 0;
    }
}

void TMaxMidiSMF::ReadTrack(TAbstrMusicObject* track, int index)
{
    if (Mode != State::Reading)
        throw EMidiFileError("No MIDI file is open for reading");
    if (index < 0 || index >= int(Input.Tracks.size()))
        throw EMidiFileError("The MIDI file has no track " + std::to_string(index) + " (it has " +
                             std::to_string(Input.Tracks.size()) + ")");
    // After the index check, a null track or one without parameters is skipped silently.
    TAbstrParameters* parms = track ? track->GetParameters() : nullptr;
    if (!parms)
        return;
    SmfTrack& source = Input.Tracks[size_t(index)];
    if (!source.Name.isEmpty())
        track->SetName(decodeName(source.Name));
    const int count = int(source.Events.size());
    parms->MidiToData(source.Events.data(), count);
    // The empty second call ends the import; an empty track gets no call at all.
    if (count > 0)
        parms->MidiToData(source.Events.data(), 0);
}

const SmfFile* TMaxMidiSMF::ReadContents() const { return Mode == State::Reading ? &Input : nullptr; }

void TMaxMidiSMF::WriteTrack(TAbstrMusicObject* object, MidiEvent* events, int count)
{
    // A failure from Open is thrown here, and again by every later WriteTrack.
    if (Mode == State::WriteFailed)
        FailWrite(WriteError);
    if (Mode != State::Writing)
        throw EMidiFileError("No MIDI file is open for writing");
    // A null object gives an unnamed track.
    const QByteArray name = object ? object->GetName().toUtf8() : QByteArray();
    try {
        Output.AddTrack(events, count, name);
    } catch (const EMidiFileError& e) {
        // The writer's error leaves WriteFailed, so Close discards the save file and the old file
        // stays.
        FailWrite(describe(Target->fileName(), QString::fromStdString(e.what())));
    }
}
