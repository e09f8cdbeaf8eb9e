// Dynamics: see algoparms.h.
#include "algoparms.h"

#include <QPainter>
#include <QPointer>
#include <cmath>
#include <memory>
#include <vector>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "algoprmsform.h"
#include "bytestream.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "kvsectionparms.h"

namespace kvdynamics {

namespace {

constexpr int kDrawStep = 20;  // ticks between the level lines
constexpr int32_t kRising = 0x0000FF;   // red
constexpr int32_t kFalling = 0xFF0000;  // blue

// A block read aside: the object changes only once all of it has been read.
struct TBlock {
    // Only the current layout carries loop settings; with an older one the object's loop stays as
    // it was.
    bool HasLoop = false;
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    std::vector<TVolumeEnvelope> Envelopes;
};

// Under kLayout, a loop header of two int16 values and 4 reserved bytes comes first. Each envelope
// record is 20 bytes (4+4+2+2+2+2+4), which is the size handed to ReadCount.
TBlock readBlock(KVByteReader& r, int32_t version)
{
    TBlock b;
    if (version == kLayout) {
        b.HasLoop = true;
        b.LoopOn = r.ReadI16();
        b.LoopCount = r.ReadI16();
        r.Skip(4);
    }
    const int32_t count = r.ReadCount(20);
    b.Envelopes.resize(size_t(count));
    for (TVolumeEnvelope& e : b.Envelopes) {
        e.Time = r.ReadI32();
        e.Duration = r.ReadI32();
        e.StartPercent = r.ReadI16();
        e.EndPercent = r.ReadI16();
        e.Curve = r.ReadI16();
        e.AdjustmentType = r.ReadI16();
        r.Skip(4);
    }
    return b;
}

}  // namespace

// `p` is the fraction of the envelope passed, and the result is the percentage level divided by
// 100. With start 20, end 80 and p 0.5, linear gives 0.5, exponential 20 + 60 × (1 − e^−2.5) ≈
// 75.1, so 0.751, and logarithmic 20 + 60 × e^−2.5 ≈ 24.9. Exponential ends at about 99.3% of the
// rise, and logarithmic starts about 0.7% into it. An unknown curve stays flat at the start level.
double kvEnvelopeLevel(const TVolumeEnvelope& envelope, double p)
{
    const double d = double(envelope.EndPercent) - envelope.StartPercent;
    double f = 0;
    switch (envelope.Curve) {
    case crLinear: f = d * p; break;
    case crExponential: f = d * (1 - 1 / std::exp(5 * p)); break;
    case crLogarithmic: f = d * (1 / std::exp(5 * (1 - p))); break;
    default: break;
    }
    return (envelope.StartPercent + f) * 0.01;
}

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QStringLiteral(":/dynamics/IMAGE0"));
    if (TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr)
        VolumeVariable = engine->RegisterVariable(QStringLiteral("Volume"));
}

TAlgoParms::~TAlgoParms()
{
    // An open editor works on an envelope: it goes first.
    if (EditorForm) {
        EditorForm->close();
        delete EditorForm.data();
    }
    FreeEnvelopes();
}

// Events are deleted as TVolumeEnvelope, the type that NewTMEvent and LoadFromStream create.
void TAlgoParms::FreeEnvelopes()
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (TMEvent* e : Events)
        delete static_cast<TVolumeEnvelope*>(e);
    Events.clear();
}

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

void TAlgoParms::SetOwner(TAbstrMusicObject* owner) { kvSetOwnerWithoutVariables(*this, owner); }

TMEIterator* TAlgoParms::GetTMEventEnumerator() const { return kvNewEventIterator(Events); }

TMEvent* TAlgoParms::NewTMEvent(int time, int duration) const
{
    auto* envelope = new TVolumeEnvelope;
    envelope->Time = time;
    envelope->Duration = duration;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        InsertData(envelope);
    }
    EditTMEvent(envelope);
    return envelope;
}

