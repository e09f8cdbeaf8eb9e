// Weighted choices: see kvweightedchoices.h.
#include "kvweightedchoices.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGroupBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>

#include "datarange.h"
#include "kvparameters.h"
#include "kvsectionparms.h"

namespace kvplugin {

// The caption index is the root-step value, so row i of the root-step editor stands for value i.
const char* const kRootStepCaptions[8] = {"No Change", "Root",  "Second", "Third",
                                          "Fourth",    "Fifth", "Sixth",  "Seventh"};
// There is one threshold per root-step row, read by row index. For example, the fourth row is
// chosen only when its draw is above 0.7.
const std::vector<double> kRootRandomThresholds = {0.8, 0.8, 0.8, 0.7, 0.6, 0.5, 0.7, 0.8};

namespace {
// These are the bar limits: a weight of 1 means the value appears once in the list.
constexpr int kLightestWeight = 1;
constexpr int kHeaviestWeight = 20;
}  // namespace

TWeightedChoices::TWeightedChoices(QObject* parent) : QObject(parent) {}

TWeightedChoices::TRow& TWeightedChoices::Add(QAbstractButton* button, const QString& barName,
                                             const QString& labelName, QGridLayout* grid, int row, int column)
{
    button->setCheckable(true);
    // Filtering on this object is what lets a right-button release on the button reach
    // OnRightRelease.
    button->installEventFilter(this);
    auto* bar = new QScrollBar(Qt::Horizontal);
    bar->setObjectName(barName);
    bar->setRange(kLightestWeight, kHeaviestWeight);
    bar->setValue(kLightestWeight);
    auto* label = new QLabel(QString::number(kLightestWeight));
    label->setObjectName(labelName);
    label->setMinimumWidth(16);
    connect(bar, &QScrollBar::valueChanged, label, [label](int v) { label->setText(QString::number(v)); });
    grid->addWidget(button, row, column);
    grid->addWidget(bar, row, column + 1);
    grid->addWidget(label, row, column + 2);
    Rows.push_back({button, bar, label});
    // The returned reference points into Rows, so it may no longer be valid after the next Add.
    return Rows.back();
}

void TWeightedChoices::Show(const std::vector<uint8_t>& list, const std::function<int(uint8_t)>& rowOf)
{
    // Every row is reset first, so a row whose value is absent from `list` ends up cleared at
    // weight 1.
    for (TRow& r : Rows) {
        r.Button->setChecked(false);
        r.Bar->setValue(kLightestWeight);
    }
    for (uint8_t value : list) {
        // Example with rowOf as identity: the list {2, 2, 5} leaves row 2 ticked at weight 2 and
        // row 5 ticked at weight 1.
        const int row = rowOf(value);
        if (row < 0 || size_t(row) >= Rows.size())
            continue;
        TRow& r = Rows[size_t(row)];
        if (!r.Button->isChecked())
            r.Button->setChecked(true);
        else
            r.Bar->setValue(r.Bar->value() + 1);
    }
    // This snapshot is what Edited compares against, so it must be taken after the whole list has
    // been shown.
    Shown = RowsState();
}

std::vector<std::pair<bool, int>> TWeightedChoices::RowsState() const
{
    std::vector<std::pair<bool, int>> state;
    for (const TRow& r : Rows)
        state.emplace_back(r.Button->isChecked(), r.Bar->value());
    return state;
}

bool TWeightedChoices::Edited() const
{
    return RowsState() != Shown;
}

std::vector<uint8_t> TWeightedChoices::List(int firstValue) const
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].Button->isChecked())
            out.insert(out.end(), size_t(Rows[i].Bar->value()), uint8_t(firstValue + int(i)));
    return out;
}

void TWeightedChoices::MarkRow(int row, int32_t color)
{
    for (size_t i = 0; i < Rows.size(); ++i) {
        QAbstractButton* b = Rows[i].Button;
        QPalette p = b->palette();
        // Unmarked buttons get the style's standard button face; without a style they get an
        // invalid QColor.
        const QColor face = b->style() ? b->style()->standardPalette().color(QPalette::Button) : QColor();
        const QColor c = int(i) == row ? kvWindowsColor(color) : face;
        p.setColor(QPalette::Button, c);
        p.setColor(QPalette::Window, c);
        b->setPalette(p);
        // Only the marked row fills its background, so the other buttons paint as usual.
        b->setAutoFillBackground(int(i) == row);
    }
}

void TWeightedChoices::Randomize(const TKVParameters& generator, const std::vector<double>& thresholds)
{
    // The loop stops at whichever is shorter, Rows or thresholds, so extra rows keep their state.
    for (size_t i = 0; i < Rows.size() && i < thresholds.size(); ++i) {
        // Each row takes one draw from the generator and a second one when it is chosen, so the
        // sequence advances one or two draws per row.
        if (generator.KVRandom() > thresholds[i]) {
            Rows[i].Button->setChecked(true);
            Rows[i].Bar->setValue(generator.KVRandom(19) + 1);
        } else {
            Rows[i].Button->setChecked(false);
        }
    }
}

bool TWeightedChoices::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton && OnRightRelease) {
        // Every row whose button is `watched` gets the call, since the loop does not stop at the
        // first match.
        for (size_t i = 0; i < Rows.size(); ++i)
            if (Rows[i].Button == watched)
                OnRightRelease(int(i));
    }
    // The base filter's answer is returned, so the button still receives the release and its click
    // still happens.
    return QObject::eventFilter(watched, event);
}

QToolButton* NewSpeedButton(const QString& name, const QString& caption)
{
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(caption);
    b->setMinimumWidth(120);
    return b;
}

QGroupBox* NewGroup(const QString& caption, QWidget* inside)
{
    auto* box = new QGroupBox(caption);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(inside);
    return box;
}

TDataRange* NewRange(const QString& name, int min, int max)
{
    auto* range = new TDataRange;
    range->setObjectName(name);
    range->Min = min;
    range->Max = max;
    // With Quanta set to 1 the control moves in whole steps between Min and Max.
    range->Quanta = 1;
    range->setMinimumHeight(40);
    return range;
}

void ShowRange(TDataRange* range, int start, int high, int low)
{
    range->Start = start;
    range->High = high;
    range->Low = low;
    range->Reload();
}

}  // namespace kvplugin
