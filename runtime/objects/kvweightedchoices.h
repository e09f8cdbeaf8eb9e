// Weighted choices as the chord and scale progression editors show them: a
// row per value with a button that chooses it (a check box or a speed
// button), a weight bar 1-20 and a label showing the weight. A list of
// values where a value repeated w times has weight w shows as ticked rows
// with their bars at w, and is rebuilt from them in row order.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "kvexport.h"

class QAbstractButton;
class QGridLayout;
class QGroupBox;
class QToolButton;
class QWidget;
class TDataRange;
class QLabel;
class QScrollBar;
class TKVParameters;

namespace kvplugin {

// The rows of root steps, values 0 ("No Change") to 7, the weights that
// their "Random" draws against, and the colour of the start root's row (a
// Windows colour value, light yellow).
extern KV_API const char* const kRootStepCaptions[8];
extern KV_API const std::vector<double> kRootRandomThresholds;
constexpr int32_t kStartRootColour = 0x80FFFF;

class KV_API TWeightedChoices : public QObject {
    Q_OBJECT
public:
    struct TRow {
        QAbstractButton* Button;
        QScrollBar* Bar;
        QLabel* Label;
    };

    explicit TWeightedChoices(QObject* parent = nullptr);

    // A row for the next value: the button (made checkable), a bar named
    // `barName` and a label named `labelName`, in row `row` of the grid from
    // column `column` on.
    TRow& Add(QAbstractButton* button, const QString& barName, const QString& labelName, QGridLayout* grid,
              int row, int column = 0);

    // Clears the rows, then shows `list`: each entry's row (rowOf; -1
    // skips the entry) is chosen at its first occurrence and its bar raised
    // by one at each further one.
    void Show(const std::vector<uint8_t>& list, const std::function<int(uint8_t)>& rowOf);
    // Each chosen row's value (its index plus `firstValue`) as many times as
    // its bar's position, in row order.
    std::vector<uint8_t> List(int firstValue = 0) const;
    // Whether a row's choice or weight differs from what Show showed: a
    // list the user did not touch is not written back, since List() gives
    // it in row order and drops what Show skipped.
    bool Edited() const;
    // Colours the button of `row` with a Windows colour value and the others
    // with the button face.
    void MarkRow(int row, int32_t color);
    // Rows 0.. in order: r = KVRandom(); above the row's threshold the row is
    // chosen with the weight KVRandom(19) + 1, otherwise it is cleared.
    void Randomize(const TKVParameters& generator, const std::vector<double>& thresholds);

    // A right-button release on a row's button.
    std::function<void(int)> OnRightRelease;
    std::vector<TRow> Rows;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::pair<bool, int>> RowsState() const;
    std::vector<std::pair<bool, int>> Shown;
};

// The pieces these editors lay out alike: a speed button, a captioned group
// around one control, a range control over min..max in steps of 1, and a
// range control shown with an event's start, high and low.
KV_API QToolButton* NewSpeedButton(const QString& name, const QString& caption);
KV_API QGroupBox* NewGroup(const QString& caption, QWidget* inside);
KV_API TDataRange* NewRange(const QString& name, int min, int max);
KV_API void ShowRange(TDataRange* range, int start, int high, int low);

}  // namespace kvplugin
