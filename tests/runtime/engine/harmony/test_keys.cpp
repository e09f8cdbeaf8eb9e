// Keys: the tonic of every key signature, the default scale of every key and
// mode with its 132-entry map, and when the key's scale is rebuilt.
#include <gtest/gtest.h>

#include <string>

#include "harmony.h"

namespace {

// Expected tonic pitch class for each key-signature index 0 to 14, one table for tonality 0 and
// one for tonality 1. TonicOfEveryKeySignature checks KeyTonic against them, and the scale tests
// build their expected scales from them. Changing an entry here moves every expected scale for
// that index.
const int kMajorTonic[15] = {0, 7, 2, 9, 4, 11, 6, 1, 5, 10, 3, 8, 1, 6, 11};
const int kMinorTonic[15] = {9, 4, 11, 6, 1, 8, 3, 10, 2, 7, 0, 5, 10, 3, 8};

// Offsets above the tonic for tonality 0 and 1 and modes 0 to 6. Each row starts one step further
// up the mode 0 row and carries on past 12 instead of wrapping, so major mode 1 is 2, 4, 5, 7, 9,
// 11, 12. For example, index 1 with tonality 1 has tonic 4, and minor mode 0 then gives 4, 6, 7,
// 9, 11, 13, 14, which is the E minor case further down.
const int kOffsets[2][7][7] = {
    {{0, 2, 4, 5, 7, 9, 11},
     {2, 4, 5, 7, 9, 11, 12},
     {4, 5, 7, 9, 11, 12, 14},
     {5, 7, 9, 11, 12, 14, 16},
     {7, 9, 11, 12, 14, 16, 17},
     {9, 11, 12, 14, 16, 17, 19},
     {11, 12, 14, 16, 17, 19, 21}},
    {{0, 2, 3, 5, 7, 9, 10},
     {2, 3, 5, 7, 9, 10, 12},
     {3, 5, 7, 9, 10, 12, 14},
     {5, 7, 9, 10, 12, 14, 15},
     {7, 9, 10, 12, 14, 15, 17},
     {9, 10, 12, 14, 15, 17, 19},
     {10, 12, 14, 15, 17, 19, 21}},
};

// Each test starts from Reset, so Scale, ScaleMap, ScaleKey and the key fields hold their reset
// values before the call under test.
THarmonyState resetState()
{
    THarmonyState h;
    KVHarmony::Reset(h);
    return h;
}

// The nearest pitch at or below i whose class is in the scale, 0 when none.
int16_t nearestScalePitch(const TPitchList& scale, int i)
{
    // Walks down from i and at each pitch compares pitch classes with every scale entry. With the
    // C major scale, entry 1 gives 0 and entry 13 gives 12. When no pitch from i down to 0 has a
    // class in the scale, the result falls through to 0.
    for (int p = i; p >= 0; --p) {
        for (int16_t s : scale) {
            if (s % 12 == p % 12)
                return int16_t(p);
        }
    }
    return 0;
}

}  // namespace

