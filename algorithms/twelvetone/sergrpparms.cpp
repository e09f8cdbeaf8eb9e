// The twelve-tone group: see sergrpparms.h.
#include "sergrpparms.h"

#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <memory>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "algoprmsform.h"
#include "bytestream.h"
#include "editorform.h"
#include "kvblocktext.h"
#include "kvclamp.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "kvsectionparms.h"

namespace kvtwelvetone {

namespace {

// This is file-scope state, so every group in the module shares it. Map writes it for each pitch
// and measures chord intervals from it.
int lastPitch = 0;

// Smallest section record: times, a one-byte name, colour, six int16 fields.
constexpr int kSmallestSection = 4 + 4 + 4 + 1 + 4 + 6 * 2;

// Sections of this group are created as TSerialSection by NewTMEvent and LoadFromStream; this cast
// depends on that.
const TSerialSection* sectionOf(const TMEvent* event) { return static_cast<const TSerialSection*>(event); }

// Deletes through the derived type and then empties the list, so no pointer to a freed section
// remains in Events.
void freeSections(TKVEventList& events)
{
    for (TMEvent* e : events)
        delete static_cast<TSerialSection*>(e);
    events.clear();
}

// What the block holds, read aside so that a damaged one changes nothing.
struct TBlock {
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    std::vector<int> Row;
    std::vector<std::unique_ptr<TSerialSection>> Sections;
};

// The caller has already read the layout word. The 8 skipped bytes are the two zero words that
// SaveToStream writes after it. Loop fields keep only their low 16 bits. Each count is read with
// the smallest size of one item: 4 bytes for a row element, and kSmallestSection for a section.
void parseBlock(KVByteReader& r, TBlock& b)
{
    r.Skip(8);
    b.LoopOn = int16_t(r.ReadI32() & 0xFFFF);
    b.LoopCount = int16_t(r.ReadI32() & 0xFFFF);
    const int32_t n = r.ReadCount(4);
    b.Row.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i)
        b.Row.push_back(r.ReadI32());
    const int32_t m = r.ReadCount(kSmallestSection);
    for (int32_t i = 0; i < m; ++i) {
        auto s = std::make_unique<TSerialSection>();
        s->Time = r.ReadI32();
        s->Duration = r.ReadI32();
        s->Name = kvReadBlockText(r);
        s->Color = r.ReadI32();
        s->Transpose = r.ReadI16();
        s->Mirror = r.ReadI16();
        s->MirrorAxis = r.ReadI16();
        s->Retrograde = r.ReadI16();
        s->Invert = r.ReadI16();
        // This is the sixth int16 of a section, which SaveToStream writes as 0; it is read and
        // dropped.
        r.ReadI16();
        b.Sections.push_back(std::move(s));
    }
}

// x raised by whole octaves until it is at or above `floor`.
int64_t atOrAbove(int64_t x, int64_t floor)
{
    if (x >= floor)
        return x;
    // Example: x 50, floor 64 gives (64 - 50 + 11) / 12 = 2 octaves, so the result is 74. One
    // octave would give 62, which is still below the floor.
    return x + 12 * ((floor - x + 11) / 12);
}

}  // namespace

int LastPitch() { return lastPitch; }
void SetLastPitch(int pitch) { lastPitch = pitch; }

TSerGrpParms::TSerGrpParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVGroupAlgo(factory, parmTypeID, parmTypeFlags)
{
    // Each engine variable is looked up by name once. Compose and Map compare against these
    // indices.
    PitchVariable = EngineVariable(factory, "Pitch");
    ChordalIntervalsVariable = EngineVariable(factory, "Chordal Intervals");
    VoiceCountVariable = EngineVariable(factory, "Voice Count");
    Bitmap = kvKindPicture(QStringLiteral(":/KV12Tone/IMAGE0"));
    // A new group starts with a random row.
    GenerateToneRow();
}

TSerGrpParms::~TSerGrpParms()
{
    // The editor window holds a reference to this group, so it is closed and deleted before the
    // group goes.
    if (EditorForm) {
        if (EditorForm->isVisible())
            EditorForm->close();
        delete EditorForm.data();
    }
    freeSections(Events);
}

