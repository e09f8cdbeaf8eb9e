// The parameter-object base: see kvparameters.h.
#include "kvparameters.h"

#include <QtGlobal>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

#include "abstrfactory.h"
#include "abstriodevice.h"
#include "abstrkvfiler.h"
#include "abstrmusicobject.h"
#include "abstrundobuffer.h"
#include "kvclosekey.h"
#include "kvgrouptargets.h"
#include "editorsave.h"
#include "editorwatch.h"
#include "kvclamp.h"
#include "objectdialog.h"
#include "typeid.h"

TAbstrFactory* TKVParameters::d_factory = nullptr;

namespace {

// Clock seeds are seconds since 1970 as a 32-bit value, as the seed
// attributes store them.
int32_t clockSeed()
{
    return int32_t(uint32_t(std::time(nullptr)));
}

int32_t wrapSub(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

// A record's step is at least 1; a damaged one must not divide by zero.
double stepOf(const TVariablePropertiesEx& v)
{
    return v.Step >= 1 ? double(v.Step) : 1.0;
}

bool sameName(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Draws each variable's default start and change limit anew from the
// parameters' own generator; with the range, then its default high and low
// around the new start as well. The draws go variable by variable, so that a
// seed gives the same values as it always has.
void redrawDefaults(const TKVParameters& parms, const std::vector<TVariablePropertiesEx*>& variables,
                    bool withRange)
{
    for (TVariablePropertiesEx* v : variables) {
        if (!v)
            continue;
        const double step = stepOf(*v);
        const int32_t span = wrapSub(v->DefaultHigh, v->DefaultLow);
        v->DefaultChangeLimit = kvTruncToInt32(parms.KVRandom() * 100);
        v->DefaultStart = kvTruncToInt32(parms.KVRandom() * span / step * step + v->DefaultLow);
        if (!withRange)
            continue;
        v->DefaultHigh = kvTruncToInt32(parms.KVRandom() * wrapSub(v->DefaultHigh, v->DefaultStart) / step *
                                          step +
                                      v->DefaultStart);
        v->DefaultLow = kvTruncToInt32(parms.KVRandom() * wrapSub(v->DefaultStart, v->Minimum) / step *
                                         step +
                                     v->Minimum);
    }
}

// A variable back at its defaults; the value it had becomes the previous one.
void resetToDefaults(TVariablePropertiesEx& v)
{
    v.Flags |= vfJustReset;
    v.SetHigh = v.DefaultHigh;
    v.SetLow = v.DefaultLow;
    v.SetStart = v.DefaultStart;
    v.SetChangeLimit = v.DefaultChangeLimit;
    v.High = v.DefaultHigh;
    v.Low = v.DefaultLow;
    v.PreviousValue = v.Value;
    v.Value = v.DefaultStart;
    v.ChangeLimit = v.DefaultChangeLimit;
}

}  // namespace

TKVParameters::TKVParameters(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : ParmTypeID(parmTypeID), ParmTypeFlags(parmTypeFlags)
{
    if (!d_factory)
        d_factory = factory;
    LastSeed = clockSeed();
    RandomState = LastSeed;
    kvNoteParametersMade(this);
}

TKVParameters::~TKVParameters()
{
    kvNoteParametersGone(this);
    // No dialog may act on the object once it is gone.
    TObjectDialog::CloseFor(this);
    if (EditorForm) {
        if (TEditorWatch* watch = TEditorWatch::Of(EditorForm))
            watch->Forget();
        if (EditorForm->isVisible())
            EditorForm->close();
        delete EditorForm.data();
    }
    if (Instrument) {
        Instrument->SetOwner(nullptr);
        delete Instrument;
        Instrument = nullptr;
    }
}

TVariablePropertiesEx* TKVParameters::FindVariable(int variableIndex) const
{
    for (TVariablePropertiesEx* v : Variables)
        if (v && v->VariableIndex == variableIndex)
            return v;
    return nullptr;
}

void TKVParameters::InitCompUseParms()
{
    for (TVariablePropertiesEx* v : Variables) {
        if (!v)
            continue;
        v->Owner = this;
        resetToDefaults(*v);
        v->PreviousValue = v->DefaultStart;  // a fresh start has no other value behind it
    }
}

void TKVParameters::SmallRandomize() const
{
    if (CompositionMode == cmReplace)
        redrawDefaults(*this, Variables, false);
}

void TKVParameters::BigRandomize() const
{
    if (CompositionMode == cmReplace)
        redrawDefaults(*this, Variables, true);
}

void TKVParameters::KVRandomSeed(long seed) const
{
    RandomState = int32_t(seed);
}

// One step of the generator: the product and the sum wrap in 32 bits, the
// remainder truncates toward zero and its absolute value is the new state.
double TKVParameters::KVRandom() const
{
    const int32_t t = int32_t(uint32_t(RandomState) * uint32_t(RandomMultiplier) +
                              uint32_t(RandomIncrement));
    const int64_t r = RandomModulus != 0 ? int64_t(t) % int64_t(RandomModulus) : int64_t(t);
    RandomState = int32_t(r < 0 ? -r : r);
    return RandomModulus != 0 ? double(RandomState) / double(RandomModulus) : 0.0;
}

// Stays in 0..n only for n up to 15341; beyond that the product wraps, as
// every caller has always seen it.
int TKVParameters::KVRandom(int n) const
{
    KVRandom();
    const int32_t p = int32_t(uint32_t(RandomState) * (uint32_t(n) + 1u));
    return RandomModulus != 0 ? int(int64_t(p) / int64_t(RandomModulus)) : 0;
}

TAbstrParameters* TKVParameters::Clone() const { return nullptr; }
int TKVParameters::GetParmTypeID() const { return ParmTypeID; }
int TKVParameters::GetParmTypeFlags() const { return ParmTypeFlags; }
TAbstrMusicObject* TKVParameters::GetOwner() const { return Owner; }
TAbstrInstrument* TKVParameters::GetInstrument() const { return Instrument; }
int TKVParameters::GetDataID() const { return DataID; }
void TKVParameters::SetOwner(TAbstrMusicObject* owner) { Owner = owner; }
void TKVParameters::SetDataID(int id) { DataID = id; }

void TKVParameters::SetInstrument(TAbstrInstrument* instrument)
{
    if (instrument == Instrument)
        return;
    if (Instrument) {
        Instrument->SetOwner(nullptr);
        delete Instrument;
    }
    Instrument = instrument;
    if (Instrument)
        Instrument->SetOwner(this);
}

int TKVParameters::Signal(TAMOCodes::AMOEvent event, int value) const
{
    switch (event) {
    case TAMOCodes::amoModeChanged:
        ModeChanged = true;
        return 1;
    case TAMOCodes::amoCompTimeChanged:
        if (value == CompTime)
            return 0;
        SetCompTime(value);
        return 1;
    case TAMOCodes::amoRandomizeStart:
        SmallRandomize();
        return 1;
    case TAMOCodes::amoRandomizeRange:
        BigRandomize();
        return 1;
    case TAMOCodes::amoSaveSeeds:
        if (LastSeed > 0)
            SeedValue = LastSeed;
        return 1;
    case TAMOCodes::amoClearSeeds:
        SeedValue = 0;
        return 1;
    default:
        return 1;
    }
}

int TKVParameters::GetAttributeCount() const { return 0; }
void TKVParameters::GetAttributeName(QString&, int) const {}

int TKVParameters::GetAttributeValue(const QString& name, QVariant& value) const
{
    if (sameName(name, "LoopOn"))
        value = QVariant::fromValue<qint16>(LoopOn);
    else if (sameName(name, "LoopCount"))
        value = QVariant::fromValue<qint16>(LoopCount);
    else if (sameName(name, "SeedValue"))
        value = QVariant::fromValue<qint32>(SeedValue);
    else if (sameName(name, "LastSeed"))
        value = QVariant::fromValue<qint32>(LastSeed);
    else
        return 1;  // not ours: a container goes on asking its children
    return 0;      // answered: the search along the tree stops here
}

int TKVParameters::SetAttributeValue(const QString& name, const QVariant& value) const
{
    if (sameName(name, "LoopOn"))
        LoopOn = int16_t(value.toInt());
    else if (sameName(name, "LoopCount"))
        LoopCount = int16_t(value.toInt());
    else if (sameName(name, "SeedValue"))
        SeedValue = int32_t(value.toInt());
    else
        return 1;  // not ours ("LastSeed" is read only): the tree goes on
    return 0;
}

void TKVParameters::WatchEditor(QWidget* form, bool marks) const
{
    const QPointer<QWidget> watched = form;
    TEditorWatch::Watch(
        form, [this] { return kvParametersState(*this); },
        [this, watched, marks] {
            TAbstrUndoBuffer* undo = d_factory ? d_factory->GetUndoBuffer() : nullptr;
            if (TEditorWatch* watch = TEditorWatch::Of(watched); undo && watch && Owner)
                undo->AddEditUndo(QStringLiteral("Edit"), Owner, watch->Before(), watch->Session());
            if (marks)
                MarkCompositionChanged(Owner);
        });
}

void TKVParameters::EditorClosed(QWidget* form)
{
    if (EditorForm == form)
        EditorForm = nullptr;
}

// Whatever the user changes in the editor marks the composition changed,
// whichever kind the form belongs to. The object dialogs (the tracks' and
// the composition's) mark their own edits: a note track's block is too big
// to be written at every click, and writing it resets what a run is using.
void TKVParameters::ShowEditor()
{
    if (!EditorForm)
        return;
    if (!qobject_cast<TObjectDialog*>(EditorForm.data()))
        WatchEditor(EditorForm);
    kvGiveSaveKey(EditorForm, [this] { return Owner; });
    kvGiveCloseKey(EditorForm);
    if (EditorForm->isVisible()) {
        EditorForm->raise();
        EditorForm->activateWindow();
    } else {
        EditorForm->show();
    }
}

TAbstrParameters::CompMode TKVParameters::GetCompositionMode() const { return CompositionMode; }
TAbstrParameters::CompState TKVParameters::GetCompositionState() const { return CompositionState; }

bool TKVParameters::RefusesMode(CompMode mode) const
{
    switch (mode) {
    case cmMerge:
        return (ParmTypeFlags & obfNoMergeMode) != 0;
    case cmArrange:
        return (ParmTypeFlags & obfNoArrangeMode) != 0;
    case cmOff:
        return (ParmTypeFlags & obfNoIgnoreMode) != 0;
    default:
        return false;
    }
}

// A cycle that reaches a refused mode steps on by a nested call, so refused
// modes are skipped; cmReplace is never refused, so the nesting ends within
// four steps. Each call, nested or not, tells the owner the mode in force.
TAbstrParameters::CompMode TKVParameters::SetCompositionMode(CompMode mode) const
{
    switch (mode) {
    case cmCycle: {
        CompMode next = cmReplace;
        switch (CompositionMode) {
        case cmReplace: next = cmMerge; break;
        case cmMerge: next = cmArrange; break;
        case cmArrange: next = cmOff; break;
        default: next = cmReplace; break;
        }
        CompositionMode = next;
        CompositionState = next == cmOff ? csInactive : csActive;
        if (RefusesMode(next))
            SetCompositionMode(cmCycle);
        break;
    }
    case cmReplace:
        CompositionMode = cmReplace;
        CompositionState = csActive;
        break;
    case cmMerge:
    case cmArrange:
        if (!RefusesMode(mode)) {
            CompositionMode = mode;
            CompositionState = csActive;
        }
        break;
    case cmOff:
        if (!RefusesMode(mode)) {
            CompositionMode = cmOff;
            CompositionState = csInactive;
        }
        break;
    default:
        CompositionMode = cmReplace;
        CompositionState = csActive;
        break;
    }
    if (Owner)
        Owner->Signal(TAMOCodes::amoModeChanged, CompositionMode);
    return CompositionMode;
}

void TKVParameters::SetCompositionState(CompState state, int time) const
{
    if (state == CompositionState || CompositionMode == cmOff)
        return;
    CompositionState = state;
    if (state == csActive)
        SetCompTime(time);
}

TAbstrParameters::CompState TKVParameters::PreCompose(TAbstrCompEnvironment&, int, int)
{
    const int32_t seed = SeedValue > 0 ? SeedValue : clockSeed();
    LastSeed = seed;
    RandomState = seed;
    CompositionState = CompositionMode == cmOff ? csInactive : csActive;
    return CompositionState;
}

TAbstrParameters::CompState TKVParameters::Compose(TAbstrCompEnvironment&, int)
{
    return CompositionState;
}

void TKVParameters::PostCompose(TAbstrCompEnvironment&, int) {}
int TKVParameters::GetCompTime() const { return CompTime; }

void TKVParameters::SetCompTime(int time) const
{
    if (time == CompTime)
        return;
    CompTime = time;
    if (Owner)
        Owner->Signal(TAMOCodes::amoCompTimeChanged, time);
}

TMEvent* TKVParameters::GetCurrentTMEvent() const { return nullptr; }
void TKVParameters::InsertTMEvent(const TMEvent*, const TAbstrParameters*) const {}

// The type chunk, holding a "DATA" chunk with the state block when the kind
// has one. The block is freed even when the filer throws.
void TKVParameters::Save(TAbstrKVFiler& filer) const
{
    const int typeChunk = filer.BeginChunk(ParmTypeID);
    unsigned char* raw = nullptr;
    const int size = SaveToStream(&raw, 0);
    if (raw) {
        std::unique_ptr<unsigned char[]> buffer(raw);
        const int dataChunk = filer.BeginChunk(kvTypeId("DATA"));
        filer.WriteOwnedData(std::move(buffer), size > 0 ? size : 0);
        filer.EndChunk(dataChunk);
    }
    filer.EndChunk(typeChunk);
}

int TKVParameters::SaveToStream(unsigned char**, int) const { return 0; }
void TKVParameters::LoadFromStream(unsigned char*, int) {}
void TKVParameters::WriteCSText(int, int, int, int, FILE*) const {}
void TKVParameters::MidiToData(MidiEvent*, int) {}
void TKVParameters::MidiToData(const TMidiEventVector&) {}
void TKVParameters::MidiToData(const TMidiNoteVector&) {}
int TKVParameters::DataToMidi(MidiEvent**, bool) const { return 0; }
void TKVParameters::DataToMidi(TMidiEventSet&, int, int) const {}
void TKVParameters::DataToMidi(TMidiNoteSet&, int, int) const {}
int TKVParameters::GetVariableCount() const { return 0; }

const QString& TKVParameters::GetVariableName(int) const
{
    static const QString none;
    return none;
}

bool TKVParameters::GetVariableValue(TVariableProperties& record, int variableIndex) const
{
    const TVariablePropertiesEx* v = FindVariable(variableIndex);
    if (!v)
        return false;
    record = static_cast<const TVariableProperties&>(*v);
    if (record.Flags & vfPitchVariable) {
        if (PitchMap == psChord)
            record.Flags |= vfFitToChord;
        else if (PitchMap == psScale)
            record.Flags |= vfFitToScale;
    }
    return true;
}

bool TKVParameters::SetVariableValue(const TVariableProperties& record, int variableIndex) const
{
    TVariablePropertiesEx* v = FindVariable(variableIndex);
    if (!v)
        return false;
    v->SetHigh = record.SetHigh;
    v->SetLow = record.SetLow;
    v->SetStart = record.SetStart;
    v->SetChangeLimit = record.SetChangeLimit;
    v->High = v->SetHigh;
    v->Low = v->SetLow;
    v->Value = v->PreviousValue = v->SetStart;
    v->ChangeLimit = v->SetChangeLimit;
    return true;
}

bool TKVParameters::ResetVariable(int variableIndex) const
{
    TVariablePropertiesEx* v = FindVariable(variableIndex);
    if (!v)
        return false;
    resetToDefaults(*v);
    return true;
}

bool TKVParameters::VariableExists(int variableIndex) const
{
    return FindVariable(variableIndex) != nullptr;
}

void TKVParameters::Display(TAbstrMusicForm&, const TDataDisplayInfo&, QRect&, int, int) const {}

void TKVParameters::SetTMEventEditMode(const TShiftState& mode) const
{
    TMEventEditMode = mode;
}

void TKVParameters::CopyTMEventRange(TMEventVector&, int, int) const {}
void TKVParameters::DeleteTMEventRange(int, int) const {}
void TKVParameters::PasteTMEvents(TMEventVector&, int, int) const {}
int TKVParameters::AddEventListener(TAbstrParameters*) const { return 0; }
void TKVParameters::ListenerNotify(TAbstrParameters*, TMEvent&) const {}
TMEvent* TKVParameters::NewTMEvent(int, int) const { return nullptr; }
TMEvent* TKVParameters::CopyTMEvent(const TMEvent*, int8_t) const { return nullptr; }
void TKVParameters::DeleteTMEvent(const TMEvent*) const {}
int TKVParameters::FindTMEvent(int, TConstMEventVector&) const { return 0; }
const TMEvent* TKVParameters::FindTMEvent(int, bool) const { return nullptr; }
TMEvent* TKVParameters::FindTMEvent(const TEventPosition&) const { return nullptr; }
TMEIterator* TKVParameters::GetTMEventEnumerator() const { return nullptr; }
void TKVParameters::EditTMEvent(const TMEvent*) const {}
int TKVParameters::GetTMEPropertyCount() const { return 0; }
int TKVParameters::GetTMEPropertyInfo(TMEPropertySpecs&, QString&, int) const { return 0; }
int TKVParameters::GetTMEPropertyValue(const TMEvent*, const QString&, QVariant&) const { return 0; }
int TKVParameters::SetTMEPropertyValue(const TMEvent*, const QString&, const QVariant&) const
{
    return 0;
}
