// The envelope shape frame: the picture of a flat envelope and of three
// segments, typed values held to their up-down's limits, a track bar's label.
#include <gtest/gtest.h>

#include <QSlider>
#include <QTest>

#include "adsr.h"
#include "selectionbar.h"

using namespace kvenvelopes;

namespace {

TEST(EnvelopeFrame, AFlatEnvelopeIsOneBandAroundItsCentreLine)
{
    TFrame1 frame;
    frame.SetFrameEnabled(true);
    const int values[ffCount] = {10, 0, 0, 50, 0, 0, 50, 10, 10, 10, 10};
    for (int f = 0; f < ffCount; ++f)
        frame.SetValue(TFrameField(f), values[f]);
    const QImage& picture = frame.Picture();
    ASSERT_EQ(picture.size(), QSize(218, 67));
    const QRgb band = qRgb(255, 128, 128), white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    struct Case {
        const char* name;
        int x, y;
        QRgb colour;
    };
    const Case cases[] = {
        {"band top", 100, 31, band},   {"band bottom", 100, 37, band}, {"above the band", 100, 30, white},
        {"below the band", 100, 38, white}, {"centre line", 100, 34, black}, {"left end", 2, 31, band},
        {"right end", 216, 37, band},  {"left of it", 1, 37, white},   {"right of it", 217, 31, white},
    };
    for (const Case& c : cases)
        EXPECT_EQ(picture.pixel(c.x, c.y), c.colour) << c.name;
    EXPECT_EQ(frame.TotalWidth, 10);
    EXPECT_DOUBLE_EQ(frame.Fraction1, 1.0);
}

TEST(EnvelopeFrame, ThreeSegmentsPlaceTheirPointsByTheirShares)
{
    // Lengths 1, 1, 2: W = 214, x2 = 53, x3 = 107; levels 0, 100, 100, 0.
    const int values[ffCount] = {1, 1, 2, 0, 100, 100, 0, 0, 0, 0, 0};
    const QImage picture = EnvelopePicture(values, QSize(218, 67));
    EXPECT_EQ(picture.pixel(53, 0), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(80, 0), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(107, 0), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(80, 30), qRgb(255, 255, 255));
}

TEST(EnvelopeFrame, TypedValuesAreHeldToTheirLimits)
{
    TFrame1 frame;
    frame.SetFrameEnabled(true);
    frame.show();
    struct Case {
        const char* name;
        QLineEdit* edit;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"not a number in Width2", frame.Width2, "abc", "0"},
        {"above the maximum", frame.Segment1Width, "150", "100"},
        {"below Width1's minimum", frame.Width1, "0", "1"},
    };
    for (const Case& c : cases) {
        c.edit->setFocus();
        QTest::keyClick(c.edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->text(), QString::fromLatin1(c.shown)) << c.name;
    }
    EXPECT_EQ(frame.Value(ffWidth1), 1);
    EXPECT_EQ(frame.Value(ffRange1), 100);
    EXPECT_EQ(ValidatedText(QStringLiteral("abc"), 0, 100, QStringLiteral("10")), QStringLiteral("10"));
}

TEST(EnvelopeFrame, MovingABarShowsItsPositionAndTellsTheHost)
{
    TFrame1 frame;
    frame.SetFrameEnabled(true);
    frame.show();
    std::vector<std::pair<TFrameField, int>> told;
    QObject::connect(&frame, &TFrame1::ValueChanged, [&](TFrameField f, int v) { told.emplace_back(f, v); });
    frame.EndBar->setFocus();
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(frame.EndBar, Qt::Key_PageUp);
    EXPECT_EQ(frame.EndBar->value(), 70);
    EXPECT_EQ(frame.EndLabel->text(), QStringLiteral("70"));
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), std::make_pair(ffEndStart, 70));
}

// Each level bar shows its selection band from 0 to its position.
TEST(EnvelopeFrame, TheLevelBarsShowTheirSelectionFromZero)
{
    TFrame1 frame;
    frame.SetFrameEnabled(true);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    for (QSlider* slider : {frame.Segment1Bar, frame.Segment2Bar, frame.Segment3Bar, frame.EndBar}) {
        auto* bar = dynamic_cast<TSelectionBar*>(slider);
        ASSERT_NE(bar, nullptr);
        slider->setFocus();
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(slider, Qt::Key_PageUp);
        EXPECT_EQ(std::make_pair(bar->SelStart(), bar->SelEnd()), std::make_pair(0, 40));
        const QRect band = bar->BandRect();
        ASSERT_FALSE(band.isEmpty());
        const QImage shot = bar->grab().toImage();
        EXPECT_EQ(shot.pixelColor(band.left() + 2, band.center().y()),
                  bar->palette().color(QPalette::Active, QPalette::Highlight));
    }
}

}  // namespace
