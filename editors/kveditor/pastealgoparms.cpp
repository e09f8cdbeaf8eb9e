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
    return csActive;
}

// A grid below one tick counts as one, so no division by zero or a negative
// grid; the sums cannot overflow in 64 bits.
TPasteAlgoParms::TPlacement TPasteAlgoParms::Place(const TMEvent& event) const
{
    int64_t s = event.Time;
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
    const TMEventVector& events = Clipboard->Events;
    while (Cursor < events.size()) {
        const TMEvent* event = events[Cursor];
        if (!event) {
            ++Cursor;
            continue;
        }
        const TPlacement at = Place(*event);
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
