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

TEST_F(Auditions, AnEmptySetSendsOnlyTheStop)
{
    auto chord = Open<TADOChordsForm>({});
    Press(*chord);
    EXPECT_FALSE(Clock->IsActive());
    Release(*chord);
    EXPECT_EQ(Taken(), (QStringList{stop, stop}));
    EXPECT_TRUE(Controller.Sent.empty());

    auto scale = Open<TADOScalesForm>({});
    Press(*scale);
    EXPECT_FALSE(Clock->IsActive());
    Release(*scale);
    EXPECT_EQ(Taken(), (QStringList{stop, stop}));
    EXPECT_TRUE(Controller.Sent.empty());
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
    auto chord = Open<TADOChordsForm>({0, 4, 7});
    Press(*chord);
    EXPECT_EQ(Taken(), (QStringList{stop, check}));
    EXPECT_FALSE(Clock->IsActive());
    Release(*chord);
    auto scale = Open<TADOScalesForm>({0, 4, 7});
    Press(*scale);
    EXPECT_EQ(Taken(), (QStringList{stop, check}));
    EXPECT_FALSE(Clock->IsActive());
    Release(*scale);
}

TEST_F(Auditions, ClosingWhileItSoundsSilencesIt)
{
    struct Case {
        const char* name;
        bool scale;
        QStringList offs;
    };
    const Case cases[] = {
        {"chord", false, {off(48), off(52), off(55), stop}},
        {"scale", true, {off(48), off(52), off(55), stop}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TADOChordsForm> form;
        if (c.scale)
            form = Open<TADOScalesForm>({0, 4, 7});
        else
            form = Open<TADOChordsForm>({0, 4, 7});
        Press(*form);
        Taken();
        form->close();
        EXPECT_EQ(Taken(), c.offs) << c.name;
        EXPECT_FALSE(Clock->IsActive()) << c.name;
        form.reset();
        EXPECT_TRUE(Taken().isEmpty()) << c.name;
    }
}

}  // namespace
