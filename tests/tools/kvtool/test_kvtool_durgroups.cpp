// kvtool end to end with the duration and attack groups: a group holding
// "Track 1" to "Track 3" with one event 0..3840 (LoopOn 0), composed by the
// tool as a process and read back here.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "blockbytes.h"
#include "typeid.h"

using kvblock::i16;
using kvblock::i32;
using kvblock::text;

namespace {

// Writes the pattern's length before its entries, each as a 16-bit value, so an empty pattern
// gives a count of 0 and no entries.
QByteArray oneEventBlock(std::vector<int16_t> pattern)
{
    QByteArray b = i32(500) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(3840) + i32(1) +
                   i32(int32_t(pattern.size()));
    for (int16_t a : pattern)
        b += i16(a);
    return b + i32(0xFFD891) + i32(0) + text("E");
}

class KvtoolDurGroups : public KvtoolAlgorithmWorld {
protected:
    // Builds a composition, puts "Track 1" to "Track 3" under a new group of the given kind, then
    // saves it, composes 0..3840 with the tool and reads back each track's notes. EXPECT is used
    // because ASSERT cannot return a value; a missing track is left out rather than stopping the
    // run.
    std::vector<std::vector<TToolNote>> ComposeGroup(int kind, std::vector<int16_t> pattern)
    {
        std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
        EXPECT_TRUE(root);
        TAbstrMusicObject* group = Insert(root.get(), kind, oneEventBlock(std::move(pattern)));
        EXPECT_TRUE(group);
        for (const char* name : {"Track 1", "Track 2", "Track 3"}) {
            TAbstrMusicObject* track = Named(root.get(), name);
            EXPECT_TRUE(track) << name;
            if (track)
                group->AddChild(track, nullptr, cpLast);
        }
        SaveProject(root.get(), "group.kvp");
        Compose("group.kvp", "out.kvp", 0, 3840);
        return TrackNotes("out.kvp");
    }
};

// Keeps the onsets strictly before until, in the order the notes come.
std::vector<int> onsets(const std::vector<TToolNote>& notes, int until)
{
    std::vector<int> out;
    for (const TToolNote& n : notes)
        if (n.Time < until)
            out.push_back(n.Time);
    return out;
}

}  // namespace

TEST_F(KvtoolDurGroups, DurationGroupHoldsNestedSegmentsOfTheLeader)
{
    const auto tracks = ComposeGroup(kvTypeId("DrGp"), {2, 1});
    ASSERT_GE(tracks.size(), 3u);
    const std::vector<int> leader = onsets(tracks[0], 3840);
    // leader[8] is read below, so nine leader notes are needed.
    ASSERT_GE(leader.size(), 9u);
    struct Case {
        const char* name;
        size_t track;
        std::vector<size_t> leaderNotes;
    };
    const Case cases[] = {{"Track 2", 1, {0, 2, 3, 5, 6, 8}}, {"Track 3", 2, {0, 3, 5, 8}}};
    for (const Case& c : cases) {
        // leader[8] + 1 makes the bound include the leader's ninth onset.
        const std::vector<int> got = onsets(tracks[c.track], leader[8] + 1);
        std::vector<int> want;
        for (size_t k : c.leaderNotes)
            want.push_back(leader[k]);
        EXPECT_EQ(got, want) << c.name;
    }
}

TEST_F(KvtoolDurGroups, AttackGroupPassesTurnsByCountedAttacks)
{
    const auto tracks = ComposeGroup(kvTypeId("AtKs"), {2, 1, 3});
    ASSERT_GE(tracks.size(), 3u);
    std::vector<std::pair<int, int>> all;  // (onset, track)
    for (int t = 0; t < 3; ++t)
        for (int at : onsets(tracks[size_t(t)], 3840))
            all.emplace_back(at, t);
    // Sorts by onset, then by track when two onsets are equal.
    std::sort(all.begin(), all.end());
    // With pattern {2, 1, 3}, each pass gives two attacks to track 0, one to track 1 and three to
    // track 2. The thirteen entries are two full passes of six, plus the start of a third.
    const std::vector<int> turns{0, 0, 1, 2, 2, 2, 0, 0, 1, 2, 2, 2, 0};
    ASSERT_GE(all.size(), turns.size());
    for (size_t k = 0; k < turns.size(); ++k) {
        // Onsets of all tracks together fall every 120 ticks, so the sixth is at 720.
        EXPECT_EQ(all[k].first, int(k) * 120) << "onset " << k;
        EXPECT_EQ(all[k].second, turns[k]) << "onset " << k;
    }
}
