// The about window: one at a time, as large as its picture, closed by a click;
// a message shown over the splash is not freed with it.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "aboutbox.h"
#include "kvmessages.h"
#include "mainform.h"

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

// The splash frees itself when it closes, as it does as soon as another
// window takes the focus: a message box shown while it is the active window
// (a file of the command line that does not open) must not be its child, or
// the splash frees the box under its own call. The box, a real one, stays up
// after the splash has gone, over the main window, and is freed once.
TEST(AboutBox, AMessageShownWhileTheSplashIsActiveOutlivesIt)
{
    TKorvaneMainForm form(nullptr, QString());
    form.show();
    TAboutBox::ShowSplash();
    QPointer<TAboutBox> splash = TAboutBox::Current();
    ASSERT_TRUE(splash);
    QApplication::setActiveWindow(splash);
    ASSERT_EQ(QApplication::activeWindow(), splash.data());
    EXPECT_EQ(kvDialogParent(), &form);

    KVMessageSink* previous = kvSetMessageSink(nullptr);  // real message boxes
    QPointer<QMessageBox> shown;
    QWidget* parent = nullptr;
    bool stillUp = false;
    QTimer::singleShot(0, [&] {
        shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        parent = shown ? shown->parentWidget() : nullptr;
        if (splash)
            splash->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        stillUp = shown;
        if (shown)
            shown->accept();
    });
    kvShowMessage(QStringLiteral("File Read Error..."));
    kvSetMessageSink(previous);
    EXPECT_FALSE(splash);
    EXPECT_EQ(parent, &form);
    EXPECT_TRUE(stillUp) << "the box went with the splash";
    EXPECT_FALSE(shown) << "the box is freed when it is done";
}
