// The MIDI toolkit's standard-MIDI-file object: the program makes one at
// start and hands it to the factory, whose MIDI filer opens a file with it,
// reads its tracks into track objects or writes track objects into it.
#pragma once

#include <QString>
#include <memory>

#include "kvexport.h"
#include "midirecords.h"
#include "smffile.h"

class KVSaveFile;
class TAbstrMusicObject;

class KV_API TMaxMidiSMF {
public:
    TMaxMidiSMF();
    TMaxMidiSMF(const TMaxMidiSMF&) = delete;
    TMaxMidiSMF& operator=(const TMaxMidiSMF&) = delete;

    // Mode 'r' reads and parses the whole file: false when it cannot be
    // opened, EMidiFileError when it is damaged. Mode 'w' starts a new file,
    // which only Close puts in place; false when it cannot be created (the
    // reason comes with the next WriteTrack or Close). The third argument is
    // not used. An open file is dropped first, a write that was not closed
    // is discarded.
    virtual bool Open(const QString& fileName, char mode, int reserved);
    // Ends reading, or puts the written file in place of the old one at once;
    // EMidiFileError when that fails or when a failure of Open was not yet
    // reported. A write that failed leaves the old file untouched.
    virtual void Close();
    // Tracks of the open file as ReadTrack numbers them (tempo map first),
    // or tracks written so far.
    virtual int GetTrackCount() const;
    // The division word of the open file's header (negative for SMPTE
    // timing); kSmfTicksPerQuarter while writing; 0 when nothing is open.
    virtual int GetDivision() const;
    // Hands track `index` to the track's parameter object: MidiToData with
    // the events at absolute times of kSmfTicksPerQuarter, then, when there
    // were any, MidiToData with a count of 0, which ends an import. A track
    // name from the file becomes the track's name.
    virtual void ReadTrack(TAbstrMusicObject* track, int index);
    // The whole of the open file as read, for a reader that needs it all
    // first (its tracks as ReadTrack numbers them, each with its file track,
    // and the file's resets); null when no file is open for reading.
    virtual const SmfFile* ReadContents() const;
    // Adds one track of events with delta times, named after the object.
    virtual void WriteTrack(TAbstrMusicObject* object, MidiEvent* events, int count);
    virtual ~TMaxMidiSMF();

    // Why the last Open for reading returned false (the system's reason:
    // no such file, a link that loops); empty after any other Open.
    QString ReadFailure() const { return ReadFailureText; }

private:
    enum class State { Closed, Reading, Writing, WriteFailed };

    void Discard();
    [[noreturn]] void FailWrite(const std::string& what);

    State Mode = State::Closed;
    SmfFile Input;
    SmfWriter Output;
    std::unique_ptr<KVSaveFile> Target;
    std::string WriteError;        // why a write failed
    bool WriteErrorReported = false;
    QString ReadFailureText;
};
