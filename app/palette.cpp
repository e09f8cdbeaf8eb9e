/*
 * Builds a tabbed palette of algorithm buttons, one tab per menu group that the plugin scan
 * reports, with "General" always first. Each tab is a TPageScroller: it holds a QToolBar wider
 * than the view and scrolls it sideways only through two arrow buttons. The palette filters its
 * own buttons' mouse events. A left press followed by a move of 20 pixels starts a drag carrying
 * the algorithm's id, and a release without a drag, or a drag nothing accepts, hands the id to the
 * insert callback. Any other mouse button asks the factory for help on that algorithm.
 */
#include "palette.h"

#include <QDir>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QHBoxLayout>
#include <cstdlib>

#include "abstrfactory.h"
#include "kvalgorithmscan.h"
#include "kvdrag.h"

namespace {

// Measured as the larger of the horizontal and vertical moves, so a move of (12, -20) reaches it
// and starts a drag, while (19, 19) does not.
constexpr int kDragThreshold = 20;  // pixels the mouse moves before a button is dragged
constexpr int kScrollButtonWidth = 14;
// Equals the fixed width of 31 given to each algorithm button, so each arrow click shifts the bar
// by one button.
constexpr int kScrollStep = 31;     // one button

// The picture "IMAGE<index>" of a module, kept under a resource prefix named
// after the module's file (matched without regard to case).
QPixmap modulePicture(const QString& moduleBaseName, int index)
{
    // Each top-level resource folder is compared with the module name without regard to case, so
    // module "Chords" with index 3 finds ":/chords/IMAGE3". A null pixmap is returned when no
    // folder matches or none of the matching folders holds the picture.
    const QDir root(QStringLiteral(":/"));
    for (const QString& entry : root.entryList(QDir::Dirs))
        if (entry.compare(moduleBaseName, Qt::CaseInsensitive) == 0) {
            const QPixmap picture(QStringLiteral(":/%1/IMAGE%2").arg(entry).arg(index));
            if (!picture.isNull())
                return picture;
        }
    return QPixmap();
}

QToolBar* newBar(QWidget* parent)
{
    auto* bar = new QToolBar(parent);
    bar->setIconSize(QSize(24, 24));
    bar->setMovable(false);
    return bar;
}

}  // namespace

TPageScroller::TPageScroller(QWidget* parent, QToolBar* bar) : QWidget(parent), FBar(bar)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const auto makeButton = [this](Qt::ArrowType arrow) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setFixedWidth(kScrollButtonWidth);
        button->setAutoRepeat(true);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    FBack = makeButton(Qt::LeftArrow);
    FForward = makeButton(Qt::RightArrow);
    FArea = new QScrollArea(this);
    FArea->setFrameShape(QFrame::NoFrame);
    FArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar keeps its own width rather than being squeezed to the viewport, which is what lets
    // it overflow and scroll.
    FArea->setWidgetResizable(false);
    FArea->setWidget(bar);
    // A wheel over the bar would scroll it: only the buttons do.
    FArea->viewport()->installEventFilter(this);
    bar->installEventFilter(this);
    layout->addWidget(FBack);
    layout->addWidget(FArea, 1);
    layout->addWidget(FForward);
    // The scroll bar is never shown but still holds the offset; setValue clamps to its range, so
    // repeated clicks stop at either end.
    QScrollBar* h = FArea->horizontalScrollBar();
    connect(FBack, &QToolButton::clicked, this, [h] { h->setValue(h->value() - kScrollStep); });
    connect(FForward, &QToolButton::clicked, this, [h] { h->setValue(h->value() + kScrollStep); });
    // Both an offset change and a range change, such as when the bar grows, re-decide the arrows.
    connect(h, &QScrollBar::valueChanged, this, [this] { UpdateButtons(); });
    connect(h, &QScrollBar::rangeChanged, this, [this] { UpdateButtons(); });
    UpdateButtons();
}

bool TPageScroller::ShowsWhole(QWidget* w) const
{
    if (!w->isVisibleTo(FArea))
        return false;
    // The widget's origin is mapped into viewport coordinates and its whole rectangle must fit: in
    // a 100-pixel viewport, a 31-pixel button at x=80 ends at 111 and counts as not shown whole.
    const QRect inArea(w->mapTo(FArea->viewport(), QPoint(0, 0)), w->size());
    return FArea->viewport()->rect().contains(inArea);
}

void TPageScroller::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    UpdateButtons();
}

bool TPageScroller::eventFilter(QObject* watched, QEvent* e)
{
    // Wheel events on the viewport and on the bar are swallowed here, whichever of the two
    // receives them.
    if (e->type() == QEvent::Wheel)
        return true;
    if (watched == FBar && (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest)) {
        // Resizing the bar to its size hint makes the scroll range follow buttons that were added
        // after construction.
        FBar->adjustSize();
        UpdateButtons();
    }
    return QWidget::eventFilter(watched, e);
}

void TPageScroller::UpdateButtons()
{
    QScrollBar* h = FArea->horizontalScrollBar();
    // The arrows appear when the bar is wider than the viewport or a range already exists. Each
    // arrow is enabled only while there is room in its direction, so at offset 0 the back arrow is
    // disabled.
    const bool scrolls = FBar->sizeHint().width() > FArea->viewport()->width() || h->maximum() > 0;
    FBack->setVisible(scrolls);
    FForward->setVisible(scrolls);
    FBack->setEnabled(h->value() > h->minimum());
    FForward->setEnabled(h->value() < h->maximum());
}

