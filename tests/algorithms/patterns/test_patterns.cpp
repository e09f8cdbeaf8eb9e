// The pattern grids: their blocks written out by hand, the events a view
// makes, and copies.
#include <QByteArray>

#include "blockbytes.h"
#include "bytestream.h"
#include "patternsworld.h"

namespace {

using namespace kvblock;
using kvpatterns::TAlgoParms;
using kvpatterns::TRhythm;

using Patterns = PatternsWorld;

// An attribute the object leaves unset gives an empty QVariant, which toInt turns into 0.
int Attribute(const TAlgoParms& parms, const char* name)
{
    QVariant value;
    parms.GetAttributeValue(QString::fromLatin1(name), value);
    return value.toInt();
}

// Row-major grid, one byte per cell, 1 where set and 0 elsewhere. For 3 rows and 2 columns, cell
// (0,1) is byte 1 and cell (2,0) is byte 4.
QByteArray cells(int rows, int columns, const std::vector<std::pair<int, int>>& set)
{
    QByteArray out(rows * columns, '\0');
    for (auto [r, c] : set)
        out[r * columns + c] = 1;
    return out;
}

// One event record: times, four zero int16, the name, colour, size, cells.
QByteArray record(int time, int duration, const QByteArray& name, int32_t color, int rows, int columns,
                  const QByteArray& grid)
{
    return i32(time) + i32(duration) + i16(0) + i16(0) + i16(0) + i16(0) + text(name) + i32(color) + i32(rows) +
           i32(columns) + grid;
}

TEST_F(Patterns, AnEmptyObjectWritesTwentyBytes)
{
    auto parms = Make(kvpatterns::kPatternGeneratorID);
    // The header is five int32: the version 402, the between-events flag (written as 2 when set),
    // LoopOn, LoopCount and the event count, 0 here.
    EXPECT_EQ(blockOf(*parms), i32(402) + i32(0) + i32(0) + i32(0) + i32(0));
    parms->SetGenerateBetweenEvents(true);
    parms->SetAttributeValue(QStringLiteral("LoopOn"), -1);
    parms->SetAttributeValue(QStringLiteral("LoopCount"), 3);
    EXPECT_EQ(blockOf(*parms), i32(402) + i32(2) + i32(-1) + i32(3) + i32(0));
}

TEST_F(Patterns, ANewEventTakesItsKindsDefaultsAndOpensItsEditor)
{
    struct Case {
        const char* name;
        int id;
        QByteArray record;
        int size;
    };
    // The kinds' new events differ in grid, name and colour. The sizes pin the whole block: 20
    // header bytes plus a record with 64, 72 or 1016 cell bytes, so 126 and 134 differ by the 8
    // cells of the ninth column.
    const Case cases[] = {
        {"pattern generator", kvpatterns::kPatternGeneratorID,
         record(480, 960, "Pattern 1", 0x4080FF, 8, 8, cells(8, 8, {{7, 0}})), 126},
        {"bass-relative", kvpatterns::kBassRelativeID,
         record(480, 960, "Pattern 1", 0xC080FF, 8, 9, cells(8, 9, {{7, 0}})), 134},
        {"percussion", kvpatterns::kPercussionID,
         record(480, 960, "Drum Pattern 1", 0xFFFFC8, 127, 8, cells(127, 8, {})), 1083},
    };
    for (const Case& c : cases) {
        // Cleared first so each case sees only the editor its own NewTMEvent opened.
        Opened().clear();
        auto parms = Make(c.id);
        TMEvent* made = parms->NewTMEvent(480, 960);
        const QByteArray block = blockOf(*parms);
        EXPECT_EQ(block, i32(402) + i32(0) + i32(0) + i32(0) + i32(1) + c.record) << c.name;
        EXPECT_EQ(block.size(), c.size) << c.name;
        ASSERT_EQ(Opened().size(), 1u) << c.name;
        EXPECT_EQ(Opened()[0].Event, made) << c.name;
    }
}

TEST_F(Patterns, AnEventIsNamedAfterTheEventsBeforeIt)
{
    auto parms = Make(kvpatterns::kPercussionID);
    parms->NewTMEvent(0, 960);
    parms->NewTMEvent(1920, 960);
    // The third event is numbered by how many events exist, not by its time, and sorting places it
    // at index 1, between 0 and 1920.
    auto* third = static_cast<TRhythm*>(parms->NewTMEvent(960, 960));
    EXPECT_EQ(third->Name, QStringLiteral("Drum Pattern 3"));
    EXPECT_EQ(parms->EventAt(1), third);  // sorted by time
}

TEST_F(Patterns, BlocksRoundTripAndCopiesKeepEverythingButTheDrumKit)
{
    auto parms = Make(kvpatterns::kPercussionID);
    TRhythm& a = AddEvent(*parms, 0, 960, 3, 2, {{0, 1}, {2, 0}});
    a.Name = QStringLiteral("Kick");
    a.Color = 0x123456;
    // An empty name still writes its name field, shown as text("") in the expected block.
    AddEvent(*parms, 960, 480, 1, 4, {{0, 3}}).Name = QString();
    parms->SetGenerateBetweenEvents(true);
    parms->SetAttributeValue(QStringLiteral("LoopCount"), 5);
    parms->SetDrumKitIndex(2);
    const QByteArray block = blockOf(*parms);
    EXPECT_EQ(block, i32(402) + i32(2) + i32(0) + i32(5) + i32(2) +
                         record(0, 960, "Kick", 0x123456, 3, 2, cells(3, 2, {{0, 1}, {2, 0}})) +
                         record(960, 480, "", 0, 1, 4, cells(1, 4, {{0, 3}})));

    auto read = Make(kvpatterns::kPercussionID);
    load(*read, block);
    EXPECT_EQ(blockOf(*read), block);
    EXPECT_TRUE(read->GetGenerateBetweenEvents());

    // The drum kit index is not in the block. The clone matches every written field but comes back
    // with kit -1 rather than 2.
    std::unique_ptr<TAbstrParameters> copy(parms->Clone());
    auto* copied = dynamic_cast<TAlgoParms*>(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_EQ(blockOf(*copied), block);
    EXPECT_EQ(copied->GetDrumKitIndex(), -1);
    EXPECT_EQ(copied->GetParmTypeID(), kvpatterns::kPercussionID);
}

TEST_F(Patterns, OlderAndNewerBlocksReadWithoutTheLoopCount)
{
    const QByteArray one = record(0, 960, "A", 1, 1, 1, cells(1, 1, {{0, 0}}));
    // Versions 401 and 403 carry no LoopCount. The event is read straight after LoopOn, LoopCount
    // keeps the 7 set before, and writing gives version 402 with 7 in that slot.
    for (int version : {401, 403}) {
        auto parms = Make(kvpatterns::kPatternGeneratorID);
        parms->SetAttributeValue(QStringLiteral("LoopCount"), 7);
        load(*parms, i32(version) + i32(2) + i32(4) + i32(1) + one);
        EXPECT_EQ(parms->EventCount(), 1) << version;
        EXPECT_EQ(Attribute(*parms, "LoopOn"), 4) << version;
        EXPECT_EQ(Attribute(*parms, "LoopCount"), 7) << version;
        EXPECT_EQ(blockOf(*parms), i32(402) + i32(2) + i32(4) + i32(7) + i32(1) + one) << version;
    }
}

TEST_F(Patterns, EventsComeBackSortedKeepingTheOrderOfEqualTimes)
{
    auto parms = Make(kvpatterns::kBassRelativeID);
    const QByteArray g = cells(1, 1, {});
    // Stored out of order, with two events at time 0. Reading sorts by time and keeps first before
    // second, as they stand in the block.
    load(*parms, i32(402) + i32(0) + i32(0) + i32(0) + i32(4) + record(960, 10, "late", 0, 1, 1, g) +
                     record(0, 10, "first", 0, 1, 1, g) + record(0, 10, "second", 0, 1, 1, g) +
                     record(480, 10, "middle", 0, 1, 1, g));
    QStringList names;
    for (int i = 0; i < parms->EventCount(); ++i)
        names << parms->EventAt(i)->Name;
    EXPECT_EQ(names, (QStringList{"first", "second", "middle", "late"}));
}

TEST_F(Patterns, TooOldOrDamagedBlocksChangeNothing)
{
    auto parms = Make(kvpatterns::kPatternGeneratorID);
    AddEvent(*parms, 0, 960, 2, 2, {{1, 0}}).Name = QStringLiteral("kept");
    parms->SetGenerateBetweenEvents(true);
    const QByteArray head = i32(402) + i32(0) + i32(0) + i32(0);
    const QByteArray one = record(0, 960, "A", 1, 2, 2, cells(2, 2, {}));
    const QByteArray tail = i32(1) + i16(0) + i16(0) + i16(0) + i16(0) + text("A") + i32(1);
    // Version 400 is too old. The other cases are empty, cut at 40 bytes, hold counts or sizes no
    // block could contain, or have rows times columns past 32 bits (65536 squared). Each must
    // leave the kept event and the flag as they were.
    expectBlocksChangeNothing(*parms, {
        {"version 400", i32(400) + i32(0) + i32(0) + i32(0) + i32(0), false},
        {"no version", QByteArray(), true},
        {"cut short", (head + i32(1) + one).left(40), true},
        {"more events than bytes", head + i32(1000000), true},
        {"negative count", head + i32(-1), true},
        {"name longer than the block", head + i32(1) + i32(0) + i32(1) + QByteArray(8, '\0') + i32(1 << 30), true},
        {"no rows", head + i32(1) + tail + i32(0) + i32(4), true},
        {"negative columns", head + i32(1) + tail + i32(2) + i32(-2), true},
        {"cells past the end", head + i32(1) + tail + i32(3) + i32(3) + QByteArray(8, '\1'), true},
        {"a product past 32 bits", head + i32(1) + tail + i32(65536) + i32(65536), true},
    });
}

TEST_F(Patterns, DeletingAnEventOfAnotherObjectDoesNothing)
{
    auto parms = Make(kvpatterns::kPatternGeneratorID);
    auto other = Make(kvpatterns::kPatternGeneratorID);
    TRhythm& foreign = AddEvent(*other, 0, 960, 8, 8, {});
    AddEvent(*parms, 0, 960, 8, 8, {});
    // An event of another object is passed over and the count stays 1; only the object's own event
    // is removed.
    parms->DeleteTMEvent(&foreign);
    EXPECT_EQ(parms->EventCount(), 1);
    parms->DeleteTMEvent(parms->EventAt(0));
    EXPECT_EQ(parms->EventCount(), 0);
}

}  // namespace
