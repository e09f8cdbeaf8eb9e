// The metric structure's editor: see metricform.h.
#include "metricform.h"

#include <QAction>
#include <algorithm>
#include <QBrush>
#include <QByteArray>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bytestream.h"
#include "kvdurationbutton.h"
#include "kvmessages.h"
#include "kvparameters.h"
#include "kvpatternstore.h"
#include "kvsectionparms.h"
#include "metricparms.h"
#include "ansitext.h"
#include "storabletext.h"

namespace kvmetric {

namespace {

// Background of each weight cell in the level rows of the grid, filled in by RefreshLevels.
constexpr int32_t kCellColor = 0xB3B3FF;

// A centred label of fixed height with its own filled background; each slider gets one below it,
// and the slider handlers and LevelsListClick write the level's current number into it.
QLabel* barLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(20);
    label->setAutoFillBackground(true);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, kvWindowsColor(0x80FFFF));
    label->setPalette(p);
    return label;
}

// A horizontal slider over the range low to high, both ends included, that moves four steps per
// page.
QSlider* bar(QWidget* parent, int low, int high)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(low, high);
    slider->setPageStep(4);
    return slider;
}

// The grid's title row (the pattern's weights) stays in place while the
// level rows scroll under it: a view of the grid's own row 0 laid over the
// top of the grid, following it sideways.
class TFixedTitleRow : public QTableView {
public:
    // Shares the grid's own model, so row 0 is shown from the same items and needs no copy. The
    // default row and column sizes are copied from the grid so each column lines up with the grid
    // column below it.
    explicit TFixedTitleRow(QTableWidget* grid) : QTableView(grid), Grid(grid), GridViewport(grid->viewport())
    {
        setObjectName(QStringLiteral("TitleRow"));
        setModel(grid->model());
        horizontalHeader()->hide();
        verticalHeader()->hide();
        horizontalHeader()->setDefaultSectionSize(grid->horizontalHeader()->defaultSectionSize());
        verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameStyle(QFrame::NoFrame);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        // A fixed row is drawn in the button face, as fixed cells are.
        QPalette face = palette();
        face.setColor(QPalette::Base, face.color(QPalette::Button));
        setPalette(face);
        // Scrolling the grid sideways moves this view by the same amount, so the title cells stay
        // over their columns.
        connect(grid->horizontalScrollBar(), &QScrollBar::valueChanged, horizontalScrollBar(), &QScrollBar::setValue);
        // When the grid gets more columns, this view's scroll range grows after the grid's has. A
        // value set before that would have been clamped to the old range, so the grid's position
        // is applied again here.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this,
                [this] { horizontalScrollBar()->setValue(Grid->horizontalScrollBar()->value()); });
        // Lets Place run again whenever the grid's viewport is resized or moved.
        grid->viewport()->installEventFilter(this);
        Place();
    }

protected:
    // Always returns false, so the grid's viewport still handles every event itself; the filter
    // only watches.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == GridViewport && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
            Place();
        return false;
    }

private:
    void Place()
    {
        // Covers exactly one default-height row at the viewport's top-left, across its full width.
        // raise keeps it drawn above the viewport, which would otherwise paint over it.
        setGeometry(QRect(Grid->viewport()->geometry().topLeft(),
                          QSize(Grid->viewport()->width(), verticalHeader()->defaultSectionSize())));
        horizontalScrollBar()->setValue(Grid->horizontalScrollBar()->value());
        raise();
    }

    // Only used for its viewport geometry and its horizontal scroll position.
    QTableWidget* Grid;
    // Kept apart: while the grid is destroyed its viewport still sends
    // events, and the grid is no longer a table to ask for it.
    QWidget* GridViewport;
};

}  // namespace

