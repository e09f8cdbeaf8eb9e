// "Thematic Sequence", driven offscreen with mouse clicks and keys through
// the object's NewTMEvent and EditTMEvent: the modal run is replaced by a
// script that shows the form, works its controls and ends it.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "blockbytes.h"
#include "kvalgoform.h"
#include "notetrackworld.h"
#include "qtenvironment.h"
#include "scriptedsink.h"
#include "themeform.h"
#include "themeparms.h"
#include "typedtext.h"

using namespace kvthemes;
using namespace kvblock;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_themeform"));

// Shows the dialog and waits until it is the active window, so that key clicks sent later reach
// its focused control; if activation never comes, the expectation fails but the script goes on.
void ShowForm(QDialog* dialog)
{
    dialog->show();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
}

// Opens the menu bar's menu with a click and clicks its item at `index`.
void ClickMenuItem(QMenuBar* bar, QMenu* menu, int index)
{
    // Clicking the centre of the menu's entry in the bar opens the menu the way a user would,
    // through the bar's own handling.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    // The menu opens asynchronously, so this polls up to 50 times at 10 ms, about half a second,
    // before the assertion gives up.
    for (int i = 0; i < 50 && !menu->isVisible(); ++i)
        QTest::qWait(10);
    ASSERT_TRUE(menu->isVisible());
    // QList::value returns null for an index outside the action list, so a bad index becomes an
    // assertion failure instead of a crash.
    QAction* item = menu->actions().value(index);
    ASSERT_TRUE(item);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
}

// Clicking into the edit and pressing Ctrl+A selects the whole name, so the typed text replaces it
// instead of being added to it.
void Type(kvplugin::TNameCombo* combo, const char* text)
{
    QTest::mouseClick(combo->lineEdit(), Qt::LeftButton);
    QTest::keyClick(combo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(combo, QString::fromLatin1(text));
}

// Themes A and B; events A [0, 960) over two tracks, B [960, 1920).
QByteArray twoThemes(int16_t mirror = 0, int16_t invert = 0)
{
    // Only the first event takes `mirror` and `invert`. It also has transpose 3, a mask of {1, 0}
    // (Track 1 alone) and theme index 0. The second event has all zeros, a mask of {1, 1} and
    // theme index 1.
    return i32(501) + i32(1) + i32(0) + i32(0) + i32(0) + i32(2) + i32(0x9F9FFF) + text("A") + i32(0x00FF00) +
           text("B") + i32(2) + i32(0) + i32(960) + i16(3) + i16(mirror) + i16(invert) + i16(0) + i32(2) + i16(1) +
           i16(0) + i32(0) + i32(960) + i32(960) + i16(0) + i16(0) + i16(0) + i16(0) + i32(2) + i16(1) + i16(1) +
           i32(1);
}

// Fixture for the form tests: a note-track world with the theme object placed in it and two
// tracks, so each event's mask lines up with the two bits written by twoThemes.
class ThemeForm : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        // The sink is installed in SetUp, before any test opens a form, so the dialogs and
        // messages from EditTMEvent reach Scripted and its Script.
        kvSetMessageSink(&Scripted);
        Algo = std::make_unique<TThemeParms>(&Factory, kThemeTypeID, kThemeFlags);
        Place(*Algo);
        AddTrack("Track 1");
        AddTrack("Track 2");
    }
    // The steps run on the shown form; then "Ok" is clicked unless the
    // steps ended the form.
    void Script(std::function<void(TThemeForm&)> steps)
    {
        // Captures `steps` by value because the lambda runs later, inside EditTMEvent, after
        // Script has returned.
        Scripted.Script = [steps](QDialog* dialog) {
            // If the sink hands over a dialog of any other type, the cast yields null and the
            // assertion leaves the script.
            auto* form = dynamic_cast<TThemeForm*>(dialog);
            ASSERT_TRUE(form);
            ShowForm(form);
            if (steps)
                steps(*form);
            if (form->isVisible())
                QTest::mouseClick(form->CloseBtn, Qt::LeftButton);
        };
    }
    // Looks up the event covering `time` with looping off (false); a null result stays null
    // through the static_cast.
    const TThemeGroup* At(int time) { return static_cast<const TThemeGroup*>(Algo->FindTMEvent(time, false)); }

    ScriptedSink Scripted;
    std::unique_ptr<TThemeParms> Algo;
};

}  // namespace

