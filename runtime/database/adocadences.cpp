/*
 * Builds the cadence repository window: a grid whose chord columns hold one 32-bit pitch mask
 * each, a bar marking the current chord, a duration slider and the shared record list. The form's
 * Masks and Durations hold the cadence; FillGrid copies Masks into the grid's Cells, and
 * RebuildMasks copies the cells back before a cadence is stored or handed out. Toggling a cell
 * flips a bit in Cells only, so Masks lags behind the grid until RebuildMasks runs. Selecting a
 * column, in the grid or the bar, makes it the current chord, whose duration the slider shows and
 * edits.
 */
#include "adocadences.h"

#include <QContextMenuEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

#include "kvmessages.h"

namespace {

// The texts the user sees, in one place.
const char* const CadenceMenuText = "Cadence";
const char* const NewText = "New";
const char* const AddChordText = "Add Chord...";
const char* const RemoveChordText = "Remove Chord...";
const char* const DurationBoxText = "Relative Chord Duration";
const char* const TopBoxHint = "Chord Duration";
const char* const NewCadenceName = "New Cadence";

const TRepositoryKind CadenceKind = {"Cadences and Endings", dfCmpData, "tblCadences", "CadenceData", "cadence",
                                     {QStringLiteral("Name")}, {}, 560, 500, false, "Refresh cadence list"};

// Row 0 is the top and the highest pitch: with 32 rows, row 0 is pitch 31 and row 31 is pitch 0.
int pitchOfRow(int row) { return TCadenceGrid::Rows - 1 - row; }

// Judged by the row's pitch, not the row number.
bool isBlackKey(int row) { return IsBlackKey(pitchOfRow(row)); }

}  // namespace

TCadenceGrid::TCadenceGrid(QWidget* parent) : QWidget(parent)
{
    // Strong focus lets the arrow keys move the selection after a click or a tab.
    setFocusPolicy(Qt::StrongFocus);
    // A 9-pixel font for the grid; the octave labels switch to a bold 13-pixel one and back.
    QFont small = font();
    small.setPixelSize(9);
    setFont(small);
    // Cells starts empty, so this first size holds the strip and the label column only.
    UpdateSize();
}

bool TCadenceGrid::IsOn(int column, int row) const
{
    // Column 0 is the label column and holds no chord, so it and any cell outside the grid read as
    // off; column c reads Cells[c - 1].
    if (column < 1 || column > int(Cells.size()) || row < 0 || row >= Rows)
        return false;
    // Row 0 is pitch 31, so it tests the top bit of the column's word.
    return (Cells[size_t(column - 1)] >> pitchOfRow(row)) & 1;
}

QRect TCadenceGrid::CellRect(int column, int row) const
{
    // Column 0 starts right after the strip; column c >= 1 after the strip, the label column and c
    // - 1 chord columns: column 2 starts at 32 + 48 + 48 = 128.
    const int left = column == 0 ? StripWidth : StripWidth + LabelColumnWidth + (column - 1) * ColumnWidth;
    return QRect(left, row * RowHeight, column == 0 ? LabelColumnWidth : ColumnWidth, RowHeight);
}

int TCadenceGrid::ColumnAt(int x) const
{
    // A linear search over each column's span on row 0; an x in the strip or right of the last
    // column gives -1.
    for (int c = 0; c < ColumnCount(); ++c) {
        const QRect cell = CellRect(c, 0);
        if (x >= cell.left() && x <= cell.right())
            return c;
    }
    return -1;
}

void TCadenceGrid::UpdateSize()
{
    // The width reaches two pixels past the last column's right edge; the height is 32 rows of 10
    // plus one, 321. A fixed size makes the scroll area scroll the grid rather than squeeze it.
    setFixedSize(CellRect(ColumnCount() - 1, 0).right() + 2, Rows * RowHeight + 1);
    update();
}

void TCadenceGrid::ClearSelection()
{
    SelectedColumn = -1;
    SelectedRow = -1;
    update();
}

