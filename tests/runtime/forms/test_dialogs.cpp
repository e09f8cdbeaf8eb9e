// The seed, looping and close-query dialogs: what they read when shown,
// what each control writes, that edits mark the composition changed, that
// they free themselves and close when their object goes.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <cstring>

#include "closequery.h"
#include "fakecompenv.h"
#include "formsworld.h"
#include "kvmessages.h"
#include "loopeditor.h"
#include "rgseededitor.h"

namespace {

// Reads an attribute by name through the generic interface; QVariant's toInt gives 0 when the
// value is missing or not a number.
int attribute(const TAbstrParameters& p, const char* name)
{
    QVariant v;
    p.GetAttributeValue(QString::fromLatin1(name), v);
    return v.toInt();
}

// Clicks an arrow of a spin box where the style draws it.
void clickArrow(QSpinBox* box, QStyle::SubControl arrow)
{
    // The option is set up with both arrows present and enabled so the style reports the arrow's
    // rectangle as drawn; a click at its centre steps the box by one.
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect r = box->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, r.center());
}

}  // namespace

// A seed of 0 shows as an empty field. OK closes the form, and flushing deferred deletes lets the
// guarded pointer show that it freed itself; nothing is marked changed.
TEST(SeedForm, ZeroOpensEmptyAndClosedSoWritesZero)
{
    FormsTree tree;
    auto* form = new TSeedForm(nullptr, &tree.Parms);
    QPointer<TSeedForm> alive(form);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Random Generator"));
    EXPECT_EQ(form->Seed->toolTip(), QStringLiteral("Random number generator seed value"));
    EXPECT_EQ(form->LockBtn->toolTip(), QStringLiteral("Retrieves last random seed value"));
    EXPECT_EQ(form->UnlockBtn->toolTip(), QStringLiteral("Clears seed value"));
    form->show();
    EXPECT_TRUE(form->Seed->text().isEmpty());
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull()) << "the form frees itself";
    EXPECT_EQ(tree.Parms.SeedValue, 0);
    EXPECT_EQ(tree.ContentsChanges(), 0) << "nothing changed";
}

TEST(SeedForm, ShowsAFixedSeedAndTypingTakesDigitsOnlyUpToEight)
{
    FormsTree tree;
    tree.Parms.SeedValue = 1234;
    auto* form = new TSeedForm(nullptr, &tree.Parms);
    form->show();
    EXPECT_EQ(form->Seed->text(), QStringLiteral("1234"));
    EXPECT_EQ(tree.ContentsChanges(), 0) << "showing writes nothing";
    // The cursor goes to the end so typing appends; letters, spaces and the minus are dropped and
    // the field stops at eight digits, giving 12345678, each accepted key writing the object at
    // once.
    form->Seed->end(false);
    QTest::keyClicks(form->Seed, "5x6 78-9012");
    EXPECT_EQ(form->Seed->text(), QStringLiteral("12345678"));
    EXPECT_EQ(tree.Parms.SeedValue, 12345678) << "the object's while the dialog is open";
    QTest::keyClick(form->Seed, Qt::Key_Backspace);
    EXPECT_EQ(form->Seed->text(), QStringLiteral("1234567"));
    EXPECT_EQ(tree.Parms.SeedValue, 1234567);
    const int marks = tree.ContentsChanges();
    EXPECT_GT(marks, 0) << "marked while the dialog is open";
    // Escape closes the dialog without undoing the typed seed or adding another change mark.
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_EQ(tree.Parms.SeedValue, 1234567) << "Escape closes as the close box does";
    EXPECT_EQ(tree.ContentsChanges(), marks) << "closing adds no change";
}

