// The quadratic attractor: see quadattractor.h.
#include "quadattractor.h"

#include <cmath>
#include <cstring>

#include "bytestream.h"

// The constructor runs Find, so a new attractor comes out of the parameter search.
TQuadraticAttractor::TQuadraticAttractor()
{
    Find();
}

TQuadraticAttractor::~TQuadraticAttractor() = default;

void TQuadraticAttractor::SetParameters()
{
    TAttractor::SetParameters();
    // Each coefficient is (draw − 120) / 100: a draw of 0 gives −1.20 and a draw of 120 gives 0.
    for (double& k : K)
        k = (KVRandom(240) - 120) * 0.01;
}

void TQuadraticAttractor::SaveToStream(KVByteWriter& stream) const
{
    SaveBaseBlock(stream);
    for (double k : K)
        stream.WriteDouble(k);
}

void TQuadraticAttractor::LoadFromStream(KVByteReader& stream)
{
    const TBaseBlock base = ReadBaseBlock(stream);
    // The base block and all twelve coefficients (96 bytes) are read into locals first, so the
    // object is changed only after every read has been made.
    double k[12];
    stream.Require(int(sizeof k));
    for (double& v : k)
        v = stream.ReadDouble();
    ApplyBaseBlock(base);
    std::memcpy(K, k, sizeof K);
}

void TQuadraticAttractor::Edit(QWidget*) {}

void TQuadraticAttractor::Advance()
{
    // A point that has run away (|x| + |y| over 1e9) starts again from (0.01, 0.01) before it is
    // iterated.
    if (std::fabs(X) + std::fabs(Y) > kRunawayBound)
        X = Y = 0.01;
    PrevX = X;
    PrevY = Y;
    // Both new coordinates come from the old X and Y; writing X before computing y would feed the
    // new x into the second polynomial.
    const double x = K[0] + K[1] * X + K[2] * X * X + K[3] * X * Y + K[4] * Y + K[5] * Y * Y;
    const double y = K[6] + K[7] * X + K[8] * X * X + K[9] * X * Y + K[10] * Y + K[11] * Y * Y;
    X = x;
    Y = y;
    KeepPointFinite();
    ++Iterations;
}
