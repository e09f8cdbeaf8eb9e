// The general editor's window and frame: its controls and menus, its life from
// opening to closing, and the interface's plain accessors.
#include "child.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stdexcept>

#include "abstrcompenv.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstrundobuffer.h"
#include "childparts.h"
#include "closequery.h"
#include "displaycolors.h"
#include "dopanel.h"
#include "kvmessages.h"
#include "kvwindowmessages.h"
#include "storabletext.h"

namespace {

// Every tree row is as high as the row pictures of the original image list.
class TRowDelegate : public QStyledItemDelegate {
public:
    // `keys` sees the keys typed into a row's name before the box does.
    TRowDelegate(QObject* parent, QObject* keys) : QStyledItemDelegate(parent), Keys(keys) {}
    // Keeps the base width but forces every row to kRowHeight. The tree is set to uniform row
    // heights, so the view takes the first row's height for all rows, and this hint is what makes
    // that height kRowHeight.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kRowHeight);
        return size;
    }
    // A row's name is stored in the file as Windows-1252: the box says so
    // when the user types a character beyond it.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override
    {
        // The base delegate builds the editor. A line edit also gets the Windows-1252 note, and
        // the form (passed as `keys` when the tree is built) filters the editor's events. Those
        // key presses reach the branch of TChildForm::eventFilter that matches an object whose
        // parent is the tree's viewport.
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* box = qobject_cast<QLineEdit*>(editor))
            TStorableTextNote::Watch(box);
        if (editor && Keys)
            editor->installEventFilter(Keys);
        return editor;
    }

private:
    // Not owned. When it is null, the editor gets no filter.
    QObject* Keys;
};

