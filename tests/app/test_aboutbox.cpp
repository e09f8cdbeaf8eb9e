// The about window: one at a time, as large as its picture, closed by a click.
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "aboutbox.h"

TEST(AboutBox, OneWindowAtATimeClosedByAClick)
{
    TAboutBox::ShowAboutBox();
    TAboutBox* first = TAboutBox::Current();
    ASSERT_NE(first, nullptr);
    TAboutBox::ShowAboutBox();
    EXPECT_EQ(TAboutBox::Current(), first);
    EXPECT_EQ(first->size(), QSize(447, 281));
    EXPECT_EQ(first->windowTitle(), QStringLiteral("About"));
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("Label3"))->text(), QStringLiteral(" version 5.05"));
    QTest::mouseClick(first, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TAboutBox::Current(), nullptr);
}
