// The time bar: the refresh copies the active view's range, the tempo and
// the play position into the controls; typing a time, dragging a measure bar
// and dragging the tempo bar hand their values on; the refresh pauses while a
// time is edited.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

#include "kvmessages.h"
#include "mainformprobe.h"

namespace {

class TimeBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        kvSetMessageSink(&Sink);
        Form = std::make_unique<TKorvaneMainForm>(nullptr, QString());
        Probe().Use(nullptr, nullptr, &Controller);
        Form->show();
        View = new FakeView;
        View->Root = &Root;
        Probe().AddView(View);
        Root.Attributes["TicksPerMeasure"] = 960;
        Root.Attributes["TicksPerBeat"] = 240;
        Root.Attributes["Measures"] = 96;
        kvSendMessage(Form.get(), WM_UPDATEFRAME);
        View->Calls.clear();
    }
    void TearDown() override
    {
        Form.reset();
        kvSetMessageSink(nullptr);
    }
    TKorvaneMainFormProbe Probe() { return TKorvaneMainFormProbe{*Form}; }
    QLineEdit* Field(const char* name) { return Probe().Child<QLineEdit>(name); }
    QProgressBar* Bar(const char* name) { return Probe().Child<QProgressBar>(name); }
    // A mouse event at a place of another widget, delivered to target.
    static void mouse(QWidget* target, QEvent::Type type, QWidget* placeOf, int x,
                      Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPoint global = placeOf->mapToGlobal(QPoint(x, placeOf->height() / 2));
        const QPoint local = target->mapFromGlobal(global);
        QMouseEvent event(type, local, local, global, button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button), modifiers);
        QApplication::sendEvent(target, &event);
    }

    KVRecordingSink Sink;
    FakeIOController Controller;
    AttributeObject Root;
    std::unique_ptr<TKorvaneMainForm> Form;
    FakeView* View = nullptr;
};

}  // namespace

TEST_F(TimeBar, TheRefreshShowsTheViewsRangeTempoAndPosition)
{
    View->StartTime = 960 * 4;
    View->EndTime = 960 * 20 + 240;
    Controller.PlayPosition = 960 + 480 + 5;
    // The fields start with the text of time 0 as the view writes it.
    EXPECT_EQ(Field("txtStart")->displayText(), QStringLiteral("    1:01:000"));
    EXPECT_EQ(Field("txtEnd")->displayText(), QStringLiteral("    1:01:000"));
    Probe().RefreshTimes();
    EXPECT_EQ(Field("txtStart")->displayText(), QStringLiteral("    5:01:000"));
    EXPECT_EQ(Field("txtEnd")->displayText(), QStringLiteral("   21:02:000"));
    EXPECT_EQ(Bar("StartBar1")->maximum(), 96);
    EXPECT_EQ(Bar("StartBar1")->value(), 4);
    EXPECT_EQ(Bar("EndBar1")->value(), 20);
    EXPECT_EQ(Probe().Child<QLabel>("txtTempo")->text(), QStringLiteral("120"));
    EXPECT_EQ(Probe().Child<QLabel>("txtPlayTime")->text(), QStringLiteral("    2:03:005"));
    EXPECT_EQ(View->PlayPositions.last(), 960 + 480 + 5);
    EXPECT_TRUE(View->Calls.filter(QStringLiteral("Set")).isEmpty());  // showing is not setting
}

TEST_F(TimeBar, TheEndOfAPlaybackStopsTheViewOnce)
{
    Probe().Button("PlayBtn")->setChecked(true);
    Controller.PlayPosition = -1;
    Probe().RefreshTimes();
    // Nothing played yet: an offline run of the view goes on.
    EXPECT_FALSE(View->Calls.contains(QStringLiteral("Stop")));
    EXPECT_FALSE(Probe().Button("PlayBtn")->isChecked());
    EXPECT_EQ(Probe().Child<QLabel>("txtPlayTime")->text(), QStringLiteral("    1:01:000"));

    Controller.PlayPosition = 960;
    Probe().RefreshTimes();
    Controller.PlayPosition = -1;
    Probe().RefreshTimes();
    Probe().RefreshTimes();
    EXPECT_EQ(View->Calls.count(QStringLiteral("Stop")), 1);
    EXPECT_EQ(View->PlayPositions.last(), 0);
}

// A playback the user stops has ended there: a run started at once after
// it, whose playback comes only once its first measure is composed, is not
// taken for that playback's end by the next refresh.
TEST_F(TimeBar, AStoppedPlaybackStopsNoRunStartedAfterIt)
{
    Controller.State = ioPlay | ioStop;
    kvSendMessage(Form.get(), WM_UPDATEFRAME);
    Controller.PlayPosition = 960;
    Probe().RefreshTimes();
    ASSERT_TRUE(Probe().Button("StopBtn")->isEnabled());
    QTest::mouseClick(Probe().Button("StopBtn"), Qt::LeftButton);
    Controller.PlayPosition = -1;
    View->Calls.clear();
    Probe().RefreshTimes();
    EXPECT_FALSE(View->Calls.contains(QStringLiteral("Stop")));
}

