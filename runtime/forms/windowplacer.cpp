// Windows opened on the main window's screen: see windowplacer.h.
#include "windowplacer.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// `at` held to low..high; where the range is empty (the window is larger
// than the screen) the low end wins, keeping the caption on the screen.
int within(int at, int low, int high) { return std::max(std::min(at, high), low); }

}  // namespace

QRect kvPlacedGeometry(const QRect& geometry, const QMargins& frame, const QRect& mainFrame, const QRect& available,
                       bool placed)
{
    if (available.isEmpty())
        return geometry;
    const int frameWidth = frame.left() + frame.right(), frameHeight = frame.top() + frame.bottom();
    const QSize size(std::max(std::min(geometry.width(), available.width() - frameWidth), 1),
                     std::max(std::min(geometry.height(), available.height() - frameHeight), 1));
    QRect outer(geometry.topLeft() - QPoint(frame.left(), frame.top()), size.grownBy(frame));
    if ((!placed || !available.contains(outer.center())) && mainFrame.isValid())
        outer.moveCenter(mainFrame.center());
    outer.moveTo(within(outer.left(), available.left(), available.right() + 1 - outer.width()),
                 within(outer.top(), available.top(), available.bottom() + 1 - outer.height()));
    return QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), size);
}

TWindowPlacer::TWindowPlacer(QWidget* mainWindow) : QObject(mainWindow), Main(mainWindow)
{
    qApp->installEventFilter(this);
}

bool TWindowPlacer::Placeable(const QWidget* window) const
{
    if (!window || !window->isWindow() || window == Main)
        return false;
    const Qt::WindowType type = window->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

void TWindowPlacer::Place(QWidget* window) const
{
    if (!Placeable(window))
        return;
    QScreen* screen = Main ? Main->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before a window is first shown the window system has told nothing of
    // its frame: it gets the main window's, the frame of the same window
    // system.
    QMargins frame;
    const QRect outer = window->frameGeometry(), inner = window->geometry();
    if (outer != inner)
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    else if (Main && !(window->windowFlags() & Qt::FramelessWindowHint)) {
        const QRect mainOuter = Main->frameGeometry(), mainInner = Main->geometry();
        frame = QMargins(mainInner.left() - mainOuter.left(), mainInner.top() - mainOuter.top(),
                         mainOuter.right() - mainInner.right(), mainOuter.bottom() - mainInner.bottom());
    }
    const QRect mainFrame = Main ? Main->frameGeometry() : QRect();
    const QRect available = screen->availableGeometry();
    const bool placed = window->testAttribute(Qt::WA_Moved);
    QRect target = kvPlacedGeometry(inner, frame, mainFrame, available, placed);
    if (target.size() != inner.size()) {
        // A window held to a minimum size larger than the screen is placed
        // at the size it keeps.
        window->resize(target.size());
        target = kvPlacedGeometry(QRect(target.topLeft(), window->size()), frame, mainFrame, available, true);
    }
    // The client area is placed: a window's position may be its frame's or
    // not, by whether the frame was known when it was last moved.
    if (target != window->geometry())
        window->setGeometry(target);
}

bool TWindowPlacer::eventFilter(QObject* watched, QEvent* event)
{
    // A window is placed as it is shown (not when it comes back from the
    // task bar), and again when its own showing sizes or moves it (a form
    // fitting itself to its contents, or centring itself), until the events
    // of its showing are handled; a window the user sizes or moves after
    // that is left alone.
    switch (event->type()) {
    case QEvent::Show:
        if (!event->spontaneous() && watched->isWidgetType() && Placeable(static_cast<QWidget*>(watched))) {
            Showing.insert(watched);
            Place(static_cast<QWidget*>(watched));
            QMetaObject::invokeMethod(
                this, [this, watched] { Showing.remove(watched); }, Qt::QueuedConnection);
        }
        break;
    case QEvent::Resize:
    case QEvent::Move:
        if (Showing.contains(watched))
            Place(static_cast<QWidget*>(watched));
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