// The tree, with the one thing its class keeps to itself: whether a row's
// text is being edited.
class TTreeView : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    // state() is protected in QAbstractItemView, so this subclass exposes it. TChildForm casts its
    // TreeView to TTreeView, which holds because CreateControls creates the tree as one.
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
    // The press that started a drag is over: its release, when it still
    // comes, must not select the row under the mouse (or none) in place of
    // the dragged row.
    void EndPress() { setState(QAbstractItemView::NoState); }
    // The name typed so far becomes the row's, as Enter would make it.
    void EndEditing()
    {
        // Acts only while a name is open. indexWidget on the current index finds the open editor.
        // commitData pushes its text through the delegate into the item, which raises itemChanged
        // and so reaches TreeViewEdited. Only then is the editor closed, with NoHint so that no
        // other row is made current.
        if (QWidget* editor = Editing() ? indexWidget(currentIndex()) : nullptr) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TChildForm::TChildForm(TAbstrFactory* factory, int viewIndex, TAbstrMusicObject* root)
    : TAbstrMusicForm(nullptr), FRoot(root), FFactory(factory), FViewIndex(viewIndex)
{
    // Once a close is accepted the form deletes itself, so the destructor runs right after
    // closeEvent.
    setAttribute(Qt::WA_DeleteOnClose);
    // Registered in OpenViews before anything else; the destructor removes it again.
    OpenViews().push_back(this);
    // The controls must exist before UpdateScrollBar at the end of the constructor, which sets
    // ScrollBar's range.
    CreateControls();
    // The root keeps a list of its views. FormClose or the destructor takes this one off again.
    if (FRoot)
        FRoot->AddView(this);
    FExpandedStates.clear();
    // The ruler, selection and play cursor start at tick 0. The ruler, play and selection ends
    // start at FLength.
    FRulerStart = FSelStart = FPlayCursorX = FCursorTime = 0;
    FRulerEnd = FPlayEnd = FSelEnd = FLength;
    // Without a factory, neither the audio controller nor the engine is fetched. Later code tests
    // each of them before use.
    if (FFactory) {
        FIOController = FFactory->GetAudioController();
        FEngine = FFactory->GetCompositionEngine();
    }
    FFrame.X1 = -1;
    UpdateScrollBar();
}

TChildForm::~TChildForm()
{
    // The children go before this object does, without calling back into it.
    FDestroying = true;
    // Erase-remove takes out every entry for this form.
    std::vector<TChildForm*>& views = OpenViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    // Blocked so that widgets torn down below raise no signals into lambdas that capture this.
    TreeView->blockSignals(true);
    ScrollBar->blockSignals(true);
    Timer1->stop();
    // The filters are removed, and FDestroying is set, so eventFilter touches no member while the
    // children go.
    TreeView->viewport()->removeEventFilter(this);
    TreeView->removeEventFilter(this);
    // FormClose may already have detached the root and cleared FRoot; in that case nothing is
    // removed twice.
    if (FRoot)
        FRoot->RemoveView(this);
    FRoot = nullptr;
    // The instrument display records are owned here and deleted one by one.
    for (InstrDisplay* record : FInstrDisplays)
        delete record;
    FInstrDisplays.clear();
    // The splitter (tree, instrument panel, time line) and the measure strip are deleted while
    // this is still a TChildForm. Their widgets refer back to the form, and QWidget's own
    // destructor would delete them only after the form's members are gone.
    delete Splitter1;
    delete MeasurePanel;
}

void TChildForm::CreateControls()
{
    // The layout stacks the measure strip on top of the splitter. In the splitter, the tree is on
    // the left and the instrument column plus time line are on the right. The timer and the menus
    // come last.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* measureFrame = new QFrame(this);
    measureFrame->setFrameShape(QFrame::Box);
    measureFrame->setLineWidth(1);
    measureFrame->setFixedHeight(27);
    measureFrame->setAutoFillBackground(true);
    QPalette white = measureFrame->palette();
    white.setColor(QPalette::Window, Qt::white);
    measureFrame->setPalette(white);
    measureFrame->setFont(kvSmallFont(10));
    MeasurePanel = measureFrame;
    auto* measureLayout = new QHBoxLayout(MeasurePanel);
    measureLayout->setContentsMargins(1, 1, 1, 1);
    MeasureImage = new TRulerImage(this, MeasurePanel);
    measureLayout->addWidget(MeasureImage);

    // Every small button takes no focus, so clicking it leaves the keyboard with the tree, whose
    // keys FormKeyDown handles.
    auto makeButton = [](QWidget* parent, int w, int h, const QString& hint) {
        auto* button = new QToolButton(parent);
        button->setAutoRaise(true);
        button->setFixedSize(w, h);
        button->setToolTip(hint);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    // The markers' glyphs: a small flag pointing down at the marked time.
    auto markerGlyph = [](const QColor& color) {
        // A 22×10 transparent picture with a triangle from x 6 to 16 on the top row, down to its
        // tip at (11, 9), centred on the button.
        QPixmap glyph(22, 10);
        glyph.fill(Qt::transparent);
        QPainter p(&glyph);
        p.setPen(Qt::black);
        p.setBrush(color);
        p.drawPolygon(QPolygon({QPoint(6, 0), QPoint(16, 0), QPoint(11, 9)}));
        return QIcon(glyph);
    };
    btnStartTime = makeButton(MeasureImage, 22, 10, QStringLiteral("Start Play Marker"));
    btnEndTime = makeButton(MeasureImage, 22, 10, QStringLiteral("End Play Masrker"));
    btnStartTime->setIcon(markerGlyph(QColor(0, 160, 0)));
    btnEndTime->setIcon(markerGlyph(QColor(200, 0, 0)));
    // The markers are drawn borderless and flat, and start disabled; the end marker is also
    // hidden.
    for (QToolButton* marker : {btnStartTime, btnEndTime}) {
        marker->setIconSize(QSize(22, 10));
        marker->setAutoRaise(false);
        marker->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        marker->setEnabled(false);
    }
    btnEndTime->hide();

    // Placed by absolute geometry inside the ruler image, not by a layout.
    auto* quantiseBar = new QWidget(MeasureImage);
    quantiseBar->setGeometry(2, 0, 80, 25);
    QuantiseButton = new QToolButton(quantiseBar);
    QuantiseButton->setGeometry(0, 1, 80, 23);
    QuantiseButton->setText(QStringLiteral("Quantise"));
    QuantiseButton->setToolTip(QStringLiteral("Event Time Quantisation"));
    // In MenuButtonPopup mode the arrow opens the grid menu and the button face emits clicked;
    // CreateQuantiseMenu connects both.
    QuantiseButton->setPopupMode(QToolButton::MenuButtonPopup);
    QuantiseButton->setFocusPolicy(Qt::NoFocus);

    // Shown until a cursor time replaces it.
    txtCurrentTime = new QLabel(QStringLiteral("1:01:000"), MeasureImage);
    txtCurrentTime->setGeometry(88, 1, 115, 22);
    txtCurrentTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtCurrentTime->setToolTip(QStringLiteral("Cursor position"));
    QFont timeFont(QStringLiteral("MS Sans Serif"));
    timeFont.setPixelSize(16);
    txtCurrentTime->setFont(timeFont);
    txtCurrentTime->setStyleSheet(QStringLiteral("QLabel { background: white; color: #800000; }"));

    // Their positions are set in FormShow, where the ruler image's width is known: ZoomOut at
    // width − 20 and ZoomIn at width − 32.
    ZoomInBtn = makeButton(MeasureImage, 17, 12, QStringLiteral("Zoom In"));
    ZoomInBtn->setText(QStringLiteral("+"));
    ZoomOutBtn = makeButton(MeasureImage, 17, 12, QStringLiteral("Zoom Out"));
    ZoomOutBtn->setText(QStringLiteral("-"));
    connect(ZoomInBtn, &QToolButton::clicked, this, [this] { ZoomIn(); });
    connect(ZoomOutBtn, &QToolButton::clicked, this, [this] { ZoomOut(); });
    outer->addWidget(MeasurePanel);

    // A 4-pixel handle, and neither side can be collapsed to nothing.
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);

    // Must be a TTreeView: EditingRowText, FormKeyDown and eventFilter cast TreeView to it.
    TreeView = new TTreeView(Splitter1);
    TreeView->setColumnCount(1);
    TreeView->header()->hide();
    TreeView->setFrameShape(QFrame::NoFrame);
    TreeView->setIndentation(23);
    TreeView->setMinimumWidth(100);
    TreeView->setUniformRowHeights(true);
    // The delegate is owned by the tree; the form is its `keys` filter.
    TreeView->setItemDelegate(new TRowDelegate(TreeView, this));
    TreeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A name is edited only with the platform's edit key, not by clicking a row.
    TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows use the tool-tip colours. The inactive highlight copies the active one, so the selected
    // row stays marked while focus is elsewhere.
    QPalette tip = TreeView->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Text, tip.color(QPalette::ToolTipText));
    tip.setColor(QPalette::Inactive, QPalette::Highlight, tip.color(QPalette::Active, QPalette::Highlight));
    TreeView->setPalette(tip);
    QFont treeFont(QStringLiteral("MS Sans Serif"));
    treeFont.setPixelSize(13);
    TreeView->setFont(treeFont);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Both the viewport (mouse, paint, resize and drops) and the tree itself (keys) are filtered
    // by the form.
    TreeView->viewport()->installEventFilter(this);
    TreeView->installEventFilter(this);
    // Drops must be accepted on the viewport too, since that is where eventFilter takes DragEnter,
    // DragMove and Drop.
    TreeView->setAcceptDrops(true);
    TreeView->viewport()->setAcceptDrops(true);

    auto* right = new QWidget(Splitter1);
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    // The instrument column is 47 pixels wide, beside the time line.
    InstrPanel = new QWidget(right);
    InstrPanel->setFixedWidth(47);
    InstrPanel->setFont(kvSmallFont(8));
    rightLayout->addWidget(InstrPanel, 0, Qt::AlignTop);
    InstrPanel->setMinimumHeight(0);
    rightLayout->setAlignment(InstrPanel, Qt::Alignment());
    Panel1 = new QWidget(right);
    Panel1->setFont(kvSmallFont(10));
    rightLayout->addWidget(Panel1, 1);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    // The time line takes all spare height; the 20-pixel scroll bar sits under it.
    Image1 = new TTimeLineImage(this, Panel1);
    panelLayout->addWidget(Image1, 1);
    ScrollBar = new QScrollBar(Qt::Horizontal, Panel1);
    ScrollBar->setFixedHeight(20);
    ScrollBar->setFocusPolicy(Qt::NoFocus);
    panelLayout->addWidget(ScrollBar);

    Splitter1->addWidget(TreeView);
    Splitter1->addWidget(right);
    // Only the right side grows with the window; the tree keeps its width, starting at 177 pixels.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({177, 800});
    outer->addWidget(Splitter1, 1);

    // Fires once, 300 ms after each start, into Timer1Timer.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(300);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    PopupMenu1 = new QMenu(this);
    QAction* zoomIn = PopupMenu1->addAction(QStringLiteral("Zoom In"), this, [this] { ZoomIn(); });
    zoomIn->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_I));
    QAction* zoomOut = PopupMenu1->addAction(QStringLiteral("Zoom Out"), this, [this] { ZoomOut(); });
    zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    PopupMenu1->addSeparator();
    PopupMenu1->addAction(QStringLiteral("Reset Play Markers"), this, [this] { ResetPlayTimeClick(); });
    PopupMenu1->addAction(QStringLiteral("Reset Composition Time"), this,
                          [this] { ResetCompTimeClick(); });
    // Added to the form with WidgetWithChildrenShortcut, so the keys work anywhere inside this
    // window but not in another open view.
    for (QAction* a : {zoomIn, zoomOut}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    CreateQuantiseMenu();

    PropertiesMenu = new QMenu(this);
    // A command with a key gets that key across the whole window; one without a key is reachable
    // only from the menu.
    auto addCommand = [this](const QString& caption, const QKeySequence& key, auto handler) {
        QAction* a = PropertiesMenu->addAction(caption, this, handler);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        return a;
    };
    Properties1 = addCommand(QStringLiteral("Properties..."), QKeySequence(Qt::CTRL | Qt::Key_E),
                             [this] { OpenObjectEditorClick(); });
    // The default action is shown as the menu's main entry.
    PropertiesMenu->setDefaultAction(Properties1);
    Instrument1 = addCommand(QStringLiteral("Instrument..."), QKeySequence(Qt::CTRL | Qt::Key_I),
                             [this] { OpenInstrumentEditorClick(); });
    addCommand(QStringLiteral("Rename"), QKeySequence(), [this] { Rename1Click(); });
    Looping1 = addCommand(QString::fromLatin1(kLoopCaption), QKeySequence(Qt::CTRL | Qt::Key_L),
                          [this] { Looping1Click(); });
    // Ctrl+S is the main window's "&Save" as well; two commands on one key
    // would leave the key dead, and saving is what a user expects of it.
    RandomSeed1 = addCommand(QStringLiteral("Random Seed..."), QKeySequence(), [this] { RandomSeed1Click(); });
    // Both show a check mark, which the menu's popup handler can set.
    for (QAction* a : {Looping1, RandomSeed1})
        a->setCheckable(true);
    QMenu* position = PropertiesMenu->addMenu(QStringLiteral("Position"));
    // Keeping the submenu's own action lets the whole Position submenu be handled as one item.
    Position1 = position->menuAction();
    // The window's own keys Ctrl+Up and Ctrl+Down move the row as well.
    QAction* moveUp = position->addAction(QStringLiteral("Move Up"), this, [this] { MoveUp1Click(); });
    QAction* moveDown = position->addAction(QStringLiteral("Move Down"), this, [this] { MoveDown1Click(); });
    // Ctrl+U and Ctrl+D are added to the window like the other command keys.
    moveUp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    moveDown->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    for (QAction* a : {moveUp, moveDown}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    QMenu* eventMenu = PropertiesMenu->addMenu(QStringLiteral("Event"));
    Event1 = eventMenu->menuAction();
    eventMenu->addAction(QStringLiteral("Edit Selected Event..."), this,
                         [this] { OpenDataEditorClick(); });
    eventMenu->addAction(QStringLiteral("Delete Selected Event"), this, [this] { DeleteDataClick(); });
    PropertiesMenu->addSeparator();
    // One handler serves all three progression commands, told apart by the TAMOCodes value passed
    // in.
    LoadProgression1 = addCommand(QStringLiteral("Load Progression..."), QKeySequence(),
                                  [this] { ProgressionClick(TAMOCodes::amoLoadProgression); });
    AppendProgression1 = addCommand(QStringLiteral("Append Progression..."), QKeySequence(),
                                    [this] { ProgressionClick(TAMOCodes::amoAppendProgression); });
    SaveProgression1 = addCommand(QStringLiteral("Save Progression..."), QKeySequence(),
                                  [this] { ProgressionClick(TAMOCodes::amoSaveProgression); });
    LoadPreset1 = addCommand(QStringLiteral("Load Preset..."), QKeySequence(), [this] { LoadPresetClick(); });
    SavePreset1 = addCommand(QStringLiteral("Save Preset..."), QKeySequence(), [this] { SavePresetClick(); });
    PropertiesMenu->addSeparator();
    addCommand(QStringLiteral("Insert Component..."), QKeySequence(Qt::Key_Insert),
               [this] { InsertClick(); });
    // Shift+Insert copies the selected component; Insert alone inserts one.
    CopyComponent1 = addCommand(QStringLiteral("Copy"), QKeySequence(Qt::SHIFT | Qt::Key_Insert),
                                [this] { CopyComponentClick(); });
    // Ctrl+Del reaches the command through the window's keys, which leave
    // it to a row's text while that is edited.
    PropertiesMenu->addAction(QStringLiteral("Delete"), this, [this] { DeleteObjectClick(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    PropertiesMenu->addSeparator();
    addCommand(QStringLiteral("Help..."), QKeySequence(), [this] { Help1Click(); });
    // The menu's entries are brought up to date just before each showing.
    connect(PropertiesMenu, &QMenu::aboutToShow, this, [this] { PropertiesMenuPopup(); });
    // A right-click on a row makes that row current first, so the menu acts on it. On empty space
    // the current row stays as it was.
    connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = TreeView->itemAt(pos))
            TreeView->setCurrentItem(item);
        PropertiesMenu->popup(TreeView->viewport()->mapToGlobal(pos));
    });

    // A mouse press makes its row current before it selects it, the keys do
    // both at once: the view follows whichever comes last.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeViewChange(); });
    connect(TreeView, &QTreeWidget::itemSelectionChanged, this, [this] { TreeViewChange(); });
    // Collapsing the composition's top row is undone at once. Any other collapse moves the rows
    // below it, so all instrument panels are hidden and the time line is cleared.
    connect(TreeView, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (item && !item->parent() && ObjectOf(item) == FRoot) {
            item->setExpanded(true);  // the root row stays open
            return;
        }
        for (InstrDisplay* record : FInstrDisplays)
            record->Panel->hide();
        ClearTimeLine();
    });
    // A finished rename arrives as itemChanged.
    connect(TreeView, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int) { TreeViewEdited(item); });
    // Scrolling the rows redraws the time line so it stays level with them.
    connect(TreeView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { InvalidateTree(); });
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollBarChange(); });
    // Example: with a large change of 9600 ticks, a click to the right of the thumb moves it from
    // 1000 to 10600, whatever the page size is.
    connect(ScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        // A click beside the thumb moves by the large change, not the page.
        if (action == QAbstractSlider::SliderPageStepAdd)
            ScrollBar->setSliderPosition(ScrollBar->value() + FLargeChange);
        else if (action == QAbstractSlider::SliderPageStepSub)
            ScrollBar->setSliderPosition(ScrollBar->value() - FLargeChange);
    });
    // Moving the splitter changes the time line's width, and so the scroll bar's page.
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { FormResize(); });
}

