// The note track's construction, copying, variables, options, attributes and
// note-list helpers. Its state block is in trackstream.cpp, its event
// operations in trackevents.cpp.
#include "trackparms.h"

#include <QImage>
#include <algorithm>
#include <memory>
#include <stdexcept>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "kveventvector.h"
#include "kvkindpicture.h"
#include "kvtrackparts.h"
#include "objectdialog.h"
#include "trackform.h"

namespace kvtrack {

namespace {

// Limits and defaults of the twelve variables, by index.
struct TVariableSpec {
    // Maximum and Minimum are a record's hard bounds; High, Low and Start are the default range
    // and first value. NewVariable copies all five into a record, while SetVariableLimits copies
    // back only the two bounds.
    int32_t Maximum, Minimum, High, Low, Start;
};

// Rows follow the TTrackVariable order. For example, the Humanize row lets values run from -15 to
// 15, with a default range of -5 to 5 and a start of 0.
constexpr TVariableSpec kVariableSpecs[kTrackVariableCount] = {
    {127, 0, 72, 48, 64},    // Pitch
    {25, 0, 3, 1, 1},        // Voice Count
    {24, -12, 4, 2, 3},      // Chordal Intervals
    {127, 1, 90, 30, 64},    // Volume
    {40, 0, 10, 10, 10},     // Accent
    {127, 1, 90, 30, 64},    // Release
    {127, 1, 90, 30, 64},    // Key Pressure
    {24, 1, 4, 1, 1},        // Duration
    {12, 1, 1, 1, 1},        // Multiplier
    {100, 20, 100, 20, 80},  // Articulation
    {15, -15, 5, -5, 0},     // Humanize
    {100, 0, 100, 0, 100},   // Probability
};
// Records past the twelfth, which only a loaded block can bring.
constexpr TVariableSpec kExtraVariableSpec = {2, 1, 2, 1, 1};
// Every record, whatever its index, starts with this change limit as its default, set and live
// value.
constexpr int32_t kDefaultChangeLimit = 100;

// Any index outside 0..11, negative ones included, gets kExtraVariableSpec. So a loaded record at
// place 12 gets Maximum 2 and Minimum 1.
const TVariableSpec& specOf(int index)
{
    return index >= 0 && index < kTrackVariableCount ? kVariableSpecs[index] : kExtraVariableSpec;
}

// Where the module keeps its picture among the resources of every loaded
// module: under its own name, so that the modules' pictures do not collide.
const char* const kImageResource = ":/KV03Track/IMAGE0";

}  // namespace

// Returns a reference to a function-local static, so it stays valid after the call; an index
// outside 0..11 gives the empty static string.
const QString& TTrackParms::VariableName(int index)
{
    static const QString names[kTrackVariableCount] = {
        QStringLiteral("Pitch"),        QStringLiteral("Voice Count"),
        QStringLiteral("Chordal Intervals"), QStringLiteral("Volume"),
        QStringLiteral("Accent"),       QStringLiteral("Release"),
        QStringLiteral("Key Pressure"), QStringLiteral("Duration"),
        QStringLiteral("Multiplier"),   QStringLiteral("Articulation"),
        QStringLiteral("Humanize"),     QStringLiteral("Probability"),
    };
    static const QString none;
    return index >= 0 && index < kTrackVariableCount ? names[index] : none;
}

// Holds the six event property names, with the same empty-string fallback for any index outside
// 0..5.
const QString& TTrackParms::PropertyName(int index)
{
    static const QString names[6] = {
        QStringLiteral("Start"),  QStringLiteral("Duration"), QStringLiteral("Pitch"),
        QStringLiteral("Volume"), QStringLiteral("Pressure"), QStringLiteral("Articulation"),
    };
    static const QString none;
    return index >= 0 && index < 6 ? names[index] : none;
}

TTrackParms::TTrackParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVParameters(factory, parmTypeID, parmTypeFlags)
{
    // InitFields runs first, so the picture and the psScale pitch map are set before any record
    // exists.
    InitFields();
    Variables.reserve(kTrackVariableCount);
    for (int i = 0; i < kTrackVariableCount; ++i) {
        // The unique_ptr frees the record if RegisterTrackVariable or push_back throws. It lets go
        // only after the vector holds the pointer.
        std::unique_ptr<TVariablePropertiesEx> record(NewVariable(i));
        record->VariableIndex = RegisterTrackVariable(i);
        Variables.push_back(record.get());
        record.release();
    }
    // Sets every record's live and set values from its defaults and marks each record with
    // vfJustReset.
    ResetVariables();
}

// A copy is the source's state block read into a new track: its settings,
// variables, rhythm string and notes, and a new instrument of the source's
// device family made by the input/output controller.
TTrackParms::TTrackParms(const TTrackParms& source)
    : TKVParameters(d_factory, source.ParmTypeID, source.ParmTypeFlags)
{
    // A fresh picture and pitch map first; the loaded block then overwrites PitchMap.
    InitFields();
    unsigned char* raw = nullptr;
    // SaveToStream takes the source's settings lock and resets the source's variables while it
    // writes.
    const int size = source.SaveToStream(&raw, 0);
    std::unique_ptr<unsigned char[]> block(raw);
    // A constructor that throws never runs its destructor, so whatever the load already set is
    // freed here before the error goes on.
    try {
        LoadFromStream(block.get(), size);
    } catch (...) {
        FreeVariables();
        ClearNotes();
        throw;
    }
}

// Teardown order: close the settings window first; then move pending notes into FreeNotes so the
// next loop frees them once; then free the notes and the variable records.
TTrackParms::~TTrackParms()
{
    // The settings window must not act on a track half destroyed.
    TObjectDialog::CloseFor(this);
    DropPendingNotes();
    for (TMusicEvent* note : FreeNotes)
        delete note;
    FreeNotes.clear();
    ClearNotes();
    FreeVariables();
}

void TTrackParms::InitFields()
{
    PitchMap = psScale;
    Bitmap = kvKindPicture(QString::fromLatin1(kImageResource));
}

void TTrackParms::FreeVariables()
{
    for (TVariablePropertiesEx* record : Variables)
        delete record;
    Variables.clear();
}

TAbstrParameters* TTrackParms::Clone() const
{
    return new TTrackParms(*this);
}

void TTrackParms::ShowEditor()
{
    // The form is kept, so later calls reuse the same window.
    if (!EditorForm)
        EditorForm = new TTrackParmsForm(this);
    TKVParameters::ShowEditor();
}

bool TTrackParms::GetVariableValue(TVariableProperties& record, int variableIndex) const
{
    // The settings lock makes an edit from another object land between two composing steps, never
    // inside one.
    auto lock = LockSettings();
    return TKVParameters::GetVariableValue(record, variableIndex);
}

bool TTrackParms::SetVariableValue(const TVariableProperties& record, int variableIndex) const
{
    auto lock = LockSettings();
    return TKVParameters::SetVariableValue(record, variableIndex);
}

bool TTrackParms::ResetVariable(int variableIndex) const
{
    auto lock = LockSettings();
    return TKVParameters::ResetVariable(variableIndex);
}

int TTrackParms::RegisterTrackVariable(int index) const
{
    // The engine gives each name its own index. Records loaded later are registered again here by
    // their place.
    TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr;
    // Without an engine (a test, a tool) the records still need distinct
    // indexes for FindVariable; their position serves.
    return engine ? engine->RegisterVariable(VariableName(index)) : index;
}

TVariablePropertiesEx* TTrackParms::NewVariable(int index) const
{
    // The caller owns the returned record. For example, index 3 (Volume) gives bounds 1..127,
    // range 30..90 and value 64.
    const TVariableSpec& spec = specOf(index);
    auto* record = new TVariablePropertiesEx;
    record->Owner = const_cast<TTrackParms*>(this);
    // Only the Pitch record carries vfPitchVariable. ResetVariables keeps this bit and clears all
    // others.
    record->Flags = index == tvPitch ? uint32_t(vfPitchVariable) : 0u;
    record->Maximum = spec.Maximum;
    record->Minimum = spec.Minimum;
    record->Step = 1;
    record->DefaultHigh = record->SetHigh = spec.High;
    record->DefaultLow = record->SetLow = spec.Low;
    record->DefaultStart = record->SetStart = spec.Start;
    record->DefaultChangeLimit = record->SetChangeLimit = kDefaultChangeLimit;
    record->High = spec.High;
    record->Low = spec.Low;
    record->Value = record->PreviousValue = spec.Start;
    record->ChangeLimit = kDefaultChangeLimit;
    return record;
}

void TTrackParms::SetVariableLimits(int index, TVariablePropertiesEx& record)
{
    // Only the bounds are refreshed; the High, Low and Start values read from a block stay as
    // stored.
    const TVariableSpec& spec = specOf(index);
    record.Maximum = spec.Maximum;
    record.Minimum = spec.Minimum;
}

// Undoes what other objects set through SetVariableValue during a run and
// clears every per-step bit; the user's settings live in the defaults.
void TTrackParms::ResetVariables() const
{
    // The method is const but changes the records through the pointers it holds.
    auto lock = LockSettings();
    for (TVariablePropertiesEx* v : Variables) {
        if (!v)
            continue;
        v->Owner = const_cast<TTrackParms*>(this);
        v->Flags = (v->Flags & vfPitchVariable) | vfJustReset;
        v->SetHigh = v->DefaultHigh;
        v->SetLow = v->DefaultLow;
        v->SetStart = v->DefaultStart;
        v->SetChangeLimit = v->DefaultChangeLimit;
        v->High = v->SetHigh;
        v->Low = v->SetLow;
        v->Value = v->PreviousValue = v->SetStart;
        v->ChangeLimit = v->SetChangeLimit;
    }
}

int TTrackParms::ComposeVariable(int index, TAbstrCompEnvironment& env) const
{
    // A null record is refused like an out-of-range index, with the same exception type that
    // vector::at throws.
    if (index < 0 || size_t(index) >= Variables.size() || !Variables[size_t(index)])
        throw std::out_of_range("vector:: at(size_t)");
    return env.MapVariable(*Variables[size_t(index)]);
}

int TTrackParms::GetVariableCount() const
{
    // Always 12, even when a loaded block brought more records; extra records are reached only
    // through the base class.
    return kTrackVariableCount;
}

const QString& TTrackParms::GetVariableName(int index) const
{
    if (index >= 0 && index < kTrackVariableCount)
        return VariableName(index);
    return TKVParameters::GetVariableName(index);
}

int TTrackParms::GetAttributeValue(const QString& name, QVariant& value) const
{
    auto lock = LockSettings();
    // The match ignores case, so "pitchmap" is handled here too. Every other name goes to the base
    // class, and 0 means handled.
    if (name.compare(QLatin1String("PitchMap"), Qt::CaseInsensitive) == 0) {
        value = QVariant::fromValue<qint32>(PitchMap);
        return 0;
    }
    return TKVParameters::GetAttributeValue(name, value);
}

int TTrackParms::SetAttributeValue(const QString& name, const QVariant& value) const
{
    auto lock = LockSettings();
    if (name.compare(QLatin1String("PitchMap"), Qt::CaseInsensitive) == 0) {
        // The interface's const hides a setter; the object itself is not const.
        const_cast<TTrackParms*>(this)->PitchMap = uint8_t(value.toInt());
        return 0;
    }
    return TKVParameters::SetAttributeValue(name, value);
}

void TTrackParms::SetOwner(TAbstrMusicObject* owner)
{
    // The base class stores the owner first; the display info is then set up for that owner.
    TKVParameters::SetOwner(owner);
    kvSetTrackDisplayInfo(owner);
}

void TTrackParms::ClearNotes()
{
    auto lock = LockNotes();
    for (TMusicEvent* note : Notes)
        delete note;
    Notes.clear();
    ForgetNoteOrder();
    // CurrentNote may point at a note just freed. StepNotes is emptied without freeing anything.
    CurrentNote = nullptr;
    StepNotes.clear();
}

void TTrackParms::SortNotes() const
{
    auto lock = LockNotes();
    // After the sort, the stored order is forgotten, so the next NotesSorted call walks the list
    // again.
    kvSortByTime(Notes);
    ForgetNoteOrder();
}

TMusicEvent* TTrackParms::RemoveEvent(TMusicEvent* note) const
{
    auto lock = LockNotes();
    // Only the first match is removed. The caller owns the returned note; nullptr means the note
    // was not in the list.
    const auto found = std::find(Notes.begin(), Notes.end(), note);
    if (found == Notes.end())
        return nullptr;
    Notes.erase(found);
    NotesRemoved();
    return note;
}

void TTrackParms::DropPendingNotes() const
{
    auto lock = LockNotes();
    // Pending notes are not freed here. They wait in FreeNotes to be reused or freed by the
    // destructor.
    FreeNotes.insert(FreeNotes.end(), PendingNotes.begin(), PendingNotes.end());
    PendingNotes.clear();
}

void TTrackParms::PurgeSilentNotes() const
{
    auto lock = LockNotes();
    // The partition keeps sounding notes in order at the front. For example, [A, S1, B, S2]
    // becomes [A, B, S1, S2], and `silent` points at S1.
    const auto silent = std::stable_partition(Notes.begin(), Notes.end(), [](const TMusicEvent* n) {
        return (n->Flags & nfSilent) == 0;
    });
    FreeNotes.insert(FreeNotes.end(), silent, Notes.end());
    Notes.erase(silent, Notes.end());
    NotesRemoved();
}

// A note that starts before StartTime and lasts past it is cut to end there: Time 90 with Duration
// 30 and StartTime 100 becomes Duration 10. The sum is taken in 64 bits so it cannot overflow.
void TTrackParms::TruncateAtStart() const
{
    auto lock = LockNotes();
    for (TMusicEvent* note : Notes)
        if (note->Time < StartTime && int64_t(StartTime) < int64_t(note->Time) + note->Duration)
            note->Duration = StartTime - note->Time;  // shorter: the lookups' bound holds
}

void TTrackParms::NotifyListeners() const
{
    // The listeners and the note are copied under the lock and called outside it, as the lock
    // rules require. A null CurrentNote tells nobody.
    std::vector<TAbstrParameters*> listeners;
    TMusicEvent* note = nullptr;
    {
        auto lock = LockNotes();
        listeners = Listeners;
        note = CurrentNote;
    }
    if (!note)
        return;
    auto* self = const_cast<TTrackParms*>(this);
    for (TAbstrParameters* listener : listeners)
        if (listener)
            listener->ListenerNotify(self, *note);
}

}  // namespace kvtrack
