// The algorithm palette: one button per algorithm of the libraries in the
// "Plugins" folder, on tabs named by each algorithm's menu group, each tab's
// tool bar in a page scroller. A click, or a drag that nothing accepts, asks
// the active view to insert the algorithm; a drag dropped on a view's tree
// inserts it there; another mouse button shows its help. The scan registers
// every algorithm with the factory and closes each library again; the
// factory opens it when the algorithm is first made.
#pragma once

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTabWidget>
#include <functional>

class QScrollArea;
class QToolBar;
class QToolButton;
class TAbstrFactory;

// A tool bar that scrolls sideways by two 14-pixel buttons at its ends,
// shown only while the bar is wider than the room it has; no automatic or
// drag scrolling.
class TPageScroller : public QWidget {
    Q_OBJECT
public:
    TPageScroller(QWidget* parent, QToolBar* bar);
    QToolBar* Bar() const { return FBar; }
    QToolButton* ScrollButton(bool forward) const { return forward ? FForward : FBack; }
    // Whether the widget lies wholly in the visible part of the bar (tests).
    bool ShowsWhole(QWidget* w) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void UpdateButtons();
    QToolBar* FBar;
    QScrollArea* FArea;
    QToolButton* FBack;
    QToolButton* FForward;
};

class TAlgorithmPalette : public QTabWidget {
    Q_OBJECT
public:
    // insert: hands an algorithm's unique id to the active view.
    TAlgorithmPalette(QWidget* parent, std::function<void(int uniqueID)> insert);

    // Scans the folder's libraries once; the factory may be null.
    void ScanAlgorithmPlugins(const QString& pluginFolder, TAbstrFactory* factory);

    // The button of an algorithm, null when there is none (tests).
    QToolButton* ButtonOf(int uniqueID) const;
    // The tab index holding the button; -1 when none.
    int TabOf(QWidget* button) const;
    // The pictures of the buttons, in the order the scan added them.
    const QList<QPixmap>& Images() const { return AlgoImageList; }
    // The window closes: the pictures go.
    void ClearImages() { AlgoImageList.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QToolBar* ToolBarFor(const QString& group);
    TPageScroller* NewScroller(QToolBar* bar);
    void ToolButtonMouseDown(QToolButton* button, Qt::MouseButton which);
    void ToolButtonEndDrag(QToolButton* button, bool accepted);

    std::function<void(int)> FInsert;
    TAbstrFactory* FFactory = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QList<QPixmap> AlgoImageList;
    QPointer<QToolButton> FPressed;  // the button a left press went to
    QPoint FPressAt;
};