void TChildForm::CreateQuantiseMenu()
{
    // One checkable entry per entry of kvQuantiseGrids, each holding its tick count. The action
    // group makes them exclusive. The entry whose ticks equal FQuantise starts checked.
    // kQuantiseLooks is indexed with the same i, so it must have at least kvQuantiseGridCount
    // entries.
    PopupMenu2 = new QMenu(this);
    auto* group = new QActionGroup(PopupMenu2);
    for (int i = 0; i < kvQuantiseGridCount; ++i) {
        QAction* a = PopupMenu2->addAction(QString::fromLatin1(kvQuantiseGrids[i].Caption));
        a->setData(kvQuantiseGrids[i].Ticks);
        a->setCheckable(true);
        a->setChecked(kvQuantiseGrids[i].Ticks == FQuantise);
        a->setVisible(kQuantiseLooks[i].Shown);
        a->setIcon(QIcon(QPixmap::fromImage(kvQuantisePicture(kQuantiseLooks[i].Image))));
        group->addAction(a);
        if (i + 1 < kvQuantiseGridCount)  // the last choice has no handler of its own
            connect(a, &QAction::triggered, this, [this, i] { QuantiseClick(i); });
    }
    // The menu must be set before the button's look is finished and ShowQuantisePicture draws the
    // current grid.
    QuantiseButton->setMenu(PopupMenu2);
    QuantiseButton->setIconSize(QSize(20, 20));
    QuantiseButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ShowQuantisePicture();
    connect(QuantiseButton, &QToolButton::clicked, this, [this] { QuantiseButtonClick(); });
    // While the grid is being chosen the button shows no grid of its own.
    connect(PopupMenu2, &QMenu::aboutToShow, this, [this] { ShowQuantiseIndeterminate(); });
    connect(PopupMenu2, &QMenu::aboutToHide, this, [this] { ShowQuantisePicture(); });
}