void TAlgoParms::DeleteTMEvent(const TMEvent* event) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (TMEvent* removed = RemoveTMEvent(event))
        delete static_cast<TVolumeEnvelope*>(removed);
}

// Besides doing the lookup, this records in Progress how far into the found envelope `time` lies:
// FoundOffset 240 in a 960-tick envelope gives 0.25. With no envelope found, Progress keeps its
// old value.
const TMEvent* TAlgoParms::FindTMEvent(int time, bool looping) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    const TMEvent* found = TKVVectorAlgo::FindTMEvent(time, looping);
    if (found)
        Progress = double(FoundOffset) / found->Duration;
    return found;
}

// Opens the editor only for an envelope this object holds. EditorForm lets the destructor close an
// open editor. The QPointer is null if the form was deleted during the modal run, and the final
// delete then does nothing.
void TAlgoParms::EditTMEvent(const TMEvent* event) const
{
    TVolumeEnvelope* envelope = nullptr;
    for (TMEvent* e : Events)
        if (e == event)
            envelope = static_cast<TVolumeEnvelope*>(e);
    if (!envelope)
        return;
    auto* self = const_cast<TAlgoParms*>(this);
    QPointer<TAlgoParmsForm> form = new TAlgoParmsForm(self, envelope);
    self->EditorForm = form.data();
    kvExecModal(form);
    // The object may have been freed with its form meanwhile.
    delete form.data();
}

// Each run starts at full level with no envelope.
TAbstrParameters::CompState TAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    Progress = 0.0;
    Factor = 1.0;
    CurrentEnvelope.reset();
    return TKVVectorAlgo::PreCompose(env, start, end);
}

// The lookup and its Progress are taken in one locked step, and the envelope is copied, so the
// rest works on values that later edits to Events cannot change.
TAbstrParameters::CompState TAlgoParms::Compose(TAbstrCompEnvironment& env, int time)
{
    double progress = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock);
        const TMEvent* found = FindTMEvent(time, true);
        progress = Progress;
        if (found)
            CurrentEnvelope = *static_cast<const TVolumeEnvelope*>(found);
        else
            CurrentEnvelope.reset();
    }
    if (CompositionState != csActive || !CurrentEnvelope)
        return CompositionState;
    // This object takes the Volume controller only when no other object has it, but it always
    // joins the constraint chain.
    TAbstrAlgoParameters* self = this;
    if (!env.GetController(VolumeVariable))
        env.SetController(VolumeVariable, self);
    env.AddConstraint(VolumeVariable, self);
    Factor = kvEnvelopeLevel(*CurrentEnvelope, progress);
    return CompositionState;
}

// Without a next constraint, the answer is 99. Inside an envelope, absolute adjustment scales the
// variable's full Minimum..Maximum range and any other type scales its set range: a set range of
// 40..100 with Factor 0.5 gives High 70 and Low 40.
int TAlgoParms::ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v)
{
    int answer = 99;
    if (TAbstrAlgoParameters* next = env.GetNextConstraint(v))
        answer = next->ApplyConstraints(env, v);
    v.Flags &= ~vfJustReset;
    if (!CurrentEnvelope)
        return answer;
    const bool absolute = CurrentEnvelope->AdjustmentType == atAbsolute;
    const int32_t top = absolute ? v.Maximum : v.SetHigh;
    const int32_t bottom = absolute ? v.Minimum : v.SetLow;
    v.High = int32_t(std::trunc(bottom + Factor * (double(top) - bottom)));
    v.Low = bottom;
    return answer;
}

// The start value scaled by the level, truncated toward zero: SetStart 80 at Factor 0.75 maps to
// 60.
int TAlgoParms::Map(TAbstrCompEnvironment&, TVariableProperties& v)
{
    return int(std::trunc(v.SetStart * Factor));
}

