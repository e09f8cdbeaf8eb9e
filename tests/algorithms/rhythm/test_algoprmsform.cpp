// The rhythm event editor, opened without waiting by EditTMEvent and driven
// with real clicks and keys: the grid laid out from the lengths whole, each
// edit in the event and marked at once, every way of closing leaving the run
// lengths and the name alike, a grid left as it opened changing nothing, and
// the editor going with its event or object.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QWindow>
#include <QTimer>
#include <functional>

#include "algoparms.h"
#include "algoprmsform.h"
#include "attackgridview.h"
#include "notetrackworld.h"

using namespace kvblock;
using namespace kvrhythm;

namespace {

// The marked row of each column.
std::vector<int> rows(const TAttackGridView& grid)
{
    std::vector<int> out;
    for (int c = 0; c < grid.Grid().Columns(); ++c)
        out.push_back(grid.Grid().Marked(1, c) ? 1 : 0);
    return out;
}

// Runs of (count, row).
std::vector<int> runs(std::vector<std::pair<int, int>> list)
{
    std::vector<int> out;
    for (auto [count, row] : list)
        out.insert(out.end(), size_t(count), row);
    return out;
}

class RhythmForm : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Algo = std::make_unique<TAlgoParms>(&Factory, kRhym, kRhythmFlags);
        Place(*Algo);
    }
    void TearDown() override
    {
        Algo.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NoteTrackWorld::TearDown();
    }
    // The block of one event from 0 to 960 with this name and these lengths.
    static QByteArray Block(const QByteArray& name, const std::vector<int16_t>& lengths)
    {
        QByteArray b = i32(401) + i32(1) + i32(0) + i32(1) + i32(0) + i32(960) + text(name) +
                       i32(int32_t(lengths.size()));
        for (int16_t l : lengths)
            b += i16(l);
        return b;
    }
    // An event "Beat" with these lengths, read from a block, and its editor.
    TAlgoParmsForm* Open(std::vector<int16_t> lengths)
    {
        load(*Algo, Block("Beat", lengths));
        Event = Algo->RhythmAt(0);
        Algo->EditTMEvent(Event);
        return FormOf(Event);
    }
    static TAlgoParmsForm* FormOf(const TRhythm* event)
    {
        auto* form = event ? qobject_cast<TAlgoParmsForm*>(event->EditorForm.data()) : nullptr;
        if (form) {
            QApplication::setActiveWindow(form);
            QApplication::processEvents();
        }
        return form;
    }
    static void ClickCell(TAlgoParmsForm* form, int row, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(form->StringGrid, button, {}, form->StringGrid->CellRect(row, column).center());
    }
    static void ClickOk(TAlgoParmsForm* form)
    {
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Opens "Columns" on the menu bar and clicks "Clear" in it.
    static void ClickClear(TAlgoParmsForm* form)
    {
        auto* bar = form->findChild<QMenuBar*>();
        QMenu* menu = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == QLatin1String("Columns"))
                menu = a->menu();
        ASSERT_TRUE(menu);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(form->Clear1).center());
    }

    std::unique_ptr<TAlgoParms> Algo;
    TRhythm* Event = nullptr;
};

TEST_F(RhythmForm, ANewEventOpensAsOneCellInRow0WithTheBarAt1)
{
    TMEvent* made = Algo->NewTMEvent(480, 960);
    auto* form = FormOf(static_cast<TRhythm*>(made));
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->isModal());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Rhythm"));
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("Rhythm"));
    EXPECT_EQ(rows(*form->StringGrid), std::vector<int>{0});
    EXPECT_EQ(form->LengthBar->value(), 1);
    EXPECT_EQ(form->LengthBar->minimum(), 1);
    EXPECT_EQ(form->LengthBar->maximum(), 64);
    EXPECT_EQ(form->LengthLabel->text(), QStringLiteral("1"));
    // Asked again, the same editor comes to the front.
    Algo->EditTMEvent(made);
    EXPECT_EQ(FormOf(static_cast<TRhythm*>(made)), form);
}

