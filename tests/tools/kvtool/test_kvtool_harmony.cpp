// kvtool end to end with the algorithmic scales and chords: a new composition
// of eight default tracks in C major with the algorithm first under the root,
// composed by the tool as a process into a MIDI file, read back as the tool
// reads it.
#include <gtest/gtest.h>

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
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += char(v);
    return b;
}
QByteArray list(std::initializer_list<int> values) { return i32(int32_t(values.size())) + bytes(values); }
// Eight type entries: the first with `intervals`, the others blank.
QByteArray types(std::initializer_list<int> intervals)
{
    QByteArray b = i32(8) + i16(int16_t(intervals.size())) + i16(0) + bytes(intervals) + text("T");
    for (int i = 1; i < 8; ++i)
        b += i16(0) + i16(0) + text("");
    return b;
}

class KvtoolHarmony : public KvtoolAlgorithmWorld {
protected:
    // The MIDI file the tool wrote, each track's notes as the tool reads it.
    std::vector<std::vector<TToolNote>> Played()
    {
        Tool({QStringLiteral("convert"), Path("out.mid"), Path("played.kvp")});
        EXPECT_EQ(ToolCode, 0) << qPrintable(ToolErrors);
        return TrackNotes("played.kvp");
    }
};

// The pitch of every track's note starting at `time`, track by track (0
// where a track has none).
std::vector<int> pitchesAt(const std::vector<std::vector<TToolNote>>& tracks, int time)
{
    std::vector<int> out;
    for (const auto& notes : tracks) {
        int pitch = 0;
        for (const TToolNote& n : notes)
            if (n.Time == time)
                pitch = n.Pitch;
        out.push_back(pitch);
    }
    return out;
}

}  // namespace

// A scale event over [0, 6720), the major scale as type 0, root steps [5] in
// root cycles: the root moves a fifth every four beats (C, G, D, A ...), and
// the tracks' E becomes E flat where the scale in force has none.
TEST_F(KvtoolHarmony, ScaleRootsMoveByFifthsUnderTheTracks)
{
    QByteArray event = i32(0) + i32(6720) + i32(0xFFBBBB) + i32(0) + list({0}) + list({5}) +
                       types({0, 2, 4, 5, 7, 9, 11});
    for (int v : {1, 1, 4, 4, 4, 0})
        event += i16(int16_t(v));
    event += text("Scale 1");
    MakeProject(kvTypeId("Kych"), i32(405) + i32(0) + i32(0) + i32(0) + i32(1) + event);
    Compose("in.kvp", "out.mid", 0, 7680);
    const auto tracks = Played();
    ASSERT_EQ(tracks.size(), 8u);
    for (size_t t = 0; t < tracks.size(); ++t) {
        ASSERT_FALSE(tracks[t].empty());
        for (const TToolNote& n : tracks[t])
            EXPECT_EQ(n.Pitch, n.Time >= 2880 && n.Time < 4800 ? 63 : 64) << "track " << t + 1 << " at " << n.Time;
    }
    const QString info = Tool({QStringLiteral("info"), Path("in.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Algorithmic Scales [Kych] events 1 flags 0x20130020 LoopOn 0 LoopCount 0")))
        << qPrintable(info);
}

// A chord event over [0, 3840), C major as chord type 0, root steps [5] in
// root cycles, phrases of 4 measures. Without a cadence the tracks (fitted
// to the chord) follow the roots every 480 ticks; with cadence 1 (C then G
// over the octave, one unit each) the last 480 ticks are the cadence's
// notes, voice-led from the tracks' last pitch, 60.
TEST_F(KvtoolHarmony, ChordRootsAndTheCadenceAtThePhrasesEnd)
{
    QByteArray cadences = i32(8) + i32(0) + i16(0) + i16(0) + text("");
    cadences += i32(1) + i16(2) + i16(0) + bytes({1}) + i32(0x91) + bytes({1}) + i32(0x4880) + text("C G");
    for (int i = 2; i < 8; ++i)
        cadences += i32(0) + i16(0) + i16(0) + text("");
    auto block = [&](int cadence) {
        QByteArray event = i32(0) + i32(3840) + i32(0x8080FF) + i32(0) + list({cadence}) + list({5}) + list({0}) +
                           i32(0) + cadences + types({0, 4, 7});
        for (int v : {1, 1, 0, 4, 4, 4, 0, 0, 0, 2, 2, 2, 0, 4, 0, 0})
            event += i16(int16_t(v));
        return i32(502) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + event + text("Chords 1");
    };

    MakeProject(kvTypeId("mxch"), block(0), "in.kvp", 0);
    Compose("in.kvp", "out.mid", 0, 3840);
    auto tracks = Played();
    ASSERT_EQ(tracks.size(), 8u);
    const int spans[8] = {64, 62, 62, 64, 64, 63, 60, 64};
    for (int span = 0; span < 8; ++span)
        EXPECT_EQ(pitchesAt(tracks, span * 480), std::vector<int>(8, spans[span])) << "span at " << span * 480;

    MakeProject(kvTypeId("mxch"), block(1), "in.kvp", 0);
    Compose("in.kvp", "out.mid", 0, 3840);
    tracks = Played();
    ASSERT_EQ(tracks.size(), 8u);
    EXPECT_EQ(pitchesAt(tracks, 2880), std::vector<int>(8, 60));
    EXPECT_EQ(pitchesAt(tracks, 3360), (std::vector<int>{60, 64, 55, 60, 64, 55, 60, 64}));
    EXPECT_EQ(pitchesAt(tracks, 3600), (std::vector<int>{55, 59, 50, 55, 59, 50, 55, 59}));
    for (const auto& notes : tracks)
        EXPECT_EQ(notes.back().Time, 3600) << "the cadence ends the phrase";
    const QString info = Tool({QStringLiteral("info"), Path("in.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Algorithmic Chords [mxch] events 1 flags 0x20330020 LoopOn 0 LoopCount 0")))
        << qPrintable(info);
}
