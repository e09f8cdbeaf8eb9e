// The canon's section form driven by clicks and keys: the lead list, the
// delay texts and their parsing, the quantise menu, the mirror and invert
// switches, the two ranges writing section and records, and the name stored
// on close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "canonworld.h"
#include "kvdurationbutton.h"
#include "runtime/forms/rangemouse.h"
#include "themesform.h"

using namespace kvcanon;

namespace {

// Fixture that opens the section form on the world's canon and reaches its widgets by object name;
// the form lives in Form until the test ends.
class ThemeForm : public CanonWorld {
protected:
    // A second call replaces Form, so the earlier form is destroyed once the new one has been
    // built.
    TThemeForm& Open(TThemeEvent& section)
    {
        Form = std::make_unique<TThemeForm>(*Canon, section);
        Form->resize(520, 420);
        Form->show();
        return *Form;
    }
    // Answers null when no child of the open form has that name.
    template <class T>
    T* Find(const char* name) const { return Form->findChild<T*>(QLatin1String(name)); }
    QStringList Listed() const
    {
        QStringList names;
        auto* list = Find<QListWidget>("TracksList");
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    // Types a time into an edit as a user does: a click at its left end,
    // the digits, Enter.
    void Type(const char* edit, const char* digits)
    {
        auto* field = Find<QLineEdit>(edit);
        // A click at x = 1 puts the cursor before the first digit, so the typed digits fill the
        // text from its left end.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(1, field->height() / 2));
        QTest::keyClicks(field, QLatin1String(digits));
        QTest::keyClick(field, Qt::Key_Return);
    }

    std::unique_ptr<TThemeForm> Form;
};

}  // namespace

TEST(DelayText, BlanksAreZerosAndBeatsAndTicksAreCut)
{
    const kvplugin::TKVMeter meter;  // 4/4 at 240
    struct Case {
        const char* text;
        int ticks;
    };
    // A measure is 960 ticks and beats count from 0: "1:02:120" is 960 + 2 × 240 + 120 = 1560. A
    // beat above four is cut to 4 and ticks above 240 to 240, so "00000:09:999" gives 4 × 240 +
    // 240 = 1200. A blank or a letter counts as zero, and an empty text is 0.
    const Case cases[] = {
        {"    1:02:120", 1560}, {"00000:09:999", 1200}, {"00001:00:000", 960},
        {"  x  :00:000", 0},    {"", 0},                {"    0:00:  5", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDelayText(QLatin1String(c.text), meter), c.ticks) << c.text;
    // 1200 is one 960-tick measure and one 240-tick beat; with three beats of 120 a measure is 360
    // ticks, so 1200 is three measures and one beat.
    EXPECT_EQ(kvplugin::MeasureTimeText(1200, meter), QStringLiteral("    1:01:000"));
    EXPECT_EQ(kvplugin::MeasureTimeText(1200, kvplugin::TKVMeter{3, 120}), QStringLiteral("    3:01:000"));
}

// Only tracks placed before the canon are offered as leads: "Inner" sits inside the canon's node
// and is left out, and so is "After", which follows it.
TEST_F(ThemeForm, TheLeadListStopsAtTheFirstTrackInsideTheCanon)
{
    Track("One");
    CanonTrack& two = Track("Two");
    PlaceCanon();
    Track("Inner", &AlgoNode);
    Track("After");
    TThemeEvent& s = Section(0, 960);
    s.Lead = &two;
    Open(s);
    EXPECT_EQ(Listed(), (QStringList{"One", "Two"}));
    EXPECT_EQ(Find<QListWidget>("TracksList")->currentRow(), 1);

    auto* list = Find<QListWidget>("TracksList");
    // A click on row 0 makes "One" the lead at once, before the form is closed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(s.Lead, Tracks[0].get());

    // A lead not listed becomes the first listed track by opening the form.
    s.Lead = Tracks[3].get();
    // Tracks[3] is "After", which is not listed, so showing the form again swaps it for the track
    // in row 0.
    Form->FormShow();
    EXPECT_EQ(s.Lead, Tracks[0].get());
}

// With no track before the canon there is no first row to fall back to, so the unlisted lead stays
// as it was.
TEST_F(ThemeForm, ACanonBeforeEveryTrackListsNoneAndKeepsTheLead)
{
    PlaceCanon();
    CanonTrack& inner = Track("Inner", &AlgoNode);
    TThemeEvent& s = Section(0, 960);
    s.Lead = &inner;
    Open(s);
    EXPECT_TRUE(Listed().isEmpty());
    EXPECT_EQ(s.Lead, &inner);
}

TEST_F(ThemeForm, TypedDelaysAreStoredAndShownAgain)
{
    PlaceCanon();
    // The section starts at 7680, so the up-downs, capped at that start, can hold the delays typed
    // here.
    TThemeEvent& s = Section(7680, 960);
    Open(s);
    EXPECT_EQ(Find<QLineEdit>("txtStart")->displayText(), QStringLiteral("    0:00:000"));
    // The digits read "00001:02:120", so 960 + 480 + 120 = 1560 ticks, which the delay up-down
    // shows too.
    Type("txtStart", "0000102120");
    EXPECT_EQ(s.Delay, 1560);
    EXPECT_EQ(Find<QSpinBox>("UDDelay")->value(), 1560);
    EXPECT_FALSE(Find<QLineEdit>("txtStart")->hasFocus());
    // Each key stores the text as it then stands: a beat of 9 is cut to 4.
    Type("txtRange", "0000009");
    EXPECT_EQ(s.DelayRange, 960);
    // 960 ticks is exactly one measure, so the cut range reads 1:00:000.
    EXPECT_EQ(Find<QLineEdit>("txtRange")->displayText(), QStringLiteral("    1:00:000"));

    // Letters and deletions are swallowed.
    auto* field = Find<QLineEdit>("txtStart");
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_End);
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Backspace, Qt::Key_Delete})
        QTest::keyClick(field, key);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(s.Delay, 1560);

    // Up adds one step of 60 ticks, and the text follows the up-down: 1620 = 960 + 2 × 240 + 180.
    QTest::keyClick(Find<QSpinBox>("UDDelay"), Qt::Key_Up);
    EXPECT_EQ(s.Delay, 1620);
    EXPECT_EQ(Find<QLineEdit>("txtStart")->displayText(), QStringLiteral("    1:02:180"));
}

