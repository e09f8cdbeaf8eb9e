// The arpeggio group: the pitches, voice counts and chord notes it hands its
// member tracks under a span, the settings it passes in the "Voice Count"
// flags, the voices it allows between spans, the shared state starting
// afresh each run, its block written out by hand (and the older layouts and
// damaged blocks), and the exports of the built module.
#include <QLibrary>
#include <algorithm>

#include "arpeggioworld.h"
#include "blockbytes.h"
#include "kvtestpaths.h"
#include "typeid.h"

namespace {

using namespace kvblock;
using kvarpeggio::TRhythm;

// The largest 32-bit int; the tests expect it wherever a chord note has no pitch to give, as with
// an empty grid or a step past the harmony's top.
constexpr int kNone = 0x7FFFFFFF;

// A grid of `rows` whose column c holds row rowOf[c].
void SetGrid(TRhythm& s, int rows, std::vector<int> rowOf)
{
    s.Rows = rows;
    s.Columns = int(rowOf.size());
    // Cells are row-major, with cell (r, c) at r * Columns + c. For rows 8 and rowOf {5, 3} that
    // is 16 cells, with cells 10 and 7 set. A negative row leaves its column with no set cell.
    s.Cells.assign(size_t(s.Rows * s.Columns), 0);
    for (int c = 0; c < s.Columns; ++c)
        if (rowOf[size_t(c)] >= 0)
            s.Cells[size_t(rowOf[size_t(c)] * s.Columns + c)] = 1;
}

// An 8 by 8 grid with cells 7, 14, ..., 56 set, which puts column c at row 7 - c. The rows fall
// from 7 to 0 left to right, as GetPattern reports for a default span.
QByteArray defaultCells()
{
    QByteArray cells(64, '\0');
    for (int i = 7; i <= 56; i += 7)
        cells[i] = 1;
    return cells;
}

// A default span's record of version 500 and later.
QByteArray spanRecord(int time, int duration, int32_t color = 0x95B8FF)
{
    // Six 16-bit settings in the order PitchSource 3, Offset 5, Ratio 100, Direction 0, Options 1,
    // OffsetMode 0. Then come the colour, two zero spare words, the name, rows 8, columns 8 and
    // the 64 cells of defaultCells.
    return i32(time) + i32(duration) + i16(3) + i16(5) + i16(100) + i16(0) + i16(1) + i16(0) + i32(color) + i32(0) +
           i32(0) + text("Arpeggio") + i32(8) + i32(8) + defaultCells();
}

using Arpeggio = ArpeggioWorld;

TEST_F(Arpeggio, ADefaultSpanRunsUpTheHarmonyFromTheTracksPitch)
{
    AddSpan(0, 1920);
    Group->PreCompose(Env, 0, 1920);
    EXPECT_EQ(Group->Compose(Env, 0), TAbstrParameters::csActive);
    TAbstrAlgoParameters* self = Group.get();
    // Compose asks the environment for the controllers of "Pitch", "Voice Count" and "Intervals"
    // in that order, naming the group as asker each time.
    EXPECT_EQ(Env.ControllerCalls, (decltype(Env.ControllerCalls){{Pitch, self}, {VoiceCount, self}, {Intervals, self}}));
    EXPECT_EQ(Group->GetPattern(), (std::vector<int16_t>{7, 6, 5, 4, 3, 2, 1, 0}));

    AskingTrack track(Pitch, 64);
    // The pitch request answers with the track's own pitch.
    EXPECT_EQ(Map(Pitch, &track, 64), 64);
    TVariableProperties voices = Record(VoiceCount, &track, 1);
    // The voice count is the grid's column count.
    EXPECT_EQ(Group->Map(Env, voices), 8);
    EXPECT_EQ(voices.Flags, 0x10000000u | 0x6405u);  // forward; ratio 100, offset 5
    std::vector<int> notes;
    std::vector<uint32_t> flags;
    // Each "Intervals" request plays the next column. Column 1 at row 6 is one harmony step above
    // column 0's row 7, so E 64 moves up one tone of C E G to G 67. Column 7 at row 0 is seven
    // steps up, G'' 91, and the eighth request wraps back to column 0, step 0.
    for (int i = 0; i < 8; ++i) {
        TVariableProperties v = Record(Intervals, &track);
        notes.push_back(Group->Map(Env, v));
        flags.push_back(v.Flags);
    }
    // G, C', E', G', C'', E'', G'', then step 0: E itself.
    EXPECT_EQ(notes, (std::vector<int>{67, 72, 76, 79, 84, 88, 91, 64}));
    EXPECT_EQ(flags, std::vector<uint32_t>(8, 0x20000000u));
    // The next "Pitch" request restarts the steps.
    Map(Pitch, &track, 64);
    // After the restart the run again begins at column 1, not where the previous run stopped.
    EXPECT_EQ(ChordNotes(&track, 2), (std::vector<int>{67, 72}));
}

TEST_F(Arpeggio, TheSpansSettingsReachTheVoiceCountFlags)
{
    struct Case {
        const char* name;
        int16_t direction, options, offsetMode, ratio, offset;
        int columns;
        uint32_t flags;
    };
    // Read from the cases: Direction 1 swaps 0x10000000 for 0x20000000, OffsetMode 1 adds
    // 0x04000000 and 2 adds 0x00800000. Clearing Options bit 1 adds 0x08000000, and Options bit
    // 0x10 adds 0x01000000. The low 16 bits are Ratio * 256 + Offset, e.g. 50 * 256 + 20 = 0x3214,
    // and 100 * 256 - 1 = 0x63FF.
    const Case cases[] = {
        {"defaults", 0, 1, 0, 100, 5, 8, 0x10000000u | 0x6405u},
        {"reverse", 1, 1, 0, 100, 5, 8, 0x20000000u | 0x6405u},
        {"automatic offsets", 0, 1, 2, 100, 5, 8, 0x10800000u | 0x6405u},
        {"percent offsets", 0, 1, 1, 100, 5, 8, 0x14000000u | 0x6405u},
        {"ratio 50, offset 20", 0, 1, 0, 50, 20, 8, 0x10000000u | 0x3214u},
        {"all notes end at the chord's end", 0, 0, 0, 100, 5, 8, 0x18000000u | 0x6405u},
        {"overlapping allowed", 0, 0x11, 0, 100, 5, 3, 0x11000000u | 0x6405u},
        {"a negative offset stays in 16 bits", 0, 1, 0, 100, -1, 8, 0x10000000u | 0x63FFu},
    };
    for (const Case& c : cases) {
        // Each case starts a fresh world so the spans and shared state of the previous case cannot
        // leak in, and TearDown closes it.
        SetUp();
        TRhythm& s = AddSpan(0, 960);
        s.Direction = c.direction;
        s.Options = c.options;
        s.OffsetMode = c.offsetMode;
        s.Ratio = c.ratio;
        s.Offset = c.offset;
        // Every column is put at row 0, so only the column count matters here.
        SetGrid(s, 8, std::vector<int>(size_t(c.columns), 0));
        Group->PreCompose(Env, 0, 960);
        Group->Compose(Env, 0);
        AskingTrack track(Pitch, 60);
        TVariableProperties v = Record(VoiceCount, &track, 1);
        v.Flags = 0x80u;  // bits are only added
        EXPECT_EQ(Group->Map(Env, v), c.columns) << c.name;
        // Expected as the case's bits ORed with the 0x80 set beforehand.
        EXPECT_EQ(v.Flags, c.flags | 0x80u) << c.name;
        TearDown();
    }
}

TEST_F(Arpeggio, EachColumnsRowCountsHarmonyStepsFromTheFirstColumns)
{
    struct Case {
        const char* name;
        int rows;
        std::vector<int> rowOf;
        int pitch;
        std::vector<int> notes;
    };
    // Steps are counted from column 0's row: column c at row r lies (row of column 0 minus r)
    // tones from the track's pitch, going up when positive. For {2, 4, 7} and E 64 in C E G,
    // column 1 is 2 - 4 = -2, down to C 60 then G 55. Column 2 is -5, down to G 43. The run then
    // wraps to column 0, E 64 itself.
    const Case cases[] = {
        {"two rows above the first", 8, {5, 3}, 64, {72, 64}},
        {"below the first", 8, {2, 4, 7}, 64, {55, 43, 64}},
        {"a pitch between the tones starts at the next one up", 8, {7, 6}, 65, {72, 67}},
        {"past the top of the harmony", 4, {3, 0}, 124, {kNone, 124}},
        {"a column without a set cell is left out", 8, {7, -1, 6}, 64, {67, 64}},
        {"an empty grid", 8, {-1, -1}, 64, {kNone, kNone}},
    };
    for (const Case& c : cases) {
        SetUp();
        SetGrid(AddSpan(0, 960), c.rows, c.rowOf);
        Group->PreCompose(Env, 0, 960);
        Group->Compose(Env, 0);
        AskingTrack track(Pitch, c.pitch);
        Map(Pitch, &track, c.pitch);
        // ChordNotes gathers as many notes as the case expects, the last being the wrap back to
        // column 0.
        EXPECT_EQ(ChordNotes(&track, int(c.notes.size())), c.notes) << c.name;
        TearDown();
    }
}

TEST_F(Arpeggio, TheHarmonyComesFromTheSpansSourceOrTheTracksOwn)
{
    using Env_ = HarmonyEnvironment;
    struct Case {
        const char* name;
        int16_t source;
        uint32_t trackFlags;
        Env_::TACEPitchMap map;
    };
    // Sources 0 to 2 pick the chord, the scale or all pitches whatever the track says. Source 3
    // follows the track's flags: 0x10000000 gives the chord, 0x20000000 the scale, and neither
    // gives all pitches.
    const Case cases[] = {
        {"chord", 0, 0x20000000u, Env_::pmChord},
        {"scale", 1, 0x10000000u, Env_::pmScale},
        {"all", 2, 0x10000000u, Env_::pmAll},
        {"the track's chord", 3, 0x10000000u, Env_::pmChord},
        {"the track's scale", 3, 0x20000000u, Env_::pmScale},
        {"the track's chromatic", 3, 0, Env_::pmAll},
    };
    for (const Case& c : cases) {
        SetUp();
        AddSpan(0, 960).PitchSource = c.source;
        Group->PreCompose(Env, 0, 960);
        Group->Compose(Env, 0);
        AskingTrack track(Pitch, 64, c.trackFlags);
        Map(Pitch, &track, 64);
        EXPECT_EQ(Env.AskedMap, c.map) << c.name;
        TearDown();
    }
}

TEST_F(Arpeggio, TracksAskingInTurnEachGetTheirOwnRunAndAnUnreadableAskerGetsNone)
{
    AddSpan(0, 960);
    Group->PreCompose(Env, 0, 960);
    Group->Compose(Env, 0);
    // The fourth argument makes "mute" an asker whose pitch cannot be read.
    AskingTrack low(Pitch, 48), high(Pitch, 72), mute(Pitch, 64, 0, false);
    Map(Pitch, &low, 48);
    EXPECT_EQ(ChordNotes(&low, 2), (std::vector<int>{52, 55}));
    // high has made no pitch request of its own, yet its run starts from its pitch 72: E 76, then
    // G 79.
    EXPECT_EQ(ChordNotes(&high, 2), (std::vector<int>{76, 79}));
    EXPECT_EQ(kvarpeggio::ArpState().Owner, &high);
    // Taking the run back from high restarts low at its first note rather than continuing after
    // 55.
    EXPECT_EQ(ChordNotes(&low, 1), (std::vector<int>{52}));
    EXPECT_EQ(ChordNotes(&mute, 2), (std::vector<int>{kNone, kNone}));
    // The unreadable asker leaves the shared pitch list empty.
    EXPECT_TRUE(kvarpeggio::ArpState().Pitches.empty());
}

TEST_F(Arpeggio, EachRunStartsWithAnEmptySharedStateSoAProjectComposesAlikeTwice)
{
    AddSpan(0, 960);
    AskingTrack track(Pitch, 64);
    struct Case {
        const char* name;
        std::vector<int16_t> harmony;
        std::vector<int> notes;
        int afterTheHarmonyChanged;
    };
    // Whole tones step two semitones, so E 64 goes to 66, 68, 70, and the fourth note is 72. In C
    // E G the fourth is G 79.
    const Case runs[] = {
        {"C E G", CMajorTriad(), {67, 72, 76}, 79},
        {"whole tones", {60, 62, 64, 66, 68, 70, 72}, {66, 68, 70}, 72},
        {"C E G again", CMajorTriad(), {67, 72, 76}, 79},
    };
    for (const Case& c : runs) {
        Env.Harmony = c.harmony;
        Group->PreCompose(Env, 0, 960);
        // PreCompose clears the owner and pitches left by the run before, so the third run gives
        // the first run's notes whatever the second did.
        EXPECT_EQ(kvarpeggio::ArpState().Owner, nullptr) << c.name;
        EXPECT_TRUE(kvarpeggio::ArpState().Pitches.empty()) << c.name;
        Group->Compose(Env, 0);
        Map(Pitch, &track, 64);
        EXPECT_EQ(ChordNotes(&track, 3), c.notes) << c.name;
        // Within a run the harmony of the first request stays.
        Env.Harmony.clear();
        Map(Pitch, &track, 64);
        // Skips the three notes already checked, so the next one is the fourth column's.
        ChordNotes(&track, 3);
        EXPECT_EQ(ChordNotes(&track, 1), std::vector<int>{c.afterTheHarmonyChanged}) << c.name;
        Group->PostCompose(Env, 960);
        // PostCompose leaves no current span.
        EXPECT_EQ(Group->GetCurrentEvent(), nullptr) << c.name;
    }
}

TEST_F(Arpeggio, APitchControllerTakenOverStillGivesThePitchButANestedMapOnlyItsStart)
{
    // The controller the group found for "Pitch" asks the group in turn.
    struct Before : TKVAlgoParameters {
        using TKVAlgoParameters::TKVAlgoParameters;
        kvarpeggio::TAlgoParms* Group = nullptr;
        int Nested = 0;
        int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override
        {
            TVariableProperties copy = v;
            // The nested request carries its own start, and that start is what comes back: the
            // group hands a nested Map only the start it was given.
            copy.SetStart = 33;
            Nested = Group->Map(env, copy);
            return 70;
        }
    } before(&Factory, 0x31, 0x20);
    before.Group = Group.get();
    AddSpan(0, 960);
    Group->PreCompose(Env, 0, 960);
    // Set after PreCompose and before Compose so that Compose finds "before" as the "Pitch"
    // controller.
    Env.SetController(Pitch, &before);
    Group->Compose(Env, 0);
    AskingTrack track(Pitch, 64);
    EXPECT_EQ(Map(Pitch, &track, 64), 70);
    EXPECT_EQ(before.Nested, 33);
    // The run is still built from the track's pitch 64, not from the controller's 70.
    EXPECT_EQ(ChordNotes(&track, 1), std::vector<int>{67});
}

TEST_F(Arpeggio, BetweenSpansTheTracksOwnVoiceCountHoldsUnlessNoGenerationIsSet)
{
    AddSpan(960, 960);
    struct Case {
        const char* name;
        int32_t options;
        int time;
        bool controls;
        int answer, value;
    };
    // The span covers 960 to 1920, so times 0 and 1920 fall outside it. Group option 4 is the "no
    // generation" setting the case names speak of.
    const Case cases[] = {
        {"before the span", 0, 0, false, -1, 1},
        {"before the span, no generation", 4, 0, false, 0, 0},
        {"in the span", 4, 960, true, 0, 0},
        {"after the span, no generation", 4, 1920, false, 0, 0},
    };
    for (const Case& c : cases) {
        Group->SetGroupOptions(c.options);
        Group->PreCompose(Env, 0, 3840);
        // Clearing what earlier cases recorded lets this Compose alone decide the checks below.
        Env.ControllerCalls.clear();
        Env.Controllers.clear();
        Env.NewStep();
        Group->Compose(Env, c.time);
        EXPECT_EQ(!Env.ControllerCalls.empty(), c.controls) << c.name;
        // Outside the span the group adds itself as a "Voice Count" constraint instead of asking
        // controllers; inside the span it does the reverse.
        EXPECT_EQ(Env.Constraints.count(VoiceCount), c.controls ? 0u : 1u) << c.name;
        if (c.controls)
            continue;
        TVariableProperties v = Record(VoiceCount, nullptr, 3);
        // Without option 4 the constraint answers -1 with value 1; with it, the answer is 0 with
        // value 0.
        EXPECT_EQ(Group->ApplyConstraints(Env, v), c.answer) << c.name;
        EXPECT_EQ(v.Value, c.value) << c.name;
    }
    // A later constraint that ends the chain has the last word.
    struct Stop : TKVAlgoParameters {
        using TKVAlgoParameters::TKVAlgoParameters;
        int ApplyConstraints(TAbstrCompEnvironment&, TVariableProperties& v) override
        {
            v.Value = 5;
            return 0;
        }
    } stop(&Factory, 0x31, 0x20);
    Env.NewStep();
    Group->Compose(Env, 0);
    Env.AddConstraint(VoiceCount, &stop);
    TVariableProperties v = Record(VoiceCount, nullptr, 3);
    Env.GetNextConstraint(v);
    // The group passes on to the later constraint, whose 0 and value 5 come back unchanged.
    EXPECT_EQ(Group->ApplyConstraints(Env, v), 0);
    EXPECT_EQ(v.Value, 5);
    // An inactive group does nothing.
    Group->SetCompositionMode(TAbstrParameters::cmOff);
    Group->PreCompose(Env, 0, 960);
    Env.NewStep();
    // With composition mode off, Compose answers csInactive and adds no constraint.
    EXPECT_EQ(Group->Compose(Env, 0), TAbstrParameters::csInactive);
    EXPECT_TRUE(Env.Constraints.empty());
}

TEST_F(Arpeggio, ARemovedCurrentSpanIsNeverReadAgain)
{
    TRhythm& s = AddSpan(0, 960);
    Group->PreCompose(Env, 0, 960);
    Group->Compose(Env, 0);
    ASSERT_EQ(Group->GetCurrentEvent(), &s);
    // Deleting the span the group is working from clears its current event.
    Group->DeleteTMEvent(&s);
    EXPECT_EQ(Group->GetCurrentEvent(), nullptr);
    AskingTrack track(Pitch, 64);
    // With no current span, the voice-count request returns the value it came with.
    EXPECT_EQ(Map(VoiceCount, &track, 2), 2);
}

TEST_F(Arpeggio, TheBlockIsWrittenFieldByField)
{
    // Version 501 is followed by five 32-bit words: loop switch, loop count, group options, a zero
    // word and the span count, 24 bytes in all.
    EXPECT_EQ(blockOf(*Group), i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0));
    EXPECT_EQ(blockOf(*Group).size(), 24);
    TRhythm& s = AddSpan(480, 1920);
    Group->SetGroupOptions(4);
    Group->SetAttributeValue(QStringLiteral("LoopCount"), 3);
    // The span record adds 117 bytes to the 24-byte head, giving 141.
    const QByteArray expected = i32(501) + i32(0) + i32(3) + i32(4) + i32(0) + i32(1) + spanRecord(480, 1920);
    EXPECT_EQ(blockOf(*Group), expected);
    EXPECT_EQ(expected.size(), 141);
    // Read into a fresh group it gives the same bytes, and so does a copy.
    kvarpeggio::TAlgoParms other(&Factory, kvarpeggio::kArp1, kvarpeggio::kArpeggioFlags);
    // Loading and then saving gives back the same bytes.
    load(other, expected);
    EXPECT_EQ(blockOf(other), expected);
    std::unique_ptr<TAbstrParameters> copy(Group->Clone());
    EXPECT_EQ(blockOf(*copy), expected);
    s.Name = QStringLiteral("Up");
    s.Color = 0x123456;
    s.Options = 0x10;
    SetGrid(s, 3, {2, 0});
    // The grid now has 3 rows and 2 columns. Column 0 at row 2 sets cell 4 and column 1 at row 0
    // sets cell 1 of the six, hence the cell bytes.
    EXPECT_EQ(blockOf(*Group), i32(501) + i32(0) + i32(3) + i32(4) + i32(0) + i32(1) + i32(480) + i32(1920) + i16(3) +
                                   i16(5) + i16(100) + i16(0) + i16(16) + i16(0) + i32(0x123456) + i32(0) + i32(0) +
                                   text("Up") + i32(3) + i32(2) + QByteArray("\0\1\0\0\1\0", 6));
}

