// The algorithmic chords: see themeparms.h.
#include "themeparms.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "bytestream.h"
#include "cadencechords.h"
#include "kvblocktext.h"
#include "kvsectionparms.h"
#include "themesform.h"

namespace kvmixedchords {

namespace {

// Generates chords and cadences from themed events. PreCompose resets the phrase state and the
// ticks in one measure. Compose then runs each step under Lock: a newly found event starts a
// phrase, which draws its cadence, its durations and its end; chords change every ChordDuration
// ticks. Near the phrase end, the cadence is copied out, and WriteCadence writes voice-led notes
// into the note tracks that are flagged, with no lock held. RefreshNoteTracks keeps each event's
// track flags aligned with the current track list. readEvent and writeEvent define the stream
// layout used by LoadBlock and SaveBlock.
const char* const kImageResource = ":/KVMixedChords01/IMAGE0";
// The chord types past the database's four stand for diatonic chords of
// three to six voices.
constexpr int kDatabaseChordTypes = 4;
constexpr int kLowestSubstitutePitch = 48;
constexpr int kSubstitutePitchRange = 24;

// The kSettings 16-bit settings are read and written through a pointer to RootMode, so their
// stream order is the order of those fields in the event.
int16_t* settingsOf(TThemeEvent& e) { return &e.RootMode; }
constexpr int kSettings = 16;

// Layout: ID, a 16-bit count, two zero bytes, then five bytes per chord (a duration byte and a
// 32-bit mask), then the name. Missing arrays are written as zeros.
void writeCadence(KVByteWriter& w, const TCadence& c)
{
    w.WriteI32(c.ID);
    w.WriteI16(int16_t(c.Count));
    w.WriteI16(0);
    for (int i = 0; i < c.Count; ++i) {
        w.WriteU8(c.Durations ? c.Durations[i] : 0);
        w.WriteI32(c.Masks ? c.Masks[i] : 0);
    }
    kvWriteBlockText(w, c.Name);
}

void readCadence(KVByteReader& r, TCadenceEntry& c)
{
    c.ID = r.ReadI32();
    const int16_t count = r.ReadI16();
    r.Skip(2);
    // A negative count throws. Require then checks that count times five bytes remain before
    // either vector is allocated.
    if (count < 0)
        throw EStreamError("a cadence of " + std::to_string(count) + " chords");
    r.Require(count * 5);
    std::vector<uint8_t> durations(static_cast<size_t>(count));
    std::vector<int32_t> masks(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        durations[size_t(i)] = r.ReadU8();
        masks[size_t(i)] = r.ReadI32();
    }
    c.Assign(durations, masks);
    c.Name = kvReadBlockText(r);
}

// Smallest event: four words, three empty lists, the flag count, two empty
// entry counts, the settings and a one-byte name.
constexpr int kSmallestEvent = 16 + 12 + 4 + 8 + 32 + 5;

void readEvent(KVByteReader& r, TThemeEvent& e)
{
    // Field order mirrors writeEvent exactly. The two entry counts index Cadences and ChordTypes
    // directly.
    e.CadenceList = kvReadByteList(r);
    e.RootSteps = kvReadByteList(r);
    e.ChordTypeList = kvReadByteList(r);
    e.CadenceTrackFlags.resize(size_t(r.ReadCount(2)));
    for (size_t k = 0; k < e.CadenceTrackFlags.size(); ++k)
        e.CadenceTrackFlags[k] = r.ReadI16() != 0;
    const int cadences = kvReadEntryCount(r);
    for (int i = 0; i < cadences; ++i)
        readCadence(r, e.Cadences[i]);
    const int types = kvReadEntryCount(r);
    for (int i = 0; i < types; ++i)
        e.ChordTypes[i] = kvReadFVChord(r);
    int16_t* settings = settingsOf(e);
    for (int i = 0; i < kSettings; ++i)
        settings[i] = r.ReadI16();
    e.Name = kvReadBlockText(r);
    // An empty list gets a default: cadence entry 0, which StartPhrase treats as no cadence, and
    // root step 5.
    if (e.CadenceList.empty())
        e.CadenceList = {0};
    if (e.RootSteps.empty())
        e.RootSteps = {5};
}

void writeEvent(KVByteWriter& w, const TThemeEvent& e)
{
    kvWriteByteList(w, e.CadenceList);
    kvWriteByteList(w, e.RootSteps);
    kvWriteByteList(w, e.ChordTypeList);
    w.WriteI32(int32_t(e.CadenceTrackFlags.size()));
    for (bool f : e.CadenceTrackFlags)
        w.WriteI16(f ? 1 : 0);
    // Always writes kvHarmonyEntries entries, whatever the count read earlier.
    w.WriteI32(kvHarmonyEntries);
    for (const TCadenceEntry& c : e.Cadences)
        writeCadence(w, c);
    w.WriteI32(kvHarmonyEntries);
    for (const TFVChord& c : e.ChordTypes)
        kvWriteFVChord(w, c);
    // The cast only feeds settingsOf; the settings are read, never changed.
    const int16_t* settings = settingsOf(const_cast<TThemeEvent&>(e));
    for (int i = 0; i < kSettings; ++i)
        w.WriteI16(settings[i]);
    kvWriteBlockText(w, e.Name);
}

}  // namespace

// Builds an empty base first, because operator= frees the arrays it replaces.
TCadenceEntry::TCadenceEntry(const TCadenceEntry& other) : TCadence() { *this = other; }

TCadenceEntry& TCadenceEntry::operator=(const TCadenceEntry& other)
{
    if (this == &other)
        return *this;
    std::vector<uint8_t> durations;
    std::vector<int32_t> masks;
    // Copies the values out, so each entry owns its own arrays; a missing array copies as zeros.
    for (int i = 0; i < other.Count; ++i) {
        durations.push_back(other.Durations ? other.Durations[i] : 0);
        masks.push_back(other.Masks ? other.Masks[i] : 0);
    }
    Assign(durations, masks);
    ID = other.ID;
    Name = other.Name;
    return *this;
}

TCadenceEntry::~TCadenceEntry()
{
    delete[] Durations;
    delete[] Masks;
}

void TCadenceEntry::Assign(const std::vector<uint8_t>& durations, const std::vector<int32_t>& masks)
{
    // The arrays are freed first. Count is the shorter of the two lengths, and a count of 0 leaves
    // both pointers null.
    delete[] Durations;
    delete[] Masks;
    Durations = nullptr;
    Masks = nullptr;
    Count = int32_t(std::min(durations.size(), masks.size()));
    if (Count > 0) {
        Durations = new uint8_t[size_t(Count)];
        Masks = new int32_t[size_t(Count)];
        std::copy_n(durations.begin(), Count, Durations);
        std::copy_n(masks.begin(), Count, Masks);
    }
}

int TCadenceEntry::Units() const
{
    int sum = 0;
    // A cadence with no durations has 0 units, and WriteCadence then writes nothing.
    for (int i = 0; Durations && i < Count; ++i)
        sum += Durations[i];
    return sum;
}

TThemeParms::TThemeParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVHarmonyAlgo(factory, parmTypeID, parmTypeFlags, kImageResource,
                     {{"Chord Root", 0, 0, 0, 0},
                      {"Chord Type", 0, 0, 0, 0},
                      {"Chord Duration", 24, 1, 1, 4},
                      {"Phrase Length Modifier", 8, -8, 0, 0},
                      {"Cadence Type", 0, 0, 0, 0},
                      {"Cadence Duration", 24, 1, 2, 2}},
                     "Chords ")
{
    // The index is used by WriteCadence to read each track's voice count. Without an engine,
    // VoiceCountIndex keeps its default.
    if (TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr)
        VoiceCountIndex = engine->RegisterVariable(QStringLiteral("Voice Count"));
}

TAbstrParameters* TThemeParms::Clone() const { return CloneKind(*this); }

int TThemeParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    // Structure changes refresh the track list before the base handles the signal.
    if (event == TAMOCodes::amoStructureChanged)
        RefreshNoteTracks();
    return TKVHarmonyAlgo::Signal(event, value);
}

