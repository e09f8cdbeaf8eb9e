#include "editorwatch.h"

#include <QApplication>
#include <QEvent>
#include <QThread>
#include <QVariant>
#include <QWidget>
#include <algorithm>

#include "abstrmusicobject.h"
#include "abstrparameters.h"

namespace {

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

}  // namespace

TEditorWatch::TEditorWatch(QWidget* form, TState state, TMark mark)
    : QObject(form), Form(form), State(std::move(state)), Mark(std::move(mark)), Serial(NewSession())
{
    if (State)
        Last = State();
    qApp->installEventFilter(this);
}

// Editor forms live on the main thread only.
quint64 TEditorWatch::NewSession()
{
    static quint64 last = 0;
    return ++last;
}

TEditorWatch* TEditorWatch::Watch(QWidget* form, TState state, TMark mark)
{
    if (!form || !qApp)
        return nullptr;
    if (TEditorWatch* watch = Of(form))
        return watch;
    return new TEditorWatch(form, std::move(state), std::move(mark));
}

TEditorWatch* TEditorWatch::Of(const QWidget* form)
{
    return form ? form->findChild<TEditorWatch*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void TEditorWatch::Forget()
{
    State = nullptr;
    Mark = nullptr;
    Pending = false;
    if (qApp)
        qApp->removeEventFilter(this);
}

void TEditorWatch::Check()
{
    Pending = false;
    if (!State)
        return;
    const QByteArray now = State();
    if (now == Last)
        return;
    Previous = Last;
    Last = now;
    if (Mark)
        Mark();
}

// A gesture's own windows count as the form: its menus and the dialogs it
// opens are the form's children, whichever window they show in.
bool TEditorWatch::InForm(QObject* object) const
{
    if (!Form)
        return false;
    for (auto* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget())
        if (w == Form)
            return true;
    return false;
}

// What changed before the gesture (a composition run, an undo, a preset)
// is not the gesture's: the state is read afresh as it begins. The result
// of an earlier gesture is compared first, unless that gesture is still
// going on in a dialog it opened; that comparison leaves the state just
// read as the one to compare with. One key or click reaches the filter
// several times (a key as a shortcut override and as a press, each passed
// on from the control up to the form until one takes it): the state is
// read at the first of them only.
void TEditorWatch::GestureBegins()
{
    if (!State)
        return;
    if (Pending) {
        if (loopLevel() > PendingLevel)
            return;
        Check();
        Began();
        return;
    }
    if (Reading)
        return;
    Last = State();
    Began();
}

// The state read stays the gesture's until the gesture ends or the event
// loop takes the next input.
void TEditorWatch::Began()
{
    Reading = true;
    QMetaObject::invokeMethod(this, [this] { Reading = false; }, Qt::QueuedConnection);
}

// The gesture's handlers run after the filter: the state is compared once
// they have returned, from the event queue. A gesture that opened a modal
// dialog (a file or colour dialog, a question) returns only when it
// closes, so the comparison waits until the event loop the gesture ended
// in runs again.
void TEditorWatch::GestureEnded()
{
    Reading = false;
    if (!State)
        return;
    if (!Pending) {
        Pending = true;
        PendingLevel = loopLevel();
    } else {
        PendingLevel = std::min(PendingLevel, loopLevel());
    }
}

void TEditorWatch::Post()
{
    Posted = true;
    QMetaObject::invokeMethod(this, [this] { PostedCheck(); }, Qt::QueuedConnection);
}

void TEditorWatch::PostedCheck()
{
    Posted = false;
    if (Pending && loopLevel() <= PendingLevel)
        Check();
}

bool TEditorWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
        if (InForm(watched))
            GestureBegins();
        break;
    case QEvent::Wheel:
    case QEvent::Drop:
        if (InForm(watched)) {
            GestureBegins();
            GestureEnded();
        }
        break;
    // A close or a lost focus may apply what the form held back; neither
    // reads the state before, as both also come while the object and its
    // form are being freed.
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::FocusOut:
    case QEvent::Close:
        if (InForm(watched))
            GestureEnded();
        break;
    default:
        break;
    }
    if (Pending && !Posted && loopLevel() <= PendingLevel)
        Post();
    return false;
}
