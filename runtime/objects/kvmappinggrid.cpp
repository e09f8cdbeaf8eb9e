// The channel grid of the attractor forms: see kvmappinggrid.h.
#include "kvmappinggrid.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <algorithm>
#include <mutex>

#include "abstrmusicobject.h"
#include "abstrparameters.h"
#include "kvattractoralgo.h"
#include "kvgrouptargets.h"

// Compares the text case-sensitively with each name in turn and returns its 1-based code, so text
// equal to Names[2] gives 3; empty or unknown text gives 0.
int TChannelSet::CodeOf(const QString& text) const
{
    for (int i = 0; i < Count; ++i)
        if (text == QLatin1String(Names[i]))
            return i + 1;
    return 0;
}

namespace {

// The outline pen of every channel mark.
constexpr QRgb kSilver = 0xC0C0C0;

// Draws a cell's channel mark after its text: an ellipse for a channel, a
// rectangle for its complement, the grid's background for anything else.
class TChannelDelegate : public QStyledItemDelegate {
public:
    // Keeps only a reference to the channel set, so the set must outlive the delegate.
    TChannelDelegate(const TChannelSet& channels, QObject* parent)
        : QStyledItemDelegate(parent), Channels(channels)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        // Heading cells in row 0 and column 0 get plain text and no mark.
        if (index.row() < 1 || index.column() < 1)
            return;
        const QRect mark = TMappingGrid::MarkRect(option.rect);
        const int code = Channels.CodeOf(index.data().toString());
        painter->save();
        // Empty or unknown text paints the mark area with the base colour, so no mark shows for
        // it.
        if (code == 0) {
            painter->fillRect(mark, option.palette.color(QPalette::Base));
        } else {
            // Codes 1..half are channels drawn as ellipses and codes half+1..Count their
            // complements drawn as rectangles; (code-1)%half gives both the same colour. With
            // Count 8, code 6 takes Colours[1] and is a rectangle.
            const int half = Channels.Count / 2;
            painter->setPen(QColor(kSilver));
            painter->setBrush(QColor(Channels.Colours[(code - 1) % half]));
            if (code <= half)
                painter->drawEllipse(mark);
            else
                painter->drawRect(mark);
        }
        painter->restore();
    }

private:
    const TChannelSet& Channels;
};

}  // namespace

// Cells are never edited in place; channels are chosen by clicks and by the menu. The menu gets
// one action per code, each lambda capturing its own code, then Clear and Randomize, which act on
// the current column.
TMappingGrid::TMappingGrid(TKVAttractorAlgo* algo, const TChannelSet& channels, QWidget* parent)
    : QTableWidget(parent), Algo(algo), Channels(channels), GridMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("MappingGrid"));
    setItemDelegate(new TChannelDelegate(Channels, this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);

    for (int code = 1; code <= Channels.Count; ++code) {
        QAction* item = GridMenu->addAction(QLatin1String(Channels.MenuCaptions[code - 1]));
        connect(item, &QAction::triggered, this, [this, code] { SetChannel(code); });
    }
    GridMenu->addSeparator();
    connect(GridMenu->addAction(QStringLiteral("Clear")), &QAction::triggered, this, &TMappingGrid::ClearColumn);
    connect(GridMenu->addAction(QStringLiteral("Randomize")), &QAction::triggered, this,
            &TMappingGrid::RandomizeColumn);
}

QRect TMappingGrid::MarkRect(const QRect& cell)
{
    // QRect's right() is inclusive, hence the +1. The mark ends 2 pixels inside the cell's right,
    // top and bottom edges and starts 30 pixels left of its right edge: a cell spanning x 0..99
    // gives a mark over x 70..98.
    return QRect(QPoint(cell.right() + 1 - 30, cell.top() + 2), QPoint(cell.right() + 1 - 2, cell.bottom() + 1 - 2));
}

