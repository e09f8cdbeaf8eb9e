// The envelope event editor: see editorfrm.h.
#include "editorfrm.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "columnsizer.h"
#include "kvgrouptargets.h"
#include "kvparameters.h"
#include "kvsectionparms.h"
#include "ansitext.h"
#include "storabletext.h"

namespace kvenvelopes {

namespace {

const char* const kCaption = "Envelope Event Editor";
const char* const kAboutText = "Envelope Group v3.0";
// The grid's background colour, in kvWindowsColor's integer form.
constexpr int32_t kGridColour = 15593713;
constexpr int32_t kAbsoluteMarker = 0xFF0000;  // blue
constexpr int32_t kSetMarker = 0xFF00FF;       // fuchsia

// Draws a cell's marker: the form keeps the records, the delegate asks it.
class TCellDelegate : public QStyledItemDelegate {
public:
    // The delegate is a child of the form, so it is freed with the form.
    explicit TCellDelegate(TEventEditor* form) : QStyledItemDelegate(form), Form(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QRect r = option.rect;
        // A selected cell is painted white with a black frame instead of the style's highlight, so
        // its marker stays visible.
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(r, Qt::white);
            painter->setPen(Qt::black);
            painter->drawRect(r.adjusted(0, 0, -1, -1));
        } else {
            QStyledItemDelegate::paint(painter, option, index);
        }
        // Title cells, name cells and empty cells have no envelope and get no marker.
        const TEnvProps* e = Form->EnvelopeAt(index.row(), index.column());
        if (!e)
            return;
        const QRect marker(QPoint(r.left() + 6, r.top() + 1), QPoint(r.left() + 29, r.bottom() - 1));
        // RangeMode 1 draws a square in the absolute colour, and any other value draws a circle in
        // the set colour. This matches the popup, where 1 is "Use Absolute Range".
        const QColor colour = kvWindowsColor(e->RangeMode == 1 ? kAbsoluteMarker : kSetMarker);
        painter->save();
        painter->setPen(colour);
        painter->setBrush(colour);
        if (e->RangeMode == 1)
            painter->drawRect(marker);
        else
            painter->drawEllipse(marker);
        painter->restore();
    }

private:
    TEventEditor* Form;
};

// The array lists the fields in TFrameField order, so the field indexes it directly. The field
// must be below ffCount.
int TFrameValue(const TEnvProps& e, TFrameField f)
{
    const int16_t values[ffCount] = {e.Width1, e.Width2, e.Width3, e.Start1, e.Start2, e.Start3,
                                     e.EndStart, e.Range1, e.Range2, e.Range3, e.EndRange};
    return values[f];
}

// Uses the same order as TFrameValue, but returns a pointer so WriteField can store through it.
int16_t* fieldOf(TEnvProps& e, TFrameField f)
{
    int16_t* fields[ffCount] = {&e.Width1, &e.Width2, &e.Width3, &e.Start1, &e.Start2, &e.Start3,
                                &e.EndStart, &e.Range1, &e.Range2, &e.Range3, &e.EndRange};
    return fields[f];
}

}  // namespace

