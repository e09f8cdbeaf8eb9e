// The note track's side of a composition run (erase or merge, arrange, place
// handed-over notes) and its note generator: the main note of a step from the
// mapped variables, the chord voices above it, and the block chord, arpeggio
// or lead-in that stores them through the pitch range treatment.
//
// The worker composes while the main thread draws and edits: the note lists
// change only under the note lock, and the lock is never held across a call
// into the environment or a listener, which may reach other objects' locks.
#include "generate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "abstrcompenv.h"
#include "trackparms.h"
#include "kvclamp.h"

namespace kvtrack {

namespace {

// A chord note that started this long before the new time or more is left
// alone when the step's notes are closed.
constexpr int64_t kCloseReach = 1920;

// Pitches are 16-bit; a damaged value saturates rather than wrapping into
// another pitch.
int16_t toPitch(int64_t v)
{
    return int16_t(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                       std::numeric_limits<int16_t>::max()));
}

// Octave steps needed to cover a distance, 0 for none.
int64_t octavesFor(int64_t distance)
{
    return distance > 0 ? (distance + 11) / 12 : 0;
}

// The accent's share of the volume: weight times accent in single precision,
// truncated toward zero, as a 16-bit value.
int16_t accentOf(float weight, int32_t accent)
{
    const float product = weight * float(accent);
    if (std::isnan(product))
        return 0;
    if (product >= 2147483647.0f)
        return int16_t(std::numeric_limits<int32_t>::max());
    if (product <= -2147483648.0f)
        return int16_t(std::numeric_limits<int32_t>::min());
    return int16_t(int32_t(product));
}

int16_t clampVolume(int16_t volume)
{
    return std::clamp<int16_t>(volume, 1, 127);
}

TPitchSource sourceOf(uint8_t pitchMap)
{
    return TPitchSource(int8_t(pitchMap));
}

}  // namespace

std::vector<int16_t> ParseRhythm(const QString& text)
{
    std::vector<int16_t> out;
    const QByteArray bytes = text.toLatin1();
    out.reserve(size_t(bytes.size()));
    for (const char ch : bytes) {
        if (ch == 'R' || ch == 'r') {
            out.push_back(-1);
            continue;
        }
        const int16_t steps = int16_t(int8_t(ch) - '0');
        if (steps > 0)
            out.push_back(steps);
    }
    return out;
}

std::vector<int16_t> ChordFromPitches(const std::vector<int16_t>& pitches)
{
    std::vector<int16_t> sorted(pitches);
    std::sort(sorted.begin(), sorted.end());
    std::vector<int16_t> chord(sorted.size());
    if (sorted.empty())
        return chord;
    chord[0] = int16_t(sorted[0] % 12);
    for (size_t k = 1; k < sorted.size(); ++k)
        chord[k] = toPitch(int64_t(chord[k - 1]) + (sorted[k] - sorted[k - 1]));
    return chord;
}

bool FitToRange(TRangeRule rule, int low, int high, int16_t& pitch)
{
    if (rule == TRangeRule::Extend)
        return true;
    int64_t p = pitch;
    if (p > high) {
        switch (rule) {
        case TRangeRule::Transpose:  // down until not above high
            p -= 12 * octavesFor(p - high);
            break;
        case TRangeRule::Wrap:  // down while one more octave stays above low
            p -= 12 * octavesFor(p - 12 - low);
            break;
        default:
            return false;
        }
    } else if (p < low) {
        switch (rule) {
        case TRangeRule::Transpose:  // up until not below low
            p += 12 * octavesFor(low - p);
            break;
        case TRangeRule::Wrap:  // up while one more octave stays below high
            p += 12 * octavesFor(high - p - 12);
            break;
        default:
            return false;
        }
    }
    pitch = toPitch(p);
    return true;
}

TVariablePropertiesEx& TTrackParms::VariableRecord(int index) const
{
    if (index < 0 || size_t(index) >= Variables.size() || !Variables[size_t(index)])
        throw std::out_of_range("vector:: at(size_t)");
    return *Variables[size_t(index)];
}

TMusicEvent* TTrackParms::TakeNoteRecord() const
{
    if (FreeNotes.empty())
        return new TMusicEvent;
    // A record comes back from wherever a note left (a deletion, a hand-over,
    // a purge): it starts as a new one, so no field of that note stays.
    TMusicEvent* note = FreeNotes.back();
    FreeNotes.pop_back();
    *note = TMusicEvent{};
    return note;
}

