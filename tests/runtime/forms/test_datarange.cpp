// The range control: the value under a pixel, the mouse rules in their order
// of assignments and events, note names, and where the bar and the marker
// are drawn.
#include <QImage>
#include <QMouseEvent>
#include <functional>
#include <QTest>
#include <limits>
#include <vector>

#include "datarange.h"
#include "qtenvironment.h"
#include "rangemouse.h"

namespace {

::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment("test_forms"));

// A control of 300 pixels with a label column of 50: the bar runs from 50
// to 250 over 0..100 in steps of 10.
struct RangeFixture : ::testing::Test {
    // The control under test and the handlers' log, which lets tests compare which notifications
    // fired and in what order.
    TDataRange Range;
    std::vector<std::string> Events;

    void SetUp() override
    {
        Range.resize(300, 80);
        Range.LeftMargin = 50;
        Range.RightEdge = 250;
        Range.Min = 0;
        Range.Max = 100;
        Range.Quanta = 10;
        Range.Low = 20;
        Range.High = 60;
        Range.Start = 30;
        // Each handler logs the values it sees when called, so an entry shows the state at the
        // moment of firing, not at the end.
        Range.OnRangeChange = [this](TDataRange* r) {
            Events.push_back("range " + std::to_string(r->Low) + ".." + std::to_string(r->High));
        };
        Range.OnStartChange = [this](TDataRange* r) { Events.push_back("start " + std::to_string(r->Start)); };
    }
    // The bar is 200 pixels over 100 values, two pixels a value: XOf(40) is 130.
    int XOf(int value) const { return 50 + value * 2; }
};

}  // namespace

// kvRangeValueAt scales the offset from the left edge over the bar onto Min..Max, then truncates
// to the step. In the worked example 137 is 87 pixels in, 87 × 100 / 200 is 43.5, giving 43 with
// step 1 and 40 with step 10.
TEST(DataRangeValue, ValueUnderAPixel)
{
    struct Case {
        const char* name;
        int x, min, max, left, right, quanta, expected;
    };
    // Truncation goes toward zero on both sides: 10 pixels left of the bar is -5, giving 0 rather
    // than -10, and with Min -15 a value near -13 becomes -10.
    const Case cases[] = {
        {"the worked example", 137, 0, 100, 50, 250, 10, 40},
        {"step 1 keeps the value", 137, 0, 100, 50, 250, 1, 43},
        {"a step below 1 counts as 1", 137, 0, 100, 50, 250, 0, 43},
        {"a negative step counts as 1", 137, 0, 100, 50, 250, -5, 43},
        {"left of the bar truncates toward zero", 40, 0, 100, 50, 250, 10, 0},
        {"negative values truncate toward zero", 60, -15, 15, 50, 250, 10, -10},
        {"a bar of no width gives Min", 137, 7, 100, 50, 50, 10, 7},
        {"a bar of negative width gives Min", 137, 7, 100, 250, 50, 10, 7},
        {"wide products do not overflow", 2000000, 0, 2000000000, 0, 2000000, 1, 2000000000},
        {"Max equal to Min gives Min", 137, 5, 5, 50, 250, 1, 5},
    };
    // The wide case multiplies 2000000 by 2000000000, far past 32 bits, so reaching the expected
    // 2000000000 needs the product held in a wider type.
    for (const Case& c : cases)
        EXPECT_EQ(kvRangeValueAt(c.x, c.min, c.max, c.left, c.right, c.quanta), c.expected) << c.name;
}

TEST_F(RangeFixture, LeftPressSetsLowRoundedDown)
{
    // 137 maps to 43, so Low takes the step-10 value 40; a press starts the drag but fires
    // nothing, as notifications come on release.
    QTest::mousePress(&Range, Qt::LeftButton, {}, QPoint(137, 40));
    EXPECT_EQ(Range.Low, 40);
    EXPECT_TRUE(Range.IsDragging());
    EXPECT_TRUE(Events.empty());
}