TEST_F(RhythmForm, OkStoresTheGridsRunLengths)
{
    struct Case {
        const char* name;
        std::vector<int16_t> lengths;
        std::function<void(TAlgoParmsForm*)> edit;
        std::vector<int> rows;  // after the edit
        std::vector<int16_t> stored;
    };
    const Case cases[] = {
        {"Clear on 8", {2, 3, 3}, [](TAlgoParmsForm* f) { ClickClear(f); }, {0, 0, 0, 0, 0, 0, 0, 0}, {8}},
        {"a row-1 mark in column 3 of 8", {8}, [](TAlgoParmsForm* f) { ClickCell(f, 1, 3); },
         {0, 0, 0, 1, 0, 0, 0, 0}, {3, 1, 4}},
        {"[2, 3] as it opens", {2, 3}, [](TAlgoParmsForm*) {}, {0, 0, 1, 1, 1}, {2, 3}},
        {"column 0, the right and middle buttons", {2, 2},
         [](TAlgoParmsForm* f) {
             ClickCell(f, 1, 0);
             ClickCell(f, 0, 2, Qt::RightButton);
             ClickCell(f, 0, 3, Qt::MiddleButton);
         },
         {0, 0, 1, 0}, {2, 1, 1}},
        {"the bar down two, then up three", {2, 3},
         [](TAlgoParmsForm* f) {
             f->LengthBar->setFocus();
             for (Qt::Key key : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right})
                 QTest::keyClick(f->LengthBar, key);
             EXPECT_EQ(f->LengthLabel->text(), QStringLiteral("6"));
         },
         {0, 0, 1, 0, 0, 0}, {2, 1, 3}},
        {"a total above 64 shows whole", {60, 10}, [](TAlgoParmsForm*) {}, runs({{60, 0}, {10, 1}}), {60, 10}},
        {"a mark past column 64", {60, 10}, [](TAlgoParmsForm* f) { ClickCell(f, 0, 65); },
         runs({{60, 0}, {5, 1}, {1, 0}, {4, 1}}), {60, 5, 1, 4}},
        {"no lengths open as one cell and stay none", {}, [](TAlgoParmsForm*) {}, {0}, {}},
        {"no lengths, the bar raised", {},
         [](TAlgoParmsForm* f) {
             f->LengthBar->setFocus();
             QTest::keyClick(f->LengthBar, Qt::Key_Right);
         },
         {0, 0}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAlgoParmsForm* form = Open(c.lengths);
        ASSERT_TRUE(form);
        c.edit(form);
        EXPECT_EQ(rows(*form->StringGrid), c.rows);
        EXPECT_EQ(form->LengthBar->value(), form->StringGrid->Grid().Columns());
        ClickOk(form);
        EXPECT_FALSE(Event->EditorForm);
        EXPECT_EQ(Algo->DurationsOf(Event), c.stored);
    }
}