// The event is edited in place, and Algo supplies the lock, the targets and the subtree the
// columns come from. The grid is only laid out and filled on the first show.
TEventEditor::TEventEditor(const TKVGroupParms* algo, TGroupEvent* event, QWidget* parent)
    : QDialog(parent), Algo(algo), Event(event)
{
    const bool isAlgorithm = algo->GetParmTypeID() == kEnvAlgoID;
    setWindowTitle(QString::fromLatin1(kCaption));
    resize(444, isAlgorithm ? 403 : 400);
    setMinimumSize(isAlgorithm ? 400 : 444, 340);

    auto* menuBar = new QMenuBar(this);
    QMenu* edit = menuBar->addMenu(QStringLiteral("Edit"));
    CopyItem = edit->addAction(QStringLiteral("Copy"), this, &TEventEditor::Copy);
    CopyItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    PasteItem = edit->addAction(QStringLiteral("Paste"), this, &TEventEditor::Paste);
    PasteItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    // Copy needs a cell with an envelope, and Paste needs something copied first.
    CopyItem->setEnabled(false);
    PasteItem->setEnabled(false);
    kvplugin::AddHelpAndAbout(menuBar, algo, QString::fromLatin1(kAboutText));

    auto* column = new QVBoxLayout(this);
    column->setMenuBar(menuBar);
    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    Name = new QLineEdit(this);
    TStorableTextNote::Watch(Name);
    Name->setStyleSheet(QStringLiteral("background-color: #FFFFE1"));
    left->addWidget(Name);
    auto* buttons = new QHBoxLayout;
    AddBtn = new QPushButton(QStringLiteral("Add"), this);
    RemoveBtn = new QPushButton(QStringLiteral("Remove"), this);
    AddBtn->setEnabled(false);
    RemoveBtn->setEnabled(false);
    Shape1 = new kvplugin::TColorPanel(this);
    Shape1->setFixedSize(50, 24);
    Shape1->SetColor(kNewEventColour);
    buttons->addWidget(AddBtn);
    buttons->addWidget(RemoveBtn);
    buttons->addWidget(Shape1);
    left->addLayout(buttons);
    // The grid starts at 1 by 1; LayOutGrid gives it its real size.
    Grid = new QTableWidget(1, 1, this);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(20);
    // Cells are only selected, never edited; a double click adds or removes an envelope instead.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setStyleSheet(QStringLiteral("QTableWidget { background-color: %1; }")
                            .arg(kvWindowsColor(kGridColour).name()));
    Grid->setItemDelegate(new TCellDelegate(this));
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter catches Ctrl+C and Ctrl+V on the grid.
    Grid->installEventFilter(this);
    new TColumnSizer(Grid);
    left->addWidget(Grid, 1);
    body->addLayout(left, 1);
    ADSRFrame = new TFrame1(this);
    ADSRFrame->GroupBox1->setTitle(QStringLiteral("Relative Segment Lengths"));
    body->addWidget(ADSRFrame);
    column->addLayout(body, 1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    column->addWidget(BitBtn1, 0, Qt::AlignRight);
    // Never smaller than its controls: a squeezed frame would run its level
    // bars under their Range boxes.
    const QSize least = column->totalMinimumSize();
    setMinimumSize(std::max(minimumWidth(), least.width()), std::max(minimumHeight(), least.height()));
    resize(std::max(width(), minimumWidth()), std::max(height(), minimumHeight()));

    // The group makes the two range items exclusive.
    Popup = new QMenu(this);
    auto* ranges = new QActionGroup(Popup);
    SetRangeItem = Popup->addAction(QStringLiteral("Use Set Range"));
    AbsoluteRangeItem = Popup->addAction(QStringLiteral("Use Absolute Range"));
    for (QAction* item : {SetRangeItem, AbsoluteRangeItem}) {
        item->setCheckable(true);
        ranges->addAction(item);
    }
    SetRangeItem->setChecked(true);
    Popup->setDefaultAction(SetRangeItem);

    Name->setText(event->Name);
    // WriteBack runs from both closeEvent and done, and its flag lets only the first call write.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        setResult(QDialog::Accepted);
        close();
    });
    connect(AddBtn, &QPushButton::clicked, this, &TEventEditor::Add);
    connect(RemoveBtn, &QPushButton::clicked, this, &TEventEditor::Remove);
    // A chosen colour is stored straight into the event under the lock.
    connect(Shape1, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t colour) {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        Event->Colour = colour;
    });
    connect(Grid, &QTableWidget::cellClicked, this, [this] { SelectCell(); });
    // The current cell, however it moved (mouse, arrows, Tab, Home/End), is
    // the one the frame, the buttons and the popup act on.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] { SelectCell(); });
    // A double click removes the envelope in the cell if there is one, and adds one otherwise.
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) {
        if (EnvelopeAt(row, col))
            Remove();
        else
            Add();
    });
    // Before showing, the popup checks the item matching the current envelope's mode. With no
    // envelope the old check stays, and SetRangeMode then ignores the choice.
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (CurrentEntry)
            (CurrentEntry->RangeMode == 1 ? AbsoluteRangeItem : SetRangeItem)->setChecked(true);
        Popup->popup(Grid->viewport()->mapToGlobal(at));
    });
    connect(SetRangeItem, &QAction::triggered, this, [this] { SetRangeMode(0); });
    connect(AbsoluteRangeItem, &QAction::triggered, this, [this] { SetRangeMode(1); });
    connect(ADSRFrame, &TFrame1::ValueChanged, this, &TEventEditor::WriteField);
}

TEventEditor::~TEventEditor() = default;

void TEventEditor::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show sizes the form, lays out the grid and fills it.
    if (Shown)
        return;
    Shown = true;
    int boxes = 0;
    for (QGroupBox* box : {ADSRFrame->GroupBox1, ADSRFrame->GroupBox2, ADSRFrame->GroupBox3, ADSRFrame->GroupBox4,
                           ADSRFrame->GroupBox5})
        boxes += box->sizeHint().height();
    // The height is the sum of the frame's five box hints plus 151.
    resize(width(), boxes + 151);
    LayOutGrid();
    FillGrid();
    // No cell is current, so the frame stays disabled until a cell is picked.
    Grid->setCurrentCell(-1, -1);
    Name->setText(Event->Name);
}