void TCadenceGrid::select(int column, int row)
{
    SelectedColumn = column;
    SelectedRow = row;
    update();
    // Column 0 can be selected without making any chord current; OnSelect gets the 1-based column.
    if (OnSelect && column >= 1)
        OnSelect(column);
}

void TCadenceGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The strip takes the window colour; each C row's label is drawn on it in that row's pass.
    p.fillRect(QRect(0, 0, StripWidth, height()), palette().window());
    const QColor tip = palette().toolTipBase().color();
    QFont bold = font();
    bold.setBold(true);
    bold.setPixelSize(13);
    for (int r = 0; r < Rows; ++r) {
        for (int c = 0; c < ColumnCount(); ++c) {
            const QRect cell = CellRect(c, r);
            // Later assignments override earlier ones: black keys over the base colour, each C's
            // label cell its own colour, an on cell its own, and a selected off cell darkened.
            QColor fill = c == 0 ? QColor(Qt::white) : tip;
            if (isBlackKey(r))
                fill = ColourFromBGR(0x000000);
            if (c == 0 && pitchOfRow(r) % 12 == 0)
                fill = ColourFromBGR(0xFF8000);
            if (c >= 1 && IsOn(c, r))
                fill = isBlackKey(r) ? ColourFromBGR(0x0000FF) : ColourFromBGR(0x7070FF);
            if (c == SelectedColumn && r == SelectedRow && !IsOn(c, r))
                fill = fill.darker(115);
            p.fillRect(cell, fill);
            p.setPen(palette().mid().color());
            p.drawRect(cell.adjusted(0, 0, -1, -1));
        }
        // The label is placed around the row's top edge, inside the strip, and counts octaves from
        // 1: pitch 0 reads "C 1", pitch 12 "C 2".
        if (pitchOfRow(r) % 12 == 0) {
            p.setFont(bold);
            p.setPen(palette().windowText().color());
            p.drawText(QRect(6, CellRect(0, r).top() - 2 - 6, StripWidth - 6, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("C %1").arg(pitchOfRow(r) / 12 + 1));
            // Restores the widget's font before the next row.
            p.setFont(font());
        }
    }
}

void TCadenceGrid::mousePressEvent(QMouseEvent* event)
{
    // Clicks outside every column or below the last row are ignored; the row follows from y alone,
    // as rows start at the top.
    const QPoint at = event->position().toPoint();
    const int column = ColumnAt(at.x());
    const int row = at.y() / RowHeight;
    if (column < 0 || row < 0 || row >= Rows)
        return;
    // A left click on a chord column toggles its cell and then selects it; the label column is
    // only selected. Other buttons do nothing here, the right one reaching the popup through
    // contextMenuEvent.
    if (event->button() == Qt::LeftButton && column >= 1 && OnToggle)
        OnToggle(column, row);
    if (event->button() == Qt::LeftButton)
        select(column, row);
}

void TCadenceGrid::keyPressEvent(QKeyEvent* event)
{
    // With nothing selected, keys start from the first chord column and the bottom row, pitch 0.
    int column = SelectedColumn < 0 ? 1 : SelectedColumn;
    int row = SelectedRow < 0 ? Rows - 1 : SelectedRow;
    switch (event->key()) {
    case Qt::Key_Left:
        // Left stops at column 1, so keys never reach the label column.
        column = std::max(1, column - 1);
        break;
    case Qt::Key_Right:
        // Right stops at the last chord column; with no chords that is 0, and column 0 is then not
        // selected.
        column = std::min(ColumnCount() - 1, column + 1);
        break;
    case Qt::Key_Up:
        row = std::max(0, row - 1);
        break;
    case Qt::Key_Down:
        row = std::min(Rows - 1, row + 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    if (column >= 1)
        select(column, row);
}

void TCadenceGrid::focusOutEvent(QFocusEvent* event)
{
    // Losing focus drops the selection and its darkened cell; the current chord and the bar's mark
    // stay.
    ClearSelection();
    QWidget::focusOutEvent(event);
}

void TCadenceGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // The popup opens anywhere on the grid; its actions work on the last chord column, not the
    // clicked one.
    if (PopupMenu)
        PopupMenu->popup(event->globalPos());
}

TCadenceTopBox::TCadenceTopBox(TCadenceGrid* grid, QWidget* parent) : QWidget(parent), Grid(grid)
{
    setFixedHeight(Height);
    setToolTip(QString::fromLatin1(TopBoxHint));
}

void TCadenceTopBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(Qt::lightGray));
    // Nothing is marked when the current column is the label column or past the last chord, as
    // after RemoveChord.
    if (CurrentColumn < 1 || CurrentColumn >= Grid->ColumnCount())
        return;
    // The grid's cells are measured from its own left edge, past the strip.
    const QRect cell = Grid->CellRect(CurrentColumn, 0).translated(-TCadenceGrid::StripWidth, 0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(ColourFromBGR(0x80FFFF));
    // For column 1 the shifted cell spans x 48 to 95, so the ellipse spans 90 to 117 and the bar's
    // full 12 pixels of height.
    p.drawEllipse(QRect(QPoint(cell.left() + 42, 0), QPoint(cell.right() + 22, 11)));
}

