// The algorithm forms' shared commands: see kvalgoform.h.
#include "kvalgoform.h"

#include <QAction>
#include <QListWidget>
#include <QVariant>
#include <algorithm>
#include <cstdint>
#include <QColorDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "kvclosekey.h"
#include "kvmessages.h"
#include "kvalgoparameters.h"
#include "kvparameters.h"
#include "storabletext.h"

namespace kvplugin {

// A null apply, as NewCommandsForm passes, only closes the form. The lambda takes ownership of
// apply, and because the form is the connection's context, the connection ends when the form is
// destroyed.
QPushButton* AddOkButton(QWidget* form, std::function<void()> apply)
{
    auto* ok = new QPushButton(QStringLiteral("Ok"), form);
    ok->setObjectName(QStringLiteral("OkButton"));
    QObject::connect(ok, &QPushButton::clicked, form, [form, apply = std::move(apply)] {
        if (apply)
            apply();
        form->close();
    });
    return ok;
}

namespace {

// Owned by the window through its QObject parent, so it is destroyed with the window and needs no
// removal.
class TDialogKeys : public QObject {
public:
    TDialogKeys(QWidget* window, QPushButton* button) : QObject(window), Window(window), Button(button) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A key press reaches the window only when the focused child left it unaccepted, so a
        // child that handles Enter keeps it.
        if (watched != Window || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is stripped so keypad Enter counts as plain Enter; Shift+Enter,
        // Ctrl+Enter and the like pass through untouched.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier)
            return false;
        // A disabled button, or one already destroyed (the QPointer is then null), lets the key go
        // on as usual.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && Button && Button->isEnabled()) {
            Button->click();
            return true;
        }
        return false;
    }

private:
    QWidget* Window;
    QPointer<QPushButton> Button;
};

}  // namespace

void GiveDialogKeys(QWidget* window, QPushButton* defaultButton)
{
    // The filter is parented to the window, which keeps it alive for exactly as long as the
    // window.
    window->installEventFilter(new TDialogKeys(window, defaultButton));
    kvGiveCloseKey(window);
}

void AddHelpAndAbout(QWidget* menu, const TAbstrParameters* algorithm, const QString& aboutText)
{
    QAction* help = menu->addAction(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("HelpItem"));
    // The algorithm and the factory are checked when the item is clicked, not when the menu is
    // built; with either missing the click does nothing.
    QObject::connect(help, &QAction::triggered, menu, [algorithm] {
        if (algorithm && TKVParameters::d_factory)
            TKVParameters::d_factory->ShowHelp(algorithm->GetParmTypeID());
    });
    QAction* about = menu->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("AboutItem"));
    QObject::connect(about, &QAction::triggered, menu, [aboutText] { kvShowMessage(aboutText); });
}

void ConnectVariableList(QListWidget* list, TKVAlgoParameters* algorithm)
{
    // Rows map one to one onto the control-variable entries because FillVariableList adds them in
    // entry order; a row past the list's count is ignored.
    QObject::connect(list, &QListWidget::itemChanged, list, [list, algorithm](QListWidgetItem* item) {
        const int index = list->row(item);
        if (index >= 0 && index < algorithm->GetControlVariableCount())
            algorithm->SetControlVariableSelected(index, item->checkState() == Qt::Checked);
    });
}

