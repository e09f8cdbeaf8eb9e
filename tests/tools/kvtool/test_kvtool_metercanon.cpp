// kvtool end to end with the hierarchical meter and the canon: a new
// composition of eight default tracks with the algorithm first under the
// root, composed by the tool as a process into a MIDI file, read back note
// by note from the file as the tool converts it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "blockbytes.h"
#include "meiterator.h"
#include "typeid.h"

namespace {

using kvblock::i16;
using kvblock::i32;
using kvblock::text;

// The tracks' (start, pitch or volume) of the notes of a composed MIDI
// file, as the tool converts it.
class KvtoolMeterCanon : public KvtoolAlgorithmWorld {
protected:
    std::vector<std::vector<std::pair<int, int>>> Played(const char* midi, int TToolNote::*value)
    {
        Tool({QStringLiteral("convert"), Path(midi), Path("played.kvp")});
        EXPECT_EQ(ToolCode, 0) << qPrintable(ToolErrors);
        std::vector<std::vector<std::pair<int, int>>> out;
        for (const auto& notes : TrackNotes("played.kvp")) {
            out.emplace_back();
            for (const TToolNote& n : notes)
                out.back().emplace_back(n.Time, n.*value);
        }
        return out;
    }
};

}  // namespace

TEST_F(KvtoolMeterCanon, AMeterOfThreeBeatsWeighsEachTracksNotes)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_TRUE(root);
    ASSERT_TRUE(Insert(root.get(), kvTypeId("Mtrc"),
                       i32(401) + i32(0) + i32(0) + i32(1) + text("Waltz") + i32(0) + i32(3840) + i32(240) +
                           i32(0x9F9FFF) + i32(2) + i32(1) + i32(1) + i32(3) + i32(2)));
    SaveProject(root.get(), "meter.kvp");
    Compose("meter.kvp", "meter.mid", 0, 5760);
    const auto tracks = Played("meter.mid", &TToolNote::Volume);
    ASSERT_EQ(tracks.size(), 8u);
    for (size_t t = 0; t < tracks.size(); ++t) {
        std::vector<std::pair<int, int>> expected;
        for (int time = 0; time < 3840; time += 240)
            expected.push_back({time, (time / 240) % 3 == 0 ? 74 : 67});
        for (int time = 3840; time < 5760; time += 120)
            expected.push_back({time, 64});
        EXPECT_EQ(tracks[t], expected) << "track " << t + 1;
    }
    const QString info = Tool({QStringLiteral("info"), Path("meter.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Hierarchical Meter [Mtrc] events 1 flags 0x00130020 LoopOn 0")))
        << qPrintable(info);
}

TEST_F(KvtoolMeterCanon, ACanonTrackFollowsItsLeadOneDelayLaterAndFiveHigher)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_TRUE(root);
    const QByteArray block = i32(402) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(3840) +
                             i32(0xFFB5DA) + i32(480) + i32(0) + i16(60) + i16(100) + i16(100) + i16(0) + i16(5) +
                             i16(12) + i16(-12) + i16(0) + i16(0) + i16(0) + i32(0) + text("Imitate 1") + i32(0);
    TAbstrMusicObject* canon = Insert(root.get(), kvTypeId("Fug0"), block);
    ASSERT_TRUE(canon);
    TAbstrMusicObject* follower = Named(root.get(), "Track 8");
    ASSERT_TRUE(follower);
    canon->AddChild(follower, nullptr, cpLast);
    SaveProject(root.get(), "canon.kvp");
    Compose("canon.kvp", "canon.mid", 0, 3840);
    const auto tracks = Played("canon.mid", &TToolNote::Pitch);
    ASSERT_EQ(tracks.size(), 8u);
    // The canon comes first in the tree, and Track 8 with it.
    const auto& copies = tracks[0];
    const auto& lead = tracks[1];
    ASSERT_FALSE(lead.empty());
    std::vector<std::pair<int, int>> expected;
    for (const auto& [time, pitch] : lead)
        if (time + 480 < 3840)
            expected.push_back({time + 480, pitch + 5});
    EXPECT_EQ(copies, expected);
    ASSERT_FALSE(copies.empty());
    EXPECT_GE(copies.front().first, 480);
    const QString info = Tool({QStringLiteral("info"), Path("canon.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Canon [Fug0] events 1 flags 0x20330022 LoopOn 0"))) << qPrintable(info);
}
