// A tempo track alone under the root of a composition whose one section
// runs linearly from 60 to 120 quarter notes a minute over 0..9600, composed
// by the real engine: the track holds the tempo of the first step and then
// one event at each engine step where the whole-number tempo changes; a
// second run in cmReplace gives the same map, one in cmArrange a second set.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "objects/programworld.h"
#include "qtenvironment.h"
#include "typeid.h"

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_tempocompose"));

struct Ev {
    int32_t Time, Tempo;
    bool operator==(const Ev& o) const { return Time == o.Time && Tempo == o.Tempo; }
};
std::ostream& operator<<(std::ostream& os, const Ev& e) { return os << '{' << e.Time << ", " << e.Tempo << '}'; }

// The composition's state block (layout 405) with one section: 0..9600,
// 60 to 120 on the linear curve, a step of 120 ticks, no key.
QByteArray sectionBlock()
{
    BlockBuilder b;
    const int32_t head[] = {405, 96, 4, 240, 120, 0, 0, -1};
    for (int i = 0; i < 8; ++i)
        b.I32(4 * i, head[i]);
    b.F32(32, 0.0f);
    b.I32(36, 0);
    b.I32(40, 0);
    b.I32(44, 0);    // no fixed seed
    b.I32(48, 120);  // the controller's tempo
    b.I32(52, 1);
    b.I32(56, 0);
    b.I32(60, 9600);
    b.I16(64, 60);
    b.I16(66, 120);
    b.I16(68, 1);  // linear
    b.I16(70, 0);
    b.F32(72, 0.0f);
    b.I32(76, 120);
    b.I32(80, -1);
    b.I32(84, -1);
    b.I32(88, -1);
    b.I32(92, 0xFFFFB7);
    b.I32(96, 1);
    b.U8(100, 0);
    return b.Bytes;
}

class TempoCompose : public ComposeProgram {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SetUpProgram({"KV01Comp.so", "KV03Track.so", "KV14Tempo.so"}));
        Sink.Messages.clear();  // no view module here
        // Only the tempo track under the root.
        std::vector<TAbstrMusicObject*> nodes;
        Root->CollectObjects(nodes);
        for (TAbstrMusicObject* node : nodes)
            if (node != Root) {
                Root->RemoveChild(node);
                delete node;
            }
        QByteArray block = sectionBlock();
        Root->GetParameters()->LoadFromStream(reinterpret_cast<unsigned char*>(block.data()), int(block.size()));
        Tempo = Factory->CreateParameters(kvTypeId("Tpol"), nullptr);
        ASSERT_TRUE(Tempo);
        Root->AddChild(Factory->CreateMusicObject(Tempo), nullptr, cpFirst);
    }

    std::vector<Ev> Map() const
    {
        TMEventVector copies;
        Tempo->CopyTMEventRange(copies, 0, INT_MAX);
        std::vector<Ev> out;
        for (TMEvent* e : copies) {
            int32_t tempo = 0;
            std::memcpy(&tempo, reinterpret_cast<const char*>(e) + 8, 4);  // the record's third field
            EXPECT_EQ(e->Duration, 0);
            out.push_back({e->Time, tempo});
            kvFreeEvent(e);
        }
        return out;
    }

    TAbstrParameters* Tempo = nullptr;
};

// The steps of a run from 0: 0, then 960, then every 120 ticks; the curve's
// tempo at each, from the position as the composition holds it (a 32-bit
// float) in extended precision.
std::vector<Ev> expectedMap()
{
    std::vector<Ev> out;
    int32_t last = 0;
    for (int t = 0; t < 9600; t = t == 0 ? 960 : t + 120) {
        const float p = float(double(t) / 9600.0);
        const auto tempo = int32_t(std::trunc(60.0L + 60.0L * static_cast<long double>(p)));
        if (tempo != last)
            out.push_back({t, tempo});
        last = tempo;
    }
    return out;
}

TEST_F(TempoCompose, ALinearSectionBecomesOneEventPerWholeTempoChange)
{
    ComposeAll(9600);
    const std::vector<Ev> map = Map();
    ASSERT_GE(map.size(), 3u);
    EXPECT_EQ(map[0], (Ev{0, 60}));
    EXPECT_EQ(map[1], (Ev{960, 66})) << "the second step is one measure on";
    EXPECT_EQ(map.back().Tempo, 119) << "the curve never reaches its end inside the section";
    EXPECT_EQ(map, expectedMap());
    for (size_t i = 1; i < map.size(); ++i) {
        EXPECT_EQ((map[i].Time - 960) % 120, 0) << "an engine step: " << map[i];
        EXPECT_GT(map[i].Tempo, map[i - 1].Tempo);
    }

    ComposeAll(9600);
    EXPECT_EQ(Map(), expectedMap()) << "cmReplace clears the range first";

    Tempo->SetCompositionMode(TAbstrParameters::cmArrange);
    ComposeAll(9600);
    std::vector<Ev> twice;
    for (const Ev& e : expectedMap()) {
        twice.push_back(e);
        twice.push_back(e);
    }
    EXPECT_EQ(Map(), twice) << "cmArrange adds a second set beside the first";
}

}  // namespace
