// The view-state block kept in project files: written bytes against bytes
// written out by hand, restoring, and damaged blocks.
#include <cmath>
#include <cstring>
#include <limits>

#include "viewfixture.h"

namespace {

// The block of a tree of five rows (root, G with x and y, t), all rows with
// children expanded, at the start zoom (20.0) and grid (240, image 7):
// version 402, the zoom as a little-endian double, image, grid, row count,
// one byte per row, then 4 + 8 + 8 reserved zero bytes.
const unsigned char kFiveRowBlock[] = {
    0x92, 0x01, 0x00, 0x00,                          // 402
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x34, 0x40,  // 20.0
    0x07, 0x00, 0x00, 0x00,                          // image 7
    0xF0, 0x00, 0x00, 0x00,                          // 240
    0x05, 0x00, 0x00, 0x00,                          // 5 rows
    0x01, 0x01, 0x00, 0x00, 0x00,                    // root, G expanded
    0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Checks the general view's view-state block. What Saved writes is compared byte for byte with
// kFiveRowBlock. Blocks from Block, which writes that same layout with any field changed, are
// loaded to see what the view takes from them. The fixture builds the five-row tree before opening
// the view, and Load rebuilds the rows after each LoadState. The cases cover restored values,
// row-count mismatches, another version, damaged blocks and values that would divide by zero.
QByteArray Block(double zoom, int image, int quantise, std::vector<uint8_t> rows, int version = 402)
{
    KVByteWriter w;
    w.WriteI32(version);
    w.WriteDouble(zoom);
    w.WriteI32(image);
    w.WriteI32(quantise);
    w.WriteI32(int(rows.size()));
    for (uint8_t b : rows)
        w.WriteU8(b);
    w.WriteI32(0);
    for (int i = 0; i < 16; ++i)
        w.WriteU8(0);
    return w.Data();
}

// Adds G with tracks x and y, and a top-level track t, before Open, so the view's first fill
// already has the five rows of kFiveRowBlock.
class ViewState : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        G = Group(QStringLiteral("G"));
        X = Track(QStringLiteral("x"), G);
        Track(QStringLiteral("y"), G);
        Track(QStringLiteral("t"));
        Open();
    }
    // SaveState fills a buffer the caller then owns: it is copied into the QByteArray and released
    // with delete[] before returning.
    QByteArray Saved()
    {
        char* buffer = nullptr;
        const int size = Form->SaveState(buffer);
        QByteArray bytes(buffer, size);
        delete[] buffer;
        return bytes;
    }
    // The rows are rebuilt after LoadState so the row checks see the loaded states; that rebuild
    // uses them up, as the empty ExpandedStates afterwards shows.
    void Load(const QByteArray& bytes)
    {
        Form->LoadState(bytes.constData(), int(bytes.size()));
        Root->RefreshViews();
    }
    FakeObject* G = nullptr;
    FakeObject* X = nullptr;
};

TEST_F(ViewState, SavedBlockMatchesTheHandWrittenBytes)
{
    const QByteArray expected(reinterpret_cast<const char*>(kFiveRowBlock), sizeof kFiveRowBlock);
    // Comparing hex with spaces makes a failure show which bytes differ.
    EXPECT_EQ(Saved().toHex(' '), expected.toHex(' '));
    // 4 (version) + 8 (zoom) + 4 + 4 + 4 (image, grid, count) + 4 + 16 reserved = 44, plus one
    // byte per row.
    EXPECT_EQ(Saved().size(), 44 + 5);
}

TEST_F(ViewState, RestoresZoomGridAndCollapsedRows)
{
    // The second byte is G's and is 0, so G must come back collapsed while the root keeps its 1.
    Load(Block(5.0, 4, 480, {1, 0, 0, 0, 0}));
    TChildFormProbe probe = Probe();
    EXPECT_DOUBLE_EQ(probe.TicksPerPixel(), 5.0);
    EXPECT_EQ(probe.Quantise(), 480);
    EXPECT_EQ(probe.QuantiseImage(), 4);
    EXPECT_FALSE(probe.Row(G)->isExpanded());
    EXPECT_TRUE(probe.Row(Root)->isExpanded());
    EXPECT_TRUE(probe.ExpandedStates().empty());
    const QByteArray again = Saved();
    // Saving right after loading gives back the same bytes, G's 0 included.
    EXPECT_EQ(again, Block(5.0, 4, 480, {1, 0, 0, 0, 0}));

    // The states are applied once: the next rebuild expands everything.
    Root->RefreshViews();
    EXPECT_TRUE(probe.Row(G)->isExpanded());
}