TEST(HarmonyKeys, TonicOfEveryKeySignature)
{
    for (int ks = 0; ks < 15; ++ks) {
        EXPECT_EQ(KVHarmony::KeyTonic(int8_t(ks), 0), kMajorTonic[ks]) << "major " << ks;
        EXPECT_EQ(KVHarmony::KeyTonic(int8_t(ks), 1), kMinorTonic[ks]) << "minor " << ks;
    }
    // Key-signature indexes outside 0 to 14 (-1, 15, -7) and tonalities other than 0 and 1 all
    // give tonic 0 rather than failing.
    struct Case { const char* name; int8_t ks, tonality; };
    const Case cases[] = {
        {"unset key", -1, 0}, {"index 15", 15, 1}, {"index -7", -7, 0},
        {"unset tonality", 3, -1}, {"tonality 2", 3, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVHarmony::KeyTonic(c.ks, c.tonality), 0) << c.name;
}

TEST(HarmonyKeys, DefaultScaleAndMapOfEveryKeyAndMode)
{
    // Modes outside 0 to 6 (-1, 7 and 100) are expected to build the same scale as mode 0, so the
    // offsets row below falls back to row 0 for them.
    const int modes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 100};
    for (int tonality = 0; tonality < 2; ++tonality) {
        for (int ks = 0; ks < 15; ++ks) {
            for (int mode : modes) {
                const std::string name = "key " + std::to_string(ks) + (tonality ? " minor" : " major") +
                                         " mode " + std::to_string(mode);
                const int tonic = tonality ? kMinorTonic[ks] : kMajorTonic[ks];
                const int* offsets = kOffsets[tonality][mode >= 0 && mode <= 6 ? mode : 0];
                // When the lowest note reaches 12, the whole scale is moved down one octave so it
                // starts below 12. Index 2 major mode 6 gives 2 + 11 = 13, so the scale becomes 1,
                // 2, 4, 6, 7, 9, 11, the lowered D case in NamedKeys.
                const int lower = tonic + offsets[0] >= 12 ? 12 : 0;
                TPitchList expected;
                for (int j = 0; j < 7; ++j)
                    expected.push_back(int16_t(tonic + offsets[j] - lower));

                THarmonyState h = resetState();
                KVHarmony::SetKey(h, int8_t(ks), int8_t(tonality), int8_t(mode));
                EXPECT_EQ(h.Scale, expected) << name;
                // A key's map has 132 entries, while the chromatic map that Reset leaves has 128.
                ASSERT_EQ(h.ScaleMap.size(), 132u) << name;
                for (int i = 0; i < 132; ++i)
                    ASSERT_EQ(h.ScaleMap[i], nearestScalePitch(expected, i)) << name << " entry " << i;
                // SetKey leaves ScaleKey at 0. SetScalePitches changes it to -1, and an empty
                // pitch list brings it back to 0.
                EXPECT_EQ(h.ScaleKey, 0) << name;
            }
        }
    }
}

TEST(HarmonyKeys, NamedKeys)
{
    struct Entry { int index, value; };
    struct Case {
        const char* name;
        int8_t ks, tonality, mode;
        TPitchList scale;
        std::vector<Entry> entries;
    };
    // Each entry pair is a map index and the pitch it must map to. For A minor, entry 5 maps to 4
    // because no scale pitch has class 5. Index 20 is stored as given in KeySignature but builds
    // the scale of index 0.
    const Case cases[] = {
        {"C major", 0, 0, 0, {0, 2, 4, 5, 7, 9, 11}, {{1, 0}, {3, 2}, {11, 11}, {13, 12}, {131, 131}}},
        {"A minor has the major sixth", 0, 1, 0, {9, 11, 12, 14, 16, 18, 19}, {{5, 4}, {6, 6}, {8, 7}, {0, 0}}},
        {"G major mode 1", 1, 0, 1, {9, 11, 12, 14, 16, 18, 19}, {{12, 12}, {8, 7}}},
        {"D major mode 6 is lowered", 2, 0, 6, {1, 2, 4, 6, 7, 9, 11}, {{0, 0}, {1, 1}, {13, 13}}},
        {"key index out of range is C", 20, 0, 0, {0, 2, 4, 5, 7, 9, 11}, {}},
    };
    for (const Case& c : cases) {
        THarmonyState h = resetState();
        KVHarmony::SetKey(h, c.ks, c.tonality, c.mode);
        EXPECT_EQ(h.KeySignature, c.ks) << c.name;
        EXPECT_EQ(h.Tonality, c.tonality) << c.name;
        EXPECT_EQ(h.Mode, c.mode) << c.name;
        EXPECT_EQ(h.Scale, c.scale) << c.name;
        for (const Entry& e : c.entries)
            EXPECT_EQ(h.ScaleMap.at(e.index), e.value) << c.name << " entry " << e.index;
    }
}