TAlgorithmPalette::TAlgorithmPalette(QWidget* parent, std::function<void(int)> insert)
    : QTabWidget(parent), FInsert(std::move(insert))
{
    // The help contexts look this control up by this name.
    setObjectName(QStringLiteral("TabPageControl"));
    ToolBar1 = newBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    TPageScroller* scroller = NewScroller(ToolBar1);
    scroller->setObjectName(QStringLiteral("PageScroller1"));
    addTab(scroller, QStringLiteral("General"));
    setTabToolTip(0, QStringLiteral("General Compositional Algorithms"));
}

TPageScroller* TAlgorithmPalette::NewScroller(QToolBar* bar)
{
    return new TPageScroller(this, bar);
}

QToolBar* TAlgorithmPalette::ToolBarFor(const QString& group)
{
    // Tabs are matched by exact text; an unknown group gets a new tab appended with the tooltip
    // "<group> Compositional Algorithms".
    for (int i = 0; i < count(); ++i)
        if (tabText(i) == group)
            if (auto* scroller = qobject_cast<TPageScroller*>(widget(i)))
                return scroller->Bar();
    QToolBar* bar = newBar(this);
    const int tab = addTab(NewScroller(bar), group);
    setTabToolTip(tab, group + QStringLiteral(" Compositional Algorithms"));
    return bar;
}

void TAlgorithmPalette::ScanAlgorithmPlugins(const QString& pluginFolder, TAbstrFactory* factory)
{
    FFactory = factory;
    // Icons are assigned only after every bar has been sized, so the pairs are gathered first.
    QList<QPair<QToolButton*, int>> pictured;  // each button with its image index
    kvplugin::ScanAlgorithmModules(pluginFolder, factory, [&](const kvplugin::TAlgorithmListing& algorithm) {
        QToolBar* bar = ToolBarFor(algorithm.Menu);
        auto* button = new QToolButton(bar);
        button->setToolTip(algorithm.Name);
        // This property is what marks a palette button. The event filter, ButtonOf and every later
        // lookup require it, which keeps the scroll arrows out.
        button->setProperty("kvUniqueID", algorithm.UniqueID);
        button->setFixedSize(31, 30);
        button->setAutoRaise(true);
        button->setIconSize(QSize(24, 24));
        // A missing picture shows the list's first one.
        const QPixmap picture = modulePicture(algorithm.ModuleBaseName, algorithm.Index);
        // Index 0 is the fallback. If no module picture loaded at all, index 0 lies outside the
        // empty list and the button shows the first two letters of its name instead, so "Markov"
        // shows "Ma".
        int image = 0;
        if (!picture.isNull()) {
            image = int(AlgoImageList.size());
            AlgoImageList << picture;
        }
        pictured << qMakePair(button, image);
        button->installEventFilter(this);
        bar->addWidget(button);
    });
    for (int i = 0; i < count(); ++i)
        if (auto* scroller = qobject_cast<TPageScroller*>(widget(i)))
            scroller->Bar()->adjustSize();
    for (const auto& [button, image] : pictured) {
        if (image < AlgoImageList.size())
            button->setIcon(QIcon(AlgoImageList[image]));
        else
            button->setText(button->toolTip().left(2));
    }
}

QToolButton* TAlgorithmPalette::ButtonOf(int uniqueID) const
{
    // Searches every tab and returns the first button whose id matches, or null.
    for (QToolButton* button : findChildren<QToolButton*>())
        if (button->property("kvUniqueID").isValid() && button->property("kvUniqueID").toInt() == uniqueID)
            return button;
    return nullptr;
}

int TAlgorithmPalette::TabOf(QWidget* button) const
{
    // Returns -1 when no tab contains the widget.
    for (int i = 0; i < count(); ++i)
        if (widget(i)->isAncestorOf(button))
            return i;
    return -1;
}

bool TAlgorithmPalette::eventFilter(QObject* watched, QEvent* e)
{
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button || !button->property("kvUniqueID").isValid())
        return QTabWidget::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        // Any button other than the left is consumed here, so it never presses the tool button and
        // only asks for help.
        if (mouse->button() != Qt::LeftButton) {
            ToolButtonMouseDown(button, mouse->button());
            return true;
        }
        FPressed = button;
        FPressAt = mouse->globalPosition().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        if (FPressed != button || !(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint moved = mouse->globalPosition().toPoint() - FPressAt;
        if (std::max(std::abs(moved.x()), std::abs(moved.y())) < kDragThreshold)
            break;
        // Cleared before the drag so that the release ending the gesture is not taken as a second,
        // undragged click.
        FPressed = nullptr;
        button->setDown(false);
        const Qt::DropAction action =
            kvRunDrag(button, kvAlgorithmIdMime(button->property("kvUniqueID").toInt()));
        // Any result other than IgnoreAction counts as accepted by a drop target.
        ToolButtonEndDrag(button, action != Qt::IgnoreAction);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        // A press that never became a drag ends as a drag nothing accepted.
        if (mouse->button() == Qt::LeftButton && FPressed == button) {
            FPressed = nullptr;
            ToolButtonEndDrag(button, false);
        }
        break;
    }
    default:
        break;
    }
    return QTabWidget::eventFilter(watched, e);
}

void TAlgorithmPalette::ToolButtonMouseDown(QToolButton* button, Qt::MouseButton which)
{
    try {
        if (which != Qt::LeftButton && FFactory)
            FFactory->ShowHelp(button->property("kvUniqueID").toInt());
    } catch (...) {
    }
}

void TAlgorithmPalette::ToolButtonEndDrag(QToolButton* button, bool accepted)
{
    // When the drag was not accepted, the id goes to the insert callback. Exceptions from the
    // callback are swallowed so the mouse handling carries on.
    if (accepted)
        return;  // the tree it was dropped on inserted it
    try {
        if (FInsert)
            FInsert(button->property("kvUniqueID").toInt());
    } catch (...) {
    }
}
