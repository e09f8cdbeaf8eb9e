// Where the program's windows open: wholly on the screen that shows the main
// window. Editor forms and dialogs are made by many modules, shown modal or
// not, and most never say where they go; the window system would put them
// anywhere, even partly off the screen. One watcher of the whole application
// places each window as it is shown.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSet>

#include "kvexport.h"

class QWidget;

// The client geometry a window gets. `geometry` is its client area as it
// stands, `frame` the window system's frame around it, `mainFrame` the main
// window's frame (empty without one) and `available` the usable area of the
// main window's screen. A window the program did not place itself
// (`placed` false), or one whose centre lies off that screen, is centred on
// the main window; then its frame is moved inside `available`, its size held
// to what fits. A window larger than the screen even so keeps its frame's top
// left corner, where its caption is, on the screen.
KV_API QRect kvPlacedGeometry(const QRect& geometry, const QMargins& frame, const QRect& mainFrame,
                              const QRect& available, bool placed);

class KV_API TWindowPlacer : public QObject {
public:
    // Watches every window the application shows, placing each on the
    // screen of `mainWindow`; owned by the main window.
    explicit TWindowPlacer(QWidget* mainWindow);

    // Places one window now, as it is placed when shown.
    void Place(QWidget* window) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the window is one to place: a top-level window or dialog other
    // than the main window (no menu, tooltip or splash).
    bool Placeable(const QWidget* window) const;

    QPointer<QWidget> Main;
    // The windows being shown, until the events of their showing are handled.
    QSet<const QObject*> Showing;
};