// Modes and the run.

// Arrange walks existing notes, so a track with fewer than two falls back to
// Ignore.
TAbstrParameters::CompMode TTrackParms::SetCompositionMode(CompMode mode) const
{
    auto settings = LockSettings();
    ModeChanged = true;
    CompMode now = TKVParameters::SetCompositionMode(mode);
    if (now == cmArrange) {
        size_t count = 0;
        {
            auto lock = LockNotes();
            count = Notes.size();
        }
        if (count < 2)
            now = TKVParameters::SetCompositionMode(cmOff);
    }
    return now;
}

// Not the base's: the owner is not signalled (the signal is what calls this).
void TTrackParms::SetCompTime(int time) const
{
    if (CompositionMode < cmArrange) {
        if (time <= CompTime && CompositionState == csActive)
            CloseStepNotes(time);
        CompTime = time;
        if (CompositionState == csActive)
            DropPendingNotes();
    } else {
        TMusicEvent* found = FindArrangeNote(time);
        auto lock = LockNotes();
        CurrentNote = found;
    }
}

TAbstrParameters::CompState TTrackParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    auto settings = LockSettings();
    StartTime = CompTime = StepTime = start;
    EndTime = end;
    {
        auto lock = LockNotes();
        StepNotes.clear();
        CurrentNote = nullptr;
        ArrangeCursor = -1;
    }
    ModeChanged = false;
    GeneratedChord.clear();
    Rhythm = ParseRhythm(RhythmText);
    RhythmIndex = 0;
    PurgeSilentNotes();

    // A track left in Arrange without notes (they were deleted after the mode
    // was set, or a block brought the mode alone) has nothing to walk: the
    // run treats it as Ignore.
    bool nothingToArrange = false;
    switch (CompositionMode) {
    case cmArrange: {
        int32_t first = 0;
        {
            auto lock = LockNotes();
            nothingToArrange = Notes.empty();
            if (!nothingToArrange)
                first = Notes.front()->Time;
        }
        if (!nothingToArrange) {
            CompTime = first;
            if (StartTime < CompTime)
                env.RequestTime(CompTime);
        }
        break;
    }
    case cmReplace:
    case cmMerge:
        StepDuration = 1;
        if (CompositionMode == cmReplace) {
            RemoveNoteRange(StartTime, EndTime, true);
            TruncateAtStart();
        }
        {
            auto lock = LockNotes();
            DrawAppended = Notes.size() > 5;
        }
        DropPendingNotes();
        break;
    default:
        break;
    }
    ResetVariables();
    CompState state = TKVParameters::PreCompose(env, start, end);
    if (nothingToArrange)
        state = CompositionState = csInactive;
    return state;
}

TAbstrParameters::CompState TTrackParms::Compose(TAbstrCompEnvironment& env, int time)
{
    // Edits of the settings window wait for the end of the step.
    auto settings = LockSettings();
    StepTime = time;
    if (ModeChanged) {
        if (time > CompTime)
            CompTime = time;
        if (CompositionMode == cmArrange)
            FindArrangeNote(time);
    }

    switch (CompositionMode) {
    case cmReplace:
    case cmMerge: {
        bool pending = false;
        {
            auto lock = LockNotes();
            pending = !PendingNotes.empty();
        }
        if (pending)
            PlacePendingNotes(env);
        else
            GenerateStep(env);
        break;
    }
    case cmArrange: {
        // The note and its time are read under one lock: the main thread may
        // delete notes between steps.
        bool find = false;
        {
            auto lock = LockNotes();
            StepNotes.clear();
            find = CurrentNote == nullptr;
        }
        if (find)
            ComposeVariable(tvVoiceCount, env);  // keeps the controller in step; the value is unused
        {
            auto lock = LockNotes();
            if (find)
                CurrentNote = FindArrangeNote(time);
            if (CurrentNote)
                CompTime = CurrentNote->Time;
        }
        if (time == CompTime) {
            ComposeVariable(tvVoiceCount, env);
            // The listeners hear the note as lasting up to the next one.
            TMusicEvent* note = nullptr;
            int32_t own = 0;
            {
                auto lock = LockNotes();
                note = CurrentNote;
                if (note) {
                    own = note->Duration;
                    note->Duration = ArrangeGap;
                    NoteLengthened(note);
                }
            }
            if (note) {
                NotifyListeners();
                auto lock = LockNotes();
                // A listener that deleted the note took it out of CurrentNote.
                if (CurrentNote == note) {
                    note->Duration = own;
                    NoteLengthened(note);
                }
            } else {
                CompTime = EndTime;
            }
            auto lock = LockNotes();
            CurrentNote = NextArrangeNote();
        }
        if (CompTime > time)
            env.RequestTime(CompTime);
        break;
    }
    default:
        break;
    }

    if (GeneratedChord.size() > 1)
        env.SetChordPitches(-1, GeneratedChord);
    return CompositionState;
}

