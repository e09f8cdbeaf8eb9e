// Algorithmic Paste: the dialog's choices as they reach the paste, the run
// it asks the engine for, and what each step of that run hands the target
// track, with the worked values of the operation (placement, quantising,
// stretching, sliding, mirroring, inverting, transposing); Cancel and a
// target of another kind change nothing.
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <iterator>
#include <limits>

#include "algopastefrm.h"
#include "editorworld.h"
#include "kvalgopaste.h"
#include "notepictures.h"
#include "pastealgoparms.h"
#include "scriptedsink.h"

using namespace editortest;

namespace {

// A note track that keeps what it is handed (and the step it came in) and
// can refuse to copy one pitch.
class RecordingTrack : public TTrackParms {
public:
    RecordingTrack() : TTrackParms(&World().Factory, kvtrack::kTrackTypeID, kvtrack::kTrackFlags) {}
    struct Inserted {
        int Step;
        Note Got;
        bool operator==(const Inserted& o) const { return Step == o.Step && Got == o.Got; }
    };
    mutable std::vector<Inserted> Received;
    int RefusedPitch = -1000;
    int* Step = nullptr;

    TMEvent* CopyTMEvent(const TMEvent* event, int8_t map) const override
    {
        if (event && noteOf(*this, event).Pitch == RefusedPitch)
            return nullptr;
        return TTrackParms::CopyTMEvent(event, map);
    }
    void InsertTMEvent(const TMEvent* event, const TAbstrParameters* source) const override
    {
        EXPECT_EQ(source, this);
        Received.push_back({Step ? *Step : -1, noteOf(*this, event)});
        TTrackParms::DeleteTMEvent(event);
    }
};

std::ostream& operator<<(std::ostream& out, const RecordingTrack::Inserted& i)
{
    return out << "step " << i.Step << ": " << i.Got;
}

// Steps at the times the paste asks for, at least one a measure.
class SteppingEnvironment : public FakeCompEnvironment {
public:
    int Requested = std::numeric_limits<int>::max();
    void RequestTime(int32_t time) override { Requested = std::min(Requested, int(time)); }
};

struct Options {
    int Transpose = 0;      // 0: off
    bool Invert = false;
    int Mirror = 0;         // 0: off, else the axis
    bool Retrograde = false;
    int Slide = -1;         // -1: off
    int QuantStart = 0;     // 0: off, else the grid
    int QuantDur = 0;
    int Scale = 0;          // 0: off
};

// Sets a check box by clicking it, and a number by typing it over the old.
void check(QCheckBox* box, bool on)
{
    if (box->isChecked() != on)
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
    ASSERT_EQ(box->isChecked(), on) << box->objectName().toStdString();
}
void type(QSpinBox* spin, int value)
{
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(value));
    ASSERT_EQ(spin->value(), value) << spin->objectName().toStdString();
}
void choose(QToolButton* button, int grid)
{
    for (QAction* item : button->menu()->actions())
        if (item->data().toInt() == grid)
            item->trigger();
    ASSERT_EQ(TAlgoPasteForm::GridOf(button), grid);
}

void fill(TAlgoPasteForm& f, const Options& o)
{
    check(f.Transpose, o.Transpose != 0);
    if (o.Transpose)
        type(f.TransposeAmt, o.Transpose);
    check(f.Invert, o.Invert);
    check(f.Mirror, o.Mirror != 0);
    if (o.Mirror)
        type(f.InvertAmt, o.Mirror);
    check(f.Retro, o.Retrograde);
    check(f.Slide, o.Slide >= 0);
    if (o.Slide >= 0)
        type(f.SlideAmt, o.Slide);
    check(f.QStart, o.QuantStart != 0);
    if (o.QuantStart)
        choose(f.QuantStart, o.QuantStart);
    check(f.QDur, o.QuantDur != 0);
    if (o.QuantDur)
        choose(f.QuantDur, o.QuantDur);
    check(f.TimeExpand, o.Scale != 0);
    if (o.Scale)
        type(f.ExpandAmt, o.Scale);
}

