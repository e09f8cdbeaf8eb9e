// The attack event editors opened by the groups' own event operations and
// driven by clicks and keys: the pattern kinds' two-row grid with its length
// and multiplier bars, stored into the event however the form closes; the
// count kinds' range control writing the event and "Attack Count" at once;
// the shared option, About texts, caption and size limits.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <functional>
#include <tuple>

#include "algoprmsform.h"
#include "attackgridview.h"
#include "attgrpparms.h"
#include "blockbytes.h"
#include "durgrpparms.h"
#include "fakes/scriptedsink.h"
#include "notetrackworld.h"
#include "qtenvironment.h"
#include "runtime/forms/rangemouse.h"

using namespace kvdurgroups;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_durgroupforms"));

// Ok clicks the form's BitBtn1 button, while CloseBox calls close() on the form; the tests expect
// the same stored result from both.
enum class Closing { Ok, CloseBox };

// Fixture owning one attack group at a time, with dialogs and messages routed to a scripted sink.
class DurGroupForms : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        // Editors then reach Scripted.Script instead of running modally, and message texts such as
        // the About line collect in Scripted.Messages.
        kvSetMessageSink(&Scripted);
    }
    void TearDown() override
    {
        // The group is destroyed before the base TearDown, and before Scripted, which is declared
        // ahead of it.
        Group.reset();
        NoteTrackWorld::TearDown();
    }
    TAttackEventAlgo& Make(int id)
    {
        // The two plain ids get kGroupFlags, and their algorithmic counterparts get
        // kAlgoGroupFlags.
        const int flags = id == kDurGroupID || id == kAttGroupID ? kGroupFlags : kAlgoGroupFlags;
        // Both duration ids build TDurGrpParms and every other id builds TAttGrpParms; replacing
        // Group destroys any group from an earlier loop pass.
        if (id == kDurGroupID || id == kAlgoDurGroupID)
            Group = std::make_unique<TDurGrpParms>(&Factory, id, flags);
        else
            Group = std::make_unique<TAttGrpParms>(&Factory, id, flags);
        return *Group;
    }
    // Runs `script` on the editor that a new event (`event` null) or the
    // event's own editing opens, then closes it as `closing` says.
    TAttackEvent* Edit(TAttackEvent* event, const std::function<void(QDialog&)>& script,
                       Closing closing = Closing::Ok)
    {
        // Counts how many editors opened; exactly one must have run by the check below.
        int runs = 0;
        // The script captures locals by reference, so it is cleared again before Edit returns.
        Scripted.Script = [&](QDialog* form) {
            ++runs;
            // The form is shown and exposed first, so clicks and key presses reach widgets that
            // are laid out.
            form->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
            script(*form);
            if (closing == Closing::Ok)
                QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
            else
                form->close();
            // Either way of closing must have hidden the form before the opening call returns.
            EXPECT_FALSE(form->isVisible());
        };
        // A null event makes NewTMEvent(0, 960) open the editor on the event it creates; otherwise
        // EditTMEvent opens it on the given event.
        if (!event)
            event = static_cast<TAttackEvent*>(Group->NewTMEvent(0, 960));
        else
            Group->EditTMEvent(event);
        EXPECT_EQ(runs, 1);
        Scripted.Script = nullptr;
        return event;
    }
    TAttackEvent* AddEvent()
    {
        // Answers the creation editor with an empty script, giving a default event without driving
        // any widget.
        Scripted.Script = [](QDialog*) {};
        auto* e = static_cast<TAttackEvent*>(Group->NewTMEvent(0, 960));
        Scripted.Script = nullptr;
        return e;
    }

    template <class T>
    static T* Find(QDialog& form, const char* name)
    {
        T* found = form.findChild<T*>(QLatin1String(name));
        // A missing child is reported by name, but null is still returned, so the caller's next
        // use fails at that point.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // One entry per grid column: 0 if row 0 is marked, otherwise 1 if row 1 is marked, otherwise
    // -1.
    static std::vector<int> MarkedRows(QDialog& form)
    {
        const TAttackGrid& grid = Find<TAttackGridView>(form, "StringGrid")->Grid();
        std::vector<int> rows;
        for (int c = 0; c < grid.Columns(); ++c)
            rows.push_back(grid.Marked(0, c) ? 0 : grid.Marked(1, c) ? 1 : -1);
        return rows;
    }
    static void PressCell(QDialog& form, Qt::MouseButton button, int row, int column)
    {
        auto* view = Find<TAttackGridView>(form, "StringGrid");
        QTest::mouseClick(view, button, {}, view->CellRect(row, column).center());
    }
    // Moves a bar by `steps` arrow keys (left for negative).
    static void MoveBar(QDialog& form, const char* bar, int steps)
    {
        // The sign of `steps` chooses the key and its magnitude the number of presses; 0 presses
        // nothing.
        for (int k = 0; k < std::abs(steps); ++k)
            QTest::keyClick(Find<QSlider>(form, bar), steps > 0 ? Qt::Key_Right : Qt::Key_Left);
    }
    static QString Label(QDialog& form, const char* name) { return Find<QLabel>(form, name)->text(); }
    // Marked rows of runs of (count, row).
    static std::vector<int> runs(std::vector<std::pair<int, int>> list)
    {
        std::vector<int> out;
        for (auto [count, row] : list)
            out.insert(out.end(), size_t(count), row);
        return out;
    }

    ScriptedSink Scripted;
    std::unique_ptr<TAttackEventAlgo> Group;
};

}  // namespace

