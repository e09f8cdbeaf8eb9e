// The controls the chord and scale event editors share: a radio group of the
// twelve note names and the owner-drawn list of database chord or scale
// types, and the two note-name tables.
#pragma once

#include <QGroupBox>
#include <QListWidget>
#include <QStringList>
#include <vector>

class QDialog;
class QRadioButton;
class QToolButton;
class TAbstrDBConnect;
struct TCEChordEvent;

namespace kvchords {

// Twelve three-character names each, trailing blanks included.
const QStringList& NoteNamesSharp();
const QStringList& NoteNamesFlat();

// A radio group: at most one item selected, -1 for none. Selecting an item
// in code counts as a click when the selection changes, as a click does.
class TNoteRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TNoteRadioGroup(const QString& caption, const QStringList& items, int columns, QWidget* parent);

    int ItemIndex() const { return Index; }
    void SetItemIndex(int index);
    void SetItems(const QStringList& items);
    // The text of an item, empty for an index outside the group.
    QString ItemText(int index) const;
    QRadioButton* Button(int index) const;
    int Count() const { return int(Buttons.size()); }

signals:
    void Clicked(int index);

private:
    void ShowIndex();

    std::vector<QRadioButton*> Buttons;
    int Index = -1;
};

// A list of chord or scale types in three columns, each item holding its
// database id; the selected item is drawn on blue.
class TTypeListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TTypeListBox(QWidget* parent);

    int ItemIndex() const;
    void SetItemIndex(int index);  // -1 selects nothing
    int SelectedID() const;        // -1 when nothing is selected
    QString SelectedName() const;
    // Selects the item of the id when there is one.
    bool SelectID(int id);

signals:
    void ItemClicked();
    void ItemDoubleClicked();

protected:
    void resizeEvent(QResizeEvent* e) override;
};

// What both editors share around their controls: the database connection
// that fills their lists, the closing row of "Ok" and "Cancel" speed buttons,
// the size and place on the screen, and the scale rows' clicks.
TAbstrDBConnect* EditorDatabase();
void AddOkCancel(QDialog* form, QToolButton*& ok, QToolButton*& cancel);
void PlaceEditor(QDialog* form, int width, int height);
// A scale root chosen: the event takes it, and a root needs a scale.
void ScaleRootChosen(TCEChordEvent* event, TTypeListBox* scales, int index);
// A scale chosen: a scale needs a root, C when none is chosen.
void ScaleChosen(TNoteRadioGroup* roots);

}  // namespace kvchords
