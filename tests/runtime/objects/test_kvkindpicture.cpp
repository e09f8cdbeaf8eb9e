// A kind's picture is decoded once and shared by every object that asks for
// it; a picture that is not there yet is looked for again.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "kvkindpicture.h"

namespace {

TEST(KindPicture, EveryObjectSharesTheOneDecodedPicture)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("image0.png"));
    QImage drawn(4, 3, QImage::Format_RGB32);
    drawn.fill(Qt::red);
    ASSERT_TRUE(drawn.save(path));

    const QImage first = kvKindPicture(path);
    const QImage second = kvKindPicture(path);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(4, 3));
    EXPECT_EQ(first.constBits(), second.constBits());  // no second decode, no copy of the pixels
}

TEST(KindPicture, AMissingPictureIsLookedForAgain)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("later.png"));
    EXPECT_TRUE(kvKindPicture(path).isNull());
    QImage drawn(2, 2, QImage::Format_RGB32);
    drawn.fill(Qt::blue);
    ASSERT_TRUE(drawn.save(path));
    EXPECT_EQ(kvKindPicture(path).size(), QSize(2, 2));
}

}  // namespace