void TThemeParms::RefreshNoteTracks() const
{
    // An object with no owner, or an owner with no parent, keeps its current list.
    if (!Owner || !Owner->GetParent())
        return;
    std::vector<TAbstrParameters*> tracks;
    // Tracks are collected before Lock is taken; only the swap and the flag moves happen under it.
    CollectNoteTracks(tracks);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const TKVTargetMove move = Layout.Follow(tracks);
    NoteTracks = std::move(tracks);
    for (TMEvent* e : Events) {
        TThemeEvent* ev = EventOf(e);
        // Each event's flags follow the same move from the old list to the new one, so a flag
        // stays with its track when tracks shift.
        kvFollowMove(ev->CadenceTrackFlags, ev->ParkedTrackFlags, move, true, TKVPastList::Drop);
    }
}

std::vector<TAbstrParameters*> TThemeParms::GetNoteTracks() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return NoteTracks;
}

TAbstrParameters::CompState TThemeParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    RefreshNoteTracks();
    TAbstrMusicObject* root = RootOf(Owner);
    int ticks = 960;
    if (root) {
        QVariant perBeat, perMeasure;
        root->GetAttributeValue(QStringLiteral("TicksPerBeat"), perBeat);
        root->GetAttributeValue(QStringLiteral("BeatsPerMeasure"), perMeasure);
        // Example: 480 ticks per beat and 4 beats per measure give 1920 ticks; a missing or
        // non-positive product keeps 960.
        const int64_t product = int64_t(perBeat.toInt()) * perMeasure.toInt();
        // A root without the meter's attributes measures as none does.
        if (product > 0)
            ticks = int(std::min<int64_t>(product, INT32_MAX));
    }
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // A null CurrentEvent makes the first Compose that finds an event start a phrase.
        CurrentEvent = nullptr;
        CompTime = 0;
        CadenceIndex = 0;
        Root = 0;
        TicksPerMeasure = ticks;
    }
    return TKVVectorAlgo::PreCompose(env, start, end);
}

