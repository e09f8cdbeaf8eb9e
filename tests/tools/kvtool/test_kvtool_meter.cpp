// kvtool end to end with the free meter and the algorithmic texture: the
// accents a meter's weights give the notes of eight default tracks, the
// divisor a converted project keeps, and the tracks a texture column
// silences; in the project and in the MIDI file alike.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "blockbytes.h"
#include "typeid.h"

using namespace kvblock;

namespace {

class KvtoolMeter : public KvtoolAlgorithmWorld {
protected:
    QByteArray BlockOf(const char* file, const char* node)
    {
        std::unique_ptr<TAbstrMusicObject> root = Open(file);
        TAbstrMusicObject* found = root ? Named(root.get(), node) : nullptr;
        return found ? blockOf(*found->GetParameters()) : QByteArray();
    }
};

}  // namespace

// A free meter at [0, 3840) without looping, base unit 120, weights 4, 1, 2,
// 1 stored with a divisor of 9: every track's notes come every 120 ticks
// with the accents of the weights over 4, and unaccented after the event.
TEST_F(KvtoolMeter, AFreeMeterAccentsTheNotesByItsWeights)
{
    const QByteArray block = i32(401) + i32(0) + i32(0) + i32(1) + text("Free Meter Event") + i32(0) + i32(3840) +
                             i32(120) + i32(0x9F9FFF) + i32(9) + i32(4) + i16(4) + i16(1) + i16(2) + i16(1);
    MakeProject(kvTypeId("Fmt0"), block, "meter.kvp");
    Compose("meter.kvp", "metered.kvp", 0, 4800);
    const auto tracks = TrackNotes("metered.kvp");
    ASSERT_EQ(tracks.size(), 8u);
    for (size_t t = 0; t < tracks.size(); ++t) {
        int inside = 0;
        for (const TToolNote& n : tracks[t]) {
            const int expected = n.Time >= 3840 ? 64 : std::vector<int>{74, 66, 69, 66}[size_t(n.Time / 120 % 4)];
            if (n.Time < 3840) {
                EXPECT_EQ(n.Time % 120, 0) << "track " << t + 1 << " at " << n.Time;
                ++inside;
            }
            EXPECT_EQ(n.Volume, expected) << "track " << t + 1 << " at " << n.Time;
        }
        EXPECT_EQ(inside, 32) << "track " << t + 1;
    }
    // The MIDI file, as the tool reads it back, holds the same starts.
    Compose("meter.kvp", "metered.mid", 0, 4800);
    const auto written = ToolNotes("metered.mid");
    ASSERT_EQ(written.size(), 8u);
    for (size_t t = 0; t < written.size(); ++t) {
        ASSERT_EQ(written[t].size(), tracks[t].size()) << "track " << t + 1;
        for (size_t n = 0; n < written[t].size(); ++n)
            EXPECT_EQ(written[t][n].first, tracks[t][n].Time) << "track " << t + 1 << " note " << n;
    }
    Tool({QStringLiteral("convert"), Path("meter.kvp"), Path("copy.kvp")});
    ASSERT_EQ(ToolCode, 0) << qPrintable(ToolErrors);
    QByteArray expected = block;
    expected.replace(4 * 4 + 21 + 16, 4, i32(4));  // the divisor rebuilt from the weights
    EXPECT_EQ(BlockOf("copy.kvp", "Free Meter"), expected);
    const QString info = Tool({QStringLiteral("info"), Path("copy.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Free Meter [Fmt0] events 1 flags 0x00130020 LoopOn 0 LoopCount 0")))
        << qPrintable(info);
}

// A texture at [0, 1920) without looping whose column 0 lets tracks 1-4
// play (column 1, all on, is never chosen): tracks 5-8 start no note before
// 1920, tracks 1-4 play throughout.
TEST_F(KvtoolMeter, ATextureColumnSilencesTheTracksSwitchedOff)
{
    QByteArray cells;
    for (int row = 0; row < 8; ++row)
        cells += QByteArray(1, char(row < 4)) + QByteArray(1, char(1));
    const QByteArray block = i32(402) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(1920) + i32(0xFFB5DA) + i32(0) +
                             i16(8) + i16(2) + i16(0) + i16(0) + cells + text("AlgoTexture 1");
    MakeProject(kvTypeId("Atx0"), block, "texture.kvp");
    for (const char* out : {"textured.kvp", "textured.mid"}) {
        Compose("texture.kvp", out, 0, 3840);
        const auto tracks = ToolNotes(out);
        ASSERT_EQ(tracks.size(), 8u) << out;
        for (size_t t = 0; t < tracks.size(); ++t) {
            int before = 0, after = 0;
            for (const auto& [start, pitch] : tracks[t])
                (start < 1920 ? before : after) += 1;
            EXPECT_EQ(before > 0, t < 4) << out << " track " << t + 1;
            EXPECT_GT(after, 0) << out << " track " << t + 1;
        }
    }
    const QString info = Tool({QStringLiteral("info"), Path("texture.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Algo Texture [Atx0] events 1 flags 0x20130020 LoopOn 0 LoopCount 0")))
        << qPrintable(info);
}