void TChildForm::PlaceInFrame()
{
    // The main window may itself be the MDI area or may hold one. Without either, the form is
    // shown as a top-level window.
    auto* main = qobject_cast<QWidget*>(kvMainForm());
    QMdiArea* area = main ? qobject_cast<QMdiArea*>(main) : nullptr;
    if (main && !area)
        area = main->findChild<QMdiArea*>();
    if (area) {
        // The sub-window also deletes itself on close and opens maximized.
        QMdiSubWindow* sub = area->addSubWindow(this);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->showMaximized();
    } else {
        show();
    }
}

// ---------------------------------------------------------------------------
// Plain accessors

const QString& TChildForm::GetRootName()
{
    // A static empty string, so a reference can still be returned when there is no root.
    static const QString none;
    return FRoot ? FRoot->GetName() : none;
}

const QString& TChildForm::GetFileName()
{
    static const QString none;
    return FRoot ? FRoot->GetFileName() : none;
}

int TChildForm::GetViewIndex() { return FViewIndex; }

void TChildForm::GetTimelineInfo(TTimelineInfo& info)
{
    info.Canvas = FCanvas;
    info.LeftTime = LeftTime();
    info.Width = TimeLineWidth();
    // At least 1, so a receiver can divide by it. Example: 0.5 ticks per pixel truncates to 0 and
    // is sent as 1.
    info.TicksPerPixel = std::max(1, int(FTicksPerPixel));
}

