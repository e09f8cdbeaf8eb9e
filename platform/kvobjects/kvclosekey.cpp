#include "kvclosekey.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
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
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto* receiver = static_cast<QWidget*>(watched);
        if (!Window || receiver->window() != Window || !Window->isVisible())
            return false;
        // A popup of the window (a list, a menu, a completion) has the keys
        // while it is open and closes itself.
        if (QApplication::activePopupWidget() || KeepsEscape(receiver))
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

    QPointer<QWidget> Window;
};

}  // namespace

void kvGiveCloseKey(QWidget* window)
{
    if (!window || window->findChild<QObject*>(QLatin1String(kCloseKeyName), Qt::FindDirectChildrenOnly))
        return;
    new TCloseKey(window);
}
