// kvtool end to end with the text and sine-sum mapping modules: a new
// composition of eight default tracks taking pitches from all notes, the
// mapper first under the root driving "Pitch", composed by the tool as a
// process and read back here note by note.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "blockbytes.h"
#include "typeid.h"

namespace {

using kvblock::f32;
using kvblock::i32;
using kvblock::text;
// The control-variable list: "Pitch" selected.
QByteArray pitchSelected() { return i32(1) + text("Pitch") + i32(0) + QByteArray("\x01\x00", 2); }

class KvtoolMappers : public KvtoolAlgorithmWorld {
protected:
    void MakeProject(int algorithm, const QByteArray& block)
    {
        KvtoolAlgorithmWorld::MakeProject(algorithm, block, "in.kvp", 2);
    }
};

}  // namespace

TEST_F(KvtoolMappers, ALetterScanOfTwoValuesGivesOnlyTheirPitches)
{
    // Every row on at 0, the values 0.2 and 0.8, the text "AB".
    QByteArray block = i32(405);
    for (int code = 32; code <= 126; ++code)
        block += QByteArray(1, '\x01') + text("0") + text("");
    MakeProject(kvTypeId("t2mM"), block + i32(2) + f32(0.2f) + f32(0.8f) + text("AB") + pitchSelected());
    Compose("in.kvp", "out.kvp");
    const auto tracks = StartsAndPitches("out.kvp");
    ASSERT_EQ(tracks.size(), 8u);
    std::set<int> seen;
    for (size_t t = 0; t < tracks.size(); ++t) {
        ASSERT_FALSE(tracks[t].empty()) << "track " << t + 1;
        for (const auto& [time, pitch] : tracks[t]) {
            ASSERT_TRUE(pitch == 52 || pitch == 67) << "track " << t + 1 << " at " << time << ": " << pitch;
            seen.insert(pitch);
        }
    }
    EXPECT_EQ(seen, (std::set<int>{52, 67}));
}

TEST_F(KvtoolMappers, AFourierMapperOfOneComponentGivesTheSineOfEachNotesTime)
{
    // Pattern length 2, ratio 1.5, weights 1 0 0 0 0, no phase.
    QByteArray block = i32(402) + i32(2) + f32(1.5f) + f32(1.0f);
    for (int k = 1; k < 5; ++k)
        block += f32(0.0f);
    for (int k = 0; k < 5 + 2; ++k)
        block += i32(0);
    MakeProject(kvTypeId("Wav0"), block + pitchSelected());
    Compose("in.kvp", "out.kvp", 0, 3840);
    const auto tracks = StartsAndPitches("out.kvp");
    ASSERT_EQ(tracks.size(), 8u);
    std::set<int> seen;
    for (size_t t = 0; t < tracks.size(); ++t) {
        ASSERT_FALSE(tracks[t].empty()) << "track " << t + 1;
        for (const auto& [time, pitch] : tracks[t]) {
            const float value = float(std::sin(double(time % 1920) / 1920 * 6.1428));
            ASSERT_EQ(pitch, int(std::trunc(12.0 * double(value) + 60))) << "track " << t + 1 << " at " << time;
            seen.insert(pitch);
        }
    }
    EXPECT_GT(seen.size(), 3u);
}