void TTrackParms::PostCompose(TAbstrCompEnvironment&, int time)
{
    auto settings = LockSettings();
    if (CompositionMode == cmReplace || CompositionMode == cmMerge)
        CloseStepNotes(time);
    {
        auto lock = LockNotes();
        StepNotes.clear();
        DrawAppended = false;
        CurrentNote = nullptr;
        Listeners.clear();
    }
    DropPendingNotes();
    SortNotes();
}

// Arrange.

TMusicEvent* TTrackParms::FindArrangeNote(int time) const
{
    auto lock = LockNotes();
    ArrangeCursor = Notes.empty() ? -1 : 0;
    if (time < 0)
        return nullptr;
    for (size_t i = 0; i < Notes.size(); ++i) {
        if (Notes[i]->Time >= time) {
            ArrangeCursor = long(i);
            ArrangeGap = (i + 1 < Notes.size() ? Notes[i + 1]->Time : EndTime) - Notes[i]->Time;
            return Notes[i];
        }
    }
    return nullptr;
}

// Notes that start with the one just announced are passed over; after the
// last note no further time is asked for.
TMusicEvent* TTrackParms::NextArrangeNote()
{
    auto lock = LockNotes();
    if (ArrangeCursor < 0)
        return nullptr;
    TMusicEvent* looked = nullptr;
    for (size_t i = size_t(ArrangeCursor) + 1; i < Notes.size(); ++i) {
        ArrangeCursor = long(i);
        looked = Notes[i];
        if (looked->Time > CompTime) {
            CompTime = looked->Time;
            ArrangeGap = (i + 1 < Notes.size() ? Notes[i + 1]->Time : EndTime) - looked->Time;
            return looked;
        }
    }
    return looked;
}

// Handed-over notes.

