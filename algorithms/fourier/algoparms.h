// The Fourier mapper: a weighted sum of five sine components whose periods
// follow the composition's meter (the first spans a number of measures, each
// further one is shorter by a ratio, each may be shifted in phase) gives one
// value between -1 and 1 per step, which Map scales into each asking
// variable's range.
//
// The editor changes the fields on the main thread while a composition
// reads them: both hold the object's lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "kvvectoralgo.h"
#include "typeid.h"

class KVByteReader;

namespace kvfourier {

constexpr int kWav0 = kvTypeId("Wav0");
constexpr int kFourierFlags = 0xB0020;
constexpr int kComponents = 5;

extern const char* const kAboutText;

class TAlgoParms : public TKVVectorAlgo {
public:
    static constexpr int32_t kLayout = 402;

    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    void ShowEditor() override;
    // Takes the measure's length from the root of the tree.
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    // While active: the selected variables' controller, then the step's value.
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    // Reads version 402 only; a damaged block, or one whose ratio, pattern
    // length or weights cannot make periods, throws EStreamError and changes
    // nothing.
    void LoadFromStream(unsigned char* buffer, int size) override;

    int32_t GetPatternLength() const;
    void SetPatternLength(int32_t measures);
    float GetRatio() const;
    void SetRatio(float ratio);
    float GetWeight(int k) const;
    void SetWeight(int k, float weight);
    int32_t GetPhase(int k) const;
    void SetPhase(int k, int32_t percent);
    float GetValue() const;
    int32_t GetTicksPerMeasure() const;

private:
    struct TBlock;
    static void ParseBlock(KVByteReader& r, TBlock& b);
    // The weighted sum at `time` over the weights' sum, under the lock.
    float SumAt(int time) const;
    // Computes a step's pending value, under the lock.
    void SettleValue() const;
    // sin(remainder / period * the cycle), under the lock.
    double SineAt(int64_t remainder, int64_t period) const;

    static constexpr int kSineSlotBits = 12;
    static constexpr size_t kSineSlots = size_t(1) << kSineSlotBits;
    struct TSine {
        int64_t Period = 0;  // 0: empty (no period is 0 here)
        int64_t Remainder = 0;
        double Value = 0;
    };

    mutable std::mutex Lock;
    int32_t PatternLength = 4;
    std::array<int32_t, kComponents> Phase{};
    float Ratio = 1.5f;
    std::array<float, kComponents> Weight{1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    mutable float Value = 0;
    mutable int32_t ValueTime = 0;
    mutable bool ValuePending = false;
    mutable std::unique_ptr<std::array<TSine, kSineSlots>> Sines;  // made at the first sum
    int32_t TicksPerMeasure = 0;
};

}  // namespace kvfourier
