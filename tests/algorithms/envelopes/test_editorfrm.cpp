// The envelope event editor, opened modally through the message sink's
// launcher and driven with real clicks and keys: rows of targets and columns
// of their variables, double clicks adding and removing, copy and paste
// across a reopening, a removed target's envelopes dropped, the name kept.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QWindow>
#include <string>

#include "editorfrm.h"
#include "envelopeworld.h"
#include "scriptedsink.h"

using namespace kvenvelopes;

namespace {

class EnvelopeEditor : public EnvelopeWorld {
protected:
    void SetUp() override
    {
        EnvelopeWorld::SetUp();
        kvSetMessageSink(&Dialogs);
        MakeGroup();
    }
    // Opens the editor of `event`, runs `script` on the shown form, then
    // closes it by its close box.
    void Edit(TGroupEvent* event, const std::function<void(TEventEditor&)>& script)
    {
        Dialogs.Script = [&](QDialog* dialog) {
            auto* form = dynamic_cast<TEventEditor*>(dialog);
            ASSERT_TRUE(form);
            dialog->show();
            script(*form);
            dialog->close();
        };
        Group->EditTMEvent(event);
        Dialogs.Script = nullptr;
    }
    static QPoint CellAt(TEventEditor& form, int row, int column)
    {
        return form.Grid->visualRect(form.Grid->model()->index(row, column)).center();
    }
    static void Click(TEventEditor& form, int row, int column)
    {
        QTest::mouseClick(form.Grid->viewport(), Qt::LeftButton, {}, CellAt(form, row, column));
    }
    static void DoubleClick(TEventEditor& form, int row, int column)
    {
        const QPoint at = CellAt(form, row, column);
        QTest::mouseClick(form.Grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(form.Grid->viewport(), Qt::LeftButton, {}, at);
    }
    static QStringList Row(TEventEditor& form, int row)
    {
        QStringList texts;
        for (int c = 0; c < form.Grid->columnCount(); ++c)
            texts << (form.Grid->item(row, c) ? form.Grid->item(row, c)->text() : QString());
        return texts;
    }

    ScriptedSink Dialogs;
};

TEST_F(EnvelopeEditor, TwoTracksGiveTwoRowsAndTheColumnsInTheFirstTracksOrder)
{
    AddTarget(GroupNode, "Track 1", {QStringLiteral("Volume"), QStringLiteral("Pitch"), QStringLiteral("Accent")},
              {QStringLiteral("Accent")});
    AddTarget(GroupNode, "Track 2", {QStringLiteral("Pitch"), QStringLiteral("Humanize"), QStringLiteral("Volume")});
    bool seen = false;
    Edit(Event(0, 960), [&](TEventEditor& form) {
        seen = true;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Envelope Event Editor"));
        EXPECT_EQ(Row(form, 0), (QStringList{QString(), QStringLiteral("Volume"), QStringLiteral("Pitch"),
                                             QStringLiteral("Humanize")}));
        EXPECT_EQ(form.Grid->rowCount(), 3);
        EXPECT_EQ(Row(form, 1).front(), QStringLiteral("Track 1"));
        EXPECT_EQ(Row(form, 2).front(), QStringLiteral("Track 2"));
        EXPECT_EQ(form.Name->text(), QStringLiteral("Envelope 1"));
        EXPECT_FALSE(form.AddBtn->isEnabled());
        EXPECT_FALSE(form.ADSRFrame->FrameEnabled());
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(Group->GetTargets().size(), 2u);
}

// Dragging the border right of a title in the grid's first row sizes that column.
TEST_F(EnvelopeEditor, DraggingATitleBorderSizesItsColumn)
{
    AddTarget(GroupNode, "Track 1", {QStringLiteral("Volume"), QStringLiteral("Pitch")});
    Edit(Event(0, 960), [&](TEventEditor& form) {
        QTableWidget* grid = form.Grid;
        for (int column : {0, 2}) {
            const int before = grid->columnWidth(column);
            const QRect title = grid->visualRect(grid->model()->index(0, column));
            const QPoint border(title.right() + 1, title.center().y());
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, border);
            QTest::mouseMove(grid->viewport(), border + QPoint(25, 0));
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, border + QPoint(25, 0));
            EXPECT_NEAR(grid->columnWidth(column), before + 25, 1) << column;
        }
        EXPECT_EQ(grid->currentRow(), -1);
    });
}

TEST_F(EnvelopeEditor, ADoubleClickAddsTheDefaultEnvelopeAndASecondRemovesIt)
{
    FakeTarget& track = AddTarget(GroupNode, "Track 1");
    TGroupEvent* e = Event(0, 960);
    Edit(e, [&](TEventEditor& form) {
        DoubleClick(form, 1, 1);
        TEnvProps* added = form.EnvelopeAt(1, 1);
        ASSERT_TRUE(added);
        EXPECT_EQ(form.GetCurrentEntry(), added);
        EXPECT_EQ(added->VariableIndex, Volume);
        EXPECT_TRUE(form.ADSRFrame->FrameEnabled());
        EXPECT_EQ(form.ADSRFrame->Value(ffWidth1), 10);
        EXPECT_EQ(form.ADSRFrame->Value(ffStart1), 50);
        EXPECT_TRUE(form.RemoveBtn->isEnabled());
        // The frame writes into the selected envelope at once.
        form.ADSRFrame->EndBar->setFocus();
        QTest::keyClick(form.ADSRFrame->EndBar, Qt::Key_PageUp);
        EXPECT_EQ(added->EndStart, 60);
        DoubleClick(form, 1, 1);
        EXPECT_EQ(form.EnvelopeAt(1, 1), nullptr);
        EXPECT_FALSE(form.ADSRFrame->FrameEnabled());
        DoubleClick(form, 1, 2);
    });
    ASSERT_EQ(e->Entries.size(), 1u);
    EXPECT_EQ(e->Entries.begin()->first, PropertyKey(Duration, &track));
}

TEST_F(EnvelopeEditor, ACopyPastedIntoAnotherCellSurvivesReopening)
{
    FakeTarget& first = AddTarget(GroupNode, "Track 1");
    FakeTarget& second = AddTarget(GroupNode, "Track 2");
    TGroupEvent* e = Event(0, 960);
    Edit(e, [&](TEventEditor& form) {
        Click(form, 1, 1);
        QTest::keyClick(form.Grid, Qt::Key_C, Qt::ControlModifier);  // nothing to copy
        EXPECT_EQ(form.GetClipboard(), nullptr);
        DoubleClick(form, 1, 1);
        form.ADSRFrame->Segment1Bar->setFocus();
        QTest::keyClick(form.ADSRFrame->Segment1Bar, Qt::Key_PageUp);
        form.Grid->setFocus();
        QTest::keyClick(form.Grid, Qt::Key_C, Qt::ControlModifier);
        ASSERT_TRUE(form.GetClipboard());
        Click(form, 2, 2);
        QTest::keyClick(form.Grid, Qt::Key_V, Qt::ControlModifier);
        ASSERT_TRUE(form.EnvelopeAt(2, 2));
    });
    Edit(e, [&](TEventEditor& form) {
        ASSERT_TRUE(form.EnvelopeAt(1, 1));
        ASSERT_TRUE(form.EnvelopeAt(2, 2));
        EXPECT_EQ(form.EnvelopeAt(1, 1)->Start1, 60);
        EXPECT_EQ(form.EnvelopeAt(2, 2)->Start1, 60);
    });
    EXPECT_EQ(e->Entries.count(PropertyKey(Volume, &first)), 1u);
    EXPECT_EQ(e->Entries.count(PropertyKey(Duration, &second)), 1u);
}

TEST_F(EnvelopeEditor, ADeletedTracksEnvelopesAreGoneAndTheCloseBoxKeepsTheName)
{
    FakeTarget& first = AddTarget(GroupNode, "Track 1");
    FakeTarget& second = AddTarget(GroupNode, "Track 2");
    TGroupEvent* e = Event(0, 960);
    Envelope(*e, first, Volume);
    Envelope(*e, second, Volume);
    GroupNode.Children.pop_back();  // Track 2 leaves the group
    Edit(e, [&](TEventEditor& form) {
        EXPECT_EQ(form.Grid->rowCount(), 2);
        EXPECT_TRUE(form.EnvelopeAt(1, 1));
        form.Name->setFocus();
        QTest::keyClick(form.Name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(form.Name, QStringLiteral("Swell"));
    });
    EXPECT_EQ(e->Entries.size(), 1u);
    EXPECT_EQ(e->Entries.count(PropertyKey(Volume, &first)), 1u);
    EXPECT_EQ(e->Name, QStringLiteral("Swell"));
}

// The cell a key moves to is the current one: the frame shows and edits its
// envelope, Copy copies it and Remove removes it, not the cell clicked last.
TEST_F(EnvelopeEditor, KeysMoveTheEnvelopeThatTheFrameAndTheButtonsEdit)
{
    FakeTarget& first = AddTarget(GroupNode, "Track 1");
    FakeTarget& second = AddTarget(GroupNode, "Track 2");
    const struct Case {
        const char* name;
        int row, column;  // clicked
        Qt::Key key;
        int toRow, toColumn;
    } cases[] = {
        {"Down", 1, 1, Qt::Key_Down, 2, 1},  {"Up", 2, 2, Qt::Key_Up, 1, 2},
        {"Right", 1, 1, Qt::Key_Right, 1, 2}, {"Tab", 2, 1, Qt::Key_Tab, 2, 2},
        {"End", 2, 1, Qt::Key_End, 2, 2},    {"Home", 1, 2, Qt::Key_Home, 1, 1},
    };
    for (const Case& k : cases) {
        TGroupEvent* e = Event(0, 960);
        // Start levels 10, 20 on the first track's row, 30, 40 on the second's.
        int16_t level = 10;
        for (FakeTarget* target : {&first, &second})
            for (int variable : {Volume, Duration}) {
                Envelope(*e, *target, variable).Start1 = level;
                level += 10;
            }
        Edit(e, [&](TEventEditor& form) {
            Click(form, k.row, k.column);
            TEnvProps* clicked = form.EnvelopeAt(k.row, k.column);
            ASSERT_TRUE(clicked) << k.name;
            form.Grid->setFocus();
            QTest::keyClick(form.Grid, k.key);
            ASSERT_EQ(std::make_pair(form.Grid->currentRow(), form.Grid->currentColumn()),
                      std::make_pair(k.toRow, k.toColumn))
                << k.name;
            TEnvProps* highlighted = form.EnvelopeAt(k.toRow, k.toColumn);
            EXPECT_EQ(form.GetCurrentEntry(), highlighted) << k.name;
            EXPECT_EQ(form.RemoveBtn->isEnabled(), highlighted != nullptr) << k.name;
            EXPECT_EQ(form.ADSRFrame->FrameEnabled(), highlighted != nullptr) << k.name;
            if (!highlighted)
                return;
            EXPECT_EQ(form.ADSRFrame->Value(ffStart1), highlighted->Start1) << k.name;
            form.ADSRFrame->EndBar->setFocus();
            QTest::keyClick(form.ADSRFrame->EndBar, Qt::Key_PageUp);
            EXPECT_EQ(highlighted->EndStart, 60) << k.name;
            EXPECT_EQ(clicked->EndStart, 50) << k.name;
            form.Grid->setFocus();
            QTest::keyClick(form.Grid, Qt::Key_C, Qt::ControlModifier);
            ASSERT_TRUE(form.GetClipboard()) << k.name;
            EXPECT_EQ(form.GetClipboard()->Start1, highlighted->Start1) << k.name;
            QTest::mouseClick(form.RemoveBtn, Qt::LeftButton);
            EXPECT_EQ(form.EnvelopeAt(k.toRow, k.toColumn), nullptr) << k.name;
            EXPECT_EQ(form.EnvelopeAt(k.row, k.column), clicked) << k.name;
        });
        Group->DeleteTMEvent(e);
    }
}

// The title row and the name column are the grid's fixed cells: Home,
// Ctrl+Home, Page Up, Left and Up stop at the cells of envelopes, whose
// current one is outlined and filled by Add, and a click on a title or a
// name leaves the current cell where it was.
TEST_F(EnvelopeEditor, KeysAndClicksStayOffTheTitlesAndTheNames)
{
    AddTarget(GroupNode, "Track 1");
    AddTarget(GroupNode, "Track 2");
    const struct Case {
        const char* name;
        int row, column;  // clicked
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int toRow, toColumn;
    } cases[] = {
        {"Home", 2, 2, Qt::Key_Home, {}, 2, 1},
        {"Ctrl+Home", 2, 2, Qt::Key_Home, Qt::ControlModifier, 1, 1},
        {"Page Up", 2, 1, Qt::Key_PageUp, {}, 1, 1},
        {"Left from the first column", 1, 1, Qt::Key_Left, {}, 1, 1},
        {"Up from the first row", 1, 2, Qt::Key_Up, {}, 1, 2},
    };
    for (const Case& k : cases) {
        TGroupEvent* e = Event(0, 960);
        Edit(e, [&](TEventEditor& form) {
            Click(form, k.row, k.column);
            form.Grid->setFocus();
            QTest::keyClick(form.Grid, k.key, k.modifiers);
            ASSERT_EQ(std::make_pair(form.Grid->currentRow(), form.Grid->currentColumn()),
                      std::make_pair(k.toRow, k.toColumn))
                << k.name;
            EXPECT_TRUE(form.Grid->selectionModel()->isSelected(form.Grid->model()->index(k.toRow, k.toColumn)))
                << k.name << ": the current cell is outlined";
            ASSERT_TRUE(form.AddBtn->isEnabled()) << k.name;
            QTest::mouseClick(form.AddBtn, Qt::LeftButton);
            EXPECT_NE(form.EnvelopeAt(k.toRow, k.toColumn), nullptr) << k.name << ": Add fills the cell";
            EXPECT_TRUE(form.ADSRFrame->FrameEnabled()) << k.name;
        });
        Group->DeleteTMEvent(e);
    }
    TGroupEvent* e = Event(0, 960);
    Edit(e, [&](TEventEditor& form) {
        Click(form, 2, 2);
        for (auto [row, column] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{0, 0}}) {
            Click(form, row, column);
            EXPECT_EQ(std::make_pair(form.Grid->currentRow(), form.Grid->currentColumn()), std::make_pair(2, 2))
                << row << "," << column;
            EXPECT_EQ(form.Grid->item(row, column)->foreground().color(), QColor(Qt::black)) << "titles read black";
        }
    });
    Group->DeleteTMEvent(e);
}

// The frame's level rows in the editor, at its opening size and shrunk as
// far as it goes: each level bar at 100 lies clear of its value label, its
// Range box and their arrows, inside its box, so its thumb is in sight.
TEST_F(EnvelopeEditor, TheLevelBarsLieClearOfTheirRangeBoxes)
{
    FakeTarget& first = AddTarget(GroupNode, "Track 1");
    TGroupEvent* e = Event(0, 960);
    TEnvProps& envelope = Envelope(*e, first, Volume);
    envelope.Start1 = envelope.Start2 = envelope.Start3 = envelope.EndStart = 100;
    Edit(e, [&](TEventEditor& form) {
        Click(form, 1, 1);
        TFrame1& f = *form.ADSRFrame;
        const struct Row {
            const char* name;
            QGroupBox* box;
            QLabel* label;
            QSlider* bar;
            QLineEdit* edit;
            QSpinBox* upDown;
        } rows[] = {
            {"Segment 1", f.GroupBox2, f.Segment1Label, f.Segment1Bar, f.Segment1Width, f.Seg1UD},
            {"Segment 2", f.GroupBox3, f.Segment2Label, f.Segment2Bar, f.Segment2Width, f.Seg2UD},
            {"Segment 3", f.GroupBox4, f.Segment3Label, f.Segment3Bar, f.Segment3Width, f.Seg3UD},
            {"End", f.GroupBox5, f.EndLabel, f.EndBar, f.EndWidth, f.EndUD},
        };
        for (const char* size : {"as it opens", "shrunk"}) {
            if (size == std::string("shrunk")) {
                form.resize(1, 1);
                QCoreApplication::processEvents();
            }
            for (const Row& r : rows) {
                SCOPED_TRACE(std::string(r.name) + ", " + size);
                EXPECT_EQ(r.bar->value(), 100);
                const QRect bar = r.bar->geometry();
                for (QWidget* other : {static_cast<QWidget*>(r.label), static_cast<QWidget*>(r.edit),
                                       static_cast<QWidget*>(r.upDown)}) {
                    EXPECT_FALSE(bar.intersects(other->geometry())) << other->metaObject()->className();
                    EXPECT_TRUE(r.box->contentsRect().contains(other->geometry()));
                }
                EXPECT_TRUE(r.box->contentsRect().contains(bar));
                EXPECT_TRUE(f.rect().contains(r.box->geometry()));
            }
            EXPECT_GE(f.width(), f.minimumSizeHint().width()) << size;
        }
    });
}

// Escape ends the dialog without a close event: it keeps a typed name as
// "OK" and the close box do.
TEST_F(EnvelopeEditor, EveryWayOfClosingKeepsATypedName)
{
    TGroupEvent* e = Event(0, 960);
    struct Case {
        const char* name;
        std::function<void(TEventEditor&)> close;
    };
    const Case cases[] = {
        {"OK", [](TEventEditor& f) { QTest::mouseClick(f.BitBtn1, Qt::LeftButton); }},
        {"Escape", [](TEventEditor& f) { QTest::keyClick(f.Name, Qt::Key_Escape); }},
        {"close box", [](TEventEditor& f) { f.windowHandle()->close(); }},
    };
    for (const Case& c : cases) {
        Dialogs.Script = [&](QDialog* dialog) {
            auto* form = dynamic_cast<TEventEditor*>(dialog);
            ASSERT_TRUE(form);
            dialog->show();
            form->Name->setFocus();
            form->Name->selectAll();
            QTest::keyClicks(form->Name, QString::fromLatin1(c.name));
            c.close(*form);
            EXPECT_FALSE(dialog->isVisible()) << c.name;
        };
        Group->EditTMEvent(e);
        Dialogs.Script = nullptr;
        EXPECT_EQ(e->Name, QString::fromLatin1(c.name));
    }
}

TEST_F(EnvelopeEditor, ThePopupSwitchesTheRangeAndAboutNamesTheGroup)
{
    AddTarget(GroupNode, "Track 1");
    TGroupEvent* e = Event(0, 960);
    Edit(e, [&](TEventEditor& form) {
        DoubleClick(form, 1, 1);
        ASSERT_TRUE(form.GetCurrentEntry());
        // The right button's menu request, as the window system sends it.
        const QPoint at = CellAt(form, 1, 1);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, form.Grid->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(form.Grid->viewport(), &request);
        ASSERT_TRUE(form.Popup->isVisible());
        EXPECT_TRUE(form.SetRangeItem->isChecked());
        QTest::keyClick(form.Popup, Qt::Key_Down);
        QTest::keyClick(form.Popup, Qt::Key_Down);
        QTest::keyClick(form.Popup, Qt::Key_Return);
        EXPECT_EQ(form.GetCurrentEntry()->RangeMode, 1);
        QAction* about = form.findChild<QAction*>(QStringLiteral("AboutItem"));
        ASSERT_TRUE(about);
        about->trigger();
    });
    EXPECT_EQ(e->Entries.begin()->second->RangeMode, 1);
    EXPECT_TRUE(Dialogs.Messages.contains(QStringLiteral("Envelope Group v3.0"))) << Dialogs.Messages.join('|').toStdString();
}

}  // namespace
