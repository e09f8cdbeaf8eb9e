// The span editor of the variable-control kinds: see editorfrm.h.
#include "editorfrm.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstrmusicobject.h"
#include "columnsizer.h"
#include "datarange.h"
#include "kvalgoform.h"
#include "kvgrouptargets.h"
#include "kvsectionparms.h"
#include "ansitext.h"
#include "storabletext.h"

namespace kvvarcontrol {

namespace {

// Shown by the About entry of the editor's Help menu.
const char* const kAboutText = "Variable Control Group v3.0";
// Colours are given in the integer form that kvWindowsColor converts.
constexpr int32_t kGridColour = 0xEDF0F1;
constexpr int32_t kBarColour = 0xFF00FF;
constexpr int32_t kIdleColour = 0x808080;
constexpr int32_t kStartLineColour = 0xFF0000;

// What the change-limit label says for a bar position.
QString LimitText(int position) { return QString::number(position) + QLatin1Char('%'); }

// x of `value` on a cell of width w spanning min..max, product first.
int cellX(int left, int64_t value, int64_t min, int64_t w, int64_t range)
{
    // The product is taken before the division, so integer division keeps precision, and it is
    // done in int64 to avoid overflow. Example: left 10, value 64, min 0, width 100, range 127
    // gives 64·100/127 = 50, so x is 60.
    return left + int((value - min) * w / range);
}

}  // namespace

class TCellDelegate : public QStyledItemDelegate {
public:
    TCellDelegate(TEventEditor& form) : QStyledItemDelegate(&form), Form(form) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The title row and the name column are drawn normally. Every data cell is drawn by the
        // form, which is told whether the cell is selected.
        if (index.row() == 0 || index.column() == 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        Form.DrawCell(*painter, option.rect, index.column(), index.row(),
                      option.state.testFlag(QStyle::State_Selected));
    }

private:
    TEventEditor& Form;
};

TEventEditor::TEventEditor(TKVGroupParms& algo, TGroupEvent& event, QWidget* parent)
    : QDialog(parent), Algo(algo), Event(event)
{
    setObjectName(QStringLiteral("TEventEditor"));
    setWindowTitle(QStringLiteral("Variable Control Event Editor"));
    resize(401, 351);
    // The dialog is centred on the primary screen when one exists; otherwise it stays where Qt
    // places it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    Shape1 = new kvplugin::TColorPanel(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->SetColor(kNewSpanColour);
    Name = new QLineEdit(this);
    Name->setObjectName(QStringLiteral("Name"));
    QPalette info = Name->palette();
    info.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));  // the tooltip yellow
    Name->setPalette(info);
    TStorableTextNote::Watch(Name);
    AddBtn = new QPushButton(QStringLiteral("Add"), this);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    // Add and Remove stay disabled until GridClick finds a data cell, empty or holding a record.
    AddBtn->setEnabled(false);
    RemoveBtn = new QPushButton(QStringLiteral("Remove"), this);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    RemoveBtn->setEnabled(false);

    Grid = new QTableWidget(1, 1, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(20);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The delegate draws each data cell as a range bar from its record.
    Grid->setItemDelegate(new TCellDelegate(*this));
    QPalette gridPalette = Grid->palette();
    gridPalette.setColor(QPalette::Base, kvWindowsColor(kGridColour));
    Grid->setPalette(gridPalette);
    // Watches the grid's keys so that Ctrl+C and Ctrl+V reach copy and paste.
    Grid->installEventFilter(this);
    new TColumnSizer(Grid);

    DataRange = new TDataRange(this);
    DataRange->setObjectName(QStringLiteral("DataRange"));
    // The range control is disabled, showing these defaults, until a cell holding a record is
    // selected.
    DataRange->setEnabled(false);
    DataRange->setToolTip(QStringLiteral("Left click and drag to set range; right click to set starting value"));
    DataRange->PenColor = Qt::blue;
    DataRange->FillColor = Qt::gray;
    DataRange->Quanta = 1;
    DataRange->Max = 127;
    DataRange->High = 127;
    DataRange->Low = 2;
    DataRange->Start = 50;
    DataRange->setMinimumHeight(40);
    auto* label1 = new QLabel(QStringLiteral("Change Limit"), this);
    LimitBar = new QSlider(Qt::Horizontal, this);
    LimitBar->setObjectName(QStringLiteral("LimitBar"));
    LimitBar->setRange(0, 100);
    LimitBar->setTickInterval(1);
    LimitBar->setEnabled(false);
    // The label reads the bar's position from the start, the bar at rest too.
    ChangeLabel = new QLabel(LimitText(LimitBar->value()), this);
    ChangeLabel->setObjectName(QStringLiteral("ChangeLabel"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);

    auto* menus = new QMenuBar(this);
    QMenu* edit = menus->addMenu(QStringLiteral("&Edit"));
    CopyMenu = edit->addAction(QStringLiteral("&Copy"));
    CopyMenu->setObjectName(QStringLiteral("CopyMenu"));
    CopyMenu->setEnabled(false);
    PasteMenu = edit->addAction(QStringLiteral("&Paste"));
    PasteMenu->setObjectName(QStringLiteral("PasteMenu"));
    PasteMenu->setEnabled(false);
    kvplugin::AddHelpAndAbout(menus, &Algo, QLatin1String(kAboutText));

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menus);
    auto* top = new QHBoxLayout;
    top->addWidget(Shape1);
    top->addWidget(Name, 1);
    top->addWidget(AddBtn);
    top->addWidget(RemoveBtn);
    layout->addLayout(top);
    layout->addWidget(Grid, 1);
    layout->addWidget(DataRange);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(label1);
    bottom->addWidget(LimitBar, 1);
    bottom->addWidget(ChangeLabel);
    bottom->addWidget(BitBtn1);
    layout->addLayout(bottom);

    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(AddBtn, &QPushButton::clicked, this, [this] { AddBtnClick(); });
    connect(RemoveBtn, &QPushButton::clicked, this, [this] { RemoveBtnClick(); });
    connect(CopyMenu, &QAction::triggered, this, [this] { CopyMenuClick(); });
    connect(PasteMenu, &QAction::triggered, this, [this] { PasteMenuClick(); });
    connect(Grid, &QTableWidget::cellClicked, this, [this] { GridClick(); });
    // Both a click and a keyboard move of the current cell run GridClick, so the controls always
    // follow the current cell.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this] { GridClick(); });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { GridDblClick(); });
    connect(LimitBar, &QSlider::valueChanged, this, [this](int p) { LimitBarChange(p); });
    // TDataRange reports through callbacks rather than Qt signals.
    DataRange->OnRangeChange = [this](TDataRange*) { DataRangeRangeChange(); };
    DataRange->OnStartChange = [this](TDataRange*) { DataRangeStartChange(); };
    // The colour goes straight into the event under the group's data lock. Cell records, by
    // contrast, reach the group only in FormClose.
    connect(Shape1, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t colour) {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        Event.Colour = colour;
    });
}

