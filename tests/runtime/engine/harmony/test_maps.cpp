// Chord and scale maps built from pitch lists and from the database's chords
// and scales; lists that cannot make a map are refused without hanging.
#include <gtest/gtest.h>

#include "fakechordscaledb.h"
#include "harmony.h"

namespace {

// Same reset helper as in the key tests, so each map test starts from the chromatic scale with no
// chord.
THarmonyState resetState()
{
    THarmonyState h;
    KVHarmony::Reset(h);
    return h;
}

// The map of a rising list told the other way round: above the first pitch
// the nearest pitch p + 12 * span * j at or below; in the octave below the
// first pitch that value an octave down when it is above 12; else 0.
int16_t expectedEntry(const TPitchList& p, int i)
{
    // span counts the octaves the list covers, rounded up, and the pattern repeats every 12 *
    // span. {60, 64, 67} gives (7 + 11) / 12 = 1. {0, 13} gives 2, so it repeats every 24. {0,
    // 100} gives 9.
    const int span = (p.back() - p.front() + 11) / 12;
    auto above = [&](int j) {
        int best = 0;
        // Scans every repetition whose start is at or below j and keeps the highest shifted pitch
        // that is not above j. Because the pitches rise within a repetition, the last one kept is
        // the nearest.
        for (int r = 0; r * 12 * span + p.front() <= j; ++r) {
            for (int16_t q : p) {
                if (q + r * 12 * span <= j)
                    best = q + r * 12 * span;
            }
        }
        return best;
    };
    if (i >= p.front())
        return int16_t(above(i));
    // More than an octave below the first pitch, the entry is 0. Within that octave it takes the
    // value of the entry 12 above, moved down an octave: for {60, 64, 67}, entry 50 takes entry
    // 62's value 60 and becomes 48, and entry 47 is 0.
    if (i + 12 < p.front())
        return 0;
    const int up = above(i + 12);
    // A value of 12 or less one octave up would drop to 0 or below, so it becomes 0 instead.
    return int16_t(up > 12 ? up - 12 : 0);
}

}  // namespace

TEST(HarmonyMaps, ChordMapOfCMajorAt60)
{
    THarmonyState h = resetState();
    KVHarmony::SetChordPitches(h, -1, {60, 64, 67});
    struct Case { int index, value; };
    // Entry 129 reaches the sixth repetition, 120, 124, 127, and takes 127. Entry 58 takes entry
    // 70's value 67 less 12, which is 55.
    const Case cases[] = {
        {60, 60}, {63, 60}, {64, 64}, {71, 67}, {72, 72}, {129, 127},
        {50, 48}, {58, 55}, {47, 0}, {0, 0},
    };
    ASSERT_EQ(h.ChordMap.size(), 130u);
    for (const Case& c : cases)
        EXPECT_EQ(h.ChordMap[c.index], c.value) << "entry " << c.index;
    EXPECT_EQ(h.Chord, (TPitchList{60, 64, 67}));
    // A chord set from pitches gets ChordKey -1, and the bass passed in, here -1, is stored as it
    // is.
    EXPECT_EQ(h.ChordKey, -1);
    EXPECT_EQ(h.Bass, -1);
}

TEST(HarmonyMaps, EveryEntryOfListMaps)
{
    struct Case { const char* name; TPitchList pitches; };
    // The cases include pitches past 127, a doubled voice and lists spanning many octaves.
    // Whatever the input, the map keeps 130 entries and matches expectedEntry at each one.
    const Case cases[] = {
        {"C major at 60", {60, 64, 67}},
        {"C major at 0", {0, 4, 7}},
        {"wider than an octave repeats every two", {0, 13}},
        {"ninth chord", {2, 5, 9, 12, 16}},
        {"doubled voice", {7, 7, 12}},
        {"last pitch beyond the map", {120, 124, 127, 132}},
        {"first pitch at the top", {127, 131}},
        {"far apart", {0, 100}},
    };
    for (const Case& c : cases) {
        THarmonyState h = resetState();
        KVHarmony::SetChordPitches(h, -1, c.pitches);
        ASSERT_EQ(h.ChordMap.size(), 130u) << c.name;
        for (int i = 0; i < 130; ++i)
            ASSERT_EQ(h.ChordMap[i], expectedEntry(c.pitches, i)) << c.name << " entry " << i;
    }
}

