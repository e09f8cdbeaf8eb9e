// The fixed voicing editor "Fixed Voicings", opened by EditTMEvent and
// driven with real clicks and keys over fake tracks, a fake chord database
// and a fake input/output controller.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "algoparms.h"
#include "algoprmsform.h"
#include "fakedbconnect.h"
#include "fakeiocontroller.h"
#include "keyboardgrid.h"
#include "kvalgoform.h"
#include "notetrackworld.h"
#include "outputquestion.h"

using namespace kvvoicing;

namespace {

// Two chord types: "maj" (id 5) 0 4 7, "empty" (id 9) without tones.
class ChordDB : public FakeDBConnect {
public:
    void FillChordList(QListWidget* list) override
    {
        for (auto [name, id] : {std::pair<const char*, int>{"maj", 5}, {"empty", 9}}) {
            auto* item = new QListWidgetItem(QLatin1String(name), list);
            item->setData(Qt::UserRole, id);
        }
    }
    void GetChordPitches(int id, int16_t, TPitchList& pitches) override
    {
        pitches.clear();
        if (id == 5)
            pitches = {0, 4, 7};
    }
};

class VoicingForm : public NoteTrackWorld {
protected:
    void SetUp() override
    {
        NoteTrackWorld::SetUp();
        Factory.DBConnection = &DB;
        Factory.AudioController = &IO;
        Algo = std::make_unique<TAlgoParms>(&Factory, kFxVc, kVoicingFlags);
        Place(*Algo);
    }
    void TearDown() override
    {
        Algo.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        NoteTrackWorld::TearDown();
    }
    // Tracks with these "Pitch" start values, a voicing with these pitches
    // and its editor, shown and activated.
    TAlgoParmsForm* Open(std::vector<int> starts, std::vector<int16_t> pitches, int chordID = -1, int root = 0)
    {
        for (size_t i = 0; i < starts.size(); ++i)
            AddTrack(QByteArray("T").append(char('1' + i)).constData(), starts[i]);
        Algo->RebuildTracks();
        Voicing = new TVoicing;
        Voicing->Duration = 960;
        Voicing->Pitches = std::move(pitches);
        Voicing->ChordID = chordID;
        Voicing->Root = int16_t(root);
        LoadOne();
        Algo->EditTMEvent(Algo->SectionAt(0));
        Voicing = Algo->SectionAt(0);
        auto* form = qobject_cast<TAlgoParmsForm*>(Voicing->EditorForm.data());
        if (form) {
            QApplication::setActiveWindow(form);
            QApplication::processEvents();
        }
        return form;
    }
    // Puts the prepared voicing into the object through a block.
    void LoadOne()
    {
        QByteArray b = kvblock::i32(500) + kvblock::i32(1) + kvblock::i32(0) + kvblock::i32(0) + kvblock::i32(1) +
                       kvblock::i32(0) + kvblock::i32(960) + kvblock::i32(Voicing->ChordID) + kvblock::i32(0) +
                       kvblock::i32(0) + kvblock::i16(Voicing->Root) + kvblock::i16(0) + kvblock::text("Chord") +
                       kvblock::i32(int32_t(Voicing->Pitches.size()));
        for (int16_t p : Voicing->Pitches)
            b += kvblock::i16(p);
        b += kvblock::i32(0x80FF00);
        delete Voicing;
        kvblock::load(*Algo, b);
    }
    std::vector<int> Pitches() const
    {
        std::vector<int> out;
        for (int16_t p : Voicing->Pitches)
            out.push_back(p);
        return out;
    }
    // The editor at a size that shows the keys, line `row` of its track list
    // clicked.
    TAlgoParmsForm* OpenSelecting(std::vector<int> starts, std::vector<int16_t> pitches, int row)
    {
        TAlgoParmsForm* form = Open(std::move(starts), std::move(pitches));
        if (form) {
            form->resize(900, 331);
            QApplication::processEvents();
            QTest::mouseClick(form->TracksList->viewport(), Qt::LeftButton, {},
                              form->TracksList->visualItemRect(form->TracksList->item(row)).center());
        }
        return form;
    }
    static void ClickKey(TAlgoParmsForm* form, int pitch)
    {
        QTest::mouseClick(form->Grid->viewport(), Qt::LeftButton, {}, form->Grid->CellRect(pitch, 1).center());
    }
    static void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
    // Clicks line `row`'s check box.
    static void ClickCheck(TAlgoParmsForm* form, int row)
    {
        QListWidget* list = form->TracksList;
        QListWidgetItem* item = list->item(row);
        list->setCurrentItem(item);
        QTest::keyClick(list->viewport(), Qt::Key_Space);
    }
    void SelectRoot(TAlgoParmsForm* form, int root)
    {
        form->RootCombo->setFocus();
        while (form->RootCombo->currentIndex() < root)
            QTest::keyClick(form->RootCombo, Qt::Key_Down);
        while (form->RootCombo->currentIndex() > root)
            QTest::keyClick(form->RootCombo, Qt::Key_Up);
    }
    QStringList Sent() const
    {
        QStringList out;
        for (const MidiEvent& e : IO.Sent)
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(e.Time == 0xFFFFFFFFu ? QStringLiteral("now") : QString::number(e.Time))
                       .arg(e.Status, 0, 16)
                       .arg(e.Data1)
                       .arg(e.Data2);
        return out;
    }

