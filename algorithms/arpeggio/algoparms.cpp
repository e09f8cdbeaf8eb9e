// The arpeggio group: see algoparms.h.
#include "algoparms.h"

#include <QWidget>
#include <algorithm>
#include <climits>
#include <memory>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "algoprmsform.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "kvsectionparms.h"

namespace kvarpeggio {

const char* const kAboutText = "Arpeggio v5.0";

namespace {

// Older blocks carry no colour: their spans take the new span's.
constexpr int32_t kSpanColor = 0x95B8FF;
// LoadFromStream ignores blocks whose version is below 400. Version 401 adds LoopCount, 500 adds a
// colour and two spare words to each span, and only versions above 500 carry the group options and
// a spare word after the loop fields.
constexpr int32_t kOldestLayout = 400;

// Smallest span records: times, six int16 fields, (colour and two spare
// words,) a one-byte name, the two sizes.
constexpr int kSmallestSpan = 4 + 4 + 12 + 12 + 5 + 8;
// The same record without the colour and spare words: 4 + 4 + 12 + 5 + 8 = 33 bytes, against 45
// for kSmallestSpan.
constexpr int kSmallestOldSpan = 4 + 4 + 12 + 5 + 8;

// There is one instance for the whole program. Every group reaches it through Map, ChordNote and
// BuildArpeggio, each PreCompose resets it, and ArpState hands out a read-only view of it.
TArpState sharedState;

// Resets the Mapping mark however Map leaves.
struct TMapping {
    // The mark is set on construction and cleared in the destructor, so it is cleared on every way
    // out of Map.
    explicit TMapping(TArpState& s) : State(s) { State.Mapping = true; }
    ~TMapping() { State.Mapping = false; }
    TArpState& State;
};

// Saturates instead of wrapping: 40000 becomes 32767 and -40000 becomes -32768, so bounds beyond
// int16 keep their order.
int16_t toInt16(int32_t x) { return int16_t(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX)); }

// Rows, Columns and the cells; sizes that are negative, or cells the bytes
// do not hold, are refused.
void readGrid(KVByteReader& r, TRhythm& s)
{
    s.Rows = r.ReadI32();
    s.Columns = r.ReadI32();
    if (s.Rows < 0 || s.Columns < 0)
        throw EStreamError("a grid of " + std::to_string(s.Rows) + " x " + std::to_string(s.Columns));
    // The product is taken in 64 bits so that a size such as 65536 × 65536 cannot overflow int32
    // and slip past the check below.
    const int64_t cells = int64_t(s.Rows) * s.Columns;
    if (cells > r.Remaining())
        throw EStreamError("a grid larger than its block");
    // The check above keeps cells at or below Remaining(), so only bytes the block holds are read.
    const QByteArray bytes = r.ReadBytes(int(cells));
    s.Cells.assign(bytes.begin(), bytes.end());
}

// What the block holds, read aside so that a damaged one changes nothing.
struct TBlock {
    int32_t Version = 0;
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    int32_t GroupOptions = 0;
    std::vector<std::unique_ptr<TRhythm>> Spans;
};

void parseBlock(KVByteReader& r, TBlock& b)
{
    // Every optional field depends on the version, so b.Version must be set before the call, as
    // LoadFromStream does.
    const int32_t v = b.Version;
    b.LoopOn = int16_t(r.ReadI32());
    if (v >= 401)
        b.LoopCount = int16_t(r.ReadI32());
    // Only layouts above 500, such as the current 501, carry group options and four spare bytes; a
    // 500 block has span colours but no options.
    if (v > 500) {
        b.GroupOptions = r.ReadI32();
        r.Skip(4);
    }
    // The smallest record size follows the layout: 45 bytes from version 500 on, 33 before it.
    const int32_t n = r.ReadCount(v >= 500 ? kSmallestSpan : kSmallestOldSpan);
    for (int32_t i = 0; i < n; ++i) {
        auto s = std::make_unique<TRhythm>();
        s->Time = r.ReadI32();
        s->Duration = r.ReadI32();
        s->PitchSource = r.ReadI16();
        s->Offset = r.ReadI16();
        s->Ratio = r.ReadI16();
        s->Direction = r.ReadI16();
        s->Options = r.ReadI16();
        s->OffsetMode = r.ReadI16();
        // The default colour is set first, and only 500 or later layouts overwrite it with the
        // stored one and skip the two spare words.
        s->Color = kSpanColor;
        if (v >= 500) {
            s->Color = r.ReadI32();
            r.Skip(8);
        }
        s->Name = kvReadBlockText(r);
        readGrid(r, *s);
        b.Spans.push_back(std::move(s));
    }
}

// This unchecked downcast relies on each held event being a TRhythm, as NewTMEvent and
// LoadFromStream create them.
const TRhythm* spanOf(const TMEvent* e) { return static_cast<const TRhythm*>(e); }

}  // namespace