// Entries pair with rows by position. The root stays expanded whatever its byte says, and a row
// past the last entry keeps the default expanded. Entries past the last row are ignored, so in the
// third case only G's 0 counts and G collapses.
TEST_F(ViewState, RootRowNeverCollapsesAndCountsMayDiffer)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> rows;
        bool groupExpanded;
    } cases[] = {
        {"root collapsed in the block", {0, 1}, true},
        {"fewer entries than rows", {1}, true},
        {"more entries than rows", {1, 0, 0, 0, 0, 1, 1, 1, 1}, false},
        {"no entries", {}, true},
    };
    for (const Case& c : cases) {
        // Zoom, image and grid are the start values, so only the row bytes differ from the view's
        // state.
        Load(Block(20.0, 7, 240, c.rows));
        EXPECT_TRUE(Probe().Row(Root)->isExpanded()) << c.name;
        EXPECT_EQ(Probe().Row(G)->isExpanded(), c.groupExpanded) << c.name;
    }
}

TEST_F(ViewState, OtherVersionsChangeNothing)
{
    Load(Block(5.0, 4, 480, {1, 0}, 401));
    EXPECT_DOUBLE_EQ(Probe().TicksPerPixel(), 20.0);
    EXPECT_EQ(Probe().Quantise(), 240);
    EXPECT_TRUE(Probe().Row(G)->isExpanded());
}

TEST_F(ViewState, DamagedBlocksAreIgnoredWhole)
{
    const QByteArray good = Block(5.0, 4, 480, {1, 0, 0, 0, 0});
    std::vector<std::pair<std::string, QByteArray>> cases;
    // Every prefix from 0 to 48 bytes, one short of the full 49.
    for (int size = 0; size < good.size(); ++size)
        cases.emplace_back("cut to " + std::to_string(size), good.left(size));
    QByteArray huge = good;
    const int32_t big = 0x7FFFFFFF;
    // Offset 20 is the row count, after version (4), zoom (8), image (4) and grid (4).
    std::memcpy(huge.data() + 20, &big, 4);
    cases.emplace_back("count past the end", huge);
    QByteArray negative = good;
    const int32_t minus = -1;
    std::memcpy(negative.data() + 20, &minus, 4);
    cases.emplace_back("negative count", negative);
    for (const auto& c : cases) {
        // Reset before each load so a change left by an earlier case cannot hide one made by this
        // case.
        Probe().TicksPerPixel() = 20.0;
        Probe().Quantise() = 240;
        Load(c.second);
        EXPECT_DOUBLE_EQ(Probe().TicksPerPixel(), 20.0) << c.first;
        EXPECT_EQ(Probe().Quantise(), 240) << c.first;
        EXPECT_TRUE(Probe().Row(G)->isExpanded()) << c.first;
    }
    // A null pointer with a size, and a negative size, must change nothing.
    Form->LoadState(nullptr, 49);
    Form->LoadState(good.constData(), -3);
    EXPECT_DOUBLE_EQ(Probe().TicksPerPixel(), 20.0);
}

// Each case starts from 10, 120 and 10, unlike both the start values and the block's. Afterwards
// it checks only that what the view holds is usable: zoom from 1 to 40, a positive grid and an
// image from 0 to 17.
TEST_F(ViewState, ValuesThatWouldDivideByZeroAreRefused)
{
    struct Case {
        const char* name;
        double zoom;
        int image, quantise;
    } cases[] = {
        {"zero zoom", 0.0, 7, 240},
        {"negative zoom", -20.0, 7, 240},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 7, 240},
        {"infinite", std::numeric_limits<double>::infinity(), 7, 240},
        {"below one tick per pixel", 0.5, 7, 240},
        {"zero grid", 20.0, 7, 0},
        {"negative grid", 20.0, 7, -240},
        {"image out of range", 20.0, 99, 240},
    };
    for (const Case& c : cases) {
        Probe().TicksPerPixel() = 10.0;
        Probe().Quantise() = 120;
        Probe().QuantiseImage() = 10;
        Load(Block(c.zoom, c.image, c.quantise, {1, 1, 0, 0, 0}));
        const double zoom = Probe().TicksPerPixel();
        EXPECT_TRUE(zoom >= 1.0 && zoom <= 40.0) << c.name;
        EXPECT_GT(Probe().Quantise(), 0) << c.name;
        EXPECT_TRUE(Probe().QuantiseImage() >= 0 && Probe().QuantiseImage() < 18) << c.name;
        TTimelineInfo info;
        // Timeline info and painting both use the restored zoom and grid, so a zero or negative
        // value reaching them would show here.
        Form->GetTimelineInfo(info);
        EXPECT_GE(info.TicksPerPixel, 1) << c.name;
        Probe().PaintTimeLine();
    }
}

}  // namespace
