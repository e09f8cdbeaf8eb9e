// The IFS and quadratic attractors over the attractor base: probabilities,
// the choice of map, the runaway and non-finite restarts, the parameter
// search, the start of a walk, and their blocks written out by hand.
#include <gtest/gtest.h>

#include <set>

#include <QImage>
#include <cmath>
#include <cstring>

#include "bytestream.h"
#include "ifsattractor.h"
#include "quadattractor.h"

namespace {

// Both helpers copy the value's bytes in host order; every expected block below is built from
// them.
QByteArray le32(int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray le64(double v) { return QByteArray(reinterpret_cast<const char*>(&v), 8); }

// The 100 bytes of the base: code id, point, limits, spans.
QByteArray baseBytes(int32_t code, std::initializer_list<double> twelve)
{
    // Four bytes of code id plus twelve doubles of eight bytes each make the 100-byte base.
    QByteArray b = le32(code);
    for (double v : twelve)
        b += le64(v);
    return b;
}

// Distinct values in every field make a misplaced field visible in the bytes; the ranges 2, 4 and
// 1 equal Max - Min for each axis.
void setBase(TAttractor& a)
{
    a.CodeID = 7;
    a.X = 0.25;
    a.Y = -0.5;
    a.Z = 0;
    a.XMin = -1;
    a.XMax = 1;
    a.YMin = -2;
    a.YMax = 2;
    a.ZMin = 0;
    a.ZMax = 1;
    a.XRange = 2;
    a.YRange = 4;
    a.ZRange = 1;
}

QByteArray written(const TAttractor& a)
{
    KVByteWriter w;
    a.SaveToStream(w);
    return w.Data();
}

// The first number a generator seeded with `seed` gives.
double firstDraw(long seed)
{
    // The test takes the generator's first draw for a seed to be the same in every attractor, so a
    // quadratic probe predicts the draw an IFS attractor sees.
    TQuadraticAttractor probe;
    probe.KVRandomSeed(seed);
    return probe.KVRandom();
}

// Two maps that send every point to (1, 1) and (2, 2).
void twoConstantMaps(TIFSAttractor& a)
{
    a.MapCount = 2;
    for (int i = 0; i < 2; ++i) {
        a.A[i] = a.B[i] = a.C[i] = a.D[i] = 0;
        // With A to D zero, map i sends any point to (E, F) = (i + 1, i + 1), so X after one step
        // names the chosen map: 1 for the first, 2 for the second.
        a.E[i] = a.F[i] = i + 1;
    }
}

}  // namespace

TEST(Attractors, RelativeProbabilitiesFollowTheAreaFactors)
{
    TIFSAttractor a;
    a.MapCount = 3;
    // The determinants AD - BC are 0.5, -0.3 and 0; their absolute values sum to 0.8.
    const double maps[3][4] = {{0.5, 0, 0, 1}, {0, 0.3, 1, 0}, {0, 0, 0, 0}};  // det 0.5, -0.3, 0
    for (int i = 0; i < 3; ++i) {
        a.A[i] = maps[i][0];
        a.B[i] = maps[i][1];
        a.C[i] = maps[i][2];
        a.D[i] = maps[i][3];
    }
    // With 1, the weights follow the absolute determinants: 0.5 / 0.8 = 0.625, 0.3 / 0.8 = 0.375
    // and 0 / 0.8 = 0.
    a.CalcTransformProbs(1);
    EXPECT_DOUBLE_EQ(a.P[0], 0.625);
    EXPECT_DOUBLE_EQ(a.P[1], 0.375);
    EXPECT_DOUBLE_EQ(a.P[2], 0);

    for (int i = 0; i < 3; ++i)
        a.A[i] = a.B[i] = a.C[i] = a.D[i] = 0;
    // The absolute determinants sum to zero here; the weights must be left as they were.
    a.RelativeProb();  // all determinants 0: the probabilities stay
    EXPECT_DOUBLE_EQ(a.P[0], 0.625);
    // With 0, every map gets the same weight, 1/3 each of three.
    a.CalcTransformProbs(0);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(a.P[i], 1.0 / 3);
}

TEST(Attractors, TheMapIsTheFirstWhoseRunningSumReachesTheDraw)
{
    // A seed whose first draw is r; the first map's weight is set to exactly
    // r, then just below it.
    const long seed = 12345;
    const double r = firstDraw(seed);
    struct Case {
        const char* name;
        double p0;
        double expected;
    };
    const Case cases[] = {
        {"running sum equal to r", r, 1},
        {"running sum just below r", std::nextafter(r, 0.0), 2},
        {"weights that never reach r", 0, 2},
    };
    // A first weight equal to r reaches the draw at the first map, giving X = 1; one step below r
    // it falls short and the second map is taken, giving X = 2; with both weights 0 nothing
    // reaches r and the last map is taken.
    for (const Case& c : cases) {
        TIFSAttractor a;
        twoConstantMaps(a);
        a.P[0] = c.p0;
        a.P[1] = c.p0 == 0 ? 0 : 1 - c.p0;
        a.X = a.Y = 0.5;
        a.KVRandomSeed(seed);
        a.Advance();
        EXPECT_EQ(a.X, c.expected) << c.name;
        // PrevX keeps the point from before the step, whichever map was chosen.
        EXPECT_EQ(a.PrevX, 0.5) << c.name;
    }
    // The Part's pair: weights 0.2 and 0.8 with draws of 0.2 and 0.9.
    for (const auto& [draw, map] : {std::pair<double, double>{0.2, 1}, {0.9, 2}}) {
        long s = 0;
        // Seeds are tried from 0 until the first draw is within 0.01 of the target; for 0.2 the
        // draw must also be at most 0.2 so that the weight 0.2 reaches it and map 1 is chosen,
        // while a draw near 0.9 passes 0.2 and is reached only by the running sum 1.0 of map 2.
        while (!(std::fabs(firstDraw(s) - draw) < 0.01 && (draw > 0.5 || firstDraw(s) <= 0.2)))
            ++s;
        TIFSAttractor a;
        twoConstantMaps(a);
        a.P[0] = 0.2;
        a.P[1] = 0.8;
        a.KVRandomSeed(s);
        a.Advance();
        EXPECT_EQ(a.X, map) << "r " << draw;
    }
}

TEST(Attractors, ARunawayQuadraticPointRestartsBeforeTheStep)
{
    TQuadraticAttractor a;
    std::fill(std::begin(a.K), std::end(a.K), 0.0);
    // An X of 2e9 counts as runaway: the point is reset to (0.01, 0.01) before the step, so PrevX
    // and PrevY show the reset and the step is still counted.
    a.X = 2e9;
    a.Y = 0;
    const int before = a.Iterations;
    a.Advance();
    EXPECT_EQ(a.PrevX, 0.01);
    EXPECT_EQ(a.PrevY, 0.01);
    EXPECT_EQ(a.Iterations, before + 1);
}

TEST(Attractors, ANonFinitePointGoesToTheMiddleOfTheLimits)
{
    TIFSAttractor ifs;
    setBase(ifs);
    ifs.MapCount = 1;
    // A[0] * X = 1e308 * 1e308 overflows to infinity, so the point goes to the middle of the
    // limits: (-1 + 1) / 2 = 0 for X and (-2 + 2) / 2 = 0 for Y.
    ifs.A[0] = 1e308;
    ifs.B[0] = ifs.C[0] = ifs.D[0] = ifs.E[0] = ifs.F[0] = 0;
    ifs.P[0] = 1;
    ifs.X = 1e308;
    ifs.Advance();
    EXPECT_EQ(ifs.X, 0);
    EXPECT_EQ(ifs.Y, 0);

    TQuadraticAttractor quad;
    setBase(quad);
    // Shifting Y's limits to 1..3 puts their middle at 2, which a reset to zero could not pass
    // for; the NaN in K[0] makes the step non-finite.
    quad.YMin = 1;
    quad.YMax = 3;
    std::fill(std::begin(quad.K), std::end(quad.K), 0.0);
    quad.K[0] = std::nan("");
    quad.Advance();
    EXPECT_EQ(quad.X, 0);
    EXPECT_EQ(quad.Y, 2);
}

TEST(Attractors, FindTakesTheLimitsOfABoundedOrbit)
{
    for (long seed : {1L, 2L, 99L}) {
        TQuadraticAttractor quad;
        quad.KVRandomSeed(seed);
        quad.Find();
        TIFSAttractor ifs;
        ifs.KVRandomSeed(seed);
        ifs.Find();
        for (TAttractor* a : {static_cast<TAttractor*>(&quad), static_cast<TAttractor*>(&ifs)}) {
            EXPECT_GT(a->XRange, 0) << seed;
            EXPECT_GT(a->YRange, 0) << seed;
            EXPECT_TRUE(std::isfinite(a->XMin) && std::isfinite(a->XMax)) << seed;
            EXPECT_DOUBLE_EQ(a->XMax - a->XMin, a->XRange) << seed;
            // The walk stays near the limits it was given.
            for (int i = 0; i < 2000; ++i) {
                a->Advance();
                ASSERT_TRUE(std::isfinite(a->X) && std::isfinite(a->Y)) << seed;
                // The bound is loose, ten ranges plus one from XMin; it catches a walk that runs
                // off, not one that leaves its box slightly.
                ASSERT_LT(std::fabs(a->X - a->XMin), 10 * a->XRange + 1) << seed;
            }
        }
    }
}

namespace {

// Every draw runs away.
class RunawayAttractor : public TIFSAttractor {
public:
    int Draws = 0;
    // Every draw is the map x to 2x + 1 on both axes, which doubles a point's distance from the
    // fixed point -1 on each step, so no draw yields a bounded orbit and Draws counts how many
    // Find tries.
    void SetParameters() override
    {
        ++Draws;
        MapCount = 1;
        A[0] = D[0] = 2;
        B[0] = C[0] = 0;
        E[0] = F[0] = 1;
        P[0] = 1;
    }
};

}  // namespace

TEST(Attractors, FindGivesUpAfterABoundedNumberOfDraws)
{
    RunawayAttractor a;
    a.Draws = 0;
    a.Find();
    // After kMaxFindDraws failed draws Find stops and falls back to limits starting at 0 with
    // ranges of 1.
    EXPECT_EQ(a.Draws, TAttractor::kMaxFindDraws);
    EXPECT_EQ(a.XMin, 0);
    EXPECT_EQ(a.XRange, 1);
    EXPECT_EQ(a.YRange, 1);
}

namespace {

// The first draws give a cycle of two points (each coordinate flips its
// sign), which a walk would play as two notes over and over; later draws
// are the quadratic attractor's own.
class CyclingFirstAttractor : public TQuadraticAttractor {
public:
    int Draws = 0;
    int Cycling = 3;
    void SetParameters() override
    {
        // The first Cycling draws, three by default, give the cycling parameters; later draws come
        // from the quadratic attractor itself.
        if (++Draws > Cycling)
            return TQuadraticAttractor::SetParameters();
        TAttractor::SetParameters();
        std::fill(std::begin(K), std::end(K), 0.0);
        K[1] = -1;
        K[10] = -1;
    }
};

// Cells of a 32 x 32 grid over the limits that 1000 steps of the walk visit.
int cellsVisited(TAttractor& a)
{
    std::set<std::pair<int, int>> cells;
    // Initialize restarts the walk, so the count covers a fresh run of 1000 steps.
    a.Initialize();
    for (int i = 0; i < 1000; ++i) {
        a.Advance();
        // Each step is truncated to a cell of 32 per axis: with XMin -1 and XRange 2, X = 0 lands
        // in column (0 + 1) / 2 * 32 = 16; points outside the limits give cells outside 0..31 and
        // still count.
        cells.insert({int((a.X - a.XMin) / a.XRange * 32), int((a.Y - a.YMin) / a.YRange * 32)});
    }
    return int(cells.size());
}

}  // namespace

// A usable attractor spreads: a draw whose orbit is a short cycle is drawn
// again, and what Find keeps walks over many places of its box, whatever
// the seed.
TEST(Attractors, FindKeepsOnlyAnOrbitThatSpreads)
{
    CyclingFirstAttractor cycling;
    cycling.Draws = 0;
    cycling.KVRandomSeed(5);
    cycling.Find();
    // More draws than Cycling shows that Find rejected every cycling draw and kept a later one.
    EXPECT_GT(cycling.Draws, cycling.Cycling);
    // Fifty of the 1024 cells is the spread a kept orbit must reach, here and for each of the
    // twelve seeds below.
    EXPECT_GE(cellsVisited(cycling), 50);

    for (long seed = 1; seed <= 12; ++seed) {
        TQuadraticAttractor quad;
        quad.KVRandomSeed(seed);
        quad.Find();
        EXPECT_GE(cellsVisited(quad), 50) << "quadratic, seed " << seed;
        TIFSAttractor ifs;
        ifs.KVRandomSeed(seed);
        ifs.Find();
        EXPECT_GE(cellsVisited(ifs), 50) << "IFS, seed " << seed;
    }
}

TEST(Attractors, InitializeStartsTheWalkAtTheStartPointWithinTheLimits)
{
    TQuadraticAttractor a;
    setBase(a);
    a.Iterations = 40;
    // The start point is given as fractions of each range, so X = -1 + 0.25 * 2 = -0.5 and Y = -2
    // + 0.75 * 4 = 1, while the limits stay as set.
    a.SetStartPoint(0.25f, 0.75f, 0.5f);
    a.Initialize();
    EXPECT_EQ(a.Iterations, 0);
    EXPECT_DOUBLE_EQ(a.X, -1 + 0.25 * 2);
    EXPECT_DOUBLE_EQ(a.Y, -2 + 0.75 * 4);
    EXPECT_EQ(a.XMin, -1);
    EXPECT_EQ(a.YRange, 4);
}

TEST(Attractors, TheSameSeedWalksTheSameWay)
{
    TIFSAttractor a;
    TIFSAttractor b;
    KVByteWriter w;
    a.SaveToStream(w);
    KVByteReader r(w.Data());
    // b is loaded from a's saved block, so both walk the same parameters; both are seeded after
    // Initialize so their generators start equal.
    b.LoadFromStream(r);
    a.Initialize();
    b.Initialize();
    a.KVRandomSeed(77);
    b.KVRandomSeed(77);
    for (int i = 0; i < 100; ++i) {
        a.Advance();
        b.Advance();
        ASSERT_EQ(a.X, b.X);
        ASSERT_EQ(a.Y, b.Y);
    }
}

TEST(Attractors, BlocksAsWrittenOutByHand)
{
    TIFSAttractor ifs;
    setBase(ifs);
    ifs.MapCount = 3;
    for (int i = 0; i < 3; ++i) {
        ifs.A[i] = 0.5 + i;
        ifs.B[i] = 0.1 * i;
        ifs.C[i] = -0.2;
        ifs.D[i] = 0.3;
        ifs.E[i] = i;
        ifs.F[i] = -i;
        ifs.P[i] = 0.25 * (i + 1);
    }
    // The order of the twelve doubles: X, Y, Z, then XMin, XMax, YMin, YMax, ZMin, ZMax, then the
    // three ranges.
    const std::initializer_list<double> base = {0.25, -0.5, 0, -1, 1, -2, 2, 0, 1, 2, 4, 1};
    // After the base come the map count as four bytes and four filler bytes, taken here as the
    // first four bytes of le64(0.5), then seven doubles per map.
    QByteArray expected = baseBytes(7, base) + le32(3) + le64(0.5).left(4);
    for (int i = 0; i < 3; ++i)
        for (double v : {0.5 + i, 0.1 * i, -0.2, 0.3, double(i), double(-i), 0.25 * (i + 1)})
            expected += le64(v);
    // 100 + 4 + 4 + 3 * 7 * 8 = 276 bytes.
    ASSERT_EQ(expected.size(), 276);
    EXPECT_EQ(written(ifs), expected);

    TQuadraticAttractor quad;
    setBase(quad);
    for (int j = 0; j < 12; ++j)
        quad.K[j] = (j - 6) * 0.01;
    QByteArray quadExpected = baseBytes(7, base);
    for (int j = 0; j < 12; ++j)
        quadExpected += le64((j - 6) * 0.01);
    // The quadratic block is the base plus twelve doubles: 100 + 96 = 196.
    ASSERT_EQ(quadExpected.size(), 196);
    EXPECT_EQ(written(quad), quadExpected);

    // Read back into attractors of other parameters.
    TIFSAttractor ifsCopy;
    // The copies start from default parameters, so writing back the same bytes shows that every
    // field was read.
    KVByteReader r1(expected);
    ifsCopy.LoadFromStream(r1);
    EXPECT_EQ(written(ifsCopy), expected);
    EXPECT_EQ(ifsCopy.CodeID, 7);
    EXPECT_EQ(ifsCopy.MapCount, 3);
    TQuadraticAttractor quadCopy;
    KVByteReader r2(quadExpected);
    quadCopy.LoadFromStream(r2);
    EXPECT_EQ(written(quadCopy), quadExpected);
}

TEST(Attractors, DamagedBlocksAreRefusedAndChangeNothing)
{
    TIFSAttractor source;
    setBase(source);
    source.MapCount = 2;
    const QByteArray good = written(source);
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray thirteen = good;
    // Offset 100 is the map count, just past the base; 13 and -1 are written over it.
    std::memcpy(thirteen.data() + 100, "\x0d\0\0\0", 4);
    QByteArray negative = good;
    std::memcpy(negative.data() + 100, "\xff\xff\xff\xff", 4);
    // Two maps give 220 bytes; 60 cuts inside the base, 104 ends before the filler, and dropping
    // 56 bytes removes one map's seven doubles.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"inside the base", good.left(60)},
        {"without the filler", good.left(104)},
        {"one map short", good.left(good.size() - 56)},
        {"13 maps", thirteen},
        {"a negative count", negative},
    };
    for (const Case& c : cases) {
        TIFSAttractor a;
        const QByteArray before = written(a);
        KVByteReader r(c.bytes);
        EXPECT_THROW(a.LoadFromStream(r), EStreamError) << c.name;
        // A refused block must leave the attractor exactly as before, compared by what it writes.
        EXPECT_EQ(written(a), before) << c.name;
    }
    TQuadraticAttractor quad;
    const QByteArray before = written(quad);
    // Six bytes short of 196, the cut falls inside the last coefficient.
    const QByteArray shortQuad = before.left(190);
    KVByteReader r(shortQuad);
    EXPECT_THROW(quad.LoadFromStream(r), EStreamError);
    EXPECT_EQ(written(quad), before);
}

TEST(Attractors, TestDrawsPointsAndLeavesTheWalkAlone)
{
    TIFSAttractor a;
    a.Initialize();
    const double x = a.X, y = a.Y;
    // Format_RGB32 pixels read back with full alpha, so they compare equal to qRgb of the drawing
    // colour.
    QImage image(100, 80, QImage::Format_RGB32);
    image.fill(Qt::white);
    a.Test(image, QColor(0xFF, 0x80, 0x80));
    int drawn = 0;
    for (int row = 0; row < image.height(); ++row)
        for (int col = 0; col < image.width(); ++col)
            drawn += image.pixel(col, row) == qRgb(0xFF, 0x80, 0x80);
    EXPECT_GT(drawn, 10);
    // After Test the walk's point and its step count are unchanged.
    EXPECT_EQ(a.X, x);
    EXPECT_EQ(a.Y, y);
    EXPECT_EQ(a.Iterations, 0);
}
