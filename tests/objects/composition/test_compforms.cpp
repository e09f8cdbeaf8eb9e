// The composition's two forms driven with the mouse and the keyboard: the
// composition form on a new composition (length, meter, key, base duration,
// threshold), what each control writes, the row title it rebuilds, that it
// tells the main window when it closes; and the section editor on a new
// section (tempo bars, curve buttons, key and tonality, colour), opened
// modally from the composition.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "compcontrols.h"
#include "compparmform.h"
#include "compparms.h"
#include "eventeditor.h"
#include "fakefactory.h"
#include "fakemusicobject.h"
#include "kvalgoform.h"
#include "kvmessages.h"
#include "notepictures.h"
#include "kvwindowmessages.h"
#include "objects/objectfakes.h"
#include "qtenvironment.h"

using namespace kvcomp;

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_compforms"));

// The factory's AudioController is pointed at the controller on construction, so every composition
// built from this factory shares that one controller.
struct FormWorld {
    TestIOController Controller;
    FakeFactory Factory;
    FormWorld() { Factory.AudioController = &Controller; }
};

// A function-local static is made on the first call and lives until exit. Every Probe in every
// test therefore uses the same factory, and any state it holds carries over between tests.
FormWorld& World()
{
    static FormWorld world;
    return world;
}

// Probe lifts the composition's protected members into public view with using-declarations, so
// tests can read what the forms wrote.
class Probe : public TCompParms {
public:
    Probe() : TCompParms(&World().Factory, kCompTypeID, kCompFlags) {}
    using TCompParms::BaseDuration;
    using TCompParms::BeatsPerMeasure;
    using TCompParms::EditorForm;
    using TCompParms::Events;
    using TCompParms::KeySignature;
    using TCompParms::Label;
    using TCompParms::Length;
    using TCompParms::Measures;
    using TCompParms::MetricThreshold;
    using TCompParms::Mode;
    using TCompParms::TicksPerBeat;
    using TCompParms::Tonality;
};

// Runs the modal windows the test hands it; the colour dialog answers with
// the colour a test sets.
class DrivingSink : public KVRecordingSink {
public:
    // Each modal dialog other than the colour dialog goes to Drive. With no Drive set, the dialog
    // is rejected at once without running.
    std::function<int(QDialog*)> Drive;
    QColor Chosen;
    int ExecModal(QDialog* dialog) override
    {
        // Every dialog is recorded, colour dialogs too, so Dialogs counts all modal windows
        // opened.
        Dialogs << dialog;
        // The colour dialog never runs: it is given Chosen and accepted, as if the user had picked
        // that colour.
        if (auto* colours = qobject_cast<QColorDialog*>(dialog)) {
            colours->setCurrentColor(Chosen);
            return QDialog::Accepted;
        }
        return Drive ? Drive(dialog) : QDialog::Rejected;
    }
};

// The main window: counts the messages it is sent.
class MainWindowProbe : public QObject {
public:
    std::vector<intptr_t> Changed;
    bool event(QEvent* e) override
    {
        // Only WM_OBJECTCHANGED is recorded, by its WParam. Returning true for every event means
        // none is passed on.
        if (e->type() == QEvent::Type(WM_OBJECTCHANGED))
            Changed.push_back(static_cast<KVMessageEvent*>(e)->WParam);
        return true;
    }
};