void TThemeParms::SetVariableRanges()
{
    if (CurrentEvent) {
        const TThemeEvent& e = *CurrentEvent;
        // List variables draw an index into the event's list, from 0 to size - 1; an empty list
        // gives a maximum of -1.
        auto listRange = [this](TChordVariable i, size_t size) {
            TVariablePropertiesEx& v = *Variables[size_t(i)];
            v.Maximum = v.DefaultHigh = int32_t(size) - 1;
            v.DefaultLow = 0;
            v.DefaultStart = 0;
        };
        auto eventRange = [this](TChordVariable i, int16_t high, int16_t low, int16_t start) {
            TVariablePropertiesEx& v = *Variables[size_t(i)];
            v.DefaultHigh = high;
            v.DefaultLow = low;
            v.DefaultStart = start;
        };
        listRange(cvChordRoot, e.RootSteps.size());
        listRange(cvChordType, e.ChordTypeList.size());
        listRange(cvCadenceType, e.CadenceList.size());
        eventRange(cvChordDuration, e.ChordDurationHigh, e.ChordDurationLow, e.ChordDurationStart);
        eventRange(cvPhraseModifier, e.PhraseModifierHigh, e.PhraseModifierLow, e.PhraseModifierStart);
        eventRange(cvCadenceDuration, e.CadenceDurationHigh, e.CadenceDurationLow, e.CadenceDurationStart);
    }
    InitCompUseParms();
}

void TThemeParms::StartPhrase(TAbstrCompEnvironment& env, int time)
{
    const TThemeEvent& e = *CurrentEvent;
    SetVariableRanges();
    const int drawn = Draw(env, cvCadenceType);
    // A drawn index outside the list falls back to entry 0, which means no cadence.
    CadenceIndex = drawn >= 0 && size_t(drawn) < e.CadenceList.size() ? e.CadenceList[size_t(drawn)] : 0;
    // An entry past the eight cadences means none.
    if (CadenceIndex >= kvHarmonyEntries)
        CadenceIndex = 0;
    // Cadence 0 is never played, so its units stay 0 and the cadence window shrinks to nothing.
    CadenceUnits = CadenceIndex > 0 ? e.Cadences[CadenceIndex].Units() : 0;
    const int64_t ts = env.GetTimeStep();
    ChordDuration = int(std::clamp<int64_t>(Draw(env, cvChordDuration) * ts, INT32_MIN, INT32_MAX));
    // Example: a time step of 240, cadence units 4 and a drawn duration of 2 give 1920 ticks.
    CadenceLength = int(std::clamp<int64_t>(CadenceUnits * ts * Draw(env, cvCadenceDuration), INT32_MIN, INT32_MAX));
    // Example: time 0, a modifier of -2, a step of 240 and 4 measures of 1920 ticks end the phrase
    // at 7200.
    const int64_t phrase = Draw(env, cvPhraseModifier) * ts + int64_t(e.PhraseMeasures) * TicksPerMeasure;
    PhraseEnd = int(std::clamp<int64_t>(time + phrase, INT32_MIN, INT32_MAX));
    Root = e.StartRoot;
    // Every phrase opens on chord type 0 at StartRoot.
    SetChord(env, 0);
}

