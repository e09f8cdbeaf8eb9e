// Standard MIDI files (".mid"): an import makes a tempo track of the file's
// tempo map and a note track of every other file track; an export writes the
// tempo track first and then every object that gives MIDI events, in tree
// order. The bytes of the file are the MIDI toolkit's (TMaxMidiSMF); this
// filer decides which objects the tracks become and in which order they go.
#pragma once

#include <QString>
#include <vector>

#include "abstrkvfiler.h"
#include "abstrmusicobject.h"
#include "filererror.h"
#include "kvexport.h"
#include "midirecords.h"

class TAbstrMusicObject;
class TAbstrParameters;
class TFactory;
class TMaxMidiSMF;

class KV_API TMidiFiler : public TAbstrKVFiler {
public:
    explicit TMidiFiler(TFactory* factory);

    void SetFileName(const QString& path) override;
    // EFilerError (or the toolkit's EMidiFileError) when the file cannot be
    // opened or is damaged, and when no note track kind is registered.
    void Read(TAbstrMusicObject* root) override;
    // The old file stays in place unless the whole new one was written.
    void Write(TAbstrMusicObject* root) override;
    int BeginChunk(int tag) override;
    int WriteData(const void* bytes, int count) override;
    int EndChunk(int index) override;

    // The tempo records (status kSmfTempoStatus, microseconds per quarter
    // note) that an export of these objects carries, by time: the one map
    // that a player of the file follows, and that other exports of the same
    // objects follow too. Before the first record the tempo is 120.
    static std::vector<MidiEvent> TempoMap(const TParametersVector& parms);

    // The name that puts an object's track first in an export.
    static const char* const TempoTrackName;
    // Every track added tells the whole tree: a file of tens of thousands
    // of tracks (a few bytes each) would take minutes to open.
    static constexpr int MaxTracks = 4096;

private:
    // One object's events (unless `ownEvents` is false) and `extra` as one
    // track; nothing when there are none.
    void WriteTrack(const TAbstrParameters* parms, const std::vector<MidiEvent>& extra = {},
                    bool ownEvents = true);
    // The composition's records that go with the tempo map: its meter, its
    // key and, unless a tempo track holds tempi, its tempi.
    static std::vector<MidiEvent> compositionMap(const TParametersVector& parms);
    // The file-export records of an object.
    static std::vector<MidiEvent> eventsOf(const TAbstrParameters* parms);
    // Drops a write in progress without putting anything in place.
    void DiscardWrite();

    TFactory* Factory;
    QString FileName;
    TMaxMidiSMF* SMF;
};
