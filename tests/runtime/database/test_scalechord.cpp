// Scales and chords: the 22-byte interval blob against bytes written out by
// hand, the pitch queries on stored records and on the stock ones, the name
// lists, and a compose worker's queries beside the main thread's settings.
#include "databasetest.h"

#include <QListWidget>
#include <QSqlDatabase>
#include <atomic>
#include <thread>

#include "intervalblob.h"

namespace {

// Each case writes a set and compares the bytes with the hex written out by hand. It then reads
// those bytes back and checks that both masks and the header word come through the round trip
// unchanged.
TEST(IntervalBlob, IsWrittenInTheStoredLayout)
{
    struct Case {
        const char* name;
        TIntervalSet set;
        const char* bytes;
    };
    // Intervals 64 and 127 fall in the high mask as its bits 0 and 63, which the little-endian hex
    // shows as a leading 01 and a trailing 80. Header word 7 is written as given, as 0700.
    TIntervalSet wide = MakeIntervalSet({64, 127});
    wide.HeaderWord = 7;
    // In the last case, 63 sets the top bit of the low mask (its trailing 80), while 128 and -1
    // set no bit in either mask, so the read-back masks still equal the set's.
    const Case cases[] = {
        // version 500, header word 1, 0, low mask bits 0 4 7, high mask 0
        {"major triad", MakeIntervalSet({0, 4, 7}), "F401 0100 0000 9100000000000000 0000000000000000"},
        {"intervals 64 and 127", wide, "F401 0700 0000 0000000000000000 0100000000000080"},
        {"nothing", TIntervalSet(), "F401 0100 0000 0000000000000000 0000000000000000"},
        {"63 and out of range", MakeIntervalSet({63, 128, -1}), "F401 0100 0000 0000000000000080 0000000000000000"},
    };
    for (const Case& c : cases) {
        const QByteArray written = WriteIntervalBlob(c.set);
        EXPECT_EQ(written.toHex(' '), Hex(c.bytes).toHex(' ')) << c.name;
        TIntervalSet back;
        ASSERT_EQ(ReadIntervalBlob(written, back), TBlobRead::Read) << c.name;
        EXPECT_EQ(back.LowMask, c.set.LowMask) << c.name;
        EXPECT_EQ(back.HighMask, c.set.HighMask) << c.name;
        EXPECT_EQ(back.HeaderWord, c.set.HeaderWord) << c.name;
    }
}

// Shorter sizes are cut from a good blob and longer ones are that blob padded with zero bytes, so
// the leading content stays valid and the length alone is the reason for refusal; only 22 bytes
// pass.
TEST(IntervalBlob, RefusesEveryOtherLength)
{
    const QByteArray good = Hex("F401 0100 0000 9100000000000000 0000000000000000");
    for (int size : {1, 2, 6, 14, 21, 23, 44, 4096}) {
        QByteArray blob = size < good.size() ? good.left(size) : good + QByteArray(size - good.size(), '\0');
        // Prefilling interval 5 lets the test see that a Damaged result leaves the caller's set as
        // it was.
        TIntervalSet set = MakeIntervalSet({5});
        EXPECT_EQ(ReadIntervalBlob(blob, set), TBlobRead::Damaged) << size;
        EXPECT_EQ(set.LowMask, uint64_t(1) << 5) << "a refused blob changes nothing";
    }
    TIntervalSet set;
    // An empty array has its own outcome, Empty, apart from Damaged.
    EXPECT_EQ(ReadIntervalBlob(QByteArray(), set), TBlobRead::Empty);
}

class ScalesAndChords : public DatabaseTest {
protected:
    // Returns the id of the row just inserted, taken as the largest ID in tblChords. The blob is
    // bound as a parameter, so null, empty or text values reach the column as given.
    int InsertChord(const QVariant& blob)
    {
        TPitchList ignored;
        Db().GetChordPitches(0, 0, ignored);  // the file exists from here on
        EXPECT_TRUE(Exec(dfCmpData, QStringLiteral("INSERT INTO tblChords (Name, ChordData) VALUES ('test', ?)"),
                         {blob}));
        return Scalar(dfCmpData, QStringLiteral("SELECT max(ID) FROM tblChords")).toInt();
    }
    int InsertScale(const QVariant& blob)
    {
        TPitchList ignored;
        // The throwaway query at id 0 makes the database file exist before the raw insert, as in
        // InsertChord.
        Db().GetScalePitches(0, 0, ignored);
        EXPECT_TRUE(Exec(dfCmpData, QStringLiteral("INSERT INTO tblScales (Name, ScaleData) VALUES ('test', ?)"),
                         {blob}));
        return Scalar(dfCmpData, QStringLiteral("SELECT max(ID) FROM tblScales")).toInt();
    }
    // The list's names with the ids they carry.
    QMap<QString, int> List(bool scales)
    {
        // The stale entry lets callers' size checks show that filling clears the widget first: if
        // it survived, the map would hold one name more than the stock table.
        QListWidget list;
        list.addItem(QStringLiteral("stale entry"));
        scales ? Db().FillScaleList(&list) : Db().FillChordList(&list);
        QMap<QString, int> named;
        for (int i = 0; i < list.count(); ++i) {
            bool ok = false;
            // Each item carries its id in Qt::UserRole; the ok flag from toInt catches items whose
            // data is missing or not a number.
            named[list.item(i)->text()] = list.item(i)->data(Qt::UserRole).toInt(&ok);
            EXPECT_TRUE(ok) << qPrintable(list.item(i)->text());
        }
        EXPECT_EQ(named.size(), list.count()) << "names are unique";
        return named;
    }
};

// This blob is the major triad from the layout test, bits 0, 4 and 7, so root 60 yields 60, 64,
// 67; the four prefilled values must be replaced, not added to.
TEST_F(ScalesAndChords, TheExampleChordGivesItsPitches)
{
    const int id = InsertChord(Hex("F401 0100 0000 9100000000000000 0000000000000000"));
    TPitchList pitches{1, 2, 3, 4};
    Db().GetChordPitches(id, 60, pitches);
    EXPECT_EQ(pitches, (TPitchList{60, 64, 67}));
}

// Each blob goes into both tables, so chords and scales are checked to decode the same way.
TEST_F(ScalesAndChords, StoredSetsGiveRootPlusEachIntervalAscending)
{
    struct Case {
        const char* name;
        const char* blob;
        int16_t root;
        TPitchList expected;
    };
    // Low mask 05 gives intervals 0 and 2 and high mask 09 gives 64 and 67, so root 10 yields 10,
    // 12, 74, 77. A set bit in byte 5 of the low mask is interval 40, so root 100 gives 140 with
    // no cap at 127. Low mask 03 on root 32767 gives 32767, then 32768, which wraps to -32768 in
    // 16 bits.
    const Case cases[] = {
        {"high mask after low mask", "F401 0100 0000 0500000000000000 0900000000000000", 10, {10, 12, 74, 77}},
        {"no clamping above 127", "F401 0100 0000 0000000000010000 0000000000000000", 100, {140}},
        {"interval 127", "F401 0100 0000 0000000000000000 0000000000000080", 0, {127}},
        {"two zero masks", "F401 0100 0000 0000000000000000 0000000000000000", 60, {}},
        {"16-bit sums wrap", "F401 0100 0000 0300000000000000 0000000000000000", 32767, {32767, -32768}},
        {"version and header words are skipped", "0000 FFFF 1234 8000000000000000 0000000000000000", 48, {55}},
    };
    for (const Case& c : cases) {
        const int chord = InsertChord(Hex(c.blob));
        const int scale = InsertScale(Hex(c.blob));
        // The 99 placeholder shows the result replaces the list's contents even when the expected
        // list is empty.
        TPitchList chordPitches{99}, scalePitches{99};
        Db().GetChordPitches(chord, c.root, chordPitches);
        Db().GetScalePitches(scale, c.root, scalePitches);
        EXPECT_EQ(chordPitches, c.expected) << c.name;
        EXPECT_EQ(scalePitches, c.expected) << c.name;
    }
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join('\n'));
}