// Collects the parameter objects of the whole tree below the root. The device comes from the first
// one that has an instrument; with no root, or no instrument, the answer is 0.
int TChildForm::GetDeviceID()
{
    if (!FRoot)
        return 0;
    TParametersVector all;
    FRoot->CollectParameters(all, 0);
    for (TAbstrParameters* parms : all)
        if (parms)
            if (TAbstrInstrument* instrument = parms->GetInstrument())
                return instrument->GetDeviceID();
    return 0;
}

int TChildForm::GetCursorTime() { return FCursorTime; }
TAbstrMusicObject* TChildForm::GetRootObject() { return FRoot; }

TAbstrMusicObject* TChildForm::GetSelectedObject()
{
    // With no row selected, the whole composition counts as selected.
    QTreeWidgetItem* item = SelectedItem();
    return item ? ObjectOf(item) : FRoot;
}

int TChildForm::GetStartTime() { return FSelStart; }
int TChildForm::GetEndTime() { return FSelEnd; }
int TChildForm::GetPlayStart() { return FPlayStart; }
int TChildForm::GetPlayEnd() { return FPlayEnd; }
int TChildForm::GetAuxValue1() { return FAuxValue1; }
int TChildForm::GetAuxValue2() { return FAuxValue2; }

void TChildForm::SelectObject(TAbstrMusicObject* object)
{
    // An object with no row, or null, leaves the tree with neither a selection nor a current row.
    QTreeWidgetItem* item = object ? FindNode(object) : nullptr;
    if (item) {
        TreeView->setCurrentItem(item);
    } else {
        TreeView->clearSelection();
        TreeView->setCurrentItem(nullptr);
    }
}

