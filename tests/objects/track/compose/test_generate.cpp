// The note generator against a scripted environment: one step's note and its
// timing, dynamics and probability, the rhythm string, chord voices, the
// pitch range treatment, arpeggios and lead-in, and the generated chord.
#include <gtest/gtest.h>

#include <climits>

#include "composeworld.h"
#include "generate.h"

namespace composetest {
namespace {

// The scripted environment here steps every 60 ticks, so the run from 0 to 240 gives four steps,
// at 0, 60, 120 and 180, and makes one note at each.
TEST(Generator, DefaultsMakeOneNotePerTimeStepInTheOrderOfTheirMappings)
{
    Track t;
    ScriptedEnv env;
    env.Weight = 0.5f;
    RunTrack(t, env, 0, 240);

    // Each step: one note of one time step, the start values, volume 64 plus
    // the truncated 0.5 x 10; the last one ends with the run.
    ASSERT_EQ(t.Notes.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const TMusicEvent& n = *t.Notes[i];
        EXPECT_EQ(n.Time, int(i) * 60);
        EXPECT_EQ(n.Duration, 60);
        EXPECT_EQ(n.Pitch, 64);
        EXPECT_EQ(n.Volume, 69);
        EXPECT_EQ(n.Articulation, 80);
        EXPECT_EQ(n.Pressure, 64);
        EXPECT_EQ(n.Flags, 0);
    }
    // The test takes the first ten mappings as the first step's, one for each variable, and checks
    // that they come in this order.
    const std::vector<int> firstStep(env.Mapped.begin(), env.Mapped.begin() + 10);
    EXPECT_EQ(firstStep, (std::vector<int>{tvDuration, tvMultiplier, tvVoiceCount, tvProbability,
                                           tvPitch, tvHumanize, tvArticulation, tvVolume, tvAccent,
                                           tvKeyPressure}));
    // Each step asks to be called again where its note ends, so the requests run from 60 to 240.
    // Afterwards nothing of the last step is held and the track has no current event.
    EXPECT_EQ(env.Requests, (std::vector<int32_t>{60, 120, 180, 240}));
    EXPECT_TRUE(t.StepNotes.empty());
    EXPECT_EQ(t.GetCurrentTMEvent(), nullptr);
}

// A step that falls inside the note made at 0 (here 30, with the note lasting until 60) maps
// nothing and makes no note.
TEST(Generator, AStepAtAnotherTimeOnlyAsksForTheCursorAgain)
{
    Track t;
    ScriptedEnv env;
    t.PreCompose(env, 0, 960);
    t.Compose(env, 0);
    const size_t mapped = env.Mapped.size();
    t.Compose(env, 30);
    EXPECT_EQ(t.Notes.size(), 1u);
    EXPECT_EQ(env.Mapped.size(), mapped);
    // The second call only repeats the request for 60, and the cursor stays there.
    EXPECT_EQ(env.Requests.back(), 60);
    EXPECT_EQ(t.CompTime, 60);
}

// With a duration of 0 the note at 0 is made, but the cursor never leaves 0. No later step in the
// 1200 ticks adds another note.
TEST(Generator, AStepOfNoLengthEndsTheTracksNotesForTheRun)
{
    Track t;
    t.Setting(tvDuration, 0, 4, 0);
    ScriptedEnv env;
    RunTrack(t, env, 0, 1200);
    ASSERT_EQ(t.Notes.size(), 1u);
    EXPECT_EQ(t.Notes[0]->Time, 0);
    EXPECT_EQ(t.CompTime, 0);
}

// Each character gives at most one entry: a digit its own value (so "12" is 1 then 2), and R or r
// a rest stored as -1. The cases fix that "0", "", "-/" and the é give nothing, the space in "r 9"
// is skipped and "a" gives 49.
TEST(Generator, RhythmStrings)
{
    struct Case {
        const char* text;
        std::vector<int16_t> rhythm;
    };
    const Case cases[] = {
        {"2R1", {2, -1, 1}}, {"0", {}},        {"", {}},          {"r 9", {-1, 9}},
        {"a", {49}},         {"-/", {}},       {"\xe9" "3", {3}}, {"12", {1, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseRhythm(QString::fromLatin1(c.text)), c.rhythm) << c.text;
}

// With the 60-tick step, "2R1" is a note of 120 at 0, a rest from 120 to 180 and a note of 60 at
// 180. The rhythm then starts over at 240, giving the notes at 240 and 420.
TEST(Generator, TheRhythmGivesNotesAndRestsInTurn)
{
    Track t;
    t.RhythmText = QStringLiteral("2R1");
    ScriptedEnv env;
    RunTrack(t, env, 0, 480);
    // Each note or rest asks for its own end, which gives 120, 180 and 240 in the first pass and
    // 360 and 420 in the second.
    EXPECT_EQ(View(t.Notes), (std::vector<NoteView>{{0, 120, 64}, {180, 60, 64}, {240, 120, 64},
                                                    {420, 60, 64}}));
    // The step at 300 falls inside the note from 240 and only asks again.
    EXPECT_EQ(env.Requests, (std::vector<int32_t>{120, 180, 240, 360, 360, 420, 480}));
}

// The voice count is read before the probability, so a count of 0 stops the step before any draw.
// The cursor still moves on by one 60-tick step.
TEST(Generator, VoiceCountZeroMakesNoNoteAndDrawsNothing)
{
    Track t;
    t.Setting(tvVoiceCount, 0, 3, 0);
    ScriptedEnv env;
    t.PreCompose(env, 0, 960);
    t.Compose(env, 0);
    EXPECT_TRUE(t.Notes.empty());
    EXPECT_EQ(std::count(env.Mapped.begin(), env.Mapped.end(), int(tvProbability)), 0);
    EXPECT_EQ(t.CompTime, 60);
}

// The draws of the generator with seed 1 (state' = (state x 205 + 29573)
// mod 139968, the draw state' x 101 / 139968): 29778 gives 21, 115439 gives
// 83, 39976 gives 28, 106509 gives 76, 28910 gives 20, then 55, 67 and 78:
// at 50 percent the first, third and fifth slots sound.
TEST(Generator, ProbabilityAgainstTheSeededDraws)
{
    struct Case {
        int probability;
        std::vector<int> times;
    };
    // A slot sounds only when its draw is below the probability. At 50 the draws 21, 28 and 20
    // pass, at the slots 0, 120 and 240.
    const Case cases[] = {
        {100, {0, 60, 120, 180, 240, 300, 360, 420}},
        {0, {}},
        {50, {0, 120, 240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probability);
        Track t;
        t.SeedValue = 1;
        t.Setting(tvProbability, c.probability);
        ScriptedEnv env;
        RunTrack(t, env, 0, 480);
        std::vector<int> times;
        for (const TMusicEvent* n : t.Notes)
            times.push_back(n->Time);
        EXPECT_EQ(times, c.times);
    }
}

TEST(Generator, ProbabilityZeroIsSilentAlsoWhenTheDrawIsZero)
{
    // Seed 35 draws 0 at its third slot (states 36748, 4641, 1202).
    Track t;
    t.SeedValue = 35;
    t.Setting(tvProbability, 0);
    ScriptedEnv env;
    RunTrack(t, env, 0, 240);
    EXPECT_TRUE(t.Notes.empty());

    // A separate track seeded with 35 shows the draws the run met. The third is 0, and the silent
    // run proves that 0 is not below a probability of 0.
    Track check;
    check.KVRandomSeed(35);
    EXPECT_EQ(check.KVRandom(100), 26);
    EXPECT_EQ(check.KVRandom(100), 3);
    EXPECT_EQ(check.KVRandom(100), 0);
}

TEST(Generator, HumanizeMovesTheStart)
{
    struct Case {
        int humanize, compTime, step;
        int time, duration;
    };
    // Moved earlier by 5 at time 0, the note stays at 0. Moved later by 5 from 240, it starts at
    // 245 and shrinks to 235, so it still ends at 480. Moved earlier from 240, it starts at 235
    // and keeps its 240 ticks. In every case the cursor advances by one step from the step's time.
    const Case cases[] = {{-5, 0, 240, 0, 240}, {5, 240, 240, 245, 235}, {-5, 240, 240, 235, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.humanize);
        Track t;
        t.Setting(tvHumanize, c.humanize);
        ScriptedEnv env;
        env.TimeStep = c.step;
        t.PreCompose(env, c.compTime, c.compTime + 960);
        t.Compose(env, c.compTime);
        ASSERT_EQ(t.Notes.size(), 1u);
        EXPECT_EQ(t.Notes[0]->Time, c.time);
        EXPECT_EQ(t.Notes[0]->Duration, c.duration);
        EXPECT_EQ(t.CompTime, c.compTime + c.step);
    }
}

TEST(Generator, VolumeTakesTheAccentAndStaysInRange)
{
    struct Case {
        int volume, accent;
        float weight;
        int expected;
    };
    // The volume gets accent times weight, truncated toward zero, and is then held within 1 to
    // 127. 120 + 20 = 140 gives 127, 1 - 5 gives 1, 64 + 5.5 gives 69, and 64 - 5.5 gives 59,
    // because -5.5 truncates to -5.
    const Case cases[] = {{120, 40, 0.5f, 127}, {1, 10, -0.5f, 1}, {64, 10, 0.55f, 69}, {64, 10, -0.55f, 59}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        Track t;
        ScriptedEnv env;
        env.Weight = c.weight;
        env.Script(tvVolume, {c.volume});
        env.Script(tvAccent, {c.accent});
        t.PreCompose(env, 0, 960);
        t.Compose(env, 0);
        ASSERT_EQ(t.Notes.size(), 1u);
        EXPECT_EQ(t.Notes[0]->Volume, c.expected);
    }
}

TEST(Generator, AnInactiveTrackMakesSilentNotesThatTheNextRunRemoves)
{
    Track t;
    ScriptedEnv env;
    t.PreCompose(env, 0, 960);
    // Once set inactive, the track still makes its note, but flagged silent.
    t.SetCompositionState(TAbstrParameters::csInactive, 0);
    t.Compose(env, 0);
    ASSERT_EQ(t.Notes.size(), 1u);
    EXPECT_EQ(t.Notes[0]->Flags, nfSilent);
    t.PostCompose(env, 960);

    t.SetCompositionMode(TAbstrParameters::cmMerge);
    // The next PreCompose drops the silent note even in Merge, which otherwise keeps a track's
    // notes. Its record goes onto the free list.
    t.PreCompose(env, 960, 1920);
    EXPECT_TRUE(t.Notes.empty());
    EXPECT_EQ(t.FreeNotes.size(), 1u);
    // The record is reused by the next note.
    t.Compose(env, 960);
    EXPECT_TRUE(t.FreeNotes.empty());
    EXPECT_EQ(t.Notes.size(), 1u);
}

TEST(Generator, ClosingAStepEndsItsNotesAtTheNewTime)
{
    struct Case {
        const char* name;
        std::vector<int> starts;  // of the step's notes, relative to the closing time
        std::vector<int> durations;
        std::vector<bool> silent;
    };
    // The cases fix what closing does. A block chord begun 500 earlier is stretched to end at
    // 4000. The forward arpeggio's notes end at -200, -100 and 0 from it. Notes that start after
    // 4000 turn silent and keep their 480. Notes begun 1920 earlier keep their 480.
    const Case cases[] = {
        {"block chord", {-500, -500, -500}, {500, 500, 500}, {false, false, false}},
        {"forward arpeggio", {-300, -200, -100}, {100, 100, 100}, {false, false, false}},
        {"notes after the time", {-100, 50, 100}, {100, 480, 480}, {false, true, true}},
        {"too long ago", {-1920, -1920}, {480, 480}, {false, false}},
    };
    const int t0 = 4000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        t.Step(t0, 480, c.starts);  // any pitches will do
        for (size_t i = 0; i < c.starts.size(); ++i)
            t.StepNotes[i]->Time = t0 + c.starts[i];
        t.RealizeChord();  // a block chord: stored as they are
        t.CloseStepNotes(t0);
        for (size_t i = 0; i < c.starts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(t.StepNotes[i]->Duration, c.durations[i]);
            EXPECT_EQ((t.StepNotes[i]->Flags & nfSilent) != 0, c.silent[i]);
        }
    }
}

// One chord-voice case: the scripted main pitch, voice count, interval values, pitch source and
// chord or scale go in. The pitches of the stored notes, in list order, come out.
struct VoiceCase {
    const char* name;
    int chordMode;
    TPitchSource source;
    int main;
    int voices;
    std::vector<int32_t> intervals;
    int absoluteAt;  // the interval mapping that sets bit 29, -1 none
    TPitchList set;  // the chord (chord sources) or scale
    bool strong;
    std::vector<int> pitches;
};

TEST(Generator, ChordVoices)
{
    const TPitchList cmaj = {0, 4, 7};
    const TPitchList scale = {0, 2, 4, 5, 7, 9, 11};
    // Intervals add to the voice before: 60 + 4 = 64, then 64 + 3 = 67. After an absolute 72, the
    // 3 counts from 72 and gives 75. Voices above 127 (120 + 12) are not made. With every pitch
    // allowed, 5 - 12 = -7 is kept. The open chord lifts the second tone by an octave (64 to 76).
    // With both sources given, a weak beat takes the scale and a strong beat takes the chord.
    const VoiceCase cases[] = {
        {"spaced by 4 then 3", 0, psAll, 60, 3, {4, 3}, -1, {}, true, {60, 64, 67}},
        {"absolute pitch, then an interval again", 0, psAll, 60, 3, {72, 3}, 0, {}, true, {60, 72, 75}},
        {"no voice value", 0, psAll, 60, 2, {INT_MAX}, -1, {}, true, {60}},
        {"above 127", 0, psAll, 120, 2, {12}, -1, {}, true, {120}},
        {"below 0 with every pitch", 0, psAll, 5, 2, {-12}, -1, {}, true, {5, -7}},
        {"closed", 1, psChord, 62, 3, {}, -1, cmaj, true, {60, 64, 67}},
        {"open", 2, psChord, 62, 3, {}, -1, cmaj, true, {60, 76, 67}},
        {"closed over every pitch", 1, psAll, 62, 3, {}, -1, {}, true, {60, 61, 62}},
        {"closed, more voices than tones", 1, psChord, 62, 5, {}, -1, cmaj, true, {60, 64, 67}},
        {"closed without pitches", 1, psChord, 62, 3, {}, -1, {}, true, {62}},
        {"closed, scale on a weak beat", 1, psChordOrScale, 62, 3, {}, -1, scale, false, {60, 62, 64}},
        {"closed, chord on a strong beat", 1, psChordOrScale, 50, 3, {}, -1, cmaj, true, {48, 52, 55}},
        {"unknown chord mode adds none", 7, psAll, 62, 3, {}, -1, {}, true, {62}},
    };
    for (const VoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        t.ChordMode = int16_t(c.chordMode);
        t.PitchMap = uint8_t(c.source);
        ScriptedEnv env;
        env.Strong = c.strong;
        env.Chord = env.Scale = c.set;
        env.Script(tvPitch, {c.main});
        env.Script(tvVoiceCount, {c.voices});
        for (int32_t i : c.intervals)
            env.Script(tvChordalIntervals, {i});
        int intervalCalls = 0;
        // The hook sets the absolute flag on the interval mapping whose call number equals
        // absoluteAt. With -1 it never does.
        env.OnMapped = [&](int index, TVariableProperties& v) {
            if (index == tvChordalIntervals && intervalCalls++ == c.absoluteAt)
                v.Flags |= kAbsolutePitchFlag;
        };
        t.PreCompose(env, 0, 960);
        t.Compose(env, 0);
        std::vector<int> pitches;
        for (const TMusicEvent* n : t.Notes)
            pitches.push_back(n->Pitch);
        EXPECT_EQ(pitches, c.pitches);
        // The flag set on the mapped value must not stay on the track's own interval variable.
        EXPECT_EQ(t.Flags(tvChordalIntervals) & kAbsolutePitchFlag, 0u);
        // Every voice copies the main note's timing and dynamics.
        for (const TMusicEvent* n : t.Notes) {
            EXPECT_EQ(n->Time, 0);
            EXPECT_EQ(n->Volume, t.Notes[0]->Volume);
            EXPECT_EQ(n->Duration, t.Notes[0]->Duration);
        }
    }
}

TEST(Generator, PitchRangeRules)
{
    struct Case {
        TRangeRule rule;
        int low, high, pitch;
        bool kept;
        int result;
    };
    // The ends of the range count as inside. Transpose moves the pitch by octaves toward the range
    // and stops at the first octave past the near end, which can still lie outside: 80 in 60..64
    // gives 68 and then 56. Wrap takes the octave nearest the far end: 76 gives 52, 40 gives 64,
    // and 32767 (7 above a multiple of 12) in 60..60 gives 67. Delete keeps the pitch and reports
    // false. Results are held to the int16 range.
    const Case cases[] = {
        {TRangeRule::Delete, 48, 72, 76, false, 76},    {TRangeRule::Delete, 48, 72, 60, true, 60},
        {TRangeRule::Transpose, 48, 72, 76, true, 64},  {TRangeRule::Wrap, 48, 72, 76, true, 52},
        {TRangeRule::Transpose, 48, 72, 40, true, 52},  {TRangeRule::Wrap, 48, 72, 40, true, 64},
        {TRangeRule::Transpose, 60, 64, 80, true, 56},  {TRangeRule::Wrap, 60, 64, 80, true, 68},
        {TRangeRule::Extend, 48, 72, 130, true, 130},   {TRangeRule::Delete, 48, 72, 40, false, 40},
        {TRangeRule::Wrap, 48, 72, 48, true, 48},       {TRangeRule::Transpose, 48, 72, 72, true, 72},
        // A damaged range cannot make the octave steps run away.
        {TRangeRule::Transpose, -100000, -90000, 60, true, -32768},
        {TRangeRule::Wrap, 60, 60, 32767, true, 67},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.rule) << " " << c.low << ".." << c.high << " "
                                        << c.pitch);
        int16_t pitch = int16_t(c.pitch);
        EXPECT_EQ(FitToRange(c.rule, c.low, c.high, pitch), c.kept);
        EXPECT_EQ(pitch, c.result);
    }
}

TEST(Generator, DeletedOutliersGoBackForReuse)
{
    Track t;
    t.ExtendRange = false;
    t.DeleteOutliers = true;
    // The chord 60, 76, 67 is given to a track that deletes rather than extends. The 76 is left
    // out of the notes and its record goes to the free list.
    t.Step(0, 480, {60, 76, 67});
    EXPECT_EQ(t.RealizeChord(), 0);
    EXPECT_EQ(View(t.Notes), (std::vector<NoteView>{{0, 480, 60}, {0, 480, 67}}));
    ASSERT_EQ(t.FreeNotes.size(), 1u);
    EXPECT_EQ(t.FreeNotes[0]->Pitch, 76);
}

// One arpeggio case. The command bits join the voice-count flags. result is what RealizeChord
// returns. released is the number of records put back on the free list.
struct ArpCase {
    const char* name;
    bool trackForward, trackBackward, deleteOutliers;
    uint32_t command;
    int t0;
    std::vector<int> pitches;
    std::vector<NoteView> stored;  // in the order stored
    int result;
    size_t released;
};

TEST(Generator, ArpeggiosAndLeadIn)
{
    const uint32_t fwd = acForward;
    // Three notes split the 480-tick step into 160 each, and four into 120 each. The low byte is
    // an offset of 100 ticks, and (50 << 8) halves the length to 240. The last note keeps the full
    // 480 and ends at 680, unless overlap keeps the result at 480. At 25 percent the offset is
    // 120, so the last note ends at 720. A lead-in of 60 puts the other notes just before 480, at
    // 360 and 420. From 60 there is no room before 0, so both of them are released. A block chord
    // returns 0.
    const ArpCase cases[] = {
        {"track forward", true, false, false, 0, 0, {60, 64, 67},
         {{0, 160, 60}, {160, 160, 64}, {320, 160, 67}}, 480, 0},
        {"track backward", false, true, false, 0, 0, {60, 64, 67},
         {{0, 160, 67}, {160, 160, 64}, {320, 160, 60}}, 480, 0},
        {"four notes, fit and automatic", false, false, false, fwd | acFit | acAutomatic, 0,
         {60, 64, 67, 72}, {{0, 120, 60}, {120, 120, 64}, {240, 120, 67}, {360, 120, 72}}, 480, 0},
        {"offset 100, half length: the step grows", false, false, false, fwd | 100 | (50 << 8), 0,
         {60, 64, 67}, {{0, 240, 60}, {100, 240, 64}, {200, 480, 67}}, 680, 0},
        {"the same overlapping", false, false, false, fwd | acOverlap | 100 | (50 << 8), 0,
         {60, 64, 67}, {{0, 240, 60}, {100, 240, 64}, {200, 480, 67}}, 480, 0},
        {"fitting drops the main note", false, false, false, fwd | acFit | 200 | (50 << 8), 0,
         {60, 64, 67, 72}, {{0, 240, 64}, {200, 240, 67}, {400, 80, 72}}, 480, 1},
        {"offset in percent", false, false, false, fwd | acPercent | 25 | (50 << 8), 0,
         {60, 64, 67}, {{0, 240, 60}, {120, 240, 64}, {240, 480, 67}}, 720, 0},
        {"an outlier takes no place", true, false, true, 0, 0, {60, 80, 67},
         {{0, 160, 60}, {160, 160, 67}}, 480, 1},
        {"backward wins over forward", true, false, false, acBackward | acFit | acAutomatic, 0,
         {60, 64, 67}, {{0, 160, 67}, {160, 160, 64}, {320, 160, 60}}, 480, 0},
        {"lead-in", false, false, false, acLeadIn | 60, 480, {60, 64, 67},
         {{480, 480, 60}, {360, 60, 64}, {420, 60, 67}}, 480, 0},
        {"lead-in before the start", false, false, false, acLeadIn | 60, 60, {60, 64, 67},
         {{60, 480, 60}}, 480, 2},
        {"lead-in in percent", false, false, false, acLeadIn | acPercent | 25, 480, {60, 64},
         {{480, 480, 60}, {360, 120, 64}}, 480, 0},
        {"block chord", false, false, false, 0, 0, {60, 64, 67},
         {{0, 480, 60}, {0, 480, 64}, {0, 480, 67}}, 0, 0},
    };
    for (const ArpCase& c : cases) {
        SCOPED_TRACE(c.name);
        Track t;
        t.ArpForward = c.trackForward;
        t.ArpBackward = c.trackBackward;
        if (c.deleteOutliers) {
            t.ExtendRange = false;
            t.DeleteOutliers = true;
        }
        t.Step(c.t0, 480, c.pitches);
        // Set on the voice-count flags, the way a controller's mapping would set it for the step.
        t.Flags(tvVoiceCount) |= c.command;
        EXPECT_EQ(t.RealizeChord(), c.result);
        EXPECT_EQ(View(t.Notes), c.stored);
        EXPECT_EQ(t.FreeNotes.size(), c.released);
        // The step's command is gone; bit 23 stays until the next run.
        EXPECT_EQ(t.Flags(tvVoiceCount) & ~acKeptAfterStep, 0u);
        // In a lead-in, every note after the main one gets articulation 100.
        if (c.command & acLeadIn) {
            for (size_t k = 1; k < t.Notes.size(); ++k)
                EXPECT_EQ(t.Notes[k]->Articulation, 100);
        }
    }
}

// The command bits are cleared even when the step has no notes to arrange.
TEST(Generator, AStepWithoutNotesStillClearsTheCommand)
{
    Track t;
    t.Flags(tvVoiceCount) |= acForward | acLeadIn | 0x1234;
    EXPECT_EQ(t.RealizeChord(), 0);
    EXPECT_EQ(t.Flags(tvVoiceCount) & ~acKeptAfterStep, 0u);
    EXPECT_TRUE(t.Notes.empty());
}

TEST(Generator, AControllersArpeggioLengthensTheStep)
{
    // Three voices, offset 100, half length: the last note ends 680 ticks on,
    // so the track's next note starts there.
    Track t;
    t.Setting(tvVoiceCount, 3);
    t.Setting(tvChordalIntervals, 4);
    t.Setting(tvDuration, 8);
    ScriptedEnv env;
    // Every voice-count mapping carries the arpeggio command, so it acts like a controller.
    env.OnMapped = [](int index, TVariableProperties& v) {
        if (index == tvVoiceCount)
            v.Flags |= acForward | 100 | (50 << 8);
    };
    t.PreCompose(env, 0, 1920);
    t.Compose(env, 0);
    EXPECT_EQ(View(t.Notes), (std::vector<NoteView>{{0, 240, 64}, {100, 240, 68}, {200, 480, 72}}));
    EXPECT_EQ(t.CompTime, 680);
    EXPECT_EQ(env.Requests.back(), 680);
}

TEST(Generator, TheGeneratedChordIsHandedOnWhenItHasTwoPitchesOrMore)
{
    Track direct;
    direct.UseGeneratedChords = true;
    // The generated chord is sorted and counted from the multiple of 12 at or below the lowest
    // pitch. For 55, 60 and 64 that is 48, which gives 7, 12 and 16.
    direct.Step(0, 480, {64, 55, 60});
    direct.RealizeChord();
    EXPECT_EQ(direct.GeneratedChord, (std::vector<int16_t>{7, 12, 16}));

    struct Case {
        int voices;
        TPitchList handed;
    };
    // Three voices of the closed C chord are handed on as 0, 4, 7. A single voice leaves the
    // generated chord at {0} and sets no chord in the environment.
    for (const Case& c : {Case{3, {0, 4, 7}}, Case{1, {}}}) {
        SCOPED_TRACE(c.voices);
        Track t;
        t.UseGeneratedChords = true;
        t.ChordMode = 1;
        t.PitchMap = psChord;
        ScriptedEnv env;
        env.Chord = {0, 4, 7};
        env.Script(tvPitch, {62});
        env.Script(tvVoiceCount, {c.voices});
        t.PreCompose(env, 0, 960);
        t.Compose(env, 0);
        if (c.handed.empty()) {
            EXPECT_TRUE(env.ChordsSet.empty());
            EXPECT_EQ(t.GeneratedChord, (std::vector<int16_t>{0}));
        } else {
            ASSERT_EQ(env.ChordsSet.size(), 1u);
            EXPECT_EQ(env.ChordsSet[0], c.handed);
        }
    }
}

}  // namespace
}  // namespace composetest
