// The composition's share of a standard MIDI file: its tempo map. A file
// that carries no tempo plays at the reader's 120, whatever the tempo field
// said; so the composition gives its meter, its key and the tempo at the
// start, and the tempo and key changes that its sections bring, sampled over
// the composition's length with the same lookup (looping included) and the
// same curves as a composing run. A gap between sections keeps the tempo
// that was reached, as composing does, and returns to the composition's key.
#include <algorithm>
#include <vector>

#include "abstrfactory.h"
#include "compparms.h"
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
        for (int time = 0; time < std::max(Length, 1); time += kSampleTicks) {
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

}  // namespace kvcomp