void TThemeParms::ChangeChord(TAbstrCompEnvironment& env)
{
    const TThemeEvent& e = *CurrentEvent;
    const int64_t ts = env.GetTimeStep();
    ChordDuration = int(std::clamp<int64_t>(Draw(env, cvChordDuration) * ts, INT32_MIN, INT32_MAX));
    const int position = Draw(env, cvChordRoot);
    if (position >= 0 && size_t(position) < e.RootSteps.size()) {
        const int step = e.RootSteps[size_t(position)];
        // In mode 0 a positive step sets the root directly; in mode 1 a step of 1 or more moves it
        // with kvCycleRoot; other modes keep the root.
        if (e.RootMode == 0) {
            if (step > 0)
                Root = int16_t(step);
        } else if (e.RootMode == 1 && step >= 1) {
            Root = kvCycleRoot(Root, step);
        }
    }
    const int t = Draw(env, cvChordType);
    // A drawn type outside the list leaves the chord unchanged.
    if (t >= 0 && size_t(t) < e.ChordTypeList.size())
        SetChord(env, e.ChordTypeList[size_t(t)]);
}

void TThemeParms::SetChord(TAbstrCompEnvironment& env, int chordType)
{
    // A root of 0 or less sets no chord.
    if (Root <= 0 || !CurrentEvent)
        return;
    // Types below kDatabaseChordTypes build pitches from stored intervals above the root's
    // scale-degree pitch; an empty interval list sets nothing.
    if (chordType >= 0 && chordType < kDatabaseChordTypes) {
        const std::vector<uint8_t>& intervals = CurrentEvent->ChordTypes[chordType].Intervals;
        if (intervals.empty())
            return;
        const int32_t base = env.GetScaleDegreePitch(Root);
        ChordPitches.clear();
        for (uint8_t i : intervals)
            ChordPitches.push_back(int16_t(base + i));
        env.SetChordPitches(-1, ChordPitches);
    } else if (chordType >= kDatabaseChordTypes && chordType < kvHarmonyEntries) {
        // For the diatonic types the environment's return value becomes the new root.
        Root = int16_t(env.SetDiatonicChord(Root, chordType - 1));
    }
}

TAbstrParameters::CompState TThemeParms::Compose(TAbstrCompEnvironment& env, int time)
{
    TCadenceEntry cadence;
    std::vector<bool> flags;
    std::vector<TAbstrParameters*> tracks;
    int cadenceLength = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // Nothing is composed before CompTime, so after a cadence is written, steps inside it are
        // skipped.
        const TMEvent* found =
            CompositionState == csActive && time >= CompTime ? FindTMEvent(time, true) : nullptr;
        if (found && found != CurrentEvent) {
            CurrentEvent = EventOf(found);
            StartPhrase(env, time);
        } else if (found && int64_t(time) >= int64_t(PhraseEnd) - CadenceLength) {
            // When the beat does not allow it, only CompTime moves and the next step tries again.
            CompTime = time;
            if (kvBeatAllows(env, CurrentEvent->BeatMode)) {
                const int remaining = PhraseEnd - time;
                CadenceLength = remaining;
                if (remaining >= 1 && CadenceIndex > 0) {
                    cadence = CurrentEvent->Cadences[CadenceIndex];
                    flags = CurrentEvent->CadenceTrackFlags;
                    tracks = NoteTracks;
                    cadenceLength = remaining;
                }
                // Clearing CurrentEvent makes the next found event, even the same one, start a
                // fresh phrase once the cadence is over.
                CompTime = time + std::max(remaining, 0);
                CurrentEvent = nullptr;
            }
        } else if (found && int64_t(time) - CompTime >= ChordDuration) {
            CompTime = time;
            if (kvBeatAllows(env, CurrentEvent->BeatMode))
                ChangeChord(env);
        }
    }
    // The tracks are called without this object's data held.
    if (cadenceLength > 0)
        WriteCadence(env, cadence, cadenceLength, time, flags, tracks);
    return TKVAlgoParameters::Compose(env, time);
}