TEST_F(RangeFixture, LeftPressKeepsLowWithinMinAndHigh)
{
    // 90 lies above High 60, so Low stops at 60; the later press at pixel 10 is left of the bar
    // and clamps to Min 0.
    QTest::mousePress(&Range, Qt::LeftButton, {}, QPoint(XOf(90), 40));
    EXPECT_EQ(Range.Low, 60) << "not above High";
    QTest::mouseRelease(&Range, Qt::LeftButton, {}, QPoint(XOf(90), 40));
    QTest::mousePress(&Range, Qt::LeftButton, {}, QPoint(10, 40));
    EXPECT_EQ(Range.Low, 0) << "not below Min";
}

// A collapsed range gives way to a press above it: the drag from there
// sets both ends. A press above an open range still stops at its top.
TEST_F(RangeFixture, APressAboveACollapsedRangeStartsTheNewRangeThere)
{
    // With Low equal to High at 20, a press at 30 sets both ends to 30 instead of stopping Low at
    // 20, so the drag to 70 gives 30..70.
    Range.Low = Range.High = 20;
    QTest::mousePress(&Range, Qt::LeftButton, {}, QPoint(XOf(30), 40));
    EXPECT_EQ(std::make_pair(Range.Low, Range.High), std::make_pair(30, 30));
    QTest::mouseMove(&Range, QPoint(XOf(70), 40));
    QTest::mouseRelease(&Range, Qt::LeftButton, {}, QPoint(XOf(70), 40));
    EXPECT_EQ(std::make_pair(Range.Low, Range.High), std::make_pair(30, 70));
    Range.Low = Range.High = 20;
    QTest::mousePress(&Range, Qt::LeftButton, {}, QPoint(XOf(10), 40));
    EXPECT_EQ(std::make_pair(Range.Low, Range.High), std::make_pair(10, 20)) << "below it, as ever";
    QTest::mouseRelease(&Range, Qt::LeftButton, {}, QPoint(XOf(10), 40));
}

// The click at 80 lies above High 60, so High follows to 80, and the range notification comes
// before the start one.
TEST_F(RangeFixture, RightClickAboveHighMovesHighThenFiresRangeBeforeStart)
{
    QTest::mouseClick(&Range, Qt::RightButton, {}, QPoint(XOf(80), 40));
    EXPECT_EQ(Range.Start, 80);
    EXPECT_EQ(Range.High, 80);
    EXPECT_EQ(Events, (std::vector<std::string>{"range 20..80", "start 80"}));
}

TEST_F(RangeFixture, RightClickBelowLowMovesLow)
{
    QTest::mouseClick(&Range, Qt::RightButton, {}, QPoint(XOf(10), 40));
    EXPECT_EQ(Range.Low, 10);
    EXPECT_EQ(Events, (std::vector<std::string>{"range 10..60", "start 10"}));
}

TEST_F(RangeFixture, RightClickInsideTheRangeFiresOnlyStart)
{
    QTest::mouseClick(&Range, Qt::RightButton, {}, QPoint(XOf(50), 40));
    EXPECT_EQ(Events, (std::vector<std::string>{"start 50"}));
}

TEST_F(RangeFixture, RightClickBeyondTheLimitsStopsAtThem)
{
    // Pixel 295 is past RightEdge: 245 pixels in maps to 122, held to Max 100 for both Start and
    // High.
    QTest::mouseClick(&Range, Qt::RightButton, {}, QPoint(295, 40));
    EXPECT_EQ(Range.Start, 100);
    EXPECT_EQ(Range.High, 100);
}

// With Start 50, a drag ending at 40 leaves Start above High, so Start is pulled down to 40 and
// its notification fires first, the reverse of a right click's order.
TEST_F(RangeFixture, DragEndingBelowStartPullsStartDownBeforeRange)
{
    Range.Start = 50;
    QTest::mousePress(&Range, Qt::LeftButton, {}, QPoint(XOf(20), 40));
    QTest::mouseMove(&Range, QPoint(XOf(40), 40));
    EXPECT_EQ(Range.High, 40) << "the drag moves High";
    QTest::mouseRelease(&Range, Qt::LeftButton, {}, QPoint(XOf(40), 40));
    EXPECT_FALSE(Range.IsDragging());
    EXPECT_EQ(Range.Low, 20);
    EXPECT_EQ(Range.High, 40);
    EXPECT_EQ(Events, (std::vector<std::string>{"start 40", "range 20..40"}));
}