TEventEditor::~TEventEditor() = default;

const TVarProps* TEventEditor::CellRecord(int column, int row) const
{
    // Returns null for any position outside Cells, and for an empty cell.
    if (column < 0 || size_t(column) >= Cells.size() || row < 0 || size_t(row) >= Cells[size_t(column)].size())
        return nullptr;
    const auto& cell = Cells[size_t(column)][size_t(row)];
    return cell ? &*cell : nullptr;
}

// Does no bounds check. Callers pass positions that SelectedPair has checked, or positions from
// loops over Cells.
std::optional<TVarProps>& TEventEditor::Cell(int column, int row) { return Cells[size_t(column)][size_t(row)]; }

int TEventEditor::RegisterVariable(const QString& name) const
{
    // Maps a variable name to the engine's index. Without a factory or an engine it returns -1.
    TAbstrFactory* factory = TKVParameters::d_factory;
    TAbstrCompositionEngine* engine = factory ? factory->GetCompositionEngine() : nullptr;
    return engine ? engine->RegisterVariable(name) : -1;
}

void TEventEditor::showEvent(QShowEvent* event)
{
    // The grid is built only on the first show, so showing the dialog again does not reload it and
    // drop unsaved cell edits.
    if (!Shown) {
        Shown = true;
        FormShow();
    }
    QDialog::showEvent(event);
}

