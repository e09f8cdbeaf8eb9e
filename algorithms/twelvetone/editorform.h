// The section dialog of the twelve-tone group ("Tone Row Event"): modal, one
// section at a time; its values reach the section when it closes, however
// it is closed.
#pragma once

#include <QDialog>

class QLineEdit;
class QSpinBox;
class QToolButton;

namespace kvplugin {
class TColorPanel;
}

namespace kvtwelvetone {

struct TSerialSection;

class TSerialForm : public QDialog {
    Q_OBJECT
public:
    explicit TSerialForm(const TSerialSection& section, QWidget* parent = nullptr);

    // Every field of the dialog into the section; the mirror axis also when
    // mirroring is off, once the user has set it.
    void WriteBack(TSerialSection& section) const;

    QLineEdit* Name = nullptr;
    kvplugin::TColorPanel* ColorPanel = nullptr;
    QSpinBox* Transpose = nullptr;
    QSpinBox* Invert = nullptr;  // the mirror axis
    QToolButton* MirrorBtn = nullptr;
    QToolButton* InvertBtn = nullptr;
    QToolButton* RetroBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

private:
    int ShownAxis = 0;
    bool ShownMirror = false;
};

}  // namespace kvtwelvetone
