// Rhythm cycles: see algoparms.h.
#include "algoparms.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "algoprmsform.h"
#include "bytestream.h"
#include "editorsave.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"
#include "kvsectionparms.h"

namespace kvrhythm {

namespace {

// An event as read from a block, before the object takes it.
struct TReadRhythm {
    int32_t Time = 0, Duration = 0;
    QString Name;
    std::vector<int16_t> Durations;
};

struct TBlock {
    int16_t LoopOn = 0;
    bool HasLoopCount = false;
    int16_t LoopCount = 0;
    std::vector<TReadRhythm> Rhythms;
};

// Time, duration, the text's length and zero byte, the length count.
constexpr int kLeastEventBytes = 4 + 4 + 4 + 1 + 4;

// Reads everything after the version word into a plain TBlock, with no change to the object, so a
// block that fails partway leaves the held events as they were; each count is read with the least
// bytes one item takes (17 per event, 2 per length).
TBlock readBlock(KVByteReader& r, int32_t version)
{
    TBlock b;
    b.LoopOn = int16_t(r.ReadI32());
    // Only layout 401 carries LoopCount; every other version that reaches here is read as layout
    // 400, and LoopCount keeps the value the object holds.
    if (version == kLayout) {
        b.HasLoopCount = true;
        b.LoopCount = int16_t(r.ReadI32());
    }
    b.Rhythms.resize(size_t(r.ReadCount(kLeastEventBytes)));
    for (TReadRhythm& e : b.Rhythms) {
        e.Time = r.ReadI32();
        e.Duration = r.ReadI32();
        e.Name = kvReadBlockText(r);
        e.Durations.resize(size_t(r.ReadCount(2)));
        for (int16_t& d : e.Durations)
            d = r.ReadI16();
    }
    return b;
}

}  // namespace

TRhythm::~TRhythm()
{
    // Deleting a widget does not run its close handling, so nothing is
    // written back into this event.
    if (EditorForm)
        delete EditorForm.data();
}

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags)
{
    // Without a factory or an engine DurationVariable stays -1, and Map then answers 0 for every
    // variable once an event is current.
    if (TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr)
        DurationVariable = engine->RegisterVariable(QStringLiteral("Duration"));
    Bitmap = kvKindPicture(QStringLiteral(":/rhythm/IMAGE0"));
}

TAlgoParms::~TAlgoParms()
{
    // The editors work on the events: they go with them, first.
    FreeEvents();
}

// The list is swapped out under the lock and the events are deleted after it is released; by then
// Events is empty and CurrentRhythm null, so nothing read under the lock can reach a freed event.
// Each TRhythm's destructor deletes its open editor.
void TAlgoParms::FreeEvents() const
{
    TKVEventList freed;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        CurrentRhythm = nullptr;
        freed.swap(Events);
    }
    for (TMEvent* e : freed)
        delete static_cast<TRhythm*>(e);
}

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

void TAlgoParms::SetOwner(TAbstrMusicObject* owner) { kvSetOwnerWithoutVariables(*this, owner); }

// The equality test makes an unchanged list answer false, so the form marks the composition only
// on a real change.
bool TAlgoParms::StoreDurations(const TRhythm* event, std::vector<int16_t> durations) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!HoldsEvent(event) || event->Durations == durations)
        return false;
    const_cast<TRhythm*>(event)->Durations = std::move(durations);
    return true;
}

bool TAlgoParms::StoreName(const TRhythm* event, const QString& name) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!HoldsEvent(event) || event->Name == name)
        return false;
    const_cast<TRhythm*>(event)->Name = name;
    return true;
}

std::vector<int16_t> TAlgoParms::DurationsOf(const TRhythm* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return HoldsEvent(event) ? event->Durations : std::vector<int16_t>();
}

int TAlgoParms::VoiceStateCount() const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    return int(VoiceStates.size());
}

// The new event goes into the list before its editor opens, so HoldsEvent accepts it and the
// form's first show reads its lengths.
TMEvent* TAlgoParms::NewTMEvent(int time, int duration) const
{
    auto* rhythm = new TRhythm;
    rhythm->Time = time;
    rhythm->Duration = duration;
    InsertData(rhythm);
    EditTMEvent(rhythm);
    return rhythm;
}

// CurrentRhythm is cleared under the same lock that removes the event, so Compose and Map never
// read it once freed; a null from RemoveTMEvent deletes nothing.
void TAlgoParms::DeleteTMEvent(const TMEvent* event) const
{
    TMEvent* removed = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        removed = RemoveTMEvent(event);
        if (removed && removed == CurrentRhythm)
            CurrentRhythm = nullptr;
    }
    delete static_cast<TRhythm*>(removed);
}

