// The picture scan's state block: version 410 written byte for byte, read
// back against the parent's tracks, version 405's mapping words, pending
// rows kept while no track is known, and damaged blocks refused whole.
#include <gtest/gtest.h>

#include <QByteArray>

#include "attractorworld.h"
#include "algoparms.h"
#include "bytestream.h"
#include "freeattractor.h"

using namespace kvpicturescan;

namespace {

// Fixture whose helpers spell expected blocks out of the byte helpers (i32, f32, name, bytes,
// head, entry410, entry405), so each check compares hex strings and a mismatch shows the bytes
// where two blocks part.
class PictureScanBlock : public AttractorWorld {
protected:
    // Two tracks under the parent: Pitch, Volume, Duration / Pitch, Volume.
    void TwoTracks()
    {
        // Second's node is Nodes[1], which the removal cases rely on when they take Nodes[1] out
        // of the tree.
        First = &AddTrack({QStringLiteral("Pitch"), QStringLiteral("Volume"), QStringLiteral("Duration")});
        Second = &AddTrack({QStringLiteral("Pitch"), QStringLiteral("Volume")});
    }
    // The cast assumes a kAfre object's attractor is a TFreeAttractor; it is how the cases reach
    // AddPoint and the Orbit list.
    static TFreeAttractor& Orbit(TAlgoParms& algo) { return *static_cast<TFreeAttractor*>(algo.GetAttractor()); }

    // The tail of a block: no picture, the attractor "Spiral" at (0.25,
    // 0.75), density 3, the marker and an orbit of one point.
    static QByteArray Tail()
    {
        // The orbit count 1 comes just before its one point, so it sits 12 bytes from the end (4
        // for the count, 8 for two floats). The marker sits 16 from the end; the damaged-block
        // cases cut or patch at those offsets.
        return i32(1) + name("Spiral") + f32(0.25f) + f32(0.75f) + i32(3) + i32(0x0001631D) + i32(1) +
               f32(0.5f) + f32(0.125f);
    }
    static QByteArray Block410()
    {
        // The third head argument reads back as GetAdvancePerRequest. The entries are Pitch and
        // Volume selected and Duration not. The matrix is 2 rows by 3 columns, row by track and
        // column by entry: row one {1, 8, 0} is First's Pitch 1 and Volume 8, and row two {4, 0,
        // 0} is Second's Pitch 4, with 0 for no channel.
        return head(410, 9, true) + i32(3) + entry410("Pitch", true) + entry410("Volume", true) +
               entry410("Duration", false) + i32(2) + i32(3) + bytes({1, 8, 0, 4, 0, 0}) + Tail();
    }
    static QByteArray Block405()
    {
        // No matrix here: each entry carries its own 405 mapping word instead (Pitch 3 selected,
        // Volume 5 not selected).
        return head(405, 0, false) + i32(2) + entry405("Pitch", 3, true) + entry405("Volume", 5, false) + Tail();
    }

    // These stay null until TwoTracks or an AddTrack call sets them.
    TestTrack* First = nullptr;
    TestTrack* Second = nullptr;
};

}  // namespace

TEST_F(PictureScanBlock, TwoTracksAndThreeVariablesAreWrittenByteForByte)
{
    TwoTracks();
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    Place(algo);
    algo.SetAttributeValue(QStringLiteral("SeedValue"), 9);
    algo.SetControlVariableSelected(0, true);
    algo.SetControlVariableSelected(1, true);
    // Laid out by track order and entry order, these three cells give Block410's row bytes {1, 8,
    // 0, 4, 0, 0}.
    algo.SetMapping({{{Index("Pitch"), First}, 1}, {{Index("Volume"), First}, 8}, {{Index("Pitch"), Second}, 4}});
    algo.GetAttractor()->SetName(QStringLiteral("Spiral"));
    algo.GetAttractor()->SetStartPoint(0.25f, 0.75f, 0.5f);
    Orbit(algo).AddPoint(0.5f, 0.125f);
    EXPECT_EQ(blockOf(algo).toHex(), Block410().toHex());
}

