// The attractor walk: position and movement channels, Map's limits, the
// walk's steps, and its block without picture path and marker.
#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>

#include "algoparms.h"
#include "attractorworld.h"
#include "fakecompenv.h"
#include "ifsattractor.h"
#include "kvtestpaths.h"

using namespace kvattractorwalk;

namespace {

// An IFS attractor's block without maps: code id -1, the point at 0, limits
// 0..1, spans 1, the map count and the filler 0.
QByteArray ifsBlockWithoutMaps()
{
    QByteArray block = i32(-1);
    for (double v : {0., 0., 0., 0., 1., 0., 1., 0., 1., 1., 1., 1.})
        block += f64(v);
    // A map count of 0 means no map records follow, so the block ends with the filler word.
    return block + i32(0) + i32(0);
}

// Every test starts with one track holding only Pitch and an IFS walk placed after it, with X and
// Y limits of 0..1, so a position of 0.5 lies halfway between Low and High.
class AttractorWalk : public AttractorWorld {
protected:
    void SetUp() override
    {
        AttractorWorld::SetUp();
        Track = &AddTrack({QStringLiteral("Pitch")});
        Algo = std::make_unique<TAlgoParms>(&Factory, kMIFS, kAttractorWalkFlags);
        Place(*Algo);
        // With advance per request off, Map answers from the attractor's current point without
        // stepping it, so the cases can set X, Y and their previous values directly.
        Algo->SetAdvancePerRequest(false);
        TAttractor& a = *Algo->GetAttractor();
        a.XMin = 0;
        a.XRange = 1;
        a.YMin = 0;
        a.YRange = 1;
    }
    void TearDown() override
    {
        Algo.reset();
        AttractorWorld::TearDown();
    }
    // Maps Pitch on the fixture's track to the channel code, then asks the algorithm for the value
    // of a Pitch request described by v.
    int Map(int code, TVariableProperties v)
    {
        Algo->SetMapping({{{Index("Pitch"), Track}, code}});
        v.Owner = Track;
        v.VariableIndex = Index("Pitch");
        FakeCompEnvironment env;
        return Algo->Map(env, v);
    }
    static TVariableProperties Range(int low, int high, int value = 0, int step = 1)
    {
        TVariableProperties v;
        v.Low = low;
        v.High = high;
        v.Value = value;
        v.Step = step;
        // Minimum -128 and Maximum 127 bound every answer unless a case sets its own.
        v.Minimum = -128;
        v.Maximum = 127;
        return v;
    }

    TestTrack* Track = nullptr;
    std::unique_ptr<TAlgoParms> Algo;
};

}  // namespace

TEST_F(AttractorWalk, ChannelsOfPositionAndMovement)
{
    TAttractor& a = *Algo->GetAttractor();
    struct Case {
        const char* name;
        double x, prevX, y, prevY, xRange;
        int code;
        TVariableProperties v;
        int expected;
    };
    TVariableProperties capped = Range(0, 100, 60, 12);
    capped.Maximum = 75;
    // Movement adds its fraction of the way from Value to the bound it heads for: 60 + 0.25 * (100
    // - 60) = 70, 60 - 0.25 * 60 = 45, and dY 0.5 gives 60 + 0.5 * 40 = 80. Position takes its
    // fraction of Low..High: -10 + 0.26 * 20 = -4.8 truncates to -4, and 1 - Y of 0.25 gives 75.
    const Case cases[] = {
        {"movement +0.25 toward High", 0.5, 0.25, 0, 0, 1, 3, Range(0, 100, 60), 70},
        {"movement -0.25 toward Low", 0.25, 0.5, 0, 0, 1, 3, Range(0, 100, 60), 45},
        {"1 - dX turns it round", 0.5, 0.25, 0, 0, 1, 7, Range(0, 100, 60), 45},
        {"dY", 0, 0, 0.75, 0.25, 1, 4, Range(0, 100, 60), 80},
        {"position 0.26 of -10..10 truncates as a whole", 0.26, 0, 0, 0, 1, 1, Range(-10, 10), -4},
        {"1 - Y", 0, 0, 0.25, 0, 1, 6, Range(0, 100), 75},
        {"position left of the limits", -3, 0, 0, 0, 1, 1, Range(10, 20), 10},
        {"above Maximum: Maximum, not quantised", 1.0, 0.5, 0, 0, 1, 3, capped, 75},
        {"below Minimum", 0, 0, 0, 0, 1, 1, Range(-200, 0), -128},
        {"Step quantises down", 0.5, 0, 0, 0, 1, 1, Range(0, 100, 0, 12), 48},
        {"movement without a range moves nothing", 0.5, 0.25, 0, 0, 0, 3, Range(0, 100, 60), 60},
        {"position without a range takes 1.0", 0.5, 0, 0, 0, 0, 1, Range(0, 100), 50},
        {"another code", 0.5, 0, 0, 0, 1, 9, Range(10, 100), 0},
    };
    // More worked cases: in capped, 60 + 0.5 * 40 = 80 exceeds Maximum 75 and gives 75 rather than
    // the step-12 value 72; -200 is lifted to Minimum -128; 50 quantised down to Step 12 gives 48;
    // code 9 is no channel and gives 0.
    for (const Case& c : cases) {
        a.X = c.x;
        a.PrevX = c.prevX;
        a.Y = c.y;
        a.PrevY = c.prevY;
        a.XRange = c.xRange;
        EXPECT_EQ(Map(c.code, c.v), c.expected) << c.name;
    }
    // A just-reset variable answers its SetStart, 64, whatever the position would map to.
    a.XRange = 1;
    TVariableProperties reset = Range(0, 100);
    reset.Flags = vfJustReset;
    reset.SetStart = 64;
    EXPECT_EQ(Map(1, reset), 64);
}

