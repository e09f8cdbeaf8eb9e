/*
 * Edits a melodic group: a list of step words, each with a pitch level, shown on a grid where a
 * left-button drag draws one note. The grid only paints and selects. The form owns Steps and
 * StepLevels, lends them to the grid and turns each mouse release into DrawNote. The length bar
 * keeps Steps as long as the grid has step columns, and the range bar sets its rows. Storing
 * recomputes the words first, and loading rebuilds the levels from them.
 */
#include "adogroups.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSplitter>
#include <QVBoxLayout>

#include "groupstep.h"
#include "kvmessages.h"

namespace {

// The texts the user sees, in one place.
const char* const LengthBoxText = "Pattern Length";
const char* const RangeBoxText = "Pattern Pitch Range";
const char* const ResetText = "Button1";
const char* const ComputeText = "Button2";
const char* const NewGroupName = "Group";

const TRepositoryKind GroupKind = {"Korvane Melodic Groups and Motives",
                                   dfCmpData,
                                   "tblGroups",
                                   "GroupData",
                                   "group",
                                   {QStringLiteral("Name")},
                                   {},
                                   620,
                                   460,
                                   true};

const uint32_t GroundColour = 15002091;

// Both bars run from GroupMinSize to GroupMaxSize in steps of 2 and start at 4, which the labels'
// "4" and the first 5 x 5 grid repeat.
QSlider* makeBar(QWidget* parent)
{
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setRange(GroupMinSize, GroupMaxSize);
    bar->setPageStep(2);
    bar->setTickInterval(2);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setValue(4);
    return bar;
}

}  // namespace

TGroupGrid::TGroupGrid(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    SetSize(5, 5);
}

void TGroupGrid::SetSize(int columns, int rows)
{
    ColumnCount = columns;
    RowCount = rows;
    setFixedSize(columns * CellWidth + 1, rows * CellHeight + 1);
    update();
}

QRect TGroupGrid::CellRect(int column, int row) const
{
    return QRect(column * CellWidth, row * CellHeight, CellWidth, CellHeight);
}

QPoint TGroupGrid::cellAt(const QPoint& at) const
{
    // Integer division finds the cell, e.g. (65, 40) is column 2, row 2. The header row and
    // column, and points past the last cell, give (-1, -1), which the mouse handlers take as no
    // cell.
    const int column = at.x() / CellWidth;
    const int row = at.y() / CellHeight;
    if (at.x() < 0 || at.y() < 0 || column < 1 || row < 1 || column >= ColumnCount || row >= RowCount)
        return QPoint(-1, -1);
    return QPoint(column, row);
}

void TGroupGrid::ClearSelection()
{
    Anchor = Corner = QPoint(-1, -1);
    update();
}

// Anchor is where the drag began and Corner where it is now; top is the higher of their two rows,
// and paintEvent works out the bottom itself.
bool TGroupGrid::Selection(int& left, int& right, int& top) const
{
    if (Anchor.x() < 0 || Corner.x() < 0)
        return false;
    left = std::min(Anchor.x(), Corner.x());
    right = std::max(Anchor.x(), Corner.x());
    top = std::min(Anchor.y(), Corner.y());
    return true;
}

void TGroupGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QColor tip = palette().toolTipBase().color();
    int left = -1, right = -1, top = -1;
    const bool selected = Selection(left, right, top);
    const int bottom = selected ? std::max(Anchor.y(), Corner.y()) : -1;
    // A cell gets a note bar only when its column is a step and that step's level equals its row,
    // so each step shows at most one bar, and a level of RowCount or more shows none.
    for (int r = 0; r < RowCount; ++r) {
        for (int c = 0; c < ColumnCount; ++c) {
            QRect cell = CellRect(c, r);
            const bool fixed = r == 0 || c == 0;
            p.fillRect(cell, fixed ? tip : ColourFromBGR(GroundColour));
            p.setPen(palette().mid().color());
            p.drawRect(cell.adjusted(0, 0, -1, -1));
            if (selected && c >= left && c <= right && r >= top && r <= bottom)
                p.fillRect(cell.adjusted(1, 1, -1, -1), ColourFromBGR(0x7777FF));
            const size_t step = size_t(c - 1);
            if (c < 1 || !Steps || !Levels || step >= Steps->size() || step >= Levels->size() ||
                (*Levels)[step] != r)
                continue;
            cell.adjust(0, 3, 0, -3);
            const int32_t word = (*Steps)[step];
            // The 5-pixel insets at a note's start and end leave a gap between adjacent notes on
            // one level.
            if (IsSet(word, gsNoteStart))
                cell.setLeft(cell.left() + 5);
            if (IsSet(word, gsNoteEnd))
                cell.setRight(cell.right() - 5);
            p.fillRect(cell, ColourFromBGR(0xFF0000));
        }
    }
}

void TGroupGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A press on a header cell leaves Anchor at -1, so the drag that follows selects nothing.
    Anchor = Corner = cellAt(event->position().toPoint());
    update();
}

