// The free meter: see metricparms.h.
#include "metricparms.h"

#include <algorithm>
#include <memory>

#include "abstrcompenv.h"
#include "abstrmusicobject.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "metricform.h"

namespace kvfreemeter {

const char* const kAboutText = "Free Meter v2.0";
const char* const kEventName = "Free Meter Event";

namespace {

// Handed to each owning object when SetOwner receives a non-null owner.
constexpr TDataDisplayInfo kMeterDisplayInfo{0x9F9FFF, 0x9DFFFF, 0, 0};

// BaseUnit, Color, the stored MaxWeight and the weights, as the block and
// the pattern record both hold them after their own leading fields.
void readPattern(KVByteReader& r, TMetricStructure& s)
{
    // Field order must match writePattern exactly. The weights are sized as zeros first and then
    // overwritten in place, so a throw partway through leaves a partly read list in `s`.
    s.BaseUnit = r.ReadI32();
    s.Color = r.ReadI32();
    s.MaxWeight = r.ReadI32();
    const int32_t count = r.ReadCount(2);
    s.Weights.assign(size_t(count), 0);
    for (int16_t& w : s.Weights)
        w = r.ReadI16();
    // A step length and a cell of no ticks cannot be composed with.
    if (s.BaseUnit <= 0)
        throw EStreamError("a base unit of " + std::to_string(s.BaseUnit));
}

// This mirrors readPattern. MaxWeight is written as held, although both readers recompute it from
// the weights.
void writePattern(KVByteWriter& w, const TMetricStructure& s)
{
    w.WriteI32(s.BaseUnit);
    w.WriteI32(s.Color);
    w.WriteI32(s.MaxWeight);
    w.WriteI32(int32_t(s.Weights.size()));
    for (int16_t weight : s.Weights)
        w.WriteI16(weight);
}

}  // namespace

// Only ever raises the value. MaxWeight 0 with weights {3, -2, 5} becomes 1, then 3, then 5.
// Negative weights never lower it, and MaxWeight 9 with weights {2} stays 9, which is why
// LoadFromStream sets it to 1 first.
void TMetricStructure::RaiseMaxWeight()
{
    MaxWeight = std::max<int32_t>(MaxWeight, 1);
    for (int16_t w : Weights)
        MaxWeight = std::max<int32_t>(MaxWeight, w);
}

void WritePatternRecord(KVByteWriter& w, const TMetricStructure& s) { writePattern(w, s); }

bool ReadPatternRecord(const QByteArray& record, TMetricStructure& s)
{
    // Reads into a scratch structure, so a damaged record leaves `s` untouched. Name, Time and
    // Duration of `s` are never written.
    TMetricStructure read;
    try {
        KVByteReader r(record.constData(), int(record.size()));
        readPattern(r, read);
    } catch (const EStreamError&) {
        return false;
    }
    // Unlike LoadFromStream, the stored MaxWeight survives here when it is larger than every
    // weight.
    read.RaiseMaxWeight();
    s.BaseUnit = read.BaseUnit;
    s.Color = read.Color;
    s.MaxWeight = read.MaxWeight;
    s.Weights = std::move(read.Weights);
    return true;
}

void (*TMetricParms::ShowEventEditor)(const TMetricParms&, TMetricStructure&) =
    [](const TMetricParms& parms, TMetricStructure& event) {
        // The function pointer takes const parms while the form needs them mutable, hence the
        // cast.
        TMetricsForm form(const_cast<TMetricParms&>(parms), event);
        kvExecModal(&form);
    };

TMetricParms::TMetricParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVSectionParms(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QStringLiteral(":/KVFreeMeter/IMAGE0"));
    PackTrim = TKVTrimBefore::ToLastClear;
}

TAbstrParameters* TMetricParms::Clone() const { return kvCloneThroughBlock(*this); }

void TMetricParms::SetOwner(TAbstrMusicObject* owner)
{
    TKVParameters::SetOwner(owner);
    if (owner)
        owner->SetDisplayInfo(kMeterDisplayInfo);
}