    // A new object under the parent, without tracks, for the next case.
    void Restart()
    {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto fresh = std::make_unique<TAlgoParms>(&Factory, kFxVc, kVoicingFlags);
        StartTracks(*fresh, {});
        Algo = std::move(fresh);
    }

    ChordDB DB;
    FakeIOController IO;
    std::unique_ptr<TAlgoParms> Algo;
    TVoicing* Voicing = nullptr;
};

TEST_F(VoicingForm, ShowsTheVoicingAndScrollsToColumn48AtFirst)
{
    TAlgoParmsForm* form = Open({60, 60}, {60, 0});
    ASSERT_TRUE(form);
    EXPECT_EQ(form->size(), QSize(478, 331));
    EXPECT_EQ(form->minimumSize(), QSize(478, 242));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Chord"));
    EXPECT_EQ(form->VoiceName->text(), QStringLiteral("Chord"));
    EXPECT_EQ(form->ColorPanel->GetColor(), 0x80FF00);
    EXPECT_TRUE(form->PreviewBtn->isEnabled());
    EXPECT_EQ(form->Grid->LeftColumn(), 48);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("48 : C  4"));
    EXPECT_EQ(form->TracksList->item(0)->text(), QStringLiteral(" C  5    T1                             "));
    EXPECT_EQ(form->TracksList->item(1)->text(), QStringLiteral("  --     T2                             "));
    EXPECT_EQ(form->TracksList->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(form->TracksList->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->Grid->Marks(), std::vector<int>{60});
    EXPECT_EQ(PitchLabel(0), QStringLiteral("0 : C  0"));
    EXPECT_EQ(PitchLabel(61), QStringLiteral("61 : C# 5"));
    QStringList roots;
    for (int i = 0; i < form->RootCombo->count(); ++i)
        roots << form->RootCombo->itemText(i);
    EXPECT_EQ(roots, (QStringList{"C", "C#/Db", "D", "D#/Eb", "E", "F", "F#/Gb", "G", "G#/Ab", "A", "A#/Bb", "B"}));
    EXPECT_EQ(form->ChordCombo->count(), 2);
    EXPECT_EQ(form->ChordCombo->currentText(), QStringLiteral("maj"));
    EXPECT_EQ(form->GetChordPitches(), (std::vector<int16_t>{0, 4, 7}));
    // Scrolling back shows the new left column; a later activation keeps it.
    form->Grid->SetLeftColumn(12);
    EXPECT_EQ(form->Label1->text(), QStringLiteral("12 : C  1"));
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(form);
    QApplication::processEvents();
    EXPECT_EQ(form->Grid->LeftColumn(), 12);
}

TEST_F(VoicingForm, CheckingASilentTrackGivesIt64AndUncheckingSilencesIt)
{
    TAlgoParmsForm* form = Open({60, 60}, {60, 0});
    ASSERT_TRUE(form);
    ClickCheck(form, 1);
    EXPECT_EQ(Pitches(), (std::vector<int>{60, 64}));
    EXPECT_EQ(form->GetCurrentPitch(), 64);
    EXPECT_EQ(form->Grid->Marks(), (std::vector<int>{60, 64}));
    EXPECT_TRUE(form->TracksList->item(1)->text().startsWith(QStringLiteral(" E  5 ")));
    ClickCheck(form, 0);
    EXPECT_EQ(Pitches(), (std::vector<int>{0, 64}));
    EXPECT_EQ(form->GetCurrentPitch(), -1);
    EXPECT_TRUE(form->TracksList->item(0)->text().startsWith(QStringLiteral("  --  ")));
}

TEST_F(VoicingForm, AClickOnTheGridGivesTheSelectedCheckedTrackThatPitch)
{
    TAlgoParmsForm* form = OpenSelecting({60, 60}, {60, 62}, 1);
    ASSERT_TRUE(form);
    ClickKey(form, 67);
    EXPECT_EQ(Pitches(), (std::vector<int>{60, 67}));
    EXPECT_EQ(form->GetCurrentPitch(), 67);
    EXPECT_EQ(Sent(), (QStringList{"now 90 67 120", "now 80 67 120"}));
    QTest::mouseMove(form->Grid->viewport(), form->Grid->CellRect(70, 0).center());
    EXPECT_EQ(form->Label2->text(), QStringLiteral("70 : A# 5"));
}

TEST_F(VoicingForm, ChordsAreAppliedDownUpAndRandomly)
{
    struct Case {
        const char* name;
        QPushButton* TAlgoParmsForm::*button;
        std::vector<int> starts;
        std::vector<int16_t> pitches;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"down", &TAlgoParmsForm::ChordDown, {60, 48, 72}, {1, 1, 1}, {62, 54, 81}},
        {"up", &TAlgoParmsForm::ChordUp, {60, 48, 72}, {1, 1, 1}, {69, 54, 74}},
        {"a fourth track takes the first tone again", &TAlgoParmsForm::ChordDown, {60, 60, 60, 60}, {1, 1, 1, 1},
         {62, 66, 69, 62}},
        {"silent tracks use up no tone", &TAlgoParmsForm::ChordDown, {60, 60, 60}, {1, 0, 1}, {62, 0, 66}},
        {"above 127 comes down by octaves", &TAlgoParmsForm::ChordDown, {126, 60, 120}, {1, 1, 1}, {122, 66, 117}},
    };
    for (const Case& c : cases) {
        TAlgoParmsForm* form = Open(c.starts, c.pitches);
        ASSERT_TRUE(form) << c.name;
        SelectRoot(form, 2);
        Click(form->*c.button);
        EXPECT_EQ(Pitches(), c.expected) << c.name;
        EXPECT_EQ(Voicing->ChordID, 5) << c.name;
        EXPECT_EQ(Voicing->Root, 2) << c.name;
        Algo.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Tracks.clear();
        Nodes.clear();
        Parent.Children.clear();
        Algo = std::make_unique<TAlgoParms>(&Factory, kFxVc, kVoicingFlags);
        Place(*Algo);
    }
    TAlgoParmsForm* form = Open({60, 60, 60}, {1, 1, 1});
    ASSERT_TRUE(form);
    Click(form->ChordRandom);
    std::vector<int> got = Pitches();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int>{60, 64, 67}));
}

