// An iterated function system of two to five affine maps, one chosen at
// random by weight at every step.
#pragma once

#include <cstdint>

#include "attractor.h"
#include "kvexport.h"

class KV_API TIFSAttractor : public TAttractor {
public:
    static constexpr int kMaxMaps = 12;

    // Searches random parameters for a usable attractor.
    TIFSAttractor();

    void SetParameters() override;
    ~TIFSAttractor() override;
    void SaveToStream(KVByteWriter& stream) const override;
    // MapCount outside 0..12 or a block shorter than its maps: EStreamError,
    // the attractor unchanged.
    void LoadFromStream(KVByteReader& stream) override;
    void Edit(QWidget* owner) override;
    void Advance() override;

    // Probabilities by the maps' area factors (relative != 0) or all alike.
    void CalcTransformProbs(int relative);
    void RelativeProb();
    void UniformProb();

    int32_t MapCount = 0;
    double A[kMaxMaps] = {}, B[kMaxMaps] = {}, C[kMaxMaps] = {}, D[kMaxMaps] = {};
    double E[kMaxMaps] = {}, F[kMaxMaps] = {}, P[kMaxMaps] = {};
};
