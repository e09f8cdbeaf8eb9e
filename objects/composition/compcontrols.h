// The controls both composition forms share: the major and minor key boxes
// (one shown at a time, in one place), the tonality buttons and the mode
// box, and the drop-down buttons of the base duration unit and the beat unit
// with their note images.
#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>
#include <QToolButton>
#include <functional>

class QGroupBox;
class QMenu;
class QRadioButton;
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

// A choice of a drop-down button: caption, value in ticks, image.
struct TDurationItem {
    const char* Caption;
    int Ticks;
    int Image;
};
constexpr int kBaseDurationCount = 18;
extern const TDurationItem kBaseDurations[kBaseDurationCount];
constexpr int kBeatUnitCount = 6;
extern const TDurationItem kBeatUnits[kBeatUnitCount];
// The image shown for any other value.
constexpr int kQuarterNoteImage = 7;
constexpr int kQuarterBeatImage = 2;

// A button whose menu offers note values: choosing one shows its image and
// hands its ticks to OnChoose; ShowValue shows the image of a stored value.
class TDurationButton : public QToolButton {
    Q_OBJECT
public:
    TDurationButton(QWidget* parent, const TDurationItem* items, int count, int otherImage, bool beatImages);

    void ShowValue(int ticks);
    int ImageIndex() const { return Image; }
    QMenu* Menu() const { return Items; }
    std::function<void(int ticks)> OnChoose;

private:
    void ShowImage(int image);

    const TDurationItem* Choices;
    int Count;
    int OtherImage;
    bool BeatImages;
    int Image = -1;
    QMenu* Items;
};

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
    // The shown box's text, then " - " and the mode when one is chosen.
    QString MajorKeyWithMode() const;
};

}  // namespace kvcomp