TEST_F(VoicingForm, AChordWithoutTonesChangesNoSoundingTrack)
{
    TAlgoParmsForm* form = Open({60, 60}, {60, 0}, 5, 4);
    ASSERT_TRUE(form);
    form->ChordCombo->setFocus();
    QTest::keyClick(form->ChordCombo, Qt::Key_Down);
    ASSERT_EQ(form->ChordCombo->currentText(), QStringLiteral("empty"));
    SelectRoot(form, 7);
    Click(form->ChordUp);
    EXPECT_EQ(Pitches(), (std::vector<int>{60, 0}));
    EXPECT_EQ(Voicing->ChordID, 5);
    EXPECT_EQ(Voicing->Root, 4);
    ClickCheck(form, 0);  // now nothing sounds
    Click(form->ChordDown);
    EXPECT_EQ(Pitches(), (std::vector<int>{0, 0}));
    EXPECT_EQ(Voicing->ChordID, 9);
    EXPECT_EQ(Voicing->Root, 7);
}

TEST_F(VoicingForm, TheStoredChordIsSelectedByItsId)
{
    TAlgoParmsForm* form = Open({60}, {60}, 9, 5);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->ChordCombo->currentText(), QStringLiteral("empty"));
    EXPECT_EQ(form->RootCombo->currentIndex(), 5);
    EXPECT_EQ(form->GetChordID(), 9);
}