void TCadenceTopBox::mousePressEvent(QMouseEvent* event)
{
    // The bar takes the grid's column spans; -1, from an x left of the label column or past the
    // last column, becomes the last column, and the label column becomes column 1, even with no
    // chords.
    int column = Grid->ColumnAt(int(event->position().x()));
    if (column < 0)
        column = Grid->ColumnCount() - 1;
    if (column == 0)
        column = 1;
    if (OnPick && column >= 1)
        OnPick(column);
}

TADOCadencesForm::TADOCadencesForm(QWidget* owner) : TRepositoryForm(CadenceKind, owner)
{
    auto* menuBar = new QMenuBar(this);
    FMenu = menuBar->addMenu(QString::fromLatin1(CadenceMenuText));
    FMenu->addAction(QString::fromLatin1(NewText), this, [this] { NewCadence(); });
    FMenu->addSeparator();
    FMenu->addAction(QString::fromLatin1(AddChordText), this, [this] { AddChord(); });
    FMenu->addAction(QString::fromLatin1(RemoveChordText), this, [this] { RemoveChord(); });
    // The grid's right-click menu repeats the chord actions, without New.
    FPopup = new QMenu(this);
    FPopup->addAction(QString::fromLatin1(AddChordText), this, [this] { AddChord(); });
    FPopup->addAction(QString::fromLatin1(RemoveChordText), this, [this] { RemoveChord(); });

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    // The bar and the grid share one sheet inside the scroll area, so they scroll together and the
    // ellipse stays over its column.
    auto* sheet = new QWidget(left);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->setSpacing(0);
    FGrid = new TCadenceGrid(sheet);
    FGrid->setObjectName(QStringLiteral("Grid"));
    FGrid->PopupMenu = FPopup;
    FTopBox = new TCadenceTopBox(FGrid, sheet);
    FTopBox->setObjectName(QStringLiteral("TopBox"));
    sheetLayout->addWidget(FTopBox);
    // Aligned top-left so the fixed-size grid keeps its size; the stretch below takes the spare
    // height.
    sheetLayout->addWidget(FGrid, 0, Qt::AlignLeft | Qt::AlignTop);
    sheetLayout->addStretch(1);
    Area = new QScrollArea(left);
    Area->setWidget(sheet);
    // Resizable lets the sheet fill the area's width while the grid keeps its fixed size.
    Area->setWidgetResizable(true);
    Area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Area->setMinimumHeight(120);
    leftLayout->addWidget(Area, 1);

    auto* box = new QGroupBox(QString::fromLatin1(DurationBoxText), left);
    auto* boxLayout = new QHBoxLayout(box);
    FDurBar = new QSlider(Qt::Horizontal, box);
    // Durations run from 1 to 8 in whole steps.
    FDurBar->setRange(1, 8);
    FDurBar->setPageStep(1);
    FDurBar->setTickInterval(1);
    FDurBar->setTickPosition(QSlider::TicksBelow);
    FDurBar->setObjectName(QStringLiteral("DurBar"));
    FDurLabel = new QLabel(QStringLiteral("1"), box);
    boxLayout->addWidget(FDurBar, 1);
    boxLayout->addWidget(FDurLabel);
    leftLayout->addWidget(box);
    connect(FDurBar, &QSlider::valueChanged, this, [this](int position) { durationChanged(position); });

    // Flips the bit of the row's pitch in the column's word; column 1 is Cells[0]. Masks is not
    // touched, so stores and pickers call RebuildMasks first.
    FGrid->OnToggle = [this](int column, int row) {
        uint32_t& cells = FGrid->Cells[size_t(column - 1)];
        cells ^= uint32_t(1) << pitchOfRow(row);
        FGrid->update();
    };
    // Grid and bar columns are 1-based, chords 0-based.
    FGrid->OnSelect = [this](int column) { SetCurrentChord(column - 1); };
    FTopBox->OnPick = [this](int column) { SetCurrentChord(column - 1); };

    ListPanel()->setFixedWidth(180);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(ListPanel());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    SetBody(splitter);
    // The menu bar goes to the top of the form's layout through setMenuBar, not into the body.
    layout()->setMenuBar(menuBar);
}