void TTrackParms::PlacePendingNotes(TAbstrCompEnvironment& env)
{
    // The notes leave PendingNotes at once: a listener that hands over more
    // (or drops what is pending) while these are placed must not free or
    // place them a second time.
    std::vector<TMusicEvent*> pending;
    {
        auto lock = LockNotes();
        pending.swap(PendingNotes);
    }
    if (pending.empty())
        return;
    bool stepIsOurs = false;  // StepNotes holds this step's notes, none of them stored
    auto release = [this, &pending] {
        auto lock = LockNotes();
        FreeNotes.insert(FreeNotes.end(), pending.begin(), pending.end());
    };

    try {
        TMusicEvent* first = pending.front();
        if (first->Time < CompTime)
            CloseStepNotes(first->Time);
        CompTime = kvClampToInt32(int64_t(pending.back()->Time) + pending.back()->Duration);
        env.RequestTime(CompTime);

        const int voices = ComposeVariable(tvVoiceCount, env);
        if (voices < 1) {
            release();
            return;
        }

        {
            auto lock = LockNotes();
            CurrentNote = first;
        }
        if (first->Flags & nfNew) {
            const int16_t articulation = int16_t(ComposeVariable(tvArticulation, env));
            int16_t volume = int16_t(ComposeVariable(tvVolume, env));
            const int32_t accent = ComposeVariable(tvAccent, env);
            volume = clampVolume(int16_t(volume + accentOf(env.GetMetricWeight(), accent)));
            const int16_t pressure = int16_t(ComposeVariable(tvKeyPressure, env));
            auto lock = LockNotes();
            first->Flags &= uint16_t(~nfNew);
            first->Articulation = articulation;
            first->Volume = volume;
            first->Pressure = pressure;
        }
        NotifyListeners();

        {
            auto lock = LockNotes();
            StepNotes.clear();
            stepIsOurs = true;
        }
        const bool silent = CompositionState == csInactive;
        for (size_t k = 0; k < pending.size(); ++k) {
            TMusicEvent* note = pending[k];
            int64_t pitch = note->Pitch;
            if (pitch > 127)
                pitch -= 12 * octavesFor(pitch - 127);
            else if (pitch < 0)
                pitch += 12 * octavesFor(-pitch);
            if (note->Flags & nfOwnPitchSource)
                pitch = env.SnapPitch(int32_t(pitch), sourceOf(PitchMap));
            else if (note->Flags & nfSnapToScale)
                pitch = env.SnapPitch(int32_t(pitch), psScale);
            else if (note->Flags & nfSnapToChord)
                pitch = env.SnapPitch(int32_t(pitch), psChord);

            auto lock = LockNotes();
            if (silent)
                note->Flags |= nfSilent;
            else
                note->Flags &= uint16_t(~nfSilent);
            if (k > 0 && (note->Flags & nfNew)) {
                note->Flags &= uint16_t(~nfNew);
                note->Volume = first->Volume;
                note->Articulation = first->Articulation;
                note->Pressure = first->Pressure;
            }
            note->Pitch = toPitch(pitch);
            StepNotes.push_back(note);
        }

        // The pitch variable goes on from the handed-over melody.
        LastPitch = first->Pitch;
        VariableRecord(tvPitch).Value = LastPitch;

        // One call per missing voice, whether or not it adds one.
        const int wanted = std::min(voices, kMostVoices);
        for (int have = int(pending.size()); have < wanted; ++have)
            AddSpacedVoice(env);
    } catch (...) {
        // Nothing of this step is stored yet: its records go back for reuse.
        // Before StepNotes was emptied it still held the last step's notes,
        // which belong to the note list.
        auto lock = LockNotes();
        if (stepIsOurs) {
            for (TMusicEvent* note : StepNotes)
                if (std::find(pending.begin(), pending.end(), note) == pending.end())
                    FreeNotes.push_back(note);
            StepNotes.clear();
        }
        CurrentNote = nullptr;
        FreeNotes.insert(FreeNotes.end(), pending.begin(), pending.end());
        throw;
    }
    RealizeChord();
}

// The note generator.