TEST_F(VoicingForm, OctaveButtonsKeepTheirLimitsAndAllSwitchesEveryTrackOn)
{
    TAlgoParmsForm* form = Open({60, 60, 60, 60}, {108, 12, 13, 0});
    ASSERT_TRUE(form);
    Click(form->UpBtn);
    EXPECT_EQ(Pitches(), (std::vector<int>{108, 24, 25, 0}));
    Click(form->DownBtn);
    Click(form->DownBtn);
    EXPECT_EQ(Pitches(), (std::vector<int>{84, 12, 1, 0}));
    Click(form->SelectAll);
    EXPECT_EQ(Pitches(), (std::vector<int>{84, 12, 1, 64}));
    EXPECT_EQ(form->TracksList->item(3)->checkState(), Qt::Checked);
    EXPECT_EQ(form->GetCurrentPitch(), 64);
}

TEST_F(VoicingForm, APreviewSilencesThePitchesItSoundedEvenWhenTheClickChangesThem)
{
    TAlgoParmsForm* form = Open({60, 60, 60}, {60, 0, 67});
    ASSERT_TRUE(form);
    Click(form->DownBtn);
    EXPECT_EQ(Sent(), (QStringList{"now 90 60 120", "now 90 67 120", "now 80 60 120", "now 80 67 120"}));
    EXPECT_EQ(Pitches(), (std::vector<int>{48, 0, 55}));
    IO.Sent.clear();
    QTest::mousePress(form->PreviewBtn, Qt::LeftButton);
    QTest::mouseRelease(form->PreviewBtn, Qt::LeftButton);
    EXPECT_EQ(Sent(), (QStringList{"now 90 48 120", "now 90 55 120", "now 80 48 120", "now 80 55 120"}));
}

TEST_F(VoicingForm, WithoutAnOutputAKeyAsksOnceAndEachPreviewPressAsksAndSoundsNothing)
{
    IO.OutputReady = false;
    TAlgoParmsForm* form = OpenSelecting({60, 60}, {60, 62}, 1);
    ASSERT_TRUE(form);
    for (int pitch : {64, 65, 67})
        ClickKey(form, pitch);
    EXPECT_EQ(Pitches(), (std::vector<int>{60, 67}));
    EXPECT_EQ(IO.Calls, QStringList{"CheckOutput"});
    // Each press of a preview button asks again; the octave moves all the same.
    Click(form->PreviewBtn);
    Click(form->UpBtn);
    EXPECT_EQ(Pitches(), (std::vector<int>{72, 79}));
    EXPECT_EQ(IO.Calls, (QStringList{"CheckOutput", "CheckOutput", "CheckOutput"}));
    EXPECT_TRUE(IO.Sent.empty());
    // An output opened meanwhile: the next press sounds, and so do keys again.
    IO.OutputReady = true;
    Click(form->PreviewBtn);
    EXPECT_EQ(Sent(), (QStringList{"now 90 72 120", "now 90 79 120", "now 80 72 120", "now 80 79 120"}));
}