TEST(HarmonyMaps, FewerThanTwoPitchesKeepTheMap)
{
    struct Case { const char* name; TPitchList pitches; };
    const Case cases[] = {{"one pitch", {60}}, {"no pitch", {}}};
    for (const Case& c : cases) {
        THarmonyState h = resetState();
        KVHarmony::SetChordPitches(h, -1, {60, 64, 67});
        const TPitchList before = h.ChordMap;
        // With fewer than two pitches no map can be built, so the old map stays, but the chord
        // list and the bass are still replaced.
        KVHarmony::SetChordPitches(h, 5, c.pitches);
        EXPECT_EQ(h.ChordMap, before) << c.name;
        EXPECT_EQ(h.Chord, c.pitches) << c.name;
        EXPECT_EQ(h.Bass, 5) << c.name;

        // From a reset there is no earlier map to keep, so the map stays empty.
        THarmonyState none = resetState();
        KVHarmony::SetChordPitches(none, -1, c.pitches);
        EXPECT_TRUE(none.ChordMap.empty()) << c.name << ": a single pitch sets no chord";
    }
}

TEST(HarmonyMaps, DamagedListsAreRefusedWhole)
{
    struct Case { const char* name; TPitchList pitches; };
    // Each list is refused because its pitches do not strictly rise, or its first pitch is
    // negative or above 127.
    const Case cases[] = {
        {"falling", {64, 60}},
        {"one pitch repeated", {60, 60}},
        {"falling in the middle", {60, 67, 64, 72}},
        {"last below first", {67, 60, 64}},
        {"negative first pitch", {-5, 3}},
        {"first pitch beyond 127", {128, 140}},
        {"most negative", {-32768, 32767}},
    };
    for (const Case& c : cases) {
        THarmonyState h = resetState();
        KVHarmony::SetKey(h, 0, 0, 0);
        KVHarmony::SetChordPitches(h, 4, {60, 64, 67});
        // The whole state is copied, so the fields can be compared once the refused calls have
        // run.
        const THarmonyState before = h;
        KVHarmony::SetChordPitches(h, 7, c.pitches);
        EXPECT_EQ(h.Chord, before.Chord) << c.name;
        EXPECT_EQ(h.ChordMap, before.ChordMap) << c.name;
        // Unlike a list too short for a map, a refused list does not even take the new bass 7.
        EXPECT_EQ(h.Bass, 4) << c.name;
        EXPECT_EQ(h.ChordKey, -1) << c.name;

        // The same lists are refused as scales too, and ScaleKey stays at the 0 left by SetKey.
        KVHarmony::SetScalePitches(h, c.pitches);
        EXPECT_EQ(h.Scale, before.Scale) << c.name;
        EXPECT_EQ(h.ScaleMap, before.ScaleMap) << c.name;
        EXPECT_EQ(h.ScaleKey, 0) << c.name;
    }
}

TEST(HarmonyMaps, ScalePitchesAreLoweredIntoTheFirstOctave)
{
    struct Entry { int index, value; };
    struct Case {
        const char* name;
        TPitchList pitches, stored;
        std::vector<Entry> entries;
    };
    // A first pitch of 12 or more moves the whole list down one octave, once only: 62, 64, 66
    // become 50, 52, 54, and 30, 32 become 18, 20. The map is built from the lowered pitches, so
    // for the whole tones entry 49 takes entry 61's value 54 less 12, which is 42.
    const Case cases[] = {
        {"whole tones at 62", {62, 64, 66}, {50, 52, 54}, {{52, 52}, {53, 52}, {49, 42}, {40, 40}, {37, 0}, {61, 54}}},
        {"lowered only once", {30, 32}, {18, 20}, {{18, 18}, {19, 18}, {20, 20}, {29, 20}, {30, 30}, {5, 0}, {7, 6}, {8, 8}}},
        {"already low", {2, 4}, {2, 4}, {{1, 0}, {3, 2}, {13, 4}}},
    };
    for (const Case& c : cases) {
        THarmonyState h = resetState();
        KVHarmony::SetScalePitches(h, c.pitches);
        EXPECT_EQ(h.Scale, c.stored) << c.name;
        // Scale pitches mark ScaleKey -1 and give a 130-entry map, not the 132 entries of a key's
        // map.
        EXPECT_EQ(h.ScaleKey, -1) << c.name;
        ASSERT_EQ(h.ScaleMap.size(), 130u) << c.name;
        for (const Entry& e : c.entries)
            EXPECT_EQ(h.ScaleMap[e.index], e.value) << c.name << " entry " << e.index;
    }
}

