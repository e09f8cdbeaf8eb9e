// The algorithmic texture's event editor: see themesform.h.
#include "themesform.h"

#include <QAction>
#include <QActionGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <mutex>

#include "abstrmusicobject.h"
#include "kvsectionparms.h"
#include "themeparms.h"
#include "ansitext.h"
#include "storabletext.h"

namespace kvalgotexture {

namespace {

// Fill colour of an on cell, given as a Windows colour value.
constexpr int32_t kOnColour = 0xFF8080;
// One slider step is 40 ticks: positions 0..96 cover 0..3840.
constexpr int kDurationStep = 40;

// Draws an on cell as a filled ellipse; an off cell stays empty.
class TCellDelegate : public QStyledItemDelegate {
public:
    // Holds references to the object and the event being edited; paint reads the cell under the
    // data lock because a running composition may touch the event.
    TCellDelegate(const TThemeParms& parms, const TThemeEvent& event, QObject* parent)
        : QStyledItemDelegate(parent), Parms(parms), Event(event)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        bool on = false;
        {
            std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
            // A cell outside the event's grid reads as 0 and is drawn empty.
            on = Event.Cell(index.row(), index.column()) != 0;
        }
        if (!on)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(kvWindowsColor(kOnColour));
        painter->setPen(Qt::black);
        // Inset by one pixel on each side so that neighbouring ellipses do not touch.
        painter->drawEllipse(option.rect.adjusted(1, 1, -1, -1));
        painter->restore();
    }

private:
    const TThemeParms& Parms;
    const TThemeEvent& Event;
};

}  // namespace

