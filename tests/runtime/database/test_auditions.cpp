// The auditions of the chord and scale windows with the shared fake
// controller and a clock stepped by hand: the Audition button pressed and
// released with the mouse, the preview events and stops in the order sent.
#include <QPushButton>
#include <QTest>
#include <memory>

#include "adochords.h"
#include "adoscales.h"
#include "databasetest.h"
#include "fakefactory.h"
#include "fakeiocontroller.h"
#include "outputquestion.h"

namespace {

QString on(int note) { return QStringLiteral("SendEvents 90 %1 120 preview").arg(note); }
QString off(int note) { return QStringLiteral("SendEvents 80 %1 120 preview").arg(note); }
const QString stop = QStringLiteral("Stop");
const QString check = QStringLiteral("CheckOutput");

class Auditions : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        Factory.AudioController = &Controller;
        Controller.LogEvents = true;
    }

    // A window showing the intervals, its clock the test's.
    template <class Form>
    std::unique_ptr<Form> Open(std::initializer_list<int> intervals)
    {
        auto form = std::make_unique<Form>(nullptr, &Factory);
        auto clock = std::make_unique<TestClock>();
        Clock = clock.get();
        form->SetAuditionClock(std::move(clock));
        form->Prepare();
        form->show();
        const TIntervalSet set = MakeIntervalSet(intervals);
        form->Row.LowMask = set.LowMask;
        form->Row.HighMask = set.HighMask;
        Controller.Calls.clear();
        Controller.Sent.clear();
        return form;
    }

    // The scale window or the chord window, through the chord window's type.
    std::unique_ptr<TADOChordsForm> OpenWindow(bool scale, std::initializer_list<int> intervals)
    {
        if (scale)
            return Open<TADOScalesForm>(intervals);
        return Open<TADOChordsForm>(intervals);
    }

    void Press(TADOChordsForm& form) { QTest::mousePress(form.AuditionButton(), Qt::LeftButton); }
    void Release(TADOChordsForm& form) { QTest::mouseRelease(form.AuditionButton(), Qt::LeftButton); }
    // What was sent since the last look.
    QStringList Taken()
    {
        const QStringList calls = Controller.Calls;
        Controller.Calls.clear();
        return calls;
    }

    FakeIOController Controller;
    FakeFactory Factory;
    TestClock* Clock = nullptr;
};

const struct Kind {
    const char* name;
    bool scale;
} kinds[] = {{"chord", false}, {"scale", true}};

TEST_F(Auditions, AnEmptySetSendsOnlyTheStop)
{
    for (const Kind& k : kinds) {
        auto form = OpenWindow(k.scale, {});
        Press(*form);
        EXPECT_FALSE(Clock->IsActive()) << k.name;
        Release(*form);
        EXPECT_EQ(Taken(), (QStringList{stop, stop})) << k.name;
        EXPECT_TRUE(Controller.Sent.empty()) << k.name;
    }
}

// The Audition button pressed with no output chosen yet asks (the
// message, then the devices window) while the user lets go of the mouse,
// or only after answering by the keyboard: the button is up again, nothing
// sounds, the clock stays off and no release asks again.
TEST_F(Auditions, APressThatAsksForTheOutputLeavesNothingStuck)
{
    for (const Kind& k : kinds)
        for (const bool letGoWhileAsked : {true, false}) {
            SCOPED_TRACE(k.name);
            SCOPED_TRACE(letGoWhileAsked ? "let go while asked" : "let go after");
            OutputQuestion user;
            Factory.AudioController = user.IO();
            auto form = OpenWindow(k.scale, {0, 4, 7});
            QPushButton* button = form->AuditionButton();
            ASSERT_TRUE(button->isEnabled());
            user.Press(button, letGoWhileAsked);
            EXPECT_EQ(user.Messages.size(), 1);
            EXPECT_FALSE(button->isDown());
            EXPECT_FALSE(Clock->IsActive());
            user.LetGo();
            EXPECT_FALSE(button->isDown());
            EXPECT_EQ(user.Messages.size(), 1);
            EXPECT_TRUE(user.Notes().empty());
            form.reset();
            Factory.AudioController = &Controller;
        }
}

