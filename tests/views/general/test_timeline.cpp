// The time line: ticks to pixels, the ruler's marks, the measure lines, the
// zoom and the clipping of the drawing operations, checked in the pixels of
// the time line's bitmap.
#include "viewfixture.h"

namespace {

// Each case gives a time and a left time in ticks, a zoom in ticks per pixel and the expected
// column. The column is (time − left) / tpp cut toward zero. So 1219 at left 960 and 20 ticks per
// pixel is 259 / 20 = 12.95, giving 12, and 950 gives −0.5, giving 0 rather than −1.
TEST(TimeLineGeometry, TicksToPixels)
{
    struct Case {
        const char* name;
        int time, left;
        double tpp;
        int x;
    } cases[] = {
        {"origin", 0, 0, 20.0, 0},
        {"whole pixels", 1000, 960, 20.0, 2},
        {"truncated", 1219, 960, 20.0, 12},
        {"left of the edge truncates toward zero", 950, 960, 20.0, 0},
        {"far left", 0, 960, 20.0, -48},
        {"fine zoom", 1000, 0, 1.25, 800},
        {"coarse zoom", 1000, 0, 40.0, 25},
        {"zero zoom is guarded", 1000, 0, 0.0, 0},
        {"negative zoom is guarded", 1000, 0, -5.0, 0},
        {"huge distance saturates", INT_MAX, INT_MIN, 0.5, INT_MAX},
    };
    // A zoom of zero or below yields column 0 and no division. In the last case INT_MAX − INT_MIN
    // is about 4.3 billion ticks, more than an int holds, and the column is expected to stop at
    // INT_MAX rather than wrap.
    for (const Case& c : cases)
        EXPECT_EQ(kvTimeToX(c.time, c.left, c.tpp), c.x) << c.name;
}

// kvRulerMarks takes the left time, the zoom, ticks per measure, beats per measure, the column
// where the time line starts and the width. It returns labels as (column, measure number) pairs
// and the columns of the tick marks.
TEST(TimeLineGeometry, RulerNumbersEveryMeasureWhenWide)
{
    // 960 ticks at 20 ticks per pixel: 48 pixels a measure, every beat ticked.
    const TRulerMarks marks = kvRulerMarks(0, 20.0, 960, 4, 0, 200);
    // A measure is 960 / 20 = 48 pixels, so measure n starts at column 48·(n − 1). Each label sits
    // 5 columns left of its measure, hence −5, 43, 91 and so on. Measure 6, at column 240, lies
    // past the width of 200.
    const std::vector<std::pair<int, int>> labels = {{-5, 1}, {43, 2}, {91, 3}, {139, 4}, {187, 5}};
    EXPECT_EQ(marks.Labels, labels);
    // Four beats of 12 pixels each are ticked, each tick 2 columns left of its beat: beats at 0,
    // 12, 24 give −2, 10, 22. Only the first six are compared.
    const std::vector<int> firstTicks = {-2, 10, 22, 34, 46, 58};
    EXPECT_EQ(std::vector<int>(marks.Ticks.begin(), marks.Ticks.begin() + 6), firstTicks);
}

TEST(TimeLineGeometry, RulerNumbersEveryOtherMeasureWhenNarrow)
{
    // At 40 ticks per pixel a measure is 24 pixels: measures 1, 3, 5 ...
    const TRulerMarks marks = kvRulerMarks(0, 40.0, 960, 4, 0, 100);
    const std::vector<std::pair<int, int>> labels = {{-5, 1}, {43, 3}, {91, 5}};
    EXPECT_EQ(marks.Labels, labels);
    // Beats are only 6 pixels apart here and get no tick of their own; each measure start 0, 24,
    // 48 and on gets one, 2 columns to its left.
    const std::vector<int> ticks = {-2, 22, 46, 70, 94, 118};
    EXPECT_EQ(marks.Ticks, ticks);
}

TEST(TimeLineGeometry, RulerFollowsScrollingAndTheTimeLineEdge)
{
    struct Case {
        const char* name;
        int left;
        double tpp;
        int edge;
        int firstColumn, firstMeasure;
    } cases[] = {
        {"scrolled by whole measures", 1920, 20.0, 0, -5, 3},
        {"scrolled into a measure", 2400, 20.0, 0, -29, 3},
        {"time line right of the tree", 0, 20.0, 230, 225, 1},
        {"fine zoom", 960, 1.25, 0, -5, 2},
        {"three beats of 240", 720, 20.0, 0, -5, 2},
    };
    // Scrolled to 1920 ticks (96 pixels), measure 3 starts at column 0 and is labelled at −5. At
    // 2400 it started 480 ticks, or 24 pixels, before the edge, so its label is at −24 − 5 = −29:
    // the measure holding the left time is labelled even when it began off screen. With the time
    // line at column 230, every column shifts by 230, giving 225.
    for (const Case& c : cases) {
        // Only the "three beats of 240" case uses 720 ticks a measure, picked by comparing its
        // name; its left time of 720 is then exactly the start of measure 2.
        const int ticksPerMeasure = std::string(c.name) == "three beats of 240" ? 720 : 960;
        const TRulerMarks marks = kvRulerMarks(c.left, c.tpp, ticksPerMeasure, 4, c.edge, 2000);
        ASSERT_FALSE(marks.Labels.empty()) << c.name;
        EXPECT_EQ(marks.Labels.front().first, c.firstColumn) << c.name;
        EXPECT_EQ(marks.Labels.front().second, c.firstMeasure) << c.name;
    }
}

TEST(TimeLineGeometry, DegenerateMetersEndAndDrawNothing)
{
    struct Case {
        const char* name;
        double tpp;
        int ticksPerMeasure, beats;
    } cases[] = {
        {"no ticks per measure", 20.0, 0, 4},
        {"negative measure", 20.0, -960, 4},
        {"measure narrower than a pixel", 40.0, 30, 1},
        {"zero zoom", 0.0, 960, 4},
    };
    // A measure of zero or fewer ticks, one under a pixel wide (30 ticks at 40 per pixel is 0.75),
    // or a zoom of 0 must each give no labels and no measure lines, and both calls must return.
    for (const Case& c : cases) {
        EXPECT_TRUE(kvRulerMarks(0, c.tpp, c.ticksPerMeasure, c.beats, 0, 500).Labels.empty()) << c.name;
        EXPECT_TRUE(kvMeasureLineColumns(0, c.tpp, c.ticksPerMeasure, 500).empty()) << c.name;
    }
    // No beats: measures are still numbered and ticked once.
    const TRulerMarks marks = kvRulerMarks(0, 20.0, 960, 0, 0, 100);
    // With 0 beats, a width of 100 holds the measure starts 0, 48 and 96, and each gets one label
    // and exactly one tick.
    EXPECT_EQ(marks.Labels.size(), 3u);
    EXPECT_EQ(marks.Ticks.size(), 3u);
}

// kvMeasureLineColumns lists measure starts from the left time across a width of 180. At left
// 1000, the measure at 960 would be column −2 and is skipped, so the first is 1920: (1920 − 1000)
// / 20 = 46. The next after 142 would be 190, past the width. Column 0 is kept when a measure
// starts exactly there.
TEST(TimeLineGeometry, MeasureLines)
{
    struct Case {
        const char* name;
        int left;
        double tpp;
        std::vector<int> columns;
    } cases[] = {
        {"from the start", 0, 20.0, {0, 48, 96, 144}},
        {"first measure after the left edge", 1000, 20.0, {46, 94, 142}},
        {"coarse", 0, 40.0, {0, 24, 48, 72, 96, 120, 144, 168}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvMeasureLineColumns(c.left, c.tpp, 960, 180), c.columns) << c.name;
}

// Every test opens the view in SetUp; the helpers below read back the probe's bitmap of the time
// line.
class TimeLineView : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Open();
    }
    // Draws with the view's drawing operations into a white bitmap.
    void DrawWith(const std::function<void(QPainter&)>& draw)
    {
        // The bitmap is made white before drawing, so any non-white pixel afterwards came from the
        // draw call; the red brush is what a filled block shows inside.
        TChildFormProbe probe = Probe();
        ASSERT_TRUE(probe.OpenCanvas());
        probe.Bitmap().fill(Qt::white);
        // The lambda runs at once and its canvas is dereferenced; GetTimelineInfo hands out a
        // canvas only between OpenCanvas, asserted above, and CloseCanvas.
        QPainter& canvas = *[&] {
            TTimelineInfo info;
            Form->GetTimelineInfo(info);
            return info.Canvas;
        }();
        canvas.setPen(Qt::blue);
        canvas.setBrush(Qt::red);
        draw(canvas);
        probe.CloseCanvas();
    }
    // Any colour other than white counts, so outlines, fills and the edges of text all register.
    bool Painted(int x, int y) { return Probe().Bitmap().pixel(x, y) != QColor(Qt::white).rgb(); }
    // The columns of pixel row y that are not white, from 0 to `upTo`.
    std::vector<int> PaintedColumns(int y, int upTo = 40)
    {
        std::vector<int> columns;
        for (int x = 0; x <= upTo; ++x)
            if (Painted(x, y))
                columns.push_back(x);
        return columns;
    }
    static std::vector<int> Span(int first, int last)
    {
        std::vector<int> v;
        for (int x = first; x <= last; ++x)
            v.push_back(x);
        return v;
    }
    // A QRect built from corner points includes both corners: 501 columns wide and 29 rows high,
    // rows 0 to 28.
    const QRect Row = QRect(QPoint(0, 0), QPoint(500, 28));
};