TEST_F(ScalesAndChords, NoRecordOrNoDataLeavesTheListAsItWas)
{
    // An empty byte array and a null byte-array value are the two rows without data; 999999, -1
    // and 0 have no row at all.
    const int empty = InsertChord(QByteArray(""));
    const int null = InsertChord(QVariant(QMetaType(QMetaType::QByteArray)));
    for (int id : {empty, null, 999999, -1, 0}) {
        TPitchList pitches{1, 2, 3};
        Db().GetChordPitches(id, 60, pitches);
        EXPECT_EQ(pitches, (TPitchList{1, 2, 3})) << id;
    }
    // Missing records and missing data stay silent; only damage produces a message.
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join('\n'));
}

TEST_F(ScalesAndChords, DamagedBlobsAreRefusedAndReportedOnce)
{
    const QByteArray good = Hex("F401 0100 0000 9100000000000000 0000000000000000");
    struct Case {
        const char* name;
        QVariant blob;
    };
    // The text case stores a 20-character string where bytes are expected, and it counts as
    // damaged like the wrong-length blobs.
    const Case cases[] = {
        {"truncated", good.left(21)},
        {"header only", good.left(6)},
        {"inflated", good + QByteArray(1, '\0')},
        {"huge", QByteArray(1 << 20, '\x7F')},
        {"text instead of bytes", QStringLiteral("0123456789abcdefghij")},
    };
    for (const Case& c : cases) {
        const int id = InsertChord(c.blob);
        // Clearing after the insert keeps only what the three queries report. Exactly one message
        // is required across three calls on the same id, so repeat queries of a damaged record add
        // nothing.
        Sink.Messages.clear();
        for (int i = 0; i < 3; ++i) {
            TPitchList pitches{5};
            Db().GetChordPitches(id, 60, pitches);
            EXPECT_EQ(pitches, (TPitchList{5})) << c.name;
        }
        ASSERT_EQ(Sink.Messages.size(), 1) << c.name;
        EXPECT_TRUE(Sink.Messages[0].contains(QStringLiteral("damaged"))) << qPrintable(Sink.Messages[0]);
    }
}