TEST_F(Arpeggio, OlderBlocksReadWhatTheirVersionHolds)
{
    struct Case {
        const char* name;
        QByteArray block;
        int loopOn, loopCount, groupOptions;
        std::vector<int> times;
        int32_t color;
    };
    // An old span has no colour nor spare words.
    const auto oldSpan = [](int time) {
        // The 16-bit settings come in the order PitchSource 1, Offset 20, Ratio 50, Direction 1,
        // Options 0, OffsetMode 2. Then come the name, rows 2, columns 2 and four cells.
        return i32(time) + i32(960) + i16(1) + i16(20) + i16(50) + i16(1) + i16(0) + i16(2) + text("Old") + i32(2) +
               i32(2) + QByteArray("\1\1\0\0", 4);
    };
    // Version 400 holds the loop switch and span count; 401 adds the loop count; 500 adds span
    // colours; 501 adds group options. Whatever a version lacks keeps the value set before loading
    // (loop count 7, options 4), and spans without a colour get 0x95B8FF.
    const Case cases[] = {
        {"400: the loop switch only, spans sorted",
         i32(400) + i32(1) + i32(2) + oldSpan(960) + oldSpan(0), 1, 7, 4, {0, 960}, 0x95B8FF},
        {"401: the loop count too", i32(401) + i32(-1) + i32(2) + i32(1) + oldSpan(0), -1, 2, 4, {0}, 0x95B8FF},
        {"500: colours but no group options", i32(500) + i32(0) + i32(5) + i32(1) + spanRecord(0, 960, 0x00FF00), 0, 5, 4,
         {0}, 0x00FF00},
        {"501: the group options", i32(501) + i32(0) + i32(5) + i32(0) + i32(0) + i32(0), 0, 5, 0, {}, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Group->SetAttributeValue(QStringLiteral("LoopCount"), 7);
        Group->SetGroupOptions(4);
        // In each case this span is replaced by the block's spans, including 501, which has none.
        AddSpan(5000, 100);
        load(*Group, c.block);
        QVariant loopOn, loopCount;
        Group->GetAttributeValue(QStringLiteral("LoopOn"), loopOn);
        Group->GetAttributeValue(QStringLiteral("LoopCount"), loopCount);
        EXPECT_EQ(loopOn.toInt(), c.loopOn) << c.name;
        EXPECT_EQ(loopCount.toInt(), c.loopCount) << c.name;
        EXPECT_EQ(Group->GetGroupOptions(), c.groupOptions) << c.name;
        std::vector<int> times;
        for (int i = 0; i < Group->SpanCount(); ++i)
            times.push_back(Group->SpanAt(i)->Time);
        EXPECT_EQ(times, c.times) << c.name;
        if (!c.times.empty()) {
            // The colour is only checked where the block gives a span.
            EXPECT_EQ(Group->SpanAt(0)->Color, c.color) << c.name;
        }
        TearDown();
    }
    // The settings of an old span, in their order.
    SetUp();
    load(*Group, i32(400) + i32(0) + i32(1) + oldSpan(0));
    const TRhythm& s = *Group->SpanAt(0);
    EXPECT_EQ((std::vector<int>{s.PitchSource, s.Offset, s.Ratio, s.Direction, s.Options, s.OffsetMode, s.Rows,
                                s.Columns}),
              (std::vector<int>{1, 20, 50, 1, 0, 2, 2, 2}));
    EXPECT_EQ(s.Name, QStringLiteral("Old"));
}

TEST_F(Arpeggio, ABlockTooOldOrDamagedChangesNothing)
{
    AddSpan(0, 960);
    Group->SetGroupOptions(4);
    // good is a whole one-span block; head stops before the span count, and spanHead stops before
    // the span's rows.
    const QByteArray good = i32(501) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + spanRecord(0, 960);
    const QByteArray head = i32(501) + i32(0) + i32(0) + i32(0) + i32(0);
    const QByteArray spanHead = i32(0) + i32(960) + i16(3) + i16(5) + i16(100) + i16(0) + i16(1) + i16(0) +
                                i32(0x95B8FF) + i32(0) + i32(0) + text("Arpeggio");
    // Each block is loaded into the group and must leave it as it was.
    expectBlocksChangeNothing(
        *Group, {
                    {"version 399", i32(399) + i32(0) + i32(0) + i32(0) + i32(0) + i32(0), false},
                    {"version 0 alone", i32(0), false},
                    {"empty", QByteArray(), true},
                    {"cut in the head", i32(501) + i32(0), true},
                    {"more spans than bytes", head + i32(2) + spanRecord(0, 960), true},
                    {"a huge span count", head + i32(0x7FFFFFFF), true},
                    {"cut in the cells", good.left(good.size() - 1), true},
                    {"more cells than bytes", head + i32(1) + spanHead + i32(0x10000) + i32(0x10000), true},
                    {"negative rows", head + i32(1) + spanHead + i32(-1) + i32(-8), true},
                    {"a name of no length", head + i32(1) + good.mid(24, 32) + i32(0) + i32(0) + i32(0), true},
                });
}

TEST(ArpeggioModule, TheBuiltLibraryAnswersItsOneAlgorithm)
{
    QLibrary module(QStringLiteral(KV_BIN_DIR "/Plugins/Arpeggio.so"));
    ASSERT_TRUE(module.load()) << qPrintable(module.errorString());
    using TText = const char* (*)(int);
    using TInt = int (*)(int);
    using TCreate = TAbstrAlgoParameters* (*)(TAbstrFactory*, int);
    // Each export is resolved by name and cast to the signature the test calls it with.
    const auto id = reinterpret_cast<TInt>(module.resolve("GetUniqueID"));
    const auto flags = reinterpret_cast<TInt>(module.resolve("GetObjectFlags"));
    const auto name = reinterpret_cast<TText>(module.resolve("EnumAlgorithms"));
    const auto menu = reinterpret_cast<TText>(module.resolve("AssignMenu"));
    const auto create = reinterpret_cast<TCreate>(module.resolve("CreateAlgorithm"));
    ASSERT_TRUE(id && flags && name && menu && create && module.resolve("ShowHelp"));
    EXPECT_EQ(id(0), 0x31707261);
    // Index 1 gives 0 and empty strings, so the module offers one algorithm.
    EXPECT_EQ(id(1), 0);
    EXPECT_EQ(flags(0), 0x130022);
    EXPECT_STREQ(name(0), "Arpeggio");
    EXPECT_STREQ(name(1), "");
    EXPECT_STREQ(menu(0), "Patterns");
    EXPECT_STREQ(menu(1), "");
    FakeCompositionEngine engine;
    engine.RegisterBuiltInVariables();
    FakeFactory factory;
    factory.Engine = &engine;
    std::unique_ptr<TAbstrAlgoParameters> made(create(&factory, 0x31707261));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetName(), QStringLiteral("Arpeggio"));
    EXPECT_EQ(made->GetParmTypeFlags(), 0x130022);
    // An ID other than the module's own makes CreateAlgorithm return null.
    EXPECT_EQ(create(&factory, kvTypeId("ser0")), nullptr);
    made.reset();
    // Cleared so it cannot go on pointing at this test's local factory once that is gone.
    TKVParameters::d_factory = nullptr;
}

}  // namespace
