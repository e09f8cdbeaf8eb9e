// The time bar of the main window: the active view's composing range in two
// fields and two measure bars, the tempo, and the play position, refreshed
// every 300 ms on the main thread; the range changed by typing or by
// dragging over a measure bar, the tempo by dragging over the tempo bar.
#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include "absmusicform.h"
#include "abstrcompenv.h"
#include "abstriocontroller.h"
#include "mainform.h"

namespace {

// The interval of the timer named FTimeThread, which fires on the GUI thread through the event
// loop, not in a thread of its own.
constexpr int refreshMs = 300;
// Four optional digits of the measure before its required one, then the
// beat's and the tick's required digits; an unfilled place shows a blank, so
// a time reads as the view writes it.
const char* const timeMask = "00009:99:999; ";
// Matches the mask in twelve characters: four blanks for the unfilled measure digits, then measure
// 1, beat 01 and tick 000.
const char* const initialTime = "    1:01:000";

QProgressBar* makeBar(QWidget* parent, const char* name, const char* hint, int width, int height)
{
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setToolTip(QString::fromLatin1(hint));
    bar->setTextVisible(false);
    bar->setFixedSize(width, height);
    // The bar ends with range 0 to 1 and value 0; ShowRange later sets the maximum to the measure
    // count.
    bar->setRange(0, 0);
    bar->setMaximum(1);
    bar->setValue(0);
    return bar;
}

// A hidden panel with a large bar, shown only while the user drags.
QFrame* makeDragPanel(QWidget* owner, const char* name, QProgressBar*& bar, const char* barName, int width,
                      int height)
{
    auto* panel = new QFrame(owner);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameShape(QFrame::Box);
    auto* layout = new QGridLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    bar = makeBar(panel, barName, "", width, height);
    layout->addWidget(bar, 0, 0);
    // Sizing before the first show gives the hidden panel its real width, which MeasureBarEvent
    // and TempoEvent read to place it.
    panel->adjustSize();
    panel->hide();
    return panel;
}

}  // namespace

QWidget* TKorvaneMainForm::CreateTimeControls(QWidget* top, QWidget* bottom)
{
    auto* box = new QWidget(top);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(1);
    auto makeField = [&](const char* name, const char* hint) {
        auto* field = new QLineEdit(box);
        field->setObjectName(QString::fromLatin1(name));
        field->setInputMask(QString::fromLatin1(timeMask));
        field->setMaxLength(12);
        field->setText(QString::fromLatin1(initialTime));
        field->setToolTip(QString::fromLatin1(hint));
        field->setContextMenuPolicy(Qt::PreventContextMenu);
        field->setFixedWidth(96);
        field->setEnabled(false);
        // This form then sees the field's focus and key events before the field does.
        field->installEventFilter(this);
        return field;
    };
    txtStart = makeField("txtStart", "Starting time for composition and editing");
    txtEnd = makeField("txtEnd", "Ending time for composition and editing");
    StartBar1 = makeBar(box, "StartBar1", "Set Start Measure", 82, 7);
    EndBar1 = makeBar(box, "EndBar1", "Set End Measure", 82, 7);
    for (QProgressBar* bar : {StartBar1, EndBar1}) {
        bar->setEnabled(false);
        bar->installEventFilter(this);
    }
    grid->addWidget(txtStart, 0, 0);
    grid->addWidget(StartBar1, 1, 0, Qt::AlignLeft);
    grid->addWidget(txtEnd, 2, 0);
    grid->addWidget(EndBar1, 3, 0, Qt::AlignLeft);
    // textChanged also fires on programmatic setText; the FShowingTime flag set by SetFieldText is
    // what keeps those from being written back to the view.
    connect(txtStart, &QLineEdit::textChanged, this, [this] { TimeFieldChange(txtStart); });
    connect(txtEnd, &QLineEdit::textChanged, this, [this] { TimeFieldChange(txtEnd); });

    // The panels are children of the main window, not of box, so they can float over other
    // widgets; Panel1 holds the tempo bar.
    Panel2 = makeDragPanel(this, "Panel2", StartBar2, "StartBar2", 152, 13);
    Panel3 = makeDragPanel(this, "Panel3", EndBar2, "EndBar2", 152, 13);
    Panel1 = makeDragPanel(this, "Panel1", TempoBar, "TempoBar", 100, 13);
    // These are the bounds that TempoMove clamps into.
    TempoBar->setRange(40, 240);
    TempoBar->setValue(120);

    // txtTempo must already exist here; only txtPlayTime is made by this method.
    txtTempo->setToolTip(QStringLiteral("Click and drag to set tempo"));
    txtTempo->installEventFilter(this);
    txtPlayTime = new QLabel(QStringLiteral("1:01:000"), bottom);
    txtPlayTime->setObjectName(QStringLiteral("txtPlayTime"));
    txtPlayTime->setMinimumWidth(90);

    // The timer is created stopped and is started only through StartTimeThread.
    FTimeThread = new QTimer(this);
    FTimeThread->setObjectName(QStringLiteral("FTimeThread"));
    FTimeThread->setInterval(refreshMs);
    connect(FTimeThread, &QTimer::timeout, this, &TKorvaneMainForm::RefreshTimes);
    return box;
}