void FillVariableList(QListWidget* list, TKVAlgoParameters* algorithm)
{
    // Blocks itemChanged while the items are built and ticked, so ConnectVariableList's handler
    // does not write each initial check state back into the algorithm.
    const QSignalBlocker quiet(list);
    // Rebuilding first lets names the neighbours gained since the last showing appear. Existing
    // entries keep their places and their selection.
    algorithm->CreateControlVariablesList();
    list->clear();
    for (int i = 0; i < algorithm->GetControlVariableCount(); ++i) {
        auto* item = new QListWidgetItem(algorithm->GetControlVariableName(i), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(algorithm->GetControlVariableSelected(i) ? Qt::Checked : Qt::Unchecked);
    }
}

bool IsBlackKey(int pitch)
{
    // The double modulo maps negative pitches into 0..11 as well. For example, 61 gives 1 (black),
    // and -1 gives 11 (white).
    switch (((pitch % 12) + 12) % 12) {
    case 1: case 3: case 6: case 8: case 10: return true;
    default: return false;
    }
}

TKVMeter RootMeter(const TAbstrParameters* algorithm)
{
    TKVMeter meter;
    TAbstrMusicObject* root = RootOf(algorithm ? algorithm->GetOwner() : nullptr);
    if (!root)
        return meter;
    QVariant beats, ticks;
    root->GetAttributeValue(QStringLiteral("BeatsPerMeasure"), beats);
    root->GetAttributeValue(QStringLiteral("TicksPerBeat"), ticks);
    // The meter is only taken if both values are positive and their product fits an int, since
    // TicksPerMeasure multiplies them as int. Otherwise the 4 x 240 default stays.
    if (beats.toInt() > 0 && ticks.toInt() > 0 && int64_t(beats.toInt()) * ticks.toInt() <= INT32_MAX) {
        meter.BeatsPerMeasure = beats.toInt();
        meter.TicksPerBeat = ticks.toInt();
    }
    return meter;
}

QString MeasureTimeText(int64_t ticks, const TKVMeter& meter)
{
    // Negative lengths show as 0. With 4 x 240 and 2000 ticks: 2000 / 960 = 2 measures, remainder
    // 80, 80 / 240 = 0 beats, 80 ticks, giving "    2:00:080".
    const int64_t t = std::max<int64_t>(ticks, 0);
    const int64_t measure = meter.TicksPerMeasure();
    return QString::asprintf("%5u:%2.2u:%3.3u", unsigned(t / measure),
                             unsigned(t % measure / meter.TicksPerBeat),
                             unsigned(t % measure % meter.TicksPerBeat));
}

QWidget* NewCommandsForm(const TKVAlgoParameters* algorithm, const QString& aboutText)
{
    // A parentless top-level window: the caller owns it.
    auto* form = new QWidget(nullptr, Qt::Window);
    form->setWindowTitle(algorithm->GetName());
    auto* layout = new QVBoxLayout(form);
    auto* menus = new QMenuBar(form);
    AddHelpAndAbout(menus->addMenu(QStringLiteral("Help")), algorithm, aboutText);
    layout->setMenuBar(menus);
    layout->addStretch();
    layout->addWidget(AddOkButton(form, nullptr), 0, Qt::AlignLeft);
    return form;
}

TColorPanel::TColorPanel(QWidget* parent) : QPushButton(parent)
{
    setObjectName(QStringLiteral("ColorPanel"));
    setFixedSize(25, 25);
    setFlat(true);
    setAutoFillBackground(true);
    connect(this, &QPushButton::clicked, this, &TColorPanel::PickColor);
    // Starts black, matching the Color and DialogColour defaults.
    SetColor(0);
}

void TColorPanel::SetColor(int32_t color)
{
    Color = color;
    QPalette p = palette();
    // Unpacks red from the low byte, green from the next and blue from the third; for example,
    // 0x0000FF shows red and 0xFF0000 blue.
    p.setColor(QPalette::Button, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    setPalette(p);
    update();
}

void TColorPanel::PickColor()
{
    const int32_t start = DialogKeepsItsColour ? DialogColour : Color;
    QColorDialog dialog(QColor(start & 0xFF, (start >> 8) & 0xFF, (start >> 16) & 0xFF), this);
    dialog.setObjectName(QStringLiteral("ColorDialog"));
    // A cancelled dialog leaves both the panel's colour and the remembered dialog colour as they
    // were.
    if (kvExecModal(&dialog) != QDialog::Accepted)
        return;
    const QColor c = dialog.currentColor();
    // Repacked in the same byte order SetColor unpacks. The signal is emitted only after SetColor,
    // so a handler reading GetColor sees the new colour.
    DialogColour = int32_t(c.red() | (c.green() << 8) | (c.blue() << 16));
    SetColor(DialogColour);
    emit ColorChosen(Color);
}

TNameCombo::TNameCombo(QWidget* parent) : QComboBox(parent)
{
    // NoInsert keeps typed text from becoming a new item, and with no completer typing cannot fill
    // in an existing name.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    TStorableTextNote::Watch(this);
    // textEdited fires only for the user's typing, never for setText, so programmatic changes
    // leave Typed alone; activated fires only when the user picks an item.
    connect(lineEdit(), &QLineEdit::textEdited, this, [this] { Typed = true; });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { Typed = false; });
}

void TNameCombo::Select(int index)
{
    // No signal goes out for a programmatic choice, and clearing Typed makes SelectedIndex report
    // the index again.
    const QSignalBlocker quiet(this);
    setCurrentIndex(index);
    Typed = false;
}

void TNameCombo::SetNames(const QStringList& names)
{
    const QSignalBlocker quiet(this);
    clear();
    addItems(names);
    Typed = false;
}

void TNameCombo::ReplaceItem(int index, const QString& text)
{
    if (index < 0 || index >= count())
        return;
    const QSignalBlocker quiet(this);
    // setItemText on the current item rewrites the line's text; saving and restoring the text and
    // cursor keeps the user's half-typed name intact.
    const QString typed = currentText();
    const int cursor = lineEdit()->cursorPosition();
    setItemText(index, text);
    if (currentText() != typed) {
        lineEdit()->setText(typed);
        lineEdit()->setCursorPosition(cursor);
    }
}

void TNameCombo::keyReleaseEvent(QKeyEvent* event)
{
    QComboBox::keyReleaseEvent(event);
    emit keyReleased();
}

// Dropping the list down is no leaving.
void TNameCombo::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        emit focusLeft();
}

}  // namespace kvplugin