TEST_F(DurGroupForms, ThePatternGridLoadsTakesClicksAndBarsAndStoresRunLengths)
{
    struct Click {
        Qt::MouseButton button;
        int row, column;
    };
    struct Case {
        const char* name;
        // Chooses the group class through Make.
        int id;
        std::vector<int16_t> pattern;  // empty with newEvent: the new event's
        bool newEvent;
        // Stored in the event before editing, unless newEvent is set.
        int32_t multiplier;
        std::vector<Click> clicks;
        // Arrow-key presses on the length bar and the multiplier bar, applied after the clicks.
        int lengthSteps, multiplierSteps;
        Closing closing;
        // Grid rows as first shown, before any click or key.
        std::vector<int> shownRows;
        int shownMultiplier;
        std::vector<int16_t> stored;
        int32_t storedMultiplier;
    };
    // Entries are run lengths that alternate rows from row 0: [2, 3, 1] shows as 0,0,1,1,1,0, and
    // the marks are stored back as runs. With [60, 10], clicking row 0 of column 65 splits the
    // row-1 run into 5, 1, 4. Non-positive entries add no cells but still switch rows, so [3, 0,
    // -2, 5] shows 3 row-0 cells then 5 row-1 cells. Such entries and an empty pattern are kept
    // unless the grid really changes.
    const Case cases[] = {
        {"a new event's [4], then row 1 of the last column", kDurGroupID, {}, true, 1, {{Qt::LeftButton, 1, 3}}, 0,
         0, Closing::Ok, {0, 0, 0, 0}, 1, {3, 1}, 1},
        {"[2, 3, 1] lays out in runs", kAttGroupID, {2, 3, 1}, false, 1, {}, 0, 0, Closing::CloseBox,
         {0, 0, 1, 1, 1, 0}, 1, {2, 3, 1}, 1},
        {"[2, 3] with the second moved to row 0 merges", kDurGroupID, {2, 3}, false, 1,
         {{Qt::LeftButton, 0, 2}, {Qt::LeftButton, 0, 3}, {Qt::MiddleButton, 0, 4}}, 0, 0, Closing::Ok,
         {0, 0, 1, 1, 1}, 1, {5}, 1},
        {"the bar from 6 to 8 adds two row-0 cells", kAttGroupID, {3, 3}, false, 1, {}, 2, 0, Closing::Ok,
         {0, 0, 0, 1, 1, 1}, 1, {3, 3, 2}, 1},
        {"the bar from 6 to 8 grows a last row-0 entry", kDurGroupID, {6}, false, 1, {}, 2, 0, Closing::CloseBox,
         {0, 0, 0, 0, 0, 0}, 1, {8}, 1},
        {"the bar from 8 to 5 cuts the last cells", kAttGroupID, {4, 4}, false, 1, {}, -3, 0, Closing::Ok,
         {0, 0, 0, 0, 1, 1, 1, 1}, 1, {4, 1}, 1},
        {"the right button and the first column change nothing", kAttGroupID, {2, 2}, false, 1,
         {{Qt::RightButton, 1, 2}, {Qt::RightButton, 0, 3}, {Qt::LeftButton, 1, 0}}, 0, 0, Closing::Ok,
         {0, 0, 1, 1}, 1, {2, 2}, 1},
        {"the multiplier bar writes as it moves", kDurGroupID, {2, 1}, false, 1, {}, 0, 2, Closing::CloseBox,
         {0, 0, 1}, 1, {2, 1}, 3},
        {"a multiplier of 4 stays unless the bar moves", kAttGroupID, {2, 1}, false, 4, {}, 0, 0, Closing::Ok,
         {0, 0, 1}, 4, {2, 1}, 4},
        {"a stored multiplier of 0 shows and stays", kDurGroupID, {2}, false, 0, {}, 0, 0, Closing::Ok, {0, 0}, 0,
         {2}, 0},
        {"a stored multiplier of 40 shows and stays", kAttGroupID, {2}, false, 40, {}, 0, 0, Closing::Ok, {0, 0}, 40,
         {2}, 40},
        {"a stored multiplier of 40, the bar moved down one", kDurGroupID, {2}, false, 40, {}, 0, -1,
         Closing::CloseBox, {0, 0}, 40, {2}, 39},
        {"a stored total of 70 shows whole and stays", kDurGroupID, {60, 10}, false, 1, {}, 0, 0, Closing::Ok,
         runs({{60, 0}, {10, 1}}), 1, {60, 10}, 1},
        {"a total of 70, a mark moved past column 64", kAttGroupID, {60, 10}, false, 1, {{Qt::LeftButton, 0, 65}},
         0, 0, Closing::CloseBox, runs({{60, 0}, {10, 1}}), 1, {60, 5, 1, 4}, 1},
        {"a total of 70, the bar down two", kDurGroupID, {60, 10}, false, 1, {}, -2, 0, Closing::Ok,
         runs({{60, 0}, {10, 1}}), 1, {60, 8}, 1},
        {"an empty pattern opens as two row-0 cells and stays empty", kAttGroupID, {}, false, 1, {}, 0, 0,
         Closing::Ok, {0, 0}, 1, {}, 1},
        {"an empty pattern, the bar raised", kAttGroupID, {}, false, 1, {}, 1, 0, Closing::Ok, {0, 0}, 1, {3}, 1},
        {"entries below 1 stay as stored", kDurGroupID, {3, 0, -2, 5}, false, 1, {}, 0, 0, Closing::CloseBox,
         runs({{3, 0}, {5, 1}}), 1, {3, 0, -2, 5}, 1},
        {"a mark moved and moved back is no change", kAttGroupID, {3, 0, -2, 5}, false, 1,
         {{Qt::LeftButton, 1, 2}, {Qt::LeftButton, 1, 2}}, 0, 0, Closing::Ok, runs({{3, 0}, {5, 1}}), 1,
         {3, 0, -2, 5}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.id);
        TAttackEvent* event = nullptr;
        // An existing event gets its pattern and multiplier set directly, before its own editor is
        // opened.
        if (!c.newEvent) {
            event = AddEvent();
            event->Attacks = c.pattern;
            event->Multiplier = c.multiplier;
        }
        std::vector<int> shown;
        event = Edit(
            event,
            [&](QDialog& form) {
                // Recorded before any click, so it shows what the editor loaded.
                shown = MarkedRows(form);
                EXPECT_EQ(Find<QSlider>(form, "LengthBar")->value(), int(shown.size()));
                // The length bar reaches at least 64 and, for a longer stored pattern, its full
                // length.
                EXPECT_GE(Find<QSlider>(form, "LengthBar")->maximum(), std::max(int(shown.size()), 64));
                EXPECT_EQ(Label(form, "LengthLabel"), QString::number(shown.size()));
                EXPECT_EQ(Find<QSlider>(form, "MultiplierBar")->value(), c.shownMultiplier);
                EXPECT_EQ(Label(form, "MultiplierLabel"), QString::number(c.shownMultiplier));
                for (const Click& k : c.clicks)
                    PressCell(form, k.button, k.row, k.column);
                MoveBar(form, "LengthBar", c.lengthSteps);
                MoveBar(form, "MultiplierBar", c.multiplierSteps);
                // The multiplier is in the event at once; the pattern only on closing.
                EXPECT_EQ(event ? event->Multiplier : 1, c.storedMultiplier);
                // The length label follows the grid after the bar moved: 6 + 2 gives 8.
                EXPECT_EQ(Label(form, "LengthLabel"), QString::number(MarkedRows(form).size()));
                EXPECT_EQ(Label(form, "MultiplierLabel"), QString::number(c.storedMultiplier));
                EXPECT_EQ(Find<QSlider>(form, "MultiplierBar")->value(), c.storedMultiplier);
            },
            c.closing);
        // Checked after the editor has closed, when the pattern has been stored.
        EXPECT_EQ(shown, c.shownRows);
        EXPECT_EQ(event->Attacks, c.stored);
        EXPECT_EQ(event->Multiplier, c.storedMultiplier);
    }
}

