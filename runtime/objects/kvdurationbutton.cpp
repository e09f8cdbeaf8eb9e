// The note-value buttons: see kvdurationbutton.h.
#include "kvdurationbutton.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace kvplugin {

namespace {

// The note images: a note value drawn as its number with a dot or a
// triplet mark, in the order of the images of the base duration menu.
const char* const kNoteSymbols[kBaseDurationCount] = {"1.", "1",  "1\u00B3", "2.", "2",  "2\u00B3",
                                                       "4.", "4",  "4\u00B3", "8.", "8",  "8\u00B3",
                                                       "16.", "16", "16\u00B3", "32.", "32", "32\u00B3"};
const char* const kBeatSymbols[kBeatUnitCount] = {"1", "2", "4", "8", "16", "32"};

QIcon noteIcon(const char* symbol)
{
    QPixmap pixmap(28, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromUtf8(symbol));
    return QIcon(pixmap);
}

}  // namespace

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

const TDurationItem kBeatUnits[kBeatUnitCount] = {
    {"Whole (960)", 960, 0},        {"Half (480)", 480, 1},   {"Quarter Note (240)", 240, 2},
    {"Eighth Note (120)", 120, 3},  {"Sixteenth (60)", 60, 4}, {"ThirtySecond (30)", 30, 5},
};

TDurationButton::TDurationButton(QWidget* parent, const TDurationItem* items, int count, int otherImage,
                                 bool beatImages)
    : QToolButton(parent), Choices(items), Count(count), OtherImage(otherImage), BeatImages(beatImages)
{
    setPopupMode(QToolButton::InstantPopup);
    setIconSize(QSize(28, 22));
    Items = new QMenu(this);
    for (int i = 0; i < count; ++i) {
        QAction* a = Items->addAction(noteIcon(beatImages ? kBeatSymbols[items[i].Image] : kNoteSymbols[items[i].Image]),
                                      QString::fromLatin1(items[i].Caption));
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
    setIcon(noteIcon(BeatImages ? kBeatSymbols[image] : kNoteSymbols[image]));
}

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
