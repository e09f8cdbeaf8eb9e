// The algorithmic texture: see themeparms.h.
#include "themeparms.h"

#include <algorithm>
#include <memory>

#include "abstrcompenv.h"
#include "abstrmusicobject.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvmessages.h"
#include "themesform.h"

namespace kvalgotexture {

// Defined outside the anonymous namespace because the editor's Help and About menu also shows it.
const char* const kAboutText = "Algorithmic Textures v5.0";

namespace {

const char* const kImage = ":/KVAlgoText01/IMAGE0";
const char* const kEventPrefix = "AlgoTexture ";
// Index in Variables of the object's only variable, "Micro Texture", whose value is the current
// column.
enum { cvMicroTexture = 0 };

// Fields are read in SaveToStream's order; rows and columns are checked before any cells are read,
// because the cell count is their product: a 3 × 2 grid reads 6 bytes.
std::unique_ptr<TThemeEvent> readEvent(KVByteReader& r)
{
    auto e = std::make_unique<TThemeEvent>();
    e->Time = r.ReadI32();
    e->Duration = r.ReadI32();
    e->Colour = r.ReadI32();
    // The word that SaveToStream writes as 0.
    r.ReadI32();  // reserved
    e->Rows = r.ReadI16();
    e->Columns = r.ReadI16();
    e->MinDuration = r.ReadI16();
    e->BeatMode = r.ReadI16();
    if (e->Rows < 0 || e->Columns < 0)
        throw EStreamError("a grid of " + std::to_string(e->Rows) + " x " + std::to_string(e->Columns));
    const QByteArray cells = r.ReadBytes(int(e->Rows) * int(e->Columns));
    e->Cells.assign(cells.begin(), cells.end());
    e->Name = kvReadBlockText(r);
    return e;
}

}  // namespace

// Cells are stored row by row: with 4 columns, row 2 column 1 is element 9. A Cells vector shorter
// than the grid also reads as 0.
uint8_t TThemeEvent::Cell(int row, int column) const
{
    if (row < 0 || row >= Rows || column < 0 || column >= Columns)
        return 0;
    const size_t at = size_t(row) * size_t(Columns) + size_t(column);
    return at < Cells.size() ? Cells[at] : 0;
}

// Writes outside the grid, or past the end of Cells, are dropped without effect.
void TThemeEvent::SetCell(int row, int column, uint8_t on)
{
    const size_t at = size_t(row) * size_t(Columns) + size_t(column);
    if (row >= 0 && row < Rows && column >= 0 && column < Columns && at < Cells.size())
        Cells[at] = on;
}

// The early return keeps Cells as it is when both the shape and the storage already fit. Otherwise
// the overlap is copied into a fresh zeroed grid: a 3 × 2 grid fitted to 2 × 3 keeps rows 0–1 and
// columns 0–1, and column 2 starts at 0.
void TThemeEvent::Fit(int rows, int columns)
{
    if (rows == Rows && columns == Columns && Cells.size() == size_t(rows) * size_t(columns))
        return;
    std::vector<uint8_t> fitted(size_t(rows) * size_t(columns), 0);
    // Copies through Cell while Rows and Columns still hold the old shape; they must change only
    // after the copy is made.
    for (int r = 0; r < std::min<int>(rows, Rows); ++r)
        for (int c = 0; c < std::min<int>(columns, Columns); ++c)
            fitted[size_t(r) * size_t(columns) + size_t(c)] = Cell(r, c);
    Rows = int16_t(rows);
    Columns = int16_t(columns);
    Cells = std::move(fitted);
}

// The default editor runs the form modally on the event; the form takes non-const references,
// hence the const_cast.
void (*TThemeParms::ShowEventEditor)(const TThemeParms&, TThemeEvent&) = [](const TThemeParms& parms,
                                                                            TThemeEvent& event) {
    TThemeForm form(const_cast<TThemeParms&>(parms), event);
    kvExecModal(&form);
};

TThemeParms::TThemeParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVHarmonyAlgo(factory, parmTypeID, parmTypeFlags, kImage, {{"Micro Texture", 0, 0, 0, 0}}, kEventPrefix)
{
    // Without a factory or an engine VoiceCountIndex stays -1, and Compose still passes that index
    // to AddConstraint.
    if (TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr)
        VoiceCountIndex = engine->RegisterVariable(QStringLiteral("voice count"));
}

TAbstrParameters* TThemeParms::Clone() const { return CloneKind(*this); }

// Only a change of structure is handled here: it rebuilds the track list and its rows, and returns
// 1. Every other signal goes to the base class.
int TThemeParms::Signal(TAMOCodes::AMOEvent event, int value) const
{
    if (event != TAMOCodes::amoStructureChanged)
        return TKVHarmonyAlgo::Signal(event, value);
    RebuildTracks();
    return 1;
}

// The tracks are collected before the lock is taken. Layout.Follow reports how the list moved
// since the last build; when it did not move, only Tracks is replaced. Otherwise each event's grid
// is split into rows, moved with the tracks, and flattened back.
void TThemeParms::RebuildTracks() const
{
    if (!Owner || !Owner->GetParent())
        return;
    std::vector<TAbstrParameters*> tracks;
    CollectNoteTracks(tracks);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const TKVTargetMove move = Layout.Follow(tracks);
    Tracks = std::move(tracks);
    if (move.IsIdentity())
        return;
    for (TMEvent* ev : Events) {
        TThemeEvent* e = EventOf(ev);
        // A negative column count is treated as 0, so every row is built empty.
        const size_t columns = size_t(std::max<int16_t>(e->Columns, 0));
        std::vector<std::vector<uint8_t>> rows;
        for (int r = 0; r < e->Rows; ++r) {
            rows.emplace_back(columns);
            for (size_t c = 0; c < columns; ++c)
                rows.back()[c] = e->Cell(r, int(c));
        }
        // The all-ones row is what kvFollowMove inserts where a row must stand for a track new to
        // the list, so that track plays in every column.
        kvFollowMove(rows, e->ParkedRows, move, std::vector<uint8_t>(columns, 1), TKVPastList::Keep, false);
        // A row parked while the columns changed is fitted as the editor
        // fits the grid.
        e->Rows = int16_t(std::min<size_t>(rows.size(), INT16_MAX));
        // Refills the grid row by row; a row shorter than the columns leaves its missing cells at
        // 0, and a longer one is cut to the columns.
        e->Cells.assign(size_t(e->Rows) * columns, 0);
        for (size_t r = 0; r < size_t(e->Rows); ++r)
            for (size_t c = 0; c < columns && c < rows[r].size(); ++c)
                e->Cells[r * columns + c] = rows[r][c];
    }
}

// The rows read count the tracks the object finds next in a tree.
void TThemeParms::EventsReplaced() const { Layout.Forget(); }

std::vector<TAbstrParameters*> TThemeParms::GetTracks() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Returns a copy made under the lock, so the caller keeps a stable list while RebuildTracks
    // replaces Tracks.
    return Tracks;
}

