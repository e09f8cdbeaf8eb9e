// Fitting pitches to the chord C E G at 60 in C major by pitch source and
// metric weight, and the chord and scale queries.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "fakemapenv.h"
#include "harmony.h"

namespace {

// kStrong lies above the threshold and kWeak below it, so a test picks a strong or weak step just
// by setting MetricWeight.
const float kStrong = 0.8f;
const float kWeak = 0.2f;
const float kThreshold = 0.5f;

class HarmonyFitting : public ::testing::Test {
protected:
    // Each test starts with C major on 0 and the chord C E G at 60 without a bass (-1), on a
    // strong step.
    void SetUp() override
    {
        KVHarmony::Reset(h);
        KVHarmony::SetKey(h, 0, 0, 0);
        KVHarmony::SetChordPitches(h, -1, {60, 64, 67});
        h.MetricThreshold = kThreshold;
        h.MetricWeight = kStrong;
    }
    // A null database and ids of -1 leave no chord; the tests below show the scale then takes its
    // place.
    void clearChord() { KVHarmony::SetChordByID(h, nullptr, -1, -1, -1, 0); }
    THarmonyState h;
};

}  // namespace

// Traced: 66 between E 64 and G 67 goes to the scale's F 65 on a weak step but to the chord's E 64
// on a strong one; a weight equal to the threshold counts as strong; 130 snaps to A at 129; psAll,
// unknown sources and negative sources return the pitch unchanged.
TEST_F(HarmonyFitting, SnapPitchBySourceAndWeight)
{
    struct Case {
        const char* name;
        float weight;
        int32_t pitch;
        int source;
        int32_t expected;
    };
    const Case cases[] = {
        {"chord", kWeak, 62, psChord, 60},
        {"scale keeps a scale pitch", kWeak, 62, psScale, 62},
        {"scale", kStrong, 63, psScale, 62},
        {"all", kStrong, 63, psAll, 63},
        {"chord or scale, weak", kWeak, 66, psChordOrScale, 65},
        {"chord or all, weak", kWeak, 66, psChordOrAll, 66},
        {"scale or all, weak", kWeak, 66, psScaleOrAll, 66},
        {"chord or scale, strong", kStrong, 66, psChordOrScale, 64},
        {"chord or all, strong", kStrong, 66, psChordOrAll, 64},
        {"scale or all, strong", kStrong, 66, psScaleOrAll, 65},
        {"weight at the threshold is strong", kThreshold, 66, psChordOrAll, 64},
        {"inside the key's scale map", kStrong, 130, psScale, 129},
        {"unknown source", kStrong, 66, 9, 66},
        {"negative source", kStrong, 66, -3, 66},
        {"below 0, left alone", kStrong, -7, psAll, -7},
        {"below 0 on a weak step, left alone", kWeak, -7, psChordOrAll, -7},
    };
    for (const Case& c : cases) {
        h.MetricWeight = c.weight;
        EXPECT_EQ(KVHarmony::SnapPitch(h, c.pitch, TPitchSource(c.source)), c.expected) << c.name;
    }
}

// A pitch the chosen map has no entry for cannot be fitted: it is refused,
// never handed back as it came.
TEST_F(HarmonyFitting, SnapPitchRefusesAPitchOutsideTheMap)
{
    struct Case {
        const char* name;
        float weight;
        int32_t pitch;
        int source;
    };
    const Case cases[] = {
        {"below the chord map", kStrong, -1, psChord},
        {"far below the scale map", kStrong, -7, psScale},
        {"below the chord on a strong step", kStrong, -7, psChordOrAll},
        {"beyond the chord map", kStrong, 130, psChord},
        {"beyond the scale map", kStrong, 132, psScale},
        {"far beyond", kStrong, 100000, psChordOrScale},
    };
    for (const Case& c : cases) {
        h.MetricWeight = c.weight;
        EXPECT_THROW(KVHarmony::SnapPitch(h, c.pitch, TPitchSource(c.source)), std::out_of_range) << c.name;
    }
}

TEST_F(HarmonyFitting, WithoutAChordTheChordIsTheScale)
{
    // Without a chord, every chord request is answered from the scale, so 66 becomes F 65 for each
    // source.
    clearChord();
    struct Case { const char* name; float weight; int source; int32_t expected; };
    const Case cases[] = {
        {"chord", kWeak, psChord, 65},
        {"chord or all, strong", kStrong, psChordOrAll, 65},
        {"chord or scale, strong", kStrong, psChordOrScale, 65},
    };
    for (const Case& c : cases) {
        h.MetricWeight = c.weight;
        EXPECT_EQ(KVHarmony::SnapPitch(h, 66, TPitchSource(c.source)), c.expected) << c.name;
    }
}