void TKorvaneMainForm::PauseTimeThread()
{
    if (FTimeThread)
        FTimeThread->stop();
}

void TKorvaneMainForm::ResumeTimeThread()
{
    // PauseTimeThread leaves FTimeThreadStarted alone, so this restarts the timer only between
    // StartTimeThread and StopTimeThread.
    if (FTimeThread && FTimeThreadStarted)
        FTimeThread->start();
}

void TKorvaneMainForm::StartTimeThread()
{
    FTimeThreadStarted = true;
    ResumeTimeThread();
}

void TKorvaneMainForm::StopTimeThread()
{
    FTimeThreadStarted = false;
    PauseTimeThread();
}

void TKorvaneMainForm::ShowRange(TAbstrMusicForm* view)
{
    QString text;
    view->TimeToText(FStartTime, text);
    SetFieldText(txtStart, text);
    view->TimeToText(FEndTime, text);
    SetFieldText(txtEnd, text);
    // The maximum is at least 1, because a range of 0 to 0 turns a QProgressBar into a busy
    // indicator.
    for (QProgressBar* bar : {StartBar1, StartBar2, EndBar1, EndBar2})
        bar->setMaximum(std::max(FMeasures, 1));
    // Example: FStartTime 3840 with 1920 ticks per measure sets StartBar1 to 2; the test skips a
    // division by zero.
    if (FTicksPerMeasure > 0) {
        StartBar1->setValue(std::clamp(FStartTime / FTicksPerMeasure, 0, StartBar1->maximum()));
        EndBar1->setValue(std::clamp(FEndTime / FTicksPerMeasure, 0, EndBar1->maximum()));
    }
}

void TKorvaneMainForm::SetFieldText(QLineEdit* field, const QString& text)
{
    // Showing a time is not an edit of it.
    const bool wasShowing = FShowingTime;
    // Saving and restoring rather than clearing lets this nest inside another span that has
    // FShowingTime set.
    FShowingTime = true;
    field->setText(text);
    FShowingTime = wasShowing;
}

void TKorvaneMainForm::RefreshTimes()
{
    if (!HasChildren())
        return;
    TAbstrMusicForm* view = ActiveView();
    if (!view)
        return;
    try {
        // The range is read only when the view has a root object, while the play position below is
        // updated either way.
        if (view->GetRootObject()) {
            FStartTime = view->GetStartTime();
            FEndTime = view->GetEndTime();
            ShowRange(view);
        }
        // -1 is read as no playback; without a controller it stays -1, so the buttons are released
        // and time 0 is shown.
        int position = -1;
        if (FIOController) {
            position = FIOController->GetPlayPosition();
            txtTempo->setText(QString::number(FIOController->GetTempo()));
        }
        if (position == -1) {
            // Only the end of a playback stops the view: a controller that
            // reports no position while idle must not end an offline run.
            if (FLastPlayPosition != -1)
                view->Stop();
            SetDown(PlayBtn, false);
            SetDown(RecordBtn, false);
            FLastPlayPosition = -1;
            position = 0;
        } else {
            // Example: a tick reporting 1920 stores it, the next tick reporting -1 calls Stop once
            // and stores -1, and later idle ticks do not stop again.
            FLastPlayPosition = position;
        }
        QString text;
        view->TimeToText(position, text);
        txtPlayTime->setText(text);
        view->ShowPlayPosition(position);
    } catch (...) {
    }
}