void TMappingGrid::Build()
{
    // Holding the data lock reads tracks, variables and mapping from one consistent state. The
    // serials recorded beside the tracks let TrackOfRow reject a row whose address now holds
    // another object.
    std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
    const int variables = Algo->GetControlVariableCount();
    RowTracks = Algo->GetTracks();
    RowSerials.clear();
    for (const TAbstrParameters* track : RowTracks)
        RowSerials.push_back(kvParametersSerial(track));
    ColumnVariables.clear();
    clear();
    setColumnCount(1 + variables);
    setRowCount(1 + int(RowTracks.size()));

    const QBrush fixed = palette().brush(QPalette::Button);
    auto fixedItem = [&fixed](const QString& text) {
        auto* item = new QTableWidgetItem(text);
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(fixed);
        return item;
    };
    setItem(0, 0, fixedItem(QString()));
    for (int r = 1; r <= int(RowTracks.size()); ++r) {
        TAbstrMusicObject* owner = RowTracks[size_t(r - 1)]->GetOwner();
        setItem(r, 0, fixedItem(owner ? owner->GetName() : QString()));
    }
    // The widest channel name plus 34 pixels leaves room for the 30-pixel mark beside the text.
    const int narrowest = fontMetrics().horizontalAdvance(QLatin1String(Channels.WidestText)) + 34;
    // The style draws a cell's text this far inside each of its edges.
    const int textMargins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    for (int c = 1; c <= variables; ++c) {
        const QString heading = Algo->GetControlVariableName(c - 1);
        setItem(0, c, fixedItem(heading));
        // The heading's width plus its margins, but never narrower than a channel name beside its
        // mark.
        setColumnWidth(c, std::max(fontMetrics().horizontalAdvance(heading) + 4 + textMargins, narrowest));
        ColumnVariables.push_back(Algo->GetControlVariableIndex(c - 1));
    }
    resizeColumnToContents(0);

    // A mapping key is (variable index, track) and its value a channel code. Entries for variables
    // or tracks not in the grid, or with codes outside 1..Count, are not shown.
    for (const auto& entry : Algo->GetMapping()) {
        const auto column = std::find(ColumnVariables.begin(), ColumnVariables.end(), entry.first.first);
        const auto row = std::find(RowTracks.begin(), RowTracks.end(), entry.first.second);
        if (column == ColumnVariables.end() || row == RowTracks.end())
            continue;
        if (entry.second >= 1 && entry.second <= Channels.Count)
            SetCellText(int(row - RowTracks.begin()) + 1, int(column - ColumnVariables.begin()) + 1,
                        QLatin1String(Channels.Names[entry.second - 1]));
    }
}

void TMappingGrid::Apply()
{
    TKVAttractorAlgo::TMapping mapping;
    std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
    // The mapping is rebuilt whole from the cells: empty or unknown cells add no entry, and rows
    // whose track is gone are skipped. TrackOfRow locks again, which the recursive mutex allows.
    for (int r = 1; r < rowCount(); ++r) {
        TAbstrParameters* track = TrackOfRow(r);
        if (!track)
            continue;
        for (int c = 1; c < columnCount(); ++c) {
            const int code = Channels.CodeOf(CellText(r, c));
            if (code != 0)
                mapping[{ColumnVariables[size_t(c - 1)], track}] = code;
        }
    }
    Algo->SetMapping(mapping);
}

bool TMappingGrid::IsDataCell(int row, int column) const
{
    return row >= 1 && column >= 1 && row < rowCount() && column < columnCount();
}

// Rejects a row whose track's serial no longer matches the one recorded by Build, or whose track
// the object no longer lists; the serial check uses only the pointer's value and comes first.
TAbstrParameters* TMappingGrid::TrackOfRow(int row) const
{
    if (row < 1 || size_t(row) > RowTracks.size())
        return nullptr;
    TAbstrParameters* track = RowTracks[size_t(row - 1)];
    if (kvParametersSerial(track) != RowSerials[size_t(row - 1)])
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
    const auto& tracks = Algo->GetTracks();
    return std::find(tracks.begin(), tracks.end(), track) != tracks.end() ? track : nullptr;
}

bool TMappingGrid::RowHasVariable(int row, int column) const
{
    TAbstrParameters* track = TrackOfRow(row);
    return track && column >= 1 && size_t(column) <= ColumnVariables.size() &&
           track->VariableExists(ColumnVariables[size_t(column - 1)]);
}