// Clicks an item of the box's open list, as a user chooses it.
void chooseItem(QComboBox* box, int item)
{
    // The popup must be open for the item to have a rect in the view, and the click then chooses
    // the item as a user would.
    box->showPopup();
    QAbstractItemView* list = box->view();
    const QRect at = list->visualRect(list->model()->index(item, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
    // A click normally closes the list. Hiding it if it is still open keeps the next step from
    // landing in it.
    if (box->view()->isVisible())
        box->hidePopup();
}

// Opens the button's menu with a click and clicks the item in it.
void chooseFromMenu(TDurationButton* button, int item)
{
    // The click on the button below does not return while its menu is open. The item click is
    // therefore queued first and runs from the menu's own loop.
    QTimer::singleShot(0, button, [button, item] {
        QMenu* menu = button->Menu();
        QAction* action = menu->actions().at(item);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    });
    QTest::mouseClick(button, Qt::LeftButton);
}

// Each key press moves the bar by one of its steps, so the change is times × step. For example,
// PageUp once on the length bar adds its page step of 24.
void moveBar(QSlider* bar, Qt::Key key, int times)
{
    for (int i = 0; i < times; ++i)
        QTest::keyClick(bar, key);
}

// Comp is owned by Root, named "Song". The sink and the main window are installed for each test
// and undone in TearDown.
struct CompFormFixture : ::testing::Test {
    Probe Comp;
    FakeMusicObject Root{&Comp};
    DrivingSink Sink;
    KVMessageSink* OldSink = nullptr;
    MainWindowProbe MainWindow;

    void SetUp() override
    {
        // The previous sink is kept and restored in TearDown, so the recording sink never outlives
        // the fixture.
        OldSink = kvSetMessageSink(&Sink);
        kvSetMainForm(&MainWindow);
        Root.Name = QStringLiteral("Song");
        Comp.SetOwner(&Root);
    }
    void TearDown() override
    {
        kvSetMainForm(nullptr);
        kvSetMessageSink(OldSink);
    }
    TCompParmForm* Open()
    {
        // ShowEditor opens the non-modal form. The fixture reads it back through EditorForm, which
        // goes null once the form is deleted.
        Comp.ShowEditor();
        return qobject_cast<TCompParmForm*>(Comp.EditorForm.data());
    }
    // Counts the amoContentsChanged signals Root has received, which is how the tests tell an edit
    // from a plain display.
    int ContentsChanges() const { return Root.CountSignals(TAMOCodes::amoContentsChanged); }
};

// A new composition has 96 measures on a bar from 2 to 3000 with a page step of 24, four
// quarter-note beats, an eighth-note base value, C major and no mode.
TEST_F(CompFormFixture, ANewCompositionShowsItsDefaults)
{
    TCompParmForm* form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isModal());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Composition Base Parameters"));
    EXPECT_EQ(form->Pages->tabText(0), QStringLiteral("Basic Settings"));
    EXPECT_EQ(form->Pages->tabText(1), QStringLiteral("Advanced Settings"));
    EXPECT_EQ(form->LengthBar->value(), 96);
    EXPECT_EQ(form->LengthLabel->text(), QStringLiteral("96"));
    EXPECT_EQ((std::vector<int>{form->LengthBar->minimum(), form->LengthBar->maximum(), form->LengthBar->pageStep()}),
              (std::vector<int>{2, 3000, 24}));
    EXPECT_EQ(form->BeatsEdit->text(), QStringLiteral("4"));
    EXPECT_EQ(form->MeterLabel->text(), QStringLiteral("4/4"));
    EXPECT_EQ(form->BeatButton->ImageIndex(), 2) << "the quarter note";
    EXPECT_EQ(form->BaseButton->ImageIndex(), 10) << "the eighth note";
    EXPECT_EQ(form->BaseButton->toolTip(), QStringLiteral("Basic Quantise Unit"));
    EXPECT_TRUE(form->Keys->Major->isChecked());
    EXPECT_EQ(form->Keys->Boxes->currentWidget(), form->Keys->MajorBox);
    EXPECT_EQ(form->Keys->MajorBox->currentText(), QStringLiteral("C  Major"));
    EXPECT_EQ(form->Keys->ModeBox->currentIndex(), -1);
    EXPECT_EQ(ContentsChanges(), 0) << "showing is no edit";
    form->About1->trigger();
    EXPECT_EQ(Sink.Messages, QStringList{QStringLiteral("Composition Component v5.0")});
    form->close();
}

TEST_F(CompFormFixture, TheListsHoldTheKeysModesAndNoteValues)
{
    TCompParmForm* form = Open();
    struct Case {
        int key;
        const char* major;
        const char* minor;
    } keys[] = {{0, "C  Major", "A  minor"},
                {1, "G  Major  (1 #)", "E  minor  (1 #)"},
                {7, "C# Major  (7 #'s)", "A# minor  (7 #'s)"},
                {8, "F  Major  (1 b)", "D  minor  (1 b)"},
                {14, "Cb Major  (7 b's)", "Ab minor  (7 b's)"}};
    // Key indexes 1 to 7 each add one sharp and 8 to 14 one flat, so index 8 has one flat and 14
    // has seven. The major and minor boxes share the index.
    for (const Case& c : keys) {
        EXPECT_EQ(form->Keys->MajorBox->itemText(c.key), QLatin1String(c.major));
        EXPECT_EQ(form->Keys->MinorBox->itemText(c.key), QLatin1String(c.minor));
    }
    EXPECT_EQ(form->Keys->MajorBox->placeholderText(), QStringLiteral("ATONAL - Chromatic"));
    EXPECT_EQ(form->Keys->ModeBox->itemText(6), QStringLiteral("Lochrian"));
    const QList<QAction*> durations = form->BaseButton->Menu()->actions();
    ASSERT_EQ(durations.size(), 18);
    EXPECT_EQ(durations[0]->text(), QStringLiteral("Dotted Whole (1440)"));
    EXPECT_EQ(durations[12]->text(), QStringLiteral("Eigth Triplet (80)"));
    EXPECT_EQ(durations[17]->text(), QStringLiteral("Thirty-second  Triplet (20)"));
    const QList<QAction*> beats = form->BeatButton->Menu()->actions();
    ASSERT_EQ(beats.size(), 6);
    EXPECT_EQ(beats[0]->text(), QStringLiteral("Whole (960)"));
    EXPECT_EQ(beats[5]->text(), QStringLiteral("ThirtySecond (30)"));
    form->close();
}

// BeatsDown takes 4 beats to 3, and item 1 of the beat menu is the half note of 480 ticks, giving
// 3/2. The length is measures × beats × ticks: 96 × 3 × 480 = 138240. The label is the meter, six
// spaces, then the key's text.
TEST_F(CompFormFixture, AHalfBeatWithThreeBeatsIsThreeTwo)
{
    TCompParmForm* form = Open();
    QTest::mouseClick(form->BeatsDown, Qt::LeftButton);
    EXPECT_EQ(Comp.BeatsPerMeasure, 3);
    EXPECT_EQ(form->BeatsEdit->text(), QStringLiteral("3"));
    chooseFromMenu(form->BeatButton, 1);
    EXPECT_EQ(Comp.TicksPerBeat, 480);
    EXPECT_EQ(form->BeatButton->ImageIndex(), 1);
    EXPECT_EQ(form->MeterLabel->text(), QStringLiteral("3/2"));
    EXPECT_EQ(Comp.Length, 96 * 3 * 480);
    EXPECT_EQ(Comp.Label, QStringLiteral("3/2      C  Major"));
    EXPECT_GT(ContentsChanges(), 0) << "an edit marks the composition changed";
    form->close();
}

// Typed text is only checked, never applied. "40" is capped to 32 and "0" raised to 1, while "x"
// shows 4, the stored beat count, rather than the 1 left by the case before.
TEST_F(CompFormFixture, TypingInTheBeatsOnlyChecksTheText)
{
    TCompParmForm* form = Open();
    struct Case {
        const char* typed;
        const char* shown;
    } cases[] = {{"40", "32"}, {"0", "1"}, {"x", "4"}, {"12", "12"}};
    for (const Case& c : cases) {
        form->BeatsEdit->selectAll();
        QTest::keyClicks(form->BeatsEdit, QLatin1String(c.typed));
        EXPECT_EQ(form->BeatsEdit->text(), QLatin1String(c.shown)) << c.typed;
        EXPECT_EQ(Comp.BeatsPerMeasure, 4) << c.typed << ": only the up/down changes the meter";
    }
    form->close();
}

// Atonal sets key, tonality and mode to -1 and empties both key boxes. A key pressed in a box
// chooses nothing.
TEST_F(CompFormFixture, AMajorKeyChosenWhileAtonalChecksMajor)
{
    TCompParmForm* form = Open();
    QTest::mouseClick(form->Keys->Atonal, Qt::LeftButton);
    EXPECT_EQ((std::vector<int>{Comp.KeySignature, Comp.Tonality, Comp.Mode}), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(form->Keys->MajorBox->currentIndex(), -1);
    EXPECT_EQ(form->Keys->MinorBox->currentIndex(), -1);
    EXPECT_EQ(Comp.Label, QStringLiteral("4/4      ATONAL - Chromatic"));
    QTest::keyClick(form->Keys->MajorBox, Qt::Key_Down);
    EXPECT_EQ(form->Keys->MajorBox->currentIndex(), -1) << "typed keys are swallowed";

    // A click in the major box checks Major and takes the item's index as the key: 3 is A major,
    // three sharps.
    chooseItem(form->Keys->MajorBox, 3);
    EXPECT_TRUE(form->Keys->Major->isChecked());
    EXPECT_EQ(Comp.Tonality, 0);
    EXPECT_EQ(Comp.KeySignature, 3);
    EXPECT_EQ(Comp.Label, QStringLiteral("4/4      A  Major  (3 #'s)"));

    // Minor switches to the minor box at the same key index, so 3 shows as F# minor. Item 9 there
    // has two flats, G minor.
    QTest::mouseClick(form->Keys->Minor, Qt::LeftButton);
    EXPECT_EQ(Comp.Tonality, 1);
    EXPECT_EQ(form->Keys->Boxes->currentWidget(), form->Keys->MinorBox);
    EXPECT_EQ(form->Keys->MinorBox->currentText(), QStringLiteral("F# minor  (3 #'s)"));
    chooseItem(form->Keys->MinorBox, 9);
    EXPECT_EQ(Comp.KeySignature, 9);
    EXPECT_EQ(Comp.Label, QStringLiteral("4/4      G  minor  (2 b's)"));
    form->close();
}

// A mode chosen while atonal makes the composition major (tonality 0) with mode 1. The key stays
// -1 until a key box is used.
TEST_F(CompFormFixture, AModeChosenWhileAtonalChoosesMajorFirst)
{
    TCompParmForm* form = Open();
    QTest::mouseClick(form->Keys->Atonal, Qt::LeftButton);
    chooseItem(form->Keys->ModeBox, 1);
    EXPECT_TRUE(form->Keys->Major->isChecked());
    EXPECT_EQ(Comp.Tonality, 0);
    EXPECT_EQ(Comp.Mode, 1);
    EXPECT_EQ(Comp.KeySignature, -1) << "the key changes only with a choice in a box";
    form->close();
}

// PageUp adds the page step: 96 + 24 = 120 measures, and in 4/4 at 240 ticks a beat the length is
// 120 × 960. Base menu item 12 is 80 ticks but is shown with image 11, so menu position and
// picture index differ. Fifty Right steps take the threshold to 0.5, which is 0.01 per step.
TEST_F(CompFormFixture, LengthBaseDurationAndThreshold)
{
    TCompParmForm* form = Open();
    moveBar(form->LengthBar, Qt::Key_PageUp, 1);
    EXPECT_EQ(Comp.Measures, 120);
    EXPECT_EQ(form->LengthLabel->text(), QStringLiteral("120"));
    EXPECT_EQ(Comp.Length, 120 * 960);
    chooseFromMenu(form->BaseButton, 12);
    EXPECT_EQ(Comp.BaseDuration, 80);
    EXPECT_EQ(form->BaseButton->ImageIndex(), 11);
    form->Pages->setCurrentIndex(1);
    moveBar(form->Threshold->Bar, Qt::Key_Right, 50);
    EXPECT_FLOAT_EQ(Comp.MetricThreshold, 0.5f);
    EXPECT_EQ(form->Threshold->Label->text(), QStringLiteral("0.5"));
    form->close();
}

// The note-value buttons show note pictures: the stored value's note on
// each button (the beat button's pictures are the plain notes), and the
// chosen value's picture after a choice from the menu.
TEST_F(CompFormFixture, TheNoteValueButtonsShowNotePicturesNotDigits)
{
    TCompParmForm* form = Open();
    // Icons are rendered at the button's icon size and converted to one format, so two pictures
    // compare pixel by pixel.
    const auto shown = [](QToolButton* button) {
        return button->icon().pixmap(button->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const auto note = [](TDurationButton* button, int picture) {
        return QIcon(QPixmap::fromImage(kvNotePicture(picture, button->iconSize().width())))
            .pixmap(button->iconSize())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    ASSERT_FALSE(shown(form->BaseButton).isNull());
    EXPECT_EQ(shown(form->BaseButton), note(form->BaseButton, form->BaseButton->ImageIndex()));
    // The beat button's picture number is ImageIndex × 3 + 1: the quarter note's ImageIndex 2
    // gives picture 7.
    EXPECT_EQ(shown(form->BeatButton), note(form->BeatButton, form->BeatButton->ImageIndex() * 3 + 1));
    const QImage before = shown(form->BaseButton);
    chooseFromMenu(form->BaseButton, 1);  // "Whole Note (960)"
    const QImage whole = shown(form->BaseButton);
    EXPECT_EQ(form->BaseButton->ImageIndex(), 1);
    EXPECT_NE(whole, before);
    EXPECT_EQ(whole, note(form->BaseButton, 1));
    // After the choice the button shows the same picture as the chosen menu item.
    EXPECT_EQ(whole, form->BaseButton->Menu()->actions().at(1)->icon().pixmap(form->BaseButton->iconSize()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    form->close();
}

// Ok closes the form, and the main window gets one WM_OBJECTCHANGED carrying Root. The form is
// deleted once deferred deletes run, and a later Open makes a new form.
TEST_F(CompFormFixture, ClosingTellsTheMainWindowAndFreesTheForm)
{
    QPointer<TCompParmForm> form(Open());
    QTest::mouseClick(form->OkayBtn, Qt::LeftButton);
    // Root's address is taken as a TAbstrMusicObject pointer, because a base-class pointer can
    // differ from the derived object's address and the test expects the base one.
    EXPECT_EQ(MainWindow.Changed, (std::vector<intptr_t>{intptr_t(static_cast<TAbstrMusicObject*>(&Root))}));
    // deleteLater takes effect only when deferred deletes are processed, so they are run here
    // before the null checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_EQ(Comp.EditorForm.data(), nullptr);
    TCompParmForm* again = Open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isVisible());
    again->close();
}

// A section added to the composition; its editor is not run then.
TCompEvent* addSection(Probe& comp, int time, int duration)
{
    // NewTMEvent opens the section editor modally through the sink. With no Drive set, the sink
    // rejects the dialog at once.
    return static_cast<TCompEvent*>(comp.NewTMEvent(time, duration));
}

// A new section has start and end tempo 120 on bars from 40 to 240, no curve, atonal key, colour
// 0xFFFFB7 and an eighth-note base.
TEST_F(CompFormFixture, ANewSectionShowsItsDefaults)
{
    TCompEvent* section = addSection(Comp, 0, 960);
    ASSERT_EQ(Sink.Dialogs.size(), 1) << "a new section opens its editor";
    // A second editor is built directly on the section and shown non-modally so the test can click
    // it.
    TEventEditor editor(&Comp, section);
    editor.show();
    EXPECT_EQ(editor.windowTitle(), QStringLiteral("Composition Event Editor"));
    const char* pages[] = {"Setup", "Tempo", "Metrics"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(editor.Pages->tabText(i), QLatin1String(pages[i]));
    EXPECT_EQ(editor.StartBar->value(), 120);
    EXPECT_EQ(editor.EndBar->value(), 120);
    EXPECT_EQ(editor.StartLabel->text(), QStringLiteral("120 bpm"));
    EXPECT_EQ((std::vector<int>{editor.StartBar->minimum(), editor.StartBar->maximum()}), (std::vector<int>{40, 240}));
    for (QToolButton* curve : editor.CurveButtons)
        EXPECT_FALSE(curve->isChecked());
    EXPECT_TRUE(editor.Keys->Atonal->isChecked());
    EXPECT_EQ(editor.ColorSwatch->GetColor(), 0xFFFFB7);
    EXPECT_EQ(editor.BaseButton->ImageIndex(), 10);
}

// Curve button i sets TempoCurve to i + 1, and only one can be checked at a time. Pressing the
// checked button again sets 0, a constant tempo. Each Left step takes one off the end tempo: 120 −
// 20 = 100.
TEST_F(CompFormFixture, ACurveButtonPressedAgainMakesTheTempoConstant)
{
    TCompEvent* section = addSection(Comp, 0, 960);
    TEventEditor editor(&Comp, section);
    editor.show();
    editor.Pages->setCurrentIndex(1);
    const int before = ContentsChanges();
    QTest::mouseClick(editor.CurveButtons[1], Qt::LeftButton);
    EXPECT_EQ(section->TempoCurve, 2);
    EXPECT_GT(ContentsChanges(), before) << "an edit marks the composition changed";
    QTest::mouseClick(editor.CurveButtons[2], Qt::LeftButton);
    EXPECT_EQ(section->TempoCurve, 3);
    EXPECT_FALSE(editor.CurveButtons[1]->isChecked()) << "one curve at a time";
    QTest::mouseClick(editor.CurveButtons[2], Qt::LeftButton);
    EXPECT_EQ(section->TempoCurve, 0);
    for (QToolButton* curve : editor.CurveButtons)
        EXPECT_FALSE(curve->isChecked());
    moveBar(editor.EndBar, Qt::Key_Left, 20);
    EXPECT_EQ(section->EndTempo, 100);
    EXPECT_EQ(editor.EndLabel->text(), QStringLiteral("100 bpm"));
}

TEST_F(CompFormFixture, AMinorSectionStaysMinorWhenItsTempoMoves)
{
    TCompEvent* section = addSection(Comp, 0, 960);
    TEventEditor editor(&Comp, section);
    editor.show();
    // With no key chosen, Minor takes key 0 from the minor box, which is A minor, and leaves mode
    // -1. The mode box refuses any choice while the section is minor.
    QTest::mouseClick(editor.Keys->Minor, Qt::LeftButton);
    EXPECT_EQ((std::vector<int>{section->KeySignature, section->Tonality, section->Mode}),
              (std::vector<int>{0, 1, -1}))
        << "minor takes the minor box's key, the first one when there is none";
    EXPECT_EQ(section->Label, QStringLiteral("120 bpm      A  minor"));
    chooseItem(editor.Keys->ModeBox, 2);
    EXPECT_EQ(editor.Keys->ModeBox->currentIndex(), -1) << "a minor section has no mode";
    EXPECT_EQ(section->Mode, -1);
    editor.Pages->setCurrentIndex(1);
    // Two Right steps give 122 bpm. The label is rebuilt with the new tempo, and the tonality
    // stays minor.
    moveBar(editor.StartBar, Qt::Key_Right, 2);
    EXPECT_EQ(section->StartTempo, 122);
    EXPECT_EQ(section->Tonality, 1);
    EXPECT_EQ(section->Label, QStringLiteral("122 bpm      A  minor"));
}

TEST_F(CompFormFixture, AMajorKeyOfASectionTakesTheModeBoxsMode)
{
    TCompEvent* section = addSection(Comp, 0, 960);
    TEventEditor editor(&Comp, section);
    editor.show();
    // Major box item 2 has two sharps, D major, and the mode stays -1 until one is chosen. Mode 4
    // adds " - Mixolydian" to the label, and Atonal then sets all three to -1.
    chooseItem(editor.Keys->MajorBox, 2);
    EXPECT_TRUE(editor.Keys->Major->isChecked());
    EXPECT_EQ((std::vector<int>{section->KeySignature, section->Tonality, section->Mode}),
              (std::vector<int>{2, 0, -1}));
    EXPECT_EQ(section->Label, QStringLiteral("120 bpm      D  Major  (2 #'s)"));
    chooseItem(editor.Keys->ModeBox, 4);
    EXPECT_EQ(section->Mode, 4);
    EXPECT_EQ(section->Label, QStringLiteral("120 bpm      D  Major  (2 #'s) - Mixolydian"));
    QTest::mouseClick(editor.Keys->Atonal, Qt::LeftButton);
    EXPECT_EQ((std::vector<int>{section->KeySignature, section->Tonality, section->Mode}),
              (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(section->Label, QStringLiteral("120 bpm      ATONAL - Chromatic"));
}

TEST_F(CompFormFixture, TheSwatchTakesTheChosenColour)
{
    TCompEvent* section = addSection(Comp, 0, 960);
    TEventEditor editor(&Comp, section);
    editor.show();
    // QColor(0x10, 0x20, 0x30) is stored as 0x302010, blue in the high byte and red in the low.
    Sink.Chosen = QColor(0x10, 0x20, 0x30);
    QTest::mouseClick(editor.ColorSwatch, Qt::LeftButton);
    EXPECT_EQ(section->Color, 0x302010) << "a Windows value, red in the low byte";
    EXPECT_EQ(editor.ColorSwatch->GetColor(), 0x302010);
    // Base menu item 13 is 60 ticks.
    chooseFromMenu(editor.BaseButton, 13);
    EXPECT_EQ(section->BaseDuration, 60);
}

TEST_F(CompFormFixture, EditingASectionOpensItsEditorModally)
{
    TCompEvent* section = addSection(Comp, 0, 960);
    QString caption;
    // Drive runs the editor that EditTMEvent opens modally. It clicks curve 0 and then Ok, so
    // TempoCurve becomes 1.
    Sink.Drive = [&](QDialog* dialog) {
        caption = dialog->windowTitle();
        auto* editor = qobject_cast<TEventEditor*>(dialog);
        if (!editor)
            return int(QDialog::Rejected);
        editor->show();
        QTest::mouseClick(editor->CurveButtons[0], Qt::LeftButton);
        QTest::mouseClick(editor->OkayBtn, Qt::LeftButton);
        return int(QDialog::Accepted);
    };
    Comp.EditTMEvent(section);
    EXPECT_EQ(caption, QStringLiteral("Composition Event Editor"));
    EXPECT_EQ(section->TempoCurve, 1);
    // stranger is never added, so EditTMEvent opens nothing for it. Dialogs holds two: the new
    // section's editor and the one from the edit.
    TCompEvent stranger;
    Comp.EditTMEvent(&stranger);
    EXPECT_EQ(Sink.Dialogs.size(), 2) << "a section not in the list opens nothing";
}

}  // namespace