int TThemeParms::GetCurrentColumn() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return CurrentColumn;
}

TAbstrParameters::CompState TThemeParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        CurrentEvent = nullptr;
        CompTime = 0;
        CurrentColumn = 0;
    }
    // Rebuilt after the reset so that the rows match the current tracks before the first Compose
    // reads them.
    RebuildTracks();
    return TKVHarmonyAlgo::PreCompose(env, start, end);
}

TAbstrParameters::CompState TThemeParms::Compose(TAbstrCompEnvironment& env, int time)
{
    // Whether to choose a column is decided under the lock, but the mapping itself happens after
    // the lock is released.
    bool choose = false;
    const TThemeEvent* chosenIn = nullptr;
    if (CompositionState == csActive) {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        if (const auto* e = static_cast<const TThemeEvent*>(FindTMEvent(time, true))) {
            // At every step an event covers, this object is added as a constraint on the voice
            // count variable, which is how ApplyConstraints gets asked.
            env.AddConstraint(VoiceCountIndex, this);
            if (e != CurrentEvent) {
                CompTime = time;
                CurrentEvent = e;
                CurrentColumn = 0;
                TVariablePropertiesEx& v = *Variables[cvMicroTexture];
                // A new event starts at column 0 with a range of 0..Columns−1: 4 columns give
                // 0..3, and an event without columns gives 0..0.
                v.Maximum = v.DefaultHigh = std::max<int32_t>(e->Columns - 1, 0);
                v.DefaultLow = 0;
                v.DefaultStart = 0;
                InitCompUseParms();
            } else if (int64_t(time) - CompTime >= e->MinDuration) {
                CompTime = time;
                const int16_t mode = e->BeatMode;
                // Mode 0 chooses at any step, mode 1 only off strong beats, and mode 2 only on
                // strong beats.
                choose = mode == 0 || (mode == 1 && !env.IsStrongBeat()) || (mode == 2 && env.IsStrongBeat());
                chosenIn = e;
            }
        }
    }
    if (choose) {
        // Another algorithm's Map may run here: it is called without this
        // object's lock, and its answer is taken only for the event it was
        // asked for and only when it names a column of the grid.
        const int column = env.MapVariable(*Variables[cvMicroTexture]);
        std::lock_guard<std::recursive_mutex> guard(Lock);
        if (CurrentEvent == chosenIn && column >= 0 && column < chosenIn->Columns)
            CurrentColumn = int16_t(column);
    }
    return TKVHarmonyAlgo::Compose(env, time);
}

