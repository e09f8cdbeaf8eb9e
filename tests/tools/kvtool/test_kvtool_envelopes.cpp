// kvtool end to end with the envelope modules: a group holding "Track 1" and
// "Track 2", or the algorithm first in a container holding both, with one
// event whose flat full-range "Duration" envelope is on Track 1; composed by
// the tool as a process and read back here.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "blockbytes.h"
#include "typeid.h"

namespace {

using kvblock::i16;
using kvblock::i32;

constexpr int kDurationVariable = 4;  // the engine's fifth built-in variable

// LoopOn 0, one event 0..3840 with one envelope: target 0 (Track 1),
// "Duration" held at 100 % with no band.
QByteArray flatDurationBlock()
{
    QByteArray b = i32(402) + i32(0) + i32(0) + i16(0) + i16(0) + i32(1) + i32(0) + i32(3840) + i32(9549311) + i32(0) +
                   i32(6) + QByteArray("Flat\0", 5) + '\0' + i32(1) + i32(0) + i32(kDurationVariable);
    for (int16_t f : {10, 0, 0, 100, 0, 0, 100, 0, 0, 0, 0, 0})
        b += i16(f);
    return b;
}

class KvtoolEnvelopes : public KvtoolAlgorithmWorld {
protected:
    // Moves "Track 1" and "Track 2" under `container`.
    void Adopt(TAbstrMusicObject* root, TAbstrMusicObject* container)
    {
        for (const char* name : {"Track 1", "Track 2"}) {
            TAbstrMusicObject* track = Named(root, name);
            ASSERT_TRUE(track) << name;
            container->AddChild(track, nullptr, cpLast);
        }
    }
    // Composes 0..7680 and checks the onsets of the first two tracks read
    // back (Track 1 and Track 2).
    void ExpectTrackOneLongInsideTheEvent(const char* file)
    {
        Compose(file, "out.kvp", 0, 7680);
        const auto tracks = TrackNotes("out.kvp");
        ASSERT_GE(tracks.size(), 2u);
        std::vector<int> inside, after;
        for (size_t i = 1; i < tracks[0].size(); ++i)
            (tracks[0][i].Time <= 3840 ? inside : after).push_back(tracks[0][i].Time - tracks[0][i - 1].Time);
        ASSERT_FALSE(inside.empty());
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(inside, std::vector<int>(inside.size(), 480));
        EXPECT_EQ(after, std::vector<int>(after.size(), 120));
        for (size_t i = 1; i < tracks[1].size(); ++i)
            ASSERT_EQ(tracks[1][i].Time - tracks[1][i - 1].Time, 120) << "Track 2 note " << i;
    }
};

}  // namespace

TEST_F(KvtoolEnvelopes, AGroupLengthensTheNotesOfItsEnvelopedTrackOnly)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_TRUE(root);
    TAbstrMusicObject* group = Insert(root.get(), kvTypeId("eNgP"));
    ASSERT_TRUE(group);
    Adopt(root.get(), group);
    // The block names its envelope's target by position among the group's
    // members, which a change of the tree resolves at once: it goes in once
    // they are there, as a read project's block does.
    kvblock::load(*group->GetParameters(), flatDurationBlock());
    SaveProject(root.get(), "group.kvp");
    ExpectTrackOneLongInsideTheEvent("group.kvp");
    const QString info = Tool({QStringLiteral("info"), Path("group.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Envelopes Group [eNgP] events 1 flags 0x00130022"))) << qPrintable(info);
}

TEST_F(KvtoolEnvelopes, AnAlgorithmFirstInAContainerShapesItsSiblings)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_TRUE(root);
    TAbstrMusicObject* container = Factory->NewMusicObjectOfKind(1);
    ASSERT_TRUE(container);
    container->SetName(QStringLiteral("Pair"));
    root->AddChild(container, nullptr, cpFirst);  // its tracks are read back first
    Adopt(root.get(), container);
    ASSERT_TRUE(Insert(container, kvTypeId("eNal"), flatDurationBlock()));
    SaveProject(root.get(), "algorithm.kvp");
    ExpectTrackOneLongInsideTheEvent("algorithm.kvp");
    const QString info = Tool({QStringLiteral("info"), Path("algorithm.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Envelopes Algorithm [eNal] events 1 flags 0x00130020")))
        << qPrintable(info);
}
