/*
 * Builds the key, mode and threshold controls that TKeyGroup and TThresholdGroup lay out, and the
 * key names they show. A key index from 0 to 14 picks one entry of the two name tables: 0 has no
 * accidentals, 1 to 7 add sharps and 8 to 14 add flats, and the same index names a major key and
 * its relative minor. Each key box lists all fifteen keys at item indices equal to the key index,
 * and an index of -1 shows the atonal placeholder. The threshold bar works in hundredths, and its
 * label shows the matching fraction.
 */
#include "compcontrols.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace kvcomp {

namespace {

const char* const kMajorNames[15] = {"C", "G", "D", "A", "E", "B", "F#", "C#", "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb"};
const char* const kMinorNames[15] = {"A", "E", "B", "F#", "C#", "G#", "D#", "A#", "D", "G", "C", "F", "Bb", "Eb", "Ab"};

// The accidentals of a key, as the box lists them: "  (1 #)", "  (7 b's)".
QString accidentals(int key)
{
    // Key 0 and anything out of range get no suffix. Key 9, for example, is the second flat key:
    // the count is 9 - 7 = 2, giving "  (2 b's)".
    if (key <= 0 || key > 14)
        return QString();
    const bool sharps = key <= 7;
    const int count = sharps ? key : key - 7;
    return QStringLiteral("  (%1 %2%3)").arg(count).arg(sharps ? QLatin1Char('#') : QLatin1Char('b'))
        .arg(count > 1 ? QStringLiteral("'s") : QString());
}

// A threshold bar's position as the fraction it stands for: "0.5".
QString thresholdText(int position)
{
    return QString::number(position * 0.01);
}

QString keyText(const char* const names[15], int key, const char* tonality)
{
    if (key < 0 || key > 14)
        return QString();
    // The name is padded to two characters so the tonality lines up: "C" gives "C  Major", and key
    // 6 gives "F# Major  (6 #'s)".
    return QString::fromLatin1(names[key]).leftJustified(2) + QLatin1Char(' ') + QLatin1String(tonality) +
           accidentals(key);
}

}  // namespace

const char* const kAtonalText = "ATONAL - Chromatic";
const char* const kModeNames[7] = {"Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian", "Lochrian"};
const char* const kLabelGap = "      ";

QString MajorKeyText(int key) { return keyText(kMajorNames, key, "Major"); }
QString MinorKeyText(int key) { return keyText(kMinorNames, key, "minor"); }

TKeyBox::TKeyBox(QWidget* parent, bool minor) : QComboBox(parent)
{
    // The placeholder shows while the index is -1, which the last line sets after the items are
    // added.
    setPlaceholderText(QString::fromLatin1(kAtonalText));
    for (int key = 0; key < 15; ++key)
        addItem(minor ? MinorKeyText(key) : MajorKeyText(key));
    setCurrentIndex(-1);
}

// Only the list opens; no key chooses.
void TKeyBox::keyPressEvent(QKeyEvent* event)
{
    // F4 and Alt+Up/Down open the popup through the base class. Every other key is accepted and
    // dropped, so arrows and typed letters never change the choice.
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
    // The height is fixed to one box's height so that switching the stacked boxes keeps the
    // group's size.
    Boxes->setFixedHeight(MajorBox->sizeHint().height());
    Major = new QRadioButton(QStringLiteral("Major"), Group);
    Minor = new QRadioButton(QStringLiteral("Minor"), Group);
    Atonal = new QRadioButton(QStringLiteral("Atonal"), Group);
    // The group starts atonal, with no key or mode chosen.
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

void TKeyGroup::ShowAtonal()
{
    ShowMajor();
    MajorBox->setCurrentIndex(-1);
    MinorBox->setCurrentIndex(-1);
    ModeBox->setCurrentIndex(-1);
}

QString TKeyGroup::MajorKeyWithMode() const
{
    QString text = MinorShown() ? MinorBox->currentText() : MajorBox->currentText();
    if (text.isEmpty())
        text = QString::fromLatin1(kAtonalText);
    if (ModeBox->currentIndex() >= 0)
        text += QStringLiteral(" - ") + ModeBox->currentText();
    return text;
}

TThresholdGroup::TThresholdGroup(QWidget* parent)
{
    Group = new QGroupBox(QStringLiteral("Metric Threshold"), parent);
    Bar = new QSlider(Qt::Horizontal, Group);
    Bar->setRange(0, 100);
    Bar->setValue(50);
    Label = new QLabel(thresholdText(50), Group);
    Label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(Group);
    layout->addWidget(Bar);
    layout->addWidget(Label);
}

void TThresholdGroup::Show(float threshold)
{
    // The value is truncated, not rounded: 0.257 sets the bar to 25, and the label shows 0.25.
    Bar->setValue(int(std::trunc(double(threshold) * 100.0)));
    Label->setText(thresholdText(Bar->value()));
}

float TThresholdGroup::BarMoved()
{
    const int p = Bar->value();
    Label->setText(thresholdText(p));
    return float(p * 0.01);
}

}  // namespace kvcomp
