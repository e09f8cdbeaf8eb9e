// The Fourier mapper: see algoparms.h.
#include "algoparms.h"

#include <QVariant>
#include <cmath>

#include "abstrmusicobject.h"
#include "bytestream.h"
#include "algoparmsform.h"
#include "kvclamp.h"
#include "kvsectionparms.h"

namespace kvfourier {

const char* const kAboutText = "Korvane Fourier Mapper v2.5";

namespace {

// A period covers a little less than a full sine cycle, so the value jumps
// back to sin 0 where the next period starts.
constexpr double kCycle = 6.1428;

constexpr int64_t kNarrowPeriod = int64_t(1) << 31;

// 0 when the root does not answer the attribute.
int32_t rootAttribute(TAbstrMusicObject* root, const char* name)
{
    QVariant value;
    if (root)
        root->GetAttributeValue(QLatin1String(name), value);
    return value.isValid() ? value.toInt() : 0;
}

}  // namespace

struct TAlgoParms::TBlock {
    int32_t PatternLength = 0;
    float Ratio = 0;
    std::array<float, kComponents> Weight{};
    std::array<int32_t, kComponents> Phase{};
    std::vector<TControlVariable> Variables;
};

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVVectorAlgo(factory, parmTypeID, parmTypeFlags)
{
}

TAlgoParms::~TAlgoParms()
{
    // The form works on the fields: it goes while the object is whole.
    delete EditorForm.data();
}

TAbstrParameters* TAlgoParms::Clone() const { return kvCloneThroughBlock(*this); }

void TAlgoParms::ShowEditor()
{
    if (!EditorForm) {
        QWidget* form = new TAlgoParmsForm(this);
        form->setWindowTitle(GetName());
        form->setAttribute(Qt::WA_DeleteOnClose);
        EditorForm = form;
    }
    TKVAlgoParameters::ShowEditor();
}

int32_t TAlgoParms::GetPatternLength() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return PatternLength;
}
void TAlgoParms::SetPatternLength(int32_t measures)
{
    std::lock_guard<std::mutex> guard(Lock);
    SettleValue();
    PatternLength = measures;
}
float TAlgoParms::GetRatio() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Ratio;
}
void TAlgoParms::SetRatio(float ratio)
{
    std::lock_guard<std::mutex> guard(Lock);
    SettleValue();
    Ratio = ratio;
}
float TAlgoParms::GetWeight(int k) const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Weight.at(size_t(k));
}
void TAlgoParms::SetWeight(int k, float weight)
{
    std::lock_guard<std::mutex> guard(Lock);
    SettleValue();
    Weight.at(size_t(k)) = weight;
}
int32_t TAlgoParms::GetPhase(int k) const
{
    std::lock_guard<std::mutex> guard(Lock);
    return Phase.at(size_t(k));
}
void TAlgoParms::SetPhase(int k, int32_t percent)
{
    std::lock_guard<std::mutex> guard(Lock);
    SettleValue();
    Phase.at(size_t(k)) = percent;
}
float TAlgoParms::GetValue() const
{
    std::lock_guard<std::mutex> guard(Lock);
    SettleValue();
    return Value;
}

// A step's value is worked out when first asked for (many steps nobody asks),
// and before anything it depends on changes, so that it is always the value
// of its step's settings.
void TAlgoParms::SettleValue() const
{
    if (ValuePending) {
        Value = SumAt(ValueTime);
        ValuePending = false;
    }
}
int32_t TAlgoParms::GetTicksPerMeasure() const
{
    std::lock_guard<std::mutex> guard(Lock);
    return TicksPerMeasure;
}

TAbstrParameters::CompState TAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    TAbstrMusicObject* root = RootOf(Owner);
    const int64_t ticks = int64_t(rootAttribute(root, "TicksPerBeat")) * rootAttribute(root, "BeatsPerMeasure");
    {
        std::lock_guard<std::mutex> guard(Lock);
        SettleValue();
        TicksPerMeasure = kvClampToInt32(ticks);
    }
    return TKVVectorAlgo::PreCompose(env, start, end);
}

TAbstrParameters::CompState TAlgoParms::Compose(TAbstrCompEnvironment& env, int time)
{
    if (CompositionState == csActive) {
        TKVVectorAlgo::Compose(env, time);
        std::lock_guard<std::mutex> guard(Lock);
        ValueTime = time;
        ValuePending = true;
    }
    return CompositionState;
}