void TTrackParms::GenerateStep(TAbstrCompEnvironment& env)
{
    if (StepTime != CompTime) {
        env.RequestTime(CompTime);
        return;
    }
    {
        auto lock = LockNotes();
        CurrentNote = nullptr;
        StepNotes.clear();
    }

    bool rest = false;
    if (Rhythm.empty()) {
        const int64_t duration = ComposeVariable(tvDuration, env);
        StepDuration = kvClampToInt32(duration * ComposeVariable(tvMultiplier, env));
    } else {
        if (RhythmIndex < 0 || size_t(RhythmIndex) >= Rhythm.size())
            RhythmIndex = 0;
        int64_t steps = Rhythm[size_t(RhythmIndex)];
        if (steps == -1) {
            rest = true;
            steps = 1;
        }
        RhythmIndex = size_t(RhythmIndex) + 1 >= Rhythm.size() ? 0 : int16_t(RhythmIndex + 1);
        StepDuration = kvClampToInt32(ComposeVariable(tvMultiplier, env) * steps);
    }
    int32_t length = kvClampToInt32(int64_t(env.GetTimeStep()) * StepDuration);

    if (!rest) {
        try {
            const int voices = ComposeVariable(tvVoiceCount, env);
            bool made = false;
            if (voices >= 1) {
                const int probability = ComposeVariable(tvProbability, env);
                // The draw runs 0 to 100, so "at most p" alone would still
                // sound about one slot in a hundred at 0 percent. The draw is
                // made anyway, so the other settings hear the same sequence.
                const int drawn = KVRandom(100);
                if (probability > 0 && drawn <= probability) {
                    TMusicEvent* note = nullptr;
                    {
                        auto lock = LockNotes();
                        note = TakeNoteRecord();
                        CurrentNote = note;
                    }
                    // Built aside and copied in one go, so the main thread
                    // never reads a half-made note through CurrentNote.
                    TMusicEvent built = *note;
                    try {
                        built.Flags = CompositionState == csInactive ? nfSilent : 0;
                        built.Pitch =
                            toPitch(env.MapPitchVariable(VariableRecord(tvPitch), sourceOf(PitchMap)));
                        const int16_t humanize = int16_t(ComposeVariable(tvHumanize, env));
                        const int64_t start = int64_t(CompTime) + humanize;
                        built.Time = start < 0 ? 0 : kvClampToInt32(start);
                        // A late start keeps the end; an early one moves the note.
                        built.Duration = humanize > 0 ? kvClampToInt32(int64_t(length) - humanize) : length;
                        LastPitch = built.Pitch;
                        built.Articulation = int16_t(ComposeVariable(tvArticulation, env));
                        const int16_t volume = int16_t(ComposeVariable(tvVolume, env));
                        const int32_t accent = ComposeVariable(tvAccent, env);
                        built.Volume =
                            clampVolume(int16_t(volume + accentOf(env.GetMetricWeight(), accent)));
                        built.Pressure = int16_t(ComposeVariable(tvKeyPressure, env));
                    } catch (...) {
                        auto lock = LockNotes();
                        CurrentNote = nullptr;
                        FreeNotes.push_back(note);
                        throw;
                    }
                    {
                        auto lock = LockNotes();
                        *note = built;
                        StepNotes.push_back(note);
                    }
                    NotifyListeners();
                    made = true;
                }
            }
            if (made) {
                switch (ChordMode) {
                case 0:
                    for (int k = 1; k < std::min(voices, kMostVoices); ++k)
                        AddSpacedVoice(env);
                    break;
                case 1:
                    AddClosedVoices(env, voices);
                    break;
                case 2:
                    AddOpenVoices(env, voices);
                    break;
                default:
                    break;
                }
            }
        } catch (...) {
            // The step's notes are not stored yet: they go back for reuse.
            auto lock = LockNotes();
            FreeNotes.insert(FreeNotes.end(), StepNotes.begin(), StepNotes.end());
            StepNotes.clear();
            CurrentNote = nullptr;
            throw;
        }
        // Also without a note: the step's arpeggio command is cleared.
        const int needed = RealizeChord();
        if (needed > length)
            length = needed;
    }

    CompTime = kvClampToInt32(int64_t(CompTime) + length);
    env.RequestTime(CompTime);
}

void TTrackParms::CloseStepNotes(int time) const
{
    auto lock = LockNotes();
    if (!CurrentNote || StepNotes.empty() || StepNotes.front() != CurrentNote)
        return;
    for (size_t i = 0; i < StepNotes.size(); ++i) {
        TMusicEvent* note = StepNotes[i];
        const int32_t s = note->Time;
        if (s < time && int64_t(time) - s < kCloseReach) {
            if (i == 0) {
                note->Duration = time - s;
            } else {
                TMusicEvent* before = StepNotes[i - 1];
                if (before->Time < s) {  // an arpeggio becomes legato
                    before->Duration = s - before->Time;
                    note->Duration = time - s;
                } else {
                    note->Duration = before->Duration;
                }
            }
        } else if (time < s) {
            note->Flags |= nfSilent;
        }
    }
    for (const TMusicEvent* note : StepNotes)
        NoteLengthened(note);
}

// Chord voices.

// The voice copies the main note's timing and dynamics. A voice that cannot
// be made (no memory) is left out; the step goes on without it.
bool TTrackParms::AddVoice(int16_t pitch)
{
    TMusicEvent* voice = nullptr;
    try {
        auto lock = LockNotes();
        voice = TakeNoteRecord();
        const TMusicEvent* main = CurrentNote;
        if (!main) {
            FreeNotes.push_back(voice);
            return false;
        }
        voice->Flags = main->Flags;
        voice->Time = main->Time;
        voice->Pitch = pitch;
        voice->Duration = main->Duration;
        voice->Articulation = main->Articulation;
        voice->Volume = main->Volume;
        voice->Pressure = main->Pressure;
        StepNotes.push_back(voice);
    } catch (...) {
        delete voice;
        return false;
    }
    LastPitch = pitch;
    return true;
}

