// The pattern grids: see algoparms.h.
#include "algoparms.h"

#include <QImage>
#include <algorithm>
#include <climits>

#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "algoprmsform.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"
#include "kvsectionparms.h"
#include "midirecords.h"
#include "patternform.h"

namespace kvpatterns {

namespace {

// The depth of the pattern generator's mappings on this thread: a mapping
// reached from inside another (a previous controller that is itself a
// pattern generator, nested groups) answers 0 rather than recurse.
thread_local int mapDepth = 0;

// Raises the depth for its lifetime and lowers it on every exit from the mapping, including an
// exception.
struct TMapDepth {
    TMapDepth() { ++mapDepth; }
    ~TMapDepth() { --mapDepth; }
};

// Smallest event record: times, four int16, a one-byte name, colour, rows,
// columns, no cells.
constexpr int kSmallestRecord = 4 + 4 + 8 + 4 + 1 + 4 + 4 + 4;

// Settings a new event of one pattern kind starts with: name prefix, grid size, optional reference
// cell, colour and picture resource.
struct TKindDefaults {
    const char* Prefix;
    int32_t Rows;
    int32_t Columns;
    bool Reference;  // row 7 of column 0 set
    int32_t Color;
    const char* Picture;
};

// Free grids start at 8 x 8 and bass-relative grids at 8 x 9, both with a reference cell.
// Percussion and any unlisted kind fall through to the 127 x 8 drum grid without one.
TKindDefaults defaultsOf(TPatternKind kind)
{
    switch (kind) {
    case TPatternKind::Free:
        return {"Pattern ", 8, 8, true, 0x4080FF, ":/KVPatterns02/IMAGE0"};
    case TPatternKind::BassRelative:
        return {"Pattern ", 8, 9, true, 0xC080FF, ":/KVPatterns01/IMAGE0"};
    case TPatternKind::Percussion:
        break;
    }
    return {"Drum Pattern ", 127, 8, false, 0xFFFFC8, ":/KVRhythmMaker/IMAGE0"};
}

// Rows and columns of a grid: both positive and the cells within `left`
// bytes, worked out in 64 bits.
void checkGridSize(int32_t rows, int32_t columns, int left)
{
    // The product is formed in 64 bits. A 65536 x 65536 grid would wrap to 0 in 32 bits and pass;
    // here it is 4294967296 and is rejected unless that many bytes remain.
    if (rows <= 0 || columns <= 0 || int64_t(rows) * int64_t(columns) > int64_t(left))
        throw EStreamError("a grid of " + std::to_string(rows) + " x " + std::to_string(columns) +
                           " does not fit the block");
}

// What a block holds, read aside so that a damaged one changes nothing.
struct TBlock {
    bool GenerateBetweenEvents = false;
    int16_t LoopOn = 0;
    bool HasLoopCount = false;
    int16_t LoopCount = 0;
    std::vector<std::unique_ptr<TRhythm>> Events;
};

// Reads everything after the version word. Only the current layout carries a loop count. Each
// record holds time, duration, eight ignored bytes, name, colour, rows, columns and then rows ×
// columns cell bytes.
void parseBlock(KVByteReader& r, int32_t version, TBlock& b)
{
    b.GenerateBetweenEvents = (r.ReadU32() & kGenerateBetweenEventsBit) != 0;
    // Only the low 16 bits of the stored word are kept.
    b.LoopOn = int16_t(r.ReadI32() & 0xFFFF);
    b.HasLoopCount = version == kLayout;
    if (b.HasLoopCount)
        b.LoopCount = int16_t(r.ReadI32() & 0xFFFF);
    const int32_t n = r.ReadCount(kSmallestRecord);
    for (int32_t i = 0; i < n; ++i) {
        auto e = std::make_unique<TRhythm>();
        e->Time = r.ReadI32();
        e->Duration = r.ReadI32();
        r.Skip(8);
        e->Name = kvReadBlockText(r);
        e->Color = r.ReadI32();
        e->Rows = r.ReadI32();
        e->Columns = r.ReadI32();
        // The size is checked before ReadBytes, so rows × columns can neither overflow nor ask for
        // more bytes than remain.
        checkGridSize(e->Rows, e->Columns, r.Remaining());
        const QByteArray cells = r.ReadBytes(e->Rows * e->Columns);
        e->Cells.assign(cells.begin(), cells.end());
        b.Events.push_back(std::move(e));
    }
}

// This cast holds because this object creates every event it holds as a TRhythm, in NewTMEvent and
// parseBlock.
const TRhythm* rhythmOf(const TMEvent* event) { return static_cast<const TRhythm*>(event); }

// x raised by whole octaves until it is at or above `floor`, held to 32 bits.
int atOrAbove(int64_t x, int64_t floor)
{
    // Values at or above the floor are left as they are. For x = -5 and floor = 40, (45 + 11) / 12
    // = 4 octaves are added, giving 43.
    if (x < floor)
        x += 12 * ((floor - x + 11) / 12);
    return int(std::clamp<int64_t>(x, INT_MIN, INT_MAX));
}

}  // namespace

// Any type ID other than the bass-relative and percussion IDs gives a free pattern.
TPatternKind kvPatternKindOf(int typeID)
{
    if (typeID == kBassRelativeID)
        return TPatternKind::BassRelative;
    if (typeID == kPercussionID)
        return TPatternKind::Percussion;
    return TPatternKind::Free;
}

// Cells are stored row by row at row × Columns + column. Positions outside the grid, or beyond a
// short cell vector, read as unset.
bool TRhythm::IsSet(int row, int column) const
{
    if (row < 0 || column < 0 || row >= Rows || column >= Columns)
        return false;
    const size_t i = size_t(row) * size_t(Columns) + size_t(column);
    return i < Cells.size() && Cells[i] != 0;
}

// Writes outside the grid are ignored.
void TRhythm::SetCell(int row, int column, bool on)
{
    if (row < 0 || column < 0 || row >= Rows || column >= Columns)
        return;
    const size_t i = size_t(row) * size_t(Columns) + size_t(column);
    if (i < Cells.size())
        Cells[i] = on ? 1 : 0;
}

// Negative sizes become 0. The overlapping top-left block is kept: going from 8 x 9 to 8 x 8 drops
// the last column. Old cells are read through IsSet with the old Columns, so the new size is
// stored only afterwards.
void TRhythm::Resize(int rows, int columns)
{
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    if (rows == Rows && columns == Columns && Cells.size() == size_t(rows) * size_t(columns))
        return;
    std::vector<uint8_t> cells(size_t(rows) * size_t(columns), 0);
    for (int r = 0; r < std::min(rows, int(Rows)); ++r)
        for (int c = 0; c < std::min(columns, int(Columns)); ++c)
            cells[size_t(r) * size_t(columns) + size_t(c)] = IsSet(r, c) ? 1 : 0;
    Rows = rows;
    Columns = columns;
    Cells = std::move(cells);
}

void TRhythm::ClearColumn(int column)
{
    for (int r = 0; r < Rows; ++r)
        SetCell(r, column, false);
}

// Counts the set cells down one column; a column outside the grid gives 0.
int TRhythm::SetCellsIn(int column) const
{
    int n = 0;
    for (int r = 0; r < Rows; ++r)
        n += IsSet(r, column) ? 1 : 0;
    return n;
}

// A preset holds only rows, columns and the cell bytes, the same tail as an event record in a
// block.
QByteArray kvPresetRecord(const TRhythm& event)
{
    KVByteWriter w;
    w.WriteI32(event.Rows);
    w.WriteI32(event.Columns);
    for (uint8_t cell : event.Cells)
        w.WriteU8(cell);
    return w.Data();
}

// The result is built in a local grid. grid changes only on success and message only on failure.
// The size check of checkGridSize comes first, so a damaged size reports damage rather than an
// unfitting size.
bool kvReadPresetRecord(const QByteArray& record, int minRows, int maxRows, int minColumns, int maxColumns,
                        TPresetGrid& grid, QString& message)
{
    try {
        KVByteReader r(record);
        TPresetGrid read;
        read.Rows = r.ReadI32();
        read.Columns = r.ReadI32();
        checkGridSize(read.Rows, read.Columns, r.Remaining());
        if (read.Rows < minRows || read.Rows > maxRows || read.Columns < minColumns || read.Columns > maxColumns) {
            message = QStringLiteral("The pattern of %1 rows and %2 columns does not fit this editor")
                          .arg(read.Rows)
                          .arg(read.Columns);
            return false;
        }
        const QByteArray cells = r.ReadBytes(read.Rows * read.Columns);
        read.Cells.assign(cells.begin(), cells.end());
        grid = std::move(read);
        return true;
    } catch (const EStreamError&) {
        message = QStringLiteral("The pattern is damaged and cannot be loaded");
        return false;
    }
}

void kvSendAuditionNote(TAbstrIOController* controller, int status, int note, int velocity, bool preview)
{
    // A grid read from a block may have more rows than there are notes below
    // its top one: such a row has no note, and its byte would be a status.
    if (!controller || note < 0 || note > 127)
        return;
    MidiEvent event;
    event.Time = 0xFFFFFFFFu;
    event.Status = uint8_t(status);
    event.Data1 = uint8_t(note);
    event.Data2 = uint8_t(velocity);
    controller->SendEvents(&event, 1, preview);
}

// EditTMEvent calls the editors through these pointers, so assigning them changes which editor
// opens.
int (*TAlgoParms::ShowPatternEditor)(TAlgoParms&, TRhythm&) = &kvRunPatternEditor;
int (*TAlgoParms::ShowPercussionEditor)(TAlgoParms&, TRhythm&) = &kvRunRhythmMaker;

// The three engine variables are looked up by name through the given factory, or the shared one
// when none is given. The event picture follows the pattern kind.
TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVGroupAlgo(factory, parmTypeID, parmTypeFlags), PatternKind(kvPatternKindOf(parmTypeID))
{
    TAbstrFactory* engineFactory = factory ? factory : d_factory;
    PitchVariable = EngineVariable(engineFactory, "Pitch");
    VoiceCountVariable = EngineVariable(engineFactory, "Voice Count");
    ChordalIntervalsVariable = EngineVariable(engineFactory, "Chordal Intervals");
    Bitmap = kvKindPicture(QString::fromLatin1(defaultsOf(PatternKind).Picture));
}

// Events and settings are copied by saving the source to a block and loading it. The unique_ptr
// frees the block with delete[] once loading is done. Listeners and DrumKitIndex are not carried
// over.
TAlgoParms::TAlgoParms(const TAlgoParms& source)
    : TAlgoParms(d_factory, source.GetParmTypeID(), source.GetParmTypeFlags())
{
    unsigned char* buffer = nullptr;
    const int size = source.SaveToStream(&buffer, 0);
    const std::unique_ptr<unsigned char[]> owned(buffer);
    LoadFromStream(buffer, size);
    PitchVariable = source.PitchVariable;
    VoiceCountVariable = source.VoiceCountVariable;
    ChordalIntervalsVariable = source.ChordalIntervalsVariable;
    Listeners.clear();
    DrumKitIndex = -1;
}

// Voice states and events are freed under the lock.
TAlgoParms::~TAlgoParms()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    FreeVoiceStates();
    FreeEvents();
}

