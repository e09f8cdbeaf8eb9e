// The contour editor: see algoprmsform.h.
#include "algoprmsform.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "algoparms.h"
#include "bytestream.h"
#include "toolpictures.h"
#include "kvalgoform.h"
#include "kvcursors.h"
#include "kvpatternstore.h"
#include "kvsectionparms.h"

namespace kvcontours {

const char* const kAboutText = "Contours v5.0";

namespace {

constexpr int kPencilCursor = 1;
constexpr int kEraserCursor = 3;
// The three mode values are also the indices of the first three tool buttons, which the
// constructor makes the checkable mode group.
constexpr int kModePrimary = 1;
constexpr int kModeSecondary = 2;
constexpr int kModeErase = 3;
constexpr int32_t kGridColor = 0xE1E1E1;
constexpr int32_t kMiddleLine = 0x808080;
constexpr int32_t kOctaveLine = 0xC0C0C0;
constexpr int32_t kPrimaryDot = 0x0000FF;
constexpr int32_t kSecondaryDot = 0x00FFFF;
constexpr int32_t kBelowFill = 0x80FFFF;  // between a primary row and a lower secondary one
constexpr int32_t kAboveFill = 0x8080FF;  // between a primary row and a higher secondary one
// A pattern record holds at most this many cells; a larger count is damage.
constexpr int32_t kMostRecordCells = 4096;

// The record the pattern store keeps: int32 K, then K cells as int16.
QByteArray contourRecord(const std::vector<int16_t>& cells)
{
    // Three cells, for example, make a 10-byte record: a 4-byte count and 3 times 2 bytes.
    KVByteWriter w;
    w.WriteI32(int32_t(cells.size()));
    for (int16_t cell : cells)
        w.WriteI16(cell);
    return w.Data();
}

// The cells of a record; a cell the record is too short for is a blank one.
// False, reading nothing, for a record without a count or with a count
// outside 0..kMostRecordCells.
bool readContourRecord(const QByteArray& record, std::vector<int16_t>& cells)
{
    KVByteReader r(record.constData(), int(record.size()));
    if (r.Remaining() < 4)
        return false;
    const int32_t count = r.ReadI32();
    if (count < 0 || count > kMostRecordCells)
        return false;
    // The caller's cells are cleared only after the count has passed its checks, so a false return
    // leaves them as they were.
    cells.clear();
    for (int32_t i = 0; i < count; ++i)
        cells.push_back(r.Remaining() >= 2 ? r.ReadI16() : kBlankCell);
    return true;
}

}  // namespace

TContourGrid::TContourGrid(TAlgoParmsForm* form, QWidget* parent) : QWidget(parent), Form(form)
{
    setObjectName(QStringLiteral("Grid"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, kvWindowsColor(kGridColor));
    setPalette(p);
    setCursor(kvScreenCursor(kPencilCursor));
    setToolTip(QStringLiteral("Arpeggiation Pattern Grid"));
}

void TContourGrid::SetSize(int rows, int columns)
{
    // A negative size counts as 0.
    Rows = std::max(rows, 0);
    Columns = std::max(columns, 0);
    FitCells();
}

void TContourGrid::FitCells()
{
    // Integer division: 400 pixels over 64 columns gives 6-pixel cells and an unused 16-pixel
    // strip at the right. The floor of 1 keeps CellAt's division defined when there are no columns
    // or the widget is narrower than the grid.
    ColumnW = Columns > 0 ? std::max(width() / Columns, 1) : 1;
    RowH = Rows > 0 ? std::max(height() / Rows, 1) : 1;
    update();
}

QRect TContourGrid::CellRect(int column, int row) const
{
    return QRect(column * ColumnW, row * RowH, ColumnW, RowH);
}

bool TContourGrid::CellAt(const QPoint& point, int& column, int& row) const
{
    // Integer division truncates toward zero, so without this check x = -3 would land in column 0.
    if (point.x() < 0 || point.y() < 0)
        return false;
    column = point.x() / ColumnW;
    row = point.y() / RowH;
    // A point in the unused strip right of or below the last cell lies outside the grid.
    return column < Columns && row < Rows;
}

void TContourGrid::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Only cells that meet the region to repaint are drawn, and the form draws each one.
    for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Columns; ++column) {
            const QRect cell = CellRect(column, row);
            if (cell.intersects(dirty))
                Form->GridDrawCell(painter, column, row, cell);
        }
}

void TContourGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Cell sizes follow the widget's new size.
    FitCells();
}

// Presses, moves and releases all go to the form, which keeps the stroke's state.
void TContourGrid::mousePressEvent(QMouseEvent* event) { Form->GridMouseDown(event->pos(), event->button()); }
void TContourGrid::mouseMoveEvent(QMouseEvent* event) { Form->GridMouseMove(event->pos()); }
void TContourGrid::mouseReleaseEvent(QMouseEvent*) { Form->GridMouseUp(); }

TAlgoParmsForm::TAlgoParmsForm(TAlgoParms* parms, TRhythm* event)
    : QDialog(nullptr), Parms(parms), Event(event)
{
    setWindowTitle(QStringLiteral("Melody Contours"));
    setMinimumSize(290, 320);
    auto* layout = new QVBoxLayout(this);

    auto* menus = new QMenuBar(this);
    QMenu* patterns = menus->addMenu(QStringLiteral("Patterns"));
    QAction* clear = patterns->addAction(QStringLiteral("&Clear"));
    clear->setObjectName(QStringLiteral("New1"));
    patterns->addSeparator();
    QAction* load = patterns->addAction(QStringLiteral("&Load..."));
    load->setObjectName(QStringLiteral("Load1"));
    QAction* save = patterns->addAction(QStringLiteral("&Save..."));
    save->setObjectName(QStringLiteral("Save1"));
    QMenu* options = menus->addMenu(QStringLiteral("Options"));
    QMenu* resolution = options->addMenu(QStringLiteral("Grid Resolution"));
    // The mark stays on "Medium": only that item carries one.
    auto* resolutions = new QActionGroup(this);
    QAction* high = resolution->addAction(QStringLiteral("High"));
    high->setObjectName(QStringLiteral("High1"));
    QAction* medium = resolution->addAction(QStringLiteral("Medium"));
    medium->setObjectName(QStringLiteral("Medium1"));
    medium->setCheckable(true);
    medium->setChecked(true);
    QAction* low = resolution->addAction(QStringLiteral("Low"));
    low->setObjectName(QStringLiteral("Low1"));
    for (QAction* item : {high, medium, low})
        resolutions->addAction(item);
    kvplugin::AddHelpAndAbout(menus, Parms, QLatin1String(kAboutText));
    layout->setMenuBar(menus);

    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    tools->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tools->setIconSize(QSize(20, 20));
    auto* modes = new QButtonGroup(this);
    struct TTool {
        const char* caption;
        const char* hint;
        std::function<void()> click;
        TToolPicture picture;
    };
    // The first three entries set the drawing mode. The rest change the cells through ChangeCells.
    const TTool toolTable[] = {
        {"Melody", "Draw primary major melody contour", [this] { SetMode(kModePrimary, kPencilCursor); }, TToolPicture::DrawPrimary},
        {"Bar", "Draw secondary contour", [this] { SetMode(kModeSecondary, kPencilCursor); }, TToolPicture::DrawSecondary},
        {"Erase", "Erase secondary contour", [this] { SetMode(kModeErase, kEraserCursor); }, TToolPicture::EraseSecondary},
        {"Reverse", "Reverse contour",
         [this] { ChangeCells([](std::vector<int16_t>& cells) { std::reverse(cells.begin(), cells.end()); }); },
         TToolPicture::Reverse},
        {"Swap", "Swap primary and secondary contours",
         [this] {
             // Only cells with a secondary row swap; a cell without one keeps its primary row.
             ChangeCells([](std::vector<int16_t>& cells) {
                 for (int16_t& c : cells)
                     if (SecondaryOf(c) > 0)
                         c = CellOf(SecondaryOf(c), PrimaryOf(c));
             });
         },
         TToolPicture::Swap},
        {"Invert M", "Invert primary contour",
         [this] {
             // Each primary row r becomes 48 - r: row 10 becomes 38, and the middle row 24, and so
             // every blank cell, stays where it is.
             ChangeCells([](std::vector<int16_t>& cells) {
                 for (int16_t& c : cells)
                     c = CellOf(kRowCount - 1 - PrimaryOf(c), SecondaryOf(c));
             });
         },
         TToolPicture::InvertPrimary},
        {"InvertB", "Invert secondary contour",
         [this] {
             // Cells without a secondary row are skipped; a secondary on row 40 moves to row 8.
             ChangeCells([](std::vector<int16_t>& cells) {
                 for (int16_t& c : cells)
                     if (SecondaryOf(c) > 0)
                         c = CellOf(PrimaryOf(c), kRowCount - 1 - SecondaryOf(c));
             });
         },
         TToolPicture::InvertSecondary},
    };
    // Numbering starts at 1, so the buttons are ToolButton1 to ToolButton7, and button 1, the
    // primary pencil, starts checked.
    int index = 0;
    for (const TTool& t : toolTable) {
        ++index;
        auto* button = new QToolButton(tools);
        button->setObjectName(QStringLiteral("ToolButton%1").arg(index));
        button->setText(QLatin1String(t.caption));
        button->setToolTip(QLatin1String(t.hint));
        button->setIcon(kvToolIcon(t.picture, 20));
        button->setIconSize(QSize(20, 20));
        button->setFixedSize(39, 30);
        if (index <= kModeErase) {
            button->setCheckable(true);
            button->setChecked(index == kModePrimary);
            modes->addButton(button);
        }
        connect(button, &QToolButton::clicked, this, t.click);
        tools->addWidget(button);
    }
    layout->addWidget(tools);

    auto* nameRow = new QHBoxLayout;
    EventName = new QLineEdit(this);
    EventName->setObjectName(QStringLiteral("EventName"));
    // The box names a pattern record of the database, which keeps every
    // character: no note on what a project file cannot store.
    QPalette info = EventName->palette();
    info.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));  // the tooltip yellow
    EventName->setPalette(info);
    nameRow->addWidget(EventName, 1);
    EventColor = new kvplugin::TColorPanel(this);
    EventColor->setObjectName(QStringLiteral("EventColor"));
    // A start colour only: FormShow replaces it with the event's colour when the form is shown.
    EventColor->SetColor(0xFFA2A2);
    connect(EventColor, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t color) {
        // A chosen colour reaches the event at once, under the object's data lock.
        std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
        Event->Color = color;
    });
    nameRow->addWidget(EventColor);
    layout->addLayout(nameRow);

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel4"));
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    GridView = new TContourGrid(this, panel);
    panelLayout->addWidget(GridView);
    layout->addWidget(panel, 1);

    QPushButton* ok = kvplugin::AddOkButton(this, nullptr);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    layout->addWidget(ok, 0, Qt::AlignRight);

    connect(clear, &QAction::triggered, this, [this] {
        ChangeCells([](std::vector<int16_t>& cells) { std::fill(cells.begin(), cells.end(), kBlankCell); });
    });
    connect(save, &QAction::triggered, this, [this] { Save(); });
    connect(load, &QAction::triggered, this, [this] { Load(); });
    // High grows the cells to 128 but keeps any beyond that. Medium and Low set the count to 64 or
    // 32 and drop the cells past it.
    connect(high, &QAction::triggered, this, [this] { SetResolution(128, false); });
    connect(medium, &QAction::triggered, this, [this] { SetResolution(64, true); });
    connect(low, &QAction::triggered, this, [this] { SetResolution(32, true); });
    resize(420, 360);
}

void TAlgoParmsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Every show reloads the controls from the event.
    FormShow();
}

void TAlgoParmsForm::FormShow()
{
    int columns = 0;
    {
        // The event is read under the lock, and the grid is sized after the lock is released.
        std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
        EventColor->SetColor(Event->Color);
        EventName->setText(Event->Name);
        columns = int(Event->Cells.size());
    }
    // The grid gets all 49 rows and as many columns as the event has cells.
    GridView->SetSize(kRowCount, columns);
}

void TAlgoParmsForm::SetMode(int mode, int cursor)
{
    Mode = mode;
    // The cursor shows the mode: a pencil for both drawing modes, an eraser for erasing.
    GridView->setCursor(kvScreenCursor(cursor));
}

void TAlgoParmsForm::ChangeCells(const std::function<void(std::vector<int16_t>&)>& change)
{
    {
        // Every change to the cells goes through here under the lock, and the grid repaints after
        // the lock is released.
        std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
        change(Event->Cells);
    }
    GridView->update();
}

void TAlgoParmsForm::SetResolution(int columns, bool shrink)
{
    ChangeCells([columns, shrink](std::vector<int16_t>& cells) {
        // With 64 cells, High makes 128, the new ones blank; Medium then cuts back to 64 and loses
        // cells 64 to 127. High on 200 cells changes nothing, and the grid shows the first 128.
        if (cells.size() < size_t(columns) || shrink)
            cells.resize(size_t(columns), kBlankCell);
    });
    GridView->SetSize(kRowCount, columns);
}

