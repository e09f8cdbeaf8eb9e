// kvtool end to end with the rhythm algorithm: first under the root, one
// event 0..3840 with the lengths [2, 1, 1] and LoopOn 0, composed by the
// tool as a process and read back here.
#include <gtest/gtest.h>

#include <vector>

#include "algorithmworld.h"
#include "blockbytes.h"
#include "typeid.h"

using namespace kvblock;

namespace {

using KvtoolRhythm = KvtoolAlgorithmWorld;

TEST_F(KvtoolRhythm, EveryTrackPlaysTheLengthsInTurnInsideTheEventAndItsOwnAfter)
{
    const QByteArray block = i32(401) + i32(0) + i32(0) + i32(1) + i32(0) + i32(3840) + text("Rhythm") + i32(3) +
                             i16(2) + i16(1) + i16(1);
    MakeProject(kvTypeId("Rhym"), block);
    Compose("in.kvp", "out.kvp", 0, 4800);
    const auto tracks = TrackNotes("out.kvp");
    ASSERT_EQ(tracks.size(), 8u);
    for (size_t t = 0; t < tracks.size(); ++t) {
        std::vector<int> gaps;
        for (size_t k = 1; k < tracks[t].size(); ++k)
            gaps.push_back(tracks[t][k].Time - tracks[t][k - 1].Time);
        std::vector<int> want;
        for (int at = 0; at < 3840;)  // 240, 120, 120, ... up to the event's end
            for (int cells : {2, 1, 1})
                if (at < 3840) {
                    want.push_back(cells * 120);
                    at += cells * 120;
                }
        for (int at = 3840; at + 120 < 4800; at += 120)
            want.push_back(120);
        EXPECT_EQ(gaps, want) << "track " << t + 1;
        ASSERT_FALSE(tracks[t].empty());
        EXPECT_EQ(tracks[t].front().Time, 0);
    }
}

}  // namespace