// A rhythm longer than the bar's usual 64 (here 30, 10, 20, 20 from a file)
// opens whole: the grid, the bar and its label at 80. Closed with nothing
// changed, in any way, the event keeps its lengths and nothing is marked;
// a total past what the grid can show opens at its first columns and is
// kept as well.
TEST_F(RhythmForm, ALongRhythmShowsWholeAndClosingUnchangedKeepsIt)
{
    struct Case {
        const char* name;
        std::vector<int16_t> lengths;
        int columns;  // shown
        std::function<void(TAlgoParmsForm*)> close;
    };
    const auto ok = [](TAlgoParmsForm* f) { ClickOk(f); };
    const Case cases[] = {
        {"80 units, Ok", {30, 10, 20, 20}, 80, ok},
        {"80 units, Escape", {30, 10, 20, 20}, 80, [](TAlgoParmsForm* f) { QTest::keyClick(f->Edit1, Qt::Key_Escape); }},
        {"80 units, the close box or Alt+F4", {30, 10, 20, 20}, 80,
         [](TAlgoParmsForm* f) { f->windowHandle()->close(); }},
        {"64 units", {64}, 64, ok},
        {"an entry below 1", {3, 0, -2, 5}, 8, ok},
        {"past the longest length", {32767, 32767, 4}, 32767, ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parent.Signals.clear();
        TAlgoParmsForm* form = Open(c.lengths);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->StringGrid->Grid().Columns(), c.columns);
        EXPECT_EQ(form->LengthBar->value(), c.columns);
        EXPECT_GE(form->LengthBar->maximum(), std::max(c.columns, 64));
        EXPECT_EQ(form->LengthLabel->text(), QString::number(c.columns));
        if (c.lengths == std::vector<int16_t>{30, 10, 20, 20}) {
            EXPECT_EQ(rows(*form->StringGrid), runs({{30, 0}, {10, 1}, {20, 0}, {20, 1}}));
        }
        c.close(form);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(Event->EditorForm);
        EXPECT_EQ(Event->Durations, c.lengths);
        EXPECT_EQ(Event->Name, QStringLiteral("Beat"));
        EXPECT_EQ(Parent.CountSignals(TAMOCodes::amoContentsChanged), 0) << "nothing changed, nothing marked";
    }
}

