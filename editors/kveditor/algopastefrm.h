// The "Algorithmic Paste" dialog: which transformations the paste applies
// and by how much. It is made once and kept, so it shows the last choices.
#pragma once

#include <QDialog>

class QCheckBox;
class QSpinBox;
class QToolButton;

class TAlgoPasteForm : public QDialog {
    Q_OBJECT
public:
    explicit TAlgoPasteForm(QWidget* parent = nullptr);

    // The grid in ticks that a drop-down button shows.
    static int GridOf(const QToolButton* button);
    // Chooses the item of that grid, as the button's menu does.
    static void SetGrid(QToolButton* button, int ticks);

    QCheckBox* Transpose = nullptr;
    QSpinBox* TransposeAmt = nullptr;
    QCheckBox* Invert = nullptr;
    QCheckBox* Mirror = nullptr;
    QSpinBox* InvertAmt = nullptr;  // the mirror's axis
    QCheckBox* Retro = nullptr;
    QCheckBox* Slide = nullptr;
    QSpinBox* SlideAmt = nullptr;
    QCheckBox* QStart = nullptr;
    QToolButton* QuantStart = nullptr;
    QCheckBox* QDur = nullptr;
    QToolButton* QuantDur = nullptr;
    QCheckBox* TimeExpand = nullptr;
    QSpinBox* ExpandAmt = nullptr;
};