void TADOCadencesForm::Prepare()
{
    FGrid->ClearSelection();
    CurrentChord = 0;
    OpenTable();
}

int TADOCadencesForm::Execute()
{
    Prepare();
    kvExecModal(this);
    // The window's result is not passed on; Execute returns 0.
    return 0;
}

int TADOCadencesForm::Pick(int** result)
{
    Prepare();
    kvExecModal(this);
    // The grid's columns, toggles included, become Masks before they are handed out.
    RebuildMasks();
    if (result) {
        *result = nullptr;
        if (!Masks.empty()) {
            *result = new int[Masks.size()];
            std::copy(Masks.begin(), Masks.end(), *result);
        }
    }
    return int(Masks.size());
}

int TADOCadencesForm::PickEntry(TCadence* entry)
{
    Prepare();
    kvExecModal(this);
    RebuildMasks();
    // A null entry still shows the window and reports 1.
    if (!entry)
        return 1;
    // Durations is freed only when Masks is set, as both are set together below.
    if (entry->Masks) {
        delete[] entry->Masks;
        delete[] entry->Durations;
    }
    entry->Masks = nullptr;
    entry->Durations = nullptr;
    entry->Count = int32_t(Masks.size());
    if (!Masks.empty()) {
        entry->Masks = new int32_t[Masks.size()];
        entry->Durations = new uint8_t[Masks.size()];
        for (size_t i = 0; i < Masks.size(); ++i) {
            entry->Masks[i] = Masks[i];
            // A chord past the end of Durations, as after a grid longer than its duration list,
            // gets 1; values are cut to a byte.
            entry->Durations[i] = uint8_t(i < Durations.size() ? Durations[i] : 1);
        }
    }
    // Name and id are those of the record last loaded, whatever the grid now shows.
    entry->Name = CadenceName;
    entry->ID = CadenceID;
    return 1;
}

void TADOCadencesForm::NewCadence()
{
    // A blank cadence has two empty chords of duration 1, then copied into the grid.
    Masks = {0, 0};
    Durations = {1, 1};
    CurrentChord = 0;
    FillGrid();
    // Runs durationChanged for chord 0 only if the slider was not already at 1.
    FDurBar->setValue(1);
    FTopBox->update();
}

void TADOCadencesForm::AddChord()
{
    // Adds an empty chord at the end of the grid's Cells; Durations grows at once with 1, Masks
    // only at the next RebuildMasks.
    FGrid->Cells.push_back(0);
    FGrid->UpdateSize();
    Durations.push_back(1);
    FTopBox->update();
}

void TADOCadencesForm::RemoveChord()
{
    // At least one chord is kept.
    if (FGrid->Cells.size() < 2)
        return;
    FGrid->Cells.pop_back();
    FGrid->UpdateSize();
    // Checked as Durations can be shorter than Cells.
    if (!Durations.empty())
        Durations.pop_back();
    FTopBox->update();
}

