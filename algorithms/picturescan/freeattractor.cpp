// The free-form attractor: see freeattractor.h.
#include "freeattractor.h"

#include <QImage>
#include <cmath>

#include "bytestream.h"

namespace kvpicturescan {

TFreeAttractor::TFreeAttractor()
{
    // A new attractor starts at the centre of the unit square, while Initialize puts the point at
    // the origin.
    ResetLimits();
    X = Y = 0.5;
    PrevX = PrevY = 0.5;
}

TFreeAttractor::~TFreeAttractor() = default;

void TFreeAttractor::SetParameters() {}
void TFreeAttractor::Edit(QWidget*) {}

void TFreeAttractor::SaveToStream(KVByteWriter& stream) const
{
    stream.WriteI32(int32_t(Orbit.size()));
    for (const FPoint& p : Orbit) {
        stream.WriteFloat(p.x);
        stream.WriteFloat(p.y);
    }
}

void TFreeAttractor::LoadFromStream(KVByteReader& stream)
{
    // An exhausted stream leaves the current orbit and position as they were.
    if (stream.AtEnd())
        return;
    const int32_t n = stream.ReadCount(8);
    // The points are read into a local vector and then moved in, so Orbit is replaced as a whole.
    std::vector<FPoint> orbit(size_t(n), FPoint{0, 0});
    for (FPoint& p : orbit) {
        p.x = stream.ReadFloat();
        p.y = stream.ReadFloat();
    }
    Orbit = std::move(orbit);
    OrbitPosition = 0;
}

void TFreeAttractor::Initialize()
{
    OrbitPosition = 0;
    Iterations = 0;
    X = Y = 0;
    PrevX = PrevY = 0;
}

void TFreeAttractor::Find()
{
    Initialize();
    // Find leaves an empty orbit, ready for points added by AddPoint.
    Orbit.clear();
}

void TFreeAttractor::Advance()
{
    ++Iterations;
    PrevX = X;
    PrevY = Y;
    if (Orbit.empty()) {
        X = Y = 0;
        return;
    }
    // The position is incremented before use, so after Initialize the first Advance lands on point
    // 1, not 0; with three points the positions run 1, 2, 0, 1 and so on.
    ++OrbitPosition;
    if (OrbitPosition >= int(Orbit.size()) || OrbitPosition < 0)
        OrbitPosition = 0;
    X = double(Orbit[size_t(OrbitPosition)].x);
    Y = double(Orbit[size_t(OrbitPosition)].y);
}

void TFreeAttractor::Test(QImage& image, QColor colour)
{
    const QRgb pixel = colour.rgb();
    for (const FPoint& p : Orbit) {
        // An x of 1.0 on a 100-pixel-wide image plots column 99; the bounds test drops points
        // whose pixel falls off the image, such as negative coordinates.
        const double x = std::floor(double(p.x) * (image.width() - 1));
        const double y = std::floor(double(p.y) * (image.height() - 1));
        if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
            image.setPixel(int(x), int(y), pixel);
    }
}

void TFreeAttractor::AddPoint(float x, float y)
{
    Orbit.push_back({x, y});
}

}  // namespace kvpicturescan
