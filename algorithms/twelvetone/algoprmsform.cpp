// The tone-row editor: see algoprmsform.h.
#include "algoprmsform.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "kvalgoform.h"
#include "sergrpparms.h"

namespace kvtwelvetone {

// Builds and drives the tone-row editor window. It holds a two-row grid, whose top row numbers the
// columns and whose bottom row names each element. A small up-down sits inside the focused
// element's cell, next to buttons that append or remove the last element and a Generate menu
// action. Every edit reads the row from the algorithm, changes a copy and writes it back with
// SetToneRow, and the grid is redrawn from the algorithm through Refresh. The grid reports a drag
// along its number row as ColumnMoved and its loss of focus as Exited; the form turns these into a
// swap of two elements and into hiding the up-down.
const char* const NoteNamesSharp[12] = {"C  ", "C# ", "D  ", "D# ", "E  ", "F  ",
                                        "F# ", "G  ", "G# ", "A  ", "A# ", "B  "};
// Flat spellings of the same twelve pitch classes; elementText uses only the sharp ones.
const char* const NoteNamesFlat[12] = {"C  ", "Db ", "D  ", "Eb ", "E  ", "F  ",
                                       "Gb ", "G  ", "Ab ", "A  ", "Bb ", "B  "};
const char* const kAboutText = "Korvane 12-Tone Composer v5.0";

namespace {

constexpr int kColumnWidth = 40;
constexpr int kRowHeight = 20;
// Both the kRowHeight and kUpDownWidth values are reused when GridCurrentChanged sizes the up-down
// to the focused cell.
constexpr int kUpDownWidth = 16;  // as narrow as the arrows

// An element a foreign block put outside 0..11 has no name: its number shows.
QString elementText(int element)
{
    // Example: 5 gives the padded name for F, while 14 gives the text 14.
    if (element >= 0 && element < 12)
        return QString::fromLatin1(NoteNamesSharp[element]);
    return QString::number(element);
}

}  // namespace

TToneRowGrid::TToneRowGrid(QWidget* parent) : QTableWidget(parent)
{
    setObjectName(QStringLiteral("Grid"));
    // Row 0 holds the fixed column numbers and row 1 the elements.
    setRowCount(2);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(kColumnWidth);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Cells are never edited in place; elements change only through the up-down, the buttons and
    // Generate.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    QFont small = font();
    small.setPointSize(7);
    setFont(small);
    // Tab leaves the grid for the next control, as the grid's exit.
    setTabKeyNavigation(false);
}

void TToneRowGrid::focusOutEvent(QFocusEvent* event)
{
    QTableWidget::focusOutEvent(event);
    // Another window or a menu taking the focus is no exit from the grid.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        emit Exited();
}

void TToneRowGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // A drag counts only when it is pressed on the number row; a press elsewhere stores -1, so its
    // release emits nothing.
    DragFrom = at.isValid() && at.row() == 0 ? at.column() : -1;
    QTableWidget::mousePressEvent(event);
}

void TToneRowGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // DragFrom is reset on every release, so a release never reuses an older press.
    const int from = std::exchange(DragFrom, -1);
    QTableWidget::mouseReleaseEvent(event);
    // The target is the column under the release point in either row; a release past the last
    // column gives -1 and no move.
    const int to = columnAt(event->position().toPoint().x());
    if (from >= 0 && to >= 0 && to != from)
        emit ColumnMoved(from, to);
}