TEST_F(HarmonyFitting, MapPitchVariable)
{
    // The extra bits stand for whatever the owner keeps in Flags; the mapping must leave them
    // exactly as they were.
    const uint32_t ownerBits = vfPitchVariable | 0x00FF0001u;
    const int32_t kMax = std::numeric_limits<int32_t>::max();
    struct Case {
        const char* name;
        bool chord;
        int16_t bass;
        float weight;
        int source;
        uint32_t flagsIn;
        bool keepValue;  // a constraint answered 0
        int32_t value, setStart, low;
        int32_t expected;
        uint32_t bitsSeen;  // fit bits the mapping saw
    };
    // Traced for the first case: the environment sets 30 from SetStart, octaves raise it to 54,
    // the first value at or above Low 48, and the chord fits it to E 52; with the bass 6, 54 is
    // the bass's pitch class and stays.
    const Case cases[] = {
        {"raised by octaves to Low, fitted to the chord", true, -1, kStrong, psChord, 0, false, 0, 30, 48, 52, vfFitToChord},
        {"the bass is not fitted", true, 6, kStrong, psChord, 0, false, 0, 30, 48, 54, vfFitToChord},
        {"another bass", true, 5, kStrong, psChord, 0, false, 0, 30, 48, 52, vfFitToChord},
        {"scale", true, -1, kStrong, psScale, 0, false, 0, 61, 0, 60, vfFitToScale},
        {"all", true, -1, kStrong, psAll, 0, false, 0, 61, 0, 61, 0},
        {"chord or scale, weak", true, -1, kWeak, psChordOrScale, 0, false, 0, 66, 0, 65, vfFitToScale},
        {"chord or scale, strong", true, -1, kStrong, psChordOrScale, 0, false, 0, 66, 0, 64, vfFitToChord},
        {"chord or all, weak", true, -1, kWeak, psChordOrAll, 0, false, 0, 66, 0, 66, 0},
        {"scale or all, strong", true, -1, kStrong, psScaleOrAll, 0, false, 0, 66, 0, 65, vfFitToScale},
        {"no chord: the scale", false, -1, kStrong, psChord, 0, false, 0, 66, 0, 65, vfFitToScale},
        {"128 and above stay", true, -1, kStrong, psChord, 0, false, 0, 130, 0, 130, vfFitToChord},
        {"negative values stay", true, -1, kStrong, psChord, 0, false, 0, -30, -100, -30, vfFitToChord},
        {"a constraint's 0 still fits", true, -1, kStrong, psChord, vfJustReset, true, 66, 0, 0, 64,
         vfFitToChord},
        {"bits already set stay for the mapping", true, -1, kStrong, psAll, vfFitToScale, false, 0, 66, 0, 65,
         vfFitToScale},
        {"marked for a chord that is not there", false, -1, kStrong, psAll, vfFitToChord, false, 0, 66, 0, 65,
         vfFitToChord},
        {"Low at the top of the range", true, -1, kStrong, psChord, 0, false, 0, 0, kMax - 5, kMax - 7,
         vfFitToChord},
    };
    for (const Case& c : cases) {
        KVHarmony::Reset(h);
        KVHarmony::SetKey(h, 0, 0, 0);
        if (c.chord)
            KVHarmony::SetChordPitches(h, c.bass, {60, 64, 67});
        h.MetricThreshold = kThreshold;
        h.MetricWeight = c.weight;
        FakeMapEnvironment env;
        env.KeepValue = c.keepValue;
        TVariableProperties v;
        v.Flags = ownerBits | c.flagsIn;
        v.Value = c.value;
        v.SetStart = c.setStart;
        v.Low = c.low;
        v.High = 127;
        EXPECT_EQ(KVHarmony::MapPitchVariable(h, env, v, TPitchSource(c.source)), c.expected) << c.name;
        EXPECT_EQ(v.Value, c.expected) << c.name;
        // The environment must be asked exactly once, and it must see the fit bit for the map that
        // is chosen, including a bit the caller had already set.
        EXPECT_EQ(env.MapCalls, 1) << c.name;
        EXPECT_EQ(env.FlagsSeen & (vfFitToChord | vfFitToScale), c.bitsSeen) << c.name;
        // After mapping, the fit bits and vfJustReset are gone while the owner's bits remain.
        EXPECT_EQ(v.Flags, ownerBits) << c.name << ": fit and reset bits cleared, the owner's kept";
    }
}