// A block from a file may hold an attack pattern longer than the bar's usual
// 64 cells (here 30, 10, 20, 20) and a multiplier outside 1..16: the editor
// shows the pattern whole, the bar and its label at 80, and an unchanged Ok
// or close box leaves the group's block byte for byte as it was read.
TEST_F(DurGroupForms, ALongPatternShowsWholeAndClosingUnchangedKeepsItByteForByte)
{
    using namespace kvblock;
    // A single event with four attack runs totalling 80, and multiplier 20.
    const QByteArray record = i32(0) + i32(1920) + i32(20) + i32(4) + i16(30) + i16(10) + i16(20) + i16(20) +
                              i32(0x91D8FF) + i32(0) + text("Long");
    const QByteArray block = i32(500) + i32(1) + i32(0) + i32(0) + i32(0) + i32(0) + i32(1) + record;
    for (int id : {kDurGroupID, kAttGroupID})
        for (Closing closing : {Closing::Ok, Closing::CloseBox}) {
            SCOPED_TRACE(testing::Message() << id << (closing == Closing::Ok ? " Ok" : " close box"));
            Make(id);
            load(*Group, block);
            // The block must round-trip unchanged before editing, so any difference after the
            // editor closes comes from the editor.
            ASSERT_EQ(blockOf(*Group), block);
            auto* event = static_cast<TAttackEvent*>(Group->EventAt(0));
            Edit(
                event,
                [&](QDialog& form) {
                    EXPECT_EQ(MarkedRows(form), runs({{30, 0}, {10, 1}, {20, 0}, {20, 1}}));
                    auto* bar = Find<QSlider>(form, "LengthBar");
                    EXPECT_EQ(bar->value(), 80);
                    EXPECT_EQ(bar->maximum(), 80);
                    EXPECT_EQ(Label(form, "LengthLabel"), QStringLiteral("80"));
                    EXPECT_EQ(Find<QSlider>(form, "MultiplierBar")->value(), 20);
                    EXPECT_EQ(Label(form, "MultiplierLabel"), QStringLiteral("20"));
                },
                closing);
            EXPECT_EQ(blockOf(*Group), block);
        }
}