TAbstrParameters* TAlgoParms::Clone() const { return new TAlgoParms(*this); }

void TAlgoParms::SetOwner(TAbstrMusicObject* owner) { kvSetOwnerWithoutVariables(*this, owner); }

// CurrentEvent and ColumnTable are cleared before deletion, so nothing refers to a freed event.
void TAlgoParms::FreeEvents() const
{
    CurrentEvent = nullptr;
    ColumnTable.clear();
    for (TMEvent* e : Events)
        delete static_cast<TRhythm*>(e);
    Events.clear();
}

void TAlgoParms::FreeVoiceStates() const { VoiceStates.clear(); }

// Voices wrap back to this column. Bass-relative voices skip the reference column 0. Free voices
// return to it, where mapping defers to the previous controllers.
int TAlgoParms::FirstColumn() const { return PatternKind == TPatternKind::BassRelative ? 1 : 0; }

bool TAlgoParms::GetGenerateBetweenEvents() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return GenerateBetweenEvents;
}

void TAlgoParms::SetGenerateBetweenEvents(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    GenerateBetweenEvents = on;
}

const TRhythm* TAlgoParms::GetCurrentEvent() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return CurrentEvent;
}

// The table is returned as a copy so the caller can read it without holding the lock.
std::vector<int> TAlgoParms::GetColumnTable() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return ColumnTable;
}

