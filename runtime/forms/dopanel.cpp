#include "dopanel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "abstriodevice.h"
#include "abstrparameters.h"

namespace {

// A button of the panel: a small bevelled box with a letter that acts on the
// press, as the panel itself does.
class TDOButton : public QFrame {
public:
    TDOButton(QWidget* parent, const char* caption, const char* hint, int left, QColor onColor,
              std::function<void()> press)
        : QFrame(parent), OnColor(onColor), Press(std::move(press))
    {
        setGeometry(left, 3, 12, 14);
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
        setAutoFillBackground(true);
        setToolTip(QString::fromLatin1(hint));
        auto* text = new QLabel(QString::fromLatin1(caption), this);
        text->setAlignment(Qt::AlignCenter);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(text);
    }

    // Called at every paint of the panel: a setting that is already shown
    // is left alone, since each change makes the button paint again.
    void Show(bool on)
    {
        const QFrame::Shadow shadow = on ? QFrame::Sunken : QFrame::Raised;
        if (frameShadow() != shadow)
            setFrameShadow(shadow);
        QPalette p = palette();
        const QColor colour = on ? OnColor : p.color(QPalette::Button);
        if (p.color(QPalette::Window) != colour) {
            p.setColor(QPalette::Window, colour);
            setPalette(p);
        }
    }

protected:
    void mousePressEvent(QMouseEvent*) override { Press(); }

private:
    QColor OnColor;
    std::function<void()> Press;
};

}  // namespace

TDOPanel::TDOPanel(QWidget* owner, const TAbstrParameters* parameters)
    : QFrame(owner), Parameters(const_cast<TAbstrParameters*>(parameters))
{
    hide();
    QFont small(QStringLiteral("Small Fonts"));
    small.setStyleHint(QFont::SansSerif);
    small.setPointSize(4);
    setFont(small);
    // A lowered outer bevel around a raised inner one, each a pixel wide.
    setFrameStyle(QFrame::Box | QFrame::Sunken);
    setLineWidth(1);
    setMidLineWidth(0);
    setAutoFillBackground(true);
    resize(42, height());
    if (Parameters)
        Mode = int(Parameters->GetCompositionMode());
    if (Parameters && Parameters->GetInstrument()) {
        MutePanel = new TDOButton(this, "M", "Mute", 2, Qt::yellow, [this] { Mute(); });
        SoloPanel = new TDOButton(this, "S", "Solo", 15, QColor(0, 255, 0), [this] { Solo(); });
        RecordPanel = new TDOButton(this, "R", "Record", 28, Qt::red, [this] { Rec(); });
    }
    SetDisplayState();
}

QColor TDOPanel::ModeColor(int mode)
{
    switch (mode) {
    case TAbstrParameters::cmMerge: return QColor(128, 128, 128);
    case TAbstrParameters::cmArrange: return QColor(255, 255, 0);
    case TAbstrParameters::cmOff: return QColor(255, 0, 0);
    default: return QColor(192, 192, 192);
    }
}

void TDOPanel::SetMode(int mode)
{
    Mode = mode;
    update();
}

void TDOPanel::SetDisplayState()
{
    QPalette p = palette();
    if (p.color(QPalette::Window) != ModeColor(Mode)) {
        p.setColor(QPalette::Window, ModeColor(Mode));
        setPalette(p);
    }
    TAbstrInstrument* instrument = Parameters ? Parameters->GetInstrument() : nullptr;
    if (!instrument || !MutePanel)
        return;
    static_cast<TDOButton*>(MutePanel)->Show(instrument->GetMute());
    static_cast<TDOButton*>(SoloPanel)->Show(instrument->GetSolo());
    static_cast<TDOButton*>(RecordPanel)->Show(instrument->GetRecord());
}

// Painting applies the state first, so the panel always shows the mode and
// the instrument's settings as they are now (both change elsewhere too).
void TDOPanel::paintEvent(QPaintEvent* event)
{
    SetDisplayState();
    QFrame::paintEvent(event);
}

void TDOPanel::Mute() { Toggle(MutePanel, &TAbstrInstrument::SetMute); }
void TDOPanel::Solo() { Toggle(SoloPanel, &TAbstrInstrument::SetSolo); }
void TDOPanel::Rec() { Toggle(RecordPanel, &TAbstrInstrument::SetRecord); }

// A raised button goes down and switches its setting on; a sunken one comes
// up and switches it off.
void TDOPanel::Toggle(QFrame* button, void (TAbstrInstrument::*set)(bool))
{
    TAbstrInstrument* instrument = Parameters ? Parameters->GetInstrument() : nullptr;
    if (!instrument || !button)
        return;
    const bool on = button->frameShadow() != QFrame::Sunken;
    static_cast<TDOButton*>(button)->Show(on);
    (instrument->*set)(on);
}

void TDOPanel::SetUp(Qt::MouseButton button)
{
    if (!Parameters)
        return;
    if (button == Qt::RightButton) {
        if (TAbstrInstrument* instrument = Parameters->GetInstrument())
            instrument->ShowEditor();
    } else {
        Mode = int(Parameters->SetCompositionMode(TAbstrParameters::cmCycle));
    }
    update();
    if (OnLockChange)
        OnLockChange(this);
}

void TDOPanel::mousePressEvent(QMouseEvent* event)
{
    SetUp(event->button());
}