TEST_F(PictureScanBlock, A410BlockIsReadIntoTheTracksInTheirOrder)
{
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    load(algo, Block410());
    // With no track under the parent the matrix rows cannot be tied to any track, so they wait as
    // pending rows.
    EXPECT_TRUE(algo.GetRowsPending());
    EXPECT_FALSE(algo.GetAdvancePerRequest() == false);
    EXPECT_EQ(algo.GetAttractor()->GetName(), QStringLiteral("Spiral"));
    EXPECT_EQ(algo.GetAttractor()->StartY(), 0.75f);
    ASSERT_EQ(Orbit(algo).Orbit.size(), 1u);
    EXPECT_EQ(algo.GetControlVariableCount(), 3);
    EXPECT_TRUE(algo.GetControlVariableSelected(1));

    TwoTracks();
    Place(algo);
    // Place must come first: SynchroniseMapping pairs pending rows with the tracks in their order
    // under the parent, then clears the pending state.
    algo.SynchroniseMapping();
    EXPECT_FALSE(algo.GetRowsPending());
    EXPECT_EQ(algo.GetMapping(), (TKVAttractorAlgo::TMapping{{{Index("Pitch"), First}, 1},
                                                              {{Index("Volume"), First}, 8},
                                                              {{Index("Pitch"), Second}, 4}}));
    // Written again with the tracks known: the same bytes.
    EXPECT_EQ(blockOf(algo).toHex(), Block410().toHex());
}

// Only one track is present, so row one goes to First and row two, having no track, is dropped
// rather than kept pending.
TEST_F(PictureScanBlock, AgainstOneTrackTheSecondRowIsDropped)
{
    First = &AddTrack({QStringLiteral("Pitch"), QStringLiteral("Volume"), QStringLiteral("Duration")});
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    load(algo, Block410());
    Place(algo);
    algo.SynchroniseMapping();
    EXPECT_EQ(algo.GetMapping(),
              (TKVAttractorAlgo::TMapping{{{Index("Pitch"), First}, 1}, {{Index("Volume"), First}, 8}}));
}

// Writing the block drops the removed track's cells from the mapping too, as the last check shows.
TEST_F(PictureScanBlock, ATrackTakenFromTheTreeIsNoRowOfTheNextBlock)
{
    TwoTracks();
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    Place(algo);
    algo.SetMapping({{{Index("Pitch"), First}, 1}, {{Index("Pitch"), Second}, 4}});
    Parent.RemoveChild(Nodes[1].get());
    const QByteArray block = blockOf(algo);
    // One row of three columns, {1, 0, 0}, then the i32(1) that opens the tail, so no second row
    // can lie between them.
    const QByteArray oneRow = i32(1) + i32(3) + bytes({1, 0, 0}) + i32(1);
    EXPECT_TRUE(block.contains(oneRow)) << block.toHex().constData();
    EXPECT_EQ(algo.GetMapping(), (TKVAttractorAlgo::TMapping{{{Index("Pitch"), First}, 1}}));
}

// Without tracks, a block's pending data is written back unchanged, and for the 405 block that
// means the 405 form.
TEST_F(PictureScanBlock, AWrittenBlockKeepsPendingRowsWhileNoTrackIsKnown)
{
    for (const QByteArray& block : {Block410(), Block405()}) {
        TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
        load(algo, block);
        EXPECT_EQ(blockOf(algo).toHex(), block.toHex());
    }
}

// Word 3 on the selected Pitch entry gives channel 4 to every track that has Pitch. The unselected
// Volume entry assigns nothing, so the third track gets no cell.
TEST_F(PictureScanBlock, A405PitchMappingOf3GivesEveryPitchTrackRG)
{
    TwoTracks();
    TestTrack& drums = AddTrack({QStringLiteral("Volume")});
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    load(algo, Block405());
    EXPECT_FALSE(algo.GetAdvancePerRequest());
    Place(algo);
    algo.SynchroniseMapping();
    EXPECT_EQ(algo.GetMapping(),
              (TKVAttractorAlgo::TMapping{{{Index("Pitch"), First}, 4}, {{Index("Pitch"), Second}, 4}}));
    EXPECT_EQ(algo.GetMapping().count({Index("Volume"), &drums}), 0u);
    EXPECT_STREQ(kChannelNames[4 - 1], "RG");

    // With nothing selected nothing is assigned.
    TAlgoParms unselected(&Factory, kAfre, kPictureScanFlags);
    // Same block shape, but the Pitch entry is not selected.
    load(unselected, head(405, 0, true) + i32(1) + entry405("Pitch", 3, false) + Tail());
    // The owner is set directly, without Place, and detached at the end before this local object
    // goes.
    unselected.SetOwner(&AlgoNode);
    unselected.SynchroniseMapping();
    EXPECT_TRUE(unselected.GetMapping().empty());
    // Nothing is assigned, yet the pending rows are still resolved.
    EXPECT_FALSE(unselected.GetRowsPending());
    unselected.SetOwner(nullptr);
}