TRhythm::TRhythm() { SetDefaultGrid(*this); }

void SetDefaultGrid(TRhythm& span)
{
    span.Rows = 8;
    span.Columns = 8;
    // The cells are reassigned to 64 zeros first, so no cell of an earlier size survives.
    span.Cells.assign(64, 0);
    // Indexes 7, 14, …, 56 are r × 8 + c with c = 7 − r: index 7 is row 0, column 7, and index 56
    // is row 7, column 0.
    for (int index = 7; index <= 56; index += 7)
        span.Cells[size_t(index)] = 1;
}

const TArpState& ArpState() { return sharedState; }

QByteArray PatternRecord(const TRhythm& span)
{
    KVByteWriter w;
    w.WriteI32(span.Rows);
    w.WriteI32(span.Columns);
    // Writes Cells as they are, with no check against Rows × Columns; readGrid reads the same
    // layout back.
    w.WriteBytes(span.Cells.data(), int(span.Cells.size()));
    return w.Data();
}

bool ReadPatternRecord(const QByteArray& record, TRhythm& span)
{
    try {
        KVByteReader r(record);
        // Reads into a scratch span, so a short or damaged record leaves span untouched.
        TRhythm read;
        readGrid(r, read);
        // readGrid accepts zero sizes, but a pattern needs at least one row and one column: a 0 ×
        // 8 record returns false.
        if (read.Rows < 1 || read.Columns < 1)
            return false;
        span.Rows = read.Rows;
        span.Columns = read.Columns;
        span.Cells = std::move(read.Cells);
        return true;
    } catch (const EStreamError&) {
        return false;
    }
}

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVGroupAlgo(factory, parmTypeID, parmTypeFlags)
{
    // The three engine variables are looked up once, and Map compares each request's VariableIndex
    // against these indexes.
    PitchVariable = EngineVariable(factory, "Pitch");
    VoiceCountVariable = EngineVariable(factory, "Voice Count");
    ChordalIntervalsVariable = EngineVariable(factory, "Chordal Intervals");
    Bitmap = kvKindPicture(QStringLiteral(":/Arpeggio/IMAGE0"));
}

TAlgoParms::~TAlgoParms() { FreeSpans(); }

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

void TAlgoParms::SetOwner(TAbstrMusicObject* owner) { kvSetOwnerWithoutVariables(*this, owner); }

void TAlgoParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                         int to) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    kvDisplaySections<TRhythm>(view, info, row, from, to, Bitmap, Events);
}

// The shared state holds a harmony and an asking track of the run before;
// it starts empty, so a project composes alike every time.
TAbstrParameters::CompState TAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        CurrentEvent = nullptr;
    }
    // Dropping the last run's controller keeps Map from forwarding a pitch request to it before
    // this run claims "Pitch" again.
    PreviousPitchController = nullptr;
    sharedState = TArpState();
    PrepareListening(start);
    return TKVGroupAlgo::PreCompose(env, start, end);
}