std::vector<TArpState> TAlgoParms::GetVoiceStates() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    std::vector<TArpState> states;
    for (const auto& s : VoiceStates)
        states.push_back(*s);
    return states;
}

// When the edited event is the current one, the table is rebuilt and voices are pulled back inside
// the grid. For example, shrinking from 9 to 6 columns sends a voice at column 7 back to
// FirstColumn.
void TAlgoParms::ChangeEvent(TRhythm& event, const std::function<void(TRhythm&)>& change)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    change(event);
    if (&event == CurrentEvent) {
        RebuildColumnTable();
        ClampVoices();
    }
}

void TAlgoParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from, int to) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    kvDisplaySections<TRhythm>(view, info, row, from, to, Bitmap, Events);
}

// The layout is: version, flag word, LoopOn, LoopCount, record count, then the records. The four
// zero int16 fill the eight bytes parseBlock skips. With a null buffer only the size is returned.
int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteU32(GenerateBetweenEvents ? kGenerateBetweenEventsBit : 0);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const TRhythm* p = rhythmOf(e);
        w.WriteI32(p->Time);
        w.WriteI32(p->Duration);
        for (int i = 0; i < 4; ++i)
            w.WriteI16(0);
        kvWriteBlockText(w, p->Name);
        w.WriteI32(p->Color);
        w.WriteI32(p->Rows);
        w.WriteI32(p->Columns);
        w.WriteBytes(p->Cells.data(), int(p->Cells.size()));
    }
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// A version below 401 leaves the object as it is; a damaged block throws
// before anything has changed.
void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    // The whole block is parsed into b before the lock is taken and before anything is freed.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    const int32_t version = r.ReadI32();
    if (version < kOldestLayout)
        return;
    TBlock b;
    parseBlock(r, version, b);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    FreeVoiceStates();
    FreeEvents();
    GenerateBetweenEvents = b.GenerateBetweenEvents;
    LoopOn = b.LoopOn;
    // Blocks of older layouts keep the current LoopCount.
    if (b.HasLoopCount)
        LoopCount = b.LoopCount;
    for (auto& e : b.Events)
        Events.push_back(e.release());
    // The loaded events are put in order.
    SortData();
}

