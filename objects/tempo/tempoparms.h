// The tempo track: the tempo map of a composition. While a composition is
// composed it records each change of the tempo that the composition object
// hands the environment, one event per change; it turns the map into tempo
// records for MIDI files and for playback, and reads a MIDI file's map.
#pragma once

#include <cstdint>

#include "kveventtrack.h"
#include "typeid.h"

namespace kvtempo {

// One tempo change, 12 bytes in memory and in the state block alike.
struct TMusicEvent : TMEvent {
    int32_t Tempo = 0;  // quarter notes per minute
};

constexpr int kTempoTypeID = kvTypeId("Tpol");
constexpr int kTempoFlags = 0x6A194080;
constexpr int kTempoLayout = 402;
// The largest microseconds per quarter note a tempo record carries.
constexpr int32_t kMaxMicroseconds = 0xFFFFFF;

class TTrackParms : public TKVEventTrack<TMusicEvent> {
public:
    TTrackParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);

    TAbstrParameters* Clone() const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    int SaveToStream(unsigned char** buffer, int flags) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    void MidiToData(MidiEvent* events, int count) override;
    void MidiToData(const TMidiEventVector& events) override;
    int DataToMidi(MidiEvent** events, bool flag) const override;
    void DataToMidi(TMidiEventSet& events, int start, int end) const override;

    // Quarter notes per minute and microseconds per quarter note; 0 for a
    // value that has no counterpart (0 or less).
    static int32_t MicrosecondsOf(int32_t tempo);
    static int32_t TempoOf(int32_t microseconds);

protected:
    bool FillRecord(const TMusicEvent& event, MidiEvent& record) const override;

    int32_t LastTempo = 0;  // recorded last in the current run
};

}  // namespace kvtempo