TEST_F(TimeLineView, TimelineInfoIsTheZoomAndTheScrollPosition)
{
    TTimelineInfo info;
    Form->GetTimelineInfo(info);
    EXPECT_EQ(info.Canvas, nullptr);  // no drawing is going on
    EXPECT_EQ(info.LeftTime, 0);
    EXPECT_EQ(info.TicksPerPixel, 20);
    EXPECT_GT(info.Width, 100);
    Probe().ScrollBar()->setValue(960);
    Probe().ZoomIn();
    Probe().ZoomIn();
    Probe().ZoomIn();  // 2.5
    Form->GetTimelineInfo(info);
    EXPECT_EQ(info.LeftTime, 960);
    // After scrolling to 960 and three zoom steps 20 → 10 → 5 → 2.5, TicksPerPixel reads 2: the
    // info carries the zoom as a whole number cut down.
    EXPECT_EQ(info.TicksPerPixel, 2);
}

// Zooming in halves the ticks per pixel and stops at 1.25, so the fifth step repeats it; zooming
// out doubles and stops at 40. The zoom is set back to 20 through the probe's reference before
// zooming out.
TEST_F(TimeLineView, ZoomSteps)
{
    TChildFormProbe probe = Probe();
    const double in[] = {10.0, 5.0, 2.5, 1.25, 1.25};
    for (double expected : in) {
        probe.ZoomIn();
        EXPECT_DOUBLE_EQ(probe.TicksPerPixel(), expected);
    }
    probe.TicksPerPixel() = 20.0;
    probe.ZoomOut();
    EXPECT_DOUBLE_EQ(probe.TicksPerPixel(), 40.0);
    probe.ZoomOut();
    EXPECT_DOUBLE_EQ(probe.TicksPerPixel(), 40.0);
}

