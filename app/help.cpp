/*
 * Stores help context numbers as a dynamic property on objects and answers F1 through one
 * application-wide event filter. The filter looks the number up on the menu item, the widget or a
 * parent under the key. It claims the key at ShortcutOverride so the F1 menu shortcut stays
 * silent, then calls the show callback on the KeyPress that follows. Web links go through one
 * function-local opener that can be replaced; while it is empty, the desktop services open the
 * address.
 */
#include "help.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include "absmusicform.h"

namespace {

const char* const contextProperty = "kvHelpContext";

TWebOpener& webOpener()
{
    static TWebOpener opener;
    return opener;
}

bool isF1(QEvent* e)
{
    auto* key = static_cast<QKeyEvent*>(e);
    // Any modifier other than the keypad one makes this false, so combinations such as Shift+F1 or
    // Ctrl+F1 reach their own shortcuts.
    return key->key() == Qt::Key_F1 && !(key->modifiers() & ~Qt::KeypadModifier);
}

}  // namespace

const TWebLink kvWebLinks[3] = {
    {"Tutorials", "OnlineTutorials...", "https://www.korvane.org/tutorials/"},
    {"KorvaneHomePage1", "Korvane Home Page...", "https://www.korvane.org/"},
    {"KorvaneUpdates1", "Program Updates...", "https://www.korvane.org/updates/"},
};

void kvSetHelpContext(QObject* object, int context)
{
    if (object)
        object->setProperty(contextProperty, context);
}

int kvHelpContextOf(QObject* object)
{
    if (auto* menu = qobject_cast<QMenu*>(object)) {
        if (QAction* item = menu->activeAction())
            if (const int context = item->property(contextProperty).toInt())
                return context;
        return menu->menuAction()->property(contextProperty).toInt();
    }
    for (auto* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget()) {
        // A view window ends the walk with 0, so F1 there falls through to the help shortcut
        // instead of taking a parent's context.
        if (qobject_cast<TAbstrMusicForm*>(w))
            return 0;
        if (const int context = w->property(contextProperty).toInt())
            return context;
        if (w->isWindow())
            break;
    }
    return 0;
}

TContextHelp::TContextHelp(QObject* parent, std::function<void(int)> show) : QObject(parent), FShow(std::move(show))
{
    qApp->installEventFilter(this);
}

bool TContextHelp::eventFilter(QObject* watched, QEvent* e)
{
    // The override comes first: taking it keeps the F1 shortcut from firing
    // and lets the key press through to be answered here.
    if ((e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) && isF1(e)) {
        // A key passed on to the parents is decided where it was pressed.
        QWidget* focus = QApplication::focusWidget();
        // During propagation to parents, the same event reaches this filter again for each
        // ancestor; those passes are ignored, except for menus, so the context is the focused
        // widget's.
        if (!qobject_cast<QMenu*>(watched) && focus && watched != focus)
            return QObject::eventFilter(watched, e);
        if (const int context = kvHelpContextOf(watched)) {
            e->accept();
            if (e->type() == QEvent::KeyPress && FShow) {
                try {
                    FShow(context);
                } catch (...) {
                }
            }
            return true;
        }
    }
    return QObject::eventFilter(watched, e);
}

bool kvOpenWebPage(const QUrl& address)
{
    try {
        if (const TWebOpener& opener = webOpener())
            return opener(address);
        return QDesktopServices::openUrl(address);
    } catch (...) {
        return false;
    }
}

TWebOpener kvSetWebOpener(TWebOpener opener)
{
    TWebOpener previous = std::move(webOpener());
    webOpener() = std::move(opener);
    return previous;
}