TEST_F(ThemeForm, TheFormShowsTheEditedEvent)
{
    load(*Algo, twoThemes(64, 1));
    Script([](TThemeForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Thematic Sequence"));
        EXPECT_EQ(f.size(), QSize(283, 312));
        EXPECT_EQ(f.ThemeCombo->currentText(), QStringLiteral("A"));
        // Index 0 is theme A, the theme of the event at 0 in twoThemes.
        EXPECT_EQ(f.CurrentThemeIndex, 0);
        EXPECT_EQ(f.ColorPanel->GetColor(), 0x9F9FFF);
        EXPECT_EQ(f.Transpose->value(), 3);
        EXPECT_TRUE(f.InvertBtn->isChecked());
        // The button is checked because invert is 1, and its text reads "Off", the state a click
        // switches to, as the mirror test shows for MirrorBtn.
        EXPECT_EQ(f.InvertBtn->text(), QStringLiteral("Off"));
        EXPECT_TRUE(f.Mirror->isEnabled());
        // The spin box is enabled only because the event's mirror is nonzero (64); with 0 it is
        // disabled, as the next test shows.
        EXPECT_EQ(f.Mirror->value(), 64);
        EXPECT_EQ(f.MirrorBtn->text(), QStringLiteral("Off"));
        ASSERT_EQ(f.ThemeTracks->actions().size(), 2);
        EXPECT_EQ(f.ThemeTracks->actions()[0]->text(), QStringLiteral("Track 1"));
        // The checks mirror the event's mask {1, 0}.
        EXPECT_TRUE(f.ThemeTracks->actions()[0]->isChecked());
        EXPECT_FALSE(f.ThemeTracks->actions()[1]->isChecked());
        QStringList bar;
        for (QAction* a : f.findChild<QMenuBar*>()->actions())
            bar << a->text();
        EXPECT_EQ(bar, (QStringList{QStringLiteral("Tracks"), QStringLiteral("Help"), QStringLiteral("About")}));
    });
    Algo->EditTMEvent(At(0));
    // One dialog through the sink shows that EditTMEvent opened exactly one form and the script
    // ran once.
    EXPECT_EQ(Scripted.Dialogs.size(), 1);
}

TEST_F(ThemeForm, MirrorIsSixtyWhenPressedAndNoneWhenReleased)
{
    load(*Algo, twoThemes());
    const TThemeGroup* e = At(0);
    Script([e](TThemeForm& f) {
        EXPECT_FALSE(f.Mirror->isEnabled());
        // Pressing on an event whose mirror is 0 writes 60 into the event at once; the spin box
        // then edits the event directly, so one Up step gives 61 before the form closes.
        QTest::mouseClick(f.MirrorBtn, Qt::LeftButton);
        EXPECT_EQ(e->Mirror, 60);
        EXPECT_TRUE(f.Mirror->isEnabled());
        EXPECT_EQ(f.MirrorBtn->text(), QStringLiteral("Off"));
        QTest::keyClick(f.Mirror, Qt::Key_Up);
        EXPECT_EQ(e->Mirror, 61);
        // Releasing resets the event to 0, not to the last spin value, and disables the box again.
        QTest::mouseClick(f.MirrorBtn, Qt::LeftButton);
        EXPECT_EQ(e->Mirror, 0);
        EXPECT_FALSE(f.Mirror->isEnabled());
        EXPECT_EQ(f.MirrorBtn->text(), QStringLiteral("On"));
        QTest::mouseClick(f.InvertBtn, Qt::LeftButton);
        EXPECT_EQ(e->Invert, 1);
        // Transpose starts at 3 in twoThemes, so one Down step leaves 2 in the event.
        QTest::keyClick(f.Transpose, Qt::Key_Down);
        EXPECT_EQ(e->Transpose, 2);
    });
    Algo->EditTMEvent(e);
}

