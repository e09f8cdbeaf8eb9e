// The attractor walk: see algoparms.h.
#include "algoparms.h"

#include <cmath>
#include <memory>

#include "abstrcompenv.h"
#include "algoparmsform.h"
#include "ifsattractor.h"
#include "quadattractor.h"

namespace kvattractorwalk {

const char* const kChannelNames[kChannelCount] = {"X", "Y", "dX", "dY", "1 - X", "1 - Y", "1 - dX", "1 - dY"};

namespace {

// Only kMQRD gets the quadratic attractor; every other type id gets the IFS one.
std::unique_ptr<TAttractor> attractorFor(int typeID)
{
    if (typeID == kMQRD)
        return std::make_unique<TQuadraticAttractor>();
    return std::make_unique<TIFSAttractor>();
}

// The step along one axis as a part of its span; an axis without a span (or
// a step the arithmetic cannot give) moves nothing.
double movement(double value, double previous, double range)
{
    // Example: value 0.6, previous 0.4 and range 0.8 give d = 0.25. A zero range makes the
    // quotient infinite or NaN, so the range test and isfinite both fall back to 0.
    const double d = (value - previous) / range;
    return range != 0 && std::isfinite(d) ? d : 0;
}

}  // namespace

TAlgoParms::TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags)
    : TKVAttractorAlgo(factory, parmTypeID, parmTypeFlags, attractorFor(parmTypeID))
{
}

TAlgoParms::~TAlgoParms() = default;

TAbstrParameters* TAlgoParms::Clone() const { return CloneAs<TAlgoParms>(); }

int TAlgoParms::GetAttractorKind() const { return ParmTypeID == kMQRD ? 1 : 0; }

QWidget* TAlgoParms::NewEditorForm() { return new TAlgoParmsForm(this, GetAttractorKind()); }

int TAlgoParms::Map(TAbstrCompEnvironment&, TVariableProperties& v)
{
    int code = 0;
    // A track that gave this variable no channel gets its start value, and the walk does not
    // advance.
    if (!FindChannel(v, code))
        return v.SetStart;
    std::lock_guard<std::recursive_mutex> guard(Lock);
    TAttractor& a = *Attractor;
    double result = 0;
    // Codes 1, 2, 5 and 6 are positions and 3, 4, 7 and 8 are movements, in the order of
    // kChannelNames. The "1 - " codes mirror the value: p becomes 1 - p, and d becomes -d.
    if (code == 1 || code == 2 || code == 5 || code == 6) {
        double p = code == 1 || code == 5 ? UnitPosition(a.X, a.XMin, a.XRange) : UnitPosition(a.Y, a.YMin, a.YRange);
        if (code >= 5)
            p = 1 - p;
        // Example: Low 0, High 100 and p 0.3 give 30; code 5 flips p to 0.7 and gives 70.
        result = std::trunc(v.Low + (double(v.High) - v.Low) * p);
    } else if (code >= 3 && code <= 8) {
        double d = code == 3 || code == 7 ? movement(a.X, a.PrevX, a.XRange) : movement(a.Y, a.PrevY, a.YRange);
        if (code >= 7)
            d = -d;
        // A positive step moves Value toward High by that share of the room left, and a negative
        // one moves it toward Low. Example: Value 50, High 100 and d 0.2 give 60; d -0.2 with Low
        // 0 gives 40.
        result = d > 0 ? std::trunc(v.Value + (double(v.High) - v.Value) * d)
                       : std::trunc(v.Value + (double(v.Value) - v.Low) * d);
    }
    int value = 0;
    // The result is clamped to Minimum and Maximum, and only an in-range value is rounded down to
    // the step. Example: 37 with Step 5 becomes 35.
    if (result > v.Maximum) {
        value = v.Maximum;
    } else if (result < v.Minimum) {
        value = v.Minimum;
    } else {
        value = int(result);
        if (v.Step > 1)
            value = value / v.Step * v.Step;
    }
    // The walk advances after the value is read, so this request sees the point from before the
    // step.
    if (AdvancePerRequest)
        AdvanceWalk();
    return value;
}

}  // namespace kvattractorwalk