void TThemeParms::WriteCadence(TAbstrCompEnvironment& env, const TCadenceEntry& cadence, int length, int time,
                               const std::vector<bool>& flags, const std::vector<TAbstrParameters*>& tracks)
{
    const int units = cadence.Units();
    if (units <= 0)
        return;
    const int32_t tonic = env.GetHarmonyTone(TAbstrCompEnvironment::pmScale, 0);
    std::vector<TAbstrParameters*> enabled;
    std::vector<int16_t> previous;
    VoiceCounts.clear();
    // Only tracks whose flag is set take part. Each voice of a track starts at the pitch of that
    // track's current note.
    for (size_t i = 0; i < tracks.size() && i < flags.size(); ++i) {
        if (!flags[i])
            continue;
        TAbstrParameters* track = tracks[i];
        enabled.push_back(track);
        TVariableProperties record;
        track->GetVariableValue(record, VoiceCountIndex);
        const int16_t voices = int16_t(record.Value);
        if (const TMEvent* note = track->GetCurrentTMEvent()) {
            QVariant pitch;
            track->GetTMEPropertyValue(note, QStringLiteral("Pitch"), pitch);
            for (int v = 0; v < voices; ++v)
                previous.push_back(int16_t(pitch.toInt()));
            VoiceCounts.push_back(voices);
        } else {
            // A track with no current note gets one voice at a random pitch from 48 to 71.
            previous.push_back(int16_t(int(KVRandom() * kSubstitutePitchRange) + kLowestSubstitutePitch));
            VoiceCounts.push_back(1);
        }
    }
    if (previous.empty())
        return;
    // The cadence is placed in the octave of the last voice, offset by the tonic. Example: voice
    // 64 and tonic 2 give 62.
    const int base = previous.back() / 12 * 12 + tonic;
    std::vector<int16_t> chord;
    for (int j = 0;; ++j) {
        chord.clear();
        if (GetCadenceChordData(j, cadence, chord) <= 0)
            break;
        // Example: durations {1,1,2}, 4 units and a length of 1920 give 480, 480 and 960 ticks;
        // truncation can leave the sum short of length.
        const int dur = int(int64_t(cadence.Durations[j]) * length / units);
        // A chord without tones cannot be voice-led: its time passes in
        // silence and the voices keep their pitches.
        if (!chord.empty()) {
            for (int16_t& tone : chord)
                tone = int16_t(tone + base);
            // After voice-leading, chord holds at least one tone per voice, and k walks those
            // voices in track order.
            VoiceLead(previous, chord);
            size_t k = 0;
            for (size_t t = 0; t < enabled.size(); ++t) {
                for (int n = 0; n < VoiceCounts[t]; ++n, ++k) {
                    // A tone at or below 0 writes no note for that voice.
                    if (chord[k] <= 0)
                        continue;
                    TMEvent* note = enabled[t]->CopyTMEvent(nullptr, TAbstrCompEnvironment::pmAll);
                    if (!note)
                        continue;
                    note->Time = time;
                    note->Duration = dur;
                    enabled[t]->SetTMEPropertyValue(note, QStringLiteral("Pitch"), int(chord[k]));
                    enabled[t]->InsertTMEvent(note, enabled[t]);
                }
            }
            previous = chord;
        }
        // Time advances even for a silent chord, so later chords keep their place.
        time += dur;
    }
}

void TThemeParms::VoiceLead(const std::vector<int16_t>& previous, std::vector<int16_t>& chord)
{
    if (chord.empty())
        return;
    // Repeats the chord's tones from the start until there is one per voice. Example: {a,b} for
    // five voices becomes a,b,a,b,a.
    for (size_t i = 0; chord.size() < previous.size(); ++i)
        chord.push_back(chord[i]);
    // Moves each voice by octaves to within six semitones of its previous pitch. Example: previous
    // 60 and tone 74 give 62. Tones beyond the voices are kept as they are.
    for (size_t j = 0; j < previous.size(); ++j) {
        int x = chord[j];
        const int p = previous[j];
        if (x > p) {
            while (x - p > 6)
                x -= 12;
        } else {
            while (x - p < -6)
                x += 12;
        }
        chord[j] = int16_t(x);
    }
}

int TThemeParms::SaveToStream(unsigned char** buffer, int) const
{
    // The flags are written by position in the list a reader finds.
    RefreshNoteTracks();
    // The block is written at layout kChordsLayout, with writeEvent writing each event.
    return SaveBlock(buffer, kChordsLayout, 2, writeEvent);
}

void TThemeParms::LoadFromStream(unsigned char* buffer, int size)
{
    // kSmallestEvent is the fewest bytes one event can take, as laid out by writeEvent.
    LoadBlock(buffer, size, kChordsLayout, 2, kSmallestEvent, readEvent);
}

// The flags read count the tracks the object finds next in a tree.
void TThemeParms::EventsReplaced() const { Layout.Forget(); }

void TThemeParms::EditTMEvent(const TMEvent* event) const
{
    // Events this object does not hold are ignored.
    if (!HoldsEvent(event))
        return;
    // The editor lists the tracks as they stand; the flags already follow
    // them, so opening it writes nothing.
    RefreshNoteTracks();
    TKVHarmonyAlgo::EditTMEvent(event);
}

void TThemeParms::RunEditor(TThemeEvent* event) const
{
    RunForm<TThemeForm, TThemeParms>(event);
}

}  // namespace kvmixedchords
