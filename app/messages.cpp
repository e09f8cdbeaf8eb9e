// The window messages of the engine, the device layer, the factory and the
// views: what the frame does with each and which views it relays it to.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "kvwindowmessages.h"
#include "mainform.h"

bool TKorvaneMainForm::event(QEvent* e)
{
    if (auto* message = dynamic_cast<KVMessageEvent*>(e)) {
        if (HandleMessage(message->Message(), message->WParam)) {
            e->accept();
            return true;
        }
    }
    return QMainWindow::event(e);
}

void TKorvaneMainForm::RelayToActive(int message, intptr_t wParam)
{
    if (QMdiSubWindow* sub = FClient->currentSubWindow())
        kvPostMessage(sub->widget() ? sub->widget() : sub, message, wParam, 0);
}

void TKorvaneMainForm::RelayToEvery(int message, intptr_t wParam, bool send)
{
    QList<QPointer<QWidget>> targets;
    for (QMdiSubWindow* sub : ChildWindows())
        targets << (sub->widget() ? sub->widget() : static_cast<QWidget*>(sub));
    // A view may close itself on a message; the rest still get it.
    for (const QPointer<QWidget>& target : targets) {
        if (!target)
            continue;
        if (send)
            kvSendMessage(target, message, wParam, 0);
        else
            kvPostMessage(target, message, wParam, 0);
    }
}

bool TKorvaneMainForm::HandleMessage(int message, intptr_t wParam)
{
    switch (message) {
    case WM_DEVICECHANGE:
        RefreshTransport(FIOController ? FIOController->GetState() : 0, true);
        RelayToActive(message, 0);
        return true;
    case WM_OBJECTCHANGED:
    case WM_REFRESHVIEW:
        RelayToEvery(message, wParam, false);
        return true;
    case WM_UPDATEFRAME:
        UpdateFrame();
        return true;
    // The factory posts this once the file's name is set on the new
    // composition; its view became active while the file was still being
    // read, so only now can the frame make it the current project.
    case WM_PROJECTOPENED:
        UpdateFrame();
        return true;
    case WM_TOGGLECOMPOSE:
        ComposeClick(true);
        return true;
    case WM_COMPOSESTARTED:
        SetDown(btnCompose, true);
        RelayToActive(message, wParam);
        return true;
    case WM_COMPOSEPROGRESS:
    case WM_COMPOSESTEP:
        RelayToActive(message, wParam);
        return true;
    case WM_COMPOSEDONE:
        SetDown(btnCompose, false);
        RelayToEvery(message, 0, false);
        return true;
    case WM_PLAYSTARTED:
        SetDown(PlayBtn, true);
        RelayToActive(message, 0);
        return true;
    case WM_PLAYSTOPPED:
        SetDown(PlayBtn, false);
        SetDown(RecordBtn, false);
        if (FIOController)
            FIOController->Stop();
        RelayToEvery(message, 0, true);
        return true;
    case WM_TOGGLEPLAY:
        PlayButtonClick(true);
        return true;
    case WM_RECORDSTARTED:
        SetDown(RecordBtn, true);
        RelayToActive(message, 0);
        return true;
    case WM_OBJECTDELETED:
        RelayToEvery(message, wParam, true);
        // The views have ended the undo records the removal cut off.
        UpdateEditMenu();
        return true;
    case WM_OBJECTINSERTED:
    case WM_COMPOSEMODECHANGED:
    case WM_MUTESOLOCHANGED:
        RelayToEvery(message, wParam, true);
        return true;
    default:
        return false;
    }
}
