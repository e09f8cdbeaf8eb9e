// A drop-down tool button offering note values with their images (the base
// duration menu of the composition forms and of the algorithm forms that
// choose a quantise unit), and the tables of its choices.
#pragma once

#include <QToolButton>
#include <functional>

#include "kvexport.h"

class QMenu;

namespace kvplugin {

// A choice of a drop-down button: caption, value in ticks, image.
struct TDurationItem {
    const char* Caption;
    int Ticks;
    int Image;
};
constexpr int kBaseDurationCount = 18;
KV_API extern const TDurationItem kBaseDurations[kBaseDurationCount];
constexpr int kBeatUnitCount = 6;
KV_API extern const TDurationItem kBeatUnits[kBeatUnitCount];
// The image shown for any other value.
constexpr int kQuarterNoteImage = 7;
constexpr int kQuarterBeatImage = 2;

// A button whose menu offers note values: choosing one shows its image and
// hands its ticks to OnChoose; ShowValue shows the image of a stored value.
class KV_API TDurationButton : public QToolButton {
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

}  // namespace kvplugin