void TEventEditor::FormShow()
{
    // LayoutGrid must size Cells before FillGrid writes into them. Afterwards no cell is current,
    // so every control starts disabled.
    LayoutGrid();
    FillGrid();
    Grid->clearSelection();
    Grid->setCurrentCell(-1, -1);
    {
        std::lock_guard<std::recursive_mutex> guard(Algo.DataLock());
        Name->setText(Event.Name);
    }
    CurrentEntry = nullptr;
}

void TEventEditor::LayoutGrid()
{
    // Columns are the offered variable titles and rows are the target parameters. Column 0 and row
    // 0 hold names and titles. Cells matches the grid's shape, with index 0 in each direction left
    // unused.
    TKVOfferedVariables offered = kvOfferedVariables(Algo.CollectCandidates());
    const QStringList& titles = offered.Titles;
    ColumnVariables = offered.ColumnVariables;
    Targets = offered.Targets;
    Algo.SetTargets(Targets);

    const int columns = int(titles.size()) + 1;
    const int rows = int(Targets.size()) + 1;
    Grid->setColumnCount(columns);
    Grid->setRowCount(rows);
    // Every cell starts empty, and any records held from an earlier layout are dropped.
    Cells.assign(size_t(columns), std::vector<std::optional<TVarProps>>(size_t(rows)));
    const QFontMetrics metrics(Grid->font());
    for (int c = 1; c < columns; ++c) {
        auto* title = new QTableWidgetItem(titles[c - 1]);
        title->setFlags(Qt::ItemIsEnabled);
        Grid->setItem(0, c, title);
        Grid->setColumnWidth(c, metrics.horizontalAdvance(titles[c - 1]) + 14);
    }
    // The name column is at least 64 pixels wide, and wider when a name needs it.
    int nameWidth = 64;
    for (int r = 1; r < rows; ++r) {
        TAbstrMusicObject* owner = Targets[size_t(r - 1)]->GetOwner();
        const QString name = owner ? owner->GetName() : QString();
        auto* item = new QTableWidgetItem(name);
        item->setFlags(Qt::ItemIsEnabled);
        Grid->setItem(r, 0, item);
        nameWidth = std::max(nameWidth, metrics.horizontalAdvance(name) + 4);
    }
    Grid->setColumnWidth(0, nameWidth);
    Grid->verticalHeader()->setDefaultSectionSize(metrics.height() + 6);
    if (rows < 2 || columns < 2) {
        auto* corner = new QTableWidgetItem;
        Grid->setItem(0, 0, corner);
    } else {
        auto* corner = new QTableWidgetItem;
        corner->setFlags(Qt::ItemIsEnabled);
        Grid->setItem(0, 0, corner);
    }
}

void TEventEditor::FillGrid()
{
    // Each stored entry goes to the cell of its variable's column and its owner's row, offset by
    // one for the title row and name column. Entries whose variable or owner is no longer offered
    // get no cell and are not part of what FormClose stores.
    for (const auto& entry : Algo.EntriesOf(Event)) {
        const TVarProps& record = entry.second;
        const auto column = std::find(ColumnVariables.begin(), ColumnVariables.end(), record.VariableIndex);
        const auto row = std::find(Targets.begin(), Targets.end(), record.Owner);
        if (column == ColumnVariables.end() || row == Targets.end())
            continue;
        Cell(int(column - ColumnVariables.begin()) + 1, int(row - Targets.begin()) + 1) = record;
    }
}

bool TEventEditor::SelectedPair(int& column, int& row, TAbstrParameters*& target, int& variable) const
{
    column = Grid->currentColumn();
    row = Grid->currentRow();
    // Fails on the title row, the name column, positions past the offered items, and when no cell
    // is current (Qt reports -1).
    if (column < 1 || row < 1 || size_t(column) > ColumnVariables.size() || size_t(row) > Targets.size())
        return false;
    target = Targets[size_t(row - 1)];
    const QTableWidgetItem* title = Grid->item(0, column);
    // The variable index is found from the column title. Example: current cell (2, 3) takes target
    // Targets[2] and the index registered for the title in cell (0, 2).
    variable = RegisterVariable(title ? title->text() : QString());
    return true;
}