// Builds the menus and widgets and connects each one to a handler that writes to Structure while
// holding Parms' section lock. It ends with FillForm, so the form shows the structure before it is
// first shown.
TMetricsForm::TMetricsForm(TMetricParms& parms, TMetricStructure& structure, QWidget* parent)
    : QDialog(parent), Parms(parms), Structure(structure)
{
    setWindowTitle(QStringLiteral("Hierarchical Meter"));
    setMinimumSize(450, 345);
    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    QMenu* pattern = menus->addMenu(QStringLiteral("Pattern"));
    pattern->setObjectName(QStringLiteral("PatternMenu"));
    QAction* reset = pattern->addAction(QStringLiteral("&Reset"));
    pattern->addSeparator();
    QAction* load = pattern->addAction(QStringLiteral("&Load..."));
    QAction* save = pattern->addAction(QStringLiteral("&Save..."));
    reset->setObjectName(QStringLiteral("ResetItem"));
    load->setObjectName(QStringLiteral("LoadItem"));
    save->setObjectName(QStringLiteral("SaveItem"));
    connect(reset, &QAction::triggered, this, &TMetricsForm::ResetClick);
    connect(load, &QAction::triggered, this, &TMetricsForm::LoadClick);
    connect(save, &QAction::triggered, this, &TMetricsForm::SaveClick);
    kvplugin::AddHelpAndAbout(menus, &Parms, QString::fromLatin1(kAboutText));

    auto* top = new QHBoxLayout;
    RhythmName = new QLineEdit(this);
    RhythmName->setObjectName(QStringLiteral("RhythmName"));
    TStorableTextNote::Watch(RhythmName);
    ColorPanel = new kvplugin::TColorPanel(this);
    ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
    ColorPanel->SetDialogKeepsItsColour(true);
    top->addWidget(RhythmName, 1);
    top->addWidget(ColorPanel);
    layout->addLayout(top);

    auto* labels = new QHBoxLayout;
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label4 = new QLabel(this);
    Label4->setObjectName(QStringLiteral("Label4"));
    QFont bold = Label4->font();
    bold.setBold(true);
    Label4->setFont(bold);
    QPalette navy = Label4->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label4->setPalette(navy);
    labels->addWidget(new QLabel(QStringLiteral("Pattern Length:"), this));
    labels->addWidget(Label2);
    labels->addWidget(new QLabel(QStringLiteral("Duration:"), this));
    labels->addWidget(Label4);
    labels->addStretch();
    layout->addLayout(labels);

    auto* middle = new QHBoxLayout;
    auto* unitBox = new QGroupBox(QStringLiteral("Base Duration Unit"), this);
    auto* unitLayout = new QVBoxLayout(unitBox);
    BaseDuration = new kvplugin::TDurationButton(unitBox, kvplugin::kBaseDurations,
                                                 kvplugin::kBaseDurationCount,
                                                 kvplugin::kQuarterNoteImage, false);
    BaseDuration->setObjectName(QStringLiteral("BaseDuration"));
    BaseDuration->setText(QStringLiteral("Quantise"));
    BaseDuration->setToolTip(QStringLiteral("Basic Quantise Unit"));
    BaseDuration->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The inner braces release the lock before RefreshLevels is called, because RefreshLevels
    // takes the same lock itself.
    BaseDuration->OnChoose = [this](int ticks) {
        {
            auto lock = Parms.LockSections();
            Structure.BaseUnit = ticks;
        }
        RefreshLevels();
    };
    unitLayout->addWidget(BaseDuration);
    middle->addWidget(unitBox);

    auto* levelsBox = new QGroupBox(QStringLiteral("Metric Levels"), this);
    auto* levelsLayout = new QGridLayout(levelsBox);
    AddLevel = new QPushButton(QStringLiteral("Add"), levelsBox);
    AddLevel->setObjectName(QStringLiteral("AddLevel"));
    RemoveLevel = new QPushButton(QStringLiteral("Remove"), levelsBox);
    RemoveLevel->setObjectName(QStringLiteral("RemoveLevel"));
    LevelsList = new QListWidget(levelsBox);
    LevelsList->setObjectName(QStringLiteral("LevelsList"));
    levelsLayout->addWidget(AddLevel, 0, 0);
    levelsLayout->addWidget(RemoveLevel, 0, 1);
    levelsLayout->addWidget(LevelsList, 1, 0, 1, 2);
    middle->addWidget(levelsBox, 1);
    connect(AddLevel, &QPushButton::clicked, this, &TMetricsForm::AddLevelClick);
    connect(RemoveLevel, &QPushButton::clicked, this, &TMetricsForm::RemoveLevelClick);
    connect(LevelsList, &QListWidget::itemClicked, this, &TMetricsForm::LevelsListClick);

    auto* bars = new QVBoxLayout;
    auto* sizeBox = new QGroupBox(QStringLiteral("Level Grouping Size"), this);
    auto* sizeLayout = new QVBoxLayout(sizeBox);
    // Group sizes run from 2 to 9. Level 0 has no size the user can set, as LevelsListClick and
    // GroupBarChange show.
    GroupBar = bar(sizeBox, 2, 9);
    GroupBar->setObjectName(QStringLiteral("GroupBar"));
    GroupLabel = barLabel(sizeBox);
    GroupLabel->setObjectName(QStringLiteral("GroupLabel"));
    sizeLayout->addWidget(GroupBar);
    sizeLayout->addWidget(GroupLabel);
    auto* weightBox = new QGroupBox(QStringLiteral("Level Grouping Weight"), this);
    auto* weightLayout = new QVBoxLayout(weightBox);
    // Weights run from 1 to 29. Arrow keys and page keys both move four steps, matching the tick
    // marks.
    WeightBar = bar(weightBox, 1, 29);
    WeightBar->setObjectName(QStringLiteral("WeightBar"));
    WeightBar->setSingleStep(4);
    WeightBar->setTickPosition(QSlider::TicksBelow);
    WeightBar->setTickInterval(4);
    WeightLabel = barLabel(weightBox);
    WeightLabel->setObjectName(QStringLiteral("WeightLabel"));
    weightLayout->addWidget(WeightBar);
    weightLayout->addWidget(WeightLabel);
    bars->addWidget(sizeBox);
    bars->addWidget(weightBox);
    middle->addLayout(bars, 1);
    layout->addLayout(middle);
    connect(GroupBar, &QSlider::valueChanged, this, &TMetricsForm::GroupBarChange);
    connect(WeightBar, &QSlider::valueChanged, this, &TMetricsForm::WeightBarChange);

    GroupingGrid = new QTableWidget(this);
    GroupingGrid->setObjectName(QStringLiteral("GroupingGrid"));
    GroupingGrid->horizontalHeader()->hide();
    GroupingGrid->verticalHeader()->hide();
    GroupingGrid->horizontalHeader()->setDefaultSectionSize(24);
    GroupingGrid->verticalHeader()->setDefaultSectionSize(20);
    GroupingGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GroupingGrid->setSelectionMode(QAbstractItemView::NoSelection);
    GroupingGrid->setFocusPolicy(Qt::NoFocus);
    // Only the row matters: every row maps to one level, whichever column is clicked.
    connect(GroupingGrid, &QTableWidget::cellClicked, this, [this](int row, int) { GridClick(row); });
    // Parented to the grid, so the grid owns it and deletes it.
    new TFixedTitleRow(GroupingGrid);
    layout->addWidget(GroupingGrid, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);

    // Filling is set while FillForm puts the stored name into the box, so that echo is not written
    // back into Structure.
    connect(RhythmName, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (Filling)
            return;
        auto lock = Parms.LockSections();
        Structure.Name = kvAsStored(text);
    });
    connect(ColorPanel, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t color) {
        auto lock = Parms.LockSections();
        Structure.Color = color;
    });
    // Also run on each show (see showEvent), so a dialog that was shown before picks up changes
    // made to Structure since then.
    FillForm();
}

