// kvtool end to end with the hierarchical meter and the canon: a new
// composition of eight default tracks with the algorithm first under the
// root, composed by the tool as a process into a MIDI file, read back note
// by note from the file as the tool converts it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "meiterator.h"
#include "typeid.h"

namespace {

QByteArray i32(int32_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); }
QByteArray i16(int16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }
QByteArray text(const QByteArray& t) { return i32(int32_t(t.size()) + 1) + t + '\0'; }

struct Note {
    int Time, Pitch, Volume;
    bool operator==(const Note& o) const { return Time == o.Time && Pitch == o.Pitch && Volume == o.Volume; }
};

class KvtoolMeterCanon : public KvtoolAlgorithmWorld {
protected:
    // The tracks' notes of a composed MIDI file, converted by the tool.
    std::vector<std::vector<Note>> Played(const char* midi)
    {
        std::vector<std::vector<Note>> out;
        Tool({QStringLiteral("convert"), Path(midi), Path("played.kvp")});
        EXPECT_EQ(ToolCode, 0) << qPrintable(ToolErrors);
        std::unique_ptr<TAbstrMusicObject> root = Open("played.kvp");
        if (!root)
            return out;
        TParametersVector parms;
        root->CollectParameters(parms, obfNoteTrack);
        for (TAbstrParameters* track : parms) {
            out.emplace_back();
            std::unique_ptr<TMEIterator> it(track->GetTMEventEnumerator());
            for (TMEvent* e = it->First(); e; e = it->Next()) {
                QVariant pitch, volume;
                track->GetTMEPropertyValue(e, QStringLiteral("Pitch"), pitch);
                track->GetTMEPropertyValue(e, QStringLiteral("Volume"), volume);
                out.back().push_back({e->Time, pitch.toInt(), volume.toInt()});
            }
        }
        return out;
    }
    static TAbstrMusicObject* Named(TAbstrMusicObject* root, const char* name)
    {
        std::vector<TAbstrMusicObject*> nodes;
        root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node->GetName() == QLatin1String(name))
                return node;
        return nullptr;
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
    const auto tracks = Played("meter.mid");
    ASSERT_EQ(tracks.size(), 8u);
    for (size_t t = 0; t < tracks.size(); ++t) {
        std::vector<std::pair<int, int>> expected, seen;
        for (int time = 0; time < 3840; time += 240)
            expected.push_back({time, (time / 240) % 3 == 0 ? 74 : 67});
        for (int time = 3840; time < 5760; time += 120)
            expected.push_back({time, 64});
        for (const Note& n : tracks[t])
            seen.push_back({n.Time, n.Volume});
        EXPECT_EQ(seen, expected) << "track " << t + 1;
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
    const auto tracks = Played("canon.mid");
    ASSERT_EQ(tracks.size(), 8u);
    // The canon comes first in the tree, and Track 8 with it.
    const std::vector<Note>& copies = tracks[0];
    const std::vector<Note>& lead = tracks[1];
    ASSERT_FALSE(lead.empty());
    std::vector<std::pair<int, int>> expected, seen;
    for (const Note& n : lead)
        if (n.Time + 480 < 3840)
            expected.push_back({n.Time + 480, n.Pitch + 5});
    for (const Note& n : copies)
        seen.push_back({n.Time, n.Pitch});
    EXPECT_EQ(seen, expected);
    EXPECT_GE(copies.front().Time, 480);
    const QString info = Tool({QStringLiteral("info"), Path("canon.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("Canon [Fug0] events 1 flags 0x20330022 LoopOn 0"))) << qPrintable(info);
}