// No throw is expected: an unknown version is skipped and the object keeps its state.
TEST_F(PictureScanBlock, OtherVersionsAreIgnored)
{
    TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
    const QByteArray before = blockOf(algo);
    QByteArray other = Block410();
    // Byte 0 is the version's low byte: 410 is 0x19A, so 0x9B there makes 0x19B.
    other[0] = char(0x9B);  // 411
    load(algo, other);
    EXPECT_EQ(blockOf(algo), before);
}

TEST_F(PictureScanBlock, DamagedBlocksAreRefusedWholeAndChangeNothing)
{
    const QByteArray good = Block410();
    // Finds the matrix's row and column counts plus row one, so the matrix cases can patch at that
    // offset.
    const int matrixAt = good.indexOf(i32(2) + i32(3) + bytes({1, 8, 0}));
    ASSERT_GT(matrixAt, 0);
    // Overwrites bytes in place, keeping the block's length.
    auto patched = [&](int at, const QByteArray& with) {
        QByteArray b = good;
        b.replace(at, with.size(), with);
        return b;
    };
    struct Case {
        const char* name;
        QByteArray block;
    };
    // Offset 22 holds this block's entry count and 26 the first name's length. 0x10000 rows by
    // 0x10000 columns is 2^32 cells. The code case has one row of six columns for three entries,
    // with a 2 in column 5.
    const Case cases[] = {
        {"only the version", good.left(4)},
        {"cut in the entries", good.left(40)},
        {"cut in the matrix", good.left(matrixAt + 10)},
        {"cut before the marker", good.left(good.size() - 16)},
        {"a negative entry count", patched(22, i32(-1))},
        {"more entries than bytes", patched(22, i32(100000))},
        {"a name longer than the block", patched(26, i32(0x7FFFFFF0))},
        {"rows x columns beyond 32 bits", patched(matrixAt, i32(0x10000) + i32(0x10000))},
        {"a negative row count", patched(matrixAt, i32(-2))},
        {"a code beyond the entries", patched(matrixAt, i32(1) + i32(6) + bytes({1, 0, 0, 0, 0, 2}))},
        // Rows of one column for three entries would be written back three
        // times as wide: over many rows and entries, a block of gigabytes.
        {"fewer columns than entries", patched(matrixAt, i32(6) + i32(1))},
        {"an orbit longer than the block", patched(good.size() - 12, i32(1000))},
    };
    // Each case's Place adds the object's node to the tree; the pop_back at the end removes it, so
    // every case starts from the same tree.
    TwoTracks();
    for (const Case& c : cases) {
        TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
        Place(algo);
        // A state unlike the damaged block's (entry 0 selected, First's Pitch on 2, a second orbit
        // point), so any partial read would show in the bytes.
        algo.SetControlVariableSelected(0, true);
        algo.SetMapping({{{Index("Pitch"), First}, 2}});
        Orbit(algo).AddPoint(0.75f, 0.75f);
        const QByteArray before = blockOf(algo);
        EXPECT_THROW(load(algo, c.block), EStreamError) << c.name;
        EXPECT_EQ(blockOf(algo).toHex(), before.toHex()) << c.name;
        // A refused block leaves no pending rows behind either.
        EXPECT_FALSE(algo.GetRowsPending()) << c.name;
        Parent.Children.pop_back();
    }
}