void TMetricsForm::showEvent(QShowEvent* event)
{
    FillForm();
    QDialog::showEvent(event);
}

void TMetricsForm::FillForm()
{
    // Meter is kept for RefreshLevels to format the duration. Later refreshes reuse this value
    // until the next FillForm.
    Meter = kvplugin::RootMeter(&Parms);
    {
        // A base unit off the menu shows the quarter note's picture and is
        // kept until the user chooses one.
        auto lock = Parms.LockSections();
        BaseDuration->ShowValue(Structure.BaseUnit);
    }
    RefreshLevels();
    // Guards only the name box; the colour panel's SetColor is expected not to emit ColorChosen.
    Filling = true;
    RhythmName->setText(Structure.Name);
    ColorPanel->SetColor(Structure.Color);
    Filling = false;
}

// Rebuilds the pattern, then rebuilds the level list and the grid from scratch. The lock is held
// the whole time, so the structure cannot change while it is being shown.
void TMetricsForm::RefreshLevels()
{
    auto lock = Parms.LockSections();
    Structure.BuildPattern();
    // The row is read before clear() drops the selection, and it is restored only if that level
    // still exists.
    const int selected = LevelsList->currentRow();
    const int levels = int(Structure.Levels.size());
    LevelsList->clear();
    for (int i = 0; i < levels; ++i)
        LevelsList->addItem(QStringLiteral("Level %1").arg(i));
    const int64_t n = Structure.CycleLength();
    // The extra column repeats the start of the next cycle. A cycle of 6 gives 7 columns, and the
    // labels show a length of 6 and a duration of 6 × BaseUnit. A cycle of 0 or 1 gives a single
    // column and shows a length of 0.
    const int64_t columns = n >= 2 ? n + 1 : 1;
    // Only the grid is capped at kGridColumnLimit; the length and duration labels use the full
    // column count.
    const int shown = int(std::min<int64_t>(columns, kGridColumnLimit));
    GroupingGrid->clear();
    // One title row plus one row per level, but never fewer than 2 rows, so the title row always
    // has a row below it.
    GroupingGrid->setRowCount(levels < 2 ? 2 : levels + 1);
    GroupingGrid->setColumnCount(shown);
    Label2->setText(QString::number(columns - 1));
    Label4->setText(kvplugin::MeasureTimeText((columns - 1) * int64_t(Structure.BaseUnit), Meter));
    if (selected >= 0 && selected < levels)
        LevelsList->setCurrentRow(selected);
    // span is the product of the sizes of levels 0 to k, with any size below 1 counted as 1. Level
    // k's weight goes in every span-th column. For example, sizes 1, 2 and 3 put cells in every
    // column, every 2nd column and every 6th column.
    int64_t span = 1;
    for (int k = 0; k < levels; ++k) {
        span *= std::max<int32_t>(Structure.Levels[size_t(k)].Size, 1);
        for (int64_t c = 0; c < shown; c += span) {
            auto* cell = new QTableWidgetItem(QString::number(Structure.Levels[size_t(k)].Weight));
            cell->setBackground(kvWindowsColor(kCellColor));
            GroupingGrid->setItem(k + 1, int(c), cell);
        }
    }
    // Row 0 holds the pattern's value at each shown column; TFixedTitleRow keeps this row in view.
    for (int c = 0; c < shown; ++c)
        GroupingGrid->setItem(0, c, new QTableWidgetItem(QString::number(Structure.PatternValue(c))));
}