// The default name counts the events already held: with three events a free pattern is named
// "Pattern 4". The event is inserted under the lock, and the editor opens after the lock is
// released.
TMEvent* TAlgoParms::NewTMEvent(int time, int duration) const
{
    const TKindDefaults d = defaultsOf(PatternKind);
    auto* event = new TRhythm;
    event->Time = time;
    event->Duration = duration;
    event->Resize(d.Rows, d.Columns);
    // In the 8-row defaults, row 7 is the bottom row of column 0.
    if (d.Reference)
        event->SetCell(7, 0, true);
    event->Color = d.Color;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        event->Name = QString::fromLatin1(d.Prefix) + QString::number(Events.size() + 1);
        InsertData(event);
    }
    EditTMEvent(event);
    return event;
}

// An event this object does not hold is ignored. If the removed event was playing, the current
// event and its table are dropped before it is deleted.
void TAlgoParms::DeleteTMEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TMEvent* removed = RemoveTMEvent(event);
    if (!removed)
        return;
    if (removed == CurrentEvent) {
        CurrentEvent = nullptr;
        ColumnTable.clear();
    }
    delete static_cast<TRhythm*>(removed);
}

// Events not held here are ignored. Percussion grids open the percussion editor and the other
// kinds open the pattern editor.
void TAlgoParms::EditTMEvent(const TMEvent* event) const
{
    if (!HoldsEvent(event))
        return;
    auto& self = const_cast<TAlgoParms&>(*this);
    auto& rhythm = *const_cast<TRhythm*>(rhythmOf(event));
    if (PatternKind == TPatternKind::Percussion)
        ShowPercussionEditor(self, rhythm);
    else
        ShowPatternEditor(self, rhythm);
}

