// Melodic contours: see algoparms.h.
#include "algoparms.h"

#include <QPointer>
#include <memory>
#include <utility>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "algoprmsform.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "kvsectionparms.h"

namespace kvcontours {

namespace {

// The smallest event record: six words, a one-byte name and a cell count.
constexpr int kSmallestRecord = 4 * 6 + 1 + 4;

// A block read aside: the object changes only once all of it has been read.
struct TBlock {
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    int32_t Reserved = 0;
    std::vector<TRhythm> Contours;
};

TBlock readBlock(KVByteReader& r)
{
    TBlock b;
    // Only the low 16 bits of each stored word are kept: a stored 0x00010002 reads as 2.
    b.LoopOn = int16_t(r.ReadI32() & 0xFFFF);
    b.LoopCount = int16_t(r.ReadI32() & 0xFFFF);
    b.Reserved = r.ReadI32();
    // The zero word that SaveToStream writes after Reserved.
    r.Skip(4);
    const int32_t count = r.ReadCount(kSmallestRecord);
    b.Contours.resize(size_t(count));
    for (TRhythm& c : b.Contours) {
        c.Time = r.ReadI32();
        c.Duration = r.ReadI32();
        c.Color = r.ReadI32();
        // The two zero words written after the colour.
        r.Skip(8);
        c.Name = kvReadBlockText(r);
        // Each cell is an int16, so 2 bytes is the least a cell can take.
        const int32_t cells = r.ReadCount(2);
        // Cells start blank, then each is overwritten with its stored value.
        c.Cells.assign(size_t(cells), kBlankCell);
        for (int16_t& cell : c.Cells)
            cell = r.ReadI16();
    }
    return b;
}

}  // namespace

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QStringLiteral(":/Contours/IMAGE0"));
    // Without a factory or an engine no variable is registered, and PitchVariable stays -1.
    if (TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr)
        PitchVariable = engine->RegisterVariable(QStringLiteral("Pitch"));
}

TAlgoParms::~TAlgoParms()
{
    // An open editor works on a contour: it goes first.
    if (EditorForm) {
        EditorForm->close();
        delete EditorForm.data();
    }
    FreeContours();
}

void TAlgoParms::FreeContours() const
{
    // The lock is recursive, so LoadFromStream can call this while it already holds it.
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (TMEvent* e : Events)
        delete static_cast<TRhythm*>(e);
    Events.clear();
}

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

void TAlgoParms::SetOwner(TAbstrMusicObject* owner) { kvSetOwnerWithoutVariables(*this, owner); }

TMEvent* TAlgoParms::NewTMEvent(int time, int duration) const
{
    auto* contour = new TRhythm;
    contour->Time = time;
    contour->Duration = duration;
    InsertData(contour);
    EditTMEvent(contour);
    return contour;
}

void TAlgoParms::DeleteTMEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // RemoveTMEvent gives null for an event the list does not hold, and nothing is deleted then.
    TMEvent* removed = RemoveTMEvent(event);
    if (!removed)
        return;
    // The rest of the step keeps the tracks' own pitch.
    if (removed == CurrentContour)
        CurrentContour = nullptr;
    delete static_cast<TRhythm*>(removed);
}

const TMEvent* TAlgoParms::FindTMEvent(int time, bool looping) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const TMEvent* found = TKVVectorAlgo::FindTMEvent(time, looping);
    // Progress is the offset into the found event over its duration: 30 ticks into an event of 120
    // gives 0.25. When nothing is found, the last value stays.
    if (found)
        Progress = double(FoundOffset) / found->Duration;
    return found;
}

void TAlgoParms::EditTMEvent(const TMEvent* event) const
{
    if (!HoldsEvent(event))
        return;
    auto* contour = static_cast<TRhythm*>(const_cast<TMEvent*>(event));
    auto* self = const_cast<TAlgoParms*>(this);
    QPointer<TAlgoParmsForm> form = new TAlgoParmsForm(self, contour);
    form->setWindowTitle(contour->Name);
    self->EditorForm = form.data();
    kvExecModal(form);
    // The object may have been freed with its form meanwhile.
    delete form.data();
}

TAbstrParameters::CompState TAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        // Each run starts with no contour and every event's phase at 0, so the alternation of a
        // two-row cell begins the same way each time.
        CurrentContour = nullptr;
        for (TMEvent* e : Events)
            static_cast<TRhythm*>(e)->Phase = 0;
    }
    return TKVVectorAlgo::PreCompose(env, start, end);
}

