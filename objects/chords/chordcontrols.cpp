// The shared editor controls: see chordcontrols.h.
#include "chordcontrols.h"

#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "abstrfactory.h"
#include "chordevent.h"
#include "datarange.h"
#include "kvparameters.h"

namespace kvchords {

namespace {

// Turns a fixed table of twelve C strings into a QStringList in the same order, read as Latin-1,
// so entry i of the list is entry i of the table.
QStringList names(const char* const (&table)[12])
{
    QStringList out;
    for (const char* n : table)
        out << QString::fromLatin1(n);
    return out;
}

// Built once when the library is loaded, from the names the range control
// shows pitches with.
const QStringList sharpTable = names(TDataRange::NoteNameSharps);
// Both lists live for the whole run, and NoteNamesSharp and NoteNamesFlat return references to
// them, so every caller shares the one copy and may keep the reference.
const QStringList flatTable = names(TDataRange::NoteNameFlats);

// The selected item on blue (Windows value 0xFF0000), then its text.
class TTypeItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Paints each item itself: only a selected item's rectangle is filled, and the text is inset 2
    // pixels on each side and centred vertically. The save and restore keep the painter's pen for
    // the next item.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            painter->fillRect(option.rect, QColor(0, 0, 255));
        painter->setPen(selected ? QColor(Qt::white) : option.palette.color(QPalette::Text));
        painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
};

}  // namespace

const QStringList& NoteNamesSharp() { return sharpTable; }
const QStringList& NoteNamesFlat() { return flatTable; }

// One radio button per item, laid out row by row: with 4 columns, item 5 lands at row 1, column 1.
// The buttons are children of the group, and Buttons keeps them in item order, so index i is item
// i.
TNoteRadioGroup::TNoteRadioGroup(const QString& caption, const QStringList& items, int columns,
                                 QWidget* parent)
    : QGroupBox(caption, parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(2);
    for (int i = 0; i < items.size(); ++i) {
        // Wide enough for the three-character names the switch puts in, so
        // the form keeps its size when the names change.
        auto* button = new QRadioButton(QStringLiteral("G# "), this);
        // The minimum width comes from the placeholder's size hint, taken before the real name is
        // set.
        button->setMinimumWidth(button->sizeHint().width());
        button->setText(items[i]);
        // The group keeps the one selection itself, so that "none" exists.
        button->setAutoExclusive(false);
        // Capturing i ties each button to its index. A click on another item goes through
        // SetItemIndex and so emits Clicked. A click on the selected item only restores its check,
        // so clicking can never clear the selection.
        connect(button, &QRadioButton::clicked, this, [this, i] {
            if (i == Index)
                ShowIndex();  // a click on the selected item keeps it
            else
                SetItemIndex(i);
        });
        grid->addWidget(button, i / columns, i % columns);
        Buttons.push_back(button);
    }
}

// Sets every button's check from Index; with Index -1 all of them end up unchecked.
void TNoteRadioGroup::ShowIndex()
{
    for (int i = 0; i < Count(); ++i)
        Buttons[size_t(i)]->setChecked(i == Index);
}

// Any index outside the group becomes -1 and clears the selection: for example 12 in a twelve-item
// group, or -5. The buttons are refreshed in every case, but Clicked is emitted only on a real
// change, so selecting the current item again is silent.
void TNoteRadioGroup::SetItemIndex(int index)
{
    if (index < 0 || index >= Count())
        index = -1;
    const bool changed = index != Index;
    Index = index;
    ShowIndex();
    if (changed)
        emit Clicked(index);
}

// Renames buttons in place up to the shorter of the two lengths and ignores any extra names. Index
// is untouched, so a switch from sharp to flat names keeps the chosen root.
void TNoteRadioGroup::SetItems(const QStringList& items)
{
    for (int i = 0; i < Count() && i < items.size(); ++i)
        Buttons[size_t(i)]->setText(items[i]);
}

QString TNoteRadioGroup::ItemText(int index) const
{
    return index >= 0 && index < Count() ? Buttons[size_t(index)]->text() : QString();
}

QRadioButton* TNoteRadioGroup::Button(int index) const
{
    return index >= 0 && index < Count() ? Buttons[size_t(index)] : nullptr;
}