// Names must match exactly and carry these fixed ids. The list size must equal the 16 cases, which
// also shows the stale entry was dropped. Root 60 gives each scale within one octave.
TEST_F(ScalesAndChords, TheStockScalesGiveTheirPitches)
{
    struct Case {
        const char* name;
        int id;  // fixed, so that stored ids keep their meaning
        TPitchList aboveC4;
    };
    const Case cases[] = {
        {"Ionian", 1, {60, 62, 64, 65, 67, 69, 71}},
        {"Dorian", 2, {60, 62, 63, 65, 67, 69, 70}},
        {"Phrygian", 3, {60, 61, 63, 65, 67, 68, 70}},
        {"Lydian", 4, {60, 62, 64, 66, 67, 69, 71}},
        {"Mixolydian", 5, {60, 62, 64, 65, 67, 69, 70}},
        {"Aeolian", 6, {60, 62, 63, 65, 67, 68, 70}},
        {"Lochrian", 7, {60, 61, 63, 65, 66, 68, 70}},
        {"Harmonic Minor", 8, {60, 62, 63, 65, 67, 68, 71}},
        {"Melodic Minor", 9, {60, 62, 63, 65, 67, 69, 71}},
        {"Major Pentatonic", 10, {60, 62, 64, 67, 69}},
        {"Minor Pentatonic", 11, {60, 63, 65, 67, 70}},
        {"Blues", 12, {60, 63, 65, 66, 67, 70}},
        {"Whole Tone", 13, {60, 62, 64, 66, 68, 70}},
        {"Chromatic", 14, {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71}},
        {"Octatonic (Half-Whole)", 15, {60, 61, 63, 64, 66, 67, 69, 70}},
        {"Octatonic (Whole-Half)", 16, {60, 62, 63, 65, 66, 68, 69, 71}},
    };
    const QMap<QString, int> listed = List(true);
    EXPECT_EQ(listed.size(), int(std::size(cases)));
    for (const Case& c : cases) {
        ASSERT_TRUE(listed.contains(QString::fromLatin1(c.name))) << c.name;
        EXPECT_EQ(listed[QString::fromLatin1(c.name)], c.id) << c.name;
        TPitchList pitches;
        Db().GetScalePitches(c.id, 60, pitches);
        EXPECT_EQ(pitches, c.aboveC4) << c.name;
    }
}

