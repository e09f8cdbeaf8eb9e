// Compose and the transport: the buttons and menu items that compose, play,
// record, pause, rewind and loop the active view, and their states.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <memory>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstriocontroller.h"
#include "kvwindowmessages.h"
#include "mainform.h"
#include "mainformutil.h"

// Sets a button's checked state with its signals blocked, so no click handler runs. Pressing one
// button of a pair releases its partner: SetDown(PlayBtn, true) unchecks RecordBtn, and
// SetDown(PauseBtn, true) unchecks LoopBtn. A button in neither pair, such as btnCompose, changes
// only itself.
void TKorvaneMainForm::SetDown(QToolButton* button, bool down)
{
    // Record and Play are one group, Pause and Loop another.
    static const char* const groups[][2] = {{"RecordBtn", "PlayBtn"}, {"PauseBtn", "LoopBtn"}};
    const QSignalBlocker block(button);
    button->setChecked(down);
    // Releasing a button never touches its partner.
    if (!down)
        return;
    for (const auto& group : groups) {
        const QString a = QString::fromLatin1(group[0]), b = QString::fromLatin1(group[1]);
        QString other;
        if (button->objectName() == a)
            other = b;
        else if (button->objectName() == b)
            other = a;
        if (other.isEmpty())
            continue;
        // The partner is looked up by object name; if no such child exists, nothing else changes.
        if (auto* partner = findChild<QToolButton*>(other)) {
            const QSignalBlocker blockPartner(partner);
            partner->setChecked(false);
        }
    }
}

// Each flag in `state` enables or disables both the button and the menu item for that action. When
// `withRewind` is false, the rewind controls keep their current state.
void TKorvaneMainForm::RefreshTransport(int state, bool withRewind)
{
    RecordBtn->setEnabled(state & ioRecord);
    RecordMenu->setEnabled(state & ioRecord);
    PlayBtn->setEnabled(state & ioPlay);
    PlayMenu->setEnabled(state & ioPlay);
    PauseBtn->setEnabled(state & ioPause);
    PauseMenu->setEnabled(state & ioPause);
    StopBtn->setEnabled(state & ioStop);
    StopMenu->setEnabled(state & ioStop);
    if (withRewind) {
        RewindBtn->setEnabled(state & ioRewind);
        RewindMenu->setEnabled(state & ioRewind);
    }
    if (state & ioComposeRealTime) {
        RealTime->setEnabled(true);
    } else {
        // RealTime is unchecked before it is disabled, so a later compose does not read a checked
        // box that the user can no longer change.
        RealTime->setChecked(false);
        RealTime->setEnabled(false);
    }
}

void TKorvaneMainForm::ComposeClick(bool fromMenu)
{
    // A menu item does not toggle the button, so it is toggled here first. The code below then
    // reads the button as the source of truth.
    if (fromMenu)
        SetDown(btnCompose, !btnCompose->isChecked());
    if (!btnCompose->isChecked()) {
        StopButtonClick();
        return;
    }
    if (!HasActiveChild())
        return;
    // The button stays disabled for the whole run, so a second click cannot start another. It is
    // re-enabled even when an exception was swallowed.
    btnCompose->setEnabled(false);
    {
        std::unique_ptr<TWaitCursor> wait;
        try {
            if (TAbstrMusicForm* view = ActiveView()) {
                if (FIOController)
                    FIOController->SetTempo(FTempo, -1);
                const bool realTime = RealTime->isChecked();
                // Composing is skipped only when real time is asked for and a controller exists
                // whose CheckOutput fails.
                if (!(realTime && FIOController && !FIOController->CheckOutput())) {
                    // The wait cursor lives only while composing and is gone by the end of the
                    // inner block, before the button comes back.
                    wait = std::make_unique<TWaitCursor>();
                    view->Stop();
                    // A playback this stop ended is over; the run's own
                    // starts once its first measure is composed, and the
                    // refresh must not take the gap for its end.
                    FLastPlayPosition = -1;
                    view->Compose(realTime);
                    FileSaveItem->setEnabled(true);
                    // The run has put what it replaces in the undo buffer,
                    // whether or not it is still going by now.
                    UpdateEditMenu();
                    // If the engine is still composing this root after Compose returns, Play goes
                    // down when the run is real time. Otherwise the run has ended and the Compose
                    // button is released.
                    if (FEngine && FEngine->IsComposing(view->GetRootObject()))
                        SetDown(PlayBtn, realTime);
                    else
                        SetDown(btnCompose, false);
                }
            }
        } catch (...) {
        }
    }
    btnCompose->setEnabled(true);
}

