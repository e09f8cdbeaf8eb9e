// The IFS attractor: see ifsattractor.h.
#include "ifsattractor.h"

#include <cmath>
#include <cstring>
#include <string>

#include "bytestream.h"

TIFSAttractor::TIFSAttractor()
{
    Find();
}

TIFSAttractor::~TIFSAttractor() = default;

void TIFSAttractor::SetParameters()
{
    TAttractor::SetParameters();
    MapCount = KVRandom(3) + 2;
    for (int i = 0; i < MapCount; ++i)
        for (double* coefficient : {&A[i], &B[i], &C[i], &D[i], &E[i], &F[i]})
            *coefficient = (KVRandom(24) - 12) * 0.1;
    // Each map's chance is weighted by the size of its determinant, the factor by which it scales
    // area.
    CalcTransformProbs(1);
}

void TIFSAttractor::SaveToStream(KVByteWriter& stream) const
{
    SaveBaseBlock(stream);
    stream.WriteI32(MapCount);
    // The filler has always held the low half of A[0] as it lies in memory.
    uint32_t filler = 0;
    std::memcpy(&filler, &A[0], sizeof filler);
    stream.WriteU32(filler);
    // Seven doubles, 56 bytes, per map in the order A, B, C, D, E, F, P; LoadFromStream reads them
    // back in the same order.
    for (int i = 0; i < MapCount; ++i)
        for (double v : {A[i], B[i], C[i], D[i], E[i], F[i], P[i]})
            stream.WriteDouble(v);
}

void TIFSAttractor::LoadFromStream(KVByteReader& stream)
{
    const TBaseBlock base = ReadBaseBlock(stream);
    const int32_t count = stream.ReadI32();
    if (count < 0 || count > kMaxMaps)
        throw EStreamError("an IFS attractor holds 0 to 12 maps, this block " + std::to_string(count));
    stream.Skip(4);
    // The count was checked first, so at most kMaxMaps maps of 56 bytes each are required.
    stream.Require(56 * count);
    // Everything is read into this local table before ApplyBaseBlock, so a read that throws leaves
    // the attractor as it was.
    double maps[7][kMaxMaps] = {};
    for (int i = 0; i < count; ++i)
        for (auto& field : maps)
            field[i] = stream.ReadDouble();
    ApplyBaseBlock(base);
    MapCount = count;
    double* fields[7] = {A, B, C, D, E, F, P};
    // Whole rows are copied, so maps past count are zeroed.
    for (int f = 0; f < 7; ++f)
        std::memcpy(fields[f], maps[f], sizeof maps[f]);
}

void TIFSAttractor::Edit(QWidget*) {}

void TIFSAttractor::Advance()
{
    if (MapCount <= 0 || MapCount > kMaxMaps) {
        ++Iterations;
        return;
    }
    const double r = KVRandom();
    // The first map whose running total of P reaches r is chosen: with P = {0.5, 0.3, 0.2} and r =
    // 0.7 the totals 0.5 and 0.8 pick map 1. The last map is the default when the totals fall
    // short of r.
    int map = MapCount - 1;
    double sum = 0;
    for (int i = 0; i < MapCount; ++i) {
        sum += P[i];
        if (sum >= r) {
            map = i;
            break;
        }
    }
    PrevX = X;
    PrevY = Y;
    // Both new coordinates come from the old X and Y, hence the temporaries.
    const double x = A[map] * X + B[map] * Y + E[map];
    const double y = C[map] * X + D[map] * Y + F[map];
    X = x;
    Y = y;
    KeepPointFinite();
    ++Iterations;
}

void TIFSAttractor::CalcTransformProbs(int relative)
{
    if (relative)
        RelativeProb();
    else
        UniformProb();
}

void TIFSAttractor::RelativeProb()
{
    const int count = MapCount < kMaxMaps ? MapCount : kMaxMaps;
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += std::fabs(A[i] * D[i] - B[i] * C[i]);
    // When every map's determinant is zero, sum stays 0 and P is left as it was rather than
    // divided by zero.
    if (sum > 0)
        for (int i = 0; i < count; ++i)
            P[i] = std::fabs(A[i] * D[i] - B[i] * C[i]) / sum;
}

void TIFSAttractor::UniformProb()
{
    const int count = MapCount < kMaxMaps ? MapCount : kMaxMaps;
    if (count > 0)
        for (int i = 0; i < count; ++i)
            P[i] = 1.0 / count;
}