// Chord ids are not fixed here; each is looked up by name in the filled list. Intervals 14, 17 and
// 21 sit above the octave but still within the low mask's 64 bits.
TEST_F(ScalesAndChords, TheStockChordsGiveTheirPitches)
{
    struct Case {
        const char* name;
        TPitchList aboveC;  // root 0: the chord's intervals
    };
    const Case cases[] = {
        {"maj", {0, 4, 7}},          {"m", {0, 3, 7}},
        {"dim", {0, 3, 6}},          {"aug", {0, 4, 8}},
        {"sus2", {0, 2, 7}},         {"sus4", {0, 5, 7}},
        {"6", {0, 4, 7, 9}},         {"m6", {0, 3, 7, 9}},
        {"7", {0, 4, 7, 10}},        {"maj7", {0, 4, 7, 11}},
        {"m7", {0, 3, 7, 10}},       {"m(maj7)", {0, 3, 7, 11}},
        {"m7b5", {0, 3, 6, 10}},     {"dim7", {0, 3, 6, 9}},
        {"7sus4", {0, 5, 7, 10}},    {"7#5", {0, 4, 8, 10}},
        {"add9", {0, 4, 7, 14}},     {"6/9", {0, 4, 7, 9, 14}},
        {"9", {0, 4, 7, 10, 14}},    {"maj9", {0, 4, 7, 11, 14}},
        {"m9", {0, 3, 7, 10, 14}},   {"7b9", {0, 4, 7, 10, 13}},
        {"7#9", {0, 4, 7, 10, 15}},  {"11", {0, 4, 7, 10, 14, 17}},
        {"m11", {0, 3, 7, 10, 14, 17}}, {"13", {0, 4, 7, 10, 14, 21}},
        {"maj13", {0, 4, 7, 11, 14, 21}}, {"m13", {0, 3, 7, 10, 14, 17, 21}},
    };
    const QMap<QString, int> listed = List(false);
    EXPECT_EQ(listed.size(), int(std::size(cases)));
    for (const Case& c : cases) {
        ASSERT_TRUE(listed.contains(QString::fromLatin1(c.name))) << c.name;
        const int id = listed[QString::fromLatin1(c.name)];
        TPitchList pitches;
        Db().GetChordPitches(id, 0, pitches);
        EXPECT_EQ(pitches, c.aboveC) << c.name;
        // Above D (62) every pitch moves up by 62.
        Db().GetChordPitches(id, 62, pitches);
        // The size is asserted first so that indexing both lists in the loop stays in range.
        ASSERT_EQ(pitches.size(), c.aboveC.size()) << c.name;
        for (size_t i = 0; i < pitches.size(); ++i)
            EXPECT_EQ(pitches[i], c.aboveC[i] + 62) << c.name;
    }
}

TEST_F(ScalesAndChords, TheListsFollowTheSavedQueriesOrderedByName)
{
    QListWidget list;
    Db().FillChordList(&list);
    // At least two entries are needed for the pairwise order check to compare anything.
    ASSERT_GT(list.count(), 1);
    for (int i = 1; i < list.count(); ++i)
        EXPECT_LE(QString::compare(list.item(i - 1)->text(), list.item(i)->text(), Qt::CaseInsensitive), 0)
            << qPrintable(list.item(i - 1)->text()) << " before " << qPrintable(list.item(i)->text());
    // The same widget is filled again without clearing, and its count must equal the stock table,
    // not twice it.
    Db().FillChordList(&list);
    EXPECT_EQ(list.count(), int(StockChords().size())) << "the list is replaced, not appended to";
}

// The compose worker asks for chords on its own connection while the user
// interface writes settings; neither waits for the other to fail.
TEST_F(ScalesAndChords, AWorkerQueriesPitchesWhileTheMainThreadWritesSettings)
{
    TPitchList warmUp;
    Db().GetChordPitches(1, 0, warmUp);  // the file is made before the race
    // The connection count is taken after the main thread's connection exists, so the final check
    // sees only what the worker opened and did not close.
    const int before = QSqlDatabase::connectionNames().size();

    std::atomic<int> wrong{0};
    std::atomic<int> done{0};
    std::thread worker([&] {
        for (int i = 0; i < 300; ++i) {
            TPitchList pitches;
            // Chord id 9 must give root plus 0, 4, 7 and 10, the intervals of the "7" entry in the
            // stock table. Roots cycle from 0 to 59; for example, i = 65 gives root 5 and pitches
            // 5, 9, 12, 15.
            Db().GetChordPitches(9, int16_t(i % 60), pitches);
            // Mismatches are counted in an atomic so that the main thread can check them after
            // join.
            if (pitches != TPitchList{int16_t(i % 60), int16_t(i % 60 + 4), int16_t(i % 60 + 7), int16_t(i % 60 + 10)})
                ++wrong;
            ++done;
        }
    });
    // Each write stores its loop number, so after all 300 writes the stored value must be "299".
    for (int i = 0; i < 300; ++i)
        Db().SetSetting(QStringLiteral("PREVIEW_PATCH"), QString::number(i));
    worker.join();

    // A count of 300 shows the worker ran every query rather than stopping early.
    EXPECT_EQ(done.load(), 300);
    EXPECT_EQ(wrong.load(), 0);
    QString value;
    Db().GetSetting(QStringLiteral("PREVIEW_PATCH"), value);
    EXPECT_EQ(value, QStringLiteral("299"));
    EXPECT_TRUE(Sink.Messages.isEmpty()) << qPrintable(Sink.Messages.join('\n'));
    EXPECT_EQ(QSqlDatabase::connectionNames().size(), before) << "the worker's connection closed with it";
}

}  // namespace
