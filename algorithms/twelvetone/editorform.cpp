// The section dialog: see editorform.h.
#include "editorform.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "kvalgoform.h"
#include "sergrpparms.h"
#include "ansitext.h"
#include "storabletext.h"

namespace kvtwelvetone {

namespace {

// A spin edit whose value changes only by its arrows.
QSpinBox* arrowsOnly(QWidget* parent, const char* name, int low, int high, int value)
{
    // Builds a spin box whose text field is read-only, so the value can change only by steps
    // within low..high. With keyboard tracking off, no value is emitted while text is being typed.
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(low, high);
    spin->setValue(value);
    spin->setKeyboardTracking(false);
    spin->findChild<QLineEdit*>()->setReadOnly(true);
    return spin;
}

// A toggle reading "On" while up and "Off" while pressed.
QToolButton* toggle(QWidget* parent, const char* name, bool pressed)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    button->setMinimumWidth(40);
    const auto caption = [button](bool on) { button->setText(on ? QStringLiteral("Off") : QStringLiteral("On")); };
    QObject::connect(button, &QToolButton::toggled, button, caption);
    button->setChecked(pressed);
    // The caption is also set by hand, because setChecked emits toggled only when the state
    // changes. A button created unpressed never emits it and would otherwise be left with no text.
    caption(pressed);
    return button;
}

// Wraps the widgets in a titled group box laid out in a single row. Each widget is reparented to
// the group before it is added to the layout.
QGroupBox* box(QWidget* parent, const char* title, std::initializer_list<QWidget*> widgets)
{
    auto* group = new QGroupBox(QLatin1String(title), parent);
    auto* layout = new QHBoxLayout(group);
    for (QWidget* w : widgets) {
        w->setParent(group);
        layout->addWidget(w);
    }
    return group;
}

}  // namespace

TSerialForm::TSerialForm(const TSerialSection& section, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSerialForm"));
    setWindowTitle(QStringLiteral("Tone Row Event"));
    Name = new QLineEdit(section.Name, this);
    Name->setObjectName(QStringLiteral("Name"));
    TStorableTextNote::Watch(Name);
    ColorPanel = new kvplugin::TColorPanel(this);
    ColorPanel->SetColor(section.Color);
    Transpose = arrowsOnly(this, "Transpose", -24, 24, section.Transpose);
    // Without mirroring the axis shows 60, whatever the section holds.
    Invert = arrowsOnly(this, "Invert", 30, 90, section.Mirror ? section.MirrorAxis : 60);
    // Records the axis and mirror state as first shown. WriteBack compares against them to tell
    // whether the user touched the axis.
    ShownAxis = Invert->value();
    ShownMirror = section.Mirror != 0;
    MirrorBtn = toggle(this, "MirrorBtn", section.Mirror != 0);
    InvertBtn = toggle(this, "InvertBtn", section.Invert > 0);
    RetroBtn = toggle(this, "RetroBtn", section.Retrograde > 0);
    CloseBtn = new QPushButton(QStringLiteral("Ok"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setDefault(true);
    // Ok ends the dialog with result 1. WriteBack takes no result, so the values are copied the
    // same way when the dialog is closed by other means.
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(1); });

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(Name, 1);
    top->addWidget(ColorPanel);
    layout->addLayout(top);
    layout->addWidget(box(this, "Transpose", {Transpose}));
    layout->addWidget(box(this, "Mirror", {Invert, MirrorBtn}));
    auto* toggles = new QHBoxLayout;
    toggles->addWidget(box(this, "Invert", {InvertBtn}));
    toggles->addWidget(box(this, "RetroGrade", {RetroBtn}));
    layout->addLayout(toggles);
    layout->addWidget(CloseBtn, 0, Qt::AlignRight);
}

void TSerialForm::WriteBack(TSerialSection& section) const
{
    section.Name = kvAsStored(Name->text());
    section.Color = ColorPanel->GetColor();
    // Transpose is limited to -24..24 by its spin range, so the int16 cast never truncates.
    section.Transpose = int16_t(Transpose->value());
    section.Mirror = MirrorBtn->isChecked() ? 1 : 0;
    // The axis shown is the one stored once the user sets it or switches
    // mirroring on; a dialog only looked at leaves the stored one.
    if (Invert->value() != ShownAxis || (MirrorBtn->isChecked() && !ShownMirror))
        section.MirrorAxis = int16_t(Invert->value());
    section.Retrograde = RetroBtn->isChecked() ? 1 : 0;
    section.Invert = InvertBtn->isChecked() ? 1 : 0;
}

}  // namespace kvtwelvetone