void TEventEditor::LayOutGrid()
{
    // offered gives the targets for the rows, the column titles, and the variable index under each
    // column.
    TKVOfferedVariables offered = kvOfferedVariables(Algo->CollectSubtree());
    std::vector<TAbstrParameters*> targets = std::move(offered.Targets);
    const QStringList& headers = offered.Titles;
    ColumnVariables = offered.ColumnVariables;
    // Cutting to one column first drops the old title items beyond the name column before the new
    // count is set.
    Grid->setColumnCount(1);
    const QFontMetrics metrics(Grid->font());
    Grid->setColumnCount(int(headers.size()) + 1);
    Grid->setRowCount(int(targets.size()) + 1);
    // The title row and the name column are the grid's fixed cells: no click
    // or key (Home, Left, Up) makes one of them the current cell, which no
    // envelope can fill. Disabled, they keep their black text.
    auto header = [](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::NoItemFlags);
        item->setBackground(QColor(Qt::lightGray));
        item->setForeground(QColor(Qt::black));
        return item;
    };
    Grid->setItem(0, 0, header(QString()));
    for (int c = 0; c < headers.size(); ++c) {
        Grid->setItem(0, c + 1, header(headers[c]));
        Grid->setColumnWidth(c + 1, metrics.horizontalAdvance(headers[c]) + 14);
    }
    // The name column is at least 64 wide.
    int nameWidth = 64;
    for (size_t r = 0; r < targets.size(); ++r) {
        TAbstrMusicObject* owner = targets[r]->GetOwner();
        const QString name = owner ? owner->GetName() : QString();
        Grid->setItem(int(r) + 1, 0, header(name));
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(name));
    }
    Grid->setColumnWidth(0, nameWidth);
    Grid->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    // Row r + 1 stands for targets[r]. FillGrid and NewEnvelopeFor read this same list back
    // through GetTargets.
    Algo->SetTargets(std::move(targets));
}

// Cells is rebuilt from the event's entries, each keyed by (variable index, target address). An
// entry whose variable has no column, or whose address matches no target, is erased from the event
// under the lock. Example: variable ColumnVariables[0] on targets[2] lands in cell (3, 1).
void TEventEditor::FillGrid()
{
    Cells.clear();
    const std::vector<TAbstrParameters*>& targets = Algo->GetTargets();
    std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
    for (auto it = Event->Entries.begin(); it != Event->Entries.end();) {
        const auto column = std::find(ColumnVariables.begin(), ColumnVariables.end(), it->first.first);
        int row = -1;
        for (size_t r = 0; r < targets.size(); ++r)
            if (reinterpret_cast<uintptr_t>(targets[r]) == it->first.second)
                row = int(r) + 1;
        if (column == ColumnVariables.end() || row < 0) {
            it = Event->Entries.erase(it);  // its target is gone, or its variable no longer offered
            continue;
        }
        Cells[{row, int(column - ColumnVariables.begin()) + 1}] = it->second.get();
        ++it;
    }
}

// Gives null for any cell without an envelope, including the title cells and the position (-1,
// -1).
TEnvProps* TEventEditor::EnvelopeAt(int row, int column) const
{
    const auto found = Cells.find({row, column});
    return found == Cells.end() ? nullptr : found->second;
}

// The frame is loaded through SetValue, so loading writes nothing back. With no envelope every
// field gets 0, but the first width shows 1 because of its minimum.
void TEventEditor::SelectCell()
{
    const int row = Grid->currentRow(), col = Grid->currentColumn();
    CurrentEntry = EnvelopeAt(row, col);
    CopyItem->setEnabled(CurrentEntry);
    AddBtn->setEnabled(!CurrentEntry);
    RemoveBtn->setEnabled(CurrentEntry);
    for (int f = 0; f < ffCount; ++f)
        ADSRFrame->SetValue(TFrameField(f), CurrentEntry ? TFrameValue(*CurrentEntry, TFrameField(f)) : 0);
    ADSRFrame->SetFrameEnabled(CurrentEntry);
}