void TADOCadencesForm::RebuildMasks()
{
    // int32 masks from uint32 cells: bit 31, pitch 31, becomes the sign bit.
    Masks.assign(FGrid->Cells.begin(), FGrid->Cells.end());
}

void TADOCadencesForm::FillGrid()
{
    FGrid->Cells.assign(Masks.begin(), Masks.end());
    FGrid->UpdateSize();
}

QByteArray TADOCadencesForm::CadenceData()
{
    RebuildMasks();
    TCadenceChords chords{Masks, Durations};
    // Pads missing durations with 1 and cuts extra ones, so the blob has exactly one per chord.
    chords.Durations.resize(Masks.size(), 1);
    return WriteCadenceBlob(chords);
}

void TADOCadencesForm::SetCurrentChord(int chord)
{
    CurrentChord = chord;
    // The bar's column is one past the chord.
    FTopBox->CurrentColumn = chord + 1;
    FTopBox->update();
    // The slider follows only a chord with a stored duration; its change reaches durationChanged,
    // which writes the same value back.
    if (chord >= 0 && size_t(chord) < Durations.size())
        FDurBar->setValue(Durations[size_t(chord)]);
}

void TADOCadencesForm::durationChanged(int position)
{
    FDurLabel->setText(QString::number(position));
    // The unsigned cast turns a negative CurrentChord into a huge value, so one test covers both
    // ends; a chord with no duration slot ignores the slider.
    if (unsigned(CurrentChord) < Durations.size())
        Durations[size_t(CurrentChord)] = position;
}

void TADOCadencesForm::CurrentRecordChanged(int id)
{
    if (id == 0) {
        // An empty table: a blank cadence to draw and store.
        NewCadence();
        return;
    }
    // Masks and Durations are emptied before the fetch; a damaged blob then fills the grid from
    // the empty lists.
    CurrentChord = 0;
    FTopBox->CurrentColumn = 1;
    Masks.clear();
    Durations.clear();
    QByteArray blob;
    const TFetch fetch = FetchBlob(id, LargestCadenceBlob, blob);
    if (fetch == TFetch::Failed)
        return;
    TCadenceChords chords;
    // A fetch that neither failed nor fetched in full counts as a damaged blob.
    const TBlobRead read = fetch == TFetch::Fetched ? ReadCadenceBlob(blob, chords) : TBlobRead::Damaged;
    if (read == TBlobRead::Read) {
        Masks = chords.Masks;
        Durations = chords.Durations;
    } else if (read == TBlobRead::Damaged) {
        ReportDamaged(id, QStringLiteral("it shows no chords until Insert or Edit stores one"));
    }
    if (!Durations.empty()) {
        // Blocked so that showing chord 0's duration does not go through durationChanged; the
        // label is set by hand instead.
        const QSignalBlocker quiet(FDurBar);
        FDurBar->setValue(Durations[0]);
        FDurLabel->setText(QString::number(FDurBar->value()));
    }
    FillGrid();
    // The lowest pitches are brought into view.
    scrollToBottom();
    CadenceName = CurrentName();
    CadenceID = id;
    FTopBox->update();
}

void TADOCadencesForm::scrollToBottom()
{
    Area->verticalScrollBar()->setValue(Area->verticalScrollBar()->maximum());
}

void TADOCadencesForm::resizeEvent(QResizeEvent* event)
{
    TRepositoryForm::resizeEvent(event);
    // A resize moves the scroll bar's range, so the view is sent back to the bottom rows after
    // each one.
    scrollToBottom();
}

void TADOCadencesForm::InsertClicked()
{
    // A new record gets the default name and the cadence on screen; Refresh is then given its id.
    const int id = InsertRecord(QString::fromLatin1(NewCadenceName), std::nullopt, CadenceData());
    if (id != 0)
        Refresh(id);
}

void TADOCadencesForm::EditClicked()
{
    // Overwrites the current record's blob with the cadence on screen, leaving its name.
    if (WriteBlob(CurrentID(), CadenceData()))
        Refresh();
}