void TTrackParms::AddSpacedVoice(TAbstrCompEnvironment& env)
{
    const int32_t interval = ComposeVariable(tvChordalIntervals, env);
    TVariablePropertiesEx& record = VariableRecord(tvChordalIntervals);
    bool hasMain = false;
    {
        auto lock = LockNotes();
        hasMain = CurrentNote != nullptr;
    }
    if (interval != kNoVoice && hasMain) {
        const int64_t p =
            (record.Flags & kAbsolutePitchFlag) ? int64_t(interval) : int64_t(LastPitch) + interval;
        if (p < 128) {
            try {
                AddVoice(toPitch(env.SnapPitch(kvClampToInt32(p), sourceOf(PitchMap))));
            } catch (...) {
                // The environment refused to fit the pitch: no voice.
            }
        }
    }
    record.Flags &= ~kAbsolutePitchFlag;
}

void TTrackParms::BuildPitchSet(TAbstrCompEnvironment& env, std::vector<int16_t>& set) const
{
    set.clear();
    const auto chromatic = [&set] {
        for (int16_t k = 0; k < 12; ++k)
            set.push_back(k);
    };
    switch (PitchMap) {
    case psChord:
        env.GetChordPitches(set);
        break;
    case psScale:
        env.GetScalePitches(set);
        break;
    case psChordOrScale:
        if (env.IsStrongBeat())
            env.GetChordPitches(set);
        else
            env.GetScalePitches(set);
        break;
    case psChordOrAll:
        if (env.IsStrongBeat())
            env.GetChordPitches(set);
        else
            chromatic();
        break;
    case psScaleOrAll:
        if (env.IsStrongBeat())
            env.GetScalePitches(set);
        else
            chromatic();
        break;
    default:  // psAll, and sources nobody defined
        chromatic();
        break;
    }
}

// The main note moves to the set's first tone in its own octave; the voices
// take the next tones of the set in that octave (open: every second tone an
// octave or more higher). No more voices than the set has tones.
void TTrackParms::AddRootPositionVoices(TAbstrCompEnvironment& env, int voices, bool open)
{
    std::vector<int16_t> set;
    BuildPitchSet(env, set);
    if (set.empty())
        return;
    if (open) {
        const int64_t lift = (int64_t(set.back()) / 12 + 1) * 12;
        for (size_t k = 1; k < set.size(); k += 2)
            set[k] = toPitch(set[k] + lift);
    }
    int64_t base = 0;
    {
        auto lock = LockNotes();
        if (!CurrentNote)
            return;
        base = int64_t(CurrentNote->Pitch / 12) * 12;
        CurrentNote->Pitch = toPitch(base + set[0]);
    }
    const size_t n = std::min(size_t(std::max(voices, 0)), set.size());
    for (size_t k = 1; k < n; ++k)
        AddVoice(toPitch(base + set[k]));
}

void TTrackParms::AddClosedVoices(TAbstrCompEnvironment& env, int voices)
{
    AddRootPositionVoices(env, voices, false);
}

void TTrackParms::AddOpenVoices(TAbstrCompEnvironment& env, int voices)
{
    AddRootPositionVoices(env, voices, true);
}

// Realization and range.

int TTrackParms::RealizeChord()
{
    uint32_t& command = VariableRecord(tvVoiceCount).Flags;
    if (ArpBackward)
        command |= acTrackBackward;
    else if (ArpForward)
        command |= acTrackForward;

    int result = 0;
    {
        auto lock = LockNotes();
        if (!StepNotes.empty()) {
            if (UseGeneratedChords)
                MakeGeneratedChord();
            if (command & acBackward)
                result = ArpeggiateBackward();
            else if (command & acForward)
                result = ArpeggiateForward();
            else if (command & acLeadIn)
                result = AddLeadIn();
            else
                for (TMusicEvent* note : StepNotes)
                    StoreNote(note);
        }
    }
    command &= acKeptAfterStep;
    return result;
}

void TTrackParms::StoreNote(TMusicEvent* note)
{
    if (!note)
        return;
    const TRangeRule rule = ExtendRange      ? TRangeRule::Extend
                            : TransposeRange ? TRangeRule::Transpose
                            : WrapRange      ? TRangeRule::Wrap
                                             : TRangeRule::Delete;
    const TVariablePropertiesEx& range = VariableRecord(tvPitch);
    auto lock = LockNotes();
    if (FitToRange(rule, range.Low, range.High, note->Pitch)) {
        Notes.push_back(note);
        NoteAppended(note);
    } else
        FreeNotes.push_back(note);
}