// With no output chosen yet, each press of -12 and +12 asks for one (the
// message, then the devices window), and the user lets go of the mouse
// while the message is shown, or only after answering by the keyboard.
// Whatever the answer, the three voices (C6 E5 G4) shift by the octave
// once when the question has gone, the button is up, nothing sounds, and
// each shift marks the composition as a click does. With the port chosen,
// the next press sounds the voicing and its release silences it.
TEST_F(VoicingForm, AnOctavePressThatAsksForTheOutputStillShifts)
{
    using D = OutputQuestion::Devices;
    for (const OutputQuestion::Way& c : OutputQuestion::Ways()) {
        SCOPED_TRACE(c.name);
        OutputQuestion user;
        Factory.AudioController = user.IO();
        TAlgoParmsForm* form = Open({72, 64, 55}, {72, 64, 55});
        ASSERT_TRUE(form);
        // A click; when it asks, let go while asked or after the answer.
        const auto press = [&](QToolButton* button) {
            user.PressAt(form, button->mapTo(form, button->rect().center()), c.reply, c.letGoWhileAsked);
            user.LetGo();
        };
        const int marks = Parent.CountSignals(TAMOCodes::amoContentsChanged);
        press(form->DownBtn);
        EXPECT_EQ(Pitches(), (std::vector<int>{60, 52, 43})) << "-12";
        EXPECT_FALSE(form->DownBtn->isDown());
        const int marked = Parent.CountSignals(TAMOCodes::amoContentsChanged) - marks;
        EXPECT_GT(marked, 0) << "the shift marks the composition";
        EXPECT_EQ(user.Messages.size(), 1);
        if (c.reply.Window == D::ChoosePort) {
            ASSERT_TRUE(user.HasOutput());
            press(form->UpBtn);
            EXPECT_EQ(user.Messages.size(), 1) << "asked no more";
            EXPECT_EQ(user.Notes().size(), 6u) << "the voicing sounded while held and was silenced";
            EXPECT_EQ(user.Notes()[0].Data1, 60);
        } else {
            press(form->UpBtn);
            EXPECT_EQ(user.Messages.size(), 2) << "each press asks";
            EXPECT_TRUE(user.Notes().empty());
        }
        EXPECT_EQ(Pitches(), (std::vector<int>{72, 64, 55})) << "+12";
        EXPECT_FALSE(form->UpBtn->isDown());
        EXPECT_EQ(Parent.CountSignals(TAMOCodes::amoContentsChanged) - marks, 2 * marked);
        EXPECT_TRUE(user.StillSounding().empty());
        form->close();
        Restart();
    }
}

// With no output chosen yet, a key of the keyboard pressed with a track
// selected asks; the track takes the key's pitch whatever the answer. The
// preview button pressed the same way asks, sounds nothing and is up
// again; a release that still comes asks nothing more.
TEST_F(VoicingForm, AKeyThatAsksForTheOutputStillSetsThePitch)
{
    using A = OutputQuestion::Answer;
    for (const A answer : {A::Button, A::Escape}) {
        SCOPED_TRACE(answer == A::Button ? "Ok" : "Escape");
        OutputQuestion user;
        Factory.AudioController = user.IO();
        TAlgoParmsForm* form = OpenSelecting({72, 64, 55}, {72, 64, 55}, 1);
        ASSERT_TRUE(form);
        QWindow* window = form->windowHandle();
        user.Replies = {{answer, OutputQuestion::Devices::Cancel}, {answer, OutputQuestion::Devices::Cancel}};
        QPoint at = form->Grid->viewport()->mapTo(form, form->Grid->CellRect(67, 1).center());
        user.WhileAsked = [&] { QTest::mouseRelease(window, Qt::LeftButton, {}, at); };
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        EXPECT_EQ(user.Messages.size(), 1);
        EXPECT_EQ(Pitches(), (std::vector<int>{72, 67, 55}));
        EXPECT_EQ(form->GetCurrentPitch(), 67);

        at = form->PreviewBtn->mapTo(form, form->PreviewBtn->rect().center());
        user.WhileAsked = nullptr;
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        EXPECT_EQ(user.Messages.size(), 2);
        EXPECT_FALSE(form->PreviewBtn->isDown());
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        EXPECT_EQ(user.Messages.size(), 2);
        EXPECT_TRUE(user.Notes().empty());
        EXPECT_EQ(Pitches(), (std::vector<int>{72, 67, 55}));
        form->close();
        Restart();
    }
}

TEST_F(VoicingForm, WithoutAControllerNothingIsPreviewed)
{
    Factory.AudioController = nullptr;
    TAlgoParmsForm* form = Open({60}, {60});
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->PreviewBtn->isEnabled());
    Click(form->UpBtn);
    EXPECT_TRUE(IO.Sent.empty());
    EXPECT_EQ(Pitches(), std::vector<int>{72});
}