// Bass-relative patterns run the group's PreCompose before the reset and the other kinds after
// PrepareListening. In both cases the group's state is returned.
TAbstrParameters::CompState TAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    CompState state = csActive;
    if (PatternKind == TPatternKind::BassRelative)
        state = TKVGroupAlgo::PreCompose(env, start, end);
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        Composing = true;
        CurrentEvent = nullptr;
        ColumnTable.clear();
        PreviousPitchController = nullptr;
        PreviousVoiceCountController = nullptr;
        PreviousChordalIntervalsController = nullptr;
        FreeVoiceStates();
    }
    PrepareListening(start);
    if (PatternKind != TPatternKind::BassRelative)
        state = TKVGroupAlgo::PreCompose(env, start, end);
    return state;
}

TAbstrParameters::CompState TAlgoParms::Compose(TAbstrCompEnvironment& env, int time)
{
    // The event is looked up before the state check. It is checked again against this object's
    // events under the lock.
    const TRhythm* found = rhythmOf(TKVVectorAlgo::FindTMEvent(time, true));
    if (CompositionState != csActive)
        return CompositionState;
    TAbstrAlgoParameters* self = this;
    bool inEvent = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        if (found && !HoldsEvent(found))
            found = nullptr;
        // A change of event, including to none, rebuilds the column table and sends every voice
        // back to its first column and bottom row.
        if (found != CurrentEvent) {
            CurrentEvent = found;
            RebuildColumnTable();
            ResetVoices();
        }
        inEvent = CurrentEvent != nullptr;
        // Free patterns remember the controllers in place before installing themselves, so column
        // 0 can still ask them.
        if (inEvent && PatternKind == TPatternKind::Free) {
            PreviousPitchController = env.GetController(PitchVariable);
            PreviousVoiceCountController = env.GetController(VoiceCountVariable);
            PreviousChordalIntervalsController = env.GetController(ChordalIntervalsVariable);
        }
    }
    if (inEvent) {
        env.SetController(PitchVariable, self);
        env.SetController(VoiceCountVariable, self);
        env.SetController(ChordalIntervalsVariable, self);
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // Each voice used since the last step moves one column right. At the last column it wraps:
        // in a 9-column bass-relative grid column 8 goes back to 1. Its row returns to the bottom.
        if (CurrentEvent) {
            for (auto& voice : VoiceStates) {
                if (!voice->Used)
                    continue;
                voice->Column += 1;
                if (voice->Column >= CurrentEvent->Columns)
                    voice->Column = FirstColumn();
                voice->Row = CurrentEvent->Rows - 1;
                voice->Used = false;
            }
        }
    }
    // The voice-count constraint is added at every step, whether or not an event is playing.
    env.AddConstraint(VoiceCountVariable, self);
    return CompositionState;
}

// The rest of the chain is asked first, and a 0 from it ends the call with 0. Otherwise the value
// is 1 while an event plays or generating between events is on, and 0 when neither holds.
int TAlgoParms::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    if (TAbstrAlgoParameters* next = env.GetNextConstraint(v))
        if (next->ApplyConstraints(env, v) == 0)
            return 0;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (CurrentEvent || GenerateBetweenEvents) {
        v.Value = 1;
        return -1;
    }
    v.Value = 0;
    return 0;
}

void TAlgoParms::PostCompose(TAbstrCompEnvironment& env, int time)
{
    TKVGroupAlgo::PostCompose(env, time);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    Composing = false;
}