TEST_F(DurGroupForms, ANewCountEventShowsItsRangeOnTheVariablesScale)
{
    for (int id : {kAlgoDurGroupID, kAlgoAttGroupID}) {
        SCOPED_TRACE(id);
        Make(id);
        Edit(nullptr, [&](QDialog& form) {
            // A new count event's range is collapsed at 2 on a scale of 1 to 16, with quanta 1 and
            // no pitch scale.
            auto* range = Find<TDataRange>(form, "DataRange1");
            EXPECT_EQ(std::make_tuple(range->Min, range->Max, range->Low, range->High, range->Start, range->Quanta,
                                      range->IsPitch),
                      std::make_tuple(1, 16, 2, 2, 2, 1, false));
            // The two count kinds differ only in the range's fill color.
            EXPECT_EQ(range->FillColor, id == kAlgoDurGroupID ? QColor(Qt::green) : QColor(0, 0x80, 0x80));
            EXPECT_EQ(Find<QSlider>(form, "MultiplierBar")->value(), 1);
            EXPECT_EQ(Label(form, "MultiplierLabel"), QStringLiteral("1"));
            // The count kinds have no length bar.
            EXPECT_EQ(form.findChild<QSlider*>(QStringLiteral("LengthBar")), nullptr);
        });
    }
}