// Gives null for a title cell, a cell outside the grid, or a target that has no variable named
// like the column's title. The new record carries the target's address and serial and the column's
// variable index.
std::unique_ptr<TEnvProps> TEventEditor::NewEnvelopeFor(int row, int column) const
{
    const std::vector<TAbstrParameters*>& targets = Algo->GetTargets();
    if (row < 1 || column < 1 || size_t(row) > targets.size() || size_t(column) > ColumnVariables.size())
        return nullptr;
    TAbstrParameters* target = targets[size_t(row) - 1];
    const QString name = Grid->item(0, column) ? Grid->item(0, column)->text() : QString();
    bool offered = false;
    for (int v = 0; v < target->GetVariableCount() && !offered; ++v)
        offered = target->GetVariableName(v) == name;
    if (!offered)
        return nullptr;
    auto e = std::make_unique<TEnvProps>();
    e->Target = int64_t(reinterpret_cast<uintptr_t>(target));
    e->TargetSerial = kvParametersSerial(target);
    e->VariableIndex = ColumnVariables[size_t(column) - 1];
    return e;
}

// The Cells pointer is taken before ownership moves into the event's map. An entry already under
// the same key is replaced and destroyed. The cell is then made current and reselected, so the
// frame shows the new envelope.
void TEventEditor::Place(int row, int column, std::unique_ptr<TEnvProps> envelope)
{
    Cells[{row, column}] = envelope.get();
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        Event->Entries[{envelope->VariableIndex, uintptr_t(envelope->Target)}] = std::move(envelope);
    }
    Grid->viewport()->update();
    Grid->setCurrentCell(row, column);
    SelectCell();
}

// Nothing happens when the current cell cannot take an envelope.
void TEventEditor::Add()
{
    const int row = Grid->currentRow(), col = Grid->currentColumn();
    if (std::unique_ptr<TEnvProps> e = NewEnvelopeFor(row, col))
        Place(row, col, std::move(e));
}

// The cell is dropped from Cells before the event frees the envelope. Reselecting afterwards
// clears CurrentEntry, which would otherwise still point at the freed record.
void TEventEditor::Remove()
{
    const int row = Grid->currentRow(), col = Grid->currentColumn();
    if (TEnvProps* e = EnvelopeAt(row, col)) {
        Cells.erase({row, col});
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        Event->Entries.erase({e->VariableIndex, uintptr_t(e->Target)});
    }
    Grid->viewport()->update();
    SelectCell();
}

// The copy lives only in this form and is dropped by WriteBack. TakeShape fills a fresh record
// rather than keeping a pointer that Remove could free.
void TEventEditor::Copy()
{
    if (!CurrentEntry)
        return;
    Clipboard = std::make_unique<TEnvProps>();
    Clipboard->TakeShape(*CurrentEntry);
    PasteItem->setEnabled(true);
}

// The pasted record gets the current cell's target and variable, takes the copied shape, and
// replaces any envelope already in that cell.
void TEventEditor::Paste()
{
    const int row = Grid->currentRow(), col = Grid->currentColumn();
    if (!Clipboard)
        return;
    std::unique_ptr<TEnvProps> e = NewEnvelopeFor(row, col);
    if (!e)
        return;
    e->TakeShape(*Clipboard);
    Place(row, col, std::move(e));
}

// The repaint lets the cell's marker follow the new mode.
void TEventEditor::SetRangeMode(int16_t mode)
{
    if (!CurrentEntry)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        CurrentEntry->RangeMode = mode;
    }
    Grid->viewport()->update();
}

// The frame emits only for changes made by the user, so loading a selection does not come back
// here.
void TEventEditor::WriteField(TFrameField field, int value)
{
    if (!CurrentEntry)
        return;
    std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
    *fieldOf(*CurrentEntry, field) = int16_t(value);
}

// Ctrl+C and Ctrl+V are handled here and consumed, so the grid never receives them.
bool TEventEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::ControlModifier) {
            if (key->key() == Qt::Key_C) {
                Copy();
                return true;
            }
            if (key->key() == Qt::Key_V) {
                Paste();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The flag lets only the first of closeEvent and done write. The name is stored in the form
// kvAsStored produces, under the lock.
void TEventEditor::WriteBack()
{
    if (WrittenBack)
        return;
    WrittenBack = true;
    Clipboard.reset();
    std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
    Event->Name = kvAsStored(Name->text());
    // The envelopes already sit under their own keys: the event keeps those
    // the grid shows, and the grid shows only what it keeps.
}

void TEventEditor::closeEvent(QCloseEvent* event)
{
    WriteBack();
    QDialog::closeEvent(event);
}

void TEventEditor::done(int result)
{
    WriteBack();
    QDialog::done(result);
}

}  // namespace kvenvelopes