// Answers the dialog as a user: fills it and clicks OK or Cancel.
void answer(QDialog* dialog, const Options& choice, bool confirm)
{
    auto* form = qobject_cast<TAlgoPasteForm*>(dialog);
    if (!form)
        return;
    fill(*form, choice);
    QPushButton* button = form->findChild<QPushButton*>(confirm ? "OKBtn" : "CancelBtn");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

class AlgoPaste : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        Dialog.Script = [this](QDialog* dialog) { answer(dialog, Choice, Confirm); };
        kvSetMessageSink(&Dialog);
        Root.Adopt(SourceNode);
        Root.Adopt(TargetNode);
        SourceNode.Container = TargetNode.Container = false;
        Source->SetOwner(&SourceNode);
        Target.SetOwner(&TargetNode);
        Target.Step = &Step;
    }
    void TearDown() override
    {
        World().Undo.ClearFor(&Root);
        EditorTest::TearDown();
    }

    // Copies the source's notes over 0 .. 960.
    void CopySource() { ASSERT_EQ(Operation(opCopy)->Execute(nullptr, &SourceNode, 0, 960), 1); }

    // The run the paste asked for, stepped to its end; `between` runs after
    // the first step.
    std::vector<RecordingTrack::Inserted> Run(const std::function<void()>& between = nullptr)
    {
        const std::vector<RecordingEngine::Run>& runs = World().Engine.Runs;
        if (runs.empty())
            return {};
        const RecordingEngine::Run run = runs.back();
        EXPECT_EQ(run.Objects.size(), 2u);
        EXPECT_EQ(run.Objects.back(), &Target);
        EXPECT_FALSE(run.RealTime);
        auto* paste = dynamic_cast<TPasteAlgoParms*>(run.Objects.front());
        EXPECT_NE(paste, nullptr);
        if (!paste)
            return {};
        SteppingEnvironment env;
        EXPECT_EQ(paste->PreCompose(env, run.Start, run.End), TAbstrParameters::csActive);
        for (Step = run.Start; Step < run.End;) {
            env.Requested = std::numeric_limits<int>::max();
            paste->Compose(env, Step);
            EXPECT_EQ(env.Controllers[1], paste) << "the paste controls Voice Count";
            if (between && Step == run.Start)
                between();
            Step = std::min(Step + 960, env.Requested);
        }
        return Target.Received;
    }

    ScriptedSink Dialog;
    Options Choice;  // what the dialog is answered with
    bool Confirm = true;
    std::unique_ptr<TTrackParms> Source{NewNoteTrack()};
    RecordingTrack Target;
    FakeMusicObject Root, SourceNode{Source.get()}, TargetNode{&Target};
    int Step = 0;
};

using Got = RecordingTrack::Inserted;

