// Windows open wholly on the main window's screen: the geometry a window
// gets, and the application's watcher placing windows as they are shown.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <memory>

#include "windowplacer.h"

namespace {

TEST(WindowPlacer, AWindowGetsAPlaceWhollyOnTheScreen)
{
    const QRect screen(0, 0, 1400, 950);
    const QMargins frame(4, 24, 4, 4);
    // The main window's frame near the bottom right corner, and in the middle.
    const QRect corner(1000, 640, 400, 310), middle(400, 300, 600, 350);
    struct Case {
        const char* name;
        QRect geometry;  // the window's client area as it stands
        QRect mainFrame;
        QRect available;
        bool placed;
        QRect placedAt;  // its client area then
    };
    const Case cases[] = {
        {"unplaced, centred on the main window", QRect(0, 0, 300, 200), middle, screen, false,
         QRect(550, 385, 300, 200)},
        {"unplaced, the main window in the corner", QRect(0, 0, 444, 400), corner, screen, false,
         QRect(952, 546, 444, 400)},
        {"placed partly off the bottom right", QRect(1300, 900, 200, 100), middle, screen, true,
         QRect(1196, 846, 200, 100)},
        {"placed partly off the top left", QRect(-50, 5, 200, 100), middle, screen, true, QRect(4, 24, 200, 100)},
        {"placed on the screen stays", QRect(100, 100, 200, 100), corner, screen, true, QRect(100, 100, 200, 100)},
        {"placed on another screen comes to the main window's", QRect(2000, 100, 200, 100), middle, screen, true,
         QRect(600, 435, 200, 100)},
        {"larger than the screen is held to it", QRect(0, 0, 1600, 1200), middle, screen, false,
         QRect(4, 24, 1392, 922)},
        {"without a main window, held to the screen", QRect(1350, 20, 200, 100), QRect(), screen, false,
         QRect(1196, 24, 200, 100)},
        {"the main window on a second screen", QRect(300, 300, 200, 100), QRect(1500, 100, 600, 400),
         QRect(1400, 0, 1920, 1040), true, QRect(1700, 260, 200, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = kvPlacedGeometry(c.geometry, frame, c.mainFrame, c.available, c.placed);
        EXPECT_EQ(placed, c.placedAt);
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(frame)));
    }
}

// A form that sizes or places itself as it is shown, as forms that fit
// their contents or centre themselves do.
class GrowingForm : public QWidget {
public:
    QSize Grown;
    QPoint MovedTo{-1, -1};

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (Grown.isValid())
            resize(Grown);
        if (MovedTo != QPoint(-1, -1))
            move(MovedTo);
    }
};

// A main window near the bottom right corner of the screen: every kind of
// window opens wholly on the screen, menus and the main window are left as
// they are, and a window the user moves after it opened stays there.
TEST(WindowPlacer, WindowsShownNearACornerOpenOnTheScreen)
{
    QWidget main;
    main.setWindowTitle(QStringLiteral("Main"));
    const QRect available = main.screen()->availableGeometry();
    main.resize(360, 260);
    main.move(available.bottomRight() - QPoint(300, 200));
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QRect mainFrame = main.frameGeometry();
    auto* placer = new TWindowPlacer(&main);
    (void)placer;

    struct Case {
        const char* name;
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"a form",
         [] {
             auto* w = new QWidget;
             w->resize(444, 400);
             return w;
         }},
        {"a form growing as it shows",
         [] {
             auto* w = new GrowingForm;
             w->resize(200, 100);
             w->Grown = QSize(500, 420);
             return w;
         }},
        {"a form moving itself off the screen as it shows",
         [available] {
             auto* w = new GrowingForm;
             w->resize(300, 200);
             w->MovedTo = available.bottomRight() - QPoint(100, 100);
             return w;
         }},
        {"a form placed off the screen by code",
         [available] {
             auto* w = new QWidget;
             w->resize(300, 200);
             w->move(available.bottomRight() - QPoint(50, 50));
             return w;
         }},
        {"a dialog",
         [] {
             auto* d = new QDialog;
             d->resize(420, 300);
             return d;
         }},
        {"a dialog of the main window",
         [&main] {
             auto* d = new QDialog(&main);
             d->resize(420, 300);
             return d;
         }},
        {"a tool window",
         [] {
             auto* w = new QWidget(nullptr, Qt::Tool);
             w->resize(250, 250);
             return w;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QWidget> window(c.make());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height();
        // The user moves it partly off: it stays where it was put.
        const QPoint moved = available.bottomRight() - QPoint(40, 40);
        window->move(moved);
        QApplication::processEvents();
        EXPECT_EQ(window->pos(), moved);
        // Hidden and shown again, it comes back on the screen.
        window->hide();
        window->show();
        EXPECT_TRUE(available.contains(window->frameGeometry()));
    }
    EXPECT_EQ(main.frameGeometry(), mainFrame) << "the main window is the user's to place";
}

}  // namespace
