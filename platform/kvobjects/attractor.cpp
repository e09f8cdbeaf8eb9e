// The attractor base: see attractor.h.
#include "attractor.h"

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

#include "bytestream.h"

namespace {

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// How many cells of a grid over the orbit's box the orbit's points visit: a
// fixed point or a short cycle visits a handful and walks as a drone; an
// orbit that spreads over its box visits many.
int visitedCells(const std::vector<std::pair<double, double>>& orbit, double xMin, double xMax, double yMin,
                 double yMax)
{
    // A kFindGrid by kFindGrid grid gives 32 × 32 = 1024 cells, of which Find asks for at least
    // kFindMinCells. The box must have spans above zero, which Find checks before each call.
    constexpr int n = TAttractor::kFindGrid;
    std::vector<bool> seen(size_t(n) * n, false);
    int count = 0;
    for (const auto& [x, y] : orbit) {
        // A point's cell is its share of the box times n. A point midway across gives 16, and a
        // point at xMax gives 32, which the clamp turns into 31. Points outside the box land in
        // the edge cells.
        const int cx = std::clamp(int((x - xMin) / (xMax - xMin) * n), 0, n - 1);
        const int cy = std::clamp(int((y - yMin) / (yMax - yMin) * n), 0, n - 1);
        const size_t cell = size_t(cy) * n + size_t(cx);
        if (!seen[cell]) {
            seen[cell] = true;
            ++count;
        }
    }
    return count;
}

}  // namespace

TAttractor::TAttractor()
{
    // The clock is mixed with the object's address, so two attractors made at the same moment
    // still seed differently.
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    KVRandomSeed(long(now) ^ long(reinterpret_cast<intptr_t>(this)));
}

TAttractor::~TAttractor() = default;

void TAttractor::SetParameters()
{
    // Only the iteration count is reset here. The coefficients a draw needs are the derived
    // classes' part.
    Iterations = 0;
}

long TAttractor::GetCodeID() const { return CodeID; }
void TAttractor::SetCodeID(long id) { CodeID = int32_t(id); }
void TAttractor::SaveToStream(KVByteWriter& stream) const { SaveBaseBlock(stream); }
// The whole block is read into a TBaseBlock before any field is applied. A read that throws
// partway therefore leaves the attractor as it was.
void TAttractor::LoadFromStream(KVByteReader& stream) { ApplyBaseBlock(ReadBaseBlock(stream)); }
void TAttractor::Edit(QWidget*) {}
QString TAttractor::GetName() const { return Name; }
void TAttractor::SetName(const QString& name) { Name = name; }

void TAttractor::SaveBaseBlock(KVByteWriter& stream) const
{
    // 4 bytes of id and twelve doubles make 100 bytes. The order must match ReadBaseBlock field
    // for field.
    stream.WriteI32(CodeID);
    for (double v : {X, Y, Z, XMin, XMax, YMin, YMax, ZMin, ZMax, XRange, YRange, ZRange})
        stream.WriteDouble(v);
}

TAttractor::TBaseBlock TAttractor::ReadBaseBlock(KVByteReader& stream)
{
    TBaseBlock b;
    b.CodeID = stream.ReadI32();
    for (double* v : {&b.X, &b.Y, &b.Z, &b.XMin, &b.XMax, &b.YMin, &b.YMax, &b.ZMin, &b.ZMax, &b.XRange,
                      &b.YRange, &b.ZRange})
        *v = stream.ReadDouble();
    return b;
}

void TAttractor::ApplyBaseBlock(const TBaseBlock& b)
{
    CodeID = b.CodeID;
    X = b.X;
    Y = b.Y;
    Z = b.Z;
    XMin = b.XMin;
    XMax = b.XMax;
    YMin = b.YMin;
    YMax = b.YMax;
    ZMin = b.ZMin;
    ZMax = b.ZMax;
    XRange = b.XRange;
    YRange = b.YRange;
    ZRange = b.ZRange;
    // New limits make a started preview walk meaningless, so the next Test begins it again from
    // the start point.
    PreviewStarted = false;
}

void TAttractor::KeepPointFinite()
{
    PointWasRestarted = !finite(X, Y);
    if (PointWasRestarted) {
        X = (XMax + XMin) * 0.5;
        Y = (YMax + YMin) * 0.5;
    }
}

bool TAttractor::TrialWalk(int steps, std::vector<std::pair<double, double>>& orbit)
{
    orbit.clear();
    // The flag is cleared first, so that only a restart during this walk fails it.
    PointWasRestarted = false;
    for (int step = 0; step < steps; ++step) {
        Advance();
        // For example, X = 7e5 and Y = −4e5 sum to 1.1e6 in absolute value, which is over
        // kFindBound, so the draw is dropped.
        if (PointWasRestarted || !finite(X, Y) || std::fabs(X) + std::fabs(Y) > kFindBound)
            return false;
        orbit.emplace_back(X, Y);
    }
    return true;
}