TAlgoParmsForm::TAlgoParmsForm(TSerGrpParms& algo, QWidget* parent)
    : QMainWindow(parent, Qt::Window), Algo(algo)
{
    setObjectName(QStringLiteral("TAlgoParmsForm"));
    setWindowTitle(QStringLiteral("Korvane 12-Tone Composer"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* groupBox1 = new QGroupBox(QStringLiteral("Tone Row"), central);
    groupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* rowLayout = new QVBoxLayout(groupBox1);
    Grid = new TToneRowGrid(groupBox1);
    Grid->setFixedHeight(2 * kRowHeight + 2 * Grid->frameWidth() + 18);
    rowLayout->addWidget(Grid);
    layout->addWidget(groupBox1);

    // On the grid's viewport it scrolls with its cell and is cut at the grid's edge.
    UpDown = new QSpinBox(Grid->viewport());
    UpDown->setObjectName(QStringLiteral("UpDown"));
    UpDown->setRange(0, 11);
    UpDown->setWrapping(false);
    UpDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // Arrows only, inside the focused cell at its right edge: the note name
    // at the cell's left and the next cell stay in sight.
    UpDown->setFixedSize(kUpDownWidth, kRowHeight - 2);
    // Its arrows change the focused element without taking the focus from the grid.
    UpDown->setFocusPolicy(Qt::NoFocus);
    UpDown->hide();

    auto* groupBox2 = new QGroupBox(QStringLiteral("Tone Row Elements"), central);
    groupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto* buttons = new QHBoxLayout(groupBox2);
    AddBtn = new QPushButton(QStringLiteral("Add"), groupBox2);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    DelBtn = new QPushButton(QStringLiteral("Delete"), groupBox2);
    DelBtn->setObjectName(QStringLiteral("DelBtn"));
    buttons->addWidget(AddBtn);
    buttons->addWidget(DelBtn);
    buttons->addStretch();
    auto* lower = new QHBoxLayout;
    lower->addWidget(groupBox2);
    BitBtn1 = kvplugin::AddOkButton(this, nullptr);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // As the default button, it is the one Enter presses.
    BitBtn1->setDefault(true);
    lower->addWidget(BitBtn1, 0, Qt::AlignBottom);
    layout->addLayout(lower);
    setCentralWidget(central);

    QAction* generate = menuBar()->addAction(QStringLiteral("Generate"));
    generate->setObjectName(QStringLiteral("Generate1"));
    generate->setStatusTip(QStringLiteral("Generate new random tone row"));
    generate->setToolTip(generate->statusTip());
    kvplugin::AddHelpAndAbout(menuBar(), &Algo, QLatin1String(kAboutText));

    connect(generate, &QAction::triggered, this, &TAlgoParmsForm::Generate1Click);
    connect(AddBtn, &QPushButton::clicked, this, &TAlgoParmsForm::AddBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &TAlgoParmsForm::DelBtnClick);
    connect(Grid, &TToneRowGrid::ColumnMoved, this, &TAlgoParmsForm::GridColumnMoved);
    connect(Grid, &QTableWidget::currentCellChanged, this, &TAlgoParmsForm::GridCurrentChanged);
    // The up-down is hidden when the grid loses focus, unless the focus went to the up-down
    // itself.
    connect(Grid, &TToneRowGrid::Exited, this, [this] {
        if (QApplication::focusWidget() != UpDown)
            UpDown->hide();
    });
    // Each value change writes the focused element back at once.
    connect(UpDown, qOverload<int>(&QSpinBox::valueChanged), this, &TAlgoParmsForm::UpDownClick);
    resize(540, 200);
    // Filling the grid here means the window has content before its first show; showEvent
    // refreshes again to pick up changes made while it was hidden.
    Refresh();
}

void TAlgoParmsForm::showEvent(QShowEvent* event)
{
    Refresh();
    QMainWindow::showEvent(event);
}

void TAlgoParmsForm::Refresh()
{
    const std::vector<int> row = Algo.GetToneRow();
    // Signals are blocked so that filling the grid and resetting its current cell do not call
    // GridCurrentChanged.
    const QSignalBlocker block(Grid);
    Grid->setColumnCount(int(row.size()));
    for (int c = 0; c < int(row.size()); ++c) {
        auto* index = new QTableWidgetItem(QString::number(c));
        index->setFlags(Qt::ItemIsEnabled);
        index->setBackground(QColor(Qt::lightGray));  // the fixed row
        Grid->setItem(0, c, index);
        Grid->setItem(1, c, new QTableWidgetItem(elementText(row[size_t(c)])));
    }
    Grid->clearSelection();
    // With no current cell, the up-down stays hidden until the user picks an element.
    Grid->setCurrentCell(-1, -1);
    UpDown->hide();
}

// The focused element's cell gets the up-down inside its right edge, its top
// one pixel below the cell's.
void TAlgoParmsForm::GridCurrentChanged()
{
    const int column = Grid->currentColumn();
    const std::vector<int> row = Algo.GetToneRow();
    // Only a cell of the element row inside the row's length gets the up-down.
    if (Grid->currentRow() != 1 || column < 0 || column >= int(row.size())) {
        UpDown->hide();
        return;
    }
    const QRect cell = Grid->visualRect(Grid->model()->index(1, column));
    // The up-down is one pixel shorter than the cell, at least 1. Example: a 20-pixel cell
    // spanning x 80 to 119 gives a 16 by 19 up-down at x 104, one pixel below the cell's top.
    UpDown->setFixedSize(kUpDownWidth, std::max(cell.height() - 1, 1));
    const QPoint corner(cell.right() + 1 - UpDown->width(), cell.top() + 1);
    {
        // Setting the value with signals blocked keeps UpDownClick from writing the row back.
        const QSignalBlocker block(UpDown);
        UpDown->setValue(row[size_t(column)]);
    }
    UpDown->move(corner);
    UpDown->show();
    // Raised so that it draws above the grid's cells.
    UpDown->raise();
}

void TAlgoParmsForm::UpDownClick(int value)
{
    const int column = Grid->currentColumn();
    // The row is read again each time, so the change applies to the algorithm's current row.
    std::vector<int> row = Algo.GetToneRow();
    if (column < 0 || column >= int(row.size()))
        return;
    row[size_t(column)] = value;
    Algo.SetToneRow(row);
    // Only this cell is retitled; a full Refresh would reset the current cell and hide the up-down
    // under the user's clicks.
    Grid->item(1, column)->setText(elementText(value));
}

// The grid draws from the row: swapping the two elements is what the user
// sees as the two columns changing places.
void TAlgoParmsForm::GridColumnMoved(int from, int to)
{
    std::vector<int> row = Algo.GetToneRow();
    if (from < 0 || to < 0 || from >= int(row.size()) || to >= int(row.size()))
        return;
    std::swap(row[size_t(from)], row[size_t(to)]);
    Algo.SetToneRow(row);
    // Refresh clears the current cell, so the up-down hides after a move.
    Refresh();
}

void TAlgoParmsForm::AddBtnClick()
{
    std::vector<int> row = Algo.GetToneRow();
    // The new element is a random pitch class from 0 to 11, appended at the end.
    row.push_back(int(QRandomGenerator::global()->bounded(12)));
    Algo.SetToneRow(row);
    Refresh();
}

void TAlgoParmsForm::DelBtnClick()
{
    std::vector<int> row = Algo.GetToneRow();
    if (row.empty())
        return;
    // Delete always removes the last element, whatever cell has the focus.
    row.pop_back();
    Algo.SetToneRow(row);
    Refresh();
}

void TAlgoParmsForm::Generate1Click()
{
    // The algorithm makes the new row; the form only redraws it.
    Algo.GenerateToneRow();
    Refresh();
}

}  // namespace kvtwelvetone
