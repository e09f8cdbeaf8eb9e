// The program's own pictures and painted controls: the eighteen note-value
// pictures are all different and none is blank; the picture buttons'
// pictures likewise; a track bar's selection band runs from its lowest value
// to the position as the keys move it.
#include <gtest/gtest.h>

#include <QTest>
#include <set>

#include "notepictures.h"
#include "selectionbar.h"
#include "toolpictures.h"

namespace {

// Returns true only when every pixel has alpha 0, so a fully transparent picture counts as blank;
// an image of no pixels also counts as blank because neither loop runs.
bool blank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

TEST(Pictures, EighteenDifferentNotePicturesAndNoMore)
{
    std::vector<QImage> pictures;
    // Each picture is asked for at 22 pixels and compared with every earlier one, so any two equal
    // pictures fail with both indices named.
    for (int i = 0; i < kvNotePictureCount; ++i) {
        pictures.push_back(kvNotePicture(i, 22));
        ASSERT_EQ(pictures.back().size(), QSize(22, 22)) << i;
        EXPECT_FALSE(blank(pictures.back())) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(pictures[size_t(j)], pictures.back()) << j << " and " << i;
    }
    // One past the count and -1 both give a null image, which bounds the valid indices to 0
    // through kvNotePictureCount - 1.
    EXPECT_TRUE(kvNotePicture(kvNotePictureCount).isNull());
    EXPECT_TRUE(kvNotePicture(-1).isNull());
}

TEST(Pictures, EveryToolPictureIsItsOwn)
{
    std::vector<QImage> pictures;
    // Every integer from 0 through InvertSecondary is cast to the enumeration and asked for its
    // picture.
    for (int i = 0; i <= int(TToolPicture::InvertSecondary); ++i) {
        pictures.push_back(kvToolPicture(TToolPicture(i)));
        EXPECT_FALSE(blank(pictures.back())) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(pictures[size_t(j)], pictures.back()) << j << " and " << i;
    }
}

TEST(SelectionBar, TheBandRunsFromTheLowestValueToThePosition)
{
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        TSelectionBar bar(orientation);
        // With the range 0..127 and the value still 0, the band has no length, hence the empty
        // rectangle checked below.
        bar.setRange(0, 127);
        bar.resize(orientation == Qt::Horizontal ? QSize(160, 30) : QSize(30, 160));
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
        EXPECT_TRUE(bar.BandRect().isEmpty()) << "nothing selected at 0";
        bar.setFocus();
        // Six PageUp presses move the value up from 0; the band must then run from 0 to wherever
        // the value landed.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(&bar, Qt::Key_PageUp);
        EXPECT_EQ(std::make_pair(bar.SelStart(), bar.SelEnd()), std::make_pair(0, bar.value()));
        const QRect half = bar.BandRect();
        ASSERT_FALSE(half.isEmpty());
        // The band is compared exactly against the active Highlight colour, so any blending or
        // gradient on it fails the test.
        const QColor band = bar.palette().color(QPalette::Active, QPalette::Highlight);
        QImage shot = bar.grab().toImage();
        // The band's middle, between the lowest end and the thumb.
        const QPoint lowEnd = orientation == Qt::Horizontal ? QPoint(half.left() + 2, half.center().y())
                                                            : QPoint(half.center().x(), half.bottom() - 2);
        // Two pixels in from the low end: left on a horizontal bar, bottom on a vertical one,
        // where its lowest value sits.
        EXPECT_EQ(shot.pixelColor(lowEnd), band) << orientation;
        // Past the position the channel is not selected.
        const QPoint beyond = orientation == Qt::Horizontal ? QPoint(half.right() + 30, half.center().y())
                                                            : QPoint(half.center().x(), half.top() - 30);
        // A point 30 pixels past the band's high end lies in unselected channel at half travel.
        EXPECT_NE(shot.pixelColor(beyond), band) << orientation;
        // End moves the value to 127, so the band must grow and cover the same point that was
        // outside it before.
        QTest::keyClick(&bar, Qt::Key_End);
        const QRect whole = bar.BandRect();
        EXPECT_GT(orientation == Qt::Horizontal ? whole.width() : whole.height(),
                  orientation == Qt::Horizontal ? half.width() : half.height());
        shot = bar.grab().toImage();
        EXPECT_EQ(shot.pixelColor(beyond), band) << orientation;
    }
}

}  // namespace