TThemeForm::TThemeForm(TThemeParms& parms, TThemeEvent& event, QWidget* parent)
    : QDialog(parent), Parms(parms), Event(event)
{
    setWindowTitle(QStringLiteral("Algorithmic Textures"));
    resize(290, 340);
    auto* layout = new QVBoxLayout(this);
    auto* menus = new QMenuBar(this);
    layout->setMenuBar(menus);
    QMenu* setup = menus->addMenu(QStringLiteral("Setup"));
    QAction* add = setup->addAction(QStringLiteral("Add Texture Column"));
    add->setObjectName(QStringLiteral("AddTexture1"));
    add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    QAction* remove = setup->addAction(QStringLiteral("Delete Texture Column"));
    remove->setObjectName(QStringLiteral("DeleteTexture1"));
    remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    setup->addSeparator();
    QAction* randomize = setup->addAction(QStringLiteral("Randomize"));
    randomize->setObjectName(QStringLiteral("Randomize1"));
    randomize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    // Added to the dialog as well so that their shortcuts work while the menu is closed.
    for (QAction* a : {add, remove, randomize})
        addAction(a);
    connect(add, &QAction::triggered, this, &TThemeForm::AddTextureClick);
    connect(remove, &QAction::triggered, this, &TThemeForm::DeleteTextureClick);
    connect(randomize, &QAction::triggered, this, &TThemeForm::RandomizeClick);

    QMenu* options = menus->addMenu(QStringLiteral("Options"));
    auto* beats = new QActionGroup(this);
    StrongBeat = options->addAction(QStringLiteral("Change on Strong Beat"));
    WeakBeat = options->addAction(QStringLiteral("Change on Weak Beat"));
    AnyBeat = options->addAction(QStringLiteral("Change on Any Beat"));
    // Pairs each item with the BeatMode value that Compose tests: 2 for strong beats only, 1 for
    // weak beats only, 0 for any step.
    const std::pair<QAction*, int16_t> modes[] = {{StrongBeat, 2}, {WeakBeat, 1}, {AnyBeat, 0}};
    for (const auto& [item, mode] : modes) {
        item->setCheckable(true);
        beats->addAction(item);
        // The mode is captured by value, since the array is gone once the constructor returns.
        connect(item, &QAction::triggered, this, [this, m = mode] { SetBeatMode(m); });
    }
    StrongBeat->setObjectName(QStringLiteral("StrongBeat"));
    WeakBeat->setObjectName(QStringLiteral("WeakBeat"));
    AnyBeat->setObjectName(QStringLiteral("AnyBeat"));
    // A starting state only; FormShow checks the item for the event's own mode.
    AnyBeat->setChecked(true);
    kvplugin::AddHelpAndAbout(menus, &Parms, QString::fromLatin1(kAboutText));

    auto* top = new QHBoxLayout;
    EventName = new QLineEdit(this);
    EventName->setObjectName(QStringLiteral("EventName"));
    TStorableTextNote::Watch(EventName);
    ColorPanel = new kvplugin::TColorPanel(this);
    ColorPanel->setObjectName(QStringLiteral("ColorPanel"));
    top->addWidget(EventName, 1);
    top->addWidget(ColorPanel);
    layout->addLayout(top);
    // The colour goes into the event at once, under the data lock.
    connect(ColorPanel, &kvplugin::TColorPanel::ColorChosen, this, [this](int32_t colour) {
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        Event.Colour = colour;
    });

    // The headers are the fixed title row and column: dragging one swaps
    // the cells of two texture columns or two tracks.
    Grid = new QTableWidget(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // No editing and no selection: a click on a cell is handled by eventFilter instead.
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionMode(QAbstractItemView::NoSelection);
    Grid->horizontalHeader()->setDefaultSectionSize(22);
    Grid->horizontalHeader()->setSectionsMovable(true);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid->verticalHeader()->setSectionsMovable(true);
    Grid->verticalHeader()->setMinimumWidth(64);
    Grid->setItemDelegate(new TCellDelegate(Parms, Event, Grid));
    // Watching the viewport lets the filter take mouse presses before the table handles them.
    Grid->viewport()->installEventFilter(this);
    connect(Grid->horizontalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { ColumnMoved(from, to); });
    connect(Grid->verticalHeader(), &QHeaderView::sectionMoved, this,
            [this](int, int from, int to) { RowMoved(from, to); });
    layout->addWidget(Grid, 1);

    auto* durationBox = new QGroupBox(QStringLiteral("Minimum Texture Duration"), this);
    auto* durationLayout = new QVBoxLayout(durationBox);
    TBDuration = new QSlider(Qt::Horizontal, durationBox);
    TBDuration->setObjectName(QStringLiteral("TBDuration"));
    TBDuration->setRange(0, 96);
    TBDuration->setTickPosition(QSlider::TicksBelow);
    TBDuration->setTickInterval(4);
    DurationLabel = new QLabel(QStringLiteral("0"), durationBox);
    DurationLabel->setObjectName(QStringLiteral("DurationLabel"));
    DurationLabel->setAlignment(Qt::AlignCenter);
    durationLayout->addWidget(TBDuration);
    durationLayout->addWidget(DurationLabel);
    layout->addWidget(durationBox);
    // Every move writes into the event; FormShow blocks this signal while it sets the slider.
    connect(TBDuration, &QSlider::valueChanged, this, &TThemeForm::TBDurationChange);

    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("CloseBtn"));
    ok->setDefault(true);
    // Ok goes through accept and therefore through done, which stores the name.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

// The event is loaded each time the dialog is shown, before Qt shows it.
void TThemeForm::showEvent(QShowEvent* event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TThemeForm::FormShow()
{
    // Showing writes nothing: an unknown beat mode is shown as "any beat",
    // and the bar stores its position × 40 only once it is moved, so a
    // duration between two steps becomes the lower one then.
    int16_t mode = 0;
    int minDuration = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        EventName->setText(Event.Name);
        ColorPanel->SetColor(Event.Colour);
        mode = Event.BeatMode;
        minDuration = Event.MinDuration;
    }
    (mode == 2 ? StrongBeat : mode == 1 ? WeakBeat : AnyBeat)->setChecked(true);
    // Called after the lock is released because FitCells asks the object for its tracks first.
    FitCells();
    {
        const QSignalBlocker quiet(TBDuration);
        // A duration of 100 ticks shows at position 2, and the label reads 80; 80 is stored only
        // if the bar is moved.
        TBDuration->setValue(minDuration / kDurationStep);
    }
    DurationLabel->setText(QString::number(TBDuration->value() * kDurationStep));
}

// The grid shows a row per track; the event's own rows follow the tracks
// from the user's first edit of its cells on (a track without a row of its
// own shows an empty one until then).
void TThemeForm::FitRowsToTracks()
{
    // The tracks are fetched before the data lock is taken, and Fit keeps the overlap: two rows
    // fitted to four tracks gain two rows of 0.
    const int tracks = int(Parms.GetTracks().size());
    std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
    Event.Fit(tracks, Event.Columns);
}

void TThemeForm::FitCells()
{
    // Shapes the table only: one row per track and one column per texture column, with no change
    // to the event's cells.
    const std::vector<TAbstrParameters*> tracks = Parms.GetTracks();
    int columns = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        columns = Event.Columns;
    }
    QStringList names;
    for (TAbstrParameters* track : tracks)
        names << (track->GetOwner() ? track->GetOwner()->GetName() : QString());
    QStringList numbers;
    for (int c = 0; c < columns; ++c)
        numbers << QString::number(c + 1);
    Grid->setRowCount(int(tracks.size()));
    Grid->setColumnCount(columns);
    Grid->setVerticalHeaderLabels(names);
    Grid->setHorizontalHeaderLabels(numbers);
    // Row height follows the dialog's font, plus 6 pixels.
    Grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Grid->viewport()->update();
}