// The delay shows zeros in its blanks while its text has the focus, and the
// blank-padded time text every other field shows once the focus has left it
// (by Tab, by a click elsewhere, by Enter).
TEST_F(ThemeForm, TheDelayIsBlankPaddedOnceTheFocusHasLeftIt)
{
    PlaceCanon();
    TThemeEvent& s = Section(7680, 960);
    s.Delay = 960;
    s.DelayRange = 480;
    Open(s);
    // Qt moves keyboard focus only inside the active window, so without this the focus checks
    // would not see the clicks and keys.
    QApplication::setActiveWindow(Form.get());
    auto* field = Find<QLineEdit>("txtStart");
    auto* list = Find<QListWidget>("TracksList");
    EXPECT_EQ(field->displayText(), QStringLiteral("    1:00:000"));
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"Tab", [&] { QTest::keyClick(field, Qt::Key_Tab); }},
        {"a click on the lead list", [&] { QTest::mouseClick(list->viewport(), Qt::LeftButton); }},
        {"Enter", [&] { QTest::keyClick(field, Qt::Key_Return); }},
    };
    // Each way out starts with a click that gives the text the focus; the delay of 960 then reads
    // 00001:00:000, with zeros in place of blanks.
    for (const Case& c : cases) {
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(1, field->height() / 2));
        ASSERT_TRUE(field->hasFocus()) << c.name;
        EXPECT_EQ(field->displayText(), QStringLiteral("00001:00:000")) << c.name;
        c.leave();
        EXPECT_FALSE(field->hasFocus()) << c.name;
        EXPECT_EQ(field->displayText(), QStringLiteral("    1:00:000")) << c.name;
        // None of the three ways stores anything new, Enter included, because the text still reads
        // 960.
        EXPECT_EQ(s.Delay, 960) << c.name;
    }
    // The range of 480 ticks is two 240-tick beats.
    EXPECT_EQ(Find<QLineEdit>("txtRange")->displayText(), QStringLiteral("    0:02:000"));
}

TEST_F(ThemeForm, TheUpDownsReachAtMostTheSectionsStart)
{
    PlaceCanon();
    struct Case {
        int start;
        int maximum;
    };
    // Both maximums equal the section's start, capped at 32767: a start of 70000 gives 32767, and
    // a start of 0 allows no delay at all.
    for (const Case& c : {Case{0, 0}, Case{1920, 1920}, Case{70000, 32767}}) {
        TThemeEvent& s = Section(c.start, 960);
        Open(s);
        EXPECT_EQ(Find<QSpinBox>("UDDelay")->maximum(), c.maximum) << c.start;
        EXPECT_EQ(Find<QSpinBox>("UDRange")->maximum(), c.maximum) << c.start;
    }
}