void TAlgoParmsForm::GridDrawCell(QPainter& painter, int column, int row, const QRect& rect) const
{
    // Rows 0, 12, 24, 36 and 48 are shaded, an octave apart; row 24, the middle, gets its own
    // colour.
    if (row % 12 == 0)
        painter.fillRect(rect, kvWindowsColor(row == kRowCount / 2 ? kMiddleLine : kOctaveLine));
    int16_t cell = kBlankCell;
    {
        std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
        // A column past the cells gets only the row shading.
        if (column < 0 || size_t(column) >= Event->Cells.size())
            return;
        cell = Event->Cells[size_t(column)];
    }
    const int p = PrimaryOf(cell);
    const int s = SecondaryOf(cell);
    painter.save();
    painter.setPen(Qt::NoPen);
    // The primary row gets a dot and so does a secondary row. The rows between the two are filled,
    // in one colour when the secondary is below and another when it is above.
    if (row == p) {
        painter.setBrush(kvWindowsColor(kPrimaryDot));
        painter.drawEllipse(rect);
    }
    if (s > 0) {
        if (row == s) {
            painter.setBrush(kvWindowsColor(kSecondaryDot));
            painter.drawEllipse(rect);
        } else if (p < row && row < s) {
            painter.fillRect(rect, kvWindowsColor(kBelowFill));
        } else if (s < row && row < p) {
            painter.fillRect(rect, kvWindowsColor(kAboveFill));
        }
    }
    painter.restore();
}

void TAlgoParmsForm::GridMouseDown(const QPoint& point, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    // A press outside every cell starts no stroke, so it writes nothing.
    Drawing = GridView->CellAt(point, LastCol, LastRow);
}

void TAlgoParmsForm::GridMouseMove(const QPoint& point)
{
    int c1 = 0, r1 = 0;
    // A move without a stroke, or to a point outside the grid, changes nothing.
    if (!Drawing || !GridView->CellAt(point, c1, r1))
        return;
    // The stroke is drawn as a straight line from the last cell to this one. From column 10, row
    // 20 to column 14, row 28 the slope is 2, so columns 10 to 14 get rows 20, 22, 24, 26 and 28.
    const double slope = c1 == LastCol ? 0.0 : double(r1 - LastRow) / double(c1 - LastCol);
    // Copied out so the change works on fixed values while it runs under the lock.
    const int fromCol = LastCol, fromRow = LastRow, mode = Mode;
    ChangeCells([=](std::vector<int16_t>& cells) {
        for (int c = fromCol; c <= c1 && size_t(c) < cells.size(); ++c) {
            // Rows in between are truncated toward zero: a slope of 0.5 from row 20 gives 20, 20,
            // 21, 21, 22.
            const int r = int(fromRow + (c - fromCol) * slope);
            int p = PrimaryOf(cells[size_t(c)]);
            int s = SecondaryOf(cells[size_t(c)]);
            // The primary pencil sets the primary row and the secondary pencil the secondary row.
            // The eraser sets the secondary row to 0 and leaves the primary.
            if (mode == kModePrimary)
                p = r;
            else if (mode == kModeSecondary)
                s = r;
            else
                s = 0;
            cells[size_t(c)] = CellOf(p, s);
        }
    });
    // The next move continues the line from this cell.
    LastCol = c1;
    LastRow = r1;
}

// A release ends the stroke, and the next press starts a new one.
void TAlgoParmsForm::GridMouseUp() { Drawing = false; }

void TAlgoParmsForm::Save()
{
    QByteArray record;
    {
        std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
        // The record is built from the cells under the lock and stored after the lock is released,
        // keyed by the name in the box.
        record = contourRecord(Event->Cells);
    }
    kvStorePatternRecord(*Parms, EventName->text(), record);
}

void TAlgoParmsForm::Load()
{
    const QByteArray record = kvLoadPatternRecord(*Parms, EventName->text());
    std::vector<int16_t> cells;
    // An empty record, or one that readContourRecord refuses, leaves the cells as they were.
    if (!record.isEmpty() && readContourRecord(record, cells)) {
        std::lock_guard<std::recursive_mutex> guard(Parms->DataLock());
        Event->Cells = std::move(cells);
    }
    // Sizes the grid to the loaded cell count, and also sets the name box and the colour again
    // from the event.
    FormShow();
}

}  // namespace kvcontours