// The page is the width in pixels times the zoom, and the maximum is the 96000-tick composition
// less one page, so the last page ends at the end. The single step is half a measure and the large
// change five measures: 480 and 4800 for 960 ticks, then 360 and 3600 once three beats of 240 make
// 720.
TEST_F(TimeLineView, ScrollBarFollowsTheZoomAndTheMeter)
{
    TChildFormProbe probe = Probe();
    const int width = probe.Width();
    EXPECT_EQ(probe.PageSize(), width * 20);
    EXPECT_EQ(probe.ScrollBar()->maximum(), 96000 - width * 20);
    EXPECT_EQ(probe.ScrollBar()->singleStep(), 480);
    EXPECT_EQ(probe.LargeChange(), 4800);
    probe.ZoomOut();
    EXPECT_EQ(probe.PageSize(), width * 40);

    Root->Attributes[QStringLiteral("BeatsPerMeasure")] = 3;
    // WM_OBJECTCHANGED for the root makes the view take up BeatsPerMeasure again, giving 3 × 240 =
    // 720 ticks a measure.
    kvSendMessage(Form, WM_OBJECTCHANGED, intptr_t(Root), 0);
    EXPECT_EQ(probe.TicksPerMeasure(), 720);
    EXPECT_EQ(probe.ScrollBar()->singleStep(), 360);
    EXPECT_EQ(probe.LargeChange(), 3600);
}