void TChildForm::SetStartTime(int time)
{
    // The start never passes the end. Example: with FSelEnd at 960, SetStartTime(1200) stores 960.
    // The tree is invalidated only when the requested time differs.
    if (time != FSelStart) {
        FSelStart = std::min(time, FSelEnd);
        InvalidateTree();
    }
}

void TChildForm::SetEndTime(int time)
{
    if (time != FSelEnd) {
        FSelEnd = std::max(time, FSelStart);
        InvalidateTree();
    }
}

// The play markers are clamped the same way, but nothing is redrawn.
void TChildForm::SetPlayStart(int time) { FPlayStart = std::min(time, FPlayEnd); }
void TChildForm::SetPlayEnd(int time) { FPlayEnd = std::max(time, FPlayStart); }
void TChildForm::SetAuxValue1(int value) { FAuxValue1 = value; }
void TChildForm::SetAuxValue2(int value) { FAuxValue2 = value; }

void TChildForm::Save()
{
    // Saves under the composition's own file name through the factory. The row names are then kept
    // as stored, and the title is brought up to date.
    if (!FRoot || !FFactory)
        return;
    FFactory->Save(FRoot->GetFileName(), FRoot);
    KeepNamesAsStored();
    UpdateCaption();
}

void TChildForm::SaveAs()
{
    if (!FRoot || !FFactory)
        return;
    // The factory chooses the name; a cancelled dialog still passes through the same updates.
    FFactory->SaveAs(FRoot);
    KeepNamesAsStored();
    UpdateCaption();
}

// ---------------------------------------------------------------------------
// Rebuilding from the composition

void TChildForm::UpdateCaption()
{
    // Only a composition without a parent sets the window title.
    if (FRoot && !FRoot->GetParent())
        setWindowTitle(QString::fromLatin1(kCaptionPrefix) + FRoot->GetName());
}

void TChildForm::RefreshTiming()
{
    // Each of Length, TicksPerBeat and BeatsPerMeasure keeps its old value when the root gives
    // none, and negatives become 0. A new length resets both the composition and play times.
    TAbstrMusicObject* root = RootOf(FRoot);
    if (!root)
        return;
    QVariant value;
    root->GetAttributeValue(QStringLiteral("Length"), value);
    if (value.isValid()) {
        const int length = std::max(0, value.toInt());
        if (length != FLength) {
            FLength = length;
            ResetCompTimeClick();
            ResetPlayTimeClick();
        }
    }
    value = QVariant();
    root->GetAttributeValue(QStringLiteral("TicksPerBeat"), value);
    if (value.isValid())
        FTicksPerBeat = std::max(0, value.toInt());
    value = QVariant();
    root->GetAttributeValue(QStringLiteral("BeatsPerMeasure"), value);
    if (value.isValid())
        FBeatsPerMeasure = std::max(0, value.toInt());
    // Computed in 64 bits and then clamped. Example: 480 ticks × 4 beats = 1920 ticks per measure.
    FTicksPerMeasure = clampToInt(int64_t(FTicksPerBeat) * FBeatsPerMeasure);
    UpdateScrollBar();
}

void TChildForm::UpdateScrollBar()
{
    // The scroll span is the composition length, and the selection end is cut to it.
    if (FRoot)
        FScrollMax = FLength;
    FSelEnd = std::min(FSelEnd, FScrollMax);
    // Example: 1920 ticks per measure gives a small change of 960 and a large change of 9600.
    const int smallChange = FTicksPerMeasure / 2;
    FLargeChange = clampToInt(int64_t(smallChange) * 10);
    // The page is the visible width in ticks, capped at the span. Example: 800 pixels × 10 = 8000
    // ticks. With a length of 19200, the range is 0..11200, so the last page ends at the end. Both
    // steps are kept at least 1.
    FPageSize = std::max(0, clampToInt(std::min(double(TimeLineWidth()) * FTicksPerPixel,
                                                double(FScrollMax))));
    ScrollBar->setRange(0, std::max(0, FScrollMax - FPageSize));
    ScrollBar->setSingleStep(std::max(1, smallChange));
    ScrollBar->setPageStep(std::max(1, FPageSize));
}

// ---------------------------------------------------------------------------
// Window handlers

