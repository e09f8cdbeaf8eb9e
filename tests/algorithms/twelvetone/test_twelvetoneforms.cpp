// The twelve-tone group's tone-row editor and section dialog, driven with
// mouse events: the commands that change the row, the column drag, the
// up-down on a focused element, and the dialog writing its fields back.
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <set>

#include "algoprmsform.h"
#include "editorform.h"
#include "qtenvironment.h"
#include "scriptedsink.h"
#include "twelvetoneworld.h"

using namespace kvtwelvetone;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_twelvetoneforms", true));

class TwelveToneForms : public TwelveToneWorld {
protected:
    void SetUp() override
    {
        TwelveToneWorld::SetUp();
        // kvSetMessageSink hands back the sink it replaces. That sink is kept so TearDown can put
        // it back, so nothing is left pointing at this fixture's Sink once the test ends.
        Before = kvSetMessageSink(&Sink);
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the old sink is restored first, then the
        // base world is torn down.
        kvSetMessageSink(Before);
        TwelveToneWorld::TearDown();
    }

    // Open asks the group to show its editor and returns the first visible TAlgoParmsForm among
    // the top-level widgets, or null if there is none. It waits for the window to be exposed,
    // because the clicks placed by Cell need a laid-out grid.
    TAlgoParmsForm* Open()
    {
        Group->ShowEditor();
        // When there are no top-level widgets at all, the search is skipped and null is returned
        // at once.
        auto* form = QApplication::topLevelWidgets().isEmpty() ? nullptr : FindForm();
        if (form)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        return form;
    }
    static TAlgoParmsForm* FindForm()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* form = qobject_cast<TAlgoParmsForm*>(w); form && form->isVisible())
                return form;
        return nullptr;
    }
    // Cell returns the centre of a cell's visual rectangle in viewport coordinates, which is where
    // the mouse events sent to Grid->viewport() land.
    static QPoint Cell(TAlgoParmsForm* form, int row, int column)
    {
        return form->Grid->visualRect(form->Grid->model()->index(row, column)).center();
    }
    // Names reads grid row 1, one text per column. The tests compare these texts with padded note
    // names such as "C  ". Row 0 is the row the drag test presses on.
    static QStringList Names(TAlgoParmsForm* form)
    {
        QStringList names;
        for (int c = 0; c < form->Grid->columnCount(); ++c)
            names << form->Grid->item(1, c)->text();
        return names;
    }
    // ClickMenu compares only the top-level menu-bar actions and needs their text to match
    // exactly. If nothing matches, it records a failure but does not stop the test, so the
    // following checks still run.
    static void ClickMenu(TAlgoParmsForm* form, const char* name)
    {
        QMenuBar* bar = form->menuBar();
        for (QAction* action : bar->actions())
            if (action->text() == QLatin1String(name)) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(action).center());
                return;
            }
        ADD_FAILURE() << "no menu item " << name;
    }

    // Sink records messages in Messages, and its Script runs against dialogs it is asked to show.
    // The section-dialog tests put their scripts here.
    ScriptedSink Sink;
    KVMessageSink* Before = nullptr;
};

TEST_F(TwelveToneForms, GenerateGivesTwelveDifferentNamesAndAboutNamesTheComposer)
{
    // The row starts as three equal elements. Finding twelve distinct names afterwards therefore
    // shows that Generate replaced the row rather than keeping it.
    SetRow({0, 0, 0});
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Korvane 12-Tone Composer"));
    EXPECT_EQ(Names(form), (QStringList{"C  ", "C  ", "C  "}));
    ClickMenu(form, "Generate");
    const QStringList names = Names(form);
    EXPECT_EQ(names.size(), 12);
    // The set of the twelve texts has twelve members only if no name appears twice.
    EXPECT_EQ(std::set<QString>(names.begin(), names.end()).size(), 12u);
    EXPECT_TRUE(form->Grid->selectedItems().isEmpty());
    ClickMenu(form, "About");
    // About is checked through the message sink, which captures the text instead of letting a box
    // appear.
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("Korvane 12-Tone Composer v5.0")});
    // One editor per group: showing it again raises the same window.
    Group->ShowEditor();
    EXPECT_EQ(FindForm(), form);
    // After BitBtn1 is clicked, qWait(0) runs the queued events, and sending the posted
    // DeferredDelete events deletes any widget that was scheduled for deletion. Only then is
    // FindForm expected to find nothing.
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    QTest::qWait(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FindForm(), nullptr);
}