int TAlgoParms::PassedOnUntil(const TMEvent& event) const
{
    // For bass-relative patterns this is the event's start time.
    if (PatternKind == TPatternKind::BassRelative)
        return event.Time;
    return TKVGroupAlgo::PassedOnUntil(event);
}

// For free and bass-relative grids, entry 0 is the topmost set row of column 0 (the reference
// row), or 0 if none is set. Every other entry, and all entries of a percussion grid, counts the
// set cells of its column. The default 8-row grid gives entry 0 = 7.
void TAlgoParms::RebuildColumnTable() const
{
    ColumnTable.clear();
    if (!CurrentEvent)
        return;
    const TRhythm& e = *CurrentEvent;
    for (int c = 0; c < e.Columns; ++c) {
        if (c == 0 && PatternKind != TPatternKind::Percussion) {
            int top = 0;
            while (top < e.Rows && !e.IsSet(top, 0))
                ++top;
            ColumnTable.push_back(top < e.Rows ? top : 0);
        } else {
            ColumnTable.push_back(e.SetCellsIn(c));
        }
    }
}

void TAlgoParms::ResetVoices() const
{
    if (!CurrentEvent)
        return;
    for (auto& voice : VoiceStates) {
        voice->Column = FirstColumn();
        voice->Row = CurrentEvent->Rows - 1;
        voice->Used = false;
    }
}

void TAlgoParms::ClampVoices() const
{
    if (!CurrentEvent)
        return;
    for (auto& voice : VoiceStates) {
        if (voice->Column >= CurrentEvent->Columns)
            voice->Column = FirstColumn();
        voice->Row = std::min(voice->Row, CurrentEvent->Rows - 1);
    }
}

// A voice is found by its owner or created at the first column and bottom row. The states are held
// through unique_ptr, so returned references stay valid when the vector grows.
TArpState& TAlgoParms::VoiceOf(const TVariableProperties& v) const
{
    for (auto& voice : VoiceStates)
        if (voice->Owner == v.Owner)
            return *voice;
    auto voice = std::make_unique<TArpState>();
    voice->Owner = v.Owner;
    voice->Column = FirstColumn();
    voice->Row = CurrentEvent ? CurrentEvent->Rows - 1 : 0;
    VoiceStates.push_back(std::move(voice));
    return *VoiceStates.back();
}

// Scans from `from`, clamped to the last row, toward row 0. Returns -1 when no set cell is found.
// CurrentEvent must be non-null.
int TAlgoParms::FindSetRowUpwards(int column, int from) const
{
    for (int r = std::min(from, CurrentEvent->Rows - 1); r >= 0; --r)
        if (CurrentEvent->IsSet(r, column))
            return r;
    return -1;
}

// Counts the rows visited, including the set one. From row 5 with row 3 set, it visits 5, 4, 3:
// the count is 3 and stoppedAt is 3. With no set cell it counts every row visited and sets
// stoppedAt to -1.
int TAlgoParms::CountUpToSetCell(int column, int from, int& stoppedAt) const
{
    int count = 0;
    for (int r = std::min(from, CurrentEvent->Rows - 1); r >= 0; --r) {
        ++count;
        if (CurrentEvent->IsSet(r, column)) {
            stoppedAt = r;
            return count;
        }
    }
    stoppedAt = -1;
    return count;
}

// A free mapping reached while another is running answers 0. The depth is raised before the lock
// is taken. Without a current event or table, every kind answers SetStart.
int TAlgoParms::Map(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    if (PatternKind == TPatternKind::Free) {
        if (mapDepth > 0)
            return 0;
        const TMapDepth depth;
        std::lock_guard<std::recursive_mutex> guard(Lock);
        return CurrentEvent && !ColumnTable.empty() ? MapFree(env, v, VoiceOf(v)) : v.SetStart;
    }
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!CurrentEvent || ColumnTable.empty())
        return v.SetStart;
    if (PatternKind == TPatternKind::BassRelative)
        return MapBassRelative(env, v, VoiceOf(v));
    return MapPercussion(v, VoiceOf(v));
}