void TChildForm::showEvent(QShowEvent* e)
{
    TAbstrMusicForm::showEvent(e);
    // The rest runs only on the first show. It connects the sub-window, so FormActivate runs each
    // time the window turns active, not on every state change.
    if (FShown)
        return;
    FShown = true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        connect(sub, &QMdiSubWindow::windowStateChanged, this,
                [this](Qt::WindowStates before, Qt::WindowStates now) {
                    if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                        FormActivate();
                });
    }
    FormShow();
}

void TChildForm::FormShow()
{
    // The selection start goes back to 0, and play and composition times are reset only when their
    // controllers exist.
    FSelStart = 0;
    if (FRoot) {
        if (FIOController)
            ResetPlayTimeClick();
        if (FEngine)
            ResetCompTimeClick();
    }
    ZoomOutBtn->move(MeasureImage->width() - 20, 1);
    ZoomInBtn->move(MeasureImage->width() - 32, 1);
}

void TChildForm::FormActivate()
{
    if (!FRoot) {
        // Queued so that the close does not run inside the activation itself.
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
        return;
    }
    UpdateCaption();
    RefreshRowNames();  // another view of the composition may have renamed them
    // Reread on each activation, since playing or composing may have started or stopped from
    // another window.
    FComposing = FEngine && FEngine->IsComposing(FRoot);
    FPlaying = FIOController && FIOController->IsPlaying(FRoot);
}

void TChildForm::FormResize()
{
    if (FRoot) {
        UpdateScrollBar();
        InvalidateTree();
    }
}

