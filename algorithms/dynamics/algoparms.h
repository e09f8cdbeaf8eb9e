// Dynamics: volume envelopes. Over each envelope's span the "Volume" of the
// tracks composed after it follows a curve from a start to an end
// percentage: as a constraint the top of the variable's range comes down to
// the envelope's level, and, when nothing else controls "Volume" in the step,
// as its controller the track's start value is scaled by it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "kvvectoralgo.h"
#include "typeid.h"

namespace kvdynamics {

constexpr int kDyn0 = kvTypeId("Dyn0");
constexpr int kDynamicsFlags = 0x00130020;
constexpr int kLayout = 500;
constexpr int kOldestLayout = 400;

enum TCurve : int16_t { crLinear = 1, crExponential = 2, crLogarithmic = 3 };
enum TAdjustment : int16_t { atRelative = 0, atAbsolute = 1 };

struct TVolumeEnvelope : TMEvent {
    int16_t StartPercent = 0;
    int16_t EndPercent = 100;
    int16_t Curve = crLinear;
    int16_t AdjustmentType = atRelative;
};

// The envelope's level at a share p (0 to below 1) of its span, 1.0 = 100 %.
// The exponential and logarithmic curves are not rescaled to meet the end
// points; an unknown curve stays at the start level.
double kvEnvelopeLevel(const TVolumeEnvelope& envelope, double p);

class TAlgoParms : public TKVVectorAlgo {
public:
    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    void SetOwner(TAbstrMusicObject* owner) override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    using TKVVectorAlgo::FindTMEvent;
    void EditTMEvent(const TMEvent* event) const override;
    TMEIterator* GetTMEventEnumerator() const override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    float fMap(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;

    int GetVolumeVariable() const { return VolumeVariable; }
    double GetFactor() const { return Factor; }
    double GetProgress() const { return Progress; }
    int EnvelopeCount() const { return EventCount(); }
    TVolumeEnvelope* EnvelopeAt(int index) const { return static_cast<TVolumeEnvelope*>(EventAt(index)); }
    // The editor changes an envelope under this lock; the worker copies the
    // envelope of its step under it.
    std::recursive_mutex& DataLock() const { return Lock; }

private:
    void FreeEnvelopes();

    int VolumeVariable = -1;
    mutable double Progress = 0.0;
    double Factor = 1.0;
    // A copy of the envelope covering the step: an envelope deleted in the
    // editor during a run is never read again.
    std::optional<TVolumeEnvelope> CurrentEnvelope;
    mutable std::recursive_mutex Lock;
};

}  // namespace kvdynamics
