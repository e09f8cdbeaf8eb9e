// The pattern grids at composing time: which event applies, the voices'
// columns, "Voice Count" held at 0 between events, and what each kind's
// mapping hands a voice for its pitch, voice count and chord intervals.
#include <array>

#include "kvalgoparameters.h"
#include "patternsworld.h"

namespace {

using kvpatterns::TAlgoParms;
using kvpatterns::TRhythm;

// An algorithm that answers one value: the controller a pattern generator
// found before it took the variables over.
struct Answering : TKVAlgoParameters {
    Answering(TAbstrFactory* factory, int answer) : TKVAlgoParameters(factory, kvTypeId("ansr"), 0x20), Answer(answer) {}
    // Map ignores both arguments and returns the fixed Answer, so a test chooses what an outer
    // controller hands on.
    int Map(TAbstrCompEnvironment&, TVariableProperties&) override { return Answer; }
    int Answer;
};

// Adds controllers set from outside (Outer), a Step that copies them into each fresh environment,
// and voice identities taken from the addresses of Tracks' four ints, so Voice takes 0 to 3.
class PatternFrame : public PatternsWorld {
protected:
    // Tracks stand in only as identities: the object keeps their address.
    TAbstrParameters* Voice(int i) { return reinterpret_cast<TAbstrParameters*>(&Tracks[size_t(i)]); }

    // One step as the engine runs it: a fresh environment in which the
    // controllers of the three variables are what the outer objects set.
    void Step(TAlgoParms& parms, int time)
    {
        // Controllers is assigned after NewStep, so each step sees the whole Outer map, and a
        // SetOuter made before a loop holds for every step in it.
        Env.NewStep();
        Env.Controllers = Outer;
        parms.Compose(Env, time);
    }
    void SetOuter(const char* variable, TAbstrAlgoParameters* controller)
    {
        // The name becomes the variable index used as the key, so a second call for the same
        // variable replaces the first controller.
        Outer[Engine.FindVariable(QString::fromLatin1(variable))] = controller;
    }
    int ColumnOf(const TAlgoParms& parms, int voice)
    {
        // Finds the state whose Owner is Voice(voice); -99 means that voice has no state yet.
        for (const kvpatterns::TArpState& s : parms.GetVoiceStates())
            if (s.Owner == Voice(voice))
                return s.Column;
        return -99;
    }