// Example with BaseUnit 120, 8 weights and FoundOffset 1100: the cycle is 960 ticks, 1100 % 960 =
// 140, and 140 / 120 selects cell 1. The weight is then Weights[1] / MaxWeight.
TAbstrParameters::CompState TMetricParms::Compose(TAbstrCompEnvironment& env, int time)
{
    int32_t step = 0;
    bool weighted = false;
    float weight = 0;
    {
        // An editor may change the event meanwhile: take what the step needs
        // under the lock and hand it to the environment after.
        auto lock = LockSections();
        FoundOffset = 0;
        const auto* s = static_cast<const TMetricStructure*>(FindTMEvent(time, true));
        // Without an active state, an event, or a positive base unit, the step is left as the
        // environment has it.
        if (CompositionState != csActive || !s || s->BaseUnit <= 0)
            return CompositionState;
        step = s->BaseUnit;
        // 64-bit arithmetic keeps n * BaseUnit from overflowing for long patterns. An empty
        // pattern sets the step but no weight.
        if (const int64_t n = int64_t(s->Weights.size()); n > 0) {
            const int64_t cell = (int64_t(FoundOffset) % (n * s->BaseUnit)) / s->BaseUnit;
            weighted = true;
            weight = float(s->Weights[size_t(cell)]) / float(std::max<int32_t>(s->MaxWeight, 1));
        }
    }
    // The environment is called only after the lock is released.
    env.SetTimeStep(step);
    if (weighted)
        env.SetMetricWeight(weight);
    return CompositionState;
}

TMEvent* TMetricParms::NewTMEvent(int time, int duration) const
{
    // The editor runs on the new event before it is inserted. If the editor throws, unique_ptr
    // frees the event; otherwise InsertSection takes ownership.
    auto event = std::make_unique<TMetricStructure>();
    event->Time = time;
    event->Duration = duration;
    ShowEventEditor(*this, *event);
    return InsertSection(event.release());
}

void TMetricParms::EditSection(TMetricStructure& event) const
{
    ShowEventEditor(*this, event);
}

int TMetricParms::GetTMEPropertyInfo(TMEPropertySpecs&, QString& name, int index) const
{
    return kvEventPropertyName(name, index);
}

// Layout: kLayout, LoopOn, LoopCount, event count, then for each event its name, time, duration
// and pattern. With a null buffer only the size is returned.
int TMetricParms::SaveToStream(unsigned char** buffer, int) const
{
    auto lock = LockSections();
    KVByteWriter w;
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const auto* s = static_cast<const TMetricStructure*>(e);
        kvWriteBlockText(w, s->Name);
        w.WriteI32(s->Time);
        w.WriteI32(s->Duration);
        writePattern(w, *s);
    }
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TMetricParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    // A short block or another layout returns silently and leaves everything as it was.
    if (r.Remaining() < 4 || r.ReadI32() != kLayout)
        return;
    // Read whole before anything changes: a damaged block throws and leaves
    // the object as it was.
    const auto loopOn = int16_t(r.ReadI32() & 0xFFFF);
    const auto loopCount = int16_t(r.ReadI32() & 0xFFFF);
    const int32_t count = r.ReadCount(29);
    std::vector<std::unique_ptr<TMetricStructure>> read;
    for (int32_t i = 0; i < count; ++i) {
        auto s = std::make_unique<TMetricStructure>();
        s->Name = kvReadBlockText(r);
        s->Time = r.ReadI32();
        s->Duration = r.ReadI32();
        readPattern(r, *s);
        // The stored divisor is not trusted: it becomes the largest weight.
        s->MaxWeight = 1;
        s->RaiseMaxWeight();
        read.push_back(std::move(s));
    }
    // The lock is held only for the swap. FreeEvents drops the old events, and release() hands the
    // new ones to Events.
    auto lock = LockSections();
    LoopOn = loopOn;
    LoopCount = loopCount;
    FreeEvents();
    for (auto& s : read)
        Events.push_back(s.release());
}

}  // namespace kvfreemeter
