// The composition's share of a standard MIDI file: its tempo map. A file
// that carries no tempo plays at the reader's 120, whatever the tempo field
// said; so the composition gives its meter, its key and the tempo at the
// start, and the tempo and key changes that its sections bring, sampled over
// the composition's length (or as far as its music goes, when longer) with
// the same lookup (looping included) and the same curves as a composing run.
// A gap between sections keeps the tempo that was reached, as composing
// does, and returns to the composition's key.
// A file read in gives the composition its meter and key the same way back.
#include <algorithm>
#include <vector>

#include "abstrfactory.h"
#include "compparms.h"
#include "kvmusicend.h"
#include "midirecords.h"

namespace kvcomp {

namespace {

// Tempo changes inside a curved section are looked for this often; a
// section's start between two samples is met at the next one.
constexpr int kSampleTicks = 10;

MidiEvent tempoRecord(int time, int tempo)
{
    const int32_t m = 60000000 / std::max(tempo, 1);
    MidiEvent record;
    record.Time = uint32_t(time);
    record.Status = kSmfTempoStatus;
    record.Data1 = uint8_t(m >> 16);
    record.Data2 = uint8_t(m >> 8);
    record.Data3 = uint8_t(m);
    return record;
}

// A key index 0..14 with its tonality as the file writes it: sharps (flats
// negative) and 1 for minor; false for no key.
bool keyRecord(int time, int8_t key, int8_t tonality, MidiEvent& record)
{
    if (key < 0 || key > 14 || tonality < 0 || tonality > 1)
        return false;
    const int sharps = key <= 7 ? key : 7 - key;
    record.Time = uint32_t(time);
    record.Status = kSmfMetaStatus;
    record.Data1 = kSmfKeySignature;
    record.Data2 = uint8_t(int8_t(sharps));
    record.Data3 = uint8_t(tonality);
    return true;
}

}  // namespace

int TCompParms::DataToMidi(MidiEvent** events, bool) const
{
    // A run composed past the composition's end (the sections looping on)
    // left music and tempi there: the map goes as far, so that the keys loop
    // with the tempi.
    const int64_t musicEnd = kvMusicEnd(GetOwner(), obfComposition);
    std::vector<MidiEvent> records;
    {
        auto lock = LockSettings();
        MidiEvent meter;
        meter.Status = kSmfMetaStatus;
        meter.Data1 = kSmfTimeSignature;
        meter.Data2 = uint8_t(std::clamp(BeatsPerMeasure, 1, 255));
        int power = 0;
        for (int value = BeatNoteValue(TicksPerBeat); value > 1; value /= 2)
            ++power;
        meter.Data3 = uint8_t(power);
        records.push_back(meter);

        int tempo = ControllerTempo();
        int8_t key = KeySignature, tonality = Tonality;
        MidiEvent record;
        if (keyRecord(0, key, tonality, record))
            records.push_back(record);
        bool tempoGiven = false;
        const int64_t end = std::min<int64_t>(std::max<int64_t>({Length, musicEnd, 1}), INT32_MAX);
        for (int64_t at = 0; at < end; at += kSampleTicks) {
            const int time = int(at);
            const auto* section = static_cast<const TCompEvent*>(FindTMEvent(time, true));
            int8_t nowKey = KeySignature, nowTonality = Tonality;
            int nowTempo = tempo;
            if (section) {
                nowKey = section->KeySignature;
                nowTonality = section->Tonality;
                const int t = SectionTempo(*section, SectionPosition);
                if (t > 0)
                    nowTempo = t;
            }
            if (!tempoGiven || nowTempo != tempo) {
                records.push_back(tempoRecord(time, nowTempo));
                tempo = nowTempo;
                tempoGiven = true;
            }
            if (nowKey != key || nowTonality != tonality) {
                // A span without a key (atonal) has no signature of its own.
                if (keyRecord(time, nowKey, nowTonality, record))
                    records.push_back(record);
                key = nowKey;
                tonality = nowTonality;
            }
        }
    }
    auto* array = new MidiEvent[records.size()];
    std::copy(records.begin(), records.end(), array);
    if (events)
        *events = array;
    else
        delete[] array;
    return int(records.size());
}

void TCompParms::MidiToData(MidiEvent* events, int count)
{
    if (!events || count <= 0)
        return;
    auto lock = LockSettings();
    bool meterTaken = false, keyTaken = false;
    for (int i = 0; i < count && !(meterTaken && keyTaken); ++i) {
        const MidiEvent& e = events[i];
        if (e.Status != kSmfMetaStatus)
            continue;
        if (e.Data1 == kSmfTimeSignature && !meterTaken) {
            meterTaken = true;
            // A beat the composition has no unit for (a 64th and shorter)
            // keeps the composition's; the count of beats is taken all the same.
            if (e.Data3 <= 5)
                TicksPerBeat = 960 >> e.Data3;
            if (e.Data2 > 0)
                BeatsPerMeasure = e.Data2;
        } else if (e.Data1 == kSmfKeySignature && !keyTaken) {
            keyTaken = true;
            const int sharps = int8_t(e.Data2);
            if (sharps >= -7 && sharps <= 7 && e.Data3 <= 1) {
                KeySignature = int8_t(sharps >= 0 ? sharps : 7 - sharps);
                Tonality = int8_t(e.Data3);
                Mode = -1;
            }
        }
    }
    if (!meterTaken && !keyTaken)
        return;
    RecomputeLength();
    Label = MakeLabel(BeatsPerMeasure, TicksPerBeat, KeySignature, Tonality, Mode);
}

}  // namespace kvcomp