TEST_F(ThemeForm, ATracksItemTogglesTheEventsBit)
{
    load(*Algo, twoThemes());
    // Item 1 is Track 2, unchecked in the event's mask {1, 0}; clicking it checks it, and Ok keeps
    // both bits.
    Script([](TThemeForm& f) { ClickMenuItem(f.findChild<QMenuBar*>(), f.ThemeTracks, 1); });
    Algo->EditTMEvent(At(0));
    EXPECT_EQ(At(0)->TrackMask, (std::vector<bool>{true, true}));
}

TEST_F(ThemeForm, ATrackAddedSinceTheLastRebuildIsListedSelected)
{
    load(*Algo, twoThemes());
    // Track 3 is added after loading, so the event's mask still has only two bits; the form still
    // lists the third track, and checked.
    AddTrack("Track 3");
    Script([](TThemeForm& f) {
        ASSERT_EQ(f.ThemeTracks->actions().size(), 3);
        EXPECT_EQ(f.ThemeTracks->actions()[2]->text(), QStringLiteral("Track 3"));
        EXPECT_TRUE(f.ThemeTracks->actions()[2]->isChecked());
    });
    Algo->EditTMEvent(At(0));
}

TEST_F(ThemeForm, NewThemeIsAddedSelectedAndTakenByTheEvent)
{
    load(*Algo, twoThemes());
    Script([](TThemeForm& f) {
        // The new theme goes after A and B, so it lands at index 2; its colour is the same value
        // theme A has in twoThemes.
        QTest::mouseClick(f.NewTheme, Qt::LeftButton);
        EXPECT_EQ(f.ThemeCombo->currentText(), QStringLiteral("New Theme"));
        EXPECT_EQ(f.CurrentThemeIndex, 2);
        EXPECT_EQ(f.ColorPanel->GetColor(), 0x9F9FFF);
    });
    Algo->EditTMEvent(At(0));
    EXPECT_EQ(Algo->ThemeCount(), 3);
    // Ok gives the edited event whatever theme the combo shows, here the new one.
    EXPECT_EQ(At(0)->Theme->Name, QStringLiteral("New Theme"));
}

TEST_F(ThemeForm, AnObjectWithoutThemesGetsNewTheme)
{
    // The form is built directly, not through EditTMEvent, on an object with nothing loaded, so
    // there is no event behind it.
    TThemeForm form(Algo.get());
    EXPECT_EQ(form.ThemeCombo->currentText(), QStringLiteral("New Theme"));
    EXPECT_EQ(form.CurrentThemeIndex, 0);
    EXPECT_FALSE(form.Transpose->isEnabled()) << "no event is edited";
}

TEST_F(ThemeForm, TypingRenamesTheShownTheme)
{
    load(*Algo, twoThemes());
    Script([](TThemeForm& f) {
        // Down moves the combo from A (index 0) to B (index 1), so the typing below renames item 1
        // instead of adding an item.
        QTest::keyClick(f.ThemeCombo, Qt::Key_Down);  // B
        Type(f.ThemeCombo, "Chorus");
        EXPECT_EQ(f.ThemeCombo->itemText(1), QStringLiteral("Chorus"));
    });
    Algo->EditTMEvent(At(0));
    QString name;
    int32_t colour = 0;
    // Reads theme 1 back from the object itself, showing that the rename reached the object and
    // not only the combo.
    Algo->GetTheme(1, name, colour);
    EXPECT_EQ(name, QStringLiteral("Chorus"));
    EXPECT_EQ(At(0)->Theme->Name, QStringLiteral("Chorus")) << "closing gives the event the shown theme";
}