void TSerGrpParms::GenerateToneRow()
{
    // Draws one remaining pitch class at a time and removes it from the pool. The row therefore
    // holds each of 0..11 exactly once, in random order.
    std::vector<int> pool;
    for (int c = 0; c < 12; ++c)
        pool.push_back(c);
    std::vector<int> row;
    while (!pool.empty()) {
        // The clamp keeps the index inside the current pool, whatever KVRandom returns.
        const int i = std::clamp(KVRandom(int(pool.size()) - 1), 0, int(pool.size()) - 1);
        row.push_back(pool[size_t(i)]);
        pool.erase(pool.begin() + i);
    }
    SetToneRow(row);
}

std::vector<int> TSerGrpParms::GetToneRow() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Returns a copy taken under the lock, so the editor gets a consistent row even while Map
    // reads it.
    return ToneRow;
}

void TSerGrpParms::SetToneRow(const std::vector<int>& row)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    ToneRow = row;
}

const TSerialSection* TSerGrpParms::GetCurrentSection() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return CurrentSection;
}

int TSerGrpParms::GetRowPosition() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return RowPosition;
}

void TSerGrpParms::ShowEditor()
{
    // Only one editor exists per group. It deletes itself on close, and a later call builds a new
    // one.
    if (!EditorForm) {
        auto* form = new TAlgoParmsForm(*this);
        form->setAttribute(Qt::WA_DeleteOnClose);
        EditorForm = form;
    }
    TKVParameters::ShowEditor();
}

void TSerGrpParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                           int to) const
{
    kvDisplaySections<TSerialSection>(view, info, row, from, to, Bitmap, Events);
}

TAbstrParameters::CompState TSerGrpParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // The run starts from the section covering start, searched with looping, and from the head
        // of the row.
        CurrentSection = sectionOf(TKVVectorAlgo::FindTMEvent(start, true));
        RowPosition = 0;
    }
    PrepareListening(start);
    return TKVGroupAlgo::PreCompose(env, start, end);
}

TAbstrParameters::CompState TSerGrpParms::Compose(TAbstrCompEnvironment& env, int time)
{
    if (CompositionState != csActive)
        return CompositionState;
    bool inSection = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const TSerialSection* found = sectionOf(TKVVectorAlgo::FindTMEvent(time, true));
        // Entering another section, or leaving one, restarts the row at position 0. Staying in the
        // same section keeps counting on.
        if (found != CurrentSection) {
            CurrentSection = found;
            RowPosition = 0;
        }
        inSection = CurrentSection != nullptr;
    }
    TAbstrAlgoParameters* self = this;
    // Pitch and chord intervals are claimed only inside a section. The voice count is constrained
    // at every step, and ApplyConstraints turns it to 0 outside sections.
    if (inSection) {
        env.SetController(PitchVariable, self);
        env.SetController(ChordalIntervalsVariable, self);
    }
    env.AddConstraint(VoiceCountVariable, self);
    return CompositionState;
}

int TSerGrpParms::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    // A zero result from the base class is passed on unchanged.
    if (TKVAlgoParameters::ApplyConstraints(env, v) == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!CurrentSection) {
        v.Value = 0;
        return 0;
    }
    v.Value = 1;
    return -1;
}

// The row is read only at positions it has: an empty row, or one shortened
// below the position while a section runs, leaves the value as it was and
// starts the row again from its head.
int TSerGrpParms::Map(TAbstrCompEnvironment&, TVariableProperties& v)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const TSerialSection* section = CurrentSection;
    const int64_t length = int64_t(ToneRow.size());
    if (!section)
        return v.Value;
    if (RowPosition < 0 || RowPosition >= length) {
        RowPosition = 0;
        return v.Value;
    }
    // Example: row [3, …], position 0, SetStart 62, mirror and invert off, transpose 2. This gives
    // 3 + 12·5 = 63, then 65. With retrograde on and 12 elements, position 0 reads element 11.
    // Mirroring around axis 64 turns 63 into 128 − 63 = 65.
    const int64_t p = section->Retrograde != 0 ? length - 1 - RowPosition : RowPosition;
    int64_t x = ToneRow[size_t(p)] + 12 * (int64_t(v.SetStart) / 12);
    if (section->Mirror != 0)
        x = 2 * int64_t(section->MirrorAxis) - x;
    if (section->Invert != 0)
        x = 12 * (x / 12) + 12 - x % 12;
    x += section->Transpose;
    // The position wraps to 0 after the last element. A row of 12 therefore repeats every 12
    // mapped values of this group.
    RowPosition = int16_t(RowPosition + 1 >= length ? 0 : RowPosition + 1);
    if (v.VariableIndex == PitchVariable) {
        lastPitch = kvClampToInt32(x);
        v.Value = lastPitch;
    } else if (v.VariableIndex == ChordalIntervalsVariable) {
        // A chord note is raised to at or above the last pitch, and the interval is reported.
        // Example: last pitch 60, x 55 gives 67, so the value is 7 and 67 becomes the last pitch.
        // The next chord note then stacks on it.
        x = atOrAbove(x, lastPitch);
        v.Value = kvClampToInt32(x - lastPitch);
        lastPitch = kvClampToInt32(x);
    }
    return v.Value;
}

