// The commands every algorithm editor form shares: "Ok" applies the form's
// pending edits and closes it, "Help" shows the algorithm's topic through the
// factory, "About" shows the library's name and version through the message
// sink.
#pragma once

#include <QComboBox>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <functional>

#include "kvexport.h"

class QListWidget;
class QMenu;
class QWidget;
class TAbstrParameters;
class TKVAlgoParameters;

namespace kvplugin {

// An "Ok" button on the form: apply(), then close the form.
KV_API QPushButton* AddOkButton(QWidget* form, std::function<void()> apply);

// The keys a dialog gives its default button and its close, for a window
// that is no dialog: Enter (unless a child took it) clicks the button, and
// Escape closes the window as its close box does, whichever control has the
// keyboard (see kvGiveCloseKey).
KV_API void GiveDialogKeys(QWidget* window, QPushButton* defaultButton);

// "Help" and "About" items appended to a menu of the form, or to its menu
// bar as items of their own.
KV_API void AddHelpAndAbout(QWidget* menu, const TAbstrParameters* algorithm, const QString& aboutText);

// A small panel showing a Windows colour (red in the low byte); a click
// opens the colour dialog on it, and a confirmed choice becomes its colour.
class KV_API TColorPanel : public QPushButton {
    Q_OBJECT
public:
    explicit TColorPanel(QWidget* parent = nullptr);
    int32_t GetColor() const { return Color; }
    void SetColor(int32_t color);
    // The colour dialog opens on the colour last chosen in it (black before
    // the first choice) instead of the panel's colour.
    void SetDialogKeepsItsColour(bool keeps) { DialogKeepsItsColour = keeps; }

signals:
    void ColorChosen(int32_t color);

private:
    void PickColor();
    int32_t Color = 0;
    bool DialogKeepsItsColour = false;
    int32_t DialogColour = 0;
};

// An editable list of names whose typed text renames the entry being
// edited. Typing does not select: from the first typed key until an item is
// chosen again no item counts as selected.
class KV_API TNameCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TNameCombo(QWidget* parent = nullptr);

    // The chosen item's index; -1 while the box holds typed text.
    int SelectedIndex() const { return Typed ? -1 : currentIndex(); }
    // Chooses an item as a click would, without the signals.
    void Select(int index);
    void SetNames(const QStringList& names);
    // The item's text, leaving the text being typed as it is.
    void ReplaceItem(int index, const QString& text);

signals:
    void keyReleased();
    void focusLeft();

protected:
    // The box has the focus and hands its key and focus events to its line.
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool Typed = false;
};

// A check list of the algorithm's control variables, "Composition
// Variables" of its form: a tick selects the variable. FillVariableList
// lists them, with their selection, when the form shows.
KV_API void ConnectVariableList(QListWidget* list, TKVAlgoParameters* algorithm);
KV_API void FillVariableList(QListWidget* list, TKVAlgoParameters* algorithm);

// The meter of the algorithm's composition (the root's "BeatsPerMeasure"
// and "TicksPerBeat"); 4 beats of 240 ticks without a root, and in place of
// a meter of zero or less, so no time text divides by zero.
struct TKVMeter {
    int BeatsPerMeasure = 4;
    int TicksPerBeat = 240;
    int TicksPerMeasure() const { return BeatsPerMeasure * TicksPerBeat; }
};
KV_API TKVMeter RootMeter(const TAbstrParameters* algorithm);

// Whether a MIDI pitch falls on a black key of the piano (the keyboard
// columns of the editors' grids).
KV_API bool IsBlackKey(int pitch);

// A length as "%5u:%2.2u:%3.3u" of whole measures, beats and ticks, all
// counted from 0.
KV_API QString MeasureTimeText(int64_t ticks, const TKVMeter& meter);

// A window with only the shared commands, captioned with the algorithm's
// name: the editor of an algorithm whose own form is not there.
KV_API QWidget* NewCommandsForm(const TKVAlgoParameters* algorithm, const QString& aboutText);

}  // namespace kvplugin