void TKorvaneMainForm::TimeFieldChange(QLineEdit* field)
{
    // FShowingTime skips text shown by code, and FChangingTime skips the textChanged that this
    // call's own setText fires.
    if (FShowingTime || FChangingTime || !HasChildren())
        return;
    TAbstrMusicForm* view = ActiveView();
    if (!view)
        return;
    FChangingTime = true;
    try {
        // The field's text leaves out the blanks; the view reads the time by
        // its places, as it is shown.
        QString text = field->displayText();
        const int time = view->TextToTime(text);
        // While focused, blanks become zeros in place and the cursor is put back, so typing goes
        // on where it was; unfocused, the field is set to text whenever it differs from what is
        // shown.
        if (field->hasFocus()) {
            QString shown = field->displayText();
            shown.replace(QLatin1Char(' '), QLatin1Char('0'));
            if (shown != field->displayText()) {
                const int cursor = field->cursorPosition();
                field->setText(shown);
                field->setCursorPosition(cursor);
            }
        } else if (text != field->displayText()) {
            field->setText(text);
        }
        // Any field that is not txtStart is treated as the end field.
        if (field == txtStart) {
            FStartTime = time;
            view->SetStartTime(time);
        } else {
            FEndTime = time;
            view->SetEndTime(time);
        }
    } catch (...) {
    }
    // This is reset outside the try, so an exception cannot leave the guard set and silence later
    // edits.
    FChangingTime = false;
}

bool TKorvaneMainForm::TimeFieldEvent(QLineEdit* field, QEvent* e)
{
    switch (e->type()) {
    case QEvent::FocusIn: {
        // Refreshing stops so typing is not overwritten every 300 ms, and every place of the mask
        // gets a digit: "    2:01:000" becomes "00002:01:000".
        PauseTimeThread();
        QString text = field->displayText();
        text.replace(QLatin1Char(' '), QLatin1Char('0'));
        const bool was = FShowingTime;
        FShowingTime = true;
        field->setText(text);
        FShowingTime = was;
        return false;
    }
    case QEvent::FocusOut:
        // Leaving the field commits its text once more, then refreshing resumes.
        TimeFieldChange(field);
        ResumeTimeThread();
        return false;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(e);
        const int code = key->key();
        if (code == Qt::Key_Return || code == Qt::Key_Enter) {
            // Ends the edit: the focus leaves the fields.
            FClient->setFocus();
            if (field->hasFocus())
                field->clearFocus();
            return true;
        }
        // Returning true swallows the key, so only main-row digits and the left and right arrows
        // reach the field; keypad digits, Backspace and Delete never do.
        const bool digit = code >= Qt::Key_0 && code <= Qt::Key_9 && !(key->modifiers() & Qt::KeypadModifier);
        return !(digit || code == Qt::Key_Left || code == Qt::Key_Right);
    }
    default:
        return false;
    }
}

int TKorvaneMainForm::BarPosition(QProgressBar* bar, const QPoint& globalPos, int divisor) const
{
    const int x = bar->mapFromGlobal(globalPos).x();
    const int width = std::max(bar->width(), 1);
    // x is divided by divisor before scaling, in integer steps: with maximum 40, width 152 and x
    // 76, divisor 1 gives 40*76/152 = 20 and divisor 2 gives 40*38/152 = 10; points beyond either
    // end clamp.
    const int position = bar->maximum() * (x / std::max(divisor, 1)) / width;
    return std::clamp(position, bar->minimum(), bar->maximum());
}

