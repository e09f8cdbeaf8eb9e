// Time texts (measure:beat:tick) and the two time ranges with the ruler.
#include <QTest>

#include "viewfixture.h"

namespace {

// Each test opens a view and converts times through TimeToText and TextToTime.
class TimeTexts : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Open();
    }
    QString Text(int time)
    {
        QString text;
        Form->TimeToText(time, text);
        return text;
    }
    void Meter(int ticksPerBeat, int beats)
    {
        // The three meter fields are set straight on the probe, and ticks per measure is kept as
        // their product by hand.
        TChildFormProbe probe = Probe();
        probe.TicksPerBeat() = ticksPerBeat;
        probe.BeatsPerMeasure() = beats;
        probe.TicksPerMeasure() = ticksPerBeat * beats;
    }
};

// The text is the measure in five columns padded with spaces, then the beat in two and the tick in
// three, both zero padded; measure and beat count from 1. At 240 × 4, 1000 is 960 + 40: measure 2,
// beat 1, tick 40. 95999039 is 99998 whole measures plus 959, shown as 99999:04:239. At 120 × 7
// (840 a measure), 845 is measure 2, tick 5.
TEST_F(TimeTexts, TimeToText)
{
    struct Case {
        int ticksPerBeat, beats, time;
        const char* text;
    } cases[] = {
        {240, 4, 0, "    1:01:000"},
        {240, 4, 1000, "    2:01:040"},
        {240, 4, 959, "    1:04:239"},
        {240, 4, 95999039, "99999:04:239"},
        {240, 3, 1000, "    2:02:040"},
        {120, 7, 845, "    2:01:005"},
    };
    for (const Case& c : cases) {
        Meter(c.ticksPerBeat, c.beats);
        EXPECT_EQ(Text(c.time), QString::fromLatin1(c.text)) << c.time;
    }
}

// TextToTime reads the fixed columns, clamps each field and writes the canonical text back into
// its argument. 00012:03:120 is 11 × 960 + 2 × 240 + 120 = 11160. A beat past the meter is cut to
// the last beat, 4, giving 720. A tick of 240 or more is cut to one beat, which then shows as the
// next beat. Blank, zero or negative fields count as the lowest value, and the separators are not
// checked. Unreadable, short or empty text gives 0.
TEST_F(TimeTexts, TextToTimeReadsClampsAndRewrites)
{
    struct Case {
        const char* name;
        const char* typed;
        int time;
        const char* rewritten;
    } cases[] = {
        {"canonical", "    2:01:040", 1000, "    2:01:040"},
        {"leading zeros", "00012:03:120", 11160, "   12:03:120"},
        {"beat past the measure", "    1:09:000", 720, "    1:04:000"},
        {"tick past the beat moves on", "    1:01:300", 240, "    1:02:000"},
        {"tick equal to a beat", "    1:01:240", 240, "    1:02:000"},
        {"measure and beat 0", "    0:00:000", 0, "    1:01:000"},
        {"blank beat", "    3:  :100", 2020, "    3:01:100"},
        {"blanks everywhere", "     :  :   ", 0, "    1:01:000"},
        {"colons not examined", "    2x01x040", 1000, "    2:01:040"},
        {"negative measure", "-0005:02:000", 240, "    1:02:000"},
        {"not a number", "    a:01:000", 0, "    1:01:000"},
        {"too short", "    2:01", 0, "    1:01:000"},
        {"empty", "", 0, "    1:01:000"},
        {"largest", "99999:04:239", 95999039, "99999:04:239"},
    };
    for (const Case& c : cases) {
        QString text = QString::fromLatin1(c.typed);
        EXPECT_EQ(Form->TextToTime(text), c.time) << c.name;
        EXPECT_EQ(text, QString::fromLatin1(c.rewritten)) << c.name;
    }
}

