// The controls both composition forms share: the major and minor key boxes
// (one shown at a time, in one place), the tonality buttons and the mode
// box, the metric threshold's bar, and the drop-down buttons of the base
// duration unit and the beat unit with their note images.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>
#include <QToolButton>
#include <functional>

#include "kvdurationbutton.h"

class QGroupBox;
class QLabel;
class QMenu;
class QRadioButton;
class QSlider;
class QStackedWidget;

namespace kvcomp {

// "C  Major" ... "Cb Major  (7 b's)" and "A  minor" ... "Ab minor  (7 b's)"
// by key index; the item index of a key box is the key index.
QString MajorKeyText(int key);
QString MinorKeyText(int key);
extern const char* const kAtonalText;  // "ATONAL - Chromatic"
extern const char* const kModeNames[7];
// The six blanks between the two parts of a row title.
extern const char* const kLabelGap;

// The note-value buttons and their tables are shared with the algorithm forms.
using kvplugin::kBaseDurationCount;
using kvplugin::kBaseDurations;
using kvplugin::kBeatUnitCount;
using kvplugin::kBeatUnits;
using kvplugin::kQuarterBeatImage;
using kvplugin::kQuarterNoteImage;
using kvplugin::TDurationButton;
using kvplugin::TDurationItem;

// A key box: the fifteen keys, "ATONAL - Chromatic" while nothing is chosen;
// typed keys are swallowed, so only a choice in the list changes it.
class TKeyBox : public QComboBox {
    Q_OBJECT
public:
    TKeyBox(QWidget* parent, bool minor);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The group "Key Signature and Tonality" of both forms.
struct TKeyGroup {
    explicit TKeyGroup(QWidget* parent);

    QGroupBox* Group;
    QStackedWidget* Boxes;  // shows the major or the minor box
    TKeyBox* MajorBox;
    TKeyBox* MinorBox;
    QRadioButton* Major;
    QRadioButton* Minor;
    QRadioButton* Atonal;
    QComboBox* ModeBox;

    bool MinorShown() const;
    void ShowMajor();
    void ShowMinor();
    // The major box shown, and no key or mode chosen in any box.
    void ShowAtonal();
    // The shown box's text, then " - " and the mode when one is chosen.
    QString MajorKeyWithMode() const;
};

// The group "Metric Threshold" of both forms: a bar of hundredths, 0 to 100
// (50 at first), over a label showing the bar's value as a fraction.
struct TThresholdGroup {
    explicit TThresholdGroup(QWidget* parent);

    QGroupBox* Group;
    QSlider* Bar;
    QLabel* Label;

    // The threshold on the bar, cut to hundredths, and in the label.
    void Show(float threshold);
    // The label after the bar moved; the bar's threshold.
    float BarMoved();
};

}  // namespace kvcomp