void TTrackParms::MakeGeneratedChord()
{
    std::vector<int16_t> pitches;
    {
        auto lock = LockNotes();
        pitches.reserve(StepNotes.size());
        for (const TMusicEvent* note : StepNotes)
            pitches.push_back(note->Pitch);
    }
    GeneratedChord = ChordFromPitches(pitches);
}

// Arpeggios and lead-in.

int TTrackParms::ArpeggiateForward()
{
    return Arpeggiate(false);
}

int TTrackParms::ArpeggiateBackward()
{
    return Arpeggiate(true);
}

int TTrackParms::Arpeggiate(bool backward)
{
    const uint32_t command = VariableRecord(tvVoiceCount).Flags;
    const TVariablePropertiesEx& range = VariableRecord(tvPitch);
    auto lock = LockNotes();
    if (StepNotes.empty())
        return 0;
    const int64_t lo = command & acOffsetMask;
    const int64_t hi = (command & acLengthMask) >> 8;
    const TMusicEvent* main = StepNotes.front();
    const int64_t t0 = main->Time;
    int64_t total = main->Duration;
    const int64_t end = t0 + total;
    int64_t remain = total;
    int64_t length = hi * total / 100;
    int16_t step = 0;
    if (command & acPercent) {
        step = int16_t(lo * total / 100);
    } else if (command & acAutomatic) {
        step = int16_t(uint32_t(int32_t(total)) / uint32_t(StepNotes.size()));
        length = step;
    } else {
        step = int16_t(lo);
    }

    const bool fit = command & acFit;
    if (fit) {
        // Too many notes for the span: the earliest made go first, but the
        // last one always stays.
        while (StepNotes.size() > 1 && int64_t(StepNotes.size() - 1) * step > remain) {
            FreeNotes.push_back(StepNotes.front());
            StepNotes.erase(StepNotes.begin());
        }
        remain = total - int64_t(StepNotes.size() - 1) * step;
    }

    const size_t n = StepNotes.size();
    const bool overlap = command & acOverlap;
    int64_t offset = 0;
    for (size_t j = 0; j < n; ++j) {
        TMusicEvent* note = StepNotes[backward ? n - 1 - j : j];
        // An outlier that "Delete outliers" will drop takes no place.
        if (!DeleteOutliers || (note->Pitch >= range.Low && note->Pitch <= range.High)) {
            note->Time = kvClampToInt32(note->Time + offset);
            offset += step;
        }
        note->Duration = kvClampToInt32(j + 1 == n ? remain : length);
        const int64_t noteEnd = int64_t(note->Time) + note->Duration;
        if (!fit) {
            if (!overlap && noteEnd > t0 + total)
                total = noteEnd - t0;
        } else if (noteEnd > end) {
            note->Duration = kvClampToInt32(end - note->Time);
        }
        StoreNote(note);
    }
    return kvClampToInt32(total);
}

// The voices become a run of short notes that ends where the main note
// starts; those that would start at 0 or earlier are left out.
int TTrackParms::AddLeadIn()
{
    const uint32_t command = VariableRecord(tvVoiceCount).Flags;
    auto lock = LockNotes();
    if (StepNotes.empty())
        return 0;
    TMusicEvent* main = StepNotes.front();
    const int32_t duration = main->Duration;
    const int64_t lo = command & acOffsetMask;
    const int16_t step = (command & acPercent) ? int16_t(lo * duration / 100) : int16_t(lo);
    StoreNote(main);
    int64_t offset = -int64_t(StepNotes.size() - 1) * step;
    for (size_t k = 1; k < StepNotes.size(); ++k) {
        TMusicEvent* voice = StepNotes[k];
        voice->Time = kvClampToInt32(voice->Time + offset);
        if (voice->Time <= 0) {
            FreeNotes.push_back(voice);
            continue;
        }
        voice->Duration = step;
        voice->Articulation = 100;
        offset += step;
        StoreNote(voice);
    }
    return duration;
}

}  // namespace kvtrack