void TEventEditor::ShowRecord(const TVariableProperties& v)
{
    DataRange->Start = v.SetStart;
    DataRange->Min = v.Minimum;
    DataRange->Max = v.Maximum;
    DataRange->High = v.SetHigh;
    DataRange->Low = v.SetLow;
    DataRange->IsPitch = (v.Flags & vfPitchVariable) != 0;
    DataRange->Quanta = v.Step;
    DataRange->Reload();
    // Showing a record writes nothing into it, so the bar moves quietly; its
    // label is not told by the bar then and is set here to what it shows.
    {
        const QSignalBlocker quiet(LimitBar);
        LimitBar->setValue(v.SetChangeLimit);
    }
    ChangeLabel->setText(LimitText(LimitBar->value()));
}

void TEventEditor::GridClick()
{
    int column = 0, row = 0, variable = 0;
    TAbstrParameters* target = nullptr;
    const bool dataCell = SelectedPair(column, row, target, variable);
    // CurrentEntry points into the cell's optional. It stays valid until that cell is reset or
    // Cells is rebuilt.
    std::optional<TVarProps>* cell = dataCell ? &Cell(column, row) : nullptr;
    CurrentEntry = cell && *cell ? &**cell : nullptr;
    CopyMenu->setEnabled(CurrentEntry != nullptr);
    RemoveBtn->setEnabled(CurrentEntry != nullptr);
    AddBtn->setEnabled(dataCell && !CurrentEntry);
    DataRange->setEnabled(CurrentEntry != nullptr);
    LimitBar->setEnabled(CurrentEntry != nullptr);
    // The bar fill is the record colour while a record is selected, and grey otherwise.
    DataRange->FillColor = kvWindowsColor(CurrentEntry ? kBarColour : kIdleColour);
    if (CurrentEntry) {
        ShowRecord(*CurrentEntry);
    } else if (dataCell) {
        TVariableProperties own;
        if (target->GetVariableValue(own, variable))
            ShowRecord(own);
    }
    DataRange->update();
}

void TEventEditor::AddBtnClick()
{
    int column = 0, row = 0, variable = 0;
    TAbstrParameters* target = nullptr;
    if (!SelectedPair(column, row, target, variable))
        return;
    const QString title = Grid->item(0, column)->text();
    // A record is added only if the target has a variable with the column's name. Its Owner and
    // VariableIndex are set so that FillGrid and FormClose key it to this cell.
    for (int i = 0; i < target->GetVariableCount(); ++i) {
        if (target->GetVariableName(i) != title)
            continue;
        TVarProps record;
        if (target->GetVariableValue(record, variable)) {
            record.Owner = target;
            record.VariableIndex = variable;
            Cell(column, row) = record;
        }
        break;
    }
    RedrawSelected();
    // Runs GridClick again, so CurrentEntry and the enabled controls reflect the new record.
    GridClick();
}

void TEventEditor::RemoveBtnClick()
{
    int column = 0, row = 0, variable = 0;
    TAbstrParameters* target = nullptr;
    if (!SelectedPair(column, row, target, variable) || !Cell(column, row))
        return;
    // The cell is reset first; CurrentEntry pointed into it and is cleared straight after.
    Cell(column, row).reset();
    CurrentEntry = nullptr;
    RedrawSelected();
    GridClick();
}

void TEventEditor::GridDblClick()
{
    int column = 0, row = 0, variable = 0;
    TAbstrParameters* target = nullptr;
    if (!SelectedPair(column, row, target, variable))
        return;
    // A double click toggles the cell: it removes a record, or adds one to an empty cell.
    if (Cell(column, row))
        RemoveBtnClick();
    else
        AddBtnClick();
}

void TEventEditor::CopyMenuClick()
{
    if (!CurrentEntry)
        return;
    // The clipboard keeps its own copy, and Paste becomes available from the first copy on.
    // FormClose empties it.
    Clipboard = *CurrentEntry;
    PasteMenu->setEnabled(true);
}