// The grid buttons show the picture of the grid's note value, as the view's
// quantise button does, and name the grid only in their hint; the pictures,
// in the note pictures' order (dotted, plain, triplet from the whole down),
// written out here for each grid.
TEST(AlgoPasteForm, TheGridButtonsShowTheirGridsNotePicture)
{
    const struct {
        int Ticks;
        int Picture;
        const char* Caption;
    } grids[] = {
        {1440, 0, "Dotted Whole (1440)"},       {960, 1, "Whole Note (960)"},
        {720, 3, "Dotted Half (720)"},          {640, 2, "Whole Triplet (640)"},
        {480, 4, "Half Note (480)"},            {360, 6, "Dotted Quarter (360)"},
        {320, 5, "Half Triplet (320)"},         {240, 7, "Quarter Note (240)"},
        {180, 9, "Dotted Eighth (180)"},        {160, 8, "Quarter Triplet (160)"},
        {120, 10, "Eighth Note (120)"},         {90, 12, "Dotted Sixteenth (90)"},
        {80, 11, "Eigth Triplet (80)"},         {60, 13, "Sixteenth (60)"},
        {45, 15, "Dotted Thirty-second (45)"},  {40, 14, "Sixteenth Triplet (40)"},
        {30, 16, "Thirty-second  Note (30)"},   {20, 17, "Thirty-second  Triplet (20)"},
    };
    const auto shows = [](QToolButton* button, int picture) {
        const QSize side = button->iconSize();
        const QImage shown = button->icon().pixmap(side).toImage().convertToFormat(QImage::Format_ARGB32);
        return !shown.isNull() &&
               shown == kvNotePicture(picture, side.width()).convertToFormat(QImage::Format_ARGB32);
    };
    TAlgoPasteForm form;
    form.show();
    for (QToolButton* button : {form.QuantStart, form.QuantDur}) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_NE(button->toolButtonStyle(), Qt::ToolButtonTextOnly);
        EXPECT_TRUE(shows(button, 10)) << "the Eighth Note's picture at the start";
        EXPECT_EQ(button->toolTip(), QStringLiteral("Eighth Note (120)"));
        ASSERT_EQ(button->menu()->actions().size(), int(std::size(grids)));
        for (const auto& grid : grids) {
            SCOPED_TRACE(grid.Caption);
            choose(button, grid.Ticks);
            EXPECT_TRUE(shows(button, grid.Picture));
            EXPECT_EQ(button->toolTip(), QString::fromLatin1(grid.Caption));
        }
    }
}

TEST_F(AlgoPaste, TheWorkedValuesOfThePaste)
{
    struct Case {
        const char* name;
        Options options;
        Note note;  // relative to the copied range
        std::vector<Got> expected;
    } cases[] = {
        {"no options", {}, {250, 100, 60}, {{1210, {1210, 100, 60}}}},
        {"quantised start", {.QuantStart = 120}, {250, 100, 60}, {{1200, {1200, 110, 60}}}},
        {"quantised duration", {.QuantDur = 120}, {250, 100, 60}, {{1210, {1210, 120, 60}}}},
        {"stretched", {.Scale = 200}, {250, 100, 60}, {{1460, {1460, 200, 60}}}},
        {"slid", {.Slide = 30}, {250, 100, 60}, {{1240, {1240, 100, 60}}}},
        {"mirrored", {.Mirror = 64}, {0, 100, 60}, {{960, {960, 100, 68}}}},
        {"inverted", {.Invert = true}, {0, 100, 60}, {{960, {960, 100, 72}}}},
        {"transposed", {.Transpose = 5}, {0, 100, 60}, {{960, {960, 100, 65}}}},
        {"mirrored, inverted, transposed in that order", {.Transpose = 5, .Invert = true, .Mirror = 64},
         {0, 100, 61}, {{960, {960, 100, 12 * (67 / 12) + 12 - 67 % 12 + 5}}}},
        {"retrograde keeps the order", {.Retrograde = true}, {250, 100, 60}, {{1210, {1210, 100, 60}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source->DeleteTMEventRange(0, 100000);
        Target.Received.clear();
        AddNote(*Source, c.note.Time, c.note.Duration, c.note.Pitch);
        CopySource();
        Choice = c.options;
        ASSERT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &TargetNode, 960, 3840), 1);
        ASSERT_EQ(World().Engine.Runs.size(), 1u);
        EXPECT_EQ(World().Engine.Runs[0].Start, 960);
        EXPECT_EQ(World().Engine.Runs[0].End, 3840);
        EXPECT_EQ(Run(), c.expected);
        World().Engine.Runs.clear();
        World().Undo.ClearFor(&Root);
    }
}

// Retrograde: the notes come back in reverse order, mirrored in the span
// they fill (0 .. 800 here), so each ends where its mirror image began;
// the other choices then apply to the reversed times.
TEST_F(AlgoPaste, RetrogradeReversesTheNotes)
{
    struct Case {
        const char* name;
        Options options;
        std::vector<Got> expected;
    } cases[] = {
        {"retrograde",
         {.Retrograde = true},
         {{960, {960, 200, 64}}, {1460, {1460, 100, 62}}, {1660, {1660, 100, 60}}}},
        {"retrograde, slid and transposed",
         {.Transpose = 12, .Retrograde = true, .Slide = 30},
         {{990, {990, 200, 76}}, {1490, {1490, 100, 74}}, {1690, {1690, 100, 72}}}},
        {"without retrograde",
         {},
         {{960, {960, 100, 60}}, {1160, {1160, 100, 62}}, {1560, {1560, 200, 64}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Source->DeleteTMEventRange(0, 100000);
        Target.Received.clear();
        AddNote(*Source, 0, 100, 60);
        AddNote(*Source, 200, 100, 62);
        AddNote(*Source, 600, 200, 64);
        CopySource();
        Choice = c.options;
        ASSERT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &TargetNode, 960, 3840), 1);
        EXPECT_EQ(Run(), c.expected);
        World().Engine.Runs.clear();
        World().Undo.ClearFor(&Root);
    }
}

TEST_F(AlgoPaste, RecordsOneUndoEntryAndStopsThePlaybackFirst)
{
    AddNote(*Source, 0, 100, 60);
    CopySource();
    ASSERT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &TargetNode, 960, 1920), 1);
    EXPECT_TRUE(World().Undo.CanUndo(&Root));
    EXPECT_EQ(World().Controller.StoppedIfPlaying, std::vector<TAbstrMusicObject*>{&Root});
    EXPECT_EQ(Dialog.Dialogs.size(), 1);
    EXPECT_EQ(Dialog.Dialogs[0]->windowTitle(), QStringLiteral("Algorithmic Paste"));
}