// A current row whose item is not selected counts as no selection, so that case returns -1, as
// does an empty list.
int TMetricsForm::SelectedLevel() const
{
    const int row = LevelsList->currentRow();
    return row >= 0 && row < LevelsList->count() && LevelsList->currentItem() &&
                   LevelsList->currentItem()->isSelected()
               ? row
               : -1;
}

// Refused with a beep once kMaxLevels levels exist. A new level starts with group size 2 and
// weight 1.
void TMetricsForm::AddLevelClick()
{
    {
        auto lock = Parms.LockSections();
        if (int(Structure.Levels.size()) >= kMaxLevels) {
            kvBeep();
            return;
        }
        Structure.Levels.push_back(TMetricLevel{2, 1});
    }
    RefreshLevels();
}

// Level 0 cannot be removed, and neither can anything when no level is selected. The size check
// under the lock guards against a level that no longer exists.
void TMetricsForm::RemoveLevelClick()
{
    const int level = SelectedLevel();
    if (level <= 0)
        return;
    {
        auto lock = Parms.LockSections();
        if (level < int(Structure.Levels.size()))
            Structure.Levels.erase(Structure.Levels.begin() + level);
    }
    RefreshLevels();
}

// Level 0 always groups by 1, so its size bar is disabled. With no selection the bar is enabled
// again, but nothing else changes.
void TMetricsForm::LevelsListClick()
{
    const int level = SelectedLevel();
    if (level == 0) {
        GroupLabel->setText(QStringLiteral("1"));
        GroupBar->setEnabled(false);
    } else {
        GroupBar->setEnabled(true);
    }
    if (level < 0)
        return;
    TMetricLevel l;
    {
        auto lock = Parms.LockSections();
        // The level is copied under the lock, so the widget updates below run without holding it.
        l = Structure.Levels[size_t(level)];
    }
    // Showing the level writes nothing into it: a size or weight past its
    // bar's reach stays as it is until the bar is moved.
    {
        const QSignalBlocker quietSize(GroupBar);
        const QSignalBlocker quietWeight(WeightBar);
        GroupBar->setValue(l.Size);
        WeightBar->setValue(l.Weight);
    }
    GroupLabel->setText(level == 0 ? QStringLiteral("1") : QString::number(l.Size));
    WeightLabel->setText(QString::number(l.Weight));
}