void TGroupGrid::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || Anchor.x() < 0)
        return;
    const QPoint cell = cellAt(event->position().toPoint());
    if (cell.x() >= 0 && cell != Corner) {
        Corner = cell;
        update();
    }
}

void TGroupGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint cell = cellAt(event->position().toPoint());
    if (cell.x() >= 0 && Anchor.x() >= 0)
        Corner = cell;
    // Called on each left release, with or without a selection; DrawNote checks the selection
    // itself.
    if (OnRelease)
        OnRelease();
}

void TGroupGrid::focusOutEvent(QFocusEvent* event)
{
    ClearSelection();
    QWidget::focusOutEvent(event);
}

TADOGroups::TADOGroups(QWidget* owner) : TRepositoryForm(GroupKind, owner)
{
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    FGrid = new TGroupGrid(left);
    FGrid->setObjectName(QStringLiteral("Grid"));
    // The grid reads the form's vectors through these pointers each time it paints.
    FGrid->Steps = &Steps;
    FGrid->Levels = &StepLevels;
    FGrid->OnRelease = [this] { DrawNote(); };
    auto* area = new QScrollArea(left);
    area->setWidget(FGrid);
    area->setWidgetResizable(false);
    leftLayout->addWidget(area, 1);

    auto* bars = new QWidget(left);
    auto* barsLayout = new QHBoxLayout(bars);
    barsLayout->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* caption;
        QSlider** bar;
        QLabel** label;
    } boxes[] = {{LengthBoxText, &FLengthBar, &FLengthLabel}, {RangeBoxText, &FRangeBar, &FRangeLabel}};
    for (const auto& b : boxes) {
        auto* box = new QGroupBox(QString::fromLatin1(b.caption), bars);
        auto* boxLayout = new QHBoxLayout(box);
        *b.bar = makeBar(box);
        *b.label = new QLabel(QStringLiteral("4"), box);
        boxLayout->addWidget(*b.bar, 1);
        boxLayout->addWidget(*b.label);
        barsLayout->addWidget(box);
    }
    FLengthBar->setObjectName(QStringLiteral("LengthBar"));
    FRangeBar->setObjectName(QStringLiteral("RangeBar"));
    leftLayout->addWidget(bars);
    // These are connected after makeBar's setValue(4), so building the bars triggers nothing;
    // every later change of either bar resizes the grid through these handlers.
    connect(FLengthBar, &QSlider::valueChanged, this, [this](int length) { lengthChanged(length); });
    connect(FRangeBar, &QSlider::valueChanged, this, [this](int range) { rangeChanged(range); });

    auto* buttons = new QWidget(left);
    auto* buttonsLayout = new QHBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    Button1 = new QPushButton(QString::fromLatin1(ResetText), buttons);
    Button2 = new QPushButton(QString::fromLatin1(ComputeText), buttons);
    for (QPushButton* b : {Button1, Button2}) {
        b->setAutoDefault(false);
        buttonsLayout->addWidget(b);
    }
    buttonsLayout->addStretch(1);
    leftLayout->addWidget(buttons);
    connect(Button1, &QPushButton::clicked, this, [this] { ResetPattern(); });
    connect(Button2, &QPushButton::clicked, this, [this] {
        ComputeSteps();
        FGrid->update();
    });

    ListPanel()->setFixedWidth(180);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(ListPanel());
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    SetBody(splitter);
    CancelButton()->hide();
    FGrid->SetSize(FLengthBar->value() + 1, FRangeBar->value() + 1);
}

void TADOGroups::ResetPattern()
{
    const int length = FLengthBar->value();
    Steps.assign(size_t(length), DefaultStepWord());
    StepLevels.assign(size_t(length), 1);
    // The length bar already holds length, so this emits no signal. The range bar's change does
    // reach rangeChanged, and the SetSize after it makes the grid length + 1 square, e.g. 7 x 7
    // for 6 steps.
    FLengthBar->setValue(length);
    FRangeBar->setValue(length);
    FGrid->SetSize(length + 1, FRangeBar->value() + 1);
}

void TADOGroups::Prepare()
{
    FGrid->ClearSelection();
    ResetPattern();
    OpenTable();
}

int TADOGroups::Execute()
{
    Prepare();
    kvExecModal(this);
    return 0;
}

int TADOGroups::Pick(int length, int** result)
{
    // Nulled first so that every return of 0 leaves *result null.
    if (result)
        *result = nullptr;
    // The clamped length sets both the record filter and the bar; a change of the bar resizes
    // Steps and the grid through lengthChanged.
    length = std::clamp(length, GroupMinSize, GroupMaxSize);
    SetMatchFilter(QStringLiteral("Length"), length);
    FLengthBar->setEnabled(false);
    FLengthBar->setValue(length);
    CancelButton()->show();
    Prepare();
    if (kvExecModal(this) == QDialog::Rejected)
        return 0;
    ComputeSteps();
    if (Steps.empty() || !result)
        return 0;
    *result = new int[Steps.size()];
    std::copy(Steps.begin(), Steps.end(), *result);
    return int(Steps.size());
}

