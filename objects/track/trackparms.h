// The note track: a list of notes, the twelve control variables through which
// the environment and the algorithms steer the notes it composes, a rhythm
// string, the options of its note generator and the instrument it plays on.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <mutex>
#include <vector>

#include "kvexport.h"
#include "kvparameters.h"
#include "meiterator.h"
#include "typeid.h"

class TAbstrCompEnvironment;

namespace kvtrack {

// One note, 20 bytes in memory and in the state block alike. A plain record
// made with a plain `new`, so holders that do not know the kind may free a
// copy with kvFreeEvent.
struct TMusicEvent : TMEvent {
    uint16_t Channel = 0;
    uint16_t Flags = 0;
    int16_t Pitch = 0;
    int16_t Volume = 0;
    int16_t Pressure = 0;
    int16_t Articulation = 0;  // percent of Duration that sounds
};

// Note flags.
enum : uint16_t {
    nfOwnPitchSource = 0x0100,
    nfSnapToChord = 0x0200,
    nfSnapToScale = 0x0400,
    nfNew = 0x1000,
    nfSilent = 0x4000,
};

// Bit numbers of TTrackParms::Options.
enum : int {
    opExtendRange = 1,
    opTransposeRange = 2,
    opWrapRange = 3,
    opDeleteOutliers = 4,
    opAttackSustain = 12,
    opArpBackward = 18,
    opArpForward = 19,
};

constexpr int kTrackTypeID = kvTypeId("TRAK");
constexpr int kTrackFlags = 0x68280008;
constexpr int kTrackVariableCount = 12;
constexpr int kTrackLayout = 501;
// SaveToStream flag: write a note count of 0 and no notes.
constexpr int kSaveWithoutNotes = 0x8000;

// Indexes of the track's variable records.
enum TTrackVariable : int {
    tvPitch = 0,
    tvVoiceCount,
    tvChordalIntervals,
    tvVolume,
    tvAccent,
    tvRelease,
    tvKeyPressure,
    tvDuration,
    tvMultiplier,
    tvArticulation,
    tvHumanize,
    tvProbability,
};

// The hit test of a view: a note that starts in [Start, End) with its pitch
// in [Lowest, Highest].
class KV_API event_in_range {
public:
    event_in_range(int start, int end, int lowest, int highest);
    bool operator()(const TMEvent* note) const;

    int Start;
    int End;
    int Lowest;
    int Highest;
};

class TTrackParms;
class TTrackParmsForm;

// Walks the live note list by position, so a list changed under it gives
// null or another note, never a dangling one.
class TMusicEventIter : public TMEIterator {
public:
    explicit TMusicEventIter(const TTrackParms* track);
    TMEvent* First() override;
    TMEvent* Next() override;
    TMEvent* Find(int time) override;
    TMEvent* Current() override;

private:
    static constexpr long kNone = -1;
    const TTrackParms* Track;
    long Position = kNone;  // kNone, an index, or the list's size for the end
};

class TTrackParms : public TKVParameters {
public:
    TTrackParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    TTrackParms(const TTrackParms& source);
    ~TTrackParms() override;

    TTrackParms& operator=(const TTrackParms&) = delete;