void TEventEditor::PasteMenuClick()
{
    int column = 0, row = 0, variable = 0;
    TAbstrParameters* target = nullptr;
    if (!Clipboard || !SelectedPair(column, row, target, variable))
        return;
    // The pasted record keeps the copied values but takes the destination's owner and variable, so
    // its key matches the new cell. Any record already there is replaced.
    TVarProps record = *Clipboard;
    record.Owner = target;
    record.VariableIndex = variable;
    Cell(column, row) = record;
    RedrawSelected();
    GridClick();
}

void TEventEditor::DataRangeRangeChange()
{
    if (!CurrentEntry)
        return;
    // Both the set values and the live values follow the range control.
    CurrentEntry->SetHigh = CurrentEntry->High = DataRange->High;
    CurrentEntry->SetLow = CurrentEntry->Low = DataRange->Low;
    RedrawSelected();
}

void TEventEditor::DataRangeStartChange()
{
    if (!CurrentEntry)
        return;
    CurrentEntry->SetStart = DataRange->Start;
    RedrawSelected();
}

void TEventEditor::LimitBarChange(int position)
{
    if (CurrentEntry)
        CurrentEntry->SetChangeLimit = CurrentEntry->ChangeLimit = position;
    // The label follows the bar even when no record is selected.
    ChangeLabel->setText(LimitText(position));
}

// Repaints the whole viewport rather than a single cell.
void TEventEditor::RedrawSelected() { Grid->viewport()->update(); }

void TEventEditor::DrawCell(QPainter& painter, const QRect& rect, int column, int row, bool selected) const
{
    const int left = rect.left(), top = rect.top();
    const int right = rect.right() + 1, bottom = rect.bottom() + 1;
    // A selected cell is cleared to white first. An empty cell gets nothing more.
    if (selected) {
        painter.fillRect(rect, Qt::white);
        painter.setPen(Qt::white);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    const TVarProps* v = CellRecord(column, row);
    if (!v)
        return;
    const int64_t w = right - left;
    const int64_t range = int64_t(v->Maximum) - v->Minimum;
    int barLeft = left, barRight = left + 1, startX = left;
    // A record without room between its limits draws the thin bar.
    if (range > 0) {
        barLeft = cellX(left, v->Low, v->Minimum, w, range);
        barRight = cellX(left, v->High, v->Minimum, w, range);
        startX = cellX(left, v->SetStart, v->Minimum, w, range);
    }
    // The bar is inset four pixels from the top and bottom of the cell.
    painter.fillRect(QRect(QPoint(barLeft, top + 4), QPoint(barRight - 1, bottom - 5)), kvWindowsColor(kBarColour));
    painter.setPen(QPen(kvWindowsColor(kStartLineColour), 2));
    painter.drawLine(startX, top + 1, startX, bottom - 1);
}

bool TEventEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+C and Ctrl+V on the grid are consumed here. Every other event goes on to the base
        // filter.
        if (key->modifiers().testFlag(Qt::ControlModifier)) {
            if (key->key() == Qt::Key_C) {
                CopyMenuClick();
                return true;
            }
            if (key->key() == Qt::Key_V) {
                PasteMenuClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TEventEditor::done(int result)
{
    // Accept, reject and the window's close all end in done, so FormClose runs on every way out.
    FormClose();
    QDialog::done(result);
}

// The span takes the name and, column by column, the cells' records; a
// second record of one pair is left out.
void TEventEditor::FormClose()
{
    // Closed stops a second store. A dialog never shown has no cells built, so there is nothing to
    // store.
    if (Closed || !Shown)
        return;
    Closed = true;
    Clipboard.reset();
    TEntries entries;
    // Only data cells are visited; index 0 in each direction holds titles and names. Each record
    // is keyed by its variable index and owner.
    for (size_t c = 1; c < Cells.size(); ++c)
        for (size_t r = 1; r < Cells[c].size(); ++r)
            if (const auto& cell = Cells[c][r])
                entries.emplace(entryKey(cell->VariableIndex, cell->Owner), *cell);
    // CurrentEntry is cleared before the entries are handed to the group together with the edited
    // name.
    CurrentEntry = nullptr;
    Algo.StoreEntries(Event, std::move(entries), kvAsStored(Name->text()));
}

}  // namespace kvvarcontrol