TAbstrParameters::CompState TAlgoParms::Compose(TAbstrCompEnvironment& env, int time)
{
    // An inactive algorithm returns its state without searching or controlling anything.
    if (CompositionState != csActive)
        return CompositionState;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    auto* found = static_cast<TRhythm*>(const_cast<TMEvent*>(FindTMEvent(time, true)));
    CurrentContour = found;
    // A contour without cells (only a foreign block makes one) controls nothing.
    if (!found || found->Cells.empty()) {
        CurrentContour = nullptr;
        return CompositionState;
    }
    const int n = int(found->Cells.size());
    // 64 cells at Progress 0.25 give cell 16. A Progress that reaches 1 is held at the last cell,
    // 63.
    CellIndex = std::min(int(n * Progress), n - 1);
    const int16_t cell = found->Cells[size_t(CellIndex)];
    SecondaryRow = int16_t(SecondaryOf(cell));
    PrimaryRow = int16_t(PrimaryOf(cell));
    // The phase advances before Map reads it. When the secondary row lies below the primary (a
    // larger row number, or the same one), the phase toggles 1, 0, 1, and Map gives primary,
    // secondary, primary. When it lies above, the phase runs 1, 2, 3, 0, which Map turns into
    // midpoint, primary, midpoint, secondary.
    if (SecondaryRow > 0) {
        found->SecondaryAbove = SecondaryRow < PrimaryRow ? 1 : 0;
        if (found->SecondaryAbove == 0)
            found->Phase = found->Phase == 0 ? 1 : 0;
        else
            found->Phase = int16_t((found->Phase + 1) % 4);
    } else {
        // A cell without a secondary row restarts the event's alternation.
        found->Phase = 0;
    }
    StepPhase = found->Phase;
    StepSecondaryAbove = found->SecondaryAbove;
    TAbstrAlgoParameters* self = this;
    env.SetController(PitchVariable, self);
    return CompositionState;
}

void TAlgoParms::PostCompose(TAbstrCompEnvironment&, int)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    CurrentContour = nullptr;
}

int TAlgoParms::Map(TAbstrCompEnvironment&, TVariableProperties& v)
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    // Without a current contour the start value passes unchanged.
    if (!CurrentContour)
        return v.SetStart;
    int row = PrimaryRow;
    if (SecondaryRow > 0) {
        if (StepSecondaryAbove == 0)
            row = StepPhase == 0 ? SecondaryRow : PrimaryRow;
        else if (StepPhase == 0)
            row = SecondaryRow;
        else if (StepPhase != 2)
            row = (SecondaryRow + PrimaryRow) / 2;
    }
    // Smaller rows are higher: start 60 stays 60 on row 24, becomes 72 on row 12 and 84 on row 0.
    // The midpoint of rows 12 and 24 is row 18, which gives 66.
    return v.SetStart + kMiddleRow - row;
}

float TAlgoParms::fMap(TAbstrCompEnvironment&, TVariableProperties& v)
{
    return kvFieldAsFloat(v.SetStart) + 5.0f;
}

void TAlgoParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from, int to) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    kvDisplaySections<TRhythm>(view, info, row, from, to, Bitmap, Events);
}

int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteWriter w;
    // Layout 501: LoopOn, LoopCount, Reserved, a zero word and the count, then for each contour
    // its time, duration, colour, two zero words, name, cell count and cells. Phase and
    // SecondaryAbove are not stored.
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(Reserved);
    w.WriteI32(0);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const auto* c = static_cast<const TRhythm*>(e);
        w.WriteI32(c->Time);
        w.WriteI32(c->Duration);
        w.WriteI32(c->Color);
        w.WriteI32(0);
        w.WriteI32(0);
        kvWriteBlockText(w, c->Name);
        w.WriteI32(int32_t(c->Cells.size()));
        for (int16_t cell : c->Cells)
            w.WriteI16(cell);
    }
    // With a null buffer only the size is given back.
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    if (r.ReadI32() == kLayout) {
        // The block is read in full before the lock is taken and before the old contours go.
        TBlock b = readBlock(r);
        std::lock_guard<std::recursive_mutex> guard(Lock);
        FreeContours();
        // CurrentContour pointed into the contours just freed.
        CurrentContour = nullptr;
        LoopOn = b.LoopOn;
        LoopCount = b.LoopCount;
        Reserved = b.Reserved;
        for (TRhythm& read : b.Contours)
            Events.push_back(new TRhythm(std::move(read)));
    }
    // Whatever the version: the events held are put in time order.
    SortData();
}

}  // namespace kvcontours
