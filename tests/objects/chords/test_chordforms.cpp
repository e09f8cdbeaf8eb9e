// The chord event editor "Progression Chord", driven offscreen with mouse
// clicks through the track's NewTMEvent and EditTMEvent; the modal run is
// replaced by a script that clicks the form's controls.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "chordworld.h"
#include "progchordfrm.h"

using namespace chordtest;
using kvchords::kChordFlags;
using kvchords::kChordTypeID;
using kvchords::TProgChordForm;

namespace {

// Script hands W.Sink a function that runs in place of the modal loop of the "Progression Chord"
// form. NewTMEvent and EditTMEvent therefore return as soon as the script has clicked through the
// form.
class ChordForm : public ::testing::Test {
protected:
    World W;
    ChordProbe Track{kChordTypeID, kChordFlags};

    // Runs the steps on the shown form, then clicks "Ok" (or "Cancel").
    void Script(std::function<void(TProgChordForm&)> steps, bool confirm = true)
    {
        W.Sink.Script = FormScript<TProgChordForm>("Progression Chord", std::move(steps), confirm);
    }
    // QTest sends a real press and release, so the button's own click handling runs as it would
    // for a user.
    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
};

// With no steps the form is confirmed as shown: the first chord (ID 1, "maj") on root C, no alt
// bass (-1) and no scale (-1). The duration of 0 passed in becomes 960, while the time 480 is
// kept.
TEST_F(ChordForm, ANewEventConfirmedAtOnceIsTheFirstChordOnC)
{
    Script(nullptr);
    const auto* e = static_cast<const TCEChordEvent*>(Track.NewTMEvent(480, 0));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Name(), QStringLiteral("Cmaj"));
    EXPECT_EQ(std::make_tuple(e->Time, e->Duration, e->ChordID, e->ChordRoot, e->AltBass, e->ScaleID),
              std::make_tuple(480, 960, 1, int16_t(0), int16_t(-1), -1));
    EXPECT_EQ(Track.EventCount(), 1);
    // The pointer returned is the event stored in the track, not a copy.
    EXPECT_EQ(Track.At(0), e);
}

// The fake database holds three chords and two scales. An ItemIndex of -1 means nothing is chosen,
// which is where alt bass and scale root start.
TEST_F(ChordForm, ControlsCarryTheirCaptionsAndHints)
{
    Script([](TProgChordForm& f) {
        EXPECT_EQ(f.ChordRoot->title(), QStringLiteral("Chord Root"));
        EXPECT_EQ(f.AltBass->title(), QStringLiteral("Alt Bass"));
        EXPECT_EQ(f.ScaleRoot->title(), QStringLiteral("Scale Root"));
        EXPECT_EQ(f.ChordRoot->ItemText(1), QStringLiteral("C#"));
        EXPECT_EQ(f.ChordRoot->ItemIndex(), 0);
        EXPECT_EQ(f.AltBass->ItemIndex(), -1);
        EXPECT_EQ(f.ScaleRoot->ItemIndex(), -1);
        EXPECT_EQ(f.ClearAltBass->text(), QStringLiteral("Reset"));
        EXPECT_EQ(f.ClearAltBass->toolTip(), QStringLiteral("Remove Alt Bass"));
        EXPECT_EQ(f.ClearScale->text(), QStringLiteral("Clear"));
        EXPECT_EQ(f.ClearScale->toolTip(), QStringLiteral("Remove Scale"));
        EXPECT_EQ(f.OkayButton->text(), QStringLiteral("Ok"));
        EXPECT_EQ(f.CancelButton->text(), QStringLiteral("Cancel"));
        EXPECT_EQ(f.Flat_Sharp->text(), QStringLiteral("Flats"));
        EXPECT_EQ(f.ChordList->count(), 3);
        EXPECT_EQ(f.ScaleList->count(), 2);
    });
    EXPECT_TRUE(Track.NewTMEvent(0, 960));
}