TEST_F(TwelveToneForms, DraggingAColumnOntoAnotherSwapsTheTwoElements)
{
    // On the chromatic row 0..11, pressing column 2 and releasing on column 5 trades the values 2
    // and 5. Column 2 then names pitch class 5, F, and column 5 names pitch class 2, D.
    SetRow(Chromatic());
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    QTest::mousePress(form->Grid->viewport(), Qt::LeftButton, {}, Cell(form, 0, 2));
    QTest::mouseRelease(form->Grid->viewport(), Qt::LeftButton, {}, Cell(form, 0, 5));
    EXPECT_EQ(Group->GetToneRow(), (std::vector<int>{0, 1, 5, 3, 4, 2, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(Names(form)[2], QStringLiteral("F  "));
    EXPECT_EQ(Names(form)[5], QStringLiteral("D  "));
    // A press on an element's cell moves nothing.
    QTest::mousePress(form->Grid->viewport(), Qt::LeftButton, {}, Cell(form, 1, 0));
    QTest::mouseRelease(form->Grid->viewport(), Qt::LeftButton, {}, Cell(form, 1, 3));
    EXPECT_EQ(Group->GetToneRow()[0], 0);
}

TEST_F(TwelveToneForms, AddAndDeleteLengthenAndShortenTheRow)
{
    SetRow(Chromatic());
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    // Add appends one element. Its value is only checked to lie in 0..11.
    QTest::mouseClick(form->AddBtn, Qt::LeftButton);
    EXPECT_EQ(form->Grid->columnCount(), 13);
    ASSERT_EQ(Group->GetToneRow().size(), 13u);
    EXPECT_GE(Group->GetToneRow().back(), 0);
    EXPECT_LE(Group->GetToneRow().back(), 11);
    // Fifteen clicks on thirteen elements include two Deletes on an empty row. These must leave
    // the row and the grid empty without failing.
    for (int i = 0; i < 15; ++i)
        QTest::mouseClick(form->DelBtn, Qt::LeftButton);
    EXPECT_TRUE(Group->GetToneRow().empty());
    EXPECT_EQ(form->Grid->columnCount(), 0);
}

TEST_F(TwelveToneForms, TheUpDownChangesTheFocusedElementAndForeignElementsShowTheirNumber)
{
    // 99 lies outside 0..11, so its cell shows the number itself rather than a note name.
    SetRow({0, 4, 99});
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    EXPECT_EQ(Names(form)[2], QStringLiteral("99"));
    EXPECT_FALSE(form->UpDown->isVisible());
    QTest::mouseClick(form->Grid->viewport(), Qt::LeftButton, {}, Cell(form, 1, 1));
    ASSERT_TRUE(form->UpDown->isVisible());
    // Clicking column 1 of row 1 shows the up-down holding that element's value, 4.
    EXPECT_EQ(form->UpDown->value(), 4);
    // Inside the cell at its right edge, its top one pixel below the cell's:
    // it covers neither the next cell nor the cell's own note name.
    const QRect cell = form->Grid->visualRect(form->Grid->model()->index(1, 1));
    const QRect next = form->Grid->visualRect(form->Grid->model()->index(1, 2));
    const QRect upDown(form->UpDown->mapTo(form->Grid->viewport(), QPoint(0, 0)), form->UpDown->size());
    EXPECT_EQ(upDown.right(), cell.right());
    EXPECT_EQ(upDown.top(), cell.top() + 1);
    EXPECT_LE(upDown.bottom(), cell.bottom());
    EXPECT_FALSE(upDown.intersects(next));
    // The note name's area is estimated as the trimmed text's size in the grid font, starting 2
    // pixels in from the cell's top-left corner.
    const QFontMetrics metrics(form->Grid->font());
    const QRect name(cell.topLeft() + QPoint(2, 2), metrics.size(0, Names(form)[1].trimmed()));
    EXPECT_FALSE(upDown.intersects(name)) << "the note name stays readable";
    const QLineEdit* number = form->UpDown->findChild<QLineEdit*>();
    ASSERT_TRUE(number);
    // The spin box's line edit is narrower than a single '0', so no digit can be read in it.
    EXPECT_LT(number->width(), QFontMetrics(number->font()).horizontalAdvance(QLatin1Char('0')))
        << "arrows only, no number";
    form->UpDown->setFocus();
    // Up raises the focused element from 4 to 5, so the row and its name change to F together.
    QTest::keyClick(form->UpDown, Qt::Key_Up);
    EXPECT_EQ(Group->GetToneRow(), (std::vector<int>{0, 5, 99}));
    EXPECT_EQ(Names(form)[1], QStringLiteral("F  "));
}

// Leaving the grid hides the up-down: Tab moves on to the next control.
// Its own arrows keep it, since they change the focused element.
TEST_F(TwelveToneForms, LeavingTheGridHidesTheUpDown)
{
    SetRow(Chromatic());
    TAlgoParmsForm* form = Open();
    ASSERT_TRUE(form);
    // Activating the window and waiting for it is needed because the hasFocus checks below depend
    // on an active window.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    QTest::mouseClick(form->Grid->viewport(), Qt::LeftButton, {}, Cell(form, 1, 3));
    ASSERT_TRUE(form->UpDown->isVisible());
    ASSERT_TRUE(form->Grid->hasFocus());
    // This point, 5 pixels in from the right and 4 down from the top, is taken as the up arrow.
    // One click there raises element 3 from 3 to 4.
    const QPoint up(form->UpDown->width() - 5, 4);
    QTest::mouseClick(form->UpDown, Qt::LeftButton, {}, up);
    EXPECT_EQ(Group->GetToneRow()[3], 4);
    EXPECT_TRUE(form->UpDown->isVisible());
    EXPECT_TRUE(form->Grid->hasFocus());
    QTest::keyClick(form->Grid, Qt::Key_Tab);
    EXPECT_FALSE(form->Grid->hasFocus());
    EXPECT_FALSE(form->UpDown->isVisible());
    // Back in the grid, the focused cell brings it back.
    QTest::mouseClick(form->Grid->viewport(), Qt::LeftButton, {}, Cell(form, 1, 5));
    EXPECT_TRUE(form->UpDown->isVisible());
}

TEST_F(TwelveToneForms, TheSectionDialogWritesEveryFieldBackWhenItCloses)
{
    struct Case {
        const char* name;
        std::function<void(TSerialForm*)> script;
        // These are the section's expected fields after NewTMEvent returns. Across the cases, the
        // value shown in the spin box named Invert ends up in MirrorAxis: Up turns 60 into 61,
        // while the Invert field stays 0.
        int16_t transpose, mirror, axis, retrograde, invert;
    };
    const Case cases[] = {
        {"closed unchanged: the section keeps its axis", [](TSerialForm* f) { QTest::mouseClick(f->CloseBtn, Qt::LeftButton); },
         0, 0, 64, 0, 0},
        {"mirroring switched on: the axis shown, 60",
         [](TSerialForm* f) {
             QTest::mouseClick(f->MirrorBtn, Qt::LeftButton);
             QTest::mouseClick(f->CloseBtn, Qt::LeftButton);
         },
         0, 1, 60, 0, 0},
        {"toggles and arrows",
         [](TSerialForm* f) {
             QTest::mouseClick(f->MirrorBtn, Qt::LeftButton);
             EXPECT_EQ(f->MirrorBtn->text(), QStringLiteral("Off"));
             QTest::mouseClick(f->RetroBtn, Qt::LeftButton);
             f->Transpose->setFocus();
             QTest::keyClick(f->Transpose, Qt::Key_Down);
             f->Invert->setFocus();
             QTest::keyClick(f->Invert, Qt::Key_Up);
             QTest::keyClicks(f->Transpose, QStringLiteral("7"));  // typing is off
             QTest::mouseClick(f->CloseBtn, Qt::LeftButton);
         },
         -1, 1, 61, 1, 0},
        {"closed by the close box", [](TSerialForm* f) {
             // InvertBtn switches Invert to 1. Closing with close() instead of CloseBtn must still
             // write that value back.
             QTest::mouseClick(f->InvertBtn, Qt::LeftButton);
             f->close();
         },
         0, 0, 64, 0, 1},
    };
    for (const Case& c : cases) {
        // The script runs when NewTMEvent shows the dialog through the sink. Capturing c by
        // reference works because NewTMEvent returns within the same loop pass. ASSERT_TRUE inside
        // the lambda ends only the lambda.
        Sink.Script = [&c](QDialog* d) {
            auto* f = qobject_cast<TSerialForm*>(d);
            ASSERT_TRUE(f);
            EXPECT_EQ(f->windowTitle(), QStringLiteral("Tone Row Event"));
            c.script(f);
        };
        // NewTMEvent creates a section at time 0 with duration 960, runs the dialog, and returns
        // the section. The checks then read the fields the dialog wrote back.
        auto* section = static_cast<TSerialSection*>(Group->NewTMEvent(0, 960));
        ASSERT_TRUE(section) << c.name;
        EXPECT_EQ(section->Name, QStringLiteral("Serial Section")) << c.name;
        EXPECT_EQ(section->Color, 0xFFB871) << c.name;
        EXPECT_EQ(section->Transpose, c.transpose) << c.name;
        EXPECT_EQ(section->Mirror, c.mirror) << c.name;
        EXPECT_EQ(section->MirrorAxis, c.axis) << c.name;
        EXPECT_EQ(section->Retrograde, c.retrograde) << c.name;
        EXPECT_EQ(section->Invert, c.invert) << c.name;
        // Each case's section is deleted so the next case starts without it.
        Group->DeleteTMEvent(section);
    }
}

TEST_F(TwelveToneForms, ReopeningASectionKeepsItsFieldsAndItsMirrorAxisWhenMirroring)
{
    TSerialSection& s = AddSection(0, 960);
    s.Name = QStringLiteral("Row A");
    s.Color = 0x0000FF;
    s.Mirror = 1;
    s.MirrorAxis = 70;
    s.Invert = 1;
    Sink.Script = [](QDialog* d) {
        auto* f = qobject_cast<TSerialForm*>(d);
        ASSERT_TRUE(f);
        // Because Mirror is 1, the button opens checked, and the spin box named Invert opens on
        // the stored axis of 70.
        EXPECT_TRUE(f->MirrorBtn->isChecked());
        EXPECT_EQ(f->MirrorBtn->text(), QStringLiteral("Off"));
        EXPECT_EQ(f->RetroBtn->text(), QStringLiteral("On"));
        EXPECT_EQ(f->Invert->value(), 70);
        f->Name->setFocus();
        // keyClicks appends to the existing name, giving "Row A changed". Colour and the other
        // fields set in code must come through unchanged.
        QTest::keyClicks(f->Name, QStringLiteral(" changed"));
        QTest::mouseClick(f->CloseBtn, Qt::LeftButton);
    };
    Group->EditTMEvent(&s);
    EXPECT_EQ(s.Name, QStringLiteral("Row A changed"));
    EXPECT_EQ(s.Color, 0x0000FF);
    EXPECT_EQ(s.MirrorAxis, 70);
    EXPECT_EQ(s.Invert, 1);
    EXPECT_EQ(s.Mirror, 1);
}

}  // namespace