TEST(SeedForm, PastedTextWithALetterIsCleared)
{
    FormsTree tree;
    auto* form = new TSeedForm(nullptr, &tree.Parms);
    form->show();
    // Pasted text containing a letter empties the field rather than keeping its digits; a pasted
    // number is taken whole.
    QApplication::clipboard()->setText(QStringLiteral("12a"));
    QTest::keyClick(form->Seed, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(form->Seed->text().isEmpty());
    QApplication::clipboard()->setText(QStringLiteral("77"));
    QTest::keyClick(form->Seed, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(form->Seed->text(), QStringLiteral("77"));
    form->close();
}

TEST(SeedForm, LockAfterARunKeepsTheWholeClockSeedAndClosingFixesIt)
{
    FormsTree tree;
    FakeCompEnvironment env;
    // Composing with no fixed seed leaves a clock seed in LastSeed; requiring ten or more digits
    // makes sure Lock copies the whole number, not a cut one.
    tree.Parms.PreCompose(env, 0, 100);
    const int last = tree.Parms.LastSeed;
    ASSERT_GE(QString::number(last).size(), 10) << "a clock seed";
    auto* form = new TSeedForm(nullptr, &tree.Parms);
    form->show();
    // Lock copies LastSeed into the field, the form and the object at once, and closing keeps it,
    // with exactly one change mark.
    QTest::mouseClick(form->LockBtn, Qt::LeftButton);
    EXPECT_EQ(form->Seed->text(), QString::number(last));
    EXPECT_EQ(form->SeedValue, last);
    EXPECT_EQ(tree.Parms.SeedValue, last) << "the object's while the dialog is open";
    form->close();
    EXPECT_EQ(tree.Parms.SeedValue, last);
    EXPECT_EQ(attribute(tree.Parms, "SeedValue"), last);
    EXPECT_EQ(tree.ContentsChanges(), 1);
}

TEST(SeedForm, UnlockClearsTheSeed)
{
    FormsTree tree;
    tree.Parms.SeedValue = 99;
    auto* form = new TSeedForm(nullptr, &tree.Parms);
    form->show();
    // Unlock empties the field and writes 0 through to the object with one change mark.
    QTest::mouseClick(form->UnlockBtn, Qt::LeftButton);
    EXPECT_TRUE(form->Seed->text().isEmpty());
    EXPECT_EQ(form->SeedValue, 0);
    EXPECT_EQ(tree.Parms.SeedValue, 0) << "the object's while the dialog is open";
    EXPECT_EQ(tree.ContentsChanges(), 1);
    form->close();
    EXPECT_EQ(tree.Parms.SeedValue, 0);
}

TEST(ObjectDialogs, CloseWhenTheirObjectIsDestroyed)
{
    auto tree = std::make_unique<FormsTree>();
    tree->Parms.SeedValue = 5;
    QPointer<TSeedForm> seed(new TSeedForm(nullptr, &tree->Parms));
    QPointer<TLoopingForm> loop(new TLoopingForm(nullptr, &tree->Parms));
    seed->show();
    loop->show();
    // Destroying the tree while both dialogs are open makes each close and schedule its own
    // deletion; flushing deferred deletes clears both guarded pointers.
    tree.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(seed.isNull());
    EXPECT_TRUE(loop.isNull());
}

TEST(LoopingForm, ShowsTheAttributes)
{
    struct Case {
        const char* name;
        int16_t loopOn, count;
        bool down, beginning;
        const char* caption;
    };
    // LoopOn 0 is off, 1 loops from the first event and -1 from the beginning; the count box is
    // enabled only while looping is on, and showing the form marks nothing.
    const Case cases[] = {
        {"off", 0, 3, false, false, "Looping Off"},
        {"from the first event", 1, 4, true, false, "Looping On"},
        {"from the beginning", -1, 99, true, true, "Looping On"},
    };
    for (const Case& c : cases) {
        FormsTree tree;
        tree.Parms.LoopOn = c.loopOn;
        tree.Parms.LoopCount = c.count;
        auto* form = new TLoopingForm(nullptr, &tree.Parms);
        form->show();
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Data Sequencing")) << c.name;
        EXPECT_EQ(form->Loop->isChecked(), c.down) << c.name;
        EXPECT_EQ(form->Loop->text(), QString::fromLatin1(c.caption)) << c.name;
        EXPECT_EQ(form->LoopCount->value(), c.count) << c.name;
        EXPECT_EQ(form->LoopCount->isEnabled(), c.down) << c.name;
        EXPECT_EQ(form->Beginning->isChecked(), c.beginning) << c.name;
        EXPECT_EQ(form->FirstEvent->isChecked(), !c.beginning) << c.name;
        form->close();
        EXPECT_EQ(tree.ContentsChanges(), 0) << c.name << ": showing is no edit";
    }
}

TEST(LoopingForm, LoopButtonAndLoopFromWriteLoopOn)
{
    FormsTree tree;
    tree.Parms.LoopOn = 1;
    auto* form = new TLoopingForm(nullptr, &tree.Parms);
    form->show();
    // Turning off from 1 writes 0; choosing Beginning while off keeps 0, turning on again then
    // writes -1 because Beginning is the chosen start, and FirstEvent gives 1.
    QTest::mouseClick(form->Loop, Qt::LeftButton);
    EXPECT_EQ(tree.Parms.LoopOn, 0);
    EXPECT_FALSE(form->LoopCount->isEnabled());
    EXPECT_EQ(form->Loop->text(), QStringLiteral("Looping Off"));
    QTest::mouseClick(form->Beginning, Qt::LeftButton);
    EXPECT_EQ(tree.Parms.LoopOn, 0) << "up stays 0 whatever the start";
    QTest::mouseClick(form->Loop, Qt::LeftButton);
    EXPECT_EQ(tree.Parms.LoopOn, -1);
    EXPECT_TRUE(form->LoopCount->isEnabled());
    QTest::mouseClick(form->FirstEvent, Qt::LeftButton);
    EXPECT_EQ(tree.Parms.LoopOn, 1);
    EXPECT_GE(tree.ContentsChanges(), 1);
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    EXPECT_EQ(tree.Parms.LoopOn, 1);
}

TEST(LoopingForm, ArrowsWriteTheCountWithinZeroTo99)
{
    FormsTree tree;
    tree.Parms.LoopCount = 98;
    auto* form = new TLoopingForm(nullptr, &tree.Parms);
    form->show();
    // From 98 one up-step reaches 99 and a second stays there; typing into the box is ignored.
    // Only the two real steps mark the composition, so the count of changes is 2.
    clickArrow(form->LoopCount, QStyle::SC_SpinBoxUp);
    EXPECT_EQ(tree.Parms.LoopCount, 99);
    clickArrow(form->LoopCount, QStyle::SC_SpinBoxUp);
    EXPECT_EQ(tree.Parms.LoopCount, 99) << "no wrapping";
    clickArrow(form->LoopCount, QStyle::SC_SpinBoxDown);
    EXPECT_EQ(tree.Parms.LoopCount, 98);
    QTest::keyClicks(form->LoopCount, "5");
    EXPECT_EQ(tree.Parms.LoopCount, 98) << "the count is not typed";
    EXPECT_EQ(tree.ContentsChanges(), 2) << "the click at the top changed nothing";
    form->close();
}

namespace {

// An object whose block holds its loop and seed, as an algorithm's does.
class BlockObject : public FormsObject {
public:
    // Writes LoopOn, LoopCount and SeedValue as three 32-bit words into a new buffer and returns
    // its size in bytes, so a test can compare the object's block byte for byte.
    int SaveToStream(unsigned char** buffer, int) const override
    {
        const int32_t words[] = {LoopOn, LoopCount, SeedValue};
        *buffer = new unsigned char[sizeof words];
        std::memcpy(*buffer, words, sizeof words);
        return int(sizeof words);
    }
};

QByteArray blockOf(int loopOn, int loopCount, int seed)
{
    // Builds the same three-word layout from given values for comparison with the recorded blocks.
    const int32_t words[] = {loopOn, loopCount, seed};
    return QByteArray(reinterpret_cast<const char*>(words), int(sizeof words));
}

}  // namespace

// Each real change in the looping and seed dialogs goes to the undo step
// maker with the object's block of before it, so that an older record of
// the object (a drag's) taken back does not take the setting with it. A
// dialog's changes carry its own session number; a click that changes
// nothing passes nothing on.
TEST(ObjectDialogs, EachChangeGoesToTheUndoStepsWithTheBlockOfBefore)
{
    BlockObject parms;
    FakeMusicObject root, node{&parms};
    root.Adopt(node);
    parms.SetOwner(&node);
    parms.LoopOn = 1;
    parms.LoopCount = 98;
    parms.SeedValue = 12;
    struct Step {
        QByteArray Before;
        quint64 Session;
    };
    std::vector<Step> steps;
    // Collects each reported change as the block from before it and the dialog's session number.
    const auto record = [&steps](const QByteArray& before, quint64 session) { steps.push_back({before, session}); };

    auto* loop = new TLoopingForm(nullptr, &parms);
    loop->RecordChange = record;
    loop->show();
    // The first up-step records the block with count 98; the second is already at 99 and records
    // nothing; the Loop click records the block with count 99 and then turns looping off.
    clickArrow(loop->LoopCount, QStyle::SC_SpinBoxUp);
    clickArrow(loop->LoopCount, QStyle::SC_SpinBoxUp);  // at the top: no change
    QTest::mouseClick(loop->Loop, Qt::LeftButton);
    loop->close();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].Before, blockOf(1, 98, 12));
    EXPECT_EQ(steps[1].Before, blockOf(1, 99, 12));
    // Each step carries a nonzero session, the same for both steps of this dialog.
    EXPECT_NE(steps[0].Session, 0u);
    EXPECT_EQ(steps[1].Session, steps[0].Session) << "one dialog, one session";

    steps.clear();
    auto* seed = new TSeedForm(nullptr, &parms);
    seed->RecordChange = record;
    seed->show();
    seed->Seed->end(false);
    // Typing 3 after 12 gives 123; the block before it shows LoopOn 0, left by the looping
    // dialog's click.
    QTest::keyClicks(seed->Seed, "3");
    seed->close();
    EXPECT_EQ(parms.SeedValue, 123);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].Before, blockOf(0, 99, 12));
    EXPECT_NE(steps[0].Session, 0u);

    // A second seed dialog on the same object reports its change under a different session.
    auto* again = new TSeedForm(nullptr, &parms);
    again->RecordChange = record;
    again->show();
    again->Seed->end(false);
    QTest::keyClicks(again->Seed, "4");
    again->close();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_NE(steps[1].Session, steps[0].Session) << "a dialog opened again is a session of its own";
}