namespace {

// Channels of tracks A, B and C (Pitch 1, 4 and 7) set in the editor or read
// from a block: each track keeps its own through the tree's edits, before any
// Compose too; a track out of the tree keeps its channel while it lives and
// gets it back when it returns; a new track, even one made at a deleted
// track's address, has none.
TEST_F(PictureScanBlock, EachTracksChannelsStayWithItThroughTheTreesEdits)
{
    const QByteArray tail = Tail();
    struct Case {
        const char* name;
        std::function<void(TAlgoParms&)> edit;
        std::map<QString, int> expected;  // each track's Pitch channel
    };
    // The tracks' names by their objects; a new one may take a deleted one's
    // address.
    std::map<const TAbstrParameters*, QString> names;
    const auto takeOut = [this](TAlgoParms& algo, int node) {
        Parent.RemoveChild(Nodes[size_t(node)].get());
        algo.Signal(TAMOCodes::amoStructureChanged, 0);
    };
    const auto putBefore = [this](TAlgoParms& algo, int node, int at) {
        FakeMusicObject* n = Nodes[size_t(node)].get();
        Parent.Children.insert(Parent.Children.begin() + at, n);
        n->Parent = &Parent;
        algo.Signal(TAMOCodes::amoStructureChanged, 0);
    };
    // AddTrack appends the new node last; it is popped and put back at `at`.
    const auto insertNew = [this, &names](TAlgoParms& algo, int at) {
        names[&AddTrack({QStringLiteral("Pitch")})] = QStringLiteral("New");
        Parent.Children.pop_back();
        FakeMusicObject* n = Nodes.back().get();
        Parent.Children.insert(Parent.Children.begin() + at, n);
        n->Parent = &Parent;
        algo.Signal(TAMOCodes::amoStructureChanged, 0);
    };
    // Clearing Parameters and freeing the track lets a later allocation reuse B's address.
    const auto deleteB = [&](TAlgoParms& algo) {
        takeOut(algo, 1);
        Nodes[1]->Parameters = nullptr;
        Tracks[1].reset();
    };
    // Children: 0 the algorithm, then A, B, C (nodes 0, 1, 2).
    const Case cases[] = {
        {"a track inserted before B", [&](TAlgoParms& a) { insertNew(a, 2); },
         {{"A", 1}, {"New", 0}, {"B", 4}, {"C", 7}}},
        {"B moved first", [&](TAlgoParms& a) { takeOut(a, 1); putBefore(a, 1, 1); },
         {{"B", 4}, {"A", 1}, {"C", 7}}},
        {"B out of the tree", [&](TAlgoParms& a) { takeOut(a, 1); }, {{"A", 1}, {"C", 7}}},
        {"B out and back last", [&](TAlgoParms& a) { takeOut(a, 1); putBefore(a, 1, 3); },
         {{"A", 1}, {"C", 7}, {"B", 4}}},
        {"B deleted, then a track made in its place",
         [&](TAlgoParms& a) {
             deleteB(a);
             insertNew(a, 2);
         },
         {{"A", 1}, {"New", 0}, {"C", 7}}},
    };
    for (const Case& c : cases) {
        // Each case runs twice: channels set through SetMapping, or read as pending rows and bound
        // by the structure signal.
        for (const bool read : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (read ? ", read from a block" : ", set in the editor"));
            Parent.Children.clear();
            Nodes.clear();
            Tracks.clear();
            TAlgoParms algo(&Factory, kAfre, kPictureScanFlags);
            names.clear();
            for (const char* n : {"A", "B", "C"})
                names[&AddTrack({QStringLiteral("Pitch")})] = QString::fromLatin1(n);
            if (read) {
                // One selected Pitch entry; a matrix of three rows by one column giving A 1, B 4
                // and C 7.
                load(algo, head(410, 0, true) + i32(1) + entry410("Pitch", true) + i32(3) + i32(1) +
                               bytes({1, 4, 7}) + tail);
                // The node goes first, as the reader puts it, and the read
                // completes with the tree's signal.
                AlgoNode.Parameters = &algo;
                Parent.Children.insert(Parent.Children.begin(), &AlgoNode);
                AlgoNode.Parent = &Parent;
                algo.SetOwner(&AlgoNode);
                // This signal binds the pending rows to A, B and C in their order after the
                // object's node.
                algo.Signal(TAMOCodes::amoStructureChanged, 0);
            } else {
                AlgoNode.Parameters = &algo;
                Parent.Children.insert(Parent.Children.begin(), &AlgoNode);
                AlgoNode.Parent = &Parent;
                algo.SetOwner(&AlgoNode);
                algo.Signal(TAMOCodes::amoStructureChanged, 0);
                algo.SetMapping({{{Index("Pitch"), Tracks[0].get()}, 1},
                                 {{Index("Pitch"), Tracks[1].get()}, 4},
                                 {{Index("Pitch"), Tracks[2].get()}, 7}});
            }
            // The edit is applied, then the block is written and read into a copy that sits in the
            // same tree.
            c.edit(algo);
            // What the block gives each track now in the tree, row by ro
            const QByteArray block = blockOf(algo);
            TAlgoParms copy(&Factory, kAfre, kPictureScanFlags);
            FakeMusicObject copyNode(&copy);
            Parent.Adopt(copyNode);
            copy.SetOwner(&copyNode);
            load(copy, block);
            // The copy binds its rows to the tracks now in the tree, row by row.
            copy.Signal(TAMOCodes::amoStructureChanged, 0);
            std::map<QString, int> got;
            for (TAbstrParameters* track : copy.GetTracks()) {
                const auto found = copy.GetMapping().find({Index("Pitch"), track});
                // A track with no Pitch cell counts as 0, which is how "New" is expected.
                got[names[track]] = found == copy.GetMapping().end() ? 0 : found->second;
            }
            EXPECT_EQ(got, c.expected);
            // Takes out copyNode, the last child, before the tree is cleared for the next run.
            Parent.Children.pop_back();
            Parent.Children.clear();
        }
    }
}

}  // namespace