bool TKorvaneMainForm::MeasureBarEvent(QProgressBar* small, QEvent* e)
{
    const bool start = small == StartBar1;
    QFrame* panel = start ? Panel2 : Panel3;
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        // The large bar comes up under the small one and follows the mouse
        // until it is released.
        const QPoint at = small->mapTo(this, QPoint(0, small->height() + 2));
        // The x is capped so the panel's right edge stays inside the window, and is held at 0 when
        // the panel is wider than the window.
        panel->move(std::min(at.x(), std::max(0, width() - panel->width())), at.y());
        panel->show();
        panel->raise();
        // The refresh pauses so it cannot overwrite the range while the drag goes on; the release
        // resumes it.
        PauseTimeThread();
        return true;
    }
    case QEvent::MouseMove:
        // Moves count only while the panel is up, that is, after a press on this bar.
        if (panel->isVisible())
            MeasureBarMove(small, static_cast<QMouseEvent*>(e));
        return true;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() == Qt::LeftButton) {
            panel->hide();
            ResumeTimeThread();
        } else if (TAbstrMusicForm* view = ActiveView()) {
            // Another button moves the time one beat on.
            try {
                QString text;
                if (start) {
                    // The step is capped so the range never inverts: with start 960, one beat of
                    // 480 and end 1200, the start becomes 1200, not 1440.
                    FStartTime = std::min(view->GetStartTime() + FTicksPerBeat, FEndTime);
                    view->TimeToText(FStartTime, text);
                    SetFieldText(txtStart, text);
                    view->SetStartTime(FStartTime);
                } else {
                    FEndTime = std::max(view->GetEndTime() + FTicksPerBeat, FStartTime);
                    view->TimeToText(FEndTime, text);
                    SetFieldText(txtEnd, text);
                    view->SetEndTime(FEndTime);
                }
            } catch (...) {
            }
            panel->hide();
            ResumeTimeThread();
        }
        return true;
    }
    default:
        return false;
    }
}

void TKorvaneMainForm::MeasureBarMove(QProgressBar* small, QMouseEvent* mouse)
{
    const bool start = small == StartBar1;
    QProgressBar* large = start ? StartBar2 : EndBar2;
    // Alt slows the drag: the pointer's x is divided by 2 on the start bar and by 4 on the end bar
    // before BarPosition scales it.
    const bool alt = mouse->modifiers() & Qt::AltModifier;
    const int position = BarPosition(large, mouse->globalPosition().toPoint(), alt ? (start ? 2 : 4) : 1);
    large->setValue(position);
    // ShowRange gives both bars the same maximum, so the small bar mirrors the large one's
    // measure.
    small->setValue(std::clamp(position, small->minimum(), small->maximum()));
    if (!HasChildren())
        return;
    TAbstrMusicForm* view = ActiveView();
    if (!view)
        return;
    try {
        QString text;
        if (start) {
            // The position is in whole measures, so 3 at 1920 ticks gives 5760; the start is
            // capped at the cached FEndTime and the end raised to FStartTime.
            FStartTime = std::min(position * FTicksPerMeasure, FEndTime);
            view->TimeToText(FStartTime, text);
            SetFieldText(txtStart, text);
            view->SetStartTime(FStartTime);
        } else {
            FEndTime = std::max(position * FTicksPerMeasure, FStartTime);
            view->TimeToText(FEndTime, text);
            SetFieldText(txtEnd, text);
            view->SetEndTime(FEndTime);
        }
    } catch (...) {
    }
}

bool TKorvaneMainForm::TempoEvent(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        QWidget* bottom = txtTempo->parentWidget();
        const QPoint label = txtTempo->mapTo(this, QPoint(0, 0));
        // The panel opens 20 px left of the tempo label and 12 px above the top of the bottom
        // widget; past the window's right edge it is pulled in to 10 px from it, and never left of
        // 0.
        int left = label.x() - 20;
        if (left + Panel1->width() > width())
            left = width() - Panel1->width() - 10;
        Panel1->move(std::max(left, 0), bottom->mapTo(this, QPoint(0, 0)).y() - 12);
        Panel1->show();
        Panel1->raise();
        return true;
    }
    case QEvent::MouseMove:
        if (Panel1->isVisible())
            TempoMove(static_cast<QMouseEvent*>(e));
        return true;
    case QEvent::MouseButtonRelease:
        // Only the panel goes, because moves already sent the tempo; a press and release without a
        // move changes nothing.
        Panel1->hide();
        return true;
    default:
        return false;
    }
}

void TKorvaneMainForm::TempoMove(QMouseEvent* mouse)
{
    const int x = TempoBar->mapFromGlobal(mouse->globalPosition().toPoint()).x();
    // Two tempo steps per pixel from 40 at the bar's left edge: x 30 gives 100, x 100 gives 240,
    // and anything beyond clamps to 40 or 240.
    const int tempo = std::clamp(x * 2 + 40, TempoBar->minimum(), TempoBar->maximum());
    TempoBar->setValue(tempo);
    FTempo = tempo;
    try {
        // Without a controller, only the bar, FTempo and the label change.
        if (FIOController)
            FIOController->SetTempo(tempo, -1);
    } catch (...) {
    }
    txtTempo->setText(QString::number(tempo));
}