// After the Flat_Sharp click the button offers "Sharps", so root 3 reads Eb and bass 7 reads G.
// Each note name is padded to three characters, so chord item 2 (ID 9) gives "Eb " + "7" + "/" +
// "G  ".
TEST_F(ChordForm, FlatsRootAndBassNameTheEventWithThreeCharacterNames)
{
    Script([](TProgChordForm& f) {
        Click(f.Flat_Sharp);
        EXPECT_EQ(f.Flat_Sharp->text(), QStringLiteral("Sharps"));
        Click(f.ChordRoot->Button(3));
        Click(f.AltBass->Button(7));
        ClickItem(f.ChordList, 2);
    });
    const auto* e = static_cast<const TCEChordEvent*>(Track.NewTMEvent(0, 960));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Name(), QStringLiteral("Eb 7/G  "));
    EXPECT_EQ(std::make_tuple(e->ChordRoot, e->AltBass, e->ChordID), std::make_tuple(int16_t(3), int16_t(7), 9));
}

// When an event is reopened, the form picks flats if its name holds a 'b' and sharps otherwise,
// and the second root button reads "Db " or "C#" to match. Each event here has chord ID 2 on root
// 10.
TEST_F(ChordForm, ReopeningPicksFlatsOrSharpsByTheName)
{
    struct Case {
        const char* name;
        const char* eventName;
        const char* button;
        const char* second;
    };
    const Case cases[] = {
        {"a b picks flats", "Bbmaj", "Sharps", "Db "},
        {"a # keeps sharps", "C# m", "Flats", "C#"},
        {"neither keeps sharps", "Cmaj", "Flats", "C#"},
    };
    for (const Case& c : cases) {
        Track.ClearEvents();
        TCEChordEvent* e = Track.Add(Fields(0, 960, 2, 10), QString::fromLatin1(c.eventName));
        QString button, second;
        // The -2 differs from the -1 that means no choice, so a script that never ran fails the
        // checks.
        int root = -2;
        int chord = -2;
        Script([&](TProgChordForm& f) {
            button = f.Flat_Sharp->text();
            second = f.ChordRoot->ItemText(1);
            root = f.ChordRoot->ItemIndex();
            chord = f.ChordList->SelectedID();
        }, false);
        Track.EditTMEvent(e);
        EXPECT_EQ(button, QString::fromLatin1(c.button)) << c.name;
        EXPECT_EQ(second, QString::fromLatin1(c.second)) << c.name;
        EXPECT_EQ(root, 10) << c.name;
        EXPECT_EQ(chord, 2) << c.name;
        // Cancelled: the event is back, unchanged.
        ASSERT_EQ(Track.EventCount(), 1) << c.name;
        EXPECT_EQ(Track.At(0)->Name(), QString::fromLatin1(c.eventName)) << c.name;
    }
}

// The event has scale 13 on root 2. Clear empties both scale controls, yet after Ok only ScaleID
// becomes -1 and ScaleRoot keeps 2.
TEST_F(ChordForm, ClearThenOkStoresNoScaleAndKeepsTheScaleRoot)
{
    TCEChordEvent* e = Track.Add(Fields(0, 960, 1, 0, 13, 2), QStringLiteral("Cmaj"));
    Script([](TProgChordForm& f) {
        EXPECT_EQ(f.ScaleRoot->ItemIndex(), 2);
        EXPECT_EQ(f.ScaleList->SelectedID(), 13);
        Click(f.ClearScale);
        EXPECT_EQ(f.ScaleRoot->ItemIndex(), -1);
        EXPECT_EQ(f.ScaleList->ItemIndex(), -1);
    });
    Track.EditTMEvent(e);
    ASSERT_EQ(Track.EventCount(), 1);
    EXPECT_EQ(Track.At(0)->ScaleID, -1);
    EXPECT_EQ(Track.At(0)->ScaleRoot, 2);
}

// Root 5 brings the first scale with it, and scale item 1 brings root C. Scale item 1 is ID 13, so
// the event stores scale 13 on root 0. The scale leaves the name as "Cmaj".
TEST_F(ChordForm, ScaleRootAndScaleListChooseEachOther)
{
    Script([](TProgChordForm& f) {
        Click(f.ScaleRoot->Button(5));
        EXPECT_EQ(f.ScaleList->ItemIndex(), 0);  // the first scale comes with a root
        Click(f.ClearScale);
        ClickItem(f.ScaleList, 1);
        EXPECT_EQ(f.ScaleRoot->ItemIndex(), 0);  // and C with a scale
        Click(f.AltBass->Button(4));
        Click(f.ClearAltBass);
        EXPECT_EQ(f.AltBass->ItemIndex(), -1);
    });
    const auto* e = static_cast<const TCEChordEvent*>(Track.NewTMEvent(0, 960));
    ASSERT_TRUE(e);
    EXPECT_EQ(std::make_tuple(e->ScaleID, e->ScaleRoot, e->AltBass), std::make_tuple(13, int16_t(0), int16_t(-1)));
    EXPECT_EQ(e->Name(), QStringLiteral("Cmaj"));
}

