// The note track's MIDI conversion: notes from a standard MIDI file track,
// from a recording and from a list of finished notes; and the notes as a
// file track, as events for the output device's queue and as finished notes.
// All times are ticks at 240 to the quarter note.
#include "trackparms.h"

#include <QString>
#include <algorithm>
#include <limits>
#include <memory>
#include <stdexcept>

#include "abstriodevice.h"

namespace kvtrack {

namespace {

const int kImportDuration = 120;
const int16_t kImportPressure = 64;
const int16_t kFullArticulation = 100;
// The Status byte that takes a used Note Off out of later searches.
const uint8_t kUsedNoteOff = 0x16;

enum : uint8_t {
    kNoteOff = 0x80,
    kNoteOn = 0x90,
    kKeyPressure = 0xA0,
    kControlChange = 0xB0,
    kProgramChange = 0xC0,
};

enum : uint8_t { kCtlVolume = 7, kCtlPan = 10, kCtlReverb = 91, kCtlChorus = 93 };

TMusicEvent* newNote(int32_t time, int32_t duration, uint16_t channel, int pitch, int volume,
                     int articulation)
{
    auto* note = new TMusicEvent;
    note->Time = time;
    note->Duration = duration;
    note->Channel = channel;
    note->Flags = 0;
    note->Pitch = int16_t(pitch);
    note->Volume = int16_t(volume);
    note->Pressure = kImportPressure;
    note->Articulation = int16_t(articulation);
    return note;
}

// The channel and transposition the instrument gives every note out.
struct TOutputSettings {
    uint8_t Channel = 0;
    int Transpose = 0;

    explicit TOutputSettings(TAbstrInstrument* instrument)
    {
        if (!instrument)
            return;
        // A channel above 15 would change the kind of every message.
        Channel = uint8_t(instrument->GetAttributeValue(QStringLiteral("Channel"), 0)) & 0x0F;
        Transpose = TTrackParms::TransposeOf(instrument);
    }