void TAlgoParms::EditTMEvent(const TMEvent* event) const
{
    if (!HoldsEvent(event))
        return;
    auto* rhythm = static_cast<TRhythm*>(const_cast<TMEvent*>(event));
    // The QPointer goes null when the form closes, since WA_DeleteOnClose deletes it; the next
    // call then builds a fresh form.
    if (rhythm->EditorForm) {
        rhythm->EditorForm->show();
        rhythm->EditorForm->raise();
        rhythm->EditorForm->activateWindow();
        return;
    }
    auto* self = const_cast<TAlgoParms*>(this);
    auto* form = new TAlgoParmsForm(self, rhythm);
    form->setAttribute(Qt::WA_DeleteOnClose);
    rhythm->EditorForm = form;
    self->EditorForm = form;
    kvGiveSaveKey(form, [self] { return self->GetOwner(); });
    WatchEditor(form, false);  // the form marks its edits as it makes them
    form->setWindowTitle(rhythm->Name);
    form->show();
}

// Each run starts with no current event, so every track begins an event at its first length.
TAbstrParameters::CompState TAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        CurrentRhythm = nullptr;
        VoiceStates.clear();
    }
    return TKVVectorAlgo::PreCompose(env, start, end);
}

TAbstrParameters::CompState TAlgoParms::Compose(TAbstrCompEnvironment& env, int time)
{
    bool control = false;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // The lookup happens before the state test, and an inactive state returns at once without
        // touching CurrentRhythm or VoiceStates.
        const auto* found = static_cast<const TRhythm*>(FindTMEvent(time, true));
        if (CompositionState != csActive)
            return CompositionState;
        control = found != nullptr;
        if (found != CurrentRhythm) {
            // Every track starts the new event at its first length.
            CurrentRhythm = found;
            VoiceStates.clear();
        }
    }
    // The controller is set after the lock is released; it is only set while a step lies in an
    // event.
    if (control) {
        TAbstrAlgoParameters* self = this;
        env.SetController(DurationVariable, self);
    }
    return CompositionState;
}

// Each track gets a place the first time it asks, whatever the variable. Only DurationVariable
// advances it. For lengths {2,1,1} one track's calls give 2, 1, 1, 2, 1, …, and a second track
// counts on its own from 2.
int TAlgoParms::Map(TAbstrCompEnvironment&, TVariableProperties& v)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (!CurrentRhythm)
        return 1;
    auto state = std::find_if(VoiceStates.begin(), VoiceStates.end(),
                              [&](const TArpState& s) { return s.Owner == v.Owner; });
    if (state == VoiceStates.end())
        state = VoiceStates.insert(VoiceStates.end(), TArpState{v.Owner, 0});
    if (v.VariableIndex != DurationVariable)
        return 0;
    // An event with no lengths (only a foreign block makes one) counts as [1].
    const std::vector<int16_t>& lengths = CurrentRhythm->Durations;
    if (lengths.empty())
        return 1;
    // A place past the end wraps to 0, and so does one left past a list shortened by the editor
    // during a run.
    if (state->Position < 0 || size_t(state->Position) >= lengths.size())
        state->Position = 0;
    return lengths[size_t(state->Position++)];
}

void TAlgoParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from, int to) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // The fill alternates by the event's place in the whole list, so an
    // event keeps its colour however the range is drawn.
    kvDisplaySectionsWith(view, info, row, from, to, Bitmap, Events, [&](const TMEvent* e) {
        // The place is found by searching the whole list, so drawing n events costs on the order
        // of n² comparisons.
        const auto place = std::find(Events.begin(), Events.end(), e) - Events.begin();
        return TKVSectionLabel{&static_cast<const TRhythm*>(e)->Name, place % 2 ? info.Color2 : info.Color};
    });
}

// Always writes layout 401. LoopOn and LoopCount go out as 32 bits and are read back into 16 bits.
// A null buffer gives only the size.
int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const auto* rhythm = static_cast<const TRhythm*>(e);
        w.WriteI32(rhythm->Time);
        w.WriteI32(rhythm->Duration);
        kvWriteBlockText(w, rhythm->Name);
        w.WriteI32(int32_t(rhythm->Durations.size()));
        for (int16_t d : rhythm->Durations)
            w.WriteI16(d);
    }
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    // A null buffer is read as an empty block.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    const int32_t version = r.ReadI32();
    if (version < kOldestLayout)
        return;
    // readBlock runs before FreeEvents, so a block that throws leaves the old events and their
    // editors open.
    TBlock b = readBlock(r, version);
    FreeEvents();
    // The lock is taken after FreeEvents, which takes and releases it on its own.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    LoopOn = b.LoopOn;
    if (b.HasLoopCount)
        LoopCount = b.LoopCount;
    for (TReadRhythm& read : b.Rhythms) {
        auto* rhythm = new TRhythm;
        rhythm->Time = read.Time;
        rhythm->Duration = read.Duration;
        rhythm->Name = std::move(read.Name);
        rhythm->Durations = std::move(read.Durations);
        Events.push_back(rhythm);
    }
    // The lookup by time takes the list in time order; a block need not be.
    SortData();
}

}  // namespace kvrhythm