TEST_F(Auditions, AChordSoundsForASecond)
{
    auto form = Open<TADOChordsForm>({0, 4, 7});
    Press(*form);
    EXPECT_EQ(Taken(), (QStringList{stop, check, on(48), on(52), on(55)}));
    // Every preview event goes out at once.
    for (const MidiEvent& e : Controller.Sent)
        EXPECT_EQ(e.Time, 0xFFFFFFFFu);
    Clock->Advance(999);
    EXPECT_TRUE(Taken().isEmpty());
    Clock->Advance(1);
    EXPECT_EQ(Taken(), (QStringList{off(48), off(52), off(55)}));
    EXPECT_FALSE(Clock->IsActive());
    // A release after the tick sends them again.
    Release(*form);
    EXPECT_EQ(Taken(), (QStringList{stop, off(48), off(52), off(55)}));
}

TEST_F(Auditions, AChordReleasedEarlyStopsAtTheRelease)
{
    auto form = Open<TADOChordsForm>({0, 4, 7});
    Press(*form);
    Taken();
    Clock->Advance(300);
    Release(*form);
    EXPECT_EQ(Taken(), (QStringList{stop, off(48), off(52), off(55)}));
    Clock->Advance(2000);
    EXPECT_TRUE(Taken().isEmpty());
}

TEST_F(Auditions, AScaleStepsUpAndWraps)
{
    auto form = Open<TADOScalesForm>({0, 2, 4});
    Press(*form);
    EXPECT_EQ(Taken(), (QStringList{stop, check, on(48)}));
    Clock->Advance(400);
    EXPECT_EQ(Taken(), (QStringList{off(48), on(50)}));
    Clock->Advance(400);
    EXPECT_EQ(Taken(), (QStringList{off(50), on(52)}));
    Clock->Advance(399);
    EXPECT_TRUE(Taken().isEmpty());
    Clock->Advance(1);
    EXPECT_EQ(Taken(), (QStringList{off(52), on(48)}));
    Release(*form);
    EXPECT_EQ(Taken(), (QStringList{off(48), off(50), off(52), stop}));
    EXPECT_FALSE(Clock->IsActive());
}

TEST_F(Auditions, NotesAbove127AreLeftOut)
{
    // Interval 79 is note 127; 80 and the high mask's 127 would pass it.
    auto form = Open<TADOChordsForm>({0, 79, 80, 127});
    Press(*form);
    EXPECT_EQ(Taken(), (QStringList{stop, check, on(48), on(127)}));
    Release(*form);
    EXPECT_EQ(Taken(), (QStringList{stop, off(48), off(127)}));

    auto scale = Open<TADOScalesForm>({64, 90});
    Press(*scale);
    EXPECT_EQ(Taken(), (QStringList{stop, check, on(112)}));
    Clock->Advance(400);
    EXPECT_EQ(Taken(), (QStringList{off(112), on(112)}));
    Release(*scale);
}

TEST_F(Auditions, WithoutAnOutputNothingSounds)
{
    Controller.OutputReady = false;
    for (const Kind& k : kinds) {
        auto form = OpenWindow(k.scale, {0, 4, 7});
        // Each press asks once; the release sends no note, which would ask again.
        for (int press = 1; press <= 2; ++press) {
            Press(*form);
            EXPECT_EQ(Taken(), (QStringList{stop, check})) << k.name;
            EXPECT_FALSE(Clock->IsActive()) << k.name;
            Release(*form);
            EXPECT_EQ(Taken(), QStringList{stop}) << k.name;
        }
        EXPECT_TRUE(Controller.Sent.empty()) << k.name;
        // An output opened meanwhile: the next press sounds.
        Controller.OutputReady = true;
        Press(*form);
        EXPECT_EQ(Taken().mid(0, 3), (QStringList{stop, check, on(48)})) << k.name;
        Release(*form);
        Controller.OutputReady = false;
    }
}

TEST_F(Auditions, ClosingWhileItSoundsSilencesIt)
{
    for (const Kind& k : kinds) {
        auto form = OpenWindow(k.scale, {0, 4, 7});
        Press(*form);
        Taken();
        form->close();
        EXPECT_EQ(Taken(), (QStringList{off(48), off(52), off(55), stop})) << k.name;
        EXPECT_FALSE(Clock->IsActive()) << k.name;
        form.reset();
        EXPECT_TRUE(Taken().isEmpty()) << k.name;
    }
}

}  // namespace