// For each meter, every 37th tick below 40000 must survive text and back, and the rewritten text
// must equal a fresh TimeToText.
TEST_F(TimeTexts, RoundTripsAtSeveralMeters)
{
    const std::pair<int, int> meters[] = {{240, 4}, {240, 3}, {120, 6}, {480, 5}};
    for (const auto& meter : meters) {
        Meter(meter.first, meter.second);
        for (int t = 0; t < 40000; t += 37) {
            QString text = Text(t);
            ASSERT_EQ(Form->TextToTime(text), t) << meter.first << "x" << meter.second;
            ASSERT_EQ(text, Text(t));
        }
    }
}

// With no ticks per beat and no beats, the text keeps measure 1, beat 1 and puts all 1000 ticks in
// the tick field, which then runs past three digits; reading text back gives 0. At 240 ticks a
// beat but 0 beats, ticks per measure is 0 and only the tick field counts, 10. PaintTimeLine must
// return with this meter.
TEST_F(TimeTexts, ZeroMeterNeitherDividesNorHangs)
{
    Meter(0, 0);
    EXPECT_EQ(Text(1000), QStringLiteral("    1:01:1000"));
    QString text = QStringLiteral("    3:02:010");
    EXPECT_EQ(Form->TextToTime(text), 0);
    Meter(240, 0);
    text = QStringLiteral("    3:02:010");
    EXPECT_EQ(Form->TextToTime(text), 10);
    Probe().PaintTimeLine();  // the ruler and the measure lines end
}

// Each end of a range is held at the other end. A start of 5000 past the end of 3840 becomes 3840,
// and an end of 100 before the start of 3840 is raised to 3840. The play range keeps the same
// rule.
TEST_F(TimeTexts, RangesKeepTheirOrder)
{
    Form->SetEndTime(3840);
    Form->SetStartTime(960);
    EXPECT_EQ(Form->GetStartTime(), 960);
    Form->SetStartTime(5000);
    EXPECT_EQ(Form->GetStartTime(), 3840);
    Form->SetEndTime(100);
    EXPECT_EQ(Form->GetEndTime(), 3840);
    Form->SetPlayEnd(2000);
    Form->SetPlayStart(2500);
    EXPECT_EQ(Form->GetPlayStart(), 2000);
    Form->SetPlayEnd(10);
    EXPECT_EQ(Form->GetPlayEnd(), 2000);
}

// Both ranges start as the whole 96000-tick composition. RefreshViews leaves them alone while the
// length stays the same; a Length of 48000 resets both to 0..48000.
TEST_F(TimeTexts, LengthChangeResetsBothRanges)
{
    EXPECT_EQ(Form->GetEndTime(), 96000);
    EXPECT_EQ(Form->GetPlayEnd(), 96000);
    Form->SetStartTime(960);
    Form->SetEndTime(1920);
    Root->RefreshViews();
    EXPECT_EQ(Form->GetStartTime(), 960);  // unchanged length keeps them
    Root->Attributes[QStringLiteral("Length")] = 48000;
    Root->RefreshViews();
    EXPECT_EQ(Form->GetStartTime(), 0);
    EXPECT_EQ(Form->GetEndTime(), 48000);
    EXPECT_EQ(Form->GetPlayStart(), 0);
    EXPECT_EQ(Form->GetPlayEnd(), 48000);
}

