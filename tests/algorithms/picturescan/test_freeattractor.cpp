// The free-form attractor: the orbit replayed in a cycle, its block written
// out by hand, Find emptying it, and damaged blocks refused.
#include <gtest/gtest.h>

#include <QImage>
#include <vector>

#include "attractorworld.h"
#include "bytestream.h"
#include "freeattractor.h"

using kvpicturescan::TFreeAttractor;

namespace {

// Calls Advance before reading X and Y, so the first recorded point is the one reached by the
// first step, not the starting position.
std::vector<std::pair<double, double>> walk(TFreeAttractor& a, int steps)
{
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < steps; ++i) {
        a.Advance();
        points.emplace_back(a.X, a.Y);
    }
    return points;
}

}  // namespace

TEST(FreeAttractor, AnOrbitOfThreePointsCyclesFromTheSecond)
{
    // A fresh attractor starts at X 0.5, with XMin 0 and XRange 1.
    TFreeAttractor a;
    EXPECT_EQ(a.XMin, 0);
    EXPECT_EQ(a.XRange, 1);
    EXPECT_EQ(a.X, 0.5);
    a.AddPoint(0.125f, 0.25f);  // A
    a.AddPoint(0.5f, 0.75f);    // B
    a.AddPoint(1.0f, 0.0f);     // C
    a.Initialize();
    // After Initialize the first Advance lands on B, not A. C then wraps back to A, so four steps
    // give B, C, A, B.
    EXPECT_EQ(walk(a, 4), (std::vector<std::pair<double, double>>{{0.5, 0.75}, {1.0, 0.0}, {0.125, 0.25}, {0.5, 0.75}}));
    // Iterations counts every Advance since Initialize, here 4.
    EXPECT_EQ(a.Iterations, 4);

    a.Find();
    EXPECT_TRUE(a.Orbit.empty());
    // With the orbit emptied by Find, each Advance leaves the point at (0, 0).
    EXPECT_EQ(walk(a, 2), (std::vector<std::pair<double, double>>{{0, 0}, {0, 0}}));
}

TEST(FreeAttractor, TheBlockIsACountAndThePointsAndReadsBack)
{
    TFreeAttractor a;
    a.AddPoint(0.25f, 0.5f);
    a.AddPoint(0.75f, 1.0f);
    KVByteWriter w;
    a.SaveToStream(w);
    // The block is a 32-bit point count, then x and y as 32-bit floats for each point in AddPoint
    // order: 4 + 2 × 8 = 20 bytes here.
    EXPECT_EQ(w.Data(), i32(2) + f32(0.25f) + f32(0.5f) + f32(0.75f) + f32(1.0f));

    TFreeAttractor b;
    KVByteReader r(w.Data());
    b.LoadFromStream(r);
    ASSERT_EQ(b.Orbit.size(), 2u);
    EXPECT_EQ(b.Orbit[1].x, 0.75f);
    EXPECT_EQ(b.Orbit[1].y, 1.0f);

    KVByteReader empty(QByteArray{});
    // An empty stream is neither an error nor a reset; the orbit read earlier is kept.
    b.LoadFromStream(empty);  // nothing happens
    EXPECT_EQ(b.Orbit.size(), 2u);
}

TEST(FreeAttractor, ADamagedBlockIsRefusedAndTheOrbitStays)
{
    // Count 3 with only one float; a negative count; a count far beyond the data; two bytes, too
    // short for a count.
    const QByteArray cases[] = {i32(3) + f32(0.5f), i32(-1), i32(0x7FFFFFFF), QByteArray("\x01\x00", 2)};
    for (const QByteArray& block : cases) {
        TFreeAttractor a;
        a.AddPoint(0.5f, 0.5f);
        KVByteReader r(block);
        EXPECT_THROW(a.LoadFromStream(r), EStreamError) << block.toHex().constData();
        // A failed load leaves the existing one-point orbit in place rather than partly replacing
        // it.
        ASSERT_EQ(a.Orbit.size(), 1u);
    }
}

TEST(FreeAttractor, TestDrawsEveryPointOfTheOrbit)
{
    TFreeAttractor a;
    a.AddPoint(0, 0);
    a.AddPoint(1, 1);
    a.AddPoint(0.5f, 0.5f);
    a.AddPoint(2, -1);  // off the image: skipped
    QImage image(11, 5, QImage::Format_RGB32);
    image.fill(Qt::white);
    a.Test(image, QColor(0xFF, 0x80, 0x80));
    const QRgb drawn = qRgb(0xFF, 0x80, 0x80);
    EXPECT_EQ(image.pixel(0, 0), drawn);
    EXPECT_EQ(image.pixel(10, 4), drawn);
    // Points scale by width − 1 and height − 1: (1, 1) lands on (10, 4) and (0.5, 0.5) on (5, 2).
    // The point (2, −1) would land at (20, −4), outside the 11×5 image.
    EXPECT_EQ(image.pixel(5, 2), drawn);
}