TEST_F(DurGroupForms, TheRangeWritesTheEventAndAttackCountAtOnce)
{
    for (int id : {kAlgoDurGroupID, kAlgoAttGroupID}) {
        SCOPED_TRACE(id);
        Make(id);
        TAttackEvent* event = AddEvent();
        event->Multiplier = 4;
        // Kept as a reference, so it shows the Attack Count record while the drags change it.
        const TVariablePropertiesEx& v = *Group->AttackCountRecord();
        Edit(
            event,
            [&](QDialog& form) {
                EXPECT_EQ(Find<QSlider>(form, "MultiplierBar")->value(), 4);
                EXPECT_EQ(Label(form, "MultiplierLabel"), QStringLiteral("4"));
                auto* range = Find<TDataRange>(form, "DataRange1");
                // The first drag over the new event's collapsed 2..2 sets both ends.
                dragRange(range, 3, 7);
                // The event and all three low and high fields of the record are written during the
                // drag, before the form closes.
                EXPECT_EQ(std::make_tuple(event->Low, event->High), std::make_tuple(3, 7));
                EXPECT_EQ(std::make_tuple(v.Low, v.SetLow, v.DefaultLow, v.High, v.SetHigh, v.DefaultHigh),
                          std::make_tuple(3, 3, 3, 7, 7, 7));
                // A start click writes both the event's start and the record's SetStart and
                // DefaultStart.
                clickStart(range, 5);
                EXPECT_EQ(event->Start, 5);
                EXPECT_EQ(std::make_tuple(v.SetStart, v.DefaultStart), std::make_tuple(5, 5));
            },
            Closing::CloseBox);
        // Closing by the close box undoes nothing.
        EXPECT_EQ(std::make_tuple(event->Low, event->High, event->Start, event->Multiplier),
                  std::make_tuple(3, 7, 5, 4));
    }
}

TEST_F(DurGroupForms, EveryEditorSwitchesOnlyTheOptionBitAndTellsItsVersion)
{
    struct Case {
        const char* name;
        int id;
        const char* about;
    };
    const Case cases[] = {
        {"DrGp", kDurGroupID, "Duration Groups v5.0"},
        {"aDrG", kAlgoDurGroupID, "Attack Groups v5.0"},
        {"AtKs", kAttGroupID, "Attack Groups v5.0"},
        {"AKgs", kAlgoAttGroupID, "Attack Groups v5.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 0x13 sets other bits, so the toggles below must flip only the 0x04 bit: 0x13 becomes
        // 0x17, then 0x13 again.
        Make(c.id).SetOptionFlags(0x13);
        TAttackEvent* event = AddEvent();
        std::vector<uint32_t> flags;
        Edit(event, [&](QDialog& form) {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Note Attacks per Track"));
            EXPECT_EQ(form.minimumSize(), QSize(350, 170));
            EXPECT_EQ(form.maximumWidth(), 560);
            auto* option = Find<QAction>(form, "NoGeneration");
            EXPECT_EQ(option->text(), QStringLiteral("No Note Generation between events"));
            EXPECT_FALSE(option->isChecked());
            option->trigger();
            flags.push_back(Group->GetOptionFlags());
            option->trigger();
            flags.push_back(Group->GetOptionFlags());
            // The About action sends its text to the sink, where it is checked as the last
            // message.
            Find<QAction>(form, "AboutItem")->trigger();
        });
        EXPECT_EQ(flags, (std::vector<uint32_t>{0x17, 0x13}));
        ASSERT_FALSE(Scripted.Messages.isEmpty());
        EXPECT_EQ(Scripted.Messages.last(), QLatin1String(c.about));
        // Sets the flags to the option alone, so that the editor opens with the option shown as
        // checked.
        Group->SetOptionFlags(kNoGenerationBetweenEvents);
        Edit(event, [&](QDialog& form) { EXPECT_TRUE(Find<QAction>(form, "NoGeneration")->isChecked()); });
    }
}