TEST_F(AlgoPaste, TwoEventsAtOneTimeComeInOneStep)
{
    AddNote(*Source, 100, 100, 60);
    AddNote(*Source, 100, 200, 64);
    AddNote(*Source, 300, 100, 67);
    CopySource();
    ASSERT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &TargetNode, 0, 960), 1);
    EXPECT_EQ(Run(), (std::vector<Got>{{100, {100, 100, 60}}, {100, {100, 200, 64}}, {300, {300, 100, 67}}}));
}

TEST_F(AlgoPaste, CancelOrATargetOfAnotherKindDoesNothing)
{
    AddNote(*Source, 0, 100, 60);
    CopySource();
    Confirm = false;
    EXPECT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &TargetNode, 0, 960), 1);
    EXPECT_TRUE(World().Engine.Runs.empty());
    EXPECT_FALSE(World().Undo.CanUndo(&Root));

    Confirm = true;
    ChordTrack chords(&World().Factory);
    FakeMusicObject chordNode(&chords);
    chordNode.Container = false;
    Root.Adopt(chordNode);
    EXPECT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &chordNode, 0, 960), 1);
    EXPECT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &Root, 0, 960), 1);
    EXPECT_TRUE(World().Engine.Runs.empty());
    EXPECT_FALSE(World().Undo.CanUndo(&Root));
    EXPECT_EQ(Dialog.Dialogs.size(), 1) << "no dialog for a target it cannot paste into";
}

// The run goes on with the clipboard it started with.
TEST_F(AlgoPaste, ACopyDuringTheRunChangesNothingOfIt)
{
    AddNote(*Source, 0, 100, 60);
    AddNote(*Source, 480, 100, 62);
    AddNote(*Source, 1000, 100, 90);
    CopySource();
    ASSERT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &TargetNode, 960, 3840), 1);
    const std::vector<Got> got = Run([&] {
        ASSERT_EQ(Operation(opCopy)->Execute(nullptr, &SourceNode, 1000, 1100), 1);
    });
    EXPECT_EQ(got, (std::vector<Got>{{960, {960, 100, 60}}, {1440, {1440, 100, 62}}}));
}