TEST_F(RangeFixture, DragAboveStartKeepsStart)
{
    // A press at 10 and a release at 90 with no move between still sets High from the release
    // point.
    QTest::mousePress(&Range, Qt::LeftButton, {}, QPoint(XOf(10), 40));
    QTest::mouseRelease(&Range, Qt::LeftButton, {}, QPoint(XOf(90), 40));
    EXPECT_EQ(Range.Start, 30);
    EXPECT_EQ(Events, (std::vector<std::string>{"range 10..90"}));
}

TEST_F(RangeFixture, ReleaseOfOtherButtonsDoesNothing)
{
    QTest::mouseRelease(&Range, Qt::MiddleButton, {}, QPoint(XOf(90), 40));
    EXPECT_EQ(Range.High, 60);
    EXPECT_TRUE(Events.empty());
}

TEST_F(RangeFixture, WorksWithoutHandlersAndSurvivesAThrowingOne)
{
    // With both handlers cleared the mouse still sets the values; then a throwing start handler
    // does not stop Start from becoming 50.
    Range.OnRangeChange = nullptr;
    Range.OnStartChange = nullptr;
    QTest::mouseClick(&Range, Qt::RightButton, {}, QPoint(XOf(80), 40));
    QTest::mousePress(&Range, Qt::LeftButton, {}, QPoint(XOf(10), 40));
    QTest::mouseRelease(&Range, Qt::LeftButton, {}, QPoint(XOf(90), 40));
    EXPECT_EQ(Range.Low, 10);
    EXPECT_EQ(Range.High, 90);
    Range.OnStartChange = [](TDataRange*) { throw std::runtime_error("handler"); };
    QTest::mouseClick(&Range, Qt::RightButton, {}, QPoint(XOf(50), 40));
    EXPECT_EQ(Range.Start, 50);
}

TEST_F(RangeFixture, SettingFromCodeFiresNothing)
{
    Range.Low = 0;
    Range.High = 100;
    Range.Start = 5;
    Range.PenColor = Qt::green;
    Range.FillColor = Qt::yellow;
    EXPECT_TRUE(Events.empty());
}