TEST_F(TimeLineView, EventBlockFillsInsideItsColumns)
{
    Probe().ScrollBar()->setValue(960);
    // Scrolled to 960, the block 1000..1200 spans columns 2 to 12. It is painted only on columns 3
    // to 10 and rows 3 to 26 of the 0..28 row: one column inside its start, two inside its end,
    // and red inside.
    DrawWith([&](QPainter&) { Form->DrawEventBlock(Row, nullptr, 1000, 1200); });
    EXPECT_EQ(PaintedColumns(10), Span(3, 10));
    EXPECT_FALSE(Painted(5, 2));
    EXPECT_TRUE(Painted(5, 3));
    EXPECT_TRUE(Painted(5, 26));
    EXPECT_FALSE(Painted(5, 27));
    EXPECT_EQ(Probe().Bitmap().pixel(5, 10), QColor(Qt::red).rgb());
}

TEST_F(TimeLineView, BlocksAndLinesAreClippedAtTheEdges)
{
    // All cases start at left time 960. A block or line that starts before the left edge is cut at
    // column 0; one that ends at or before column 0 draws nothing. A line covers columns up to one
    // before its end column: end 12 paints 0..11, end 1 paints only column 0. The block keeps its
    // inset, 1..10. A range starting at column w, one past the last, draws nothing.
    Probe().ScrollBar()->setValue(960);
    const int w = Probe().Width();
    struct Case {
        const char* name;
        int from, to;
        std::vector<int> block;  // painted columns of row 10, up to column 40
        std::vector<int> line;   // painted columns of row 5
    } cases[] = {
        {"starts left of the range", 0, 1200, Span(1, 10), Span(0, 11)},
        {"ends at the left edge", 0, 960, {}, {}},
        {"ends one pixel in", 0, 980, {}, {0}},
        {"starts right of the range", 960 + w * 20, 960 + w * 20 + 400, {}, {}},
    };
    for (const Case& c : cases) {
        DrawWith([&](QPainter&) {
            Form->DrawEventBlock(Row, nullptr, c.from, c.to);
            Form->DrawEventLine(Row, nullptr, c.from, c.to, 5);
        });
        EXPECT_EQ(PaintedColumns(10), c.block) << c.name;
        EXPECT_EQ(PaintedColumns(5), c.line) << c.name;
    }
    // A line reaching past the right edge stops at the last column.
    DrawWith([&](QPainter&) { Form->DrawEventLine(Row, nullptr, 960, 960 + w * 40, 5); });
    // The range 960 .. 960 + w·40 ends 2·w columns right, but the line is cut at column w − 1 and
    // still begins at column 0.
    EXPECT_TRUE(Painted(w - 1, 5));
    EXPECT_TRUE(Painted(0, 5));
}

// A note's line at a height outside its row (a pitch outside the MIDI range)
// would be drawn over the rows around it.
TEST_F(TimeLineView, EventLinesOutsideTheirRowAreNotDrawn)
{
    // The row runs from y 10 to 20 inclusive. A line whose y falls outside it draws nothing
    // anywhere, rather than being clamped to the row's edge.
    const QRect row(QPoint(0, 10), QPoint(500, 20));
    struct Case {
        const char* name;
        int y;
        bool drawn;
    } cases[] = {
        {"above the row", 9, false}, {"the row's top", 10, true}, {"the row's bottom", 20, true},
        {"below the row", 21, false}, {"far below", 400, false},
    };
    for (const Case& c : cases) {
        DrawWith([&](QPainter&) { Form->DrawEventLine(row, nullptr, 0, 400, c.y); });
        bool any = false;
        // Every row of the bitmap is scanned, over columns 0 to 40, where a line starting at time
        // 0 would begin.
        for (int y = 0; y < Probe().Bitmap().height(); ++y)
            any = any || !PaintedColumns(y).empty();
        EXPECT_EQ(any, c.drawn) << c.name;
        if (c.drawn) {
            EXPECT_FALSE(PaintedColumns(c.y).empty()) << c.name;
        }
    }
}

