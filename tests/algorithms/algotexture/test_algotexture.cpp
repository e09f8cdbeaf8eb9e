// The algorithmic texture: the tracks a column silences, the column chosen
// through "Micro Texture" after the minimum duration and on the beat the
// event asks for, the constraint chain, the block written out by hand, and
// blocks refused whole.
#include <gtest/gtest.h>

#include "qtenvironment.h"
#include "texturegridworld.h"

using namespace kvblock;
using namespace kvalgotexture;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_algotexture"));

class AlgoTexture : public TextureGridWorld {
protected:
    void SetUp() override
    {
        TextureGridWorld::SetUp();
        AddTrack("A");
        AddTrack("B");
        AddTrack("C");
    }
};

}  // namespace

TEST_F(AlgoTexture, ANewEventSilencesEveryTrack)
{
    const TThemeEvent& e = *static_cast<TThemeEvent*>(Algo->NewTMEvent(0, 960));
    EXPECT_EQ(e.Name, QStringLiteral("AlgoTexture 1"));
    EXPECT_EQ(e.Rows, 3);
    EXPECT_EQ(e.Columns, 1);
    EXPECT_EQ(e.Colour, 0xFFB5DA);
    EXPECT_EQ(static_cast<TThemeEvent*>(Algo->NewTMEvent(960, 960))->Name, QStringLiteral("AlgoTexture 2"));
    Algo->PreCompose(Steps, 0, 960);
    EXPECT_EQ(Run({0, 120}), (std::vector<std::vector<int>>{{0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(Algo->GetVariableCount(), 1);
    EXPECT_EQ(Algo->GetVariableName(0), QStringLiteral("Micro Texture"));
}

TEST_F(AlgoTexture, TheMappedColumnChoosesWhoPlays)
{
    AddEvent(0, 1920, {{1, 0}, {0, 1}, {1, 1}});
    Steps.Column = [](int time) { return time >= 480 ? 1 : 0; };
    Algo->PreCompose(Steps, 0, 1920);
    EXPECT_EQ(Run({0, 120, 480, 600}),
              (std::vector<std::vector<int>>{{3, 0, 3}, {3, 0, 3}, {0, 3, 3}, {0, 3, 3}}));
}

TEST_F(AlgoTexture, WithoutAControllerColumnZeroStays)
{
    AddEvent(0, 1920, {{1, 0}, {0, 1}, {1, 1}});
    Algo->PreCompose(Steps, 0, 1920);
    EXPECT_EQ(Run({0, 480, 960, 1800}), std::vector<std::vector<int>>(4, {3, 0, 3}));
    // Outside every event nothing is constrained.
    Algo->SetAttributeValue(QStringLiteral("LoopOn"), 0);
    EXPECT_EQ(Run({1920}), (std::vector<std::vector<int>>{{3, 3, 3}}));
}

TEST_F(AlgoTexture, TheColumnIsReconsideredAfterTheMinimumDurationOnTheBeatAsked)
{
    struct Case {
        const char* name;
        int16_t beatMode;
        std::vector<int> columns;  // at 0, 120, ... 1800
    };
    // Every step asks for the column its measure's number gives; beats are strong at multiples of 960.
    const Case cases[] = {
        {"any beat", 0, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}},
        {"strong beats only", 2, {0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"weak beats only", 1, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        Algo->DeleteTMEvent(Algo->FindTMEvent(0, false));
        TThemeEvent& e = AddEvent(0, 3840, {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
        e.MinDuration = 480;
        e.BeatMode = c.beatMode;
        Steps.Column = [](int time) { return time / 480; };
        Steps.Strong = [](int time) { return time % 960 == 0; };
        Algo->PreCompose(Steps, 0, 3840);
        std::vector<int> seen;
        for (int t = 0; t < 1920; t += 120) {
            Step(t);
            seen.push_back(Algo->GetCurrentColumn());
        }
        EXPECT_EQ(seen, c.columns) << c.name;
    }
}

TEST_F(AlgoTexture, AColumnOffTheGridLeavesTheCurrentOne)
{
    TThemeEvent& e = AddEvent(0, 1920, {{1, 0}, {0, 1}, {1, 1}});
    int asked = 1;
    Steps.Column = [&asked](int) { return asked; };
    Algo->PreCompose(Steps, 0, 1920);
    Run({0, 120});
    EXPECT_EQ(Algo->GetCurrentColumn(), 1);
    for (int column : {2, -1, 40}) {
        asked = column;
        Step(240);
        EXPECT_EQ(Algo->GetCurrentColumn(), 1) << column;
    }
    // An event whose last column went silences nothing.
    e.Fit(3, 0);
    EXPECT_EQ(Run({360}), (std::vector<std::vector<int>>{{3, 3, 3}}));
}

TEST_F(AlgoTexture, AnEarlierConstraintAnsweringZeroWins)
{
    AddEvent(0, 960, {{0}, {0}, {1}});
    Answering other(0);
    Algo->PreCompose(Steps, 0, 960);
    Step(0);
    Steps.AddConstraint(Engine.RegisterVariable(QStringLiteral("Voice Count")), &other);
    // The chain runs first: its 0 ends the mapping with the value it left.
    EXPECT_EQ(VoicesOf(*Tracks[0]), 3);
    EXPECT_EQ(VoicesOf(*Tracks[2]), 3);
}

TEST_F(AlgoTexture, ARemovedCurrentEventIsNotReadAgain)
{
    AddEvent(0, 960, {{0}, {0}, {0}});
    Algo->PreCompose(Steps, 0, 960);
    Step(0);
    Algo->DeleteTMEvent(Algo->FindTMEvent(0, false));
    EXPECT_EQ(VoicesOf(*Tracks[0]), 3);
    EXPECT_EQ(Run({120}), (std::vector<std::vector<int>>{{3, 3, 3}}));
}

TEST_F(AlgoTexture, TheBlockIsVersion402WithGridsAndNames)
{
    TThemeEvent& e = AddEvent(0, 960, {{1, 0}, {0, 1}, {1, 1}});
    e.MinDuration = 480;
    e.BeatMode = 2;
    AddEvent(960, 480, {{1}, {1}, {1}}).Name = QString();
    const QByteArray expected = i32(402) + i32(1) + i32(0) + i32(0) + i32(2) +
                                i32(0) + i32(960) + i32(0xFFB5DA) + i32(0) + i16(3) + i16(2) + i16(480) + i16(2) +
                                QByteArray("\x01\x00\x00\x01\x01\x01", 6) + text("AlgoTexture 1") +
                                i32(960) + i32(480) + i32(0xFFB5DA) + i32(0) + i16(3) + i16(1) + i16(0) + i16(0) +
                                QByteArray("\x01\x01\x01", 3) + i32(1) + QByteArray(1, '\0');
    EXPECT_EQ(blockOf(*Algo), expected);

    TThemeParms copy(&Factory, kAlgoTexture, kAlgoTextureFlags);
    load(copy, expected);
    EXPECT_EQ(blockOf(copy), expected);
    std::unique_ptr<TAbstrParameters> clone(Algo->Clone());
    EXPECT_EQ(blockOf(*clone), expected);
}

TEST_F(AlgoTexture, AnotherVersionOrADamagedBlockIsRefusedWhole)
{
    AddEvent(0, 960, {{1}, {0}, {1}});
    const QByteArray head = i32(402) + i32(0) + i32(0) + i32(0) + i32(1);
    const QByteArray event = i32(0) + i32(960) + i32(0) + i32(0);
    expectBlocksChangeNothing(*Algo, {
        {"version 401", i32(401) + i32(0) + i32(0) + i32(0) + i32(0), false},
        {"empty", QByteArray(), false},
        {"a count past the end", head, true},
        {"cells past the end", head + event + i16(100) + i16(100) + i16(0) + i16(0) + text("X"), true},
        {"negative rows", head + event + i16(-1) + i16(1) + i16(0) + i16(0) + text("X"), true},
        {"a name past the end", head + event + i16(1) + i16(1) + i16(0) + i16(0) + "\x01" + i32(50), true},
    });
}

namespace {

// Each track keeps its row in every event through the tree's edits; a new
// track is never silenced, and neither is one made where a deleted one was.
TEST_F(AlgoTexture, EachTracksRowStaysWithItThroughTheTreesEdits)
{
    using TByTrack = TByTrack<int>;
    ExpectSettingsFollowTracks<TThemeParms, int>(
        [this] { return std::make_unique<TThemeParms>(&Factory, kAlgoTexture, kAlgoTextureFlags); },
        [](TThemeParms& algo, const TByTrack& cells) {
            auto* e = static_cast<TThemeEvent*>(algo.NewTMEvent(0, 960));
            const std::vector<TAbstrParameters*> tracks = algo.GetTracks();
            for (size_t i = 0; i < tracks.size(); ++i)
                e->SetCell(int(i), 0, uint8_t(cells.at(tracks[i]->GetOwner()->GetName())));
        },
        [](TThemeParms& algo) {
            // A track without a row plays, as one whose cell is on.
            TByTrack out;
            const auto* e = static_cast<const TThemeEvent*>(algo.EventAt(0));
            const std::vector<TAbstrParameters*> tracks = algo.GetTracks();
            for (size_t i = 0; e && i < tracks.size(); ++i)
                out[tracks[i]->GetOwner()->GetName()] = int(i) < e->Rows ? e->Cell(int(i), 0) : 1;
            return out;
        },
        {{"A", 0}, {"B", 1}, {"C", 0}}, 1);
}

// A track added at the end has no row until the editor fits the grid; one
// put in before a track with a row gets a row playing in every column, and
// rows past the list stay after it.
TEST_F(AlgoTexture, ANewTracksRowIsMadeOnlyWhereOneMustStand)
{
    AddEvent(0, 960, {{0, 1}, {1, 0}, {0, 0}, {1, 1}});
    Structure(*Algo);
    InsertTrack(Parent.Children.size(), *Algo);
    const auto* e = static_cast<const TThemeEvent*>(Algo->EventAt(0));
    EXPECT_EQ(e->Rows, 5);
    EXPECT_EQ(e->Cells, (std::vector<uint8_t>{0, 1, 1, 0, 0, 0, 1, 1, 1, 1})) << "A, B, C, New, then the row past";
    Nodes.back()->Name = QStringLiteral("Last");
    DeleteTrack(QStringLiteral("B"), *Algo);
    EXPECT_EQ(e->Cells, (std::vector<uint8_t>{0, 1, 0, 0, 1, 1, 1, 1}));
}

}  // namespace

namespace {

// Rows of A, B, C and one past the list, read from a block; a track put in
// before C: its row plays in both columns, the row past the list stays
// last.
TEST_F(AlgoTexture, ABlockIsWrittenByTheTracksPositionsAfterTheTreesEdits)
{
    const auto block = [](int16_t rows, const QByteArray& cells) {
        return i32(402) + i32(0) + i32(0) + i32(0) + i32(1) + i32(0) + i32(960) + i32(0xFFB5DA) + i32(0) +
               i16(rows) + i16(2) + i16(0) + i16(0) + cells + text("Grid");
    };
    load(*Algo, block(4, QByteArray("\x01\x00\x00\x01\x00\x00\x01\x01", 8)));
    Structure(*Algo);
    InsertTrack(3, *Algo);
    ASSERT_EQ(NamesOf(Algo->GetTracks()), (QStringList{"A", "B", "New", "C"}));
    EXPECT_EQ(blockOf(*Algo).toHex(), block(5, QByteArray("\x01\x00\x00\x01\x01\x01\x00\x00\x01\x01", 10)).toHex());
}

}  // namespace