void TADOGroups::ComputeSteps() { ComputeStepWords(Steps, StepLevels); }

void TADOGroups::DrawNote()
{
    int left = 0, right = 0, top = 0;
    // top > 0 keeps out the header row, and right <= Steps.size() keeps every touched step inside
    // Steps.
    if (FGrid->Selection(left, right, top) && top > 0 && right <= int(Steps.size())) {
        // The neighbours are closed too: the step left of the note gets an end flag and the one
        // right of it a start flag. E.g. columns 2 to 4 at row 3: step 0 ends, steps 1 to 3 go to
        // level 3 with step 1 starting and step 3 ending, and step 4 starts.
        if (left > 1)
            Steps[size_t(left - 2)] = SetFlags(Steps[size_t(left - 2)], gsNoteEnd);
        if (right < FGrid->Columns() - 1)
            Steps[size_t(right)] = SetFlags(Steps[size_t(right)], gsNoteStart);
        for (int c = left; c <= right; ++c) {
            const size_t step = size_t(c - 1);
            StepLevels[step] = top;
            int32_t word = ClearFlags(Steps[step], gsNoteStart | gsNoteEnd);
            if (c == left)
                word = SetFlags(word, gsNoteStart);
            if (c == right)
                word = SetFlags(word, gsNoteEnd);
            Steps[step] = word;
        }
    }
    FGrid->ClearSelection();
}

QByteArray TADOGroups::GroupData()
{
    ComputeSteps();
    TGroupPattern group;
    // The grid's row count less the header row, which equals the range bar's value once
    // rangeChanged has run.
    group.Range = FGrid->Rows() - 1;
    group.FirstLevel = StepLevels.empty() ? 1 : StepLevels[0];
    group.Steps = Steps;
    return WriteGroupBlob(group);
}

void TADOGroups::lengthChanged(int length)
{
    FLengthLabel->setText(QString::number(length));
    FGrid->SetSize(length + 1, FGrid->Rows());
    // Growing appends default steps at level 1 and shrinking cuts the tail, e.g. going from 4 to 6
    // adds steps 4 and 5. Either way the last step then gets an end flag, so the final note is
    // closed.
    while (int(Steps.size()) < length) {
        Steps.push_back(DefaultStepWord());
        StepLevels.push_back(1);
    }
    Steps.resize(size_t(length));
    StepLevels.resize(size_t(length));
    if (!Steps.empty())
        Steps.back() = SetFlags(Steps.back(), gsNoteEnd);
    FGrid->update();
}

void TADOGroups::rangeChanged(int range)
{
    // Only the grid changes. StepLevels keep their values, so levels past the new range are kept
    // but not painted.
    FGrid->SetSize(FGrid->Columns(), range + 1);
    FRangeLabel->setText(QString::number(range));
}

void TADOGroups::CurrentRecordChanged(int id)
{
    if (id == 0)
        return;
    QByteArray blob;
    const TFetch fetch = FetchBlob(id, LargestGroupBlob, blob);
    if (fetch == TFetch::Failed)
        return;
    TGroupPattern group;
    // A fetch that is neither Fetched nor Failed, such as a blob over LargestGroupBlob, is
    // reported like one that does not parse.
    const TBlobRead read = fetch == TFetch::Fetched ? ReadGroupBlob(blob, group) : TBlobRead::Damaged;
    if (read == TBlobRead::Damaged) {
        ReportDamaged(id, QStringLiteral("the pattern stays as it was"));
        return;
    }
    if (read == TBlobRead::Empty)
        return;
    const int steps = int(group.Steps.size());
    // The picker's length is fixed; a stored group of its list has it.
    FLengthBar->setValue(steps);
    FRangeBar->setValue(group.Range);
    FGrid->SetSize(steps + 1, group.Range + 1);
    // Steps is assigned after the bars: their handlers resize the grid and pad or cut Steps, and
    // the stored words then replace those whole, with the levels rebuilt from them and the first
    // level.
    Steps = group.Steps;
    StepLevels = RebuildStepLevels(Steps, group.FirstLevel);
    FGrid->update();
}

void TADOGroups::InsertClicked()
{
    const QByteArray data = GroupData();
    // Every new record gets the same name; Length is the column that Pick's match filter lists by.
    const int id = InsertValues({{"Name", QString::fromLatin1(NewGroupName)},
                                 {"Length", int(Steps.size())},
                                 {"GroupData", data}});
    if (id != 0)
        Refresh(id);
}

void TADOGroups::EditClicked()
{
    const QByteArray data = GroupData();
    if (UpdateValues(CurrentID(), {{"Length", int(Steps.size())}, {"GroupData", data}}))
        Refresh();
}
