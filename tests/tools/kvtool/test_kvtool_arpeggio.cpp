// kvtool end to end with the arpeggio group: "Track 1" under a group with
// one default span over 0..3840 (LoopOn 0), at the scale pitch map, composed
// by the tool to a MIDI file and read back by the tool.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "blockbytes.h"
#include "typeid.h"

namespace {

using namespace kvblock;

QByteArray defaultSpanBlock()
{
    QByteArray cells(64, '\0');
    for (int i = 7; i <= 56; i += 7)
        cells[i] = 1;
    return i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(3840) + i16(3) + i16(5) + i16(100) +
           i16(0) + i16(1) + i16(0) + i32(0x95B8FF) + i32(0) + i32(0) + text("Arpeggio") + i32(8) + i32(8) + cells;
}

using KvtoolArpeggio = KvtoolAlgorithmWorld;

TEST_F(KvtoolArpeggio, EachNoteOfTheTrackBecomesARunOfEightUpTheScale)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_TRUE(root);
    TAbstrMusicObject* group = Insert(root.get(), kvTypeId("arp1"), defaultSpanBlock());
    ASSERT_TRUE(group);
    TAbstrMusicObject* track = Named(root.get(), "Track 1");
    ASSERT_TRUE(track);
    group->AddChild(track, nullptr, cpLast);
    track->GetParameters()->SetAttributeValue(QStringLiteral("PitchMap"), 1);
    SaveProject(root.get(), "arp.kvp");
    Compose("arp.kvp", "out.mid", 0, 1920);
    const auto tracks = ToolNotes("out.mid");
    ASSERT_FALSE(tracks.empty());
    const std::vector<std::pair<int, int>>& notes = tracks[0];
    ASSERT_GE(notes.size(), 16u);
    ASSERT_EQ(notes.size() % 8, 0u);
    const int scale[8] = {64, 65, 67, 69, 71, 72, 74, 76};
    for (size_t run = 0; run < notes.size() / 8; ++run) {
        const int start = notes[run * 8].first;
        for (size_t k = 0; k < 8; ++k) {
            EXPECT_EQ(notes[run * 8 + k].first, start + 5 * int(k)) << "run " << run << " note " << k;
            EXPECT_EQ(notes[run * 8 + k].second, scale[k]) << "run " << run << " note " << k;
        }
        if (run > 0)
            EXPECT_GT(start, notes[run * 8 - 1].first) << "run " << run;
    }
}

}  // namespace
