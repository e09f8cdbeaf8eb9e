// The hierarchical meter: see metricparms.h.
#include "metricparms.h"

#include <QByteArray>
#include <algorithm>
#include <limits>
#include <memory>

#include "abstrcompenv.h"
#include "abstrmusicobject.h"
#include "bytestream.h"
#include "kvblocktext.h"
#include "kvkindpicture.h"
#include "kvmessages.h"
#include "metricform.h"

namespace kvmetric {

// Holds the hierarchical meter: its timed structures, their stream layout, the pattern record used
// by the composition database, and the per-step weight given to the composer. spansOf underlies
// CycleLength, PatternValue and BuildPattern. BuildPattern must run before IsSound, because
// IsSound reads MaxWeight. Loading reads and checks every structure into a TBlock before it takes
// the section lock and replaces the events. Compose reads the covering structure under that lock
// and only calls the environment after the lock is released.
const char* const kAboutText = "Metric Structure v3.0";

namespace {

constexpr TDataDisplayInfo kMeterDisplayInfo{0x9F9FFF, 0x9DFFFF, 0, 0};

// The spans of the levels (units of the level below making one of its
// units, multiplied up), saturated past 32 bits.
std::vector<int64_t> spansOf(const std::vector<TMetricLevel>& levels)
{
    std::vector<int64_t> spans;
    // Example: sizes {2,3,4} give spans {2,6,24}. A size below 1 counts as 1, and the cap at 2^32
    // stops the running product from overflowing; IsSound then rejects any cycle past INT32_MAX.
    int64_t span = 1;
    for (const TMetricLevel& l : levels) {
        span = std::min<int64_t>(span * std::max<int32_t>(l.Size, 1), int64_t(1) << 32);
        spans.push_back(span);
    }
    return spans;
}

std::vector<TMetricLevel> readLevels(KVByteReader& r)
{
    // Each level takes two 32-bit words, Size then Weight, in the same order WritePatternRecord
    // and SaveToStream write them.
    const int32_t count = r.ReadCount(8);
    std::vector<TMetricLevel> levels(static_cast<size_t>(count));
    for (TMetricLevel& l : levels) {
        l.Size = r.ReadI32();
        l.Weight = r.ReadI32();
    }
    return levels;
}

// Throws for a meter that cannot be composed with (see IsSound).
void requireSound(TMetricStructure& s)
{
    // MaxWeight must be rebuilt before the check, since IsSound rejects a MaxWeight of 0.
    s.BuildPattern();
    if (!s.IsSound())
        throw EStreamError("an unsound metric structure");
}

// A whole stream is read into this block first, so a throw partway through frees the structures
// read so far and leaves the parameters as they were.
struct TBlock {
    bool HasLoop = false;
    int16_t LoopOn = 0;
    int16_t LoopCount = 0;
    std::vector<std::unique_ptr<TMetricStructure>> Structures;
};

TBlock readBlock(KVByteReader& r, int32_t version)
{
    TBlock b;
    // Only layout kLayout carries the two loop words, cut to 16 bits; for any other version
    // HasLoop stays false and LoadFromStream keeps the current loop settings.
    if (version == kLayout) {
        b.HasLoop = true;
        b.LoopOn = int16_t(r.ReadI32() & 0xFFFF);
        b.LoopCount = int16_t(r.ReadI32() & 0xFFFF);
    }
    const int32_t count = r.ReadCount(24);
    for (int32_t i = 0; i < count; ++i) {
        auto s = std::make_unique<TMetricStructure>();
        s->Name = kvReadBlockText(r);
        s->Time = r.ReadI32();
        s->Duration = r.ReadI32();
        s->BaseUnit = r.ReadI32();
        s->Color = r.ReadI32();
        s->Levels = readLevels(r);
        // One unsound structure throws EStreamError and so rejects the whole block.
        requireSound(*s);
        b.Structures.push_back(std::move(s));
    }
    return b;
}

}  // namespace

int64_t TMetricStructure::CycleLength() const
{
    const std::vector<int64_t> spans = spansOf(Levels);
    // With no levels the cycle is a single unit.
    return spans.empty() ? 1 : spans.back();
}

int64_t TMetricStructure::PatternLength() const
{
    const int64_t n = CycleLength();
    return n >= 2 ? n : 0;
}

int32_t TMetricStructure::PatternValue(int64_t index) const
{
    // The spans are nested, so the levels dividing a unit are those up to
    // the last one that divides it.
    const std::vector<int64_t> spans = spansOf(Levels);
    int64_t total = 0;
    bool counting = false;
    // Runs from the top level down; once a span divides index, every lower span does too. Example:
    // spans {2,6}, index 4: 6 does not divide it and 2 does, so the total is Weight of level 0
    // alone.
    for (size_t i = spans.size(); i-- > 0;) {
        counting = counting || index % spans[i] == 0;
        if (counting)
            total += Levels[i].Weight;
    }
    return int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
}

void TMetricStructure::BuildPattern()
{
    // A unit's total is the sum of the levels up to the last that divides
    // it: unit 0 has them all, unit span(j) those up to j when the next level
    // groups more than one, and unit 1 none when level 0 groups several.
    const std::vector<int64_t> spans = spansOf(Levels);
    const int64_t n = spans.empty() ? 1 : spans.back();
    // Example: sizes {2,3}, weights {1,2}: unit 0 gives 3, unit 1 gives 0, unit 2 gives 1, so
    // MaxWeight is 3. With both weights -1 the best is 0, and IsSound then rejects the meter.
    int64_t best = PatternValue(0);
    if (n >= 2) {
        int64_t prefix = 0;
        if (spans.front() > 1)
            best = std::max<int64_t>(best, 0);
        for (size_t j = 0; j + 1 < spans.size(); ++j) {
            prefix += Levels[j].Weight;
            if (spans[j + 1] > spans[j])
                best = std::max(best, prefix);
        }
    }
    MaxWeight = int32_t(std::clamp<int64_t>(best, INT32_MIN, INT32_MAX));
}

bool TMetricStructure::IsSound() const
{
    // A MaxWeight of 0 would make Compose divide by zero, so such a meter is refused here.
    if (BaseUnit <= 0 || Levels.empty() || MaxWeight == 0)
        return false;
    for (const TMetricLevel& l : Levels)
        if (l.Size < 1)
            return false;
    return CycleLength() <= std::numeric_limits<int32_t>::max();
}

void WritePatternRecord(KVByteWriter& w, const TMetricStructure& s)
{
    // Holds no name, time or duration; ReadPatternRecord reads exactly these fields back in this
    // order.
    w.WriteI32(s.BaseUnit);
    w.WriteI32(s.Color);
    w.WriteI32(int32_t(s.Levels.size()));
    for (const TMetricLevel& l : s.Levels) {
        w.WriteI32(l.Size);
        w.WriteI32(l.Weight);
    }
}

bool ReadPatternRecord(const QByteArray& record, TMetricStructure& s)
{
    // Reading into a temporary leaves s untouched when the record is short or unsound; its name,
    // time and duration are always kept.
    TMetricStructure read;
    try {
        KVByteReader r(record.constData(), int(record.size()));
        read.BaseUnit = r.ReadI32();
        read.Color = r.ReadI32();
        read.Levels = readLevels(r);
        requireSound(read);
    } catch (const EStreamError&) {
        return false;
    }
    s.BaseUnit = read.BaseUnit;
    s.Color = read.Color;
    s.Levels = read.Levels;
    // Recomputes s's own MaxWeight, because that field is not copied across from the temporary.
    s.BuildPattern();
    return true;
}

void (*TMetricParms::ShowStructureEditor)(const TMetricParms&, TMetricStructure&) =
    [](const TMetricParms& parms, TMetricStructure& structure) {
        // The form needs non-const parameters, since it edits the structure under their lock.
        TMetricsForm form(const_cast<TMetricParms&>(parms), structure);
        kvExecModal(&form);
    };

TMetricParms::TMetricParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVSectionParms(factory, parmTypeID, parmTypeFlags)
{
    Bitmap = kvKindPicture(QStringLiteral(":/KVMetric/IMAGE0"));
    PackTrim = TKVTrimBefore::ToLastClear;
}

TAbstrParameters* TMetricParms::Clone() const { return kvCloneThroughBlock(*this); }

void TMetricParms::SetOwner(TAbstrMusicObject* owner)
{
    // Every new owner is given the meter's display colours.
    TKVParameters::SetOwner(owner);
    if (owner)
        owner->SetDisplayInfo(kMeterDisplayInfo);
}

TAbstrParameters::CompState TMetricParms::Compose(TAbstrCompEnvironment& env, int time)
{
    int32_t step = 0;
    bool weighted = false;
    float weight = 0;
    {
        auto lock = LockSections();
        // Cleared before FindTMEvent so that the offset read below belongs to this lookup only.
        FoundOffset = 0;
        const auto* s = static_cast<const TMetricStructure*>(FindTMEvent(time, true));
        if (CompositionState != csActive || !s || s->BaseUnit <= 0)
            return CompositionState;
        step = s->BaseUnit;
        // Example: sizes {2,3} make n = 6; with BaseUnit 120 the cycle is 720 ticks, so offset 500
        // is unit 4 and its weight is PatternValue(4) / MaxWeight. A one-unit cycle sets only the
        // step.
        if (const int64_t n = s->PatternLength(); n >= 1 && s->MaxWeight != 0) {
            const int64_t index = (int64_t(FoundOffset) % (n * s->BaseUnit)) / s->BaseUnit;
            weighted = true;
            weight = float(s->PatternValue(index)) / float(s->MaxWeight);
        }
    }
    // The values were copied out under the lock, so the environment is called without holding it.
    env.SetTimeStep(step);
    if (weighted)
        env.SetMetricWeight(weight);
    return CompositionState;
}

TMEvent* TMetricParms::NewTMEvent(int time, int duration) const
{
    auto structure = std::make_unique<TMetricStructure>();
    structure->Time = time;
    structure->Duration = duration;
    // The editor fills in the structure before it is inserted; if the editor throws, the
    // unique_ptr frees it.
    ShowStructureEditor(*this, *structure);
    return InsertSection(structure.release());
}

void TMetricParms::EditSection(TMetricStructure& structure) const
{
    ShowStructureEditor(*this, structure);
}

int TMetricParms::GetTMEPropertyInfo(TMEPropertySpecs&, QString& name, int index) const
{
    return kvEventPropertyName(name, index);
}

int TMetricParms::SaveToStream(unsigned char** buffer, int) const
{
    auto lock = LockSections();
    KVByteWriter w;
    // Same layout that readBlock reads for version kLayout.
    w.WriteI32(kLayout);
    w.WriteI32(LoopOn);
    w.WriteI32(LoopCount);
    w.WriteI32(int32_t(Events.size()));
    for (const TMEvent* e : Events) {
        const auto* s = static_cast<const TMetricStructure*>(e);
        kvWriteBlockText(w, s->Name);
        w.WriteI32(s->Time);
        w.WriteI32(s->Duration);
        w.WriteI32(s->BaseUnit);
        w.WriteI32(s->Color);
        w.WriteI32(int32_t(s->Levels.size()));
        for (const TMetricLevel& l : s->Levels) {
            w.WriteI32(l.Size);
            w.WriteI32(l.Weight);
        }
    }
    // A null buffer only measures: the size is still returned.
    if (buffer)
        *buffer = w.TakeArray();
    return w.Size();
}

void TMetricParms::LoadFromStream(unsigned char* buffer, int size)
{
    // A null buffer is read as empty, so it loads nothing.
    KVByteReader r(reinterpret_cast<const char*>(buffer), buffer ? size : 0);
    if (r.Remaining() < 4)
        return;
    const int32_t version = r.ReadI32();
    // A version below the oldest layout is ignored; the events stay as they were.
    if (version < kOldestLayout)
        return;
    TBlock b = readBlock(r, version);
    auto lock = LockSections();
    if (b.HasLoop) {
        LoopOn = b.LoopOn;
        LoopCount = b.LoopCount;
    }
    // Reached only after the whole block has read without error, so old events are freed only when
    // replacements exist.
    FreeEvents();
    for (auto& s : b.Structures)
        Events.push_back(s.release());
}

}  // namespace kvmetric