    TAbstrParameters* Clone() const override;
    // The settings window (trackform.cpp): made on the first call, brought
    // to the front on the next.
    void ShowEditor() override;
    int GetAttributeValue(const QString& name, QVariant& value) const override;
    int SetAttributeValue(const QString& name, const QVariant& value) const override;
    void SetOwner(TAbstrMusicObject* owner) override;
    int GetVariableCount() const override;
    const QString& GetVariableName(int index) const override;
    int SaveToStream(unsigned char** buffer, int flags) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* GetCurrentTMEvent() const override;
    void CopyTMEventRange(TMEventVector& out, int start, int end) const override;
    void DeleteTMEventRange(int start, int end) const override;
    void PasteTMEvents(TMEventVector& events, int time, int end) const override;
    int AddEventListener(TAbstrParameters* listener) const override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void InsertTMEvent(const TMEvent* note, const TAbstrParameters* source) const override;
    TMEvent* CopyTMEvent(const TMEvent* note, int8_t pitchMap) const override;
    void DeleteTMEvent(const TMEvent* note) const override;
    int FindTMEvent(int time, TConstMEventVector& found) const override;
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    TMEvent* FindTMEvent(const TEventPosition& position) const override;
    TMEIterator* GetTMEventEnumerator() const override;
    void EditTMEvent(const TMEvent* note) const override;
    int GetTMEPropertyCount() const override;
    int GetTMEPropertyInfo(TMEPropertySpecs& specs, QString& name, int index) const override;
    int GetTMEPropertyValue(const TMEvent* note, const QString& name, QVariant& value) const override;
    int SetTMEPropertyValue(const TMEvent* note, const QString& name,
                            const QVariant& value) const override;
    // MIDI conversion (trackmidi.cpp); drawing and Csound score lines
    // (trackdisplay.cpp).
    void MidiToData(MidiEvent* events, int count) override;
    void MidiToData(const TMidiEventVector& events) override;
    void MidiToData(const TMidiNoteVector& notes) override;
    int DataToMidi(MidiEvent** events, bool header) const override;
    void DataToMidi(TMidiEventSet& events, int start, int end) const override;
    void DataToMidi(TMidiNoteSet& notes, int start, int end) const override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    void WriteCSText(int firstTable, int tableCount, int instrument, int instrumentCount,
                     FILE* score) const override;
    // The semitones every note is moved by on its way out, to MIDI as to a
    // score: the instrument's "Transpose" as a signed byte, 0 without one.
    static int TransposeOf(TAbstrInstrument* instrument);
    // Where a note stops sounding, as every output has it (the MIDI file's
    // Note Off, playback, the drawing, the Csound score): Time + Duration *
    // Articulation / 100 in wrapping 32-bit arithmetic, the quotient
    // truncated toward zero.
    static int32_t SoundingEnd(const TMusicEvent& note);

    // Frees every note of Notes and empties it.
    virtual void ClearNotes();

    // Variables.
    TVariablePropertiesEx* NewVariable(int index) const;
    static void SetVariableLimits(int index, TVariablePropertiesEx& record);
    void ResetVariables() const;
    // The environment's value of variable `index` for this step; an index
    // past the record list throws std::out_of_range.
    int ComposeVariable(int index, TAbstrCompEnvironment& env) const;

    void SetOption(int bit) const { Options |= 1u << bit; }
    void ClearOption(int bit) const { Options &= ~(1u << bit); }
    bool TestOption(int bit) const { return (Options >> bit) & 1u; }

    // Note-list helpers shared by editing, composing and conversion. Each
    // takes the note lock itself.
    void SortNotes() const;
    TMusicEvent* RemoveEvent(TMusicEvent* note) const;
    void DropPendingNotes() const;
    void PurgeSilentNotes() const;
    void TruncateAtStart() const;
    // Tells every listener, in the order of listing, of CurrentNote.
    void NotifyListeners() const;

    // Composing (generate.cpp): what a run does in each mode, and the note
    // generator with its chord voices, arpeggios and pitch range treatment.
    CompMode SetCompositionMode(CompMode mode) const override;
    void SetCompTime(int time) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;
    void PlacePendingNotes(TAbstrCompEnvironment& env);
    TMusicEvent* FindArrangeNote(int time) const;
    TMusicEvent* NextArrangeNote();
    void GenerateStep(TAbstrCompEnvironment& env);
    void CloseStepNotes(int time) const;
    void AddSpacedVoice(TAbstrCompEnvironment& env);
    void AddClosedVoices(TAbstrCompEnvironment& env, int voices);
    void AddOpenVoices(TAbstrCompEnvironment& env, int voices);
    int RealizeChord();
    void StoreNote(TMusicEvent* note);
    void MakeGeneratedChord();
    int ArpeggiateForward();
    int ArpeggiateBackward();
    int AddLeadIn();

    // The compose worker changes the notes while the main thread draws,
    // plays and edits them: whoever walks or changes Notes, PendingNotes,
    // FreeNotes or StepNotes holds this lock (it is recursive, so a holder
    // may call the helpers above). Listeners are called without it.
    std::unique_lock<std::recursive_mutex> LockNotes() const
    {
        return std::unique_lock<std::recursive_mutex>(NotesLock);
    }

    // The settings a run reads at its steps (the variable records, the
    // options, the pitch source, the mode, the generator) are changed by the
    // settings window on the main thread while a real-time run goes on: a
    // step holds this lock from its start to its end, and every edit holds it
    // too, so an edit lands between two steps. Taken before LockNotes.
    std::unique_lock<std::recursive_mutex> LockSettings() const
    {
        return std::unique_lock<std::recursive_mutex>(SettingsLock);
    }
    bool GetVariableValue(TVariableProperties& record, int variableIndex) const override;
    bool SetVariableValue(const TVariableProperties& record, int variableIndex) const override;
    bool ResetVariable(int variableIndex) const override;

