// The help of the main window: the context numbers its controls and items
// carry, F1 handed to the help viewer as the context of the control or item
// it was pressed over, and the web links of the Help menu, opened through
// one opener that tests replace.
#pragma once

#include <QObject>
#include <QUrl>
#include <functional>

class QWidget;

// The help context number of an object: a widget's own, else its nearest
// parent's inside the same window; an open menu's highlighted item's, else
// the menu's own. 0 when none (a view's window has none).
int kvHelpContextOf(QObject* object);
void kvSetHelpContext(QObject* object, int context);

// Catches F1 over anything that has a context number and hands the number
// on; F1 elsewhere is left to the "Korvane Help..." shortcut.
class TContextHelp : public QObject {
public:
    TContextHelp(QObject* parent, std::function<void(int)> show);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    std::function<void(int)> FShow;
};

// The Help menu's web links, in the menu's order.
struct TWebLink {
    const char* Name;
    const char* Caption;
    const char* Address;
};
extern const TWebLink kvWebLinks[3];

using TWebOpener = std::function<bool(const QUrl&)>;
// Hands the address to the system's browser (or the opener a test set);
// false when nothing took it.
bool kvOpenWebPage(const QUrl& address);
// Replaces the opener (an empty one restores the system's); returns the previous one.
TWebOpener kvSetWebOpener(TWebOpener opener);