    // The MIDI note of a note, or -1 when it is not given out.
    int PitchOf(const TMusicEvent& note) const
    {
        if (note.Flags & nfSilent)
            return -1;
        const int pitch = note.Pitch + Transpose;
        return pitch >= 1 && pitch <= 127 ? pitch : -1;
    }
};

void setEvent(MidiEvent& event, int32_t time, uint8_t status, uint8_t data1, uint8_t data2)
{
    event.Time = uint32_t(time);
    event.Status = status;
    event.Data1 = data1;
    event.Data2 = data2;
    event.Data3 = 0;
}

// The export order: time (signed); at one tick the program and controller
// changes first, by status descending and their data bytes, then the note
// messages in the order a note's life asks (kvMidiTickRank, as the output
// port plays them), then their data bytes.
bool exportOrder(const MidiEvent& a, const MidiEvent& b)
{
    if (a.Time != b.Time)
        return int32_t(a.Time) < int32_t(b.Time);
    const bool noteA = kvIsNoteMessage(a), noteB = kvIsNoteMessage(b);
    if (noteA != noteB)
        return noteB;
    if (noteA) {
        const int rankA = kvMidiTickRank(a), rankB = kvMidiTickRank(b);
        if (rankA != rankB)
            return rankA < rankB;
    } else if (a.Status != b.Status) {
        return a.Status > b.Status;
    }
    if (a.Data1 != b.Data1)
        return a.Data1 < b.Data1;
    return a.Data2 < b.Data2;
}

// The fourth byte of a note's end: marked when the note starts at the same
// tick, so that the ordering puts its end after its start.
uint8_t endMark(const TMusicEvent& note, int32_t release)
{
    return release == note.Time ? kMidiEndsAtOnce : 0;
}

}  // namespace

int32_t TTrackParms::SoundingEnd(const TMusicEvent& note)
{
    const auto product = int32_t(uint32_t(int64_t(note.Duration) * note.Articulation));
    return int32_t(uint32_t(note.Time) + uint32_t(product / 100));
}

int TTrackParms::TransposeOf(TAbstrInstrument* instrument)
{
    return instrument ? int8_t(instrument->GetAttributeValue(QStringLiteral("Transpose"), 0)) : 0;
}

void TTrackParms::MidiToData(MidiEvent* events, int count)
{
    auto lock = LockNotes();
    if (count == 0) {
        StepNotes.clear();
        return;
    }
    if (count < 0 || !events)
        return;
    TAbstrInstrument* instrument = GetInstrument();
    // The track plays on one channel, and every note goes out on it: the
    // channel of its notes, else (a track without notes) that of its first
    // program change. Only that channel's program and controllers are the
    // track's; the first program change of the channel is its program.
    int noteChannel = -1, programChannel = -1;
    // The levels the channel plays its notes with are the controllers set up
    // to its first note: files often set them a few ticks in, after a reset
    // message. A later change is a move within the piece, which the
    // instrument's one setting cannot hold. A track without notes takes
    // those at 0.
    uint32_t levelsUntil = 0;
    for (int i = 0; i < count && noteChannel < 0; ++i) {
        const uint8_t kind = events[i].Status & 0xF0;
        if (kind == kNoteOn && events[i].Data2 > 0) {
            noteChannel = events[i].Status & 0x0F;
            levelsUntil = events[i].Time;
        } else if (kind == kProgramChange && programChannel < 0) {
            programChannel = events[i].Status & 0x0F;
        }
    }
    const int trackChannel = noteChannel >= 0 ? noteChannel : programChannel;
    bool programTaken = false;
    for (int i = 0; i < count; ++i) {
        const MidiEvent& event = events[i];
        const uint8_t kind = event.Status & 0xF0;
        const uint16_t channel = event.Status & 0x0F;
        if (kind == kNoteOn && event.Data2 > 0) {
            std::unique_ptr<TMusicEvent> note(newNote(int32_t(event.Time), kImportDuration, channel,
                                                      event.Data1, event.Data2, kFullArticulation));
            Notes.push_back(note.get());
            NoteAppended(note.get());
            StepNotes.push_back(note.release());
        } else if (kind == kNoteOn || kind == kNoteOff) {
            const auto open = std::find_if(StepNotes.begin(), StepNotes.end(), [&](const TMusicEvent* note) {
                return note->Channel == channel && note->Pitch == event.Data1;
            });
            if (open != StepNotes.end()) {
                (*open)->Duration = int32_t(event.Time) - (*open)->Time;
                NoteLengthened(*open);
                StepNotes.erase(open);
            }
        } else if (instrument && (trackChannel < 0 || channel == trackChannel)) {
            if (kind == kProgramChange && !programTaken) {
                instrument->SetAttributeValue(QStringLiteral("Patch"), event.Data1);
                instrument->SetAttributeValue(QStringLiteral("Channel"), channel);
                programTaken = true;
            } else if (kind == kControlChange && event.Time <= levelsUntil) {
                const char* setting = nullptr;
                switch (event.Data1) {
                case kCtlVolume: setting = "Volume"; break;
                case kCtlPan: setting = "Pan"; break;
                case kCtlReverb: setting = "Reverb"; break;
                case kCtlChorus: setting = "Chorus"; break;
                default: break;
                }
                if (setting)
                    instrument->SetAttributeValue(QString::fromLatin1(setting), event.Data2);
            }
        }
    }
    // No program change names the channel (a General MIDI drum track on
    // channel 10 has none): the notes do.
    if (instrument && !programTaken && trackChannel >= 0)
        instrument->SetAttributeValue(QStringLiteral("Channel"), trackChannel);
}

void TTrackParms::MidiToData(const TMidiEventVector& events)
{
    // One pass with the open notes of each pitch, oldest first: an end goes
    // to the oldest open note of its pitch, which is the note that a search
    // from each Note On for the first later unused end would give it. An
    // input keeps up to 65536 events, too many to search from every note.
    // A Note On of velocity 0 ends a note, as keyboards send it.
    auto lock = LockNotes();
    std::vector<std::vector<TMusicEvent*>> open(128);
    std::vector<size_t> oldest(128, 0);
    for (MidiEvent* event : events) {
        if (!event)
            continue;
        const uint8_t kind = event->Status & 0xF0;
        const uint8_t pitch = event->Data1 & 0x7F;
        if (kind == kNoteOn && event->Data2 > 0) {
            std::unique_ptr<TMusicEvent> note(
                newNote(int32_t(event->Time), kImportDuration, 0, event->Data1, event->Data2, kFullArticulation));
            open[pitch].push_back(note.get());
            Notes.push_back(note.release());
        } else if (kind == kNoteOn || kind == kNoteOff) {
            std::vector<TMusicEvent*>& waiting = open[pitch];
            if (oldest[pitch] == waiting.size())
                continue;
            TMusicEvent* note = waiting[oldest[pitch]++];
            note->Duration = int32_t(event->Time) - note->Time;
            event->Status = kUsedNoteOff;
        }
    }
    ForgetNoteOrder();
}

void TTrackParms::MidiToData(const TMidiNoteVector& notes)
{
    auto lock = LockNotes();
    // Growing by doubling: a recording hands its notes over a few at a time.
    if (Notes.capacity() - Notes.size() < notes.size())
        Notes.reserve(std::max(Notes.size() + notes.size(), 2 * Notes.capacity()));
    for (const MidiNote* source : notes)
        if (source)
            Notes.push_back(newNote(int32_t(source->Time), int32_t(source->Duration), 0, source->Note,
                                    source->Velocity, source->Articulation));
    ForgetNoteOrder();
}

int TTrackParms::DataToMidi(MidiEvent** events, bool header) const
{
    TAbstrInstrument* instrument = GetInstrument();
    const TOutputSettings out(instrument);
    uint8_t patch = 0, pan = 64, volume = 64, chorus = 0, reverb = 0;
    if (instrument) {
        patch = uint8_t(instrument->GetAttributeValue(QStringLiteral("Patch"), 0));
        pan = uint8_t(instrument->GetAttributeValue(QStringLiteral("Pan"), 64));
        volume = uint8_t(instrument->GetAttributeValue(QStringLiteral("Volume"), 64));
        chorus = uint8_t(instrument->GetAttributeValue(QStringLiteral("Chorus"), 0));
        reverb = uint8_t(instrument->GetAttributeValue(QStringLiteral("Reverb"), 0));
    }
    const bool hasProgram = patch != 255;

    auto lock = LockNotes();
    const size_t headerSize = instrument ? (hasProgram ? 5 : 4) : 0;
    if (Notes.size() > (size_t(std::numeric_limits<int>::max()) - headerSize) / 3)
        throw std::length_error("The track has too many notes for one MIDI track");
    const size_t capacity = 3 * Notes.size() + headerSize;
    if (capacity == 0)
        return 0;
    MidiEvent* array = new MidiEvent[capacity];
    if (events)
        *events = array;
    std::unique_ptr<MidiEvent[]> orphan(events ? nullptr : array);

    size_t written = 0;
    const auto put = [array, &written](int32_t time, uint8_t status, uint8_t data1, uint8_t data2,
                                       uint8_t mark = 0) {
        MidiEvent& event = array[written++];
        setEvent(event, time, status, data1, data2);
        event.Data3 = mark;
    };
    if (header && instrument) {
        const uint8_t control = kControlChange | out.Channel;
        if (hasProgram)
            put(0, kProgramChange | out.Channel, patch > 127 ? 0 : patch, 0);
        put(0, control, kCtlPan, pan);
        put(0, control, kCtlVolume, volume);
        put(0, control, kCtlChorus, chorus);
        put(0, control, kCtlReverb, reverb);
    }
    for (const TMusicEvent* note : Notes) {
        const int pitch = out.PitchOf(*note);
        if (pitch < 0)
            continue;
        const int32_t release = SoundingEnd(*note);
        const auto velocity = uint8_t(note->Volume);
        const uint8_t mark = endMark(*note, release);
        put(note->Time, kNoteOn | out.Channel, uint8_t(pitch), velocity);
        put(release, kNoteOff | out.Channel, uint8_t(pitch), velocity, mark);
        put(release, kKeyPressure | out.Channel, uint8_t(pitch), uint8_t(note->Pressure), mark);
    }
    if (written > 1)
        std::stable_sort(array, array + written, exportOrder);
    // The mark only placed an event; every event goes out with 0 there.
    for (size_t i = 0; i < written; ++i)
        array[i].Data3 = 0;
    return int(written);
}

void TTrackParms::DataToMidi(TMidiEventSet& events, int start, int end) const
{
    TAbstrInstrument* instrument = GetInstrument();
    TAbstrIODevice* device = instrument ? instrument->GetOutputDevice() : nullptr;
    if (!device)
        return;
    const TOutputSettings out(instrument);
    auto lock = LockNotes();
    for (const TMusicEvent* note : Notes) {
        if (note->Time < start || note->Time >= end)
            continue;
        const int pitch = out.PitchOf(*note);
        if (pitch < 0)
            continue;
        const int32_t release = SoundingEnd(*note);
        const auto velocity = uint8_t(note->Volume);
        MidiEvent* on = device->NewEvent();
        MidiEvent* off = device->NewEvent();
        MidiEvent* pressure = device->NewEvent();
        if (!on || !off || !pressure)
            return;  // the pool is exhausted: nothing half of a note goes out
        setEvent(*on, note->Time, kNoteOn | out.Channel, uint8_t(pitch), velocity);
        setEvent(*off, release, kNoteOff | out.Channel, uint8_t(pitch), velocity);
        setEvent(*pressure, release, kKeyPressure | out.Channel, uint8_t(pitch), uint8_t(note->Pressure));
        // The queue orders a note without length by this mark; the port
        // clears it before the record goes out.
        off->Data3 = pressure->Data3 = endMark(*note, release);
        events.insert(on);
        events.insert(off);
        events.insert(pressure);
    }
}

void TTrackParms::DataToMidi(TMidiNoteSet& notes, int start, int end) const
{
    const TOutputSettings out(GetInstrument());
    auto lock = LockNotes();
    for (const TMusicEvent* note : Notes) {
        if (note->Time < start || note->Time >= end)
            continue;
        const int pitch = out.PitchOf(*note);
        if (pitch < 0)
            continue;
        auto* made = new MidiNote;
        made->Time = uint32_t(note->Time);
        made->Duration = uint32_t(note->Duration);
        made->Status = 0;
        made->Note = uint8_t(pitch);
        made->Velocity = uint8_t(note->Volume);
        made->Articulation = uint8_t(note->Articulation);
        notes.insert(made);
    }
}

}  // namespace kvtrack
