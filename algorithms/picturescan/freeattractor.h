// The free-form attractor of the picture scan: instead of a formula it
// replays, in a cycle, an orbit of points the user draws on the editor's
// display, each 0..1 across it.
#pragma once

#include <vector>

#include "attractor.h"

namespace kvpicturescan {

class TFreeAttractor : public TAttractor {
public:
    struct FPoint {
        float x, y;
    };

    TFreeAttractor();

    void SetParameters() override;
    ~TFreeAttractor() override;
    // int32 n, then n points of two float32.
    void SaveToStream(KVByteWriter& stream) const override;
    // An empty stream changes nothing; a count beyond the block throws.
    void LoadFromStream(KVByteReader& stream) override;
    void Edit(QWidget* owner) override;
    // Empties the orbit, so that a new drawing starts.
    void Find() override;
    void Advance() override;
    void Initialize() override;
    void Test(QImage& image, QColor colour) override;

    void AddPoint(float x, float y);

    std::vector<FPoint> Orbit;
    int OrbitPosition = 0;
};

}  // namespace kvpicturescan