// The next constraint in the chain answers first, and its 0 is returned unchanged. Otherwise a
// track whose cell is off in the current column gets the value 0, and that answer is returned as
// 0.
int TThemeParms::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    int answer = 1;
    if (TAbstrAlgoParameters* next = env.GetNextConstraint(v))
        answer = next->ApplyConstraints(env, v);
    if (answer == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!CurrentEvent)
        return answer;
    // A track's row is its position in Tracks, the list the grid rows follow.
    const auto row = std::find(Tracks.begin(), Tracks.end(), v.Owner);
    // A track beyond the grid, a column the grid does not have (an event
    // without columns) or a cell that is on leaves the value alone.
    const int index = int(row - Tracks.begin());
    if (row == Tracks.end() || index >= CurrentEvent->Rows || CurrentColumn >= CurrentEvent->Columns ||
        CurrentEvent->Cell(index, CurrentColumn) != 0)
        return answer;
    v.Value = 0;
    return 0;
}

// The tracks are rebuilt first so that the new grid has one row per current track. It is named
// with the prefix and the count: with two events already present it becomes "AlgoTexture 3". The
// event is inserted before its editor opens.
TMEvent* TThemeParms::NewTMEvent(int time, int duration) const
{
    RebuildTracks();
    auto* e = new TThemeEvent;
    e->Time = time;
    e->Duration = duration;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        e->Name = QString::fromLatin1(kEventPrefix) + QString::number(Events.size() + 1);
        // One column with every cell at 0, so each track starts off in it.
        e->Fit(int(Tracks.size()), 1);
        InsertData(e);
    }
    EditTMEvent(e);
    return e;
}

void TThemeParms::EditTMEvent(const TMEvent* event) const
{
    // Rebuilt so that the event's rows match the tracks before the editor shows them.
    RebuildTracks();
    TKVHarmonyAlgo::EditTMEvent(event);
}

// Goes through the ShowEventEditor pointer so that tests can swap the modal form for their own
// function.
void TThemeParms::RunEditor(TThemeEvent* event) const { ShowEventEditor(*this, *event); }

int TThemeParms::SaveToStream(unsigned char** buffer, int) const
{
    // The rows are written by position in the list a reader finds.
    RebuildTracks();
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteWriter w;
    // Header of five words: layout, loop flag, loop count, a reserved 0 and the event count.
    // LoadFromStream reads them back in that order.
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(0);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* ev : Events) {
        const TThemeEvent* e = EventOf(ev);
        w.WriteI32(e->Time);
        w.WriteI32(e->Duration);
        w.WriteI32(e->Colour);
        w.WriteI32(0);
        w.WriteI16(e->Rows);
        w.WriteI16(e->Columns);
        w.WriteI16(e->MinDuration);
        w.WriteI16(e->BeatMode);
        // Writes Rows × Columns bytes through Cell, so a short Cells vector writes 0 for the
        // missing cells, as many as the reader expects.
        for (int r = 0; r < e->Rows; ++r)
            for (int c = 0; c < e->Columns; ++c)
                w.WriteU8(e->Cell(r, c));
        kvWriteBlockText(w, e->Name);
    }
    // With a null buffer only the size is returned.
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TThemeParms::LoadFromStream(unsigned char* buffer, int size)
{
    // A null buffer is read as an empty one, which the check below turns away.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    if (r.Remaining() < 4 || r.ReadI32() != kLayout)
        return;
    // Only the low 16 bits of each loop word are kept.
    const auto loopOn = int16_t(r.ReadI32() & 0xFFFF);
    const auto loopCount = int16_t(r.ReadI32() & 0xFFFF);
    r.ReadI32();  // reserved
    const int32_t count = r.ReadCount(29);
    std::vector<std::unique_ptr<TThemeEvent>> events;
    // Every event is read before TakeBlock, so a read that throws part way leaves the object's
    // events as they were.
    for (int32_t i = 0; i < count; ++i)
        events.push_back(readEvent(r));
    TakeBlock(loopOn, loopCount, SeedValue, events);
}

}  // namespace kvalgotexture