TEST_F(ThemeForm, TheQuantiseMenuSetsTheStepOfBothUpDowns)
{
    PlaceCanon();
    TThemeEvent& s = Section(0, 960);
    s.DelayQuantum = 100;
    Open(s);
    auto* button = Find<kvplugin::TDurationButton>("BaseDuration");
    // A stored quantum of 100 shows picture 7; the eighth note, the menu's eleventh action, stores
    // 120, sets it as the step of both up-downs and moves the picture to the action's index, 10.
    EXPECT_EQ(button->ImageIndex(), 7);
    QAction* eighth = button->Menu()->actions()[10];
    // The caption is checked first, so a reordered menu fails here and does not trigger some other
    // duration.
    ASSERT_EQ(eighth->text(), QStringLiteral("Eighth Note (120)"));
    eighth->trigger();
    EXPECT_EQ(s.DelayQuantum, 120);
    EXPECT_EQ(Find<QSpinBox>("UDDelay")->singleStep(), 120);
    EXPECT_EQ(Find<QSpinBox>("UDRange")->singleStep(), 120);
    EXPECT_EQ(button->ImageIndex(), 10);
}

TEST_F(ThemeForm, MirrorAndInvertSwitchWithCaptionsNamingTheAction)
{
    PlaceCanon();
    TThemeEvent& s = Section(0, 960);
    Open(s);
    auto* mirror = Find<QPushButton>("MirrorBtn");
    auto* axis = Find<QSpinBox>("UDMirror");
    // Each caption names what the next click will do: "On" while the effect is off, "Off" while it
    // is on, and the axis up-down is disabled while mirroring is off.
    EXPECT_EQ(mirror->text(), QStringLiteral("On"));
    EXPECT_FALSE(axis->isEnabled());
    QTest::mouseClick(mirror, Qt::LeftButton);
    // Switching on stores the up-down's value, 64, as the axis.
    EXPECT_EQ(s.MirrorAxis, 64);
    EXPECT_EQ(mirror->text(), QStringLiteral("Off"));
    QTest::keyClick(axis, Qt::Key_Up);
    EXPECT_EQ(s.MirrorAxis, 65);
    EXPECT_EQ(Find<QLineEdit>("Mirror")->text(), QStringLiteral("65"));
    QTest::mouseClick(mirror, Qt::LeftButton);
    // Switching off stores 0, but the up-down keeps 65, so switching on again restores 65.
    EXPECT_EQ(s.MirrorAxis, 0);
    EXPECT_EQ(axis->value(), 65);
    QTest::mouseClick(mirror, Qt::LeftButton);
    EXPECT_EQ(s.MirrorAxis, 65);

    auto* invert = Find<QPushButton>("InvertBtn");
    QTest::mouseClick(invert, Qt::LeftButton);
    EXPECT_EQ(s.Invert, 1);
    EXPECT_EQ(invert->text(), QStringLiteral("Off"));
    QTest::mouseClick(invert, Qt::LeftButton);
    EXPECT_EQ(s.Invert, 0);
    EXPECT_EQ(invert->text(), QStringLiteral("On"));
}

TEST_F(ThemeForm, TheRangesWriteTheSectionAndTheRecordsAlike)
{
    PlaceCanon();
    TThemeEvent& s = Section(0, 960);
    Open(s);
    // The ranges are on the second page, which is made current so that they are shown and receive
    // the mouse.
    Find<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* accuracy = Find<TDataRange>("DataRange3");
    EXPECT_EQ(accuracy->Max, 100);
    dragRange(accuracy, 40, 80);
    EXPECT_EQ(s.AccuracyLow, 40);
    EXPECT_EQ(s.AccuracyHigh, 80);
    const TVariablePropertiesEx& a = Canon->Record(cvAccuracy);
    // One drag writes low and high into the section and into the canon's accuracy record, whose
    // set, default and current values all become 40 and 80.
    EXPECT_EQ(std::vector<int>({a.SetHigh, a.DefaultHigh, a.High, a.SetLow, a.DefaultLow, a.Low}),
              std::vector<int>({80, 80, 80, 40, 40, 40}));
    auto* transpose = Find<TDataRange>("DataRange1");
    EXPECT_EQ(transpose->Min, -18);
    // A click on the start of the transpose range, whose lowest value is -18, stores 5 in the
    // section and as the record's set and default start.
    clickStart(transpose, 5);
    EXPECT_EQ(s.TransposeStart, 5);
    EXPECT_EQ(Canon->Record(cvTranspose).SetStart, 5);
    EXPECT_EQ(Canon->Record(cvTranspose).DefaultStart, 5);
}

TEST_F(ThemeForm, TheNameIsStoredWhenTheFormCloses)
{
    PlaceCanon();
    TThemeEvent& s = Section(0, 960);
    Open(s);
    auto* name = Find<QLineEdit>("EventName");
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Round"));
    // Typing alone leaves the section with its earlier name; only the close button stores the
    // text, and it also hides the form.
    EXPECT_EQ(s.Name, QStringLiteral("Imitate 1"));
    QTest::mouseClick(Find<QPushButton>("CloseBtn"), Qt::LeftButton);
    EXPECT_EQ(s.Name, QStringLiteral("Round"));
    EXPECT_FALSE(Form->isVisible());
}