TAbstrParameters::CompState TAlgoParms::Compose(TAbstrCompEnvironment& env, int time)
{
    // Once the composition state is no longer csActive, the step does nothing and reports that
    // state.
    if (CompositionState != csActive)
        return CompositionState;
    bool inSpan = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const TRhythm* found = spanOf(TKVVectorAlgo::FindTMEvent(time, true));
        // Only a change of span rebuilds Pattern, so the steps inside one span reuse it. Clearing
        // CurrentEvent in PreCompose makes the first span of a run count as a change.
        if (found != CurrentEvent) {
            CurrentEvent = found;
            RebuildPattern();
        }
        inSpan = CurrentEvent != nullptr;
    }
    TAbstrAlgoParameters* self = this;
    if (inSpan) {
        // Remembers who held "Pitch" before taking it, so Map can forward pitch requests to that
        // controller.
        PreviousPitchController = env.GetController(PitchVariable);
        env.SetController(PitchVariable, self);
        env.SetController(VoiceCountVariable, self);
        env.SetController(ChordalIntervalsVariable, self);
    } else {
        // Between spans only a constraint on "Voice Count" is added; ApplyConstraints then decides
        // whether tracks generate there.
        env.AddConstraint(VoiceCountVariable, self);
    }
    return CompositionState;
}

void TAlgoParms::PostCompose(TAbstrCompEnvironment& env, int time)
{
    TKVGroupAlgo::PostCompose(env, time);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Clearing the span makes the next run's first step under a span rebuild the pattern.
    CurrentEvent = nullptr;
}

void TAlgoParms::RebuildPattern()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!CurrentEvent)
        return;
    const TRhythm& s = *CurrentEvent;
    // The pattern is cleared before the size check, so a span with an empty grid leaves an empty
    // pattern.
    Pattern.clear();
    if (s.Rows <= 0 || s.Columns <= 0)
        return;
    // Columns are scanned left to right and each is scanned top down, so the first set cell wins.
    // A column with no set cell adds nothing, so Pattern can be shorter than Columns. The default
    // grid gives {7, 6, 5, 4, 3, 2, 1, 0}.
    for (int32_t c = 0; c < s.Columns; ++c)
        for (int32_t r = 0; r < s.Rows; ++r) {
            // The 64-bit index and the size check guard against a Cells vector shorter than Rows ×
            // Columns.
            const size_t index = size_t(int64_t(r) * s.Columns + c);
            if (index < s.Cells.size() && s.Cells[index] != 0) {
                Pattern.push_back(int16_t(r));
                break;
            }
        }
}

int TAlgoParms::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    if (TKVGroupAlgo::ApplyConstraints(env, v) == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Between spans with "No Generation between events" set, the value becomes 0 and 0 is
    // returned; in any other case the value is 1 and -1 is returned.
    if (!CurrentEvent && (GroupOptions & kNoGenerationBetween)) {
        v.Value = 0;
        return 0;
    }
    v.Value = 1;
    return -1;
}

int TAlgoParms::Map(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    TArpState& state = sharedState;
    // A nested request, through the controller this group took "Pitch" from.
    if (state.Mapping)
        return v.SetStart;
    const TMapping mapping(state);
    if (v.VariableIndex == PitchVariable) {
        // The pitch itself comes from the controller this group displaced, or from the variable's
        // own Value when there was none.
        const int answer = PreviousPitchController ? PreviousPitchController->Map(env, v) : v.Value;
        // The same owner asking again restarts its arpeggio at step 0; a new owner rebuilds the
        // harmony around its own pitch.
        if (v.Owner == state.Owner) {
            state.Step = 0;
        } else {
            state.Owner = v.Owner;
            BuildArpeggio(env, state);
        }
        return answer;
    }
    if (v.VariableIndex == VoiceCountVariable) {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        if (!CurrentEvent)
            return v.SetStart;
        v.Flags |= SettingsFlags(*CurrentEvent);
        // The voice count is the span's column count, not the length of Pattern.
        return CurrentEvent->Columns;
    }
    if (v.VariableIndex == ChordalIntervalsVariable)
        return ChordNote(env, v, state);
    return v.SetStart;
}

