// The base of every chaotic attractor the mapping algorithms walk: the
// current point and the one before it, their limits and spans, the
// attractor's id in the attractor library and its name, the start point the
// user puts on the editor's display, and a random generator of its own, so a
// walk seeded alike repeats. Derived classes draw their coefficients, step
// the point and write and read their block.
#pragma once

#include <utility>
#include <vector>

#include <QColor>
#include <QString>
#include <cstdint>

#include "kvexport.h"

class QImage;
class QWidget;
class KVByteReader;
class KVByteWriter;

class KV_API TAttractor {
public:
    TAttractor();

    // Operations in the order of the table the plug-ins rely on.
    virtual void SetParameters();
    virtual ~TAttractor();
    virtual long GetCodeID() const;
    virtual void SetCodeID(long id);
    virtual void SaveToStream(KVByteWriter& stream) const;
    // Reads the block at the reader's position; a short or damaged block
    // throws EStreamError and leaves the attractor as it was.
    virtual void LoadFromStream(KVByteReader& stream);
    virtual void Edit(QWidget* owner);
    // Draws parameters until a trial orbit stays finite and bounded with
    // spans above zero and spreads over its box (it visits at least
    // kFindMinCells of a kFindGrid by kFindGrid grid over it, so a fixed
    // point or a short cycle, which would walk as a drone, is drawn again),
    // and takes the limits from that orbit; after
    // kMaxFindDraws failures it keeps the last draw with limits 0..1.
    virtual void Find();
    virtual void Advance();
    // Before a walk: no iterations, the point at the start point within the
    // limits; the limits stay.
    virtual void Initialize();
    virtual QString GetName() const;
    virtual void SetName(const QString& name);
    // Limits 0..1 on every axis.
    virtual void ResetLimits();
    // Draws points of the walk into the image, continuing a preview walk of
    // its own so that repeated calls add points and the real walk stays.
    virtual void Test(QImage& image, QColor colour);

    void KVRandomSeed(long seed);
    double KVRandom();       // in [0, 1)
    int KVRandom(int n);     // 0..n
    void SetStartPoint(float x, float y, float z);
    float StartX() const { return StartPointX; }
    float StartY() const { return StartPointY; }
    float StartZ() const { return StartPointZ; }

    static constexpr int kMaxFindDraws = 400;
    static constexpr int kFindSettleSteps = 64;
    static constexpr int kFindOrbitSteps = 1000;
    // A trial point beyond this is taken for one that runs away.
    static constexpr double kFindBound = 1e6;
    static constexpr int kFindGrid = 32;
    static constexpr int kFindMinCells = 100;
    static constexpr int kTestPoints = 1000;

    int32_t CodeID = -1;
    double X = 0, Y = 0, Z = 0;
    double PrevX = 0, PrevY = 0;
    int Iterations = 0;
    double XMin = 0, XMax = 1, YMin = 0, YMax = 1, ZMin = 0, ZMax = 1;
    double XRange = 1, YRange = 1, ZRange = 1;

protected:
    // Writes and reads fields of the base block shared by the IFS and
    // quadratic attractors: code id, point, limits, spans (100 bytes).
    void SaveBaseBlock(KVByteWriter& stream) const;
    struct TBaseBlock {
        int32_t CodeID;
        double X, Y, Z, XMin, XMax, YMin, YMax, ZMin, ZMax, XRange, YRange, ZRange;
    };
    static TBaseBlock ReadBaseBlock(KVByteReader& stream);
    void ApplyBaseBlock(const TBaseBlock& block);
    // After a step: a point the arithmetic made infinite or NaN goes to the
    // middle of the limits.
    void KeepPointFinite();
    // The points of `steps` iterations from the current point; false when
    // the point runs away or has to be restarted (Find's trials).
    bool TrialWalk(int steps, std::vector<std::pair<double, double>>& orbit);
    // Set by KeepPointFinite when it had to move the point; Find reads it.
    bool PointWasRestarted = false;

    QString Name;
    float StartPointX = 0.5f, StartPointY = 0.5f, StartPointZ = 0.5f;

private:
    struct TWalk {
        double X, Y, Z, PrevX, PrevY;
        int Iterations;
        uint64_t Random;
    };
    TWalk SaveWalk() const;
    void RestoreWalk(const TWalk& walk);

    uint64_t RandomState = 0;
    bool PreviewStarted = false;
    TWalk Preview{};
};
