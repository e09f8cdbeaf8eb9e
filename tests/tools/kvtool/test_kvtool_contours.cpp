// kvtool end to end with the melodic contours: a new composition of eight
// default tracks with a contour first under the root, composed by the tool
// as a process into a MIDI file, read back by the tool.
#include <gtest/gtest.h>

#include <vector>

#include "algorithmworld.h"
#include "blockbytes.h"
#include "typeid.h"

using kvblock::i32;
using kvblock::text;

namespace {

using KvtoolContours = KvtoolAlgorithmWorld;

}  // namespace

TEST_F(KvtoolContours, AContourRaisesEveryTracksPitchOverItsSpanOnly)
{
    // LoopOn 0; one contour over [0, 1920) of 64 cells 0x1300 (row 19: five up).
    QByteArray block = i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(1920) + i32(0x95B8FF) +
                       i32(0) + i32(0) + text("Contour") + i32(64);
    for (int i = 0; i < 64; ++i)
        block += QByteArray("\x00\x13", 2);
    MakeProject(kvTypeId("Cntr"), block);
    Compose("in.kvp", "out.mid", 0, 3840);
    const std::vector<std::vector<std::pair<int, int>>> played = ToolNotes("out.mid");
    ASSERT_EQ(played.size(), 8u);
    for (size_t t = 0; t < played.size(); ++t) {
        int inside = 0, after = 0;
        for (const auto& [time, pitch] : played[t]) {
            EXPECT_EQ(pitch, time < 1920 ? 69 : 64) << "track " << t + 1 << " note at " << time;
            ++(time < 1920 ? inside : after);
        }
        EXPECT_GT(inside, 0) << "track " << t + 1;
        EXPECT_GT(after, 0) << "track " << t + 1;
    }
    const QString info = Tool({QStringLiteral("info"), Path("in.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Melodic Contours [Cntr] events 1 flags 0x00130020 LoopOn 0 LoopCount 0")))
        << qPrintable(info);
}
