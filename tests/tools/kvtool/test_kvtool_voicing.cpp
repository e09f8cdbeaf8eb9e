// kvtool end to end with the sustain note, dynamics and fixed voicing modules:
// a new composition of eight default tracks with the algorithm first under
// the root, composed by the tool as a process, read back here note by note
// from the composed project and from the MIDI file the tool writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "blockbytes.h"
#include "meiterator.h"
#include "typeid.h"

namespace {

using kvblock::i32;

using Note = TToolNote;
using Tracks = std::vector<std::vector<Note>>;

class KvtoolVoicing : public KvtoolAlgorithmWorld {
protected:
    // The notes of the MIDI file the tool wrote, as the tool reads it back.
    Tracks Played(const char* midi)
    {
        Tool({QStringLiteral("convert"), Path(midi), Path("played.kvp")});
        EXPECT_EQ(ToolCode, 0) << qPrintable(ToolErrors);
        return Notes("played.kvp");
    }
    Tracks Notes(const char* file) { return TrackNotes(file); }
};

const Note* noteAt(const std::vector<Note>& notes, int time)
{
    for (const Note& n : notes)
        if (n.Time == time)
            return &n;
    return nullptr;
}

}  // namespace

TEST_F(KvtoolVoicing, ASustainSectionHoldsEveryTracksNoteToItsEnd)
{
    // LoopOn 0, every track ticked (no stored flags), one section [960, 1920).
    MakeProject(kvTypeId("hold"), i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + i32(960) + i32(960));
    Compose("in.kvp", "out.kvp", 0, 3840);
    Compose("in.kvp", "out.mid", 0, 3840);
    const Tracks composed = Notes("out.kvp");
    const Tracks played = Played("out.mid");
    ASSERT_EQ(composed.size(), 8u);
    ASSERT_EQ(played.size(), 8u);
    for (size_t t = 0; t < composed.size(); ++t) {
        const Note* held = noteAt(composed[t], 840);
        ASSERT_TRUE(held) << "track " << t + 1;
        EXPECT_EQ(held->Duration, 1080) << "track " << t + 1;
        for (const Note& n : composed[t])
            EXPECT_FALSE(n.Time > 840 && n.Time < 1920) << "track " << t + 1 << " note at " << n.Time;
        EXPECT_TRUE(noteAt(composed[t], 1920)) << "track " << t + 1;
        const Note* off = noteAt(played[t], 840);
        ASSERT_TRUE(off) << "track " << t + 1;
        EXPECT_EQ(off->Time + off->Duration, 1704) << "track " << t + 1;
    }
    const QString info = Tool({QStringLiteral("info"), Path("out.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Sustain Note [hold] events 1 flags 0x00030020 LoopOn 0 LoopCount 0")))
        << qPrintable(info);
}

TEST_F(KvtoolVoicing, ALinearEnvelopeRaisesTheVelocityFromNothingToTheStartValue)
{
    // LoopOn 0; one envelope over [0, 3840), linear from 0 % to 100 %, relative.
    MakeProject(kvTypeId("Dyn0"), i32(500) + QByteArray(4, '\0') + i32(0) + i32(1) + i32(0) + i32(3840) +
                                      QByteArray("\x00\x00\x64\x00\x01\x00\x00\x00", 8) + i32(0));
    Compose("in.kvp", "out.mid", 0, 3840);
    const Tracks played = Played("out.mid");
    ASSERT_EQ(played.size(), 8u);
    int notes = 0;
    for (size_t t = 0; t < played.size(); ++t)
        for (const Note& n : played[t]) {
            const int expected = std::max(1, 64 * n.Time / 3840);
            EXPECT_NEAR(n.Volume, expected, 1) << "track " << t + 1 << " note at " << n.Time;
            ++notes;
        }
    EXPECT_GT(notes, 8 * 4);
    const QString info = Tool({QStringLiteral("info"), Path("in.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Dynamics [Dyn0] events 1 flags 0x00130020 LoopOn 0 LoopCount 0")))
        << qPrintable(info);
}

TEST_F(KvtoolVoicing, AFixedVoicingStartsItsPitchesInTheFirstThreeTracks)
{
    // LoopOn 0; one voicing over [0, 1920) sounding 48, 55, 72 on tracks 1 to 3.
    QByteArray block = i32(500) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(1920) + i32(-1) + i32(0) +
                       i32(0) + QByteArray(4, '\0') + i32(2) + QByteArray("V", 2) + i32(8);
    for (int16_t pitch : {48, 55, 72, 0, 0, 0, 0, 0})
        block += QByteArray(reinterpret_cast<const char*>(&pitch), 2);
    block += i32(0x80FF00);
    MakeProject(kvTypeId("FxVc"), block);
    Compose("in.kvp", "out.mid", 0, 1920);
    const Tracks played = Played("out.mid");
    ASSERT_EQ(played.size(), 8u);
    const int pitches[3] = {48, 55, 72};
    for (size_t t = 0; t < 3; ++t) {
        bool found = false;
        for (const Note& n : played[t])
            if (n.Time == 0 && n.Pitch == pitches[t]) {
                found = true;
                EXPECT_EQ(n.Time + n.Duration, 1536) << "track " << t + 1;
            }
        EXPECT_TRUE(found) << "track " << t + 1;
    }
    for (size_t t = 3; t < 8; ++t)
        for (const Note& n : played[t])
            EXPECT_FALSE(n.Time == 0 && n.Duration == 1536) << "track " << t + 1;
    const QString info = Tool({QStringLiteral("info"), Path("in.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Fixed Voicing [FxVc] events 1 flags 0x00130020 LoopOn 0 LoopCount 0")))
        << qPrintable(info);
}