// The controller and engine stops each swallow their own failure. The pause flag, play position
// and buttons are reset whatever happened.
void TKorvaneMainForm::StopButtonClick()
{
    try {
        if (FIOController)
            FIOController->Stop();
        if (FEngine)
            FEngine->Stop();
    } catch (...) {
    }
    FPaused = false;
    FLastPlayPosition = -1;  // the playback ends here, not at the next refresh
    for (QToolButton* button : {btnCompose, PlayBtn, RecordBtn, PauseBtn})
        SetDown(button, false);
    try {
        if (TAbstrMusicForm* view = ActiveView())
            view->Stop();
    } catch (...) {
    }
}

// Returns true only when the button ends up down and a child window is active. A release stops
// everything, and having no active child pops the button back up.
bool TKorvaneMainForm::StartsTransport(QToolButton* button, bool fromMenu)
{
    if (fromMenu)
        SetDown(button, !button->isChecked());
    if (!button->isChecked()) {
        StopButtonClick();
        return false;
    }
    if (!HasActiveChild()) {
        SetDown(button, false);
        return false;
    }
    return true;
}

void TKorvaneMainForm::PlayButtonClick(bool fromMenu)
{
    if (!StartsTransport(PlayBtn, fromMenu))
        return;
    try {
        if (TAbstrMusicForm* view = ActiveView()) {
            // While paused, Play resumes the controller where it stopped instead of restarting the
            // view.
            if (FPaused) {
                if (FIOController)
                    FIOController->Continue();
            } else {
                if (FIOController)
                    FIOController->SetTempo(FTempo, -1);
                view->Play();
            }
        }
    } catch (...) {
    }
}

void TKorvaneMainForm::RecordButtonClick(bool fromMenu)
{
    if (!StartsTransport(RecordBtn, fromMenu))
        return;
    try {
        if (TAbstrMusicForm* view = ActiveView())
            view->Record();
    } catch (...) {
    }
}

void TKorvaneMainForm::PauseBtnClick()
{
    // Pause only means something while Play is down; otherwise it pops straight back up.
    if (!PlayBtn->isChecked()) {
        SetDown(PauseBtn, false);
        return;
    }
    if (PauseBtn->isChecked()) {
        FPaused = true;
        try {
            if (FIOController)
                FIOController->Pause();
        } catch (...) {
        }
    } else {
        // Releasing Pause calls Play with FPaused still true, which resumes through Continue.
        PlayButtonClick(false);
    }
}

void TKorvaneMainForm::RewindBtnClick()
{
    // Rewind clears every transport button and the pause flag first. It then stops the engine and
    // controller, and sends WM_REWIND only if there is an active child view.
    FPaused = false;
    for (QToolButton* button : {btnCompose, PlayBtn, RecordBtn, PauseBtn})
        SetDown(button, false);
    try {
        if (TAbstrMusicForm* view = ActiveChildView()) {
            if (FEngine)
                FEngine->Stop();
            if (FIOController)
                FIOController->Stop();
            kvSendMessage(view, WM_REWIND, 0, 0);
        }
    } catch (...) {
    }
}

void TKorvaneMainForm::LoopBtnClick()
{
    try {
        // The controller receives the Loop button's new checked state.
        if (FIOController)
            FIOController->SetLooping(LoopBtn->isChecked());
    } catch (...) {
    }
}

bool TKorvaneMainForm::eventFilter(QObject* watched, QEvent* e)
{
    // Time fields, measure bars and the tempo field get their own handler first; the base filter
    // runs only when that handler does not consume the event.
    if (watched == txtStart || watched == txtEnd)
        return TimeFieldEvent(static_cast<QLineEdit*>(watched), e) || QMainWindow::eventFilter(watched, e);
    if (watched == StartBar1 || watched == EndBar1)
        return MeasureBarEvent(static_cast<QProgressBar*>(watched), e) || QMainWindow::eventFilter(watched, e);
    if (watched == txtTempo)
        return TempoEvent(e) || QMainWindow::eventFilter(watched, e);
    if (watched == TopPanel && e->type() == QEvent::Resize)
        PlacePalette(TopPanel->width() - PaletteSlot->x());
    if (watched == LoopBtn && e->type() == QEvent::MouseButtonDblClick) {
        try {
            if (FIOController)
                FIOController->ShowMetronomeDialog();
        } catch (...) {
        }
        // The double click is consumed once the metronome dialog has been shown.
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}
