// The note-value buttons: see kvdurationbutton.h.
#include "kvdurationbutton.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>

#include "notepictures.h"

namespace kvplugin {

namespace {

// The pictures of the base-duration choices are the note-value pictures in
// their own order; a beat unit is the plain note of its value.
constexpr int kPictureSide = 22;

// For beat images, the picture index is image * 3 + 1. For example, kQuarterBeatImage 2 gives
// picture 7, the same picture as kQuarterNoteImage.
QIcon noteIcon(int image, bool beatImage)
{
    return QIcon(QPixmap::fromImage(kvNotePicture(beatImage ? image * 3 + 1 : image, kPictureSide)));
}

}  // namespace

// Ticks count 960 to a whole note. A dotted value is 1.5 times its note (960 × 1.5 = 1440), and a
// triplet is two thirds of it (960 × 2/3 = 640).
const TDurationItem kBaseDurations[kBaseDurationCount] = {
    {"Dotted Whole (1440)", 1440, 0},      {"Whole Note (960)", 960, 1},
    {"Dotted Half (720)", 720, 3},         {"Whole Triplet (640)", 640, 2},
    {"Half Note (480)", 480, 4},           {"Dotted Quarter (360)", 360, 6},
    {"Half Triplet (320)", 320, 5},        {"Quarter Note (240)", 240, 7},
    {"Dotted Eighth (180)", 180, 9},       {"Quarter Triplet (160)", 160, 8},
    {"Eighth Note (120)", 120, 10},        {"Dotted Sixteenth (90)", 90, 12},
    {"Eigth Triplet (80)", 80, 11},        {"Sixteenth (60)", 60, 13},
    {"Dotted Thirty-second (45)", 45, 15}, {"Sixteenth Triplet (40)", 40, 14},
    {"Thirty-second  Note (30)", 30, 16},  {"Thirty-second  Triplet (20)", 20, 17},
};

// The images here run 0 to 5 in table order; noteIcon maps them to note pictures.
const TDurationItem kBeatUnits[kBeatUnitCount] = {
    {"Whole (960)", 960, 0},        {"Half (480)", 480, 1},   {"Quarter Note (240)", 240, 2},
    {"Eighth Note (120)", 120, 3},  {"Sixteenth (60)", 60, 4}, {"ThirtySecond (30)", 30, 5},
};

// Only the pointer to the choices is stored, so the table must outlive the button.
TDurationButton::TDurationButton(QWidget* parent, const TDurationItem* items, int count, int otherImage,
                                 bool beatImages)
    : QToolButton(parent), Choices(items), Count(count), OtherImage(otherImage), BeatImages(beatImages)
{
    setPopupMode(QToolButton::InstantPopup);
    setIconSize(QSize(kPictureSide, kPictureSide));
    Items = new QMenu(this);
    for (int i = 0; i < count; ++i) {
        QAction* a = Items->addAction(noteIcon(items[i].Image, beatImages),
                                      QString::fromLatin1(items[i].Caption));
        a->setData(items[i].Ticks);
        // The handler captures only the index and reads Choices[i] when clicked. It shows that
        // choice's image, then passes its ticks to OnChoose if one is set.
        connect(a, &QAction::triggered, this, [this, i] {
            ShowImage(Choices[i].Image);
            if (OnChoose)
                OnChoose(Choices[i].Ticks);
        });
    }
    setMenu(Items);
}

void TDurationButton::ShowImage(int image)
{
    Image = image;
    setIcon(noteIcon(image, BeatImages));
}

// The first choice with exactly these ticks sets the image. For example, 100 ticks matches no
// entry, so OtherImage is shown.
void TDurationButton::ShowValue(int ticks)
{
    for (int i = 0; i < Count; ++i)
        if (Choices[i].Ticks == ticks) {
            ShowImage(Choices[i].Image);
            return;
        }
    ShowImage(OtherImage);
}

}  // namespace kvplugin