bool TThemeForm::eventFilter(QObject* watched, QEvent* event)
{
    // Every press on the viewport is consumed. Only a press with a button other than the right
    // one, landing on a cell, toggles that cell.
    if (watched == Grid->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        const QModelIndex at = Grid->indexAt(press->position().toPoint());
        if (press->button() != Qt::RightButton && at.isValid()) {
            // Rows are fitted first so that the clicked row index is the same as the track's row
            // in the event.
            FitRowsToTracks();
            {
                std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
                // A cell toggles between 0 and 1; any nonzero value counts as on.
                Event.SetCell(at.row(), at.column(), Event.Cell(at.row(), at.column()) ? 0 : 1);
            }
            Grid->viewport()->update();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TThemeForm::AddTextureClick()
{
    FitRowsToTracks();
    {
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        // The new column is added at the end with every cell off.
        Event.Fit(Event.Rows, Event.Columns + 1);
    }
    FitCells();
}

void TThemeForm::DeleteTextureClick()
{
    {
        // The last column stays: an event without one has no texture.
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        // Checked under the lock, which is released before FitRowsToTracks takes it again.
        if (Event.Columns <= 1)
            return;
    }
    FitRowsToTracks();
    {
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        // Removes the last column, together with its cells.
        Event.Fit(Event.Rows, Event.Columns - 1);
    }
    FitCells();
}

void TThemeForm::RandomizeClick()
{
    FitRowsToTracks();
    {
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        for (int r = 0; r < Event.Rows; ++r)
            for (int c = 0; c < Event.Columns; ++c)
                Event.SetCell(r, c, Parms.KVRandom() >= 0.5 ? 1 : 0);
    }
    // Only a repaint is needed, since the grid's shape has not changed.
    Grid->viewport()->update();
}

void TThemeForm::SetBeatMode(int16_t mode)
{
    std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
    Event.BeatMode = mode;
}

void TThemeForm::TBDurationChange(int position)
{
    DurationLabel->setText(QString::number(position * kDurationStep));
    std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
    // The largest position, 96 × 40 = 3840, fits the int16_t field.
    Event.MinDuration = int16_t(position * kDurationStep);
}

void TThemeForm::ColumnMoved(int from, int to) { SwapCells(Qt::Horizontal, from, to); }

void TThemeForm::RowMoved(int from, int to) { SwapCells(Qt::Vertical, from, to); }

// Dragging a header swaps the contents of two whole lines: dragging column 1 onto column 3
// exchanges those two columns in every row and leaves column 2 alone. The header is then put back,
// so section order and cell order stay the same.
void TThemeForm::SwapCells(Qt::Orientation lines, int from, int to)
{
    FitRowsToTracks();
    const bool columns = lines == Qt::Horizontal;
    {
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        // Walks the other dimension: every row for a column swap, every column for a row swap.
        for (int k = 0; k < (columns ? Event.Rows : Event.Columns); ++k) {
            const int r1 = columns ? k : from, c1 = columns ? from : k;
            const int r2 = columns ? k : to, c2 = columns ? to : k;
            const uint8_t a = Event.Cell(r1, c1);
            Event.SetCell(r1, c1, Event.Cell(r2, c2));
            Event.SetCell(r2, c2, a);
        }
    }
    // The titles stay where they were: the header goes back to its order.
    QHeaderView* header = columns ? Grid->horizontalHeader() : Grid->verticalHeader();
    const QSignalBlocker quiet(header);
    // Signals are blocked so that undoing the move does not start a second swap.
    header->moveSection(to, from);
    Grid->viewport()->update();
}

// Every way of closing, whether Ok, Escape or the window's close button, passes through done, so
// the name is always stored.
void TThemeForm::done(int result)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Parms.DataLock());
        Event.Name = kvAsStored(EventName->text());
    }
    QDialog::done(result);
}

}  // namespace kvalgotexture