    std::map<int32_t, TAbstrAlgoParameters*> Outer;
    std::array<int, 4> Tracks{};
};

TEST_F(PatternFrame, AnEventMakesTheObjectControlTheThreeVariablesInOrder)
{
    auto parms = Make(kvpatterns::kPatternGeneratorID);
    AddEvent(*parms, 960, 960, 8, 8, {{7, 0}});
    parms->PreCompose(Env, 0, 3840);
    const int pitch = Engine.FindVariable(QStringLiteral("Pitch"));
    const int voices = Engine.FindVariable(QStringLiteral("Voice Count"));
    const int intervals = Engine.FindVariable(QStringLiteral("Chordal Intervals"));
    // At 0 the event from 960 has not begun, so Compose takes no variable over, yet one constraint
    // sits on Voice Count. At 960 the object becomes controller of Pitch, Voice Count and Chordal
    // Intervals, in that order.
    Step(*parms, 0);
    EXPECT_TRUE(Env.ControllerCalls.empty());
    EXPECT_EQ(Env.Constraints[voices].size(), 1u);
    Step(*parms, 960);
    const std::vector<std::pair<int32_t, TAbstrAlgoParameters*>> expected{
        {pitch, parms.get()}, {voices, parms.get()}, {intervals, parms.get()}};
    EXPECT_EQ(Env.ControllerCalls, expected);
    EXPECT_EQ(Env.Constraints[voices].size(), 1u);
    // One entry per column: 7 for column 0, whose only cell is in row 7, and 0 for the seven empty
    // columns.
    EXPECT_EQ(parms->GetColumnTable(), (std::vector<int>{7, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(PatternFrame, VoiceCountIsHeldOutsideTheEventsWhenTheOptionSaysSo)
{
    struct Case {
        const char* name;
        int time;
        bool generateBetween;
        int chainAnswer;  // of a constraint further down; 1 when none
        int answer, value;
    };
    // Read across: with the option ticked (generateBetween false) and no event, the object answers
    // 0 and sets Voice Count to 0. Unticked, or inside the event at 960, it answers -1 and the
    // value comes out 1. With a constraint answering 0 placed ahead of it, the answer is 0 and the
    // recorded 5 is left as it was.
    const Case cases[] = {
        {"no event, option ticked", 0, false, 1, 0, 0},
        {"no event, option not ticked", 0, true, 1, -1, 1},
        {"in an event", 960, false, 1, -1, 1},
        {"a constraint further down answers 0", 960, false, 0, 0, 5},
    };
    for (const Case& c : cases) {
        auto parms = Make(kvpatterns::kPercussionID);
        AddEvent(*parms, 960, 960, 127, 8, {{90, 0}});
        parms->SetGenerateBetweenEvents(c.generateBetween);
        parms->PreCompose(Env, 0, 3840);
        struct Chain : Answering {
            using Answering::Answering;
            int ApplyConstraints(TAbstrCompEnvironment&, TVariableProperties&) override { return Answer; }
        } chain(&Factory, c.chainAnswer);
        Step(*parms, c.time);
        TVariableProperties v = Record("Voice Count", 5);
        // Put at the front of the Voice Count constraints, ahead of this object, only for the case
        // that has one.
        if (c.chainAnswer != 1)  // ahead of this object in the chain
            Env.Constraints[v.VariableIndex].insert(Env.Constraints[v.VariableIndex].begin(), &chain);
        EXPECT_EQ(parms->ApplyConstraints(Env, v), c.answer) << c.name;
        EXPECT_EQ(v.Value, c.value) << c.name;
    }
}

TEST_F(PatternFrame, AVoiceMovesOnOneColumnAfterEachStepInWhichItAsked)
{
    struct Case {
        const char* name;
        int id;
        int columns;
        std::vector<int> asks;  // the steps at which the voice asks
        std::vector<int> played;
    };
    // The column played moves on by one only at the step after an ask, so steps 3 and 4 of the
    // first row leave it at 2 for step 5. Pattern and percussion grids start at column 0 and wrap
    // to it (four columns: 0,1,2,3,0,1). The bass-relative grid starts at 1 and wraps back to 1
    // (five columns: 1,2,3,4,1,2); with two columns it stays on 1.
    const Case cases[] = {
        {"asks at 1, 2 and 5", kvpatterns::kPatternGeneratorID, 8, {1, 2, 5}, {0, 1, 2}},
        {"bass-relative asks at 1, 2 and 5", kvpatterns::kBassRelativeID, 9, {1, 2, 5}, {1, 2, 3}},
        {"percussion asks at 1, 2 and 5", kvpatterns::kPercussionID, 8, {1, 2, 5}, {0, 1, 2}},
        {"four columns, six asks", kvpatterns::kPatternGeneratorID, 4, {1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 0, 1}},
        {"bass-relative, five columns", kvpatterns::kBassRelativeID, 5, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 1, 2}},
        {"percussion, eight columns, ten asks", kvpatterns::kPercussionID, 8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         {0, 1, 2, 3, 4, 5, 6, 7, 0, 1}},
        {"bass-relative, two columns", kvpatterns::kBassRelativeID, 2, {1, 2, 3}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        auto parms = Make(c.id);
        AddEvent(*parms, 0, 3840, 8, c.columns, {{7, 0}});
        parms->PreCompose(Env, 0, 3840);
        std::vector<int> played;
        for (int step = 1; step <= c.asks.back(); ++step) {
            Step(*parms, step * 120);
            if (std::find(c.asks.begin(), c.asks.end(), step) == c.asks.end())
                continue;
            // The column is read after the ask and before the next Step, which is where it
            // advances.
            MapOf(*parms, "Voice Count", 1, Voice(0));
            played.push_back(ColumnOf(*parms, 0));
        }
        EXPECT_EQ(played, c.played) << c.name;
    }
}

TEST_F(PatternFrame, TwoVoicesKeepTheirOwnColumnsAndANewEventSendsThemBack)
{
    auto parms = Make(kvpatterns::kPatternGeneratorID);
    AddEvent(*parms, 0, 960, 8, 8, {{7, 0}});
    AddEvent(*parms, 960, 960, 8, 8, {{7, 0}});
    parms->PreCompose(Env, 0, 3840);
    // Voice 0 asks on every step and voice 1 only on steps 0 and 2, and each advances only after
    // its own asks. After step 3 voice 0 is on column 3 and voice 1 on 2. The step at 960 enters
    // the second event and puts both back on column 0.
    for (int step = 0; step < 4; ++step) {
        Step(*parms, step * 120);
        MapOf(*parms, "Voice Count", 1, Voice(0));
        if (step % 2 == 0)
            MapOf(*parms, "Voice Count", 1, Voice(1));
    }
    EXPECT_EQ(ColumnOf(*parms, 0), 3);
    EXPECT_EQ(ColumnOf(*parms, 1), 2);
    Step(*parms, 960);
    EXPECT_EQ(ColumnOf(*parms, 0), 0);
    EXPECT_EQ(ColumnOf(*parms, 1), 0);
}

TEST_F(PatternFrame, AnEditOfThePlayingEventKeepsTableAndVoicesInsideTheGrid)
{
    auto parms = Make(kvpatterns::kPercussionID);
    // Two cells in column 6, rows 90 and 88. Seven asking steps bring voice 0 to column 6, where
    // Pitch comes out 36.
    TRhythm& e = AddEvent(*parms, 0, 3840, 127, 8, {{90, 6}, {88, 6}});
    parms->PreCompose(Env, 0, 3840);
    for (int step = 0; step < 7; ++step) {
        Step(*parms, step * 120);
        MapOf(*parms, "Voice Count", 1, Voice(0));
    }
    EXPECT_EQ(ColumnOf(*parms, 0), 6);
    EXPECT_EQ(MapOf(*parms, "Pitch", 60, Voice(0)), 36);
    // Resizing the playing event to 100 rows and 4 columns shrinks the table to 4 and moves the
    // voice from column 6 back to 0, with every row below 100. The new column 0 has no cell, so
    // Voice Count gives 0 and Pitch 127, the empty-column answers of percussion.
    parms->ChangeEvent(e, [](TRhythm& r) { r.Resize(100, 4); });
    EXPECT_EQ(parms->GetColumnTable().size(), 4u);
    EXPECT_EQ(ColumnOf(*parms, 0), 0);
    for (const kvpatterns::TArpState& s : parms->GetVoiceStates())
        EXPECT_LT(s.Row, 100);
    EXPECT_EQ(MapOf(*parms, "Voice Count", 1, Voice(0)), 0);
    EXPECT_EQ(MapOf(*parms, "Pitch", 60, Voice(0)), 127);
}

// The pattern generator, its voice walking columns 0, 1, 2, ... of one
// event with an outer controller answering `previous` in column 0.
class PatternGenerator : public PatternFrame {
protected:
    struct Ask {
        const char* Variable;
        int Expected;
    };
    // The voice asks `asks[c]` in column c, one step per column.
    std::vector<int> Play(int previous, int rows, int columns, const std::vector<std::pair<int, int>>& cells,
                          const std::vector<std::vector<const char*>>& asks, int low = 0)
    {
        // Each call builds its own generator with one event over 0 to 3840 and one Answering
        // returning previous for all three variables. Step c runs at c*120 and asks each variable
        // in asks[c] for voice 0, with start value 64 and floor low, collecting the answers in
        // order.
        auto parms = Make(kvpatterns::kPatternGeneratorID);
        AddEvent(*parms, 0, 3840, rows, columns, cells);
        Answering outer(&Factory, previous);
        SetOuter("Pitch", &outer);
        SetOuter("Voice Count", &outer);
        SetOuter("Chordal Intervals", &outer);
        parms->PreCompose(Env, 0, 3840);
        std::vector<int> answers;
        for (size_t c = 0; c < asks.size(); ++c) {
            Step(*parms, int(c) * 120);
            for (const char* variable : asks[c])
                answers.push_back(MapOf(*parms, variable, 64, Voice(0), low));
        }
        return answers;
    }
};

TEST_F(PatternGenerator, ColumnsArePitchesRelativeToThePitchOfTheReferenceColumn)
{
    struct Case {
        const char* name;
        int previous, rows, columns;
        std::vector<std::pair<int, int>> cells;
        std::vector<std::vector<const char*>> asks;
        int low;
        std::vector<int> expected;
    };
    // With column 0 on row 7 giving 60, row 5 gives 62 and row 10 gives 57: previous plus the rows
    // above row 7. Column 0 hands previous on for the three variables, but Volume, which it does
    // not control, gets 64. An empty column gives Voice Count 0 and Pitch 68. With previous 40 and
    // Low 48, row 7 of column 1 is lifted an octave to 52.
    const Case cases[] = {
        {"rows 7, 5 and 10 from 60", 60, 12, 4, {{7, 0}, {7, 1}, {5, 2}, {10, 3}},
         {{"Pitch"}, {"Pitch"}, {"Pitch"}, {"Pitch"}}, 0, {60, 60, 62, 57}},
        {"rows 7 and 3: count 2, intervals 4 then 3", 60, 8, 3, {{7, 0}, {7, 2}, {3, 2}},
         {{"Pitch"}, {"Pitch"}, {"Pitch", "Voice Count", "Chordal Intervals", "Chordal Intervals"}}, 0,
         {60, 68, 60, 2, 4, 3}},
        {"column 0 hands every variable on", 60, 8, 2, {{7, 0}},
         {{"Pitch", "Voice Count", "Chordal Intervals", "Volume"}}, 0, {60, 60, 60, 64}},
        {"base 40, Low 48", 40, 8, 2, {{7, 0}, {7, 1}}, {{"Pitch"}, {"Pitch"}}, 48, {40, 52}},
        {"an empty column", 60, 8, 2, {{7, 0}}, {{"Pitch"}, {"Voice Count", "Pitch"}}, 0, {60, 0, 68}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Play(c.previous, c.rows, c.columns, c.cells, c.asks, c.low), c.expected) << c.name;
}

TEST_F(PatternGenerator, WithoutAPreviousControllerColumnZeroGivesTheStartValue)
{
    auto parms = Make(kvpatterns::kPatternGeneratorID);
    AddEvent(*parms, 0, 3840, 8, 8, {{7, 0}});
    parms->PreCompose(Env, 0, 3840);
    Step(*parms, 0);
    for (const char* variable : {"Pitch", "Voice Count", "Chordal Intervals"})
        EXPECT_EQ(MapOf(*parms, variable, 64, Voice(0)), 64) << variable;
}

TEST_F(PatternGenerator, ANestedGeneratorGetsZeroFromTheOuterOne)
{
    auto outer = Make(kvpatterns::kPatternGeneratorID);
    auto inner = Make(kvpatterns::kPatternGeneratorID);
    AddEvent(*outer, 0, 3840, 8, 8, {{7, 0}});
    AddEvent(*inner, 0, 3840, 8, 8, {{7, 0}});
    outer->PreCompose(Env, 0, 3840);
    inner->PreCompose(Env, 0, 3840);
    // Both compose in one step, the outer first. Only the inner generator then answers 0 for Pitch
    // in column 0; the outer still answers the start value 64.
    Env.NewStep();
    outer->Compose(Env, 0);  // the outer one is now the controller the inner one keeps
    inner->Compose(Env, 0);
    EXPECT_EQ(MapOf(*inner, "Pitch", 64, Voice(0)), 0);
    EXPECT_EQ(MapOf(*outer, "Pitch", 64, Voice(0)), 64);  // nothing left counting
}

TEST_F(PatternFrame, TheBassRelativeGeneratorAnchorsToTheScalesFirstTone)
{
    struct Case {
        const char* name;
        int setStart, low;
        std::vector<int> expected;
    };
    // The voice plays columns 1, 2 and 3, rows 7, 4 and 9, so the pitches are an anchor, 3 above
    // it and 2 below. Start 64 anchors on 60 and start 50 on 48. Low 55 lifts all three an octave,
    // so 48, 51, 46 become 60, 63, 58.
    const Case cases[] = {
        {"scale on 0, start 64", 64, 0, {60, 63, 58}},
        {"start 50 gives the octave 48; Low 55 lifts", 50, 55, {60, 63, 58}},
        {"start 50, no floor", 50, 0, {48, 51, 46}},
    };
    for (const Case& c : cases) {
        auto parms = Make(kvpatterns::kBassRelativeID);
        AddEvent(*parms, 0, 3840, 10, 4, {{7, 0}, {7, 1}, {4, 2}, {9, 3}});
        parms->PreCompose(Env, 0, 3840);
        std::vector<int> answers;
        for (int step = 0; step < 3; ++step) {
            Step(*parms, step * 120);
            answers.push_back(MapOf(*parms, "Pitch", c.setStart, Voice(0), c.low));
        }
        EXPECT_EQ(answers, c.expected) << c.name;
    }
}

TEST_F(PatternFrame, ThePercussionPatternPlaysEachRowAsItsOwnNote)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> cells;
        std::vector<const char*> asks;
        std::vector<int> expected;
    };
    // Each row is its own note. The largest row sets Pitch at 126 minus the row (90 gives 36, row
    // 0 gives 126), Voice Count counts the cells, and the intervals are the gaps to the next rows,
    // 2 then 4. An empty column gives 0 and 127, and Volume keeps 64. Low is 100, yet 36 comes
    // back unlifted.
    const Case cases[] = {
        {"rows 90, 88 and 84", {{90, 0}, {88, 0}, {84, 0}},
         {"Pitch", "Voice Count", "Chordal Intervals", "Chordal Intervals"}, {36, 3, 2, 4}},
        {"only row 0", {{0, 0}}, {"Pitch", "Chordal Intervals"}, {126, 0}},
        {"an empty column", {}, {"Voice Count", "Pitch", "Volume"}, {0, 127, 64}},
    };
    for (const Case& c : cases) {
        auto parms = Make(kvpatterns::kPercussionID);
        AddEvent(*parms, 0, 3840, 127, 8, c.cells);
        parms->PreCompose(Env, 0, 3840);
        Step(*parms, 0);
        std::vector<int> answers;
        for (const char* variable : c.asks)
            answers.push_back(MapOf(*parms, variable, 64, Voice(0), 100));
        EXPECT_EQ(answers, c.expected) << c.name;
    }
}

}  // namespace

namespace {

// A listener that keeps the times of the notes passed on to it.
struct HeardTimes : TKVAlgoParameters {
    explicit HeardTimes(TAbstrFactory* factory) : TKVAlgoParameters(factory, kvTypeId("hear"), 0x20) {}
    // ListenerNotify is const in the base, so Times is mutable to record each passed note's time.
    void ListenerNotify(TAbstrParameters*, TMEvent& event) const override { Times.push_back(event.Time); }
    mutable std::vector<int> Times;
};

// An object with one listener, as an enclosing group would register.
struct Listened : TAlgoParms {
    using TAlgoParms::TAlgoParms;
    void Listen(TAbstrParameters* listener) { Listeners.push_back(listener); }
};

TEST_F(PatternFrame, OnlyTheBassRelativeGeneratorPassesOnTheFurtherNotesOfAChord)
{
    struct Case {
        const char* name;
        int id;
        std::vector<int> heard;
    };
    const Case cases[] = {
        {"pattern generator", kvpatterns::kPatternGeneratorID, {0, 480}},
        {"percussion", kvpatterns::kPercussionID, {0, 480}},
        {"bass-relative", kvpatterns::kBassRelativeID, {0, 0, 480}},
    };
    for (const Case& c : cases) {
        Listened parms(&Factory, c.id, kvpatterns::kPatternFlags);
        HeardTimes heard(&Factory);
        parms.Listen(&heard);
        // Two notes start at 0 with the same duration, as in a chord, and a third follows at 480.
        // The pattern generator and percussion pass on one note at 0 and the one at 480; the
        // bass-relative generator passes all three.
        TMEvent note, chordNote, next;
        note.Time = chordNote.Time = 0;
        note.Duration = chordNote.Duration = 480;
        next.Time = 480;
        next.Duration = 480;
        for (TMEvent* e : {&note, &chordNote, &next})
            parms.ListenerNotify(nullptr, *e);
        EXPECT_EQ(heard.Times, c.heard) << c.name;
    }
}

}  // namespace