uint32_t TAlgoParms::SettingsFlags(const TRhythm& s) const
{
    uint32_t flags = s.Direction == 0 ? afForward : afReverse;
    if ((s.Options & 1) == 0)
        flags |= afChordEnd;
    if (s.Options & 0x10)
        flags |= afOverlap;
    if (s.OffsetMode == 1)
        flags |= afPercent;
    else if (s.OffsetMode == 2)
        flags |= afAutomatic;
    // With Ratio 100, Offset 5, Direction 0, Options 1 and OffsetMode 0, the result is afForward
    // with 100 × 256 + 5 = 25605 in the low 16 bits. There is no afChordEnd because bit 0 of
    // Options is set.
    return flags | (uint32_t(int32_t(s.Ratio) * 256 + s.Offset) & 0xFFFFu);
}

int TAlgoParms::ChordNote(TAbstrCompEnvironment& env, TVariableProperties& v, TArpState& state)
{
    if (v.Owner != state.Owner) {
        state.Owner = v.Owner;
        BuildArpeggio(env, state);
    }
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (Pattern.empty())
        return kNoPitch;
    // The step advances before it is used, so the first note after a build (Step 0) takes
    // Pattern[1]. It wraps to 0 past the end: with 8 columns the steps run 1 to 7, then 0.
    ++state.Step;
    if (state.Step < 0 || size_t(state.Step) >= Pattern.size())
        state.Step = 0;
    // The index is Base shifted by the row distance from the first column. With the default
    // pattern, step 1 (row 6) gives Base + 1, so a lower row gives a higher index.
    const int64_t index = int64_t(state.Base) + Pattern[0] - Pattern[size_t(state.Step)];
    if (index < 0 || size_t(index) >= state.Pitches.size())
        return kNoPitch;
    v.Flags |= kAbsolutePitch;
    return state.Pitches[size_t(index)];
}

// An asker whose "Pitch" cannot be read gives no bounds to collect between:
// the harmony stays empty and every chord note answers kNoPitch.
void TAlgoParms::BuildArpeggio(TAbstrCompEnvironment& env, TArpState& state)
{
    TVariableProperties pitch;
    const bool readable = state.Owner && state.Owner->GetVariableValue(pitch, PitchVariable);
    // The state is reset before the readability check, so an unreadable owner leaves an empty
    // harmony and step 0.
    state.Step = 0;
    state.Base = 0;
    state.Pitches.clear();
    if (!readable)
        return;
    // 3 means the track's own setting, and it is also used when no span is current.
    int16_t source = 3;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        if (CurrentEvent)
            source = CurrentEvent->PitchSource;
    }
    TAbstrCompEnvironment::TACEPitchMap map = TAbstrCompEnvironment::pmAll;
    // Sources 0 to 2 are cast straight to the pitch map. Otherwise the track's fit flags choose
    // chord first, then scale, and else every pitch.
    if (source == 0 || source == 1 || source == 2)
        map = TAbstrCompEnvironment::TACEPitchMap(source);
    else if (pitch.Flags & vfFitToChord)
        map = TAbstrCompEnvironment::pmChord;
    else if (pitch.Flags & vfFitToScale)
        map = TAbstrCompEnvironment::pmScale;
    env.CollectHarmonyPitches(toInt16(pitch.Maximum), toInt16(pitch.Minimum), map, state.Pitches);
    // Base starts at the middle (9 pitches give 4) and moves to the first pitch at or above the
    // track's value, if one exists.
    state.Base = int32_t(state.Pitches.size() / 2);
    for (size_t i = 0; i < state.Pitches.size(); ++i)
        if (state.Pitches[i] >= pitch.Value) {
            state.Base = int32_t(i);
            break;
        }
}