// With level 0 or no level selected, the move only changes the label to 1. Either way the pattern
// and grid are shown again.
void TMetricsForm::GroupBarChange(int position)
{
    const int level = SelectedLevel();
    if (level <= 0) {
        GroupLabel->setText(QStringLiteral("1"));
    } else {
        GroupLabel->setText(QString::number(position));
        auto lock = Parms.LockSections();
        Structure.Levels[size_t(level)].Size = position;
    }
    RefreshLevels();
}

// Unlike the size, the weight is written for level 0 as well. With no level selected, only the
// label follows the bar.
void TMetricsForm::WeightBarChange(int position)
{
    WeightLabel->setText(QString::number(position));
    if (const int level = SelectedLevel(); level >= 0) {
        auto lock = Parms.LockSections();
        Structure.Levels[size_t(level)].Weight = position;
    }
    RefreshLevels();
}

// Row 0 is the title row, so grid row r stands for level r − 1. The filler row that appears when
// there are fewer than two levels is ignored.
void TMetricsForm::GridClick(int row)
{
    if (row < 1 || row - 1 >= LevelsList->count())
        return;
    // LevelsListClick is called by hand because setCurrentRow does not emit itemClicked.
    LevelsList->setCurrentRow(row - 1);
    LevelsListClick();
}

// Leaves a single level with default values. FillForm then shows it again, along with the name,
// colour and base unit.
void TMetricsForm::ResetClick()
{
    {
        auto lock = Parms.LockSections();
        Structure.Levels.assign(1, TMetricLevel{});
    }
    FillForm();
}

// The record is written under the lock and saved, once the lock is released, under the name in the
// name box.
void TMetricsForm::SaveClick()
{
    KVByteWriter w;
    {
        auto lock = Parms.LockSections();
        WritePatternRecord(w, Structure);
    }
    kvSavePatternRecord(Parms, RhythmName->text(), w.Data());
}

void TMetricsForm::LoadClick()
{
    // An empty record leaves Structure as it is; either way the form is filled again from
    // Structure.
    const QByteArray record = kvLoadPatternRecord(Parms, RhythmName->text());
    if (!record.isEmpty()) {
        auto lock = Parms.LockSections();
        ReadPatternRecord(record, Structure);
    }
    FillForm();
}

}  // namespace kvmetric