// Each vertical line and point is checked at the column kvTimeToX gives at left time 0: time 100
// is column 5, while 0 and −400 give columns 0 and −20, where nothing may appear. Of the line from
// y 10, rows 11 and 20 are painted.
TEST_F(TimeLineView, VerticalLinesAndPointsAtColumnZeroDrawNothing)
{
    struct Case {
        const char* name;
        int time;
        bool drawn;
    } cases[] = {
        {"column 0", 0, false},
        {"left of the range", -400, false},
        {"column 5", 100, true},
    };
    for (const Case& c : cases) {
        DrawWith([&](QPainter&) { Form->DrawVerticalLine(Row, nullptr, c.time, 10); });
        const int x = kvTimeToX(c.time, 0, 20.0);
        EXPECT_EQ(x > 0 && Painted(x, 20), c.drawn) << c.name;
        EXPECT_EQ(x > 0 && Painted(x, 11), c.drawn) << c.name;
        if (x > 0) {
            EXPECT_FALSE(Painted(x, 10)) << c.name << ": the end point is excluded";
        }
        DrawWith([&](QPainter&) { Form->DrawPoint(Row, nullptr, c.time, 14); });
        // A point drawn at y 14 is accepted on row 14 or row 13.
        EXPECT_EQ(!PaintedColumns(14).empty() || !PaintedColumns(13).empty(), c.drawn) << c.name;
    }
    // At the right edge nothing either.
    const int w = Probe().Width();
    // Time w·20 is column w, one past the last column, so the whole of row 20 must stay white.
    DrawWith([&](QPainter&) { Form->DrawVerticalLine(Row, nullptr, w * 20, 10); });
    EXPECT_EQ(PaintedColumns(20, w - 1), std::vector<int>());
}

// Unstretched, the 4 × 4 picture sits at the block's top-left corner (column 1, row 3), and the
// rest of the block keeps the red fill. Stretched, it fills the block, which for 0..400, columns
// 0..20, still ends before column 19. A null picture draws nothing, not even the block.
TEST_F(TimeLineView, EventImageIsStretchedOrDrawnAtTheCorner)
{
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::green);
    DrawWith([&](QPainter&) { Form->DrawEventImage(Row, nullptr, &picture, false, 0, 400); });
    EXPECT_EQ(Probe().Bitmap().pixel(1, 3), QColor(Qt::green).rgb());
    EXPECT_EQ(Probe().Bitmap().pixel(10, 10), QColor(Qt::red).rgb());
    DrawWith([&](QPainter&) { Form->DrawEventImage(Row, nullptr, &picture, true, 0, 400); });
    EXPECT_EQ(Probe().Bitmap().pixel(10, 10), QColor(Qt::green).rgb());
    EXPECT_FALSE(Painted(19, 10));
    DrawWith([&](QPainter&) { Form->DrawEventImage(Row, nullptr, nullptr, true, 0, 400); });
    EXPECT_FALSE(Painted(10, 10));
}

TEST_F(TimeLineView, TextIsClippedToItsRangeAndTitlesNeedTheOwnRow)
{
    const QString text = QStringLiteral("WWWWWWWWWWWWWWWWWWWW");
    // The range 0..200 is columns 0..10. Twenty wide letters run well past column 10, yet nothing
    // is painted from column 10 on, so text is clipped to its range.
    DrawWith([&](QPainter&) { Form->DrawEventText(Row, text, 0, 200); });
    bool inside = false;
    for (int y = 2; y < 28; ++y)
        for (int x = 0; x < 10; ++x)
            inside = inside || Painted(x, y);
    EXPECT_TRUE(inside);
    for (int y = 0; y < 29; ++y)
        for (int x = 10; x < 60; ++x)
            ASSERT_FALSE(Painted(x, y)) << x << "," << y;

    // A row title is drawn only while OwnRow is set.
    Probe().OwnRow() = false;
    DrawWith([&](QPainter&) { Form->DrawRowTitle(Row, text); });
    EXPECT_EQ(PaintedColumns(10, 100), std::vector<int>());
    Probe().OwnRow() = true;
    DrawWith([&](QPainter&) { Form->DrawRowTitle(Row, text); });
    EXPECT_FALSE(PaintedColumns(10, 100).empty() && PaintedColumns(12, 100).empty());
}

// A repaint of a time range draws over the rows without clearing them, at
// every step of a real-time run: text drawn again over itself must leave the
// same pixels, not a smear that darkens with every repaint.
TEST_F(TimeLineView, TextDrawnAgainOverItselfLeavesTheSamePixels)
{
    const QString text = QStringLiteral("1 :  Piano 1");
    Probe().OwnRow() = true;
    auto drawTexts = [&] {
        Form->DrawRowTitle(Row, text);
        Form->DrawEventText(Row, text, 0, 4000);
    };
    DrawWith([&](QPainter&) { drawTexts(); });
    const QImage once = Probe().Bitmap().copy();
    TChildFormProbe probe = Probe();
    // The canvas is reopened without the white fill, so the five further passes land on the pixels
    // of the first, and the image must match exactly.
    ASSERT_TRUE(probe.OpenCanvas());
    for (int i = 0; i < 5; ++i)
        drawTexts();
    probe.CloseCanvas();
    EXPECT_TRUE(Probe().Bitmap() == once);
}