// Enter, wherever the focus is, does what the default "Ok" does; Escape and
// the window system's close request (close box, Alt+F4) close as the close
// box does. Every way keeps the new name and the grid's edit alike, and
// marks the composition changed.
TEST_F(RhythmForm, EveryWayOfClosingKeepsTheNameAndTheGrid)
{
    struct Case {
        const char* name;
        std::function<void(TAlgoParmsForm*)> close;
    };
    const Case cases[] = {
        {"Ok", [](TAlgoParmsForm* f) { ClickOk(f); }},
        {"Enter in the name box", [](TAlgoParmsForm* f) { QTest::keyClick(f->Edit1, Qt::Key_Return); }},
        {"Enter on the keypad on the grid",
         [](TAlgoParmsForm* f) { QTest::keyClick(f->StringGrid, Qt::Key_Enter, Qt::KeypadModifier); }},
        {"Escape", [](TAlgoParmsForm* f) { QTest::keyClick(f->Edit1, Qt::Key_Escape); }},
        {"the close box or Alt+F4", [](TAlgoParmsForm* f) { f->windowHandle()->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parent.Signals.clear();
        TAlgoParmsForm* form = Open({30, 10, 20, 20});
        ASSERT_TRUE(form);
        EXPECT_EQ(Parent.CountSignals(TAMOCodes::amoContentsChanged), 0) << "opening changes nothing";
        ClickCell(form, 1, 2);
        ClickCell(form, 0, 75);
        form->Edit1->setFocus();
        form->Edit1->selectAll();
        QTest::keyClicks(form->Edit1, QStringLiteral("Swing"));
        const QByteArray edited = Block("Swing", {2, 1, 27, 10, 20, 15, 1, 4});
        EXPECT_EQ(blockOf(*Algo), edited) << "the edits are the event's while the form is open";
        EXPECT_GT(Parent.CountSignals(TAMOCodes::amoContentsChanged), 0) << "the edits mark the composition";
        c.close(form);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(Event->EditorForm);
        EXPECT_EQ(blockOf(*Algo), edited);
    }
}

// Each edit reaches the event the moment it is made, under the object's
// lock, and marks the composition: a Save with the form still open writes
// what the form shows. An edit taken back gives the event the lengths it
// held exactly, even those the grid cannot show as they are stored.
TEST_F(RhythmForm, EachEditReachesTheEventAndMarksAtOnce)
{
    struct Case {
        const char* name;
        std::vector<int16_t> lengths;
        std::function<void(TAlgoParmsForm*)> edit;
        std::vector<int16_t> stored;  // while the form is open
        QByteArray name_ = "Beat";
    };
    const auto bar = [](std::vector<Qt::Key> keys) {
        return [keys](TAlgoParmsForm* f) {
            f->LengthBar->setFocus();
            for (Qt::Key key : keys)
                QTest::keyClick(f->LengthBar, key);
        };
    };
    const Case cases[] = {
        {"a grid click", {8}, [](TAlgoParmsForm* f) { ClickCell(f, 1, 3); }, {3, 1, 4}},
        {"a grid click past column 64", {30, 10, 20, 20}, [](TAlgoParmsForm* f) { ClickCell(f, 0, 70); },
         {30, 10, 20, 10, 1, 9}},
        {"Pattern Length up one", {2, 3}, bar({Qt::Key_Right}), {2, 3, 1}},
        {"Pattern Length down one of 80", {30, 10, 20, 20}, bar({Qt::Key_Left}), {30, 10, 20, 19}},
        {"Clear", {2, 3, 3}, [](TAlgoParmsForm* f) { ClickClear(f); }, {8}},
        {"the name typed", {3, 0, -2, 5},
         [](TAlgoParmsForm* f) {
             f->Edit1->setFocus();
             QTest::keyClick(f->Edit1, Qt::Key_End);
             QTest::keyClicks(f->Edit1, QStringLiteral(" 2"));
         },
         {3, 0, -2, 5}, "Beat 2"},
        {"a grid click taken back", {3, 0, -2, 5},
         [](TAlgoParmsForm* f) {
             ClickCell(f, 1, 2);
             EXPECT_EQ(f->StringGrid->Pattern(), (std::vector<int16_t>{2, 6}));
             ClickCell(f, 0, 2);
         },
         {3, 0, -2, 5}},
        {"the bar down and up on an event without lengths", {}, bar({Qt::Key_Right, Qt::Key_Left}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAlgoParmsForm* form = Open(c.lengths);
        ASSERT_TRUE(form);
        Parent.Signals.clear();
        c.edit(form);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(blockOf(*Algo), Block(c.name_, c.stored)) << "a Save now writes what the form shows";
        const bool changed = c.stored != c.lengths || c.name_ != "Beat";
        const bool marked = Parent.CountSignals(TAMOCodes::amoContentsChanged) > 0;
        if (changed) {
            EXPECT_TRUE(marked) << "marked while the form is open";
        }
        QTest::keyClick(form->Edit1, Qt::Key_Escape);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(Event->EditorForm);
        EXPECT_EQ(blockOf(*Algo), Block(c.name_, c.stored)) << "closing leaves what the form showed";
    }
}

TEST_F(RhythmForm, TheEditorGoesUnstoredWithItsEventOrObject)
{
    struct Case {
        const char* name;
        std::function<void()> remove;
    };
    const Case cases[] = {
        {"the event deleted", [this] { Algo->DeleteTMEvent(Event); }},
        {"a block read", [this] { load(*Algo, i32(401) + i32(1) + i32(0) + i32(0)); }},
        {"the object freed", [this] { Algo.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Algo) {
            Algo = std::make_unique<TAlgoParms>(&Factory, kRhym, kRhythmFlags);
            Place(*Algo);
        }
        QPointer<TAlgoParmsForm> form = Open({4});
        ASSERT_TRUE(form);
        ClickCell(form, 1, 2);
        QTest::keyClicks(form->Edit1, QStringLiteral("x"));
        c.remove();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(form);
        if (Algo) {
            EXPECT_EQ(Algo->RhythmCount(), 0);
        }
    }
}

TEST_F(RhythmForm, AboutNamesTheVersion)
{
    TAlgoParmsForm* form = Open({1});
    form->findChild<QAction*>(QStringLiteral("AboutItem"))->trigger();
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("Rhythm v1.22")});
    EXPECT_EQ(form->StringGrid->toolTip(), QStringLiteral("Right Click for Options"));
    EXPECT_EQ(form->Edit1->toolTip(), QStringLiteral("Row Count"));
    form->close();
}

}  // namespace
