/*
 * Builds the Algorithmic Paste dialog: each transformation is a check box, most with a spin box or
 * a grid button for its amount, laid out in rows of a two-column grid above OK and Cancel. A grid
 * button keeps its chosen grid in ticks as a dynamic property. SetGrid writes that property,
 * together with the tooltip and picture, and GridOf reads it back. The widgets are public fields,
 * which the paste operation reads once the dialog has been accepted.
 */
#include "algopastefrm.h"
#include "kvdurationbutton.h"
#include "quantisegrids.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const char* const kCaption = "Algorithmic Paste";
// The dynamic property that SetGrid writes and GridOf reads; both must use this same name.
const char* const kGridProperty = "grid";
// The grid both buttons start with. SetGrid ignores it unless kvQuantiseGrids lists 120, and then
// the property stays unset and GridOf reads 0.
constexpr int kStartGrid = 120;

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption)
{
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The range is set before the value: QSpinBox starts at 0–99, so setting ExpandAmt's 100 first
// would clamp it to 99.
QSpinBox* spinBox(QWidget* parent, const char* name, int low, int high, int value, int step = 1)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(low, high);
    spin->setSingleStep(step);
    spin->setValue(value);
    return spin;
}

// The grid's drop-down button shows the picture of its note value, as the
// view's quantise button and the meter editor do; the caption names it in
// the hint.
QToolButton* gridButton(QWidget* parent, const char* name)
{
    auto* button = new kvplugin::TDurationButton(parent, kvplugin::kBaseDurations, kvplugin::kBaseDurationCount,
                                                 kvplugin::kQuarterNoteImage, false);
    button->setObjectName(QLatin1String(name));
    // A menu choice goes through SetGrid, so the property, tooltip and picture always change
    // together.
    button->OnChoose = [button](int ticks) { TAlgoPasteForm::SetGrid(button, ticks); };
    TAlgoPasteForm::SetGrid(button, kStartGrid);
    return button;
}

}  // namespace

TAlgoPasteForm::TAlgoPasteForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AlgoPasteForm"));
    setWindowTitle(QString::fromLatin1(kCaption));
    // The group box is the parent of every option widget the helpers make.
    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    options->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(options);

    Transpose = checkBox(options, "Transpose", "Transpose");
    TransposeAmt = spinBox(options, "TransposeAmt", -24, 24, 0);
    Invert = checkBox(options, "Invert", "Invert");
    Mirror = checkBox(options, "Mirror", "Mirror");
    // The axis for Mirror, from 30 to 90, starting at 64.
    InvertAmt = spinBox(options, "InvertAmt", 30, 90, 64);
    Retro = checkBox(options, "Retro", "Retrograde");
    Slide = checkBox(options, "Slide", "Slide");
    SlideAmt = spinBox(options, "SlideAmt", 0, 100, 0);
    QStart = checkBox(options, "QStart", "Quantize Start");
    QuantStart = gridButton(options, "QuantStart");
    QDur = checkBox(options, "QDur", "Quantize Duration");
    QuantDur = gridButton(options, "QuantDur");
    TimeExpand = checkBox(options, "TimeExpand", "Time Compress/Expand");
    ExpandAmt = spinBox(options, "ExpandAmt", 20, 300, 100, 5);

    // One row per entry, top to bottom: the check box goes in column 0 and its value widget in
    // column 1. Invert and Retro have no value, so their column 1 stays empty, and Mirror's value
    // is InvertAmt.
    const struct {
        QWidget* Box;
        QWidget* Value;
    } rows[] = {{Transpose, TransposeAmt}, {Invert, nullptr},  {Mirror, InvertAmt},
                {Retro, nullptr},         {Slide, SlideAmt},  {QStart, QuantStart},
                {QDur, QuantDur},         {TimeExpand, ExpandAmt}};
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(r.Box, row, 0);
        if (r.Value)
            grid->addWidget(r.Value, row, 1);
        // Counted for every entry, so each of the eight check boxes gets its own row, 0 to 7.
        ++row;
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    // Enter presses OK.
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    // Routed to QDialog's accept and reject, so the modal run ends with Accepted or Rejected,
    // which the caller tests.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(options);
    layout->addWidget(buttons);
}

// A null button gives 1. A button whose property was never set gives 0, because an invalid
// QVariant converts to 0.
int TAlgoPasteForm::GridOf(const QToolButton* button)
{
    return button ? button->property(kGridProperty).toInt() : 1;
}

void TAlgoPasteForm::SetGrid(QToolButton* button, int ticks)
{
    // Linear search of the grid list; ticks that are not listed leave the button unchanged.
    for (const TQuantiseGrid& grid : kvQuantiseGrids)
        if (grid.Ticks == ticks) {
            button->setProperty(kGridProperty, ticks);
            button->setToolTip(QString::fromLatin1(grid.Caption));
            // A plain QToolButton gets only the property and tooltip; only a duration button shows
            // the picture.
            if (auto* pictured = qobject_cast<kvplugin::TDurationButton*>(button))
                pictured->ShowValue(ticks);
            return;
        }
}