// Items run top to bottom and wrap into columns. How many columns fit is decided by the grid size
// that resizeEvent sets.
TTypeListBox::TTypeListBox(QWidget* parent) : QListWidget(parent)
{
    setFlow(QListView::TopToBottom);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TTypeItemDelegate(this));
    connect(this, &QListWidget::itemClicked, this, &TTypeListBox::ItemClicked);
    connect(this, &QListWidget::itemDoubleClicked, this, &TTypeListBox::ItemDoubleClicked);
}

// Each cell is a third of the viewport width less 4 pixels, so three columns fit: a 304-pixel
// viewport gives 100-pixel cells. The max keeps the width at least 1 when the viewport is narrower
// than 7 pixels.
void TTypeListBox::resizeEvent(QResizeEvent* e)
{
    QListWidget::resizeEvent(e);
    const int rowHeight = fontMetrics().height() + 4;
    setGridSize(QSize(std::max(1, (viewport()->width() - 4) / 3), rowHeight));
}

// Reads the selection, not the current item, so a row that is current but not selected still gives
// -1.
int TTypeListBox::ItemIndex() const
{
    const QList<QListWidgetItem*> chosen = selectedItems();
    return chosen.isEmpty() ? -1 : row(chosen.first());
}

// An index outside the list clears both the selection and the current item. Otherwise the row is
// made current and also selected explicitly.
void TTypeListBox::SetItemIndex(int index)
{
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    setCurrentRow(index);
    item(index)->setSelected(true);
}

// Returns whatever integer is stored under Qt::UserRole; an item without one gives 0 from toInt.
int TTypeListBox::SelectedID() const
{
    const int index = ItemIndex();
    return index < 0 ? -1 : item(index)->data(Qt::UserRole).toInt();
}

QString TTypeListBox::SelectedName() const
{
    const int index = ItemIndex();
    return index < 0 ? QString() : item(index)->text();
}

// Linear search. When ids repeat, the first item in row order is selected. With no match it
// returns false and leaves the selection as it was.
bool TTypeListBox::SelectID(int id)
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(Qt::UserRole).toInt() == id) {
            SetItemIndex(i);
            return true;
        }
    return false;
}

// Null while the shared factory is not set.
TAbstrDBConnect* EditorDatabase()
{
    return TKVParameters::d_factory ? TKVParameters::d_factory->GetDataDBConnection() : nullptr;
}

// The form must already have a QVBoxLayout; the row is added at its bottom, and the stretch pushes
// the buttons to the right. Ok accepts and Cancel rejects the dialog; the reference parameters
// hand both buttons back to the caller.
void AddOkCancel(QDialog* form, QToolButton*& ok, QToolButton*& cancel)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QToolButton(form);
    ok->setText(QStringLiteral("Ok"));
    ok->setIcon(form->style()->standardIcon(QStyle::SP_DialogOkButton));
    ok->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cancel = new QToolButton(form);
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setIcon(form->style()->standardIcon(QStyle::SP_DialogCancelButton));
    cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->addWidget(ok);
    row->addWidget(cancel);
    static_cast<QVBoxLayout*>(form->layout())->addLayout(row);
    QObject::connect(ok, &QToolButton::clicked, form, &QDialog::accept);
    QObject::connect(cancel, &QToolButton::clicked, form, &QDialog::reject);
}

// Centred on the screen.
void PlaceEditor(QDialog* form, int width, int height)
{
    // The resize comes first so that rect() has the new size when the form's centre is put on the
    // centre of the primary screen's available area. With no screen the form keeps its position.
    form->resize(width, height);
    if (QScreen* screen = QApplication::primaryScreen())
        form->move(screen->availableGeometry().center() - form->rect().center());
}

// With a null event only the list is touched. If no scale is selected, the first one is, so a root
// is never left without a scale.
void ScaleRootChosen(TCEChordEvent* event, TTypeListBox* scales, int index)
{
    if (event)
        event->ScaleRoot = int16_t(index);
    if (scales->ItemIndex() < 0)
        scales->SetItemIndex(0);
}

// Selecting index 0 changes the selection, so the group emits Clicked for it.
void ScaleChosen(TNoteRadioGroup* roots)
{
    if (roots->ItemIndex() < 0)
        roots->SetItemIndex(0);
}

}  // namespace kvchords