TEST_F(HarmonyFitting, HarmonyTone)
{
    struct Case {
        const char* name;
        int16_t bass;
        bool chord, scale;
        int which;
        int8_t index;
        int32_t expected;
    };
    // Index -1 on the chord gives the bass when set, otherwise the first chord tone; any other
    // index outside the chord gives the last tone; pmAll, pmDefault, unknown maps and an empty
    // chord or scale give 0, except that the bass still answers without a chord.
    const Case cases[] = {
        {"bass when set", 4, true, true, TAbstrCompEnvironment::pmChord, -1, 4},
        {"else the first chord tone", -1, true, true, TAbstrCompEnvironment::pmChord, -1, 60},
        {"index beyond: the last", -1, true, true, TAbstrCompEnvironment::pmChord, 5, 67},
        {"negative index: the last", -1, true, true, TAbstrCompEnvironment::pmChord, -3, 67},
        {"chord tone", -1, true, true, TAbstrCompEnvironment::pmChord, 1, 64},
        {"scale tone", -1, true, true, TAbstrCompEnvironment::pmScale, 1, 2},
        {"scale -1 is the last", -1, true, true, TAbstrCompEnvironment::pmScale, -1, 11},
        {"all", -1, true, true, TAbstrCompEnvironment::pmAll, 0, 0},
        {"default", -1, true, true, TAbstrCompEnvironment::pmDefault, 0, 0},
        {"unknown", -1, true, true, 7, 0, 0},
        {"no chord", -1, false, true, TAbstrCompEnvironment::pmChord, 0, 0},
        {"no chord, bass", 3, false, true, TAbstrCompEnvironment::pmChord, -1, 3},
        {"no scale", -1, true, false, TAbstrCompEnvironment::pmScale, 2, 0},
    };
    for (const Case& c : cases) {
        // Each case edits a copy, so every case starts from the fixture's harmony.
        THarmonyState s = h;
        s.Bass = c.bass;
        if (!c.chord)
            s.Chord.clear();
        if (!c.scale)
            s.Scale.clear();
        EXPECT_EQ(KVHarmony::GetHarmonyTone(s, KVHarmony::TACEPitchMap(c.which), c.index), c.expected) << c.name;
    }
}