TEST(DataRangeNames, Pitch2Str)
{
    struct Case {
        const char* name;
        bool flat;
        int pitch;
        const char* expected;
    };
    // The octave is the pitch divided by 12 rounded down and the name comes from the remainder in
    // 0..11, so 60 is C 5 and -1 is B -1; natural names pad with a second space. For the lowest
    // int the floor quotient is -178956971 and the remainder 4, an E.
    const Case cases[] = {
        {"middle C", false, 60, "C  5"},     {"sharp", false, 61, "C# 5"},
        {"flat", true, 61, "Db 5"},          {"B flat", true, 70, "Bb 5"},
        {"the top pitch", false, 127, "G  10"}, {"pitch 0", false, 0, "C  0"},
        {"below 0 stays in the table", false, -1, "B  -1"}, {"far below 0", true, -13, "B  -2"},
        {"the lowest int", false, std::numeric_limits<int>::min(), "E  -178956971"},
    };
    TDataRange range;
    for (const Case& c : cases) {
        range.IsFlat = c.flat;
        QString text;
        range.Pitch2Str(text, c.pitch);
        EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST_F(RangeFixture, BarAndMarkerAreDrawnWhereTheValuesAre)
{
    // The fixture gives a bar from Low 20 at 50 + 40 to High 60 at 50 + 120, filled one pixel
    // inside each end, and the marker at Start 30, one pixel right of 50 + 60.
    Range.LeftMargin = 50;
    // Grabbing paints the control, so the bar's blue and the marker's red can be read from the
    // image.
    const QImage image = Range.grab().toImage();
    // Paint keeps RightEdge at the width less the label column.
    EXPECT_EQ(Range.RightEdge, 250);
    const QRect bar = Range.BarRect();
    EXPECT_EQ(bar.left(), 50 + 40 + 1);
    EXPECT_EQ(bar.right(), 50 + 120 - 1);
    EXPECT_EQ(image.pixelColor(bar.center()), QColor(Qt::blue));
    EXPECT_EQ(Range.MarkerX(), 50 + 60 + 1);
    EXPECT_EQ(image.pixelColor(Range.MarkerX(), Range.Bottom - 1), QColor(Qt::red));
}

TEST_F(RangeFixture, MaxEqualToMinDrawsAnEmptyBarAndTheMarkerAtTheLeft)
{
    // With all five values equal there is no span to scale over: the bar is empty and the marker
    // sits at the left edge plus one, 51.
    Range.Min = Range.Max = Range.Low = Range.High = Range.Start = 5;
    const QImage image = Range.grab().toImage();
    EXPECT_TRUE(Range.BarRect().isEmpty());
    EXPECT_EQ(Range.MarkerX(), 51);
    EXPECT_EQ(image.pixelColor(51, Range.Bottom - 1), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(150, Range.Bottom - 1), QColor(Qt::blue));
}

TEST_F(RangeFixture, HoverShowsTheValueWithoutChangingIt)
{
    // A move with no button held shows a value but changes neither end and fires nothing.
    QTest::mouseMove(&Range, QPoint(XOf(70), 40));
    EXPECT_EQ(Range.Low, 20);
    EXPECT_EQ(Range.High, 60);
    EXPECT_TRUE(Events.empty());
}

// The value under the mouse is drawn in the label column until the control
// is loaded with another variable, however a form loads it (its members set
// from code and a repaint), is disabled or the mouse leaves it: then it is
// drawn no more, over the new labels, until the mouse moves over the control
// again.
TEST(DataRangeHover, LoadingAnotherVariableTakesTheValueUnderTheMouseAway)
{
    // Each case loads the control its own way; next is the hover text expected at the old column
    // of 70 once the mouse moves there again, or null when no move is tried.
    struct Case {
        const char* name;
        std::function<void(TDataRange&)> load;
        const char* next;  // the value under the mouse at 70's column afterwards
    };
    const Case cases[] = {
        {"other limits",
         [](TDataRange& r) { r.Min = 1; r.Max = 16; r.Quanta = 1; r.Low = 2; r.High = 8; r.Start = 4; }, "11"},
        {"a pitch variable",
         [](TDataRange& r) { r.IsPitch = true; r.Max = 127; r.Quanta = 1; r.Low = 48; r.High = 72; r.Start = 64; },
         "E  7"},
        {"the same limits, another range and start",
         [](TDataRange& r) { r.Low = 10; r.High = 90; r.Start = 50; }, "70"},
        {"another step", [](TDataRange& r) { r.Quanta = 20; }, "60"},
        {"the same values shown for another variable", [](TDataRange& r) { r.Reload(); }, "70"},
        {"disabled", [](TDataRange& r) { r.setEnabled(false); }, nullptr},
        {"the mouse gone from it",
         [](TDataRange& r) {
             QEvent leave(QEvent::Leave);
             QApplication::sendEvent(&r, &leave);
         },
         "70"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDataRange range;
        range.resize(300, 80);
        range.LeftMargin = 50;
        range.RightEdge = 250;
        range.Quanta = 10;
        range.Low = 20;
        range.High = 60;
        range.Start = 30;
        range.show();
        // Waiting for exposure makes the move and the grab act on a painted, visible window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&range));
        // The column is found before the load: 190 under 0..100. Afterwards that pixel reads 1 +
        // 140 × 15 / 200, 11.5, shown as 11 under 1..16; 88 under a pitch range of 0..127, E of
        // octave 7; and 60 with a step of 20.
        const int x70 = rangeColumnOf(&range, 70);
        hoverRange(&range, 70);
        EXPECT_EQ(range.HoverValue(), QStringLiteral("70"));
        EXPECT_GT(hoverPixels(&range), 0) << "the value under the mouse is drawn";

        c.load(range);
        // The load is followed by a repaint and event processing, as a form does after setting
        // members, before the label column is checked.
        range.update();
        QCoreApplication::processEvents();
        EXPECT_EQ(hoverPixels(&range), 0) << "nothing of it is drawn after the load";
        EXPECT_EQ(range.HoverValue(), QString());
        // A disabled control is not hovered again.
        if (!c.next)
            continue;
        // The move goes straight to the control with no button, as the window system delivers it,
        // at the column found before the load.
        QMouseEvent move(QEvent::MouseMove, QPoint(x70, 40), range.mapToGlobal(QPoint(x70, 40)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&range, &move);
        EXPECT_EQ(range.HoverValue(), QString::fromLatin1(c.next)) << "the mouse over it again";
        EXPECT_GT(hoverPixels(&range), 0);
    }
}