float TSerGrpParms::fMap(TAbstrCompEnvironment&, TVariableProperties& v)
{
    // The float mapping does not read the row; it returns the variable's start value as a float.
    return kvFieldAsFloat(v.SetStart);
}

// Writes the layout word and two zero words, then the loop fields, the row with its count, and the
// sections with their count. Each section ends in six int16 fields, the last always 0. With a null
// buffer only the size is computed.
int TSerGrpParms::SaveToStream(unsigned char** buffer, int) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI32(0);
    w.WriteI32(0);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(int32_t(ToneRow.size()));
    for (int element : ToneRow)
        w.WriteI32(element);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const TSerialSection* s = sectionOf(e);
        w.WriteI32(s->Time);
        w.WriteI32(s->Duration);
        kvWriteBlockText(w, s->Name);
        w.WriteI32(s->Color);
        for (int16_t field : {s->Transpose, s->Mirror, s->MirrorAxis, s->Retrograde, s->Invert, int16_t(0)})
            w.WriteI16(field);
    }
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// Another version leaves the object as it is; a damaged block throws before
// anything has changed.
void TSerGrpParms::LoadFromStream(unsigned char* buffer, int size)
{
    // A null buffer is read as empty. Parsing happens before the lock is taken, so a run is not
    // held up while a block is read.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    if (r.ReadI32() != kLayout)
        return;
    TBlock b;
    parseBlock(r, b);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // CurrentSection is cleared before the sections are freed, so Map never follows a pointer into
    // freed memory.
    CurrentSection = nullptr;
    freeSections(Events);
    LoopOn = b.LoopOn;
    LoopCount = b.LoopCount;
    ToneRow = std::move(b.Row);
    for (auto& s : b.Sections)
        Events.push_back(s.release());
}

TMEvent* TSerGrpParms::NewTMEvent(int time, int duration) const
{
    auto* section = new TSerialSection;
    section->Time = time;
    section->Duration = duration;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // Only the insertion holds the lock. The dialog that follows runs without it, so a run
        // keeps composing while the user edits.
        InsertData(section);
    }
    EditTMEvent(section);
    return section;
}

void TSerGrpParms::DeleteTMEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TMEvent* removed = RemoveTMEvent(event);
    // An event not in this group's list is ignored.
    if (!removed)
        return;
    // Compose and Map read CurrentSection, so it must not outlive the deleted section.
    if (removed == CurrentSection)
        CurrentSection = nullptr;
    delete static_cast<TSerialSection*>(removed);
}

void TSerGrpParms::EditTMEvent(const TMEvent* event) const
{
    TSerialSection* section = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // The event is looked up by pointer among this group's sections. An event the group does
        // not hold opens no dialog.
        const auto found = std::find(Events.begin(), Events.end(), event);
        if (found == Events.end())
            return;
        section = static_cast<TSerialSection*>(*found);
    }
    TSerialForm form(*section);
    kvExecModal(&form);
    // The section cannot go while its modal dialog is open; its fields are
    // written back under the lock, whichever way the dialog closed.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    form.WriteBack(*section);
}

const TMEvent* TSerGrpParms::FindTMEvent(int time, bool looping) const
{
    // Takes the data lock around the base lookup, like the other wrappers below, so editor calls
    // do not race the run.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return TKVVectorAlgo::FindTMEvent(time, looping);
}

TMEIterator* TSerGrpParms::GetTMEventEnumerator() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return kvNewEventIterator(Events);
}

int TSerGrpParms::SetTMEPropertyValue(const TMEvent* event, const QString& name, const QVariant& value) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return TKVVectorAlgo::SetTMEPropertyValue(event, name, value);
}

}  // namespace kvtwelvetone