TEST_F(TimeTexts, ClicksAndDragsOnTheRuler)
{
    TChildFormProbe probe = Probe();
    const int l = probe.LeftEdge();
    // Columns count from the ruler's left edge at 20 ticks per pixel and are snapped down to the
    // default grid of 240. A left click sets the play start and a right click the play end, and
    // either is refused if it would cross the other end. For example, 120 → 2400 is past the end
    // of 1920, and 30 → 600 → 480 is before the start of 1200. With Alt the clicks set the
    // selected range instead: 12 → 240, 300 → 6000.
    auto click = [&](int x, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        probe.MouseOnRuler(QEvent::MouseButtonPress, l + x, button, mods);
        probe.MouseOnRuler(QEvent::MouseButtonRelease, l + x, button, mods);
    };
    Form->SetPlayStart(0);
    Form->SetPlayEnd(1920);
    click(120, Qt::LeftButton);  // 2400 snapped: right of the play end
    EXPECT_EQ(Form->GetPlayStart(), 0);
    click(60, Qt::LeftButton);
    EXPECT_EQ(Form->GetPlayStart(), 1200);
    click(30, Qt::RightButton);  // 600 snaps to 480, left of the play start
    EXPECT_EQ(Form->GetPlayEnd(), 1920);
    click(150, Qt::RightButton);
    // Column 150 is 3000 ticks, which the grid cuts to 2880.
    EXPECT_EQ(Form->GetPlayEnd(), 3000 / 240 * 240);
    click(12, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(Form->GetStartTime(), 240);
    click(300, Qt::RightButton, Qt::AltModifier);
    EXPECT_EQ(Form->GetEndTime(), 6000);

    // A drag from measure 3 to measure 5 selects 1920 .. 3840; with Ctrl the
    // play range follows.
    probe.MouseOnRuler(QEvent::MouseButtonPress, l + 96, Qt::LeftButton);
    probe.MouseOnRuler(QEvent::MouseMove, l + 150, Qt::LeftButton);
    probe.MouseOnRuler(QEvent::MouseButtonRelease, l + 192, Qt::LeftButton, Qt::ControlModifier);
    // The press at 96 was 1920 and the release at 192 is 3840. Ctrl, given only on the release,
    // makes the play range follow too, and the cursor ends at the release time.
    EXPECT_EQ(Form->GetStartTime(), 1920);
    EXPECT_EQ(Form->GetEndTime(), 3840);
    EXPECT_EQ(Form->GetPlayStart(), 1920);
    EXPECT_EQ(Form->GetPlayEnd(), 3840);
    EXPECT_EQ(Form->GetCursorTime(), 3840);
}

TEST_F(TimeTexts, TheRulersBandFollowsItsRangeThroughAZoom)
{
    TChildFormProbe probe = Probe();
    const int l = probe.LeftEdge();
    // The ruler is the zoom buttons' parent; a drag on it from 1920 to 3840.
    QWidget* ruler = probe.ZoomInButton()->parentWidget();
    // The drag goes through real mouse events on the ruler widget. The band 1920..3840 covers
    // columns 96..192 at 20 ticks per pixel and 192..384 at 10, so the inside and outside columns
    // of the cases trade places between the zooms while the left time stays 0.
    QTest::mousePress(ruler, Qt::LeftButton, Qt::NoModifier, QPoint(l + 96, 5));
    QTest::mouseMove(ruler, QPoint(l + 150, 5));
    QTest::mouseMove(ruler, QPoint(l + 192, 5));
    QTest::mouseRelease(ruler, Qt::LeftButton, Qt::ControlModifier, QPoint(l + 192, 5));
    ASSERT_EQ(Form->GetPlayStart(), 1920);
    ASSERT_EQ(Form->GetPlayEnd(), 3840);
    // A click on the time line moves the anchor of drags, not the band.
    QTest::mouseClick(probe.TimeLine(), Qt::LeftButton, Qt::NoModifier, QPoint(500, 10));

    // Columns in the middle of beats, away from the numbers and the ticks,
    // on a line of the band: dark inside the band, white outside it.
    auto banded = [&](int x) { return qGray(probe.RulerBitmap().pixel(x, 15)) < 128; };
    struct Case {
        const char* name;
        QWidget* button;
        int inside[2], outside[2];  // time-line columns
    } cases[] = {
        {"drawn at 20 ticks per pixel", nullptr, {110, 180}, {60, 220}},
        {"zoomed in to 10", probe.ZoomInButton(), {230, 370}, {110, 180}},
        {"zoomed out again to 20", probe.ZoomOutButton(), {110, 180}, {230, 370}},
    };
    for (const Case& c : cases) {
        if (c.button)
            QTest::mouseClick(c.button, Qt::LeftButton);
        Settle();
        // grab paints the form, so the ruler bitmap reflects the zoom just chosen.
        Form->grab();  // paints the time line and the ruler
        // A column counts as banded when row 15 of the ruler bitmap has a grey level below 128
        // there.
        for (int x : c.inside)
            EXPECT_TRUE(banded(l + x)) << c.name << " at " << x;
        for (int x : c.outside)
            EXPECT_FALSE(banded(l + x)) << c.name << " at " << x;
    }
}

TEST_F(TimeTexts, CursorTimeSnapsToTheQuantiseGrid)
{
    TChildFormProbe probe = Probe();
    // Column 37 is 740 ticks, cut to the grid of 240 to give 720, and column −5 is held at 0. With
    // the grid at 0 the time stays 740, unsnapped.
    EXPECT_EQ(probe.XToSnappedTime(37), 720);
    EXPECT_EQ(probe.XToSnappedTime(-5), 0);
    probe.Quantise() = 0;  // a damaged grid does not divide by zero
    EXPECT_EQ(probe.XToSnappedTime(37), 740);
}

TEST_F(TimeTexts, QuantiseButtonStepsThroughEveryValue)
{
    TChildFormProbe probe = Probe();
    // The 18 choices run from 1440 down to 20, and each click steps to the next, wrapping from 20
    // back to 1440; 60 is followed by 45. Starting from 240, at index 7, click number s lands on
    // order[(s + 8) % 18], and 18 clicks come back to 240, whose picture index 7 is its place in
    // the list. A value not in the list is left as it is.
    const int order[] = {1440, 960, 720, 640, 480, 360, 320, 240, 180, 160,
                         120, 90, 80, 60, 45, 40, 30, 20};
    probe.Quantise() = 60;
    probe.QuantiseButtonClick();
    EXPECT_EQ(probe.Quantise(), 45);
    probe.Quantise() = 240;
    for (int step = 0; step < 18; ++step) {
        probe.QuantiseButtonClick();
        EXPECT_EQ(probe.Quantise(), order[(step + 8) % 18]);
    }
    EXPECT_EQ(probe.Quantise(), 240);
    EXPECT_EQ(probe.QuantiseImage(), 7);
    probe.Quantise() = 100;  // not a choice: nothing happens
    probe.QuantiseButtonClick();
    EXPECT_EQ(probe.Quantise(), 100);
}

TEST_F(TimeTexts, TheQuantiseButtonShowsTheChosenValuesPicture)
{
    std::vector<QImage> pictures;
    // Each of the 18 pictures must exist and differ from all those before it; index 18 is past the
    // end and gives a null image.
    for (int image = 0; image < 18; ++image) {
        pictures.push_back(kvQuantisePicture(image));
        ASSERT_FALSE(pictures.back().isNull()) << image;
        for (int other = 0; other < image; ++other)
            EXPECT_NE(pictures[size_t(other)], pictures.back()) << other << " and " << image << " look alike";
    }
    EXPECT_TRUE(kvQuantisePicture(18).isNull());

    TChildFormProbe probe = Probe();
    QToolButton* button = probe.QuantiseButton();
    // The icon is rendered at 20 × 20 and converted to the pictures' pixel format, so equal
    // pictures compare equal.
    const auto shown = [button] { return button->icon().pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); };
    EXPECT_EQ(shown(), pictures[7]);  // the quarter note of the start value
    probe.Quantise() = 60;
    // The mouse click steps 60 to 45, as the probe's click does. The picture index follows the
    // value's place in the list: 45 is 15 and 640 is 2.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(10, button->height() / 2));
    EXPECT_EQ(probe.Quantise(), 45);
    EXPECT_EQ(probe.QuantiseImage(), 15);
    EXPECT_EQ(shown(), pictures[15]);
    for (QAction* item : button->menu()->actions())
        if (item->text() == QLatin1String("Whole Triplet (640)"))
            item->trigger();
    EXPECT_EQ(probe.QuantiseImage(), 2);
    EXPECT_EQ(shown(), pictures[2]);
}

}  // namespace