void TAttractor::Find()
{
    std::vector<std::pair<double, double>> orbit;
    for (int draw = 0; draw < kMaxFindDraws; ++draw) {
        SetParameters();
        // The trial starts from a fixed point rather than the start point, because the start point
        // is a fraction of limits that are not known yet.
        X = Y = 0.05;
        Z = 0;
        PrevX = X;
        PrevY = Y;
        // The settle walk's points are thrown away when the second walk clears the orbit. Only the
        // 1000 steps after it give the box.
        if (!TrialWalk(kFindSettleSteps, orbit) || !TrialWalk(kFindOrbitSteps, orbit))
            continue;
        double xMin = orbit.front().first, xMax = xMin, yMin = orbit.front().second, yMax = yMin;
        for (const auto& [x, y] : orbit) {
            xMin = std::fmin(xMin, x);
            xMax = std::fmax(xMax, x);
            yMin = std::fmin(yMin, y);
            yMax = std::fmax(yMax, y);
        }
        // A box with no width or height is refused before visitedCells, which divides by the
        // spans.
        if (!(xMax - xMin > 0 && yMax - yMin > 0) || visitedCells(orbit, xMin, xMax, yMin, yMax) < kFindMinCells)
            continue;
        XMin = xMin;
        XMax = xMax;
        YMin = yMin;
        YMax = yMax;
        XRange = xMax - xMin;
        YRange = yMax - yMin;
        // The Z limits are not measured from the orbit; they are set to 0..1.
        ZMin = 0;
        ZMax = 1;
        ZRange = 1;
        // The walk a run takes starts at the start point, which may lie
        // outside the attractor's basin: it too must stay near the orbit's
        // box and spread over it.
        Initialize();
        // The start point's walk may stray up to one span beyond each side of the box. For an x
        // box of 0..2 it may reach −2..4.
        const bool walks = TrialWalk(kFindOrbitSteps, orbit) &&
                           std::all_of(orbit.begin(), orbit.end(), [&](const std::pair<double, double>& p) {
                               return p.first >= xMin - XRange && p.first <= xMax + XRange &&
                                      p.second >= yMin - YRange && p.second <= yMax + YRange;
                           }) &&
                           visitedCells(orbit, xMin, xMax, yMin, yMax) >= kFindMinCells;
        // Whether the draw is kept or not, the point goes back to the start point. A kept draw
        // then walks from there, not from where the check ended.
        Initialize();
        if (walks)
            return;
    }
    // After kMaxFindDraws failures, the last draw's coefficients stay with limits 0..1.
    ResetLimits();
    Initialize();
}

void TAttractor::Advance()
{
    PrevX = X;
    PrevY = Y;
    ++Iterations;
}

void TAttractor::Initialize()
{
    Iterations = 0;
    // For example, StartPointX 0.5 with XMin −1 and XRange 4 gives X = −1 + 0.5 × 4 = 1.
    X = XMin + double(StartPointX) * XRange;
    Y = YMin + double(StartPointY) * YRange;
    Z = ZMin + double(StartPointZ) * ZRange;
    PrevX = X;
    PrevY = Y;
    PreviewStarted = false;
}

void TAttractor::ResetLimits()
{
    XMin = YMin = ZMin = 0;
    XMax = YMax = ZMax = 1;
    XRange = YRange = ZRange = 1;
}

// The random state travels with the point, so a preview walk neither consumes nor changes the real
// walk's random sequence.
TAttractor::TWalk TAttractor::SaveWalk() const { return {X, Y, Z, PrevX, PrevY, Iterations, RandomState}; }

void TAttractor::RestoreWalk(const TWalk& walk)
{
    X = walk.X;
    Y = walk.Y;
    Z = walk.Z;
    PrevX = walk.PrevX;
    PrevY = walk.PrevY;
    Iterations = walk.Iterations;
    RandomState = walk.Random;
}

void TAttractor::Test(QImage& image, QColor colour)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return;
    const TWalk walk = SaveWalk();
    if (PreviewStarted) {
        RestoreWalk(Preview);
    } else {
        Initialize();
        // Seeding with 1 makes the first preview of a given attractor draw the same points every
        // time.
        KVRandomSeed(1);
    }
    const QRgb pixel = colour.rgb();
    // A zero span is treated as 1, which avoids a division by zero.
    const double xSpan = XRange != 0 ? XRange : 1.0;
    const double ySpan = YRange != 0 ? YRange : 1.0;
    for (int i = 0; i < kTestPoints; ++i) {
        Advance();
        const double u = (X - XMin) / xSpan;
        const double v = (Y - YMin) / ySpan;
        // The negated test also skips NaN, because every comparison with NaN is false.
        if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1))
            continue;
        // u = 1 maps to the last column. YMin maps to row 0, the top of the image.
        image.setPixel(int(u * (image.width() - 1)), int(v * (image.height() - 1)), pixel);
    }
    Preview = SaveWalk();
    PreviewStarted = true;
    RestoreWalk(walk);
}

void TAttractor::KVRandomSeed(long seed)
{
    RandomState = uint64_t(int64_t(seed)) ^ 0x9E3779B97F4A7C15ull;
}

double TAttractor::KVRandom()
{
    // Unsigned arithmetic wraps modulo 2^64, so this step never overflows.
    RandomState = RandomState * 6364136223846793005ull + 1442695040888963407ull;
    // Shifting right by 11 keeps the top 53 bits. The divisor scales them into [0, 1).
    return double(RandomState >> 11) * (1.0 / 9007199254740992.0);
}

int TAttractor::KVRandom(int n)
{
    if (n < 0)
        n = 0;
    // Scaling by n + 1 and truncating gives each of 0..n an equal slice. With n = 3, a draw of 0.8
    // gives 3. Negative n yields 0 only.
    const int value = int(KVRandom() * (double(n) + 1.0));
    return value > n ? n : value;
}

void TAttractor::SetStartPoint(float x, float y, float z)
{
    StartPointX = x;
    StartPointY = y;
    StartPointZ = z;
}