float TAlgoParms::fMap(TAbstrCompEnvironment&, TVariableProperties& v)
{
    return float(kvFieldAsFloat(v.SetStart) * Factor);
}

// Each envelope in view gets a vertical line every kDrawStep ticks, as tall as its level, then its
// block outline drawn with the original pen width. Envelopes ending at or before `from` are
// skipped, and the loop stops at the first one starting at or after `to`. The canvas pen and brush
// are restored at the end.
void TAlgoParms::Display(TAbstrMusicForm& view, const TDataDisplayInfo&, QRect& row, int from, int to) const
{
    TTimelineInfo timeline;
    view.GetTimelineInfo(timeline);
    QPainter* canvas = timeline.Canvas;
    if (!canvas)
        return;
    const QBrush keptBrush = canvas->brush();
    const QPen keptPen = canvas->pen();
    canvas->setBrush(Qt::NoBrush);
    // The pen covers one step: 20 / TicksPerPixel, e.g. 4 pixels at 5 ticks per pixel, and 0 when
    // TicksPerPixel is not positive.
    const int w = timeline.TicksPerPixel > 0 ? kDrawStep / timeline.TicksPerPixel : 0;
    for (const TMEvent* e : Events) {
        if (e->Time >= to)
            break;
        const int64_t end = int64_t(e->Time) + e->Duration;
        if (end <= from)
            continue;
        const auto* envelope = static_cast<const TVolumeEnvelope*>(e);
        QPen pen = keptPen;
        pen.setWidth(w);
        pen.setColor(kvWindowsColor(envelope->EndPercent >= envelope->StartPercent ? kRising : kFalling));
        canvas->setPen(pen);
        // The room for a level of 1.0: the row height less half the pen width and 5 pixels.
        const double height = row.bottom() - row.top() - w / 2 - 5;
        // The last line starts a full step before the envelope's end, as does the block drawn
        // after it.
        for (int64_t x = e->Time; x <= end - kDrawStep; x += kDrawStep) {
            const double level = kvEnvelopeLevel(*envelope, double(x - e->Time) / e->Duration);
            view.DrawVerticalLine(row, e, int(x), int(std::trunc(row.bottom() - level * height)));
        }
        pen.setWidth(keptPen.width());
        canvas->setPen(pen);
        canvas->setBrush(Qt::NoBrush);
        view.DrawEventBlock(row, e, e->Time, int(end - kDrawStep));
    }
    canvas->setPen(keptPen);
    canvas->setBrush(keptBrush);
}

// Written in the order readBlock reads under kLayout: version, two int16 loop values, 4 reserved
// bytes, count, then the 20-byte envelopes.
int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    std::lock_guard<std::recursive_mutex> guard(Lock);
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI16(LoopOn);
    w.WriteI16(LoopCount);
    w.WriteI32(0);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const auto* envelope = static_cast<const TVolumeEnvelope*>(e);
        w.WriteI32(envelope->Time);
        w.WriteI32(envelope->Duration);
        w.WriteI16(envelope->StartPercent);
        w.WriteI16(envelope->EndPercent);
        w.WriteI16(envelope->Curve);
        w.WriteI16(envelope->AdjustmentType);
        w.WriteI32(0);
    }
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

// Versions below kOldestLayout are ignored. The block is read whole before the lock and
// FreeEnvelopes, so the old envelopes stay until the new ones are in hand.
void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    const int32_t version = r.ReadI32();
    if (version < kOldestLayout)
        return;
    const TBlock b = readBlock(r, version);
    std::lock_guard<std::recursive_mutex> guard(Lock);
    if (b.HasLoop) {
        LoopOn = b.LoopOn;
        LoopCount = b.LoopCount;
    }
    FreeEnvelopes();
    for (const TVolumeEnvelope& read : b.Envelopes)
        Events.push_back(new TVolumeEnvelope(read));
}

}  // namespace kvdynamics
