#include "compcontrols.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QStackedWidget>

namespace kvcomp {

namespace {

const char* const kMajorNames[15] = {"C", "G", "D", "A", "E", "B", "F#", "C#", "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb"};
const char* const kMinorNames[15] = {"A", "E", "B", "F#", "C#", "G#", "D#", "A#", "D", "G", "C", "F", "Bb", "Eb", "Ab"};

// The accidentals of a key, as the box lists them: "  (1 #)", "  (7 b's)".
QString accidentals(int key)
{
    if (key <= 0 || key > 14)
        return QString();
    const bool sharps = key <= 7;
    const int count = sharps ? key : key - 7;
    return QStringLiteral("  (%1 %2%3)").arg(count).arg(sharps ? QLatin1Char('#') : QLatin1Char('b'))
        .arg(count > 1 ? QStringLiteral("'s") : QString());
}

QString keyText(const char* const names[15], int key, const char* tonality)
{
    if (key < 0 || key > 14)
        return QString();
    return QString::fromLatin1(names[key]).leftJustified(2) + QLatin1Char(' ') + QLatin1String(tonality) +
           accidentals(key);
}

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

const char* const kAtonalText = "ATONAL - Chromatic";
const char* const kModeNames[7] = {"Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian", "Lochrian"};
const char* const kLabelGap = "      ";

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

QString MajorKeyText(int key) { return keyText(kMajorNames, key, "Major"); }
QString MinorKeyText(int key) { return keyText(kMinorNames, key, "minor"); }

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

TKeyBox::TKeyBox(QWidget* parent, bool minor) : QComboBox(parent)
{
    setPlaceholderText(QString::fromLatin1(kAtonalText));
    for (int key = 0; key < 15; ++key)
        addItem(minor ? MinorKeyText(key) : MajorKeyText(key));
    setCurrentIndex(-1);
}

// Only the list opens; no key chooses.
void TKeyBox::keyPressEvent(QKeyEvent* event)
{
    const bool opens = event->key() == Qt::Key_F4 ||
                       ((event->modifiers() & Qt::AltModifier) &&
                        (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up));
    if (opens)
        QComboBox::keyPressEvent(event);
    else
        event->accept();
}

TKeyGroup::TKeyGroup(QWidget* parent)
{
    Group = new QGroupBox(QStringLiteral("Key Signature and Tonality"), parent);
    Boxes = new QStackedWidget(Group);
    MajorBox = new TKeyBox(Boxes, false);
    MinorBox = new TKeyBox(Boxes, true);
    Boxes->addWidget(MajorBox);
    Boxes->addWidget(MinorBox);
    Boxes->setFixedHeight(MajorBox->sizeHint().height());
    Major = new QRadioButton(QStringLiteral("Major"), Group);
    Minor = new QRadioButton(QStringLiteral("Minor"), Group);
    Atonal = new QRadioButton(QStringLiteral("Atonal"), Group);
    Atonal->setChecked(true);
    ModeBox = new QComboBox(Group);
    for (const char* mode : kModeNames)
        ModeBox->addItem(QString::fromLatin1(mode));
    ModeBox->setCurrentIndex(-1);
    auto* grid = new QGridLayout(Group);
    grid->addWidget(Boxes, 0, 0, 1, 3);
    grid->addWidget(Major, 1, 0);
    grid->addWidget(Minor, 1, 1);
    grid->addWidget(Atonal, 1, 2);
    grid->addWidget(ModeBox, 2, 0, 1, 3);
}

bool TKeyGroup::MinorShown() const { return Boxes->currentWidget() == MinorBox; }
void TKeyGroup::ShowMajor() { Boxes->setCurrentWidget(MajorBox); }
void TKeyGroup::ShowMinor() { Boxes->setCurrentWidget(MinorBox); }

QString TKeyGroup::MajorKeyWithMode() const
{
    QString text = MinorShown() ? MinorBox->currentText() : MajorBox->currentText();
    if (text.isEmpty())
        text = QString::fromLatin1(kAtonalText);
    if (ModeBox->currentIndex() >= 0)
        text += QStringLiteral(" - ") + ModeBox->currentText();
    return text;
}

}  // namespace kvcomp