TEST_F(HarmonyFitting, CollectHarmonyPitches)
{
    struct Case {
        const char* name;
        bool chord;
        int16_t top, bottom;
        int which;
        TPitchList expected;
    };
    // The result starts at the map's entry just below Bottom, as 60 for 61 and 124 for 125, is
    // clipped to 0 at the low end, and is empty when Top is below Bottom.
    const Case cases[] = {
        {"chord, the first below bottom", true, 72, 61, TAbstrCompEnvironment::pmChord, {60, 64, 67, 72}},
        {"scale", true, 65, 60, TAbstrCompEnvironment::pmScale, {60, 62, 64, 65}},
        {"no chord: the scale", false, 65, 61, TAbstrCompEnvironment::pmChord, {60, 62, 64, 65}},
        {"all", true, 3, 0, TAbstrCompEnvironment::pmAll, {0, 1, 2, 3}},
        {"default", true, 62, 60, TAbstrCompEnvironment::pmDefault, {60, 61, 62}},
        {"top below bottom", true, 50, 60, TAbstrCompEnvironment::pmChord, {}},
        {"bottom below the map", true, 2, -5, TAbstrCompEnvironment::pmScale, {0, 2}},
        {"top beyond the chord map", true, 300, 125, TAbstrCompEnvironment::pmChord, {124, 127}},
        {"entirely outside", true, -1, -20, TAbstrCompEnvironment::pmChord, {}},
        {"top at the end of the range", true, 32767, 32766, TAbstrCompEnvironment::pmAll, {32766, 32767}},
    };
    for (const Case& c : cases) {
        THarmonyState s = h;
        if (!c.chord)
            KVHarmony::SetChordByID(s, nullptr, -1, -1, -1, 0);
        // Seeded with junk so the test shows the list is replaced, not appended to.
        TPitchList out = {99, 98};
        KVHarmony::CollectHarmonyPitches(s, c.top, c.bottom, KVHarmony::TACEPitchMap(c.which), out);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST_F(HarmonyFitting, ScaleDegreePitch)
{
    struct Case { const char* name; int32_t degree, expected; };
    // In C major, degree 3 gives 4 and degree 9 wraps to 2; degree 14, zero, and negative degrees
    // give 0.
    const Case cases[] = {
        {"first", 1, 0}, {"third", 3, 4}, {"seventh", 7, 11}, {"octave", 8, 0},
        {"twice the size", 14, 0}, {"zero", 0, 0}, {"ninth", 9, 2}, {"negative", -5, 0},
        {"most negative", std::numeric_limits<int32_t>::min(), 0},
        {"largest", std::numeric_limits<int32_t>::max(), 0},  // 2147483647 mod 7 = 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(KVHarmony::GetScaleDegreePitch(h, c.degree), c.expected) << c.name;
}

TEST_F(HarmonyFitting, DiatonicChord)
{
    struct Case {
        const char* name;
        int32_t degree, voices;
        int32_t returned;
        TPitchList chord;
    };
    // Thirds are stacked from the degree, and tones past the octave are raised, as in 11, 14, 17,
    // 21; voices stop at seven, the returned degree is 2 for 9 and 0 for 14, and a negative degree
    // builds on the first.
    const Case cases[] = {
        {"second degree", 2, 3, 2, {2, 5, 9}},
        {"seventh chord on the seventh", 7, 4, 7, {11, 14, 17, 21}},
        {"degree wraps", 9, 3, 2, {2, 5, 9}},
        {"multiple of the size", 14, 3, 0, {0, 4, 7}},
        {"all seven", 1, 7, 1, {0, 4, 7, 11, 14, 17, 21}},
        {"voices beyond the scale", 5, 20, 5, {7, 11, 14, 17, 21, 24, 28}},
        {"negative degree builds on the first", -4, 3, -4, {0, 4, 7}},
    };
    for (const Case& c : cases) {
        THarmonyState s = h;
        EXPECT_EQ(KVHarmony::SetDiatonicChord(s, c.degree, c.voices), c.returned) << c.name;
        EXPECT_EQ(s.Chord, c.chord) << c.name;
        EXPECT_EQ(s.ChordKey, -1) << c.name;
        EXPECT_EQ(s.Bass, -1) << c.name;
        // The chord map is rebuilt, so the pitch one above the root snaps back to the root.
        EXPECT_EQ(s.ChordMap.at(c.chord.front() + 1), c.chord.front()) << c.name;
    }

    // One voice or none is no chord map: the previous one stays.
    THarmonyState s = h;
    // A single voice sets the chord to {4} but leaves the previous chord map, and a negative count
    // empties the chord.
    EXPECT_EQ(KVHarmony::SetDiatonicChord(s, 3, 1), 3);
    EXPECT_EQ(s.Chord, (TPitchList{4}));
    EXPECT_EQ(s.ChordMap, h.ChordMap);
    s = h;
    KVHarmony::SetDiatonicChord(s, 3, -2);
    EXPECT_TRUE(s.Chord.empty());
    EXPECT_EQ(s.ChordMap, h.ChordMap);

    // Tones far apart are raised without wrapping 16-bit pitches.
    s = h;
    // With scale tones 0 and 32000, the chord would start above 127, so it is refused and the
    // fixture's chord stays.
    KVHarmony::SetScalePitches(s, {0, 32000});
    KVHarmony::SetDiatonicChord(s, 2, 2);
    EXPECT_EQ(s.Chord, h.Chord) << "a chord starting above 127 is refused";
}

TEST_F(HarmonyFitting, ChordAndScalePitches)
{
    // The output is replaced, not appended to, even though it starts with 1.
    TPitchList out = {1};
    KVHarmony::GetChordPitches(h, out);
    EXPECT_EQ(out, (TPitchList{60, 64, 67}));
    KVHarmony::GetScalePitches(h, out);
    EXPECT_EQ(out, (TPitchList{0, 2, 4, 5, 7, 9, 11}));
    clearChord();
    KVHarmony::GetChordPitches(h, out);
    // With no chord, the seven scale tones come back with the second, fourth and sixth raised an
    // octave: 2 to 14, 5 to 17 and 9 to 21.
    EXPECT_EQ(out, (TPitchList{0, 14, 4, 17, 7, 21, 11})) << "the scale spread";
    h.Scale.clear();
    KVHarmony::GetChordPitches(h, out);
    EXPECT_TRUE(out.empty());
}

TEST_F(HarmonyFitting, ChordVoicing)
{
    struct Case {
        const char* name;
        TPitchList chord;
        int16_t pitch;
        TPitchList expected;
    };
    // The list keeps its leading 1, then gets the pitch, then up to three chord tones from the top
    // down, shifted by the pitch divided by 12 with truncation, times 12: 48 for 50, 24 for 25 and
    // -12 for -13; at 32767 the tones are held there rather than wrapping.
    const Case cases[] = {
        {"three tones down from the top", {60, 64, 67}, 50, {1, 50, 115, 112, 108}},
        {"only the first three", {0, 4, 7, 11}, 25, {1, 25, 31, 28, 24}},
        {"two tones", {60, 67}, 24, {1, 24, 91, 84}},
        {"no chord", {}, 24, {1, 24}},
        {"negative pitch", {0, 4, 7}, -13, {1, -13, -5, -8, -12}},
        {"no wrap at the top", {60, 64, 67}, 32767, {1, 32767, 32767, 32767, 32767}},
    };
    for (const Case& c : cases) {
        THarmonyState s = h;
        s.Chord = c.chord;
        TPitchList out = {1};
        KVHarmony::GetChordVoicing(s, c.pitch, out, 0, 0);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}