float TAlgoParms::SumAt(int time) const
{
    // Periods and offsets are wide: a stored pattern length or phase far
    // beyond the form's must not overflow, and a period of 0 adds nothing.
    int64_t period = int64_t(TicksPerMeasure) * PatternLength;
    float sum = 0, weights = 0;
    for (int k = 0; k < kComponents; ++k) {
        weights += Weight[size_t(k)];
        if (period != 0) {
            // 64 bits hold the product of a period within 32 bits and a phase.
            int64_t remainder = 0;
            if (period >= -kNarrowPeriod && period <= kNarrowPeriod) {
                const int64_t offset = int64_t(Phase[size_t(k)]) * period / 100;
                remainder = (int64_t(time) + offset) % period;
            } else {
                const __int128 offset = __int128(Phase[size_t(k)]) * period / 100;
                remainder = int64_t((__int128(time) + offset) % period);
            }
            sum = float(double(sum) + SineAt(remainder, period) * double(Weight[size_t(k)]));
        }
        period = kvTruncToInt64(double(period) / double(Ratio));
    }
    // Without weight there is nothing to take a share of: the middle.
    return weights == 0 ? 0.0f : sum / weights;
}

// The sine of a place in a period, remembered: the steps of a run come back
// to the same few places of each period, and the sine is most of a step's
// cost. A place's sine is always the same value, so the memo changes nothing.
double TAlgoParms::SineAt(int64_t remainder, int64_t period) const
{
    if (!Sines)
        Sines = std::make_unique<std::array<TSine, kSineSlots>>();
    const uint64_t h = uint64_t(remainder) * 0x9E3779B97F4A7C15ull ^ uint64_t(period) * 0xC2B2AE3D27D4EB4Full;
    TSine& slot = (*Sines)[size_t(h >> (64 - kSineSlotBits))];
    if (slot.Period != period || slot.Remainder != remainder) {
        const double x = double(remainder) / double(period);
        slot.Period = period;
        slot.Remainder = remainder;
        slot.Value = std::sin(x * kCycle);
    }
    return slot.Value;
}

int TAlgoParms::Map(TAbstrCompEnvironment&, TVariableProperties& v)
{
    const int64_t half = (int64_t(v.High) - v.Low) / 2;
    const int64_t middle = (int64_t(v.High) + v.Low) / 2;
    return kvTruncToInt32(double(half) * double(GetValue()) + double(middle));
}

int TAlgoParms::SaveToStream(unsigned char** buffer, int) const
{
    KVByteWriter w;
    w.WriteI32(kLayout);
    {
        std::lock_guard<std::mutex> guard(Lock);
        w.WriteI32(PatternLength);
        w.WriteFloat(Ratio);
        for (float weight : Weight)
            w.WriteFloat(weight);
        for (int32_t phase : Phase)
            w.WriteI32(phase);
    }
    w.WriteI32(0);
    w.WriteI32(0);
    WriteControlVariableList(w);
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TAlgoParms::ParseBlock(KVByteReader& r, TBlock& b)
{
    b.PatternLength = r.ReadI32();
    b.Ratio = r.ReadFloat();
    for (float& weight : b.Weight)
        weight = r.ReadFloat();
    for (int32_t& phase : b.Phase)
        phase = r.ReadI32();
    r.Skip(8);
    b.Variables = ReadControlVariableList(r);
    if (!std::isfinite(b.Ratio) || !(b.Ratio > 0))
        throw EStreamError("a frequency ratio of " + std::to_string(b.Ratio));
    if (b.PatternLength < 1)
        throw EStreamError("a pattern length of " + std::to_string(b.PatternLength) + " measures");
    for (float weight : b.Weight)
        if (!std::isfinite(weight))
            throw EStreamError("a component weight that is no number");
}

void TAlgoParms::LoadFromStream(unsigned char* buffer, int size)
{
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    if (r.ReadI32() != kLayout)
        return;
    TBlock b;
    ParseBlock(r, b);
    {
        std::lock_guard<std::mutex> guard(Lock);
        SettleValue();
        PatternLength = b.PatternLength;
        Ratio = b.Ratio;
        Weight = b.Weight;
        Phase = b.Phase;
    }
    ReplaceControlVariables(b.Variables);
}

}  // namespace kvfourier