TEST_F(TimeLineView, NothingIsDrawnWithoutACanvas)
{
    // No OpenCanvas here: with no canvas, each drawing call leaves the bitmap untouched.
    Probe().Bitmap().fill(Qt::white);
    Form->DrawEventBlock(Row, nullptr, 0, 2000);
    Form->DrawEventLine(Row, nullptr, 0, 2000, 5);
    Form->DrawPoint(Row, nullptr, 200, 5);
    Form->DrawVerticalLine(Row, nullptr, 200, 5);
    EXPECT_EQ(PaintedColumns(5), std::vector<int>());
    EXPECT_EQ(PaintedColumns(10), std::vector<int>());
}

TEST_F(TimeLineView, RowsDrawTheirBandsAndObjectsInTheTreesPlaces)
{
    FakeObject* group = Group(QStringLiteral("G"));
    FakeObject* x = Track(QStringLiteral("x"), group);
    Track(QStringLiteral("t"));
    std::vector<int> ownRowSeen;
    x->Draw = [&](TAbstrMusicForm& view, QRect& row, int, int) {
        ownRowSeen.push_back(Probe().OwnRow());
        TTimelineInfo info;
        view.GetTimelineInfo(info);
        ASSERT_NE(info.Canvas, nullptr);
        info.Canvas->setPen(Qt::blue);
        view.DrawEventLine(row, nullptr, 0, 2000, row.top() + 10);
    };
    Root->RefreshViews();
    Settle();
    // TakeLog drops what opening and refreshing logged, so the log below holds only this paint:
    // each object once, in tree order, with the visible range 0..w·20.
    TakeLog();
    ownRowSeen.clear();
    Probe().PaintTimeLine();
    const int w = Probe().Width();
    const std::vector<std::string> expected = {"G 0.." + std::to_string(w * 20),
                                               "x 0.." + std::to_string(w * 20),
                                               "t 0.." + std::to_string(w * 20)};
    EXPECT_EQ(TakeLog(), expected);
    const QRect xRow = Probe().RowRect(x);
    EXPECT_EQ(xRow.height(), 29);
    EXPECT_EQ(Probe().Bitmap().pixel(50, xRow.top() + 10), QColor(Qt::blue).rgb());
    // x drew exactly once, as its own row.
    EXPECT_EQ(ownRowSeen, std::vector<int>{1});

    // Collapsed: x draws into G's band, without being its own row.
    Probe().Row(group)->setExpanded(false);
    // With G collapsed, x has no visible row, so it draws into G's band with OwnRow false.
    Settle();
    ownRowSeen.clear();
    Probe().PaintTimeLine();
    const QRect gRow = Probe().RowRect(group);
    EXPECT_EQ(Probe().Bitmap().pixel(50, gRow.top() + 10), QColor(Qt::blue).rgb());
    EXPECT_EQ(ownRowSeen, std::vector<int>{0});
}

// With the root selected and the range 960..1920, columns 48 to 96 of each row are shaded at 20
// ticks per pixel. Column 60 shows the selection colour while 40 and 100 stay white, and column
// 144, the measure at 2880, shows the measure-line colour.
TEST_F(TimeLineView, SelectedRangeAndMeasureLinesOnARow)
{
    FakeObject* track = Track(QStringLiteral("t"));
    Root->RefreshViews();
    Settle();
    Form->SelectObject(Root);
    Form->SetStartTime(960);
    Form->SetEndTime(1920);
    Probe().PaintTimeLine();
    const QRect row = Probe().RowRect(track);
    const QImage& bitmap = Probe().Bitmap();
    const QRgb selection = kvWinColor(0x0080FFFF).rgb();
    EXPECT_EQ(bitmap.pixel(60, row.top() + 10), selection);
    EXPECT_EQ(bitmap.pixel(40, row.top() + 10), QColor(Qt::white).rgb());
    EXPECT_EQ(bitmap.pixel(100, row.top() + 10), QColor(Qt::white).rgb());
    EXPECT_EQ(bitmap.pixel(144, row.top() + 10), kvWinColor(0x00C0C0C0).rgb());
}

}  // namespace