// The script clicks no button: the double-click on chord item 1 alone must close the form as
// accepted, naming the event "Cm".
TEST_F(ChordForm, ADoubleClickOnAChordConfirms)
{
    W.Sink.Script = [](QDialog* dialog) {
        auto* f = static_cast<TProgChordForm*>(dialog);
        ShowForm(f);
        ClickItem(f->ChordList, 1);
        const QRect r = f->ChordList->visualItemRect(f->ChordList->item(1));
        QTest::mouseDClick(f->ChordList->viewport(), Qt::LeftButton, {}, r.center());
    };
    const auto* e = static_cast<const TCEChordEvent*>(Track.NewTMEvent(0, 960));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->Name(), QStringLiteral("Cm"));
}

// Cancel gives nullptr. Once the chord list is empty, NewTMEvent returns nullptr without opening
// the form, so the sink still holds one dialog.
TEST_F(ChordForm, CancelOrAnEmptyChordListMakesNoEvent)
{
    Script(nullptr, false);
    EXPECT_EQ(Track.NewTMEvent(0, 960), nullptr);
    EXPECT_EQ(W.Sink.Dialogs.size(), 1);

    W.Database.Chords.clear();
    EXPECT_EQ(Track.NewTMEvent(0, 960), nullptr);
    EXPECT_EQ(W.Sink.Dialogs.size(), 1);  // not shown
    EXPECT_EQ(Track.EventCount(), 0);
}

// The view keeps the address of the event it edits, so the edit is written
// into the event's own record; only a name too long for it needs a new one.
TEST_F(ChordForm, EditingWritesIntoTheEventItself)
{
    Track.Add(Fields(0, 960, 1, 0), QStringLiteral("Cmaj"));
    TCEChordEvent* second = Track.Add(Fields(960, 960, 1, 7), QStringLiteral("Gmaj"));
    Script([](TProgChordForm& f) {
        // Root 9 is A and chord item 1 is ID 2, named "m". The edit gives "Am" at the same
        // address.
        Click(f.ChordRoot->Button(9));
        ClickItem(f.ChordList, 1);
    });
    Track.EditTMEvent(second);
    ASSERT_EQ(Track.EventCount(), 2);
    EXPECT_EQ(Track.At(1), second);
    EXPECT_EQ(second->Name(), QStringLiteral("Am"));
    EXPECT_EQ(std::make_tuple(second->Time, second->ChordRoot, second->ChordID), std::make_tuple(960, int16_t(9), 2));

    // "A" plus 200 characters no longer fits the record, so the track holds a new one. The checks
    // therefore read At(1) rather than second, and find the time 960 kept.
    const QString longName(200, QLatin1Char('z'));
    W.Database.Chords[0].Name = longName;
    Script([](TProgChordForm& f) { ClickItem(f.ChordList, 0); });
    Track.EditTMEvent(second);
    ASSERT_EQ(Track.EventCount(), 2);
    EXPECT_EQ(Track.At(1)->Name(), QStringLiteral("A") + longName);
    EXPECT_EQ(Track.At(1)->Time, 960);
}

// An event that is not in the track's list opens no form and is not taken. The test still owns it
// and frees it.
TEST_F(ChordForm, EditingAnEventOfAnotherListChangesNothing)
{
    Track.Add(Fields(0, 960), QStringLiteral("Cmaj"));
    TCEChordEvent* stranger = kvNewChordEvent(Fields(0, 960), QStringLiteral("x"));
    Track.EditTMEvent(stranger);
    EXPECT_TRUE(W.Sink.Dialogs.isEmpty());
    EXPECT_EQ(Track.EventCount(), 1);
    kvFreeEvent(stranger);
}

}  // namespace