// The form is modeless: the name typed is the voicing's at once and marks
// the composition, so a Save with the form open writes it and closing the
// project asks; closing the form keeps it.
TEST_F(VoicingForm, TheNameIsTheVoicingsAsTypedAndAboutTellsTheVersion)
{
    TAlgoParmsForm* form = Open({60}, {60});
    ASSERT_TRUE(form);
    form->findChild<QAction*>(QStringLiteral("AboutItem"))->trigger();
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("Fixed Voicing Module v5.0")});
    Parent.Signals.clear();
    form->VoiceName->setFocus();
    form->VoiceName->selectAll();
    QTest::keyClicks(form->VoiceName, QStringLiteral("Pad"));
    EXPECT_EQ(Voicing->Name, QStringLiteral("Pad"));
    EXPECT_GT(Parent.CountSignals(TAMOCodes::amoContentsChanged), 0) << "marked while the form is open";
    Click(form->CloseBtn);
    EXPECT_EQ(Voicing->Name, QStringLiteral("Pad"));
    EXPECT_TRUE(Voicing->EditorForm.isNull());
}

}  // namespace

namespace {

// The open editor follows the tracks as the tree changes under it: the
// container sends the structure signal after a track is added, removed or
// moved, and a rename marks the composition changed, which every object
// hears. Each pitch stays with its track, a line that now stands for
// another track is ticked by that track's pitch, and the selection stays
// with its track.
TEST_F(VoicingForm, TheTrackListFollowsTracksAddedRemovedMovedAndRenamedWhileOpen)
{
    TAlgoParmsForm* form = OpenSelecting({60, 60}, {60, 0}, 0);
    ASSERT_TRUE(form);
    auto lines = [form] {
        QStringList out;
        for (int i = 0; i < form->TracksList->count(); ++i) {
            QListWidgetItem* item = form->TracksList->item(i);
            out << item->text().simplified() + (item->checkState() == Qt::Checked ? QStringLiteral(" [x]") : QString());
        }
        return out;
    };
    EXPECT_EQ(lines(), (QStringList{"C 5 T1 [x]", "-- T2"}));

    // A track added at the end.
    AddTrack("Added");
    Algo->Signal(TAMOCodes::amoStructureChanged, 0);
    EXPECT_EQ(lines(), (QStringList{"C 5 T1 [x]", "-- T2", "-- Added"}));

    // T1 moved behind T2: its pitch goes with it, and so does the
    // selection.
    std::swap(Parent.Children[1], Parent.Children[2]);
    Algo->Signal(TAMOCodes::amoStructureChanged, 0);
    EXPECT_EQ(lines(), (QStringList{"-- T2", "C 5 T1 [x]", "-- Added"}));
    EXPECT_EQ(form->TracksList->currentRow(), 1);

    // T2 removed: the selected T1 moves up with the list.
    Parent.Children.erase(Parent.Children.begin() + 1);
    Algo->Signal(TAMOCodes::amoStructureChanged, 0);
    EXPECT_EQ(lines(), (QStringList{"C 5 T1 [x]", "-- Added"}));
    EXPECT_EQ(form->TracksList->currentRow(), 0);

    // A rename, to a name beyond Latin-1, shown as it is.
    Nodes.back()->Name = QStringLiteral("Basse “ü”");
    Algo->Signal(TAMOCodes::amoContentsChanged, 0);
    EXPECT_EQ(lines(), (QStringList{"C 5 T1 [x]", QStringLiteral("-- Basse “ü”")}));

    // A click on the grid now gives the selected track, T1, its pitch.
    ClickKey(form, 67);
    EXPECT_EQ(Pitches(), (std::vector<int>{67, 0}));
}

// Its edits come after the view's command that opened it, so the form marks
// the composition changed itself; opening it marks nothing.
TEST_F(VoicingForm, EditsMarkTheCompositionAndOpeningDoesNot)
{
    TAlgoParmsForm* form = Open({60, 60}, {60, 0});
    ASSERT_TRUE(form);
    EXPECT_EQ(Parent.CountSignals(TAMOCodes::amoContentsChanged), 0);
    ClickCheck(form, 1);
    EXPECT_EQ(Parent.CountSignals(TAMOCodes::amoContentsChanged), 1);
    Parent.Signals.clear();
    QTest::keyClick(form->VoiceName, Qt::Key_Return);
    EXPECT_TRUE(Voicing->EditorForm.isNull()) << "Enter closes as the OK button does";
    EXPECT_EQ(Parent.CountSignals(TAMOCodes::amoContentsChanged), 0) << "the name did not change";
}

}  // namespace
