#include "kvclosekey.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWidget>

namespace {

const char* const kCloseKeyName = "kvCloseKey";

// Watches the application's key presses, since a control's own filters and
// handlers see them before its window does.
class TCloseKey : public QObject {
public:
    explicit TCloseKey(QWidget* window) : QObject(window), Window(window)
    {
        setObjectName(QLatin1String(kCloseKeyName));
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !Window)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool escape =
            key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        auto* receiver = static_cast<QWidget*>(watched);
        // A menu of the window's menu bar, closed by Escape, leaves the bar
        // walked with the keyboard: a walk the user did not begin, so the
        // bar does not keep the next Escape.
        if (auto* menu = qobject_cast<QMenu*>(receiver)) {
            if (escape)
                if (QMenuBar* bar = BarOf(menu))
                    MenuLeft = bar;
            return false;
        }
        if (receiver->window() != Window || !Window->isVisible())
            return false;
        const QPointer<QMenuBar> left = MenuLeft;
        MenuLeft = nullptr;
        if (!escape)
            return false;
        // A popup of the window (a list, a menu, a completion) has the keys
        // while it is open and closes itself.
        if (QApplication::activePopupWidget() || (receiver != left && KeepsEscape(receiver)))
            return false;
        Window->close();
        return true;
    }

private:
    // The editor of a cell (inside a grid's or list's viewport) and the menu
    // bar (which has the keyboard only while it is walked) use Escape to
    // leave what they do. Unused, the key goes on to their parents and the
    // window, and closes it there.
    bool KeepsEscape(QWidget* receiver) const
    {
        if (qobject_cast<QMenuBar*>(receiver))
            return true;
        for (QWidget* w = receiver->parentWidget(); w && w != Window; w = w->parentWidget())
            if (qobject_cast<QAbstractItemView*>(w))
                return true;
        return false;
    }

    // The window's menu bar that shows the menu as one of its own.
    QMenuBar* BarOf(const QMenu* menu) const
    {
        for (QMenuBar* bar : Window->findChildren<QMenuBar*>())
            if (bar->actions().contains(menu->menuAction()))
                return bar;
        return nullptr;
    }

    QPointer<QWidget> Window;
    QPointer<QMenuBar> MenuLeft;  // its menu was closed by the last key
};

}  // namespace

void kvGiveCloseKey(QWidget* window)
{
    if (!window || window->findChild<QObject*>(QLatin1String(kCloseKeyName), Qt::FindDirectChildrenOnly))
        return;
    new TCloseKey(window);
}
