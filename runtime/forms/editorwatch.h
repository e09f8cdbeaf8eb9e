// The watch an editor form carries so that whatever the user changes in it
// marks the composition changed at once, whichever kind the form edits: the
// edited thing's state is read when a gesture in the form begins and again
// when it has ended, and a difference marks. Opening, looking and a visit
// that changes nothing mark nothing.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>

#include "kvexport.h"
#include "kvpreset.h"  // kvParametersState

class QWidget;
class TAbstrParameters;


class KV_API TEditorWatch : public QObject {
    Q_OBJECT
public:
    using TState = std::function<QByteArray()>;
    using TMark = std::function<void()>;

    // Puts a watch on the form, which owns it; a form already watched keeps
    // its watch. `state` reads the edited thing's state (main thread only,
    // so it must take the locks a running composition takes), `mark` marks
    // its composition changed. The state is read now: the one the form
    // opens on.
    static TEditorWatch* Watch(QWidget* form, TState state, TMark mark);
    static TEditorWatch* Of(const QWidget* form);

    // The edited thing is going: the watch reads and marks nothing more.
    void Forget();
    // Compares the state with the one read last, and marks a difference.
    void Check();
    // While the mark runs: the state before the change it marks.
    const QByteArray& Before() const { return Previous; }
    // The editor session's number, which undo records of its changes carry:
    // a form opened later never has the same, even where a new watch takes
    // the freed one's address.
    quint64 Session() const { return Serial; }
    // A number no editor session has had before (never 0).
    static quint64 NewSession();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TEditorWatch(QWidget* form, TState state, TMark mark);
    bool InForm(QObject* object) const;
    void GestureBegins();
    void Began();
    void GestureEnded();
    void Post();
    void PostedCheck();

    QPointer<QWidget> Form;
    TState State;
    TMark Mark;
    QByteArray Last;
    QByteArray Previous;
    bool Pending = false;   // a gesture ended and its result is not compared yet
    bool Posted = false;    // a check waits in the event queue
    bool Reading = false;   // the state was read as this gesture began
    int PendingLevel = 0;   // the event loop the gesture ended in
    const quint64 Serial;
};
