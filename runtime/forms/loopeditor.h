// The looping dialog: whether an object's events repeat, how often, and
// whether a repeat starts at the first event or at the beginning. It works
// only through the attributes "LoopOn" (0 off, 1 from the first event, -1
// from the beginning) and "LoopCount", so it serves every kind; every
// change is written at once.
#pragma once

#include "objectdialog.h"

class QPushButton;
class QRadioButton;
class QSpinBox;

class KV_API TLoopingForm : public TObjectDialog {
    Q_OBJECT
public:
    TLoopingForm(QWidget* owner, TAbstrParameters* parameters);

    QPushButton* Loop;
    QSpinBox* LoopCount;  // its arrows step the count; typing is refused
    QRadioButton* FirstEvent;
    QRadioButton* Beginning;
    QPushButton* OkBtn;

    // 0 while Loop is up, else -1 from the beginning and 1 from the first event.
    int LoopOnValue() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ShowLoopState();
    void Write(const char* name, int value);

    bool Loading = false;
};
