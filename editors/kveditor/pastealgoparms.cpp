#include "pastealgoparms.h"

#include <algorithm>
#include <limits>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "kvclamp.h"

namespace {

const char* const kVoiceCount = "Voice Count";

}  // namespace

TPasteAlgoParms::TPasteAlgoParms(TAbstrFactory* factory) : TKVAlgoParameters(factory, 0, 0) {}

TPasteAlgoParms::~TPasteAlgoParms() = default;

TAbstrParameters::CompState TPasteAlgoParms::PreCompose(TAbstrCompEnvironment& env, int start, int end)
{
    TKVAlgoParameters::PreCompose(env, start, end);
    TAbstrCompositionEngine* engine = d_factory ? d_factory->GetCompositionEngine() : nullptr;
    VoiceCountVariable = engine ? engine->RegisterVariable(QString::fromLatin1(kVoiceCount)) : 0;
    Cursor = 0;
    PasteStart = start;
    BuildSequence();
    return csActive;
}

// The retrograde mirrors the notes in the span they fill, from the first
// start to the last end: the last note comes first, at the first note's
// start, and the gaps between notes come back reversed.
void TPasteAlgoParms::BuildSequence()
{
    Sequence.clear();
    if (!Clipboard)
        return;
    for (const TMEvent* event : Clipboard->Events)
        if (event)
            Sequence.push_back({event, event->Time});
    if (!RetrogradeOn || Sequence.empty())
        return;
    int64_t first = Sequence.front().Time, last = first;
    for (const TSequenced& s : Sequence) {
        first = std::min(first, s.Time);
        last = std::max(last, s.Time + s.Event->Duration);
    }
    std::reverse(Sequence.begin(), Sequence.end());
    for (TSequenced& s : Sequence)
        s.Time = first + last - (s.Time + s.Event->Duration);
    std::stable_sort(Sequence.begin(), Sequence.end(),
                     [](const TSequenced& a, const TSequenced& b) { return a.Time < b.Time; });
}

// A grid below one tick counts as one, so no division by zero or a negative
// grid; the sums cannot overflow in 64 bits.
TPasteAlgoParms::TPlacement TPasteAlgoParms::Place(const TMEvent& event, int64_t time) const
{
    int64_t s = time;
    int64_t e = s + event.Duration;
    if (TimeScaleOn) {
        s = s * TimeScale / 100;
        e = e * TimeScale / 100;
    }
    const int64_t qStart = std::max<int64_t>(QuantStart, 1);
    const int64_t qDur = std::max<int64_t>(QuantDur, 1);
    const int64_t qs = s / qStart * qStart;
    int64_t length = (e - qs) / qDur * qDur;
    if (length == 0)
        length = qDur;
    return {int64_t(PasteStart) + qs + Slide, length};
}

TAbstrParameters::CompState TPasteAlgoParms::Compose(TAbstrCompEnvironment& env, int time)
{
    env.SetController(VoiceCountVariable, this);
    if (!Clipboard || !Target)
        return csActive;
    while (Cursor < Sequence.size()) {
        const TMEvent* event = Sequence[Cursor].Event;
        const TPlacement at = Place(*event, Sequence[Cursor].Time);
        if (at.Time > time) {
            // The next step comes at exactly the next placed time; one past
            // the last step of any run is never reached.
            if (at.Time <= std::numeric_limits<int32_t>::max())
                env.RequestTime(int32_t(at.Time));
            break;
        }
        // An event whose time a step has already passed lands at this step
        // instead of holding back every later one.
        ++Cursor;
        TMEvent* copy = Target->CopyTMEvent(event, TAbstrCompEnvironment::pmDefault);
        if (!copy)
            continue;
        copy->Time = time;
        copy->Duration = kvClampToInt32(at.Length);
        if (MirrorOn)
            Target->SetTMEPropertyValue(copy, QStringLiteral("Mirror"), MirrorAxis);
        if (InvertOn)
            Target->SetTMEPropertyValue(copy, QStringLiteral("Invert"), 0);
        if (TransposeOn)
            Target->SetTMEPropertyValue(copy, QStringLiteral("Transpose"), TransposeAmount);
        Target->InsertTMEvent(copy, Target);
    }
    return csActive;
}