// A name the file cannot store brings its note under the name box: the form,
// of fixed size, grows by the note's room so that every box below keeps its
// height and shows its value; with the name mended, it is its own size again.
TEST_F(ThemeForm, TheNoteOfAnUnstorableNameCrushesNoControl)
{
    load(*Algo, twoThemes(64, 1));
    Script([](TThemeForm& f) {
        // Kept so the end of the script can check that the form returns to exactly this size.
        const QSize own = f.size();
        QTest::mouseClick(f.ThemeCombo->lineEdit(), Qt::LeftButton);
        QTest::keyClick(f.ThemeCombo->lineEdit(), Qt::Key_End);
        // Appends non-Latin characters after "A", which is what brings up the note.
        kvTypeText(f.ThemeCombo->lineEdit(), QStringLiteral(u" \u2192 \u266B \u0416\u0434\u0451\u043C"));
        // Flushes posted layout requests so that the form's grown height and its children's
        // geometry are final before they are measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        auto* note = f.findChild<QLabel*>(QStringLiteral("kvUnstorableNote"));
        ASSERT_TRUE(note && note->isVisible());
        EXPECT_GE(note->height(), 2 * note->fontMetrics().lineSpacing()) << "the note takes two lines";
        // Only the height grows to make room for the note; the width stays as it was.
        EXPECT_EQ(f.width(), own.width());
        for (QWidget* control : std::initializer_list<QWidget*>{f.Transpose, f.InvertBtn, f.Mirror, f.MirrorBtn,
                                                                f.CloseBtn}) {
            SCOPED_TRACE(control->objectName().toStdString());
            // For each control: its height is at least its size hint, it lies wholly inside the
            // form, and it does not overlap the note.
            EXPECT_GE(control->height(), control->sizeHint().height());
            const QRect at(control->mapTo(&f, QPoint(0, 0)), control->size());
            EXPECT_TRUE(f.rect().contains(at));
            EXPECT_FALSE(QRect(note->mapTo(&f, QPoint(0, 0)), note->size()).intersects(at));
        }
        // The values loaded by twoThemes(64, 1) are still readable in the boxes.
        EXPECT_EQ(f.Transpose->text(), QStringLiteral("3"));
        EXPECT_EQ(f.Mirror->text(), QStringLiteral("64"));

        // Ctrl+A followed by "Verse" replaces the whole name with one that can be stored, so the
        // note hides and the form shrinks back.
        QTest::keyClick(f.ThemeCombo->lineEdit(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(f.ThemeCombo->lineEdit(), QStringLiteral("Verse"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_FALSE(note->isVisible());
        EXPECT_EQ(f.size(), own);
    });
    Algo->EditTMEvent(At(0));
}

TEST_F(ThemeForm, DeletingAThemeMovesItsEventsToTheFirstAndNeverDeletesTheLast)
{
    load(*Algo, twoThemes());
    Script([](TThemeForm& f) {
        // Deletes A, the shown theme; B moves up to index 0 and becomes the shown theme.
        QTest::mouseClick(f.DeleteTheme, Qt::LeftButton);  // A, the shown one
        EXPECT_EQ(f.ThemeCombo->count(), 1);
        EXPECT_EQ(f.ThemeCombo->currentText(), QStringLiteral("B"));
        EXPECT_EQ(f.CurrentThemeIndex, 0);
        // With one theme left, the second click leaves the list unchanged.
        QTest::mouseClick(f.DeleteTheme, Qt::LeftButton);  // the last one stays
        EXPECT_EQ(f.ThemeCombo->count(), 1);
    });
    const TThemeGroup* edited = At(0);
    Algo->EditTMEvent(edited);
    EXPECT_EQ(Algo->ThemeCount(), 1);
    // The edited event had theme A and now holds B; the event at 960 had B already.
    EXPECT_EQ(edited->Theme->Name, QStringLiteral("B"));
    EXPECT_EQ(At(960)->Theme->Name, QStringLiteral("B"));
}

TEST_F(ThemeForm, AboutShowsTheVersion)
{
    load(*Algo, twoThemes());
    Script([](TThemeForm& f) {
        QMenuBar* bar = f.findChild<QMenuBar*>();
        // The About item is found by its object name and clicked where it sits in the bar itself,
        // since it is a bar entry and not a menu item.
        QAction* about = f.findChild<QAction*>(QStringLiteral("AboutItem"));
        ASSERT_TRUE(about);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(about).center());
    });
    Algo->EditTMEvent(At(0));
    // The version text arrives at the sink as a message, not as a dialog.
    EXPECT_TRUE(Scripted.Messages.contains(QStringLiteral("Themes v5.00")));
}