namespace {

// Runs the close question by pressing a button or a key on it.
class PressingSink : public KVRecordingSink {
public:
    // Press runs the test's action on the dialog; Title and Text keep what the dialog showed
    // before it.
    std::function<void(QDialog*)> Press;
    QString Title, Text;
    // Records the dialog, shows it without a nested event loop, lets Press answer it, and returns
    // the result that answer left in the dialog.
    int ExecModal(QDialog* dialog) override
    {
        Dialogs << dialog;
        Title = dialog->windowTitle();
        if (auto* d = dynamic_cast<TCloseDialog*>(dialog))
            Text = d->Label1->text();
        dialog->show();
        Press(dialog);
        return dialog->result();
    }
};

// Matches the caption exactly, so an accelerator ampersand must be given, as in &Close; returns
// null if no button matches.
QPushButton* buttonNamed(QDialog* dialog, const char* caption)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == QLatin1String(caption))
            return b;
    return nullptr;
}

}  // namespace

TEST(CloseDialog, AnswersByButtonAndEscape)
{
    struct Case {
        const char* name;
        std::function<void(QDialog*)> press;
        int expected;
    };
    auto click = [](const char* caption) {
        return [caption](QDialog* d) {
            QPushButton* b = buttonNamed(d, caption);
            ASSERT_NE(b, nullptr) << caption;
            QTest::mouseClick(b, Qt::LeftButton);
        };
    };
    // Cancel Close gives 3, Save 4 and Close 5; Escape, Return and the close box each answer as
    // Cancel Close.
    const Case cases[] = {
        {"Cancel Close", click("Cancel Close"), 3},
        {"Save", click("Save"), 4},
        {"Close", click("&Close"), 5},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, 3},
        {"Return", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, 3},
        {"close box", [](QDialog* d) { d->close(); }, 3},
    };
    for (const Case& c : cases) {
        PressingSink sink;
        sink.Press = c.press;
        // The sink is swapped in for the one call and the previous sink restored, so later tests
        // keep their own.
        KVMessageSink* old = kvSetMessageSink(&sink);
        const int answer = TCloseDialog::CloseMsg(QStringLiteral("Song changes have not been saved!"));
        kvSetMessageSink(old);
        EXPECT_EQ(answer, c.expected) << c.name;
        EXPECT_EQ(sink.Title, QStringLiteral("Korvane Warning")) << c.name;
        EXPECT_EQ(sink.Text, QStringLiteral("Song changes have not been saved!")) << c.name;
    }
}

// A recording sink answers the close question as it answers questions: by
// the index of the chosen button.
TEST(CloseDialog, ARecordingSinkAnswersItAsAQuestion)
{
    struct Case {
        const char* name;
        int answer;
        int expected;
    };
    // A recording sink's button index 0, 1 or 2 maps to 3, 4 or 5, and -1 for no answer gives 0;
    // the question text is recorded and no dialog is run.
    const Case cases[] = {{"Cancel Close", 0, 3}, {"Save", 1, 4}, {"&Close", 2, 5}, {"no answer", -1, 0}};
    for (const Case& c : cases) {
        KVRecordingSink sink;
        sink.Answer = c.answer;
        KVMessageSink* old = kvSetMessageSink(&sink);
        const int answer = TCloseDialog::CloseMsg(QStringLiteral("Song changes have not been saved!"));
        kvSetMessageSink(old);
        EXPECT_EQ(answer, c.expected) << c.name;
        EXPECT_EQ(sink.Questions, QStringList{QStringLiteral("Song changes have not been saved!")}) << c.name;
        EXPECT_TRUE(sink.Dialogs.isEmpty()) << c.name;
    }
}