int TAlgoParms::MapFree(TAbstrCompEnvironment& env, TVariableProperties& v, TArpState& voice)
{
    const int column = voice.Column;
    const int variable = v.VariableIndex;
    if (variable != PitchVariable && variable != VoiceCountVariable && variable != ChordalIntervalsVariable)
        return v.SetStart;
    voice.Used = true;
    // Column 0 hands the question to the controller that was in place before. The pitch it gives
    // becomes the base for the other columns.
    if (column == 0) {
        TAbstrAlgoParameters* previous = variable == PitchVariable ? PreviousPitchController
                                         : variable == VoiceCountVariable ? PreviousVoiceCountController
                                                                           : PreviousChordalIntervalsController;
        const int answer = previous ? previous->Map(env, v) : v.SetStart;
        if (variable == PitchVariable)
            voice.BasePitch = answer;
        return answer;
    }
    if (variable == VoiceCountVariable)
        return column < int(ColumnTable.size()) ? ColumnTable[size_t(column)] : 0;
    // The pitch is the base pitch plus the reference row minus the found row. With base 60,
    // reference row 7 and row 4, it gives 63, then lifts it by octaves to at least v.Low.
    if (variable == PitchVariable) {
        const int r = FindSetRowUpwards(column, voice.Row);
        voice.Row = r;
        return atOrAbove(int64_t(voice.BasePitch) + ColumnTable[0] - r, v.Low);
    }
    int stoppedAt = -1;
    // Counting starts one row above the voice's row. A voice at row 4 with row 1 set counts rows
    // 3, 2, 1, giving 3 intervals, and moves to row 1.
    const int count = CountUpToSetCell(column, voice.Row - 1, stoppedAt);
    voice.Row = stoppedAt;
    return count;
}

int TAlgoParms::MapBassRelative(TAbstrCompEnvironment& env, TVariableProperties& v, TArpState& voice)
{
    const int column = voice.Column;
    const int variable = v.VariableIndex;
    if (variable == PitchVariable) {
        const int r = FindSetRowUpwards(column, voice.Row);
        // The anchor is scale tone 0 placed in the octave of SetStart: with tone 2 and SetStart 50
        // it is 2 + 48 = 50. Row r then gives anchor + reference row - r.
        const int64_t anchor =
            int64_t(env.GetHarmonyTone(TAbstrCompEnvironment::pmScale, 0)) + 12 * (int64_t(v.SetStart) / 12);
        voice.Row = r;
        voice.Used = true;
        return atOrAbove(anchor + ColumnTable[0] - r, v.Low);
    }
    if (variable == VoiceCountVariable) {
        voice.Used = true;
        return column < int(ColumnTable.size()) ? ColumnTable[size_t(column)] : 0;
    }
    if (variable == ChordalIntervalsVariable) {
        int stoppedAt = -1;
        const int count = CountUpToSetCell(column, voice.Row - 1, stoppedAt);
        voice.Row = stoppedAt;
        voice.Used = true;
        return count;
    }
    return v.SetStart;
}

int TAlgoParms::MapPercussion(TVariableProperties& v, TArpState& voice)
{
    const int column = voice.Column;
    const int variable = v.VariableIndex;
    // Each row stands for a fixed note: row 0 gives 126 and row 126 gives 0. The voice moves to
    // the row above, so the next pitch search starts there.
    if (variable == PitchVariable) {
        const int r = FindSetRowUpwards(column, voice.Row);
        voice.Row = r - 1;
        voice.Used = true;
        return 126 - r;
    }
    if (variable == VoiceCountVariable) {
        voice.Used = true;
        return column < int(ColumnTable.size()) ? ColumnTable[size_t(column)] : 0;
    }
    if (variable == ChordalIntervalsVariable) {
        int stoppedAt = -1;
        // The search starts at the voice's row itself, since the pitch step has already moved it
        // up. The voice then moves above the stop row, or to -1 when none was found.
        const int count = CountUpToSetCell(column, voice.Row, stoppedAt);
        voice.Row = std::max(stoppedAt, 0) - 1;
        voice.Used = true;
        return count;
    }
    return v.SetStart;
}

}  // namespace kvpatterns
