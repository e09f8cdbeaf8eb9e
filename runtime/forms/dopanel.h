// The mute/solo/record panel beside an object's row in the editor view: its
// colour is the object's composition mode, a click steps the mode and a
// right click opens the object's instrument; "M", "S" and "R" switch the
// instrument's mute, solo and record when the object has an instrument.
#pragma once

#include <QFrame>
#include <functional>

#include "kvexport.h"

class TAbstrInstrument;
class TAbstrParameters;

class KV_API TDOPanel : public QFrame {
    Q_OBJECT
public:
    TDOPanel(QWidget* owner, const TAbstrParameters* parameters);

    int GetMode() const { return Mode; }
    void SetMode(int mode);
    // The mode's colour and the buttons as the instrument has them.
    void SetDisplayState();

    // The colour of a composition mode (silver for any other value).
    static QColor ModeColor(int mode);

    // Fired after every click on the panel itself.
    std::function<void(TDOPanel*)> OnLockChange;

    TAbstrParameters* Parameters;  // not owned
    QFrame* MutePanel = nullptr;   // the buttons: null without an instrument
    QFrame* SoloPanel = nullptr;
    QFrame* RecordPanel = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Mute();
    void Solo();
    void Rec();
    void Toggle(QFrame* button, void (TAbstrInstrument::*set)(bool));
    void SetUp(Qt::MouseButton button);

    int Mode = 1;
};