int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteWriter w;
    // Always writes the current layout (501): the loop fields, the options, one spare word, then
    // each span in the record shape that parseBlock reads for versions above 500.
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(GroupOptions);
    w.WriteI32(0);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const TRhythm& s = *spanOf(e);
        w.WriteI32(s.Time);
        w.WriteI32(s.Duration);
        for (int16_t field : {s.PitchSource, s.Offset, s.Ratio, s.Direction, s.Options, s.OffsetMode})
            w.WriteI16(field);
        w.WriteI32(s.Color);
        // These two zeros are the spare words that parseBlock skips with Skip(8); the zero after
        // GroupOptions matches its Skip(4).
        w.WriteI32(0);
        w.WriteI32(0);
        kvWriteBlockText(w, s.Name);
        w.WriteI32(s.Rows);
        w.WriteI32(s.Columns);
        w.WriteBytes(s.Cells.data(), int(s.Cells.size()));
    }
    // With a null buffer only the size is computed.
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// A block older than the oldest layout changes nothing; a damaged one throws
// before anything has changed.
void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    // A null buffer is read as an empty block.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    TBlock b;
    b.Version = r.ReadI32();
    if (b.Version < kOldestLayout)
        return;
    // Parsing happens before the lock and before FreeSpans, so a throw leaves the current spans
    // intact; b still owns the spans read so far.
    parseBlock(r, b);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    FreeSpans();
    LoopOn = b.LoopOn;
    // Older layouts leave the current LoopCount and GroupOptions as they are.
    if (b.Version >= 401)
        LoopCount = b.LoopCount;
    if (b.Version > 500)
        GroupOptions = b.GroupOptions;
    for (auto& s : b.Spans)
        Events.push_back(s.release());
    SortData();
}

TMEvent* TAlgoParms::NewTMEvent(int time, int duration) const
{
    auto* span = new TRhythm;
    span->Time = time;
    span->Duration = duration;
    // The span is inserted before its editor opens, so the form edits the stored span.
    InsertData(span);
    EditTMEvent(span);
    return span;
}

TMEvent* TAlgoParms::RemoveTMEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TMEvent* removed = TKVGroupAlgo::RemoveTMEvent(event);
    // Forgetting the removed span keeps Compose and Map from reading it after it is deleted.
    if (removed && removed == CurrentEvent)
        CurrentEvent = nullptr;
    return removed;
}

void TAlgoParms::DeleteTMEvent(const TMEvent* event) const
{
    if (TMEvent* removed = RemoveTMEvent(event))
        delete static_cast<TRhythm*>(removed);
}

void TAlgoParms::EditTMEvent(const TMEvent* event) const
{
    // Events that the group does not hold are not edited.
    if (!HoldsEvent(event))
        return;
    // The span cannot go while its modal form is open.
    auto& span = *static_cast<TRhythm*>(const_cast<TMEvent*>(event));
    TAlgoParmsForm form(const_cast<TAlgoParms&>(*this), span);
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        form.setWindowTitle(span.Name);
    }
    kvExecModal(&form);
}

int32_t TAlgoParms::GetGroupOptions() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return GroupOptions;
}

void TAlgoParms::SetGroupOptions(int32_t options)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    GroupOptions = options;
}

std::vector<int16_t> TAlgoParms::GetPattern() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return Pattern;
}

const TRhythm* TAlgoParms::GetCurrentEvent() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return CurrentEvent;
}

void TAlgoParms::FreeSpans() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (TMEvent* e : Events)
        delete static_cast<TRhythm*>(e);
    // CurrentEvent is cleared along with the spans, so it never points at a freed one.
    Events.clear();
    CurrentEvent = nullptr;
}

}  // namespace kvarpeggio
