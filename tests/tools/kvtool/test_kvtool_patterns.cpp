// kvtool end to end with the pattern grids: each of the three kinds
// over "Track 1", one event 0..1920 (LoopOn 0), composed
// by the tool to a MIDI file and read back by the tool.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "blockbytes.h"
#include "typeid.h"

using namespace kvblock;

namespace {

QByteArray oneEventBlock(int rows, int columns, const std::vector<std::pair<int, int>>& set)
{
    QByteArray cells(rows * columns, '\0');
    for (auto [r, c] : set)
        cells[r * columns + c] = 1;
    return i32(402) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(1920) + QByteArray(8, '\0') + text("P") +
           i32(0x4080FF) + i32(rows) + i32(columns) + cells;
}

class KvtoolPatterns : public KvtoolAlgorithmWorld {
protected:
    // The track's pitch range starts at `low`, as its form sets it (the
    // track keeps the user's range only in its block), so that low drum notes
    // are not lifted into the default range 48..72.
    static void SetLowestPitch(TAbstrParameters* track, int low)
    {
        QByteArray block = blockOf(*track);
        // The pitch record: maximum 127, minimum 0, high 72, low 48, then
        // value, previous value, change limit, step, set high, set low.
        const int at = int(block.indexOf(i32(127) + i32(0) + i32(72) + i32(48)));
        ASSERT_GE(at, 0);
        block.replace(at + 12, 4, i32(low));
        block.replace(at + 36, 4, i32(low));
        load(*track, block);
    }
    // Track 1's notes as (start, pitch), composed under an object of `kind`.
    std::vector<std::pair<int, int>> ComposeUnder(int kind, const QByteArray& block, int lowestPitch = -1)
    {
        std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
        EXPECT_TRUE(root);
        if (!root)
            return {};
        TAbstrMusicObject* group = Insert(root.get(), kind, block);
        TAbstrMusicObject* track = Named(root.get(), "Track 1");
        EXPECT_TRUE(group && track);
        if (!group || !track)
            return {};
        group->AddChild(track, nullptr, cpLast);
        if (lowestPitch >= 0)
            SetLowestPitch(track->GetParameters(), lowestPitch);
        SaveProject(root.get(), "patterns.kvp");
        Compose("patterns.kvp", "out.mid", 0, 1920);
        const auto tracks = ToolNotes("out.mid");
        EXPECT_FALSE(tracks.empty());
        return tracks.empty() ? std::vector<std::pair<int, int>>{} : tracks[0];
    }
};

}  // namespace

TEST_F(KvtoolPatterns, APatternGeneratorPlaysItsShapeAboveTheStartPitch)
{
    const auto notes = ComposeUnder(kvTypeId("pat1"),
                                    oneEventBlock(8, 6, {{7, 0}, {7, 1}, {6, 2}, {4, 3}, {2, 4}, {0, 5}}));
    const std::vector<int> expected{64, 64, 65, 67, 69, 71, 64};
    ASSERT_GE(notes.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(notes[k].second, expected[k]) << "note " << k;
}

TEST_F(KvtoolPatterns, APercussionPatternSoundsTheDrumsOfAColumnTogether)
{
    const auto notes = ComposeUnder(kvTypeId("Drm0"), oneEventBlock(127, 8, {{90, 0}, {88, 0}}), 24);
    std::map<int, std::vector<int>> byStart;
    for (auto [start, pitch] : notes)
        byStart[start].push_back(pitch);
    ASSERT_FALSE(byStart.empty());
    // Only column 0 holds drums: the empty columns sound nothing.
    for (const auto& [start, pitches] : byStart)
        EXPECT_EQ(pitches, (std::vector<int>{36, 38})) << start;
}

TEST_F(KvtoolPatterns, ABassRelativeGeneratorPlaysItsShapeFromTheScalesFirstTone)
{
    // C major, start pitch 64: the anchor is 60; column 0 is never played.
    const auto notes = ComposeUnder(kvTypeId("PAt0"), oneEventBlock(8, 4, {{7, 0}, {7, 1}, {3, 2}, {0, 3}}));
    const std::vector<int> expected{60, 64, 67, 60};
    ASSERT_GE(notes.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(notes[k].second, expected[k]) << "note " << k;
}
