// The algorithmic chords: chord events laid on the algorithm's row. Inside
// an event time is cut into phrases; each phrase opens on the event's start
// root, changes chords by weighted root steps and chord types, hands every
// chord to the environment and ends with a cadence written as notes into the
// note tracks beside the algorithm.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "cadence.h"
#include "kvgrouptargets.h"
#include "kvharmonyalgo.h"
#include "kvharmonyevents.h"
#include "typeid.h"

namespace kvmixedchords {

constexpr int kChordsTypeID = kvTypeId("mxch");
constexpr int kChordsFlags = 0x20330020;
constexpr int32_t kChordsLayout = 502;
constexpr int32_t kEventColour = 0x8080FF;  // Windows colour value

// The own variables, in the order they are registered.
enum TChordVariable { cvChordRoot, cvChordType, cvChordDuration, cvPhraseModifier, cvCadenceType, cvCadenceDuration };
constexpr int kChordVariables = 6;

// A cadence entry that owns its arrays.
struct TCadenceEntry : TCadence {
    TCadenceEntry() = default;
    TCadenceEntry(const TCadenceEntry& other);
    TCadenceEntry& operator=(const TCadenceEntry& other);
    ~TCadenceEntry();
    // Durations and masks as pairs, `count` of them.
    void Assign(const std::vector<uint8_t>& durations, const std::vector<int32_t>& masks);
    // The sum of the chord durations.
    int Units() const;
};

struct TThemeEvent : TMEvent {
    std::vector<uint8_t> CadenceList{0};
    std::vector<uint8_t> RootSteps{5};
    std::vector<uint8_t> ChordTypeList;
    // By position in the object's note tracks; each flag follows its track.
    std::vector<bool> CadenceTrackFlags;
    // Flags of tracks that left the list and may come back.
    TKVParkedValues<bool> ParkedTrackFlags;
    TCadenceEntry Cadences[kvHarmonyEntries];
    TFVChord ChordTypes[kvHarmonyEntries];
    // The 16 settings of the block, from RootMode to the reserved word after
    // BeatMode.
    int16_t RootMode = 1;
    int16_t StartRoot = 1;
    int16_t Reserved1 = 0;
    int16_t ChordDurationHigh = 4, ChordDurationLow = 4, ChordDurationStart = 4;
    int16_t PhraseModifierHigh = 0, PhraseModifierLow = 0, PhraseModifierStart = 0;
    int16_t CadenceDurationHigh = 2, CadenceDurationLow = 2, CadenceDurationStart = 2;
    int16_t Reserved2 = 0;
    int16_t PhraseMeasures = 4;
    int16_t BeatMode = 0;
    int16_t Reserved3 = 0;
    int32_t Colour = kEventColour;
    QString Name;
};

class TThemeParms : public TKVHarmonyAlgo<TThemeEvent> {
public:
    TThemeParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);

    TAbstrParameters* Clone() const override;
    // A change of the tree moves the cadence flags with their tracks at once.
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    // Another version leaves the object unchanged; so does a damaged block,
    // which throws EStreamError.
    void LoadFromStream(unsigned char* buffer, int size) override;
    // The note tracks are refreshed before the editor opens.
    void EditTMEvent(const TMEvent* event) const override;

    // The note tracks under the parent; each event gets one cadence flag
    // per track, each flag staying with its track through the tree's edits
    // (a track new to the list on, flags past the list dropped). Flags read
    // from a block count the list found first once the object is in a tree;
    // outside a tree nothing changes.
    void RefreshNoteTracks() const;
    std::vector<TAbstrParameters*> GetNoteTracks() const;
    int GetVoiceCountIndex() const { return VoiceCountIndex; }

    // The pitches of a cadence chord moved by octaves, voice by voice, to
    // within a tritone of the previous pitches; the chord is first repeated
    // until it has as many tones as there are voices. A chord without tones
    // is left as it is.
    static void VoiceLead(const std::vector<int16_t>& previous, std::vector<int16_t>& chord);

protected:
    void RunEditor(TThemeEvent* event) const override;
    void EventsReplaced() const override;

private:
    void SetVariableRanges();
    void StartPhrase(TAbstrCompEnvironment& env, int time);
    void ChangeChord(TAbstrCompEnvironment& env);
    void SetChord(TAbstrCompEnvironment& env, int chordType);
    // Writes the cadence from `time` over `length` ticks into the tracks
    // whose flag is set; called without the lock.
    void WriteCadence(TAbstrCompEnvironment& env, const TCadenceEntry& cadence, int length, int time,
                      const std::vector<bool>& flags, const std::vector<TAbstrParameters*>& tracks);

    mutable std::vector<TAbstrParameters*> NoteTracks;
    // The tracks the flags are laid out for.
    mutable TKVTargetLayout Layout;
    std::vector<int16_t> ChordPitches;
    std::vector<int16_t> VoiceCounts;
    int VoiceCountIndex = -1;
    int16_t Root = 0;
    int16_t CadenceIndex = 0;
    int ChordDuration = 0;
    int CadenceLength = 0;
    int PhraseEnd = 0;
    int CadenceUnits = 0;
    int TicksPerMeasure = 960;
};

}  // namespace kvmixedchords