TEST_F(AttractorWalk, EachStepAndEachAnsweredRequestAdvance)
{
    FakeCompEnvironment env;
    // PreCompose prepares the walk over 0..960; Compose at 0 then steps the attractor once.
    Algo->PreCompose(env, 0, 960);
    TAttractor& a = *Algo->GetAttractor();
    Algo->Compose(env, 0);
    EXPECT_EQ(a.Iterations, 1);
    // With advance per request on, answering a mapped Pitch request steps it once more.
    Algo->SetAdvancePerRequest(true);
    Map(1, Range(0, 100));
    EXPECT_EQ(a.Iterations, 2);
    TVariableProperties unmapped = Range(0, 100);
    unmapped.Owner = Track;
    unmapped.VariableIndex = Index("Volume");
    Algo->Map(env, unmapped);
    EXPECT_EQ(a.Iterations, 2);  // a start value moves nothing
}

TEST_F(AttractorWalk, TheBlockHasNoPicturePathAndNoMarker)
{
    // Selecting control variable 0 writes Pitch's entry with its selected byte set, and the
    // one-cell mapping writes code 2.
    Algo->SetControlVariableSelected(0, true);
    Algo->SetMapping({{{Index("Pitch"), Track}, 2}});
    // The kMIFS walk's attractor is an IFS one, so its map count, code id and third axis can be
    // set to match the hand-written block.
    auto& ifs = static_cast<TIFSAttractor&>(*Algo->GetAttractor());
    ifs.MapCount = 0;
    ifs.CodeID = -1;
    ifs.X = ifs.Y = ifs.Z = 0;
    ifs.XMin = ifs.YMin = ifs.ZMin = 0;
    ifs.XMax = ifs.YMax = ifs.ZMax = 1;
    ifs.XRange = ifs.YRange = ifs.ZRange = 1;
    ifs.A[0] = 0;
    ifs.SetName(QStringLiteral("Fern"));
    // After the head come the variable count and Pitch's entry, a matrix of one row and one column
    // holding the byte 2, the attractor's name, two start floats, the density word and the IFS
    // block.
    const QByteArray expected = head(410, 0, false) + i32(1) + entry410("Pitch", true) + i32(1) + i32(1) +
                                bytes({2}) + name("Fern") + f32(0.5f) + f32(0.5f) + i32(3) + ifsBlockWithoutMaps();
    EXPECT_EQ(blockOf(*Algo).toHex(), expected.toHex());

    // Loading into a fresh walk and writing it again must give the same bytes and keep the name.
    TAlgoParms copy(&Factory, kMIFS, kAttractorWalkFlags);
    load(copy, expected);
    EXPECT_EQ(blockOf(copy).toHex(), expected.toHex());
    EXPECT_EQ(copy.GetAttractor()->GetName(), QStringLiteral("Fern"));

    // The walk's reader always hands the rest to the attractor: a short one
    // refuses the block.
    TAlgoParms damaged(&Factory, kMIFS, kAttractorWalkFlags);
    // The block taken before the failed load is compared afterwards, so a throw must leave the
    // walk as it was; the four bytes cut are the filler word.
    const QByteArray before = blockOf(damaged);
    EXPECT_THROW(load(damaged, expected.left(expected.size() - 4)), EStreamError);
    EXPECT_EQ(blockOf(damaged), before);
}

// A damaged project held a block whose channel matrix claimed about 2^31
// rows of no columns: such a matrix holds no cell, and the rest of the block
// reads as usual. The fixture was written out by hand with these fields.
TEST_F(AttractorWalk, AMatrixOfNoColumnsHoldsNoCellsWhateverRowsItClaims)
{
    QFile file(QStringLiteral(KV_SOURCE_DIR "/tests/data/attractorwalk410-no-columns-2e31-rows.bin"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray block = file.readAll();
    const QByteArray tail = name("Fern") + f32(0.25f) + f32(0.75f) + i32(5) + ifsBlockWithoutMaps();
    // The fixture's bytes are checked first: no variables, 0x78000000 rows and 0 columns, then the
    // usual tail.
    ASSERT_EQ(block.toHex(), (head(410, 7, false) + i32(0) + i32(0x78000000) + i32(0) + tail).toHex());

    TAlgoParms read(&Factory, kMIFS, kAttractorWalkFlags);
    load(read, block);
    // Reading yields no pending rows and no mapping, and the tail's fields still land: advance
    // off, density 5, the name and start Y 0.75.
    EXPECT_FALSE(read.GetRowsPending());
    EXPECT_TRUE(read.GetMapping().empty());
    EXPECT_FALSE(read.GetAdvancePerRequest());
    EXPECT_EQ(read.GetDisplayDensity(), 5);
    EXPECT_EQ(read.GetAttractor()->GetName(), QStringLiteral("Fern"));
    EXPECT_EQ(read.GetAttractor()->StartY(), 0.75f);
    // Written again without tracks: a matrix of no rows, the rest as read.
    EXPECT_EQ(blockOf(read).toHex(), (head(410, 7, false) + i32(0) + i32(0) + i32(0) + tail).toHex());
}
