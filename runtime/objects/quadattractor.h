// A two-dimensional quadratic map with twelve coefficients.
#pragma once

#include "attractor.h"
#include "kvexport.h"

class KV_API TQuadraticAttractor : public TAttractor {
public:
    // A point beyond this (|x| + |y|) restarts from (0.01, 0.01).
    static constexpr double kRunawayBound = 1e9;

    // Searches random parameters for a usable attractor.
    TQuadraticAttractor();

    void SetParameters() override;
    ~TQuadraticAttractor() override;
    void SaveToStream(KVByteWriter& stream) const override;
    void LoadFromStream(KVByteReader& stream) override;
    void Edit(QWidget* owner) override;
    void Advance() override;

    double K[12] = {};
};