QString TMappingGrid::CellText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void TMappingGrid::SetCellText(int row, int column, const QString& text)
{
    if (QTableWidgetItem* cell = item(row, column)) {
        cell->setText(text);
        return;
    }
    auto* cell = new QTableWidgetItem(text);
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, column, cell);
}

// Looks the column's variable up in the list as it is now, since the list may have changed since
// Build; -1 when it is no longer there.
int TMappingGrid::ControlVariableOfColumn(int column) const
{
    if (column < 1 || size_t(column) > ColumnVariables.size())
        return -1;
    std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
    for (int i = 0; i < Algo->GetControlVariableCount(); ++i)
        if (Algo->GetControlVariableIndex(i) == ColumnVariables[size_t(column - 1)])
            return i;
    return -1;
}

// A filled cell steps to the next channel, wrapping: code%Count indexes the next code's name, so
// with Count 8 code 3 becomes code 4 and code 8 becomes code 1. Then the column's variable is
// selected and every empty cell whose row has that variable gets the first channel, the clicked
// cell included.
void TMappingGrid::CycleCell(int row, int column)
{
    const QString text = CellText(row, column);
    if (!text.isEmpty()) {
        const int code = Channels.CodeOf(text);
        SetCellText(row, column, QLatin1String(Channels.Names[code % Channels.Count]));
    }
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        const int entry = ControlVariableOfColumn(column);
        if (entry >= 0)
            Algo->SetControlVariableSelected(entry, true);
    }
    for (int r = 1; r < rowCount(); ++r)
        if (CellText(r, column).isEmpty() && RowHasVariable(r, column))
            SetCellText(r, column, QLatin1String(Channels.Names[0]));
}

// Deselects the column's variable and empties its cell in every row.
void TMappingGrid::ClearColumn()
{
    const int column = currentColumn();
    if (!IsDataCell(currentRow(), column))
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
        const int entry = ControlVariableOfColumn(column);
        if (entry >= 0)
            Algo->SetControlVariableSelected(entry, false);
    }
    for (int r = 1; r < rowCount(); ++r)
        SetCellText(r, column, QString());
}

void TMappingGrid::RandomizeColumn()
{
    const int column = currentColumn();
    if (!IsDataCell(currentRow(), column))
        return;
    // Rows lacking the variable keep their cells; each other row takes one draw, and a draw of
    // Count or more falls back to the first channel.
    for (int r = 1; r < rowCount(); ++r) {
        if (!RowHasVariable(r, column))
            continue;
        int pick = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(Algo->DataLock());
            pick = Algo->KVRandom(Channels.Count);
        }
        SetCellText(r, column, QLatin1String(Channels.Names[pick < Channels.Count ? pick : 0]));
    }
}

// Codes outside 1..Count and cells whose row lacks the variable are ignored.
void TMappingGrid::SetChannel(int code)
{
    const int row = currentRow();
    const int column = currentColumn();
    if (!IsDataCell(row, column) || code < 1 || code > Channels.Count || !RowHasVariable(row, column))
        return;
    SetCellText(row, column, QLatin1String(Channels.Names[code - 1]));
}

// The base handler is not called: presses outside data cells do nothing, and headings never become
// current. Any button makes the cell current, so a right click sets the cell the menu will act on;
// only left and middle cycle it.
void TMappingGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !IsDataCell(index.row(), index.column()))
        return;
    setCurrentCell(index.row(), index.column());
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        CycleCell(index.row(), index.column());
}

void TMappingGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // popup does not block; the commands read currentRow and currentColumn when triggered.
    GridMenu->popup(event->globalPos());
}

void TMappingGrid::focusInEvent(QFocusEvent* event)
{
    QTableWidget::focusInEvent(event);
    // Coming back from the grid's own menu keeps the cell it acts on.
    if (event->reason() != Qt::PopupFocusReason && IsDataCell(1, 1))
        setCurrentCell(1, 1);
}

// The selection stays while the grid's own menu has the focus, so the highlighted cell remains the
// one its commands act on.
void TMappingGrid::focusOutEvent(QFocusEvent* event)
{
    QTableWidget::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason)
        clearSelection();
}