void TChildForm::paintEvent(QPaintEvent* e)
{
    TAbstrMusicForm::paintEvent(e);
    // A view that lost its composition after being shown closes itself. FClosing prevents a second
    // close during FormClose.
    if (!FRoot && FShown && !FClosing)
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

bool TChildForm::FormCloseQuery()
{
    if (FRoot) {
        // Playback and composing are stopped before asking. The queued events are then handled, so
        // the Changed attribute is read after they settle.
        if (FIOController)
            FIOController->StopIfPlaying(FRoot);
        if (FEngine)
            FEngine->Stop();
    }
    QCoreApplication::processEvents();
    // Without a composition there is nothing to keep, and the view may close.
    TAbstrMusicObject* top = RootOf(FRoot);
    if (!top)
        return true;
    QVariant changed;
    top->GetAttributeValue(QStringLiteral("Changed"), changed);
    if (!changed.toBool())
        return true;
    // Any answer but "Save" and "&Close" keeps the work open.
    const int result = TCloseDialog::CloseMsg(top->GetName() + QString::fromLatin1(kUnsavedSuffix));
    if (result != TCloseDialog::crSave && result != TCloseDialog::crClose)
        return false;
    // Saving decides: the view closes only if Changed is false afterwards.
    if (result == TCloseDialog::crSave) {
        // As Save does: in place when the composition has its own file.
        if (top->GetFileName().isEmpty())
            SaveAs();
        else
            Save();
        // A save whose dialog was cancelled, or that failed, leaves the
        // work unsaved: the view stays open.
        top->GetAttributeValue(QStringLiteral("Changed"), changed);
        return !changed.toBool();
    }
    return true;
}

void TChildForm::FormClose()
{
    QCoreApplication::processEvents();
    // Set first, so that a later closeEvent accepts at once and paintEvent queues no second close.
    FClosing = true;
    Timer1->stop();
    if (FRoot) {
        TAbstrMusicObject* root = FRoot;
        // FRoot is cleared before the detach, so code reached from here sees no composition.
        FRoot = nullptr;
        FCurrentObject = nullptr;
        FSelectedEvent = nullptr;
        root->RemoveView(this);
        {
            // Clearing the tree with signals blocked keeps currentItemChanged from calling
            // TreeViewChange on rows that are going away.
            const QSignalBlocker block(TreeView);
            TreeView->clear();
            FLastTopItem = nullptr;
        }
        RemoveAllInstrumentPanels();
        // The composition is deleted only when no view is left and it has no parent. Its undo
        // entries go first, so none of them refers to a deleted object.
        if (!root->HasViews() && !root->GetParent()) {
            if (TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr)
                undo->ClearFor(root);
            delete root;
        }
    }
}

void TChildForm::closeEvent(QCloseEvent* e)
{
    // A close already run through FormClose is accepted without asking again.
    if (FClosing) {
        e->accept();
        return;
    }
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    FormClose();
    e->accept();
}

bool TChildForm::EditingRowText() const
{
    return static_cast<TTreeView*>(TreeView)->Editing();
}

// While a row's name is being typed the keys belong to the name, all but
// Ctrl+Up and Ctrl+Down: those move the row, with the name typed so far.
bool TChildForm::FormKeyDown(QKeyEvent* e)
{
    // Returns true when the key was used. Ctrl+Up and Ctrl+Down are checked first, so they work
    // even while a name is being edited; that edit is committed before the row moves. Space and
    // Enter are passed to the main window as play and compose toggles. Delete removes the selected
    // event, and Ctrl+Delete the object.
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    if ((e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) && ctrl) {
        if (EditingRowText())
            static_cast<TTreeView*>(TreeView)->EndEditing();
        if (e->key() == Qt::Key_Up)
            MoveUp1Click();
        else
            MoveDown1Click();
        return true;
    }
    if (EditingRowText())
        return false;
    switch (e->key()) {
    case Qt::Key_Space:
        kvPostMessage(kvMainForm(), WM_TOGGLEPLAY, 0, 0);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        kvPostMessage(kvMainForm(), WM_TOGGLECOMPOSE, 0, 0);
        return true;
    case Qt::Key_Delete:
        if (ctrl)
            DeleteObjectClick();
        else
            DeleteDataClick();
        return true;
    default:
        return false;
    }
}

void TChildForm::keyPressEvent(QKeyEvent* e)
{
    // Keys FormKeyDown leaves alone go on to the base form.
    if (!FormKeyDown(e))
        TAbstrMusicForm::keyPressEvent(e);
}

bool TChildForm::eventFilter(QObject* watched, QEvent* e)
{
    // During destruction no member is touched.
    if (FDestroying)
        return false;
    if (watched == TreeView->viewport()) {
        // Every repaint of the rows marks the time line dirty and repaints it, so the two stay
        // level.
        if (e->type() == QEvent::Paint) {
            FTimeLineDirty = true;
            Image1->update();
        } else if (e->type() == QEvent::Resize) {
            InvalidateTree();
        } else if (e->type() == QEvent::MouseButtonPress) {
            // Each press clears the flag before TreeViewMouseDown and TreeViewMouseMove can set it
            // again.
            FReleaseEndsDrag = false;
            TreeViewMouseDown(static_cast<QMouseEvent*>(e));
        } else if (e->type() == QEvent::MouseMove) {
            if (TreeViewMouseMove(static_cast<QMouseEvent*>(e)))
                return true;
        } else if (e->type() == QEvent::MouseButtonRelease) {
            // When a drag has ended the press, the release is swallowed and the tree's press state
            // is cleared, as EndPress describes.
            FDragObject = nullptr;
            InvalidateTree();
            if (FReleaseEndsDrag) {
                FReleaseEndsDrag = false;
                static_cast<TTreeView*>(TreeView)->EndPress();
                return true;
            }
        } else if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            // Every source is welcome; the drop sorts them out.
            static_cast<QDragMoveEvent*>(e)->acceptProposedAction();
            return true;
        } else if (e->type() == QEvent::Drop) {
            // The drop is accepted first; TreeViewDragDrop receives its data and viewport
            // position.
            auto* drop = static_cast<QDropEvent*>(e);
            drop->acceptProposedAction();
            TreeViewDragDrop(drop->mimeData(), drop->position().toPoint());
            return true;
        }
    } else if (watched == TreeView && e->type() == QEvent::KeyPress) {
        if (FormKeyDown(static_cast<QKeyEvent*>(e)))
            return true;
    } else if (e->type() == QEvent::KeyPress && watched->parent() == TreeView->viewport()) {
        // The name box takes Ctrl+Up and Ctrl+Down for itself; they move the row.
        auto* key = static_cast<QKeyEvent*>(e);
        // Only Ctrl+Up and Ctrl+Down are taken from the name editor; every other key stays with
        // it.
        if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && (key->modifiers() & Qt::ControlModifier))
            return FormKeyDown(key);
    } else if (e->type() == QEvent::MouseButtonPress) {
        // The mode may have changed elsewhere since the panel last showed it.
        if (auto* panel = qobject_cast<TDOPanel*>(watched))
            FPanelModeAtPress = panel->Parameters ? int(panel->Parameters->GetCompositionMode())
                                                  : panel->GetMode();
    }
    // Anything not swallowed above still goes through the base filter.
    return TAbstrMusicForm::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// The exports' common path

TAbstrMusicForm* kvOpenGeneralView(TAbstrFactory* factory, TAbstrMusicObject* obj, int viewIndex,
                                   bool reuseOpen)
{
    // Any failure, including a throw from the form's constructor, ends in the opening-error
    // message and a null result.
    try {
        TAbstrMusicObject* root = RootOf(obj);
        if (!root)
            throw std::runtime_error("no composition");
        // Only one view per view index: the open one is handed back if `reuseOpen`, otherwise
        // null, and no second view is made.
        if (TAbstrMusicForm* open = root->FindView(viewIndex))
            return reuseOpen ? open : nullptr;
        auto* form = new TChildForm(factory, viewIndex, root);
        form->PlaceInFrame();
        return form;
    } catch (...) {
        kvShowMessage(QString::fromLatin1(kErrorOpening));
        return nullptr;
    }
}
