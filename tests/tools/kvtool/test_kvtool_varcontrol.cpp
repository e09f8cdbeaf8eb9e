// kvtool end to end with the variable-control modules: a span that sets
// Track 1's "Duration" to a fixed 4 lengthens its notes inside the span
// only, whether the group holds the tracks or the single-object twin sits
// beside them.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "abstrmusicobject.h"
#include "algorithmworld.h"
#include "blockbytes.h"
#include "typeid.h"
#include "variableproperties.h"

namespace {

using namespace kvblock;

class KvtoolVarControl : public KvtoolAlgorithmWorld {
protected:
    // One span 0..1920, LoopOn 0, that sets Track 1's "Duration" to 4;
    // `holder` is the node whose subtree the kind drives.
    static QByteArray Block(TAbstrMusicObject* holder, TAbstrParameters* track)
    {
        TParametersVector parms;
        holder->CollectParameters(parms, 0);
        int position = 0;
        for (TAbstrParameters* p : parms) {
            if (p == track)
                break;
            position += p->GetVariableCount() > 0;
        }
        // This process has no engine, so the track numbers its variables by
        // position; the tool's engine registers "Duration" fifth.
        const int duration = 4;
        TVariableProperties v;
        for (int i = 0; i < track->GetVariableCount(); ++i)
            if (track->GetVariableName(i) == QLatin1String("Duration"))
                EXPECT_TRUE(track->GetVariableValue(v, i));
        v.SetHigh = v.SetLow = v.SetStart = v.High = v.Low = 4;
        QByteArray record = i32(position) + i32(duration) + i32(int32_t(v.Flags));
        for (int32_t f : {v.Maximum, v.Minimum, v.High, v.Low, v.Value, v.PreviousValue, v.ChangeLimit, v.Step,
                          v.SetHigh, v.SetLow, v.SetStart, v.SetChangeLimit, v.Reserved1, v.Reserved2})
            record += i32(f);
        return i32(402) + i32(0) + i32(0) + i16(0) + i16(0) + i32(1) + i32(0) + i32(1920) + i32(0xFFFFB7) +
               i32(0) + text("Control 1") + i32(1) + record;
    }
    static std::vector<int> Starts(const std::vector<TToolNote>& notes)
    {
        std::vector<int> out;
        for (const TToolNote& n : notes)
            out.push_back(n.Time);
        return out;
    }
    void ExpectTrack1LengthenedInsideTheSpan(const char* file)
    {
        Compose(file, "out.kvp", 0, 3840);
        const auto tracks = TrackNotes("out.kvp");
        ASSERT_GE(tracks.size(), 2u);
        std::vector<int> inside{0, 480, 960, 1440}, throughout;
        for (int t = 1920; t < 3840; t += 120)
            inside.push_back(t);
        for (int t = 0; t < 3840; t += 120)
            throughout.push_back(t);
        EXPECT_EQ(Starts(tracks[0]), inside);
        EXPECT_EQ(Starts(tracks[1]), throughout);
    }
};

}  // namespace

TEST_F(KvtoolVarControl, AGroupSpanSetsItsTracksVariableOnlyInsideIt)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_TRUE(root);
    TAbstrMusicObject* group = Factory->InsertAlgorithm(root.get(), kvTypeId("cgRP"));
    ASSERT_TRUE(group);
    for (const char* name : {"Track 1", "Track 2"}) {
        TAbstrMusicObject* track = Named(root.get(), name);
        ASSERT_TRUE(track);
        group->AddChild(track, nullptr, cpLast);
    }
    load(*group->GetParameters(), Block(group, Named(root.get(), "Track 1")->GetParameters()));
    SaveProject(root.get(), "group.kvp");
    ExpectTrack1LengthenedInsideTheSpan("group.kvp");
    const QString info = Tool({QStringLiteral("info"), Path("group.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("[cgRP] events 1 flags 0x00130022 LoopOn 0"))) << qPrintable(info);
}

TEST_F(KvtoolVarControl, TheTwinSetsTheVariableOfATrackBesideIt)
{
    std::unique_ptr<TAbstrMusicObject> root(Factory->NewComposition());
    ASSERT_TRUE(root);
    TAbstrMusicObject* algo = Factory->InsertAlgorithm(root.get(), kvTypeId("cntA"));
    ASSERT_TRUE(algo);
    load(*algo->GetParameters(), Block(root.get(), Named(root.get(), "Track 1")->GetParameters()));
    SaveProject(root.get(), "algo.kvp");
    ExpectTrack1LengthenedInsideTheSpan("algo.kvp");
    const QString info = Tool({QStringLiteral("info"), Path("algo.kvp")});
    EXPECT_TRUE(info.contains(QStringLiteral("[cntA] events 1 flags 0x00130020 LoopOn 0"))) << qPrintable(info);
}