TEST_F(TimeBar, TypingATimeSetsTheViewsRangeAndPausesTheRefresh)
{
    Probe().StartTimeThread();
    ASSERT_TRUE(Probe().TimeThreadActive());
    QLineEdit* start = Field("txtStart");
    start->setFocus();
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(start, &in);
    EXPECT_FALSE(Probe().TimeThreadActive());
    // Entering the field puts zeros in the measure's blanks.
    EXPECT_EQ(start->displayText(), QStringLiteral("00001:01:000"));
    start->selectAll();
    QTest::keyClicks(start, "00012020000");
    // A letter does nothing.
    QTest::keyClicks(start, "x");
    EXPECT_EQ(start->displayText(), QStringLiteral("00012:02:000"));
    QTest::keyClick(start, Qt::Key_Return);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(start, &out);
    EXPECT_TRUE(View->Calls.contains(QStringLiteral("SetStartTime %1").arg(11 * 960 + 240)));
    EXPECT_EQ(View->StartTime, 11 * 960 + 240);
    EXPECT_TRUE(Probe().TimeThreadActive());
    // Left, the field shows the time again as the view writes it.
    Probe().RefreshTimes();
    EXPECT_EQ(start->displayText(), QStringLiteral("   12:02:000"));
}

TEST_F(TimeBar, DraggingTheMeasureBarsMovesTheRange)
{
    View->StartTime = 0;
    View->EndTime = 960 * 60;
    Probe().RefreshTimes();
    struct Case {
        const char* name;
        const char* small;
        const char* large;
        int x;
        Qt::KeyboardModifiers modifiers;
        int start, end;
    } cases[] = {
        {"start to the middle", "StartBar1", "StartBar2", 76, Qt::NoModifier, 48 * 960, 60 * 960},
        {"start with Alt", "StartBar1", "StartBar2", 76, Qt::AltModifier, 24 * 960, 60 * 960},
        {"start never past the end", "StartBar1", "StartBar2", 151, Qt::NoModifier, 60 * 960, 60 * 960},
        {"end with Alt", "EndBar1", "EndBar2", 152, Qt::AltModifier, 60 * 960, 60 * 960},
        {"end never before the start", "EndBar1", "EndBar2", 0, Qt::NoModifier, 60 * 960, 60 * 960},
        {"end to the right", "EndBar1", "EndBar2", 150, Qt::NoModifier, 60 * 960, 94 * 960},
    };
    for (const Case& c : cases) {
        QProgressBar* small = Bar(c.small);
        QProgressBar* large = Bar(c.large);
        mouse(small, QEvent::MouseButtonPress, large, 0);
        EXPECT_TRUE(large->parentWidget()->isVisible()) << c.name;
        mouse(small, QEvent::MouseMove, large, c.x, Qt::LeftButton, c.modifiers);
        mouse(small, QEvent::MouseButtonRelease, large, c.x);
        EXPECT_FALSE(large->parentWidget()->isVisible()) << c.name;
        EXPECT_EQ(View->StartTime, c.start) << c.name;
        EXPECT_EQ(View->EndTime, c.end) << c.name;
    }
    // Another button moves the start a beat on, not past the end.
    View->StartTime = 960;
    QProgressBar* small = Bar("StartBar1");
    mouse(small, QEvent::MouseButtonPress, small, 0, Qt::RightButton);
    mouse(small, QEvent::MouseButtonRelease, small, 0, Qt::RightButton);
    EXPECT_EQ(View->StartTime, 960 + 240);
}

TEST_F(TimeBar, DraggingTheTempoBarSetsTheTempo)
{
    QLabel* tempo = Probe().Child<QLabel>("txtTempo");
    QProgressBar* bar = Bar("TempoBar");
    mouse(tempo, QEvent::MouseButtonPress, tempo, 1);
    EXPECT_TRUE(bar->parentWidget()->isVisible());
    struct Case {
        int x, tempo;
    } cases[] = {{100, 240}, {0, 40}, {40, 120}, {-5, 40}, {300, 240}};
    for (const Case& c : cases) {
        Controller.Calls.clear();
        mouse(tempo, QEvent::MouseMove, bar, c.x);
        EXPECT_EQ(tempo->text(), QString::number(c.tempo)) << c.x;
        EXPECT_EQ(Controller.Calls, QStringList{QStringLiteral("SetTempo %1 -1").arg(c.tempo)}) << c.x;
        EXPECT_EQ(Probe().Tempo(), c.tempo);
    }
    mouse(tempo, QEvent::MouseButtonRelease, bar, 40);
    EXPECT_FALSE(bar->parentWidget()->isVisible());
}

TEST_F(TimeBar, TheTimeControlsNeedAChildWindow)
{
    for (const char* name : {"txtStart", "txtEnd"})
        EXPECT_TRUE(Field(name)->isEnabled()) << name;
    Form->ClientArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    kvSendMessage(Form.get(), WM_UPDATEFRAME);
    for (const char* name : {"txtStart", "txtEnd"})
        EXPECT_FALSE(Field(name)->isEnabled()) << name;
    for (const char* name : {"StartBar1", "EndBar1"})
        EXPECT_FALSE(Bar(name)->isEnabled()) << name;
    Probe().RefreshTimes();  // does nothing
}