TEST(HarmonyMaps, EmptyScaleReturnsToTheKey)
{
    THarmonyState h = resetState();
    KVHarmony::SetKey(h, 0, 0, 0);
    KVHarmony::SetScalePitches(h, {62, 64, 66});
    KVHarmony::SetScalePitches(h, {});
    // An empty list returns to the C major key scale, with its 132-entry map.
    EXPECT_EQ(h.Scale, (TPitchList{0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(h.ScaleMap.size(), 132u);
    EXPECT_EQ(h.ScaleKey, 0);

    // Without a key there is nothing to return to: the scale is empty and
    // fitting keeps the last map.
    THarmonyState nokey = resetState();
    KVHarmony::SetScalePitches(nokey, {62, 64, 66});
    const TPitchList map = nokey.ScaleMap;
    KVHarmony::SetScalePitches(nokey, {});
    EXPECT_TRUE(nokey.Scale.empty());
    EXPECT_EQ(nokey.ScaleMap, map);
    // With an empty scale, a degree's pitch is 0. SetDiatonicChord returns 3 here and sets no
    // chord.
    EXPECT_EQ(KVHarmony::GetScaleDegreePitch(nokey, 3), 0);
    EXPECT_EQ(KVHarmony::SetDiatonicChord(nokey, 3, 3), 3);
    EXPECT_TRUE(nokey.Chord.empty());
}

// Each database id holds offsets that are added to a root. Ids 2 and 11 fall, id 3 is empty, and
// id 4 reaches past 127. Every test here starts in C major.
class HarmonyByID : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.Chords[1] = {0, 4, 7};
        db.Chords[2] = {7, 0, 4};  // damaged: falls
        db.Chords[3] = {};         // two zero masks
        db.Chords[4] = {0, 4, 7, 40};
        db.Scales[10] = {0, 2, 4, 5, 7, 9, 11};
        db.Scales[11] = {4, 2, 0};
        h = resetState();
        KVHarmony::SetKey(h, 0, 0, 0);
    }
    FakeChordScaleDB db;
    THarmonyState h;
};

TEST_F(HarmonyByID, ChordIsQueriedOnlyWhenItsKeyChanges)
{
    // After the id come the root, the bass and a key. The database is queried only when that key
    // differs from ChordKey. Here root 60 plus 0, 4, 7 gives 60, 64, 67.
    KVHarmony::SetChordByID(h, &db, 1, 60, 4, 5);
    EXPECT_EQ(h.Chord, (TPitchList{60, 64, 67}));
    EXPECT_EQ(h.ChordMap.at(63), 60);
    EXPECT_EQ(h.Bass, 4);
    EXPECT_EQ(h.ChordKey, 5);
    EXPECT_EQ(db.ChordQueries, 1);

    // The key is still 5, so a new root and bass cause no query, and the chord stays at root 60.
    KVHarmony::SetChordByID(h, &db, 1, 62, 2, 5);
    EXPECT_EQ(db.ChordQueries, 1) << "same key";
    EXPECT_EQ(h.Chord, (TPitchList{60, 64, 67}));

    // Key 6 differs from 5, so the chord is queried again and rebuilt from root 62.
    KVHarmony::SetChordByID(h, &db, 1, 62, 2, 6);
    EXPECT_EQ(db.ChordQueries, 2);
    EXPECT_EQ(h.Chord, (TPitchList{62, 66, 69}));
    EXPECT_EQ(h.ChordMap.at(65), 62);
}

TEST_F(HarmonyByID, KeyZeroClearsTheChordOnce)
{
    KVHarmony::SetChordByID(h, &db, 1, 60, 4, 5);
    // Key 0 clears the chord and the map whatever the other arguments are. Because ChordKey is
    // then 0, the next call with key 0 neither queries the database nor sets a chord.
    KVHarmony::SetChordByID(h, &db, -1, -1, -1, 0);
    EXPECT_TRUE(h.Chord.empty());
    EXPECT_TRUE(h.ChordMap.empty());
    EXPECT_EQ(h.Bass, 4) << "the bass is not changed";
    EXPECT_EQ(h.ChordKey, 0);
    KVHarmony::SetChordByID(h, &db, 1, 60, -1, 0);
    EXPECT_TRUE(h.Chord.empty());
    EXPECT_EQ(db.ChordQueries, 1);
    // Without a chord, snapping with psChord uses the C major scale map, which moves 66 down to
    // 65.
    EXPECT_EQ(KVHarmony::SnapPitch(h, 66, psChord), 65) << "fitted to the scale without a chord";
}

TEST_F(HarmonyByID, ChordsWithoutUsableDataKeepThePreviousChord)
{
    struct Case { const char* name; int id; int16_t root; TPitchList chord; bool mapKept; };
    // Chords that cannot be used keep the previous map but still take the new key and bass. Empty
    // data empties the chord list, and id 4 rebuilds the map while keeping its pitch past 127.
    const Case cases[] = {
        {"unknown id", 99, 60, {60, 64, 67}, true},
        {"falling data", 2, 60, {60, 64, 67}, true},
        {"zero masks empty the list", 3, 60, {}, true},
        {"pitches beyond 127 are kept", 4, 100, {100, 104, 107, 140}, false},
    };
    for (const Case& c : cases) {
        // Each case works on a copy of the C major state, so one case never sees another's chord.
        THarmonyState s = h;
        KVHarmony::SetChordByID(s, &db, 1, 60, -1, 5);
        const TPitchList map = s.ChordMap;
        KVHarmony::SetChordByID(s, &db, c.id, c.root, 3, 6);
        EXPECT_EQ(s.Chord, c.chord) << c.name;
        EXPECT_EQ(s.ChordMap == map, c.mapKept) << c.name;
        EXPECT_EQ(s.ChordKey, 6) << c.name;
        EXPECT_EQ(s.Bass, 3) << c.name;
    }
}

TEST_F(HarmonyByID, NoConnectionMeansNoChordAndTheKeysScale)
{
    KVHarmony::SetChordByID(h, &db, 1, 60, 4, 5);
    KVHarmony::SetScaleByID(h, &db, 10, 62, 7);
    // A null database clears the chord and sets ChordKey to 0, just as key 0 does. For scales, it
    // returns to the key's scale with ScaleKey 0.
    KVHarmony::SetChordByID(h, nullptr, 1, 60, 4, 8);
    EXPECT_TRUE(h.Chord.empty());
    EXPECT_TRUE(h.ChordMap.empty());
    EXPECT_EQ(h.ChordKey, 0);
    KVHarmony::SetScaleByID(h, nullptr, 10, 62, 9);
    EXPECT_EQ(h.Scale, (TPitchList{0, 2, 4, 5, 7, 9, 11}));
    EXPECT_EQ(h.ScaleKey, 0);
}

TEST_F(HarmonyByID, ScaleByID)
{
    KVHarmony::SetScaleByID(h, &db, 10, 62, 7);
    // Root 62 plus the major offsets gives 62 to 73. Because the first pitch is 12 or more, the
    // scale is moved down an octave.
    EXPECT_EQ(h.Scale, (TPitchList{50, 52, 54, 55, 57, 59, 61}));
    EXPECT_EQ(h.ScaleMap.at(51), 50);
    EXPECT_EQ(h.ScaleMap.at(56), 55);
    EXPECT_EQ(h.ScaleKey, 7);
    EXPECT_EQ(db.ScaleQueries, 1);
    // The key is still 7, so there is no query even though the root differs.
    KVHarmony::SetScaleByID(h, &db, 10, 64, 7);
    EXPECT_EQ(db.ScaleQueries, 1) << "same key";

    struct Case { const char* name; int id; int16_t root; };
    // A negative root or a negative id returns to the key's scale without querying the database.
    const Case toKey[] = {{"negative root", 10, -1}, {"negative id", -1, 60}};
    for (const Case& c : toKey) {
        THarmonyState s = h;
        KVHarmony::SetScaleByID(s, &db, c.id, c.root, 8);
        EXPECT_EQ(s.ScaleKey, 0) << c.name;
        EXPECT_EQ(s.Scale, (TPitchList{0, 2, 4, 5, 7, 9, 11})) << c.name;
    }
    EXPECT_EQ(db.ScaleQueries, 1);

    struct Kept { const char* name; int id; };
    const Kept kept[] = {{"falling data is refused", 11}, {"unknown id", 99}};
    // Keys 21 and 22 each differ from the last key, so each case queries. The refused or missing
    // data keeps the scale already lowered and its map, but the new key is still recorded.
    int key = 20;
    for (const Kept& c : kept) {
        const TPitchList map = h.ScaleMap;
        KVHarmony::SetScaleByID(h, &db, c.id, 60, ++key);
        EXPECT_EQ(h.Scale, (TPitchList{50, 52, 54, 55, 57, 59, 61})) << c.name << ": not lowered again";
        EXPECT_EQ(h.ScaleMap, map) << c.name;
        EXPECT_EQ(h.ScaleKey, key) << c.name;
    }
}