// A copy the target cannot make is passed over, and the run goes on.
TEST_F(AlgoPaste, ACopyTheTargetCannotMakeIsSkipped)
{
    AddNote(*Source, 0, 100, 60);
    AddNote(*Source, 100, 100, 61);
    AddNote(*Source, 200, 100, 62);
    CopySource();
    Target.RefusedPitch = 61;
    ASSERT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &TargetNode, 0, 960), 1);
    EXPECT_EQ(Run(), (std::vector<Got>{{0, {0, 100, 60}}, {200, {200, 100, 62}}}));
}

// A step that comes later than an event's time places it there, and the
// events after it still come at their own times.
TEST_F(AlgoPaste, AnEventWhoseTimeWasPassedLandsAtTheStep)
{
    AddNote(*Source, 100, 100, 60);
    AddNote(*Source, 300, 100, 62);
    AddNote(*Source, 700, 100, 64);
    CopySource();
    ASSERT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &TargetNode, 0, 960), 1);
    auto* paste = dynamic_cast<TPasteAlgoParms*>(World().Engine.Runs.back().Objects.front());
    ASSERT_NE(paste, nullptr);
    SteppingEnvironment env;
    paste->PreCompose(env, 0, 960);
    Step = 500;
    paste->Compose(env, 500);
    EXPECT_EQ(env.Requested, 700);
    Step = 700;
    paste->Compose(env, 700);
    EXPECT_EQ(Target.Received,
              (std::vector<Got>{{500, {500, 100, 60}}, {500, {500, 100, 62}}, {700, {700, 100, 64}}}));
}

// Times near the end of the 32-bit range, stretched threefold, are worked
// out in 64 bits: they lie past any run, so nothing is placed or asked for.
TEST_F(AlgoPaste, StretchedTimesDoNotOverflow)
{
    const int late = std::numeric_limits<int>::max() - 1000;
    AddNote(*Source, late, 100, 60);
    ASSERT_EQ(Operation(opCopy)->Execute(nullptr, &SourceNode, 1000, std::numeric_limits<int>::max()), 1);
    Choice.Scale = 300;
    ASSERT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &TargetNode, 0, 9600), 1);
    EXPECT_TRUE(Run().empty());

    TPasteAlgoParms parms(&World().Factory);
    parms.QuantStart = 0;
    parms.QuantDur = -5;
    parms.QuantStartOn = parms.QuantDurOn = true;
    TMEvent event;
    event.Time = 250;
    event.Duration = 100;
    const TPasteAlgoParms::TPlacement at = parms.Place(event);
    EXPECT_EQ(at.Time, 250) << "a grid below one tick counts as one";
    EXPECT_EQ(at.Length, 100);
}

// The objects before the target that steer it (not other note tracks),
// then the paste, then the target; what follows takes no part.
TEST_F(AlgoPaste, TheRunListEndsWithThePasteAndTheTarget)
{
    Composition c;
    AddNote(*c.Track1, 0, 100, 60);
    ASSERT_EQ(Operation(opCopy)->Execute(nullptr, &c.Node1, 0, 960), 1);
    ASSERT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &c.NodeGroupNotes2, 0, 960), 1);
    ASSERT_EQ(World().Engine.Runs.size(), 1u);
    const std::vector<TAbstrParameters*>& list = World().Engine.Runs[0].Objects;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], &c.Settings);
    EXPECT_EQ(list[1], &c.GroupChords);
    EXPECT_NE(dynamic_cast<TPasteAlgoParms*>(list[2]), nullptr);
    EXPECT_EQ(list[3], c.GroupNotes2.get());

    // A paste run still going ends before the next one reads new options.
    const int stops = World().Engine.Stops;
    World().Engine.Composing = &c.NodeGroupNotes2;
    ASSERT_EQ(Operation(opAlgoPaste)->Execute(nullptr, &c.Node2, 0, 960), 1);
    EXPECT_EQ(World().Engine.Stops, stops + 1);
    EXPECT_EQ(World().Engine.Runs.back().Objects.back(), c.Track2.get());
}

}  // namespace