TEST(HarmonyKeys, ResetGivesTheChromaticScaleAndNoChord)
{
    THarmonyState h;
    // Every field is given a non-reset value first, so each check below shows that Reset itself
    // wrote that field.
    h.Chord = {1, 2};
    h.ChordMap.assign(130, 5);
    h.KeySignature = 4;
    h.Bass = 3;
    h.ChordKey = 7;
    h.ScaleKey = 8;
    h.MetricWeight = 2;
    KVHarmony::Reset(h);
    EXPECT_EQ(h.KeySignature, -1);
    EXPECT_EQ(h.Tonality, -1);
    EXPECT_EQ(h.Mode, -1);
    EXPECT_EQ(h.MetricWeight, 0);
    EXPECT_EQ(h.MetricThreshold, 0);
    // With weight and threshold both 0, the beat counts as strong.
    EXPECT_TRUE(h.IsStrongBeat());
    EXPECT_EQ(h.Bass, -1);
    EXPECT_EQ(h.ChordKey, 0);
    EXPECT_EQ(h.ScaleKey, 0);
    EXPECT_TRUE(h.Chord.empty());
    EXPECT_TRUE(h.ChordMap.empty());
    EXPECT_EQ(h.Scale, (TPitchList{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    ASSERT_EQ(h.ScaleMap.size(), 128u);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(h.ScaleMap[i], i);
}

TEST(HarmonyKeys, WhenTheKeyScaleIsRebuilt)
{
    // An argument of -2 keeps that field as it is, and -1 leaves it unset. From a reset only a set
    // key signature together with tonality 0 or 1 builds a key scale, and E minor keeps the unset
    // mode as mode 0.
    const TPitchList chromatic = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    struct Case {
        const char* name;
        int8_t ks, tonality, mode;
        TPitchList scale;
    };
    // From a reset: only a key with a key signature and a known tonality
    // replaces the chromatic scale.
    const Case cases[] = {
        {"tonality unset", 0, -1, 0, chromatic},
        {"key signature unset", -1, 0, 0, chromatic},
        {"unknown tonality keeps the scale", 0, 3, 0, chromatic},
        {"all kept", -2, -2, -2, chromatic},
        {"mode alone", -2, -2, 3, chromatic},
        {"E minor", 1, 1, -2, {4, 6, 7, 9, 11, 13, 14}},
    };
    for (const Case& c : cases) {
        THarmonyState h = resetState();
        KVHarmony::SetKey(h, c.ks, c.tonality, c.mode);
        EXPECT_EQ(h.Scale, c.scale) << c.name;
    }

    // Builds C major, then marks map entry 5 so that any rebuild would show as the mark being
    // overwritten.
    THarmonyState h = resetState();
    KVHarmony::SetKey(h, 0, 0, 0);
    h.ScaleMap[5] = 99;  // a rebuild would overwrite it
    KVHarmony::SetKey(h, -2, -2, -2);
    // Repeating the current key after an all-kept call finds nothing changed, so the mark
    // survives.
    KVHarmony::SetKey(h, 0, 0, 0);
    EXPECT_EQ(h.ScaleMap[5], 99) << "an unchanged key rebuilds nothing";
    // Changing only the tonality rebuilds both the scale and the map: A minor maps entry 5 to 4.
    // The mode set earlier, 0, is kept.
    KVHarmony::SetKey(h, -2, 1, -2);
    EXPECT_EQ(h.Scale, (TPitchList{9, 11, 12, 14, 16, 18, 19})) << "the tonality alone changes";
    EXPECT_EQ(h.ScaleMap[5], 4);
    EXPECT_EQ(h.Mode, 0);
}

TEST(HarmonyKeys, AScaleSetByPitchesOutlivesKeyChanges)
{
    THarmonyState h = resetState();
    KVHarmony::SetKey(h, 0, 0, 0);
    // Pitches set directly mark ScaleKey -1. While it is -1, a new key is recorded but does not
    // replace the scale.
    KVHarmony::SetScalePitches(h, {0, 2, 3, 5, 7, 8, 11});
    KVHarmony::SetKey(h, 3, 0, 0);
    EXPECT_EQ(h.Scale, (TPitchList{0, 2, 3, 5, 7, 8, 11}));
    EXPECT_EQ(h.ScaleKey, -1);
    // The empty list brings back the scale of the key set meanwhile: index 3 major has tonic 9, so
    // the scale runs 9 to 20.
    KVHarmony::SetScalePitches(h, {});
    EXPECT_EQ(h.ScaleKey, 0);
    EXPECT_EQ(h.Scale, (TPitchList{9, 11, 13, 14, 16, 18, 20})) << "back to A major";
    EXPECT_EQ(h.ScaleMap.size(), 132u);
}