    // Read access for the iterator, drawing and conversion (under the lock).
    const std::vector<TMusicEvent*>& GetNotes() const { return Notes; }

    // The names of the twelve variables and of the six event properties.
    static const QString& VariableName(int index);
    static const QString& PropertyName(int index);

protected:
    friend class TMusicEventIter;
    friend class TTrackParmsForm;

    int RegisterTrackVariable(int index) const;

    // What the time lookups know of Notes. Whoever changes Notes, or the
    // Time or Duration of a note in it, tells it here under the note lock:
    // NoteAppended after a push_back, NoteLengthened after a Duration is
    // set, NotesRemoved after notes leave the list, ForgetNoteOrder after
    // anything else (a Time set, a sort, a bulk change). A change not told
    // would make the lookups miss notes, so when in doubt, forget.
    void NoteAppended(const TMusicEvent* note) const;
    void NoteLengthened(const TMusicEvent* note) const;
    void NotesRemoved() const;
    void ForgetNoteOrder() const { NoteOrder = TNoteOrder::Unknown; }

    // The position in Notes of the first note (in list order) that sounds at
    // `time`, or Notes.size(). In a list sorted by start whose notes last at
    // most LongestNote, no note that starts LongestNote or more before `time`
    // can sound at it, so the look starts after those (found by halving)
    // instead of at the front: an algorithm asking near the end of a long
    // track pays for the notes near `time` only. Any other list is searched
    // whole. Called under the note lock.
    size_t FirstSounding(int time) const;
    // Whether Notes is sorted by start, walked again only when the order
    // was forgotten. Called under the note lock.
    bool NotesSorted() const;
    void LearnNoteOrder() const;

    enum class TNoteOrder : uint8_t { Unknown, Sorted, Unsorted };
    mutable TNoteOrder NoteOrder = TNoteOrder::Unknown;
    mutable int64_t LongestNote = 0;  // no note of a Sorted list lasts longer
    mutable size_t KnownCount = 0;    // Notes.size() when NoteOrder was last kept

    // What a state block holds, parsed and checked before anything changes.
    struct TBlockContents;
    void ParseBlock(const char* data, int size, TBlockContents& out) const;
    void CommitBlock(TBlockContents& block);

    mutable std::recursive_mutex NotesLock;
    mutable std::recursive_mutex SettingsLock;

    // Helpers of composing (generate.cpp).
    TVariablePropertiesEx& VariableRecord(int index) const;
    // A record for a new note: one the run took back, or a new one. The
    // caller holds the note lock.
    TMusicEvent* TakeNoteRecord() const;
    void RemoveNoteRange(int start, int end, bool reuse) const;
    bool AddVoice(int16_t pitch);
    void BuildPitchSet(TAbstrCompEnvironment& env, std::vector<int16_t>& set) const;
    void AddRootPositionVoices(TAbstrCompEnvironment& env, int voices, bool open);
    int Arpeggiate(bool backward);

    // The fields of a composition run below (CurrentNote to ArrangeGap,
    // GeneratedChord, Rhythm, RhythmIndex, LastPitch, DrawAppended) belong to
    // composing (generate.cpp).
    mutable const TAbstrParameters* InsertSource = nullptr;
    mutable uint32_t Options = 0;
    mutable TMusicEvent* CurrentNote = nullptr;
    int StepDuration = 1;
    int StepTime = 0;
    int StartTime = 0;
    int EndTime = 0;
    mutable std::vector<TAbstrParameters*> Listeners;
    mutable std::vector<TMusicEvent*> Notes;
    mutable long ArrangeCursor = -1;  // position in Notes, -1 for none
    mutable std::vector<TMusicEvent*> StepNotes;
    mutable std::vector<TMusicEvent*> PendingNotes;
    mutable std::vector<TMusicEvent*> FreeNotes;
    mutable int ArrangeGap = 0;
    std::vector<int16_t> GeneratedChord;
    std::vector<int16_t> Rhythm;
    QString RhythmText;
    int16_t RhythmIndex = 0;
    int16_t LastPitch = 0;
    int16_t ChordMode = 0;
    bool DrawAppended = false;
    bool ExtendRange = true;
    bool TransposeRange = false;
    bool WrapRange = false;
    bool DeleteOutliers = false;
    bool UseGeneratedChords = false;
    bool ArpBackward = false;
    bool ArpForward = false;

private:
    void InitFields();
    void FreeVariables();
};

}  // namespace kvtrack
