#include "child.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <set>

#include "abstrcompenv.h"
#include "abstrdbconnect.h"
#include "abstreditor.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "abstriodevice.h"
#include "abstrmusicobject.h"
#include "abstrundobuffer.h"
#include "bytestream.h"
#include "closequery.h"
#include "displaycolors.h"
#include "dopanel.h"
#include "kvcursors.h"
#include "kvmessages.h"
#include "loopeditor.h"
#include "kvwindowmessages.h"
#include "rgseededitor.h"

namespace {

// The texts this window shows.
const char* const kCaptionPrefix = "General-";
const char* const kUnsavedSuffix = " changes have not been saved!";
const char* const kErrorOpening = "Error Opening Editor Form!";
const char* const kConfirmDelete = "Confirm DELETE ";
const char* const kNoInstrument = "The selected component does not have an instrument.";
const char* const kPanelHint = "Left Button-Lock : Right Button-Play Parameters";
const char* const kLoopCaption = "Loop...";
const char* const kLoopCountCaption = "Loop Ct: %1...";

constexpr int kRowHeight = 28;
constexpr int kPencilCursor = 1;  // the screen's custom cursor the main program loads
constexpr int kStateVersion = 402;
constexpr int kPanelWidth = 42;
constexpr int kPanelHeight = 27;


// The quantise grid's choices in menu order: caption, ticks, image, shown.
struct TQuantiseItem {
    const char* Caption;
    int Ticks;
    int Image;
    bool Shown;
};
const TQuantiseItem kQuantiseItems[] = {
    {"Dotted Whole (1440)", 1440, 0, true},
    {"Whole Note (960)", 960, 1, true},
    {"Dotted Half (720)", 720, 3, true},
    {"Whole Triplet (640)", 640, 2, true},
    {"Half Note (480)", 480, 4, true},
    {"Dotted Quarter (360)", 360, 6, true},
    {"Half Triplet (320)", 320, 5, true},
    {"Quarter Note (240)", 240, 7, true},
    {"Dotted Eighth (180)", 180, 9, true},
    {"Quarter Triplet (160)", 160, 8, true},
    {"Eighth Note (120)", 120, 10, true},
    {"Dotted Sixteenth (90)", 90, 12, true},
    {"Eigth Triplet (80)", 80, 11, true},
    {"Sixteenth (60)", 60, 13, true},
    {"Dotted Thirty-second (45)", 45, 15, false},
    {"Sixteenth Triplet (40)", 40, 14, false},
    {"Thirty-second  Note (30)", 30, 16, false},
    {"Thirty-second  Triplet (20)", 20, 17, false},
};
constexpr int kQuantiseCount = int(sizeof kQuantiseItems / sizeof kQuantiseItems[0]);

// A view message this window reacts to (the others pass by untouched).
bool isViewMessage(int type)
{
    switch (type) {
    case WM_DEVICECHANGE: case WM_OBJECTCHANGED: case WM_COMPOSESTARTED:
    case WM_COMPOSEPROGRESS: case WM_COMPOSESTEP: case WM_COMPOSEDONE:
    case WM_PLAYSTOPPED: case WM_REWIND: case WM_OBJECTINSERTED: case WM_OBJECTDELETED:
    case WM_REFRESHVIEW: case WM_INSERTALGORITHM: case WM_CMDINSERTCOMPONENT:
    case WM_CMDDELETECOMPONENT: case WM_CMDCOPYCOMPONENT: case WM_CMDPROPERTIES:
    case WM_CMDINSTRUMENT: case WM_CMDEDITEVENT: case WM_CMDDELETEEVENT:
    case WM_COMPOSEMODECHANGED: case WM_MUTESOLOCHANGED:
        return true;
    default:
        return false;
    }
}

// A frame drawn by inverting what is under it, so that drawing it again takes
// it away.
void invertFrame(QPainter& p, const TFrame& f)
{
    p.save();
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::black, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(QPolygon({QPoint(f.X1, f.Y1), QPoint(f.X2, f.Y1), QPoint(f.X2, f.Y2), QPoint(f.X1, f.Y2)}));
    p.restore();
}

// The ruler's drag band between two columns, inverted like the frame.
void invertRulerBand(QImage& ruler, int x1, int x2)
{
    QPainter p(&ruler);
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.fillRect(QRect(x1, 12, x2 - x1, 12), Qt::black);
}

int clampToInt(double v)
{
    if (!(v == v))
        return 0;
    if (v >= double(INT_MAX))
        return INT_MAX;
    if (v <= double(INT_MIN))
        return INT_MIN;
    return int(v);  // truncation toward zero
}

int clampToInt(int64_t v)
{
    return int(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, v)));
}

// A rectangle as the drawing rules give them: right and bottom excluded,
// outline with the current pen, inside with the current brush.
void drawRectangle(QPainter& p, int x1, int y1, int x2, int y2)
{
    if (x2 <= x1 || y2 <= y1)
        return;
    if (x2 - x1 == 1 || y2 - y1 == 1 || p.pen().style() == Qt::NoPen) {
        p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), p.pen().style() == Qt::NoPen
                                                           ? p.brush()
                                                           : QBrush(p.pen().color()));
        return;
    }
    p.drawRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

bool hasFlag(TAbstrMusicObject* obj, int flag)
{
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    return parms && (parms->GetParmTypeFlags() & flag);
}

bool isInSubtree(TAbstrMusicObject* node, TAbstrMusicObject* top)
{
    for (; node; node = node->GetParent())
        if (node == top)
            return true;
    return false;
}

// Every tree row is as high as the row pictures of the original image list.
class TRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kRowHeight);
        return size;
    }
};

// The tree, with the one thing its class keeps to itself: whether a row's
// text is being edited.
class TTreeView : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;
    bool Editing() const { return state() == QAbstractItemView::EditingState; }
};

}  // namespace

// The time line's picture: shows the backing bitmap the rows are drawn into.
class TTimeLineImage : public QWidget {
public:
    TTimeLineImage(TChildForm* owner, QWidget* parent) : QWidget(parent), Owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setCursor(Qt::BusyCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (Owner->FTimeLineDirty || Owner->FBitmap.size() != size()) {
            InPaint = true;
            Owner->PaintTimeLine();
            InPaint = false;
        }
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawImage(0, 0, Owner->FBitmap);
    }
    void resizeEvent(QResizeEvent*) override { Owner->FormResize(); }
    void mousePressEvent(QMouseEvent* e) override { Owner->Image1MouseDown(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Owner->Image1MouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Owner->Image1MouseUp(e); }
    void contextMenuEvent(QContextMenuEvent* e) override
    {
        // A right press on an event opens its editor instead.
        if (!Owner->FSelectedEvent)
            Owner->PopupMenu1->popup(e->globalPos());
    }

public:
    TChildForm* Owner;
    bool InPaint = false;
};

// The measure ruler's picture, with the play markers and the cursor time on it.
class TRulerImage : public QWidget {
public:
    TRulerImage(TChildForm* owner, QWidget* parent) : QWidget(parent), Owner(owner)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::ArrowCursor);
        setToolTip(QStringLiteral("Left click - Set Start Marker....  Right click - Set End Marker"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.drawImage(0, 0, Owner->FRulerBitmap);
    }
    void resizeEvent(QResizeEvent*) override
    {
        Owner->ZoomOutBtn->move(width() - 20, 1);
        Owner->ZoomInBtn->move(width() - 32, 1);
        Owner->InvalidateTree();
    }
    void mousePressEvent(QMouseEvent* e) override { Owner->MeasureImageMouseDown(e); }
    void mouseMoveEvent(QMouseEvent* e) override { Owner->MeasureImageMouseMove(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { Owner->MeasureImageMouseUp(e); }
    void mouseDoubleClickEvent(QMouseEvent*) override { Owner->MeasureImageDblClick(); }

private:
    TChildForm* Owner;
};

namespace {
// Opens the time line's painter for the length of a scope unless one is
// open already; closing it shows what was drawn.
class TCanvasScope {
public:
    explicit TCanvasScope(std::function<bool()> open, std::function<void()> close)
        : Close(std::move(close)), Opened(open())
    {
    }
    ~TCanvasScope()
    {
        if (Opened)
            Close();
    }

private:
    std::function<void()> Close;
    bool Opened;
};
}  // namespace

#define KV_CANVAS_SCOPE \
    TCanvasScope canvasScope([this] { return OpenCanvas(); }, [this] { CloseCanvas(); })

// ---------------------------------------------------------------------------
// Free helpers of the time line's geometry

int kvTimeToX(int time, int leftTime, double ticksPerPixel)
{
    if (!(ticksPerPixel > 0))
        return 0;
    return clampToInt((double(time) - double(leftTime)) / ticksPerPixel);
}

std::vector<int> kvMeasureLineColumns(int leftTime, double ticksPerPixel, int ticksPerMeasure,
                                      int width)
{
    std::vector<int> columns;
    if (ticksPerMeasure <= 0 || !(ticksPerPixel > 0))
        return columns;
    const int step = clampToInt(double(ticksPerMeasure) / ticksPerPixel);
    if (step <= 0)
        return columns;
    const int64_t measure = int64_t(std::ceil(double(leftTime) / double(ticksPerMeasure)));
    const int64_t first = measure * ticksPerMeasure;
    int x = clampToInt((double(first) - double(leftTime)) / ticksPerPixel);
    for (; x < width; x += step)
        columns.push_back(x);
    return columns;
}

TRulerMarks kvRulerMarks(int leftTime, double ticksPerPixel, int ticksPerMeasure,
                         int beatsPerMeasure, int left, int rulerWidth)
{
    TRulerMarks marks;
    if (ticksPerMeasure <= 0 || !(ticksPerPixel > 0))
        return marks;
    const int w = clampToInt(double(ticksPerMeasure) / ticksPerPixel);
    if (w <= 0)
        return marks;
    const int64_t floorMeasure = int64_t(std::floor(double(leftTime) / double(ticksPerMeasure)));
    int64_t m = floorMeasure;
    const int64_t rest = int64_t(leftTime) - floorMeasure * ticksPerMeasure;
    const int x0 = left - clampToInt(double(rest) / ticksPerPixel);
    if (w <= 36) {
        for (int64_t x = x0 - 2; x < rulerWidth; x += 2 * int64_t(w)) {
            ++m;
            marks.Labels.emplace_back(int(x - 3), clampToInt(m));
            marks.Ticks.push_back(int(x));
            marks.Ticks.push_back(int(x + w));
            ++m;
        }
    } else {
        const int b = beatsPerMeasure > 0 ? w / beatsPerMeasure : 0;
        for (int64_t x = x0 - 2; x < rulerWidth; x += w) {
            ++m;
            marks.Labels.emplace_back(int(x - 3), clampToInt(m));
            marks.Ticks.push_back(int(x));
            if (b > 0)
                for (int64_t t = x + b; t < x + w; t += b)
                    marks.Ticks.push_back(int(t));
        }
    }
    return marks;
}

// ---------------------------------------------------------------------------
// Construction and destruction

TChildForm::TChildForm(TAbstrFactory* factory, int viewIndex, TAbstrMusicObject* root)
    : TAbstrMusicForm(nullptr), FRoot(root), FFactory(factory), FViewIndex(viewIndex)
{
    setAttribute(Qt::WA_DeleteOnClose);
    CreateControls();
    if (FRoot)
        FRoot->AddView(this);
    FExpandedStates.clear();
    FRulerStart = FSelStart = FPlayCursorX = FCursorTime = 0;
    FRulerEnd = FPlayEnd = FSelEnd = FLength;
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
    TreeView->blockSignals(true);
    ScrollBar->blockSignals(true);
    Timer1->stop();
    TreeView->viewport()->removeEventFilter(this);
    TreeView->removeEventFilter(this);
    if (FRoot)
        FRoot->RemoveView(this);
    FRoot = nullptr;
    for (InstrDisplay* record : FInstrDisplays)
        delete record;
    FInstrDisplays.clear();
    delete Splitter1;
    delete MeasurePanel;
}

void TChildForm::CreateControls()
{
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
    for (QToolButton* marker : {btnStartTime, btnEndTime}) {
        marker->setIconSize(QSize(22, 10));
        marker->setAutoRaise(false);
        marker->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
        marker->setEnabled(false);
    }
    btnEndTime->hide();

    auto* quantiseBar = new QWidget(MeasureImage);
    quantiseBar->setGeometry(2, 0, 80, 25);
    QuantiseButton = new QToolButton(quantiseBar);
    QuantiseButton->setGeometry(0, 1, 80, 23);
    QuantiseButton->setText(QStringLiteral("Quantise"));
    QuantiseButton->setToolTip(QStringLiteral("Event Time Quantisation"));
    QuantiseButton->setPopupMode(QToolButton::MenuButtonPopup);
    QuantiseButton->setFocusPolicy(Qt::NoFocus);

    txtCurrentTime = new QLabel(QStringLiteral("1:01:000"), MeasureImage);
    txtCurrentTime->setGeometry(88, 1, 115, 22);
    txtCurrentTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtCurrentTime->setToolTip(QStringLiteral("Cursor position"));
    QFont timeFont(QStringLiteral("MS Sans Serif"));
    timeFont.setPixelSize(16);
    txtCurrentTime->setFont(timeFont);
    txtCurrentTime->setStyleSheet(QStringLiteral("QLabel { background: white; color: #800000; }"));

    ZoomInBtn = makeButton(MeasureImage, 17, 12, QStringLiteral("Zoom In"));
    ZoomInBtn->setText(QStringLiteral("+"));
    ZoomOutBtn = makeButton(MeasureImage, 17, 12, QStringLiteral("Zoom Out"));
    ZoomOutBtn->setText(QStringLiteral("-"));
    connect(ZoomInBtn, &QToolButton::clicked, this, [this] { ZoomIn(); });
    connect(ZoomOutBtn, &QToolButton::clicked, this, [this] { ZoomOut(); });
    outer->addWidget(MeasurePanel);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setHandleWidth(4);
    Splitter1->setChildrenCollapsible(false);

    TreeView = new TTreeView(Splitter1);
    TreeView->setColumnCount(1);
    TreeView->header()->hide();
    TreeView->setFrameShape(QFrame::NoFrame);
    TreeView->setIndentation(23);
    TreeView->setMinimumWidth(100);
    TreeView->setUniformRowHeights(true);
    TreeView->setItemDelegate(new TRowDelegate(TreeView));
    TreeView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TreeView->setEditTriggers(QAbstractItemView::EditKeyPressed);
    TreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette tip = TreeView->palette();
    tip.setColor(QPalette::Base, tip.color(QPalette::ToolTipBase));
    tip.setColor(QPalette::Text, tip.color(QPalette::ToolTipText));
    tip.setColor(QPalette::Inactive, QPalette::Highlight, tip.color(QPalette::Active, QPalette::Highlight));
    TreeView->setPalette(tip);
    QFont treeFont(QStringLiteral("MS Sans Serif"));
    treeFont.setPixelSize(13);
    TreeView->setFont(treeFont);
    TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView->viewport()->installEventFilter(this);
    TreeView->installEventFilter(this);

    auto* right = new QWidget(Splitter1);
    auto* rightLayout = new QHBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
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
    Image1 = new TTimeLineImage(this, Panel1);
    panelLayout->addWidget(Image1, 1);
    ScrollBar = new QScrollBar(Qt::Horizontal, Panel1);
    ScrollBar->setFixedHeight(20);
    ScrollBar->setFocusPolicy(Qt::NoFocus);
    panelLayout->addWidget(ScrollBar);

    Splitter1->addWidget(TreeView);
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({177, 800});
    outer->addWidget(Splitter1, 1);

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
    for (QAction* a : {zoomIn, zoomOut}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    }
    CreateQuantiseMenu();

    PropertiesMenu = new QMenu(this);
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
    PropertiesMenu->setDefaultAction(Properties1);
    Instrument1 = addCommand(QStringLiteral("Instrument..."), QKeySequence(Qt::CTRL | Qt::Key_I),
                             [this] { OpenInstrumentEditorClick(); });
    addCommand(QStringLiteral("Rename"), QKeySequence(), [this] { Rename1Click(); });
    Looping1 = addCommand(QString::fromLatin1(kLoopCaption), QKeySequence(Qt::CTRL | Qt::Key_L),
                          [this] { Looping1Click(); });
    // Ctrl+S is the main window's "&Save" as well; two commands on one key
    // would leave the key dead, and saving is what a user expects of it.
    RandomSeed1 = addCommand(QStringLiteral("Random Seed..."), QKeySequence(), [this] { RandomSeed1Click(); });
    for (QAction* a : {Looping1, RandomSeed1})
        a->setCheckable(true);
    QMenu* position = PropertiesMenu->addMenu(QStringLiteral("Position"));
    Position1 = position->menuAction();
    position->addAction(QStringLiteral("Move Up"), this, [this] { MoveUp1Click(); });
    position->addAction(QStringLiteral("Move Down"), this, [this] { MoveDown1Click(); });
    QMenu* eventMenu = PropertiesMenu->addMenu(QStringLiteral("Event"));
    Event1 = eventMenu->menuAction();
    eventMenu->addAction(QStringLiteral("Edit Selected Event..."), this,
                         [this] { OpenDataEditorClick(); });
    eventMenu->addAction(QStringLiteral("Delete Selected Event"), this, [this] { DeleteDataClick(); });
    PropertiesMenu->addSeparator();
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
    CopyComponent1 = addCommand(QStringLiteral("Copy"), QKeySequence(Qt::SHIFT | Qt::Key_Insert),
                                [this] { CopyComponentClick(); });
    PropertiesMenu->addAction(QStringLiteral("Delete"), this, [this] { DeleteObjectClick(); });
    PropertiesMenu->addSeparator();
    addCommand(QStringLiteral("Help..."), QKeySequence(), [this] { Help1Click(); });
    connect(PropertiesMenu, &QMenu::aboutToShow, this, [this] { PropertiesMenuPopup(); });
    connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (QTreeWidgetItem* item = TreeView->itemAt(pos))
            TreeView->setCurrentItem(item);
        PropertiesMenu->popup(TreeView->viewport()->mapToGlobal(pos));
    });

    // A mouse press makes its row current before it selects it, the keys do
    // both at once: the view follows whichever comes last.
    connect(TreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeViewChange(); });
    connect(TreeView, &QTreeWidget::itemSelectionChanged, this, [this] { TreeViewChange(); });
    connect(TreeView, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (item && !item->parent() && ObjectOf(item) == FRoot) {
            item->setExpanded(true);  // the root row stays open
            return;
        }
        for (InstrDisplay* record : FInstrDisplays)
            record->Panel->hide();
        ClearTimeLine();
    });
    connect(TreeView, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem* item, int) { TreeViewEdited(item); });
    connect(TreeView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { InvalidateTree(); });
    connect(ScrollBar, &QScrollBar::valueChanged, this, [this] { ScrollBarChange(); });
    connect(ScrollBar, &QScrollBar::actionTriggered, this, [this](int action) {
        // A click beside the thumb moves by the large change, not the page.
        if (action == QAbstractSlider::SliderPageStepAdd)
            ScrollBar->setSliderPosition(ScrollBar->value() + FLargeChange);
        else if (action == QAbstractSlider::SliderPageStepSub)
            ScrollBar->setSliderPosition(ScrollBar->value() - FLargeChange);
    });
    connect(Splitter1, &QSplitter::splitterMoved, this, [this] { FormResize(); });
}

void TChildForm::CreateQuantiseMenu()
{
    PopupMenu2 = new QMenu(this);
    auto* group = new QActionGroup(PopupMenu2);
    for (int i = 0; i < kQuantiseCount; ++i) {
        QAction* a = PopupMenu2->addAction(QString::fromLatin1(kQuantiseItems[i].Caption));
        a->setData(kQuantiseItems[i].Ticks);
        a->setCheckable(true);
        a->setChecked(kQuantiseItems[i].Ticks == FQuantise);
        a->setVisible(kQuantiseItems[i].Shown);
        group->addAction(a);
        if (i + 1 < kQuantiseCount)  // the last choice has no handler of its own
            connect(a, &QAction::triggered, this, [this, i] { QuantiseClick(i); });
    }
    QuantiseButton->setMenu(PopupMenu2);
    connect(QuantiseButton, &QToolButton::clicked, this, [this] { QuantiseButtonClick(); });
}

void TChildForm::PlaceInFrame()
{
    auto* main = qobject_cast<QWidget*>(kvMainForm());
    QMdiArea* area = main ? qobject_cast<QMdiArea*>(main) : nullptr;
    if (main && !area)
        area = main->findChild<QMdiArea*>();
    if (area) {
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
    info.TicksPerPixel = std::max(1, int(FTicksPerPixel));
}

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

void TChildForm::SetPlayStart(int time) { FPlayStart = std::min(time, FPlayEnd); }
void TChildForm::SetPlayEnd(int time) { FPlayEnd = std::max(time, FPlayStart); }
void TChildForm::SetAuxValue1(int value) { FAuxValue1 = value; }
void TChildForm::SetAuxValue2(int value) { FAuxValue2 = value; }

void TChildForm::Save()
{
    if (!FRoot || !FFactory)
        return;
    FFactory->Save(FRoot->GetFileName(), FRoot);
    UpdateCaption();
}

void TChildForm::SaveAs()
{
    if (!FRoot || !FFactory)
        return;
    FFactory->SaveAs(FRoot);
    UpdateCaption();
}

// ---------------------------------------------------------------------------
// Rebuilding from the composition

void TChildForm::UpdateCaption()
{
    if (FRoot && !FRoot->GetParent())
        setWindowTitle(QString::fromLatin1(kCaptionPrefix) + FRoot->GetName());
}

void TChildForm::RebuildView()
{
    if (!FRoot)
        return;
    UpdateCaption();
    TAbstrMusicObject* selected = GetSelectedObject();
    RefreshTiming();

    const QSignalBlocker block(TreeView);
    TreeView->clear();
    FLastTopItem = nullptr;
    DropStalePanels();
    QTreeWidgetItem* rootRow = NewRow(FRoot);
    TreeView->addTopLevelItem(rootRow);
    TreeView->setCurrentItem(rootRow);
    AddChildNodes(FRoot);
    TreeView->expandAll();

    SelectObject(selected);
    if (FRestorePending) {
        if (TreeView->topLevelItemCount() > 0)
            TreeView->scrollToTop();
        if (!FExpandedStates.empty()) {
            const std::vector<QTreeWidgetItem*> rows = RowsInDisplayOrder();
            const size_t n = std::min(rows.size(), FExpandedStates.size());
            for (size_t i = 0; i < n; ++i) {
                const bool isRootRow = rows[i]->parent() == nullptr;
                if (!isRootRow || FExpandedStates[i])
                    rows[i]->setExpanded(FExpandedStates[i]);
            }
        }
        FExpandedStates.clear();
        FRestorePending = false;
    }
    TreeView->setEnabled(true);
    TreeViewChange();  // the signals were held back while the rows were made
    InvalidateTree();
}

void TChildForm::RefreshTiming()
{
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
    FTicksPerMeasure = clampToInt(int64_t(FTicksPerBeat) * FBeatsPerMeasure);
    UpdateScrollBar();
}

void TChildForm::UpdateScrollBar()
{
    if (FRoot)
        FScrollMax = FLength;
    FSelEnd = std::min(FSelEnd, FScrollMax);
    const int smallChange = FTicksPerMeasure / 2;
    FLargeChange = clampToInt(int64_t(smallChange) * 10);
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
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
        return;
    }
    UpdateCaption();
    if (QTreeWidgetItem* rootRow = FindNode(FRoot))
        rootRow->setText(0, FRoot->GetName());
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
    if (!FRoot && FShown && !FClosing)
        QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
}

bool TChildForm::FormCloseQuery()
{
    if (FRoot) {
        if (FIOController)
            FIOController->StopIfPlaying(FRoot);
        if (FEngine)
            FEngine->Stop();
    }
    QCoreApplication::processEvents();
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
    if (result == TCloseDialog::crSave) {
        SaveAs();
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
    FClosing = true;
    Timer1->stop();
    if (FRoot) {
        TAbstrMusicObject* root = FRoot;
        FRoot = nullptr;
        FCurrentObject = nullptr;
        FSelectedEvent = nullptr;
        root->RemoveView(this);
        {
            const QSignalBlocker block(TreeView);
            TreeView->clear();
            FLastTopItem = nullptr;
        }
        RemoveAllInstrumentPanels();
        if (!root->HasViews() && !root->GetParent()) {
            if (TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr)
                undo->ClearFor(root);
            delete root;
        }
    }
}

void TChildForm::closeEvent(QCloseEvent* e)
{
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

bool TChildForm::FormKeyDown(QKeyEvent* e)
{
    if (EditingRowText())
        return false;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    switch (e->key()) {
    case Qt::Key_Space:
        kvPostMessage(kvMainForm(), WM_TOGGLEPLAY, 0, 0);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        kvPostMessage(kvMainForm(), WM_TOGGLECOMPOSE, 0, 0);
        return true;
    case Qt::Key_Up:
        if (!ctrl)
            return false;
        MoveUp1Click();
        return true;
    case Qt::Key_Down:
        if (!ctrl)
            return false;
        MoveDown1Click();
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
    if (!FormKeyDown(e))
        TAbstrMusicForm::keyPressEvent(e);
}

bool TChildForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == TreeView->viewport()) {
        if (e->type() == QEvent::Paint) {
            FTimeLineDirty = true;
            Image1->update();
        } else if (e->type() == QEvent::Resize) {
            InvalidateTree();
        }
    } else if (watched == TreeView && e->type() == QEvent::KeyPress) {
        if (FormKeyDown(static_cast<QKeyEvent*>(e)))
            return true;
    }
    return TAbstrMusicForm::eventFilter(watched, e);
}

// ---------------------------------------------------------------------------
// Tree rows

TAbstrMusicObject* TChildForm::ObjectOf(QTreeWidgetItem* item) const
{
    return item ? reinterpret_cast<TAbstrMusicObject*>(item->data(0, Qt::UserRole).value<quintptr>())
                : nullptr;
}

QTreeWidgetItem* TChildForm::SelectedItem() const
{
    QTreeWidgetItem* item = TreeView->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

std::vector<QTreeWidgetItem*> TChildForm::RowsInDisplayOrder() const
{
    std::vector<QTreeWidgetItem*> rows;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        rows.push_back(*it);
    return rows;
}

QTreeWidgetItem* TChildForm::FindNode(TAbstrMusicObject* obj) const
{
    if (!obj)
        return nullptr;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it)
        if (ObjectOf(*it) == obj)
            return *it;
    return nullptr;
}

int TChildForm::NodeIndex(QTreeWidgetItem* item) const
{
    int i = 0;
    for (QTreeWidgetItemIterator it(TreeView); *it; ++it, ++i)
        if (*it == item)
            return i;
    return -1;
}

QTreeWidgetItem* TChildForm::NewRow(TAbstrMusicObject* obj)
{
    auto* item = new QTreeWidgetItem;
    item->setText(0, obj->GetName());
    item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(quintptr(obj)));
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

void TChildForm::AddObjectNode(TAbstrMusicObject* obj)
{
    QTreeWidgetItem* item = NewRow(obj);
    if (QTreeWidgetItem* parentRow = FindNode(obj->GetParent()))
        parentRow->addChild(item);
    else
        TreeView->addTopLevelItem(item);
    AddInstrumentPanel(obj);
}

void TChildForm::AddChildNodes(TAbstrMusicObject* obj)
{
    std::vector<TAbstrMusicObject*> all;
    obj->CollectObjects(all);
    for (TAbstrMusicObject* o : all)
        if (o && o != obj && !FindNode(o))
            AddObjectNode(o);
}

void TChildForm::AddInstrumentPanel(TAbstrMusicObject* obj)
{
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (!parms)
        return;
    for (InstrDisplay* record : FInstrDisplays)
        if (record->Parameters == parms)
            return;
    auto* record = new InstrDisplay;
    record->Parameters = parms;
    record->Panel = new TDOPanel(InstrPanel, parms);
    record->Panel->setGeometry(1, 0, kPanelWidth, kPanelHeight);
    record->Panel->setToolTip(QString::fromLatin1(kPanelHint));
    // A left click steps the object's mode, which its block keeps: that is
    // unsaved work. A right click only opens the instrument.
    record->Panel->OnLockChange = [this, mode = record->Panel->GetMode()](TDOPanel* panel) mutable {
        if (QTreeWidgetItem* item = TreeView->itemAt(QPoint(10, panel->y() + 10)))
            TreeView->setCurrentItem(item);
        if (panel->GetMode() != mode) {
            mode = panel->GetMode();
            MarkChanged();
        }
    };
    if (FInstrDisplays.empty())
        InstrPanel->setFixedWidth(kPanelWidth + 4);
    FInstrDisplays.push_back(record);
}

void TChildForm::RemoveInstrumentPanels(QTreeWidgetItem* item)
{
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i)
        RemoveInstrumentPanels(item->child(i));
    TAbstrMusicObject* obj = ObjectOf(item);
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    for (auto it = FInstrDisplays.begin(); it != FInstrDisplays.end(); ++it) {
        if ((*it)->Parameters == parms) {
            delete (*it)->Panel;
            delete *it;
            FInstrDisplays.erase(it);
            break;
        }
    }
}

void TChildForm::RemoveAllInstrumentPanels()
{
    for (InstrDisplay* record : FInstrDisplays) {
        delete record->Panel;
        delete record;
    }
    FInstrDisplays.clear();
}

// Panels whose parameters left the composition without a message would
// otherwise keep pointers to freed objects; a rebuild lets them go.
void TChildForm::DropStalePanels()
{
    TParametersVector all;
    if (FRoot)
        FRoot->CollectParameters(all, 0);
    const std::set<TAbstrParameters*> live(all.begin(), all.end());
    for (auto it = FInstrDisplays.begin(); it != FInstrDisplays.end();) {
        if (live.count((*it)->Parameters)) {
            ++it;
            continue;
        }
        delete (*it)->Panel;
        delete *it;
        it = FInstrDisplays.erase(it);
    }
}

void TChildForm::TreeViewChange()
{
    if (QTreeWidgetItem* item = SelectedItem())
        FCurrentObject = ObjectOf(item);
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    FEventEditing = parms && !(parms->GetParmTypeFlags() & obfNoteTrack) &&
                    parms->GetTMEPropertyCount() > 0;
    FSelectedEvent = nullptr;
    FFrame.X1 = -1;
}

bool TChildForm::RowIsShown(QTreeWidgetItem* item) const
{
    if (!item || item->isHidden())
        return false;
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        if (!p->isExpanded() || p->isHidden())
            return false;
    return true;
}

// The row rectangle handed to objects: the whole width of the tree, from the
// row's top to its bottom edge, bottom() being the last pixel row of its band.
QRect TChildForm::RowRect(QTreeWidgetItem* item) const
{
    const QRect r = TreeView->visualItemRect(item);
    if (!r.isValid())
        return QRect();
    return QRect(QPoint(0, r.top()), QPoint(TreeView->viewport()->width() - 1, r.top() + r.height()));
}

void TChildForm::InvalidateTree()
{
    FTimeLineDirty = true;
    TreeView->viewport()->update();
    Image1->update();
}

void TChildForm::ClearTimeLine()
{
    if (!FBitmap.isNull())
        FBitmap.fill(Qt::white);
    InvalidateTree();
}

// ---------------------------------------------------------------------------
// Tree commands

// Moves (or makes) obj's row so that it stands where obj stands in the
// object tree: under its parent's row, among its siblings in their order.
void TChildForm::PlaceRow(TAbstrMusicObject* obj)
{
    QTreeWidgetItem* item = FindNode(obj);
    const bool expanded = item && item->isExpanded();
    if (item) {
        QTreeWidgetItem* parentRow = item->parent();
        if (parentRow)
            parentRow->removeChild(item);
        else
            TreeView->takeTopLevelItem(TreeView->indexOfTopLevelItem(item));
    } else {
        item = NewRow(obj);
    }
    TAbstrMusicObject* parent = obj->GetParent();
    QTreeWidgetItem* parentRow = FindNode(parent);
    if (!parentRow) {
        TreeView->addTopLevelItem(item);
    } else {
        std::vector<TAbstrMusicObject*> all;
        parent->CollectObjects(all);
        int index = 0;
        for (TAbstrMusicObject* sibling : all) {
            if (sibling == obj)
                break;
            if (sibling && sibling->GetParent() == parent && index < parentRow->childCount() &&
                ObjectOf(parentRow->child(index)) == sibling)
                ++index;
        }
        parentRow->insertChild(index, item);
    }
    item->setExpanded(expanded || item->childCount() == 0);
}

void TChildForm::InsertClick()
{
    Stop();
    if (!FRoot)
        return;
    try {
        QTreeWidgetItem* item = SelectedItem();
        TAbstrMusicObject* target = item ? ObjectOf(item) : FRoot;
        if (!item)
            item = FindNode(FRoot);
        while (target && hasFlag(target, obfFixedPosition)) {
            const std::vector<QTreeWidgetItem*> rows = RowsInDisplayOrder();
            const int i = NodeIndex(item);
            if (i < 0 || i + 1 >= int(rows.size()))
                return;
            item = rows[size_t(i) + 1];
            TreeView->setCurrentItem(item);
            target = ObjectOf(item);
        }
        TAbstrMusicObject* obj = FFactory ? FFactory->NewComponent(target) : nullptr;
        if (!obj)
            return;
        if (obj == target && item)
            item->setText(0, obj->GetName());
        else
            PlaceRow(obj);
        AddInstrumentPanel(obj);
        AddChildNodes(obj);
        kvSendMessage(kvMainForm(), WM_OBJECTINSERTED, intptr_t(obj), 0);
        SelectObject(obj);
        InvalidateTree();
    } catch (...) {
        kvBeep();
    }
}

void TChildForm::InsertAlgorithm(int uniqueID)
{
    if (!FRoot || !FFactory)
        return;
    QTreeWidgetItem* item = SelectedItem();
    TAbstrMusicObject* target = item ? ObjectOf(item) : FRoot;
    TAbstrMusicObject* obj = FFactory->InsertAlgorithm(target, uniqueID);
    if (!obj)
        return;
    PlaceRow(obj);
    AddInstrumentPanel(obj);
    SelectObject(obj);
    kvSendMessage(kvMainForm(), WM_OBJECTINSERTED, intptr_t(obj), 0);
    InvalidateTree();
    if (TAbstrParameters* parms = obj->GetParameters())
        parms->ShowEditor();
}

void TChildForm::DeleteObjectClick()
{
    QTreeWidgetItem* item = SelectedItem();
    if (!item || EditingRowText())
        return;
    Stop();
    TAbstrMusicObject* obj = ObjectOf(item);
    if (!obj || obj == FRoot || !obj->GetParent())
        return;
    if (kvAsk(QString::fromLatin1(kConfirmDelete) + obj->GetName(),
              {QStringLiteral("OK"), QStringLiteral("Cancel")}) != 0)
        return;
    kvSendMessage(kvMainForm(), WM_OBJECTDELETED, intptr_t(obj), 0);
    // Without a main window to pass the message on, this view drops the rows itself.
    if (FindNode(obj))
        HandleMessage(WM_OBJECTDELETED, intptr_t(obj));
    delete obj;
}

void TChildForm::CopyComponentClick()
{
    // The compose worker walks the tree: no run goes on while it changes.
    Stop();
    QTreeWidgetItem* item = SelectedItem();
    TAbstrMusicObject* obj = ObjectOf(item);
    if (!obj)
        return;
    TAbstrMusicObject* copy = obj->Clone();
    if (!copy) {
        kvBeep();
        return;
    }
    try {
        if (TAbstrMusicObject* parent = obj->GetParent())
            parent->AddChild(copy, obj, cpBefore);
        else
            obj->AddChild(copy, nullptr, cpLast);
    } catch (...) {
        delete copy;
        kvBeep();
        return;
    }
    PlaceRow(copy);
    AddInstrumentPanel(copy);
    AddChildNodes(copy);
    SelectObject(copy);
    kvSendMessage(kvMainForm(), WM_OBJECTINSERTED, intptr_t(copy), 0);
    InvalidateTree();
}

void TChildForm::Rename1Click()
{
    if (QTreeWidgetItem* item = SelectedItem())
        TreeView->editItem(item);
}

void TChildForm::TreeViewEdited(QTreeWidgetItem* item)
{
    TAbstrMusicObject* obj = ObjectOf(item);
    if (!obj || item->text(0) == obj->GetName())
        return;
    obj->SetName(item->text(0));
    MarkChanged();
    if (obj == FRoot)
        UpdateCaption();
}

// Structure changes and undo records mark the composition changed on their
// own; the view marks the edits that neither covers.
void TChildForm::MarkChanged()
{
    if (TAbstrMusicObject* top = RootOf(FRoot))
        top->Signal(TAMOCodes::amoContentsChanged, 0);
}

void TChildForm::MoveUp1Click()
{
    // The compose worker walks the tree: no run goes on while it changes.
    Stop();
    QTreeWidgetItem* item = SelectedItem();
    TAbstrMusicObject* o = ObjectOf(item);
    if (!o || hasFlag(o, obfFixedPosition))
        return;
    TAbstrMusicObject* p = o->GetParent();
    const std::vector<QTreeWidgetItem*> rows = RowsInDisplayOrder();
    const int i = NodeIndex(item);
    int fixedRow = -1;
    TParametersVector fixed;
    RootOf(o)->CollectParameters(fixed, obfFixedPosition);
    if (!fixed.empty() && fixed.back())
        fixedRow = NodeIndex(FindNode(fixed.back()->GetOwner()));
    if (!p || i - 1 <= fixedRow || i < 1)
        return;
    TAbstrMusicObject* a = ObjectOf(rows[size_t(i) - 1]);
    if (i == int(rows.size()) - 1 && a != p) {
        while (a && a->GetParent() != p)
            a = a->GetParent();
        if (!a)
            return;
    }
    const bool expanded = item->isExpanded();
    p->RemoveChild(o);
    try {
        if (a->IsContainer()) {
            const bool aboveIsRootRow = rows[size_t(i) - 1]->parent() == nullptr;
            if (a == p && !aboveIsRootRow && a->GetParent())
                a->GetParent()->AddChild(o, a, cpBefore);
            else
                a->AddChild(o, nullptr, cpLast);
        } else {
            TAbstrMusicObject* aParent = a->GetParent() ? a->GetParent() : p;
            aParent->AddChild(o, a, aParent == p ? cpBefore : cpAfter);
        }
    } catch (...) {
        if (!o->GetParent())
            p->AddChild(o, nullptr, cpLast);
    }
    PlaceRow(o);
    ShowMovedObject(o, expanded);
}

void TChildForm::ShowMovedObject(TAbstrMusicObject* o, bool expanded)
{
    SelectObject(o);
    if (QTreeWidgetItem* row = FindNode(o))
        row->setExpanded(expanded);
    InvalidateTree();
    TreeView->setFocus();
}

void TChildForm::MoveDown1Click()
{
    // The compose worker walks the tree: no run goes on while it changes.
    Stop();
    QTreeWidgetItem* item = SelectedItem();
    TAbstrMusicObject* o = ObjectOf(item);
    if (!o || hasFlag(o, obfFixedPosition))
        return;
    const bool expanded = item->isExpanded();
    TAbstrMusicObject* p = o->GetParent();
    bool headOfRoot = false;
    if (p) {
        const std::vector<QTreeWidgetItem*> rows = RowsInDisplayOrder();
        const int i = NodeIndex(item);
        const bool last = i == int(rows.size()) - 1;
        bool wrapped = false;
        TAbstrMusicObject* b = nullptr;
        if (!last) {
            size_t n = size_t(i) + 1;
            b = ObjectOf(rows[n]);
            while (b && isInSubtree(b, o)) {
                if (++n >= rows.size()) {
                    n = 0;
                    wrapped = true;
                }
                b = ObjectOf(rows[n]);
            }
        } else {
            b = p->GetParent();
        }
        p->RemoveChild(o);
        try {
            if (!b) {
                p->AddChild(o, nullptr, cpFirst);
                headOfRoot = true;
            } else if (b->IsContainer()) {
                if (last)
                    b->AddChild(o, nullptr, cpLast);
                else if (wrapped || b->GetParent() == p)
                    b->AddChild(o, nullptr, cpFirst);
                else if (b->GetParent())
                    b->GetParent()->AddChild(o, b, cpBefore);
                else
                    p->AddChild(o, nullptr, cpLast);
            } else {
                TAbstrMusicObject* bParent = b->GetParent() ? b->GetParent() : p;
                bParent->AddChild(o, b, bParent == p ? cpAfter : cpBefore);
            }
        } catch (...) {
            if (!o->GetParent())
                p->AddChild(o, nullptr, cpLast);
        }
        PlaceRow(o);
    }
    if (headOfRoot)
        return;
    ShowMovedObject(o, expanded);
}

void TChildForm::OpenObjectEditorClick()
{
    if (FComposing && !FPlaying && FEngine)
        FEngine->Stop();
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    if (parms)
        parms->ShowEditor();
    if (FCurrentObject && FCurrentObject == FRoot)
        UpdateScrollBar();
}

void TChildForm::OpenInstrumentEditorClick()
{
    TAbstrMusicObject* obj = ObjectOf(SelectedItem());
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (!parms)
        return;
    if (TAbstrInstrument* instrument = parms->GetInstrument())
        instrument->ShowEditor();
    else
        kvShowMessage(QString::fromLatin1(kNoInstrument));
}

void TChildForm::OpenDataEditorClick()
{
    TAbstrMusicObject* obj = ObjectOf(SelectedItem());
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (parms && FSelectedEvent) {
        parms->EditTMEvent(FSelectedEvent);
        MarkChanged();
    }
}

void TChildForm::DeleteDataClick()
{
    if (EditingRowText())
        return;
    Stop();
    TAbstrMusicObject* obj = ObjectOf(SelectedItem());
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (!parms || !FSelectedEvent)
        return;
    parms->DeleteTMEvent(FSelectedEvent);
    MarkChanged();
    FSelectedEvent = nullptr;
    FFrame.X1 = -1;
    InvalidateTree();
}

void TChildForm::PropertiesMenuPopup()
{
    if (!FCurrentObject)
        return;
    TAbstrParameters* parms = FCurrentObject->GetParameters();
    const int flags = parms ? parms->GetParmTypeFlags() : 0;
    Properties1->setEnabled(parms && !(flags & obfNoPropertiesEditor));
    const auto attribute = [parms](const char* name) {
        QVariant value;
        if (parms)
            parms->GetAttributeValue(QString::fromLatin1(name), value);
        return value.toInt();
    };
    const bool looping = attribute("LoopOn") != 0;
    Looping1->setEnabled(!(flags & obfNoLoop));
    Looping1->setChecked(looping);
    Looping1->setText(looping ? QString::fromLatin1(kLoopCountCaption).arg(attribute("LoopCount"))
                              : QString::fromLatin1(kLoopCaption));
    RandomSeed1->setEnabled(flags & obfRandomSeed);
    RandomSeed1->setChecked(attribute("SeedValue") != 0);
    Instrument1->setEnabled(parms && parms->GetInstrument() && !(flags & obfNoInstrumentEditor));
    Position1->setEnabled(!(flags & (obfComposition | obfFixedPosition)));
    Event1->setEnabled(FSelectedEvent != nullptr);
    const bool chords = flags & obfChordTrack;
    for (QAction* a : {LoadProgression1, AppendProgression1, SaveProgression1})
        a->setVisible(chords);
    for (QAction* a : {LoadPreset1, SavePreset1})
        a->setVisible(!chords);
    CopyComponent1->setEnabled(!(flags & obfSingleInstance));
}

// The looping and seed dialogs are not modal: they write the object's
// attributes themselves, and the popup reads them again when it opens.
void TChildForm::Looping1Click()
{
    if (TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr)
        (new TLoopingForm(nullptr, parms))->show();
}

void TChildForm::RandomSeed1Click()
{
    if (TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr)
        (new TSeedForm(nullptr, parms))->show();
}

void TChildForm::LoadPresetClick()
{
    TAbstrDBConnect* db = FFactory ? FFactory->GetDataDBConnection() : nullptr;
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    if (!db || !parms)
        return;
    QString name;
    QByteArray stream;
    db->LoadPreset(name, parms->GetParmTypeID(), &stream);
    if (stream.isEmpty())
        return;
    parms->LoadFromStream(reinterpret_cast<unsigned char*>(stream.data()), int(stream.size()));
    FCurrentObject->SetName(name);
    MarkChanged();
    if (QTreeWidgetItem* row = FindNode(FCurrentObject))
        row->setText(0, name);
}

void TChildForm::SavePresetClick()
{
    TAbstrDBConnect* db = FFactory ? FFactory->GetDataDBConnection() : nullptr;
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    QTreeWidgetItem* row = SelectedItem();
    if (!db || !parms || !row)
        return;
    QString name = row->text(0);
    // Writing a block counts as saving for the composition object: its mark
    // must survive a preset taken from it.
    QVariant changed;
    if (TAbstrMusicObject* top = RootOf(FRoot))
        top->GetAttributeValue(QStringLiteral("Changed"), changed);
    unsigned char* buffer = nullptr;
    const int size = parms->SaveToStream(&buffer, 0);
    if (changed.toBool())
        MarkChanged();
    QByteArray stream(reinterpret_cast<const char*>(buffer), buffer ? std::max(size, 0) : 0);
    delete[] buffer;
    db->SavePreset(name, parms->GetParmTypeID(), 0, &stream);
}

void TChildForm::ProgressionClick(TAMOCodes::AMOEvent code)
{
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    if (!parms || !(parms->GetParmTypeFlags() & obfChordTrack))
        return;
    parms->Signal(code, 0);
    if (code != TAMOCodes::amoSaveProgression)
        MarkChanged();
    if (code == TAMOCodes::amoLoadProgression)
        if (QTreeWidgetItem* row = FindNode(FCurrentObject))
            row->setText(0, FCurrentObject->GetName());
}

void TChildForm::Help1Click()
{
    TAbstrParameters* parms = FCurrentObject ? FCurrentObject->GetParameters() : nullptr;
    if (parms && FFactory)
        FFactory->ShowHelp(parms->GetParmTypeID());
}

// ---------------------------------------------------------------------------
// Time line drawing

int TChildForm::LeftTime() const { return ScrollBar->value(); }
int TChildForm::TimeLineWidth() const { return Image1->width(); }
int TChildForm::TimeToX(int time) const { return kvTimeToX(time, LeftTime(), FTicksPerPixel); }

bool TChildForm::OpenCanvas()
{
    if (FCanvas)
        return false;
    const QSize size = Image1->size();
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    if (FBitmap.size() != size) {
        FBitmap = QImage(size, QImage::Format_RGB32);
        FBitmap.fill(Qt::white);
        FTimeLineDirty = true;
    }
    FCanvas = new QPainter(&FBitmap);
    return true;
}

void TChildForm::CloseCanvas()
{
    if (!FCanvas)
        return;
    FCanvas->end();
    delete FCanvas;
    FCanvas = nullptr;
    if (!Image1->InPaint)
        Image1->update();
}

void TChildForm::PaintTimeLine()
{
    FTimeLineDirty = false;
    KV_CANVAS_SCOPE;
    if (!FCanvas)
        return;
    FCanvas->fillRect(FBitmap.rect(), Qt::white);
    // Everything is drawn anew: the play cursor and the event frame are gone.
    FPlayCursorX = 0;
    FFrame.X1 = -1;
    QTreeWidgetItem* top = TreeView->itemAt(QPoint(1, 1));
    if (top != FLastTopItem)
        FLastTopItem = top;
    DrawRuler();
    std::set<TDOPanel*> placed;
    if (FRoot) {
        const int viewHeight = TreeView->viewport()->height();
        for (QTreeWidgetItem* item : RowsInDisplayOrder()) {
            if (!RowIsShown(item))
                continue;
            const QRect r = TreeView->visualItemRect(item);
            if (!r.isValid() || r.bottom() < 0 || r.top() >= viewHeight)
                continue;
            DrawRow(item);
            if (TAbstrMusicObject* obj = ObjectOf(item))
                if (TAbstrParameters* parms = obj->GetParameters())
                    for (InstrDisplay* record : FInstrDisplays)
                        if (record->Parameters == parms)
                            placed.insert(record->Panel);
        }
    }
    for (InstrDisplay* record : FInstrDisplays)
        if (!placed.count(record->Panel))
            record->Panel->hide();
}

void TChildForm::DrawRow(QTreeWidgetItem* item)
{
    if (!FRoot || !FCanvas)
        return;
    const QRect row = RowRect(item);
    PlaceInstrumentPanel(item, row);
    TAbstrMusicObject* obj = ObjectOf(item);
    const bool selected = item == SelectedItem();
    const int w = TimeLineWidth();
    QPainter& p = *FCanvas;
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (selected) {
        FSelRowTop = row.top() + 2;
        FSelRowHeight = row.bottom() - row.top();
        p.setPen(kvWinColor(DisplayColors::SelectedRowOutline));
        p.setBrush(kvWinColor(DisplayColors::SelectedRowBackground));
    } else {
        p.setPen(kvWinColor(DisplayColors::RowOutline));
        p.setBrush(kvWinColor(DisplayColors::RowBackground));
    }
    drawRectangle(p, -1, row.top() + 1, w, row.bottom() + 1);
    DrawTimeSelection(row, selected);
    const int left = LeftTime();
    const int right = clampToInt(double(left) + double(w) * FTicksPerPixel);
    DrawMeasureLines(row);
    FOwnRow = true;
    if (obj)
        DisplayObject(obj, row, left, right);
    if (item->childCount() > 0 && !item->isExpanded()) {
        FOwnRow = false;
        DisplayCollapsedChildren(item, row, left, right);
    }
}

// An object's drawing must not take the paint cycle down with it.
void TChildForm::DisplayObject(TAbstrMusicObject* obj, const QRect& row, int from, int to)
{
    try {
        QRect r = row;
        obj->Display(*this, r, from, to);
    } catch (...) {
    }
}

void TChildForm::DisplayCollapsedChildren(QTreeWidgetItem* item, const QRect& row, int from, int to)
{
    try {
        for (int i = 0; i < item->childCount(); ++i) {
            if (TAbstrMusicObject* child = ObjectOf(item->child(i))) {
                QRect r = row;
                child->Display(*this, r, from, to);
            }
        }
    } catch (...) {
    }
}

void TChildForm::DrawTimeSelection(const QRect& row, bool selectedRow)
{
    QPainter& p = *FCanvas;
    const QBrush old = p.brush();
    if (selectedRow)
        p.setBrush(kvSelectionPatternBrush());
    else
        p.setBrush(kvWinColor(DisplayColors::TimeSelection));
    const int x1 = std::max(0, TimeToX(FSelStart));
    const int x2 = std::min(TimeLineWidth(), TimeToX(FSelEnd));
    drawRectangle(p, x1, row.top() + 1, x2, row.bottom() + 1);
    p.setBrush(old);
}

void TChildForm::DrawMeasureLines(const QRect& row)
{
    QPainter& p = *FCanvas;
    p.setPen(kvWinColor(DisplayColors::MeasureLine));
    for (int x : kvMeasureLineColumns(LeftTime(), FTicksPerPixel, FTicksPerMeasure, TimeLineWidth()))
        if (row.bottom() - 1 >= row.top() + 2)
            p.drawLine(x, row.top() + 2, x, row.bottom() - 1);
}

void TChildForm::PlaceInstrumentPanel(QTreeWidgetItem* item, const QRect& row)
{
    TAbstrMusicObject* obj = ObjectOf(item);
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    if (!parms)
        return;
    for (InstrDisplay* record : FInstrDisplays) {
        if (record->Parameters != parms)
            continue;
        TDOPanel* panel = record->Panel;
        const int top = row.top() + 1;
        panel->move(1, top);
        if (TreeView->viewport()->height() < top + panel->height()) {
            panel->hide();
        } else if (row.top() >= 0) {
            panel->SetMode(int(parms->GetCompositionMode()));
            panel->show();
            panel->raise();
        } else {
            panel->hide();
        }
        return;
    }
}

void TChildForm::DrawRuler()
{
    const QSize size = MeasureImage->size();
    if (size.width() <= 0 || size.height() <= 0)
        return;
    if (FRulerBitmap.size() != size)
        FRulerBitmap = QImage(size, QImage::Format_RGB32);
    const int left = TimeLineLeftEdge();
    const int leftTime = LeftTime();
    auto placeMarker = [&](QToolButton* button, int time) {
        const int xs = left + kvTimeToX(time, leftTime, FTicksPerPixel);
        button->move(xs - button->width() / 2 - 2, 1);
        button->setVisible(left - 2 <= xs && xs < size.width());
    };
    placeMarker(btnStartTime, FPlayStart);
    placeMarker(btnEndTime, FPlayEnd);

    QPainter p(&FRulerBitmap);
    p.fillRect(FRulerBitmap.rect(), Qt::white);
    p.setFont(kvSmallFont(10));
    p.setPen(Qt::black);
    const TRulerMarks marks = kvRulerMarks(leftTime, FTicksPerPixel, FTicksPerMeasure,
                                           FBeatsPerMeasure, left, size.width());
    for (const auto& label : marks.Labels)
        p.drawText(QRect(label.first, 10, 60, 14), Qt::AlignLeft | Qt::AlignTop,
                   QString::number(label.second));
    for (int x : marks.Ticks)
        p.drawLine(x, 22, x, 24);
    p.end();
    // A drag band that was on the old picture goes onto the new one where its
    // range lies now: a zoom or a moved splitter shifts it.
    if (FRulerX1 > 0 && FRulerX2 > FRulerX1)
        DrawRulerBand(FRulerBandStart, FRulerBandEnd);
    MeasureImage->update();
}

int TChildForm::TimeLineLeftEdge() const
{
    return Image1->mapTo(this, QPoint(0, 0)).x() - MeasureImage->mapTo(this, QPoint(0, 0)).x();
}

void TChildForm::DrawPlayCursor()
{
    if (FPlayCursorX <= 0)
        return;
    KV_CANVAS_SCOPE;
    if (!FCanvas)
        return;
    FCanvas->save();
    FCanvas->setCompositionMode(QPainter::RasterOp_NotDestination);
    FCanvas->setPen(QPen(Qt::black, 1));
    if (FBitmap.height() - 1 >= 2)
        FCanvas->drawLine(FPlayCursorX, 2, FPlayCursorX, FBitmap.height() - 1);
    FCanvas->restore();
}

void TChildForm::DrawSelectionFrame()
{
    KV_CANVAS_SCOPE;
    if (!FCanvas)
        return;
    if (FFrame.X1 > -1)
        invertFrame(*FCanvas, FFrame);
    FFrame.X1 = -1;
    if (FSelectedEvent && FSelectedEvent->Time < FScrollMax) {
        const int x1 = TimeToX(FSelectedEvent->Time);
        const int x2 = clampToInt(int64_t(x1) + clampToInt(double(FSelectedEvent->Duration) / FTicksPerPixel));
        if (x2 > 0) {
            FFrame = {std::max(x1, 0) + 1, FSelRowTop, x2 - 2, FSelRowTop + FSelRowHeight - 3};
            invertFrame(*FCanvas, FFrame);
        }
    }
}

void TChildForm::RepaintRange(int from, int to)
{
    if (!FRoot)
        return;
    const int w = TimeLineWidth();
    if (!(FComposing && FPlaying)) {
        for (int x = TimeToX(to); x < 0; x = TimeToX(to)) {
            const int before = ScrollBar->value();
            ScrollTo(before - FPageSize);
            if (ScrollBar->value() == before)
                break;
        }
        for (int x = TimeToX(to); x > w; x = TimeToX(to)) {
            const int before = ScrollBar->value();
            ScrollTo(before + FPageSize);
            if (ScrollBar->value() == before)
                break;
        }
    }
    DrawPlayCursor();  // removes it
    {
        KV_CANVAS_SCOPE;
        if (FCanvas) {
            const int viewHeight = TreeView->viewport()->height();
            for (QTreeWidgetItem* item : RowsInDisplayOrder()) {
                const QRect r = TreeView->visualItemRect(item);
                FOwnRow = RowIsShown(item) && r.isValid() && r.bottom() >= 0 && r.top() < viewHeight;
                if (!FOwnRow)
                    continue;
                const QRect row = RowRect(item);
                if (TAbstrMusicObject* obj = ObjectOf(item))
                    DisplayObject(obj, row, from, to);
                if (item->childCount() > 0 && !item->isExpanded()) {
                    FOwnRow = false;
                    DisplayCollapsedChildren(item, row, from, to);
                }
            }
        }
    }
    DrawPlayCursor();
}

void TChildForm::ZoomIn()
{
    if (FTicksPerPixel > 2.0) {
        FTicksPerPixel /= 2.0;
        UpdateScrollBar();
        InvalidateTree();
    }
}

void TChildForm::ZoomOut()
{
    if (FTicksPerPixel < 40.0) {
        FTicksPerPixel *= 2.0;
        UpdateScrollBar();
        InvalidateTree();
    }
}

void TChildForm::ScrollBarChange()
{
    FFrame.X1 = -1;
    FRulerX1 = FRulerX2 = 0;
    InvalidateTree();
}

void TChildForm::ScrollTo(int position) { ScrollBar->setValue(position); }

// ---------------------------------------------------------------------------
// Drawing operations of the objects

void TChildForm::DrawEventText(const QRect& row, const QString& text, int from, int to)
{
    if (!FCanvas)
        return;
    QPainter& p = *FCanvas;
    const int x1 = TimeToX(from);
    const int x2 = TimeToX(to);
    const int top = row.top() + 2;
    if (x2 <= x1 || row.bottom() <= top)
        return;
    p.save();
    p.setClipRect(QRect(x1, top, x2 - x1, row.bottom() - top), Qt::IntersectClip);
    p.setBrush(Qt::NoBrush);
    p.setFont(kvSmallFont(8));
    p.setPen(Qt::black);
    p.drawText(QRect(x1 + 3, row.top() + 4, std::max(0, x2 - x1), row.bottom() - row.top()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    p.restore();
}

void TChildForm::DrawRowTitle(const QRect& row, const QString& text)
{
    if (!FCanvas || !FOwnRow)
        return;
    QPainter& p = *FCanvas;
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setFont(kvSmallFont(8));
    p.setPen(Qt::black);
    p.drawText(QRect(6, row.top() + 4, std::max(1, TimeLineWidth() - 6), kRowHeight),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    p.restore();
}

void TChildForm::DrawEventImage(const QRect& row, const TMEvent* event, const QImage* picture,
                                bool stretch, int from, int to)
{
    if (!FCanvas)
        return;
    const int w = TimeLineWidth();
    int x1 = TimeToX(from);
    const int x2 = TimeToX(to);
    if (x1 >= w || x2 <= 0)
        return;
    x1 = std::max(x1, 0);
    const QRect inner(QPoint(x1 + 1, row.top() + 3), QPoint(x2 - 2, row.bottom() - 2));
    QPainter& p = *FCanvas;
    if (stretch) {
        if (picture && !picture->isNull() && inner.isValid())
            p.drawImage(inner, *picture);
    } else {
        if (inner.isValid())
            p.fillRect(inner, p.brush());
        if (picture && !picture->isNull() && picture->width() < x2 - x1)
            p.drawImage(inner.topLeft(), *picture);
    }
    if (event && event == FSelectedEvent) {
        FFrame.X1 = -1;
        DrawSelectionFrame();
    }
}

void TChildForm::DrawEventBlock(const QRect& row, const TMEvent* event, int from, int to)
{
    // A block is an image without a picture: the brush fills its span.
    DrawEventImage(row, event, nullptr, false, from, to);
}

void TChildForm::DrawEventLine(const QRect& row, const TMEvent* event, int from, int to, int y)
{
    // A line outside its row would be drawn over the rows around it.
    if (!FCanvas || y < row.top() || y > row.bottom())
        return;
    const int w = TimeLineWidth();
    int x1 = TimeToX(from);
    int x2 = TimeToX(to);
    if (x1 >= w || x2 <= 0)
        return;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, w);
    if (x2 > x1)  // the end column is not drawn
        FCanvas->drawLine(x1, y, x2 - 1, y);
}

void TChildForm::DrawVerticalLine(const QRect& row, const TMEvent* event, int time, int y)
{
    if (!FCanvas)
        return;
    const int x = TimeToX(time);
    if (x <= 0 || x >= TimeLineWidth())
        return;
    const int bottom = row.bottom();
    if (y < bottom)
        FCanvas->drawLine(x, bottom, x, y + 1);
    else if (y > bottom)
        FCanvas->drawLine(x, bottom, x, y - 1);
}

void TChildForm::DrawPoint(const QRect& row, const TMEvent* event, int time, int y)
{
    if (!FCanvas)
        return;
    const int x = TimeToX(time);
    if (x <= 0 || x >= TimeLineWidth())
        return;
    FCanvas->drawEllipse(QRect(x - 2, y - 1, 3, 1));
}

// ---------------------------------------------------------------------------
// Time texts, ranges and the ruler

void TChildForm::TimeToText(int time, QString& text)
{
    int measure = 0, rest = time;
    if (FTicksPerMeasure > 0) {
        measure = time / FTicksPerMeasure;
        rest = time % FTicksPerMeasure;
    }
    int beat = 0, tick = rest;
    if (FTicksPerBeat > 0) {
        beat = rest / FTicksPerBeat;
        tick = rest % FTicksPerBeat;
    }
    text = QString::asprintf("%5u:%2.2u:%3.3u", unsigned(measure + 1), unsigned(beat + 1),
                             unsigned(tick));
}

int TChildForm::TextToTime(QString& text)
{
    QString t = text;
    t.replace(QLatin1Char(' '), QLatin1Char('0'));
    bool okMeasure = false, okBeat = false, okTick = false;
    int64_t measure = t.mid(0, 5).toInt(&okMeasure);
    int64_t beat = t.mid(6, 2).toInt(&okBeat);
    int64_t tick = t.mid(9, 3).toInt(&okTick);
    if (!okMeasure || !okBeat || !okTick) {
        measure = 1;
        beat = 1;
        tick = 0;
    }
    measure = std::max<int64_t>(measure, 1);
    beat = std::max<int64_t>(1, std::min<int64_t>(beat, std::max(1, FBeatsPerMeasure)));
    tick = std::max<int64_t>(0, std::min<int64_t>(tick, std::max(0, FTicksPerBeat)));
    const int time = clampToInt((measure - 1) * FTicksPerMeasure + (beat - 1) * FTicksPerBeat + tick);
    TimeToText(time, text);
    return time;
}

void TChildForm::SetPlayStartMarker(int time)
{
    FPlayStart = time;
    PlaceMarker(btnStartTime, time);
}

void TChildForm::SetPlayEndMarker(int time)
{
    FPlayEnd = time;
    PlaceMarker(btnEndTime, time);
}

void TChildForm::PlaceMarker(QToolButton* button, int time)
{
    button->move(TimeLineLeftEdge() + TimeToX(time) - button->width() / 2 - 2, 1);
    button->show();
}

void TChildForm::ResetPlayTimeClick()
{
    SetPlayStartMarker(0);
    SetPlayEndMarker(FLength);
}

void TChildForm::ResetCompTimeClick()
{
    FSelStart = 0;
    FSelEnd = FLength;
    InvalidateTree();
}

int TChildForm::XToSnappedTime(int x) const
{
    x = std::max(x, 0);
    int t = clampToInt(double(x) * FTicksPerPixel + double(LeftTime()));
    if (FQuantise > 0)
        t = t / FQuantise * FQuantise;
    return t;
}

int TChildForm::SetCursorFromX(int x)
{
    FCursorTime = XToSnappedTime(x);
    QString text;
    TimeToText(FCursorTime, text);
    txtCurrentTime->setText(text);
    return FCursorTime;
}

void TChildForm::StartScrollTimer(int direction)
{
    FScrollDirection = direction;
    Timer1->start();
}

void TChildForm::Timer1Timer()
{
    Timer1->stop();
    const int delta = clampToInt(double(FScrollDirection) * FScrollSpeed * FTicksPerMeasure /
                                 std::max(FTicksPerPixel, 1.0));
    ScrollTo(clampToInt(int64_t(ScrollBar->value()) + delta));
    FCursorTime = clampToInt(int64_t(FCursorTime) + delta);
    if (FScrollSpeed < 48)
        FScrollSpeed *= 2;
}

void TChildForm::DrawRulerRange()
{
    if (FRulerBitmap.isNull())
        return;
    if (FRulerX1 > 0 && FRulerX2 > FRulerX1)
        invertRulerBand(FRulerBitmap, FRulerX1, FRulerX2);
    DrawRulerBand(FRulerStart, FRulerEnd);
    MeasureImage->update();
}

void TChildForm::DrawRulerBand(int start, int end)
{
    const int left = TimeLineLeftEdge();
    const int right = left + TimeLineWidth();
    FRulerX1 = std::clamp(left + TimeToX(start), left, right);
    FRulerX2 = std::clamp(left + TimeToX(end), left, right);
    FRulerBandStart = start;
    FRulerBandEnd = end;
    if (FRulerX1 > 0 && FRulerX1 < FRulerX2)
        invertRulerBand(FRulerBitmap, FRulerX1, FRulerX2);
    else
        FRulerX1 = FRulerX2 = 0;  // nothing is drawn, so nothing is to be removed later
}

void TChildForm::MeasureImageMouseDown(QMouseEvent* e)
{
    const int left = TimeLineLeftEdge();
    FScrollSpeed = 1;
    SetCursorFromX(int(e->position().x()) - left);
    if (FRulerX1 > 0 && FRulerX2 > FRulerX1 && !FRulerBitmap.isNull()) {
        invertRulerBand(FRulerBitmap, FRulerX1, FRulerX2);
        MeasureImage->update();
    }
    FRulerX1 = FRulerX2 = 0;
    FRulerStart = FRulerEnd = FCursorTime;
}

void TChildForm::MeasureImageMouseMove(QMouseEvent* e)
{
    const int left = TimeLineLeftEdge();
    const int x = int(e->position().x());
    SetCursorFromX(x - left);
    Timer1->stop();
    if (!(e->buttons() & Qt::LeftButton))
        return;
    if (FCursorTime > FRulerStart)
        FRulerEnd = FCursorTime;
    DrawRulerRange();
    if (x >= MeasureImage->width() - 15)
        StartScrollTimer(1);
    if (x <= left)
        StartScrollTimer(-1);
}

void TChildForm::MeasureImageMouseUp(QMouseEvent* e)
{
    const int left = TimeLineLeftEdge();
    const int t = SetCursorFromX(int(e->position().x()) - left);
    Timer1->stop();
    const bool alt = e->modifiers() & Qt::AltModifier;
    const bool leftButton = e->button() == Qt::LeftButton;
    bool boundSet = false;
    if (std::abs(int64_t(FRulerEnd) - FRulerStart) < 10) {
        if (leftButton && alt) {
            FSelStart = FCursorTime;
            boundSet = true;
        } else if (leftButton) {
            if (FCursorTime < FPlayEnd)
                SetPlayStartMarker(FCursorTime);
        } else if (alt) {
            FSelEnd = FCursorTime;
            boundSet = true;
        } else if (FCursorTime > FPlayStart) {
            SetPlayEndMarker(FCursorTime);
        }
    } else if (leftButton) {
        if (t > FRulerStart)
            FRulerEnd = t;
        FSelStart = FRulerStart;
        FSelEnd = FRulerEnd;
        boundSet = true;
    }
    if (boundSet)
        InvalidateTree();
    if (e->modifiers() & Qt::ControlModifier) {
        SetPlayStartMarker(FSelStart);
        SetPlayEndMarker(FSelEnd);
    }
}

void TChildForm::MeasureImageDblClick()
{
    ResetCompTimeClick();
    ResetPlayTimeClick();
}

void TChildForm::QuantiseClick(int index)
{
    if (index < 0 || index >= kQuantiseCount)
        return;
    FQuantise = kQuantiseItems[index].Ticks;
    FQuantiseImage = kQuantiseItems[index].Image;
    const QList<QAction*> actions = PopupMenu2->actions();
    if (index < actions.size())
        actions[index]->setChecked(true);
}

void TChildForm::QuantiseButtonClick()
{
    for (int i = 0; i < kQuantiseCount; ++i) {
        if (kQuantiseItems[i].Ticks == FQuantise) {
            QuantiseClick((i + 1) % kQuantiseCount);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Editing events with the mouse

namespace {
// Set while the mouse hovers over the right edge of the selected event's
// frame; one for every view of the process, as the mouse is.
bool resizingEvent = false;

TShiftState shiftStateOf(const QMouseEvent* e)
{
    TShiftState state;
    const Qt::KeyboardModifiers mods = e->modifiers();
    const Qt::MouseButtons buttons = e->buttons() | e->button();
    if (mods & Qt::ShiftModifier)
        state.Include(TShiftState::ssShift);
    if (mods & Qt::AltModifier)
        state.Include(TShiftState::ssAlt);
    if (mods & Qt::ControlModifier)
        state.Include(TShiftState::ssCtrl);
    if (buttons & Qt::LeftButton)
        state.Include(TShiftState::ssLeft);
    if (buttons & Qt::RightButton)
        state.Include(TShiftState::ssRight);
    if (buttons & Qt::MiddleButton)
        state.Include(TShiftState::ssMiddle);
    if (e->type() == QEvent::MouseButtonDblClick)
        state.Include(TShiftState::ssDouble);
    return state;
}

int8_t buttonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 0;
    case Qt::RightButton: return 1;
    case Qt::MiddleButton: return 2;
    default: return -1;
    }
}
}  // namespace

TAbstrParameters* TChildForm::SelectedParameters() const
{
    TAbstrMusicObject* obj = ObjectOf(SelectedItem());
    return obj ? obj->GetParameters() : nullptr;
}

void TChildForm::Image1MouseDown(QMouseEvent* e)
{
    const int x = int(e->position().x());
    const int y = int(e->position().y());
    FScrollSpeed = 1;
    FRulerStart = SetCursorFromX(x);
    FMouseDownX = x;
    if (e->modifiers() & Qt::ControlModifier)
        return;
    if (e->button() == Qt::MiddleButton) {
        FMouseButton = -1;
        return;
    }
    QTreeWidgetItem* row = TreeView->itemAt(QPoint(10, y));
    if (!row)
        return;
    FMouseButton = buttonNumber(e->button());
    if (row != SelectedItem()) {
        FSelectedEvent = nullptr;
        TreeView->setCurrentItem(row);
        FFrame.X1 = -1;
        InvalidateTree();
    }
    const QRect band = RowRect(row);
    FSelRowTop = band.top() + 2;
    FSelRowHeight = band.bottom() - band.top();
    TAbstrMusicObject* obj = ObjectOf(row);
    TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
    bool found = false;
    if (parms && FEventEditing) {
        const TMEvent* ev = parms->FindTMEvent(FRulerStart, false);
        if (ev) {
            found = true;
            if (e->button() == Qt::RightButton) {
                parms->EditTMEvent(ev);
                MarkChanged();
                InvalidateTree();
            }
            if (ev != FSelectedEvent) {
                if (TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr)
                    undo->AddUndo(QStringLiteral("Edit"), obj, 0, INT_MAX);
                FSelectedEvent = const_cast<TMEvent*>(ev);
                if (e->button() == Qt::LeftButton)
                    FRulerStart = ev->Time;
                DrawSelectionFrame();
            }
            Image1->setCursor(Qt::PointingHandCursor);
        } else {
            Image1->setCursor(kvScreenCursor(kPencilCursor));
        }
    } else if (parms) {
        Image1->setCursor(Qt::ArrowCursor);
    }
    if (!found) {
        FSelectedEvent = nullptr;
        DrawSelectionFrame();
        FFrame.X1 = -1;
    }
}

void TChildForm::Image1MouseMove(QMouseEvent* e)
{
    const int x = int(e->position().x());
    const int y = int(e->position().y());
    SetCursorFromX(x);
    Timer1->stop();
    if (e->buttons() & Qt::LeftButton) {
        const int t = FCursorTime;
        if (x >= TimeLineWidth() - 15)
            StartScrollTimer(2);
        if (x <= 0)
            StartScrollTimer(-2);
        TAbstrParameters* parms = SelectedParameters();
        if (FSelectedEvent) {
            if (!parms)
                return;
            if (resizingEvent) {
                FRulerEnd = t;
                const int64_t d = int64_t(t) - FSelectedEvent->Time;
                if (d > 0) {
                    parms->SetTMEventEditMode(shiftStateOf(e));
                    parms->SetTMEPropertyValue(FSelectedEvent, QStringLiteral("Duration"), int(d));
                    MarkChanged();
                }
            } else if (std::abs(x - FMouseDownX) > 10) {
                parms->SetTMEventEditMode(shiftStateOf(e));
                parms->SetTMEPropertyValue(FSelectedEvent, QStringLiteral("Time"), t);
                MarkChanged();
            }
            DrawSelectionFrame();
        } else {
            FRulerEnd = std::min(std::max<int64_t>(t, int64_t(FRulerStart) + FQuantise), int64_t(FScrollMax));
            const int w = TimeLineWidth();
            const int x1 = std::clamp(TimeToX(FRulerStart), 0, w);
            const int x2 = std::clamp(TimeToX(FRulerEnd), 0, w);
            DrawRubberFrame(x1, FSelRowTop, x2 - x1, FSelRowHeight);
        }
        return;
    }
    if (FSelRowTop < y && y < FSelRowTop + FSelRowHeight) {
        resizingEvent = false;
        if (FEventEditing)
            Image1->setCursor(kvScreenCursor(kPencilCursor));
        if (FSelectedEvent) {
            if (std::abs(FFrame.X2 - x) < 8 && x < FFrame.X2) {
                Image1->setCursor(Qt::SplitHCursor);
                resizingEvent = true;
            } else if (FFrame.X1 < x && x < FFrame.X2) {
                Image1->setCursor(Qt::PointingHandCursor);
            }
        }
    } else {
        Image1->setCursor(Qt::ArrowCursor);
    }
}

void TChildForm::Image1MouseUp(QMouseEvent* e)
{
    if (FMouseButton == -1)
        return;
    SetCursorFromX(int(e->position().x()));
    Timer1->stop();
    if (e->button() != Qt::LeftButton)
        return;
    FRulerEnd = FCursorTime;
    if (int64_t(FRulerEnd) - FRulerStart < FQuantise)
        FRulerEnd = FRulerStart;
    FRulerEnd = std::min(FRulerEnd, FScrollMax);
    TAbstrParameters* parms = SelectedParameters();
    if (!FSelectedEvent && FEventEditing && parms && FRulerEnd > FRulerStart) {
        FSelectedEvent = parms->NewTMEvent(FRulerStart, FRulerEnd - FRulerStart);
        if (FSelectedEvent)
            MarkChanged();
        else
            FFrame.X1 = -1;
    }
    if (FSelectedEvent && parms && FSelectedEvent->Duration <= 20) {
        parms->DeleteTMEvent(FSelectedEvent);
        MarkChanged();
        FSelectedEvent = nullptr;
    }
    FFrame.X1 = -1;
    InvalidateTree();
}

void TChildForm::DrawRubberFrame(int x, int top, int width, int height)
{
    KV_CANVAS_SCOPE;
    if (!FCanvas)
        return;
    if (FFrame.X1 > -1)
        invertFrame(*FCanvas, FFrame);
    FFrame = {x + 1, top, x + width - 2, top + height - 3};
    invertFrame(*FCanvas, FFrame);
}

// ---------------------------------------------------------------------------
// Composing, playing and recording

bool TChildForm::StartComposing(bool realTime)
{
    Stop();
    ForgetSelectedEvent();
    if (!FEngine || !FRoot)
        return false;
    if (realTime) {
        FPlayStart = FSelStart;
        FPlayEnd = FSelEnd;
    }
    return true;
}

void TChildForm::Compose(bool realTime)
{
    if (!StartComposing(realTime))
        return;
    if (TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr)
        undo->AddUndo(QStringLiteral("Compose"), FRoot, FSelStart, FSelEnd);
    FEngine->ComposeAll(FRoot, FSelStart, FSelEnd, realTime);
    InvalidateTree();
    FComposing = true;
    if (realTime)
        FPlaying = true;
}

void TChildForm::ComposeSelected(bool realTime)
{
    if (!StartComposing(realTime))
        return;
    TAbstrMusicObject* selected = GetSelectedObject();
    if (!selected)
        return;
    std::vector<TAbstrParameters*> list;
    bool reached = false;
    for (QTreeWidgetItem* item : RowsInDisplayOrder()) {
        TAbstrMusicObject* obj = ObjectOf(item);
        if (obj == selected) {
            reached = true;
            break;
        }
        TAbstrParameters* parms = obj ? obj->GetParameters() : nullptr;
        if (parms && !(parms->GetParmTypeFlags() & obfSelectedOnly))
            list.push_back(parms);
    }
    if (!reached)
        list.clear();  // a selection without a row: only its own subtree
    selected->CollectParameters(list, 0);
    if (TAbstrUndoBuffer* undo = FFactory ? FFactory->GetUndoBuffer() : nullptr)
        undo->AddUndo(QStringLiteral("Compose"), selected, FSelStart, FSelEnd);
    FEngine->ComposeSelected(list, FSelStart, FSelEnd, realTime);
    FComposing = true;
    if (realTime)
        FPlaying = true;
}

void TChildForm::Play()
{
    if (FIOController && FRoot)
        FIOController->Play(FRoot, FPlayStart, FPlayEnd);
    FPlaying = true;
}

void TChildForm::Record()
{
    if (FIOController && FRoot)
        FIOController->Record(FRoot, FPlayStart, FPlayEnd);
    FPlaying = true;
}

void TChildForm::Stop()
{
    if (FEngine)
        FEngine->Stop();
    if (FIOController)
        FIOController->Stop();
    FPlaying = false;
    DrawPlayCursor();  // removes it
    FPlayCursorX = 0;
}

void TChildForm::ShowPlayPosition(int time)
{
    if (!FIOController || !FRoot || !FIOController->IsPlaying(FRoot))
        return;
    DrawPlayCursor();  // removes it
    if (time >= FPlayEnd) {
        FPlayCursorX = 0;
        return;
    }
    int x = TimeToX(time);
    FPlayCursorX = x;
    if (x > TimeLineWidth()) {
        FPlayCursorX = 0;
        ScrollTo(ScrollBar->value() + FPageSize);
        return;
    }
    if (x < 0) {
        while (x < 0) {
            const int before = ScrollBar->value();
            ScrollTo(before - FPageSize);
            x = TimeToX(time);
            FPlayCursorX = x;
            if (ScrollBar->value() == before)
                break;
        }
        return;
    }
    DrawPlayCursor();
}

int TChildForm::ExecuteEditor(TAbstrEditor* operation)
{
    if (!operation)
        return 0;
    TAbstrEventFilter* filter = FFactory ? FFactory->GetEventFilter() : nullptr;
    TAbstrMusicObject* obj = GetSelectedObject();
    if (!obj)
        return 0;
    operation->Execute(filter, obj, FSelStart, FSelEnd);
    return kvSendMessage(kvMainForm(), WM_OBJECTCHANGED, intptr_t(FRoot), 0) ? 1 : 0;
}

int TChildForm::ExecuteAnalysis(TAbstrAnalysis* operation)
{
    TAbstrMusicObject* obj = GetSelectedObject();
    if (!obj || !operation)
        return 0;
    return operation->Execute(obj, FSelStart, FSelEnd);
}

// ---------------------------------------------------------------------------
// The view-state block

int TChildForm::SaveState(char*& buffer)
{
    KVByteWriter w;
    w.WriteI32(kStateVersion);
    w.WriteDouble(FTicksPerPixel);
    w.WriteI32(FQuantiseImage);
    w.WriteI32(FQuantise);
    const std::vector<QTreeWidgetItem*> rows = RowsInDisplayOrder();
    w.WriteI32(int32_t(rows.size()));
    for (QTreeWidgetItem* item : rows)
        w.WriteU8(item->childCount() > 0 && item->isExpanded() ? 1 : 0);
    w.WriteI32(0);
    for (int i = 0; i < 16; ++i)
        w.WriteU8(0);
    const int size = w.Size();
    buffer = new char[size_t(size)];
    std::copy(w.Data().constData(), w.Data().constData() + size, buffer);
    return size;
}

// A block is taken whole or not at all: a damaged one (short, a count past
// its end, a zoom or grid that would divide by zero) leaves the defaults.
void TChildForm::LoadState(const char* buffer, int size)
{
    FRestorePending = true;
    if (!buffer || size < 4)
        return;
    try {
        KVByteReader r(buffer, size);
        if (r.ReadI32() != kStateVersion)
            return;
        const double ticksPerPixel = r.ReadDouble();
        const int32_t image = r.ReadI32();
        const int32_t quantise = r.ReadI32();
        const int32_t count = r.ReadCount(1);
        std::vector<bool> expanded;
        expanded.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            expanded.push_back(r.ReadU8() != 0);
        r.ReadI32();
        r.Skip(16);
        if (ticksPerPixel >= 1.0 && ticksPerPixel <= 40.0)
            FTicksPerPixel = ticksPerPixel;
        if (quantise > 0)
            FQuantise = quantise;
        if (image >= 0 && image < kQuantiseCount)
            FQuantiseImage = image;
        FExpandedStates = std::move(expanded);
        UpdateScrollBar();
    } catch (const EStreamError&) {
    }
}

// ---------------------------------------------------------------------------
// Messages

bool TChildForm::event(QEvent* e)
{
    if (isViewMessage(int(e->type()))) {
        if (auto* message = dynamic_cast<KVMessageEvent*>(e)) {
            HandleMessage(message->Message(), message->WParam);
            TAbstrMusicForm::event(e);
            return true;
        }
    }
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return TAbstrMusicForm::event(e);
}

bool TChildForm::HandleMessage(int message, intptr_t wParam)
{
    auto* object = reinterpret_cast<TAbstrMusicObject*>(wParam);
    switch (message) {
    case WM_DEVICECHANGE:
        ReplaceForeignInstruments();
        break;
    case WM_OBJECTCHANGED:
        ForgetSelectedEvent();
        if (FRoot && object == FRoot) {
            RefreshTiming();
            InvalidateTree();
        }
        break;
    case WM_COMPOSESTARTED:
        ForgetSelectedEvent();
        break;
    case WM_COMPOSEPROGRESS:
        RepaintRange(int(wParam), clampToInt(std::min<int64_t>(FSelEnd, int64_t(wParam) + 38400)));
        break;
    case WM_COMPOSESTEP:
        RepaintRange(int(wParam), clampToInt(std::min<int64_t>(FSelEnd, int64_t(wParam) + 240)));
        break;
    case WM_COMPOSEDONE:
        if (!FClosing) {
            ForgetSelectedEvent();
            const int left = LeftTime();
            RepaintRange(left, clampToInt(int64_t(left) + FPageSize));
            FComposing = false;
        }
        break;
    case WM_PLAYSTOPPED:
        if (!FClosing) {
            DrawPlayCursor();
            FPlayCursorX = 0;
        }
        break;
    case WM_REWIND:
        ScrollTo(0);
        break;
    case WM_OBJECTINSERTED:
        if (FRoot && RootOf(object) == FRoot)
            FindNode(object);
        break;
    case WM_OBJECTDELETED:
        if (!object || !FRoot)
            break;
        if (object == FRoot) {
            // The sender frees the tree: this view only lets go of it.
            FRoot->RemoveView(this);
            FRoot = nullptr;
            FCurrentObject = nullptr;
            FSelectedEvent = nullptr;
            FClosing = true;
            {
                const QSignalBlocker block(TreeView);
                TreeView->clear();
            }
            RemoveAllInstrumentPanels();
            // Inside the main window's area the frame goes too, or an empty
            // frame would stay behind.
            if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
                sub->close();
            else
                close();
        } else if (QTreeWidgetItem* item = FindNode(object)) {
            RemoveInstrumentPanels(item);
            if (FCurrentObject && isInSubtree(FCurrentObject, object)) {
                FCurrentObject = nullptr;
                FSelectedEvent = nullptr;
                FFrame.X1 = -1;
            }
            if (FLastTopItem == item)
                FLastTopItem = nullptr;
            delete item;
            ClearTimeLine();
        }
        break;
    case WM_REFRESHVIEW:
        RebuildView();
        break;
    case WM_INSERTALGORITHM:
        InsertAlgorithm(int(wParam));
        break;
    case WM_CMDINSERTCOMPONENT:
        InsertClick();
        break;
    case WM_CMDDELETECOMPONENT:
        DeleteObjectClick();
        break;
    case WM_CMDCOPYCOMPONENT:
        CopyComponentClick();
        break;
    case WM_CMDPROPERTIES:
        OpenObjectEditorClick();
        break;
    case WM_CMDINSTRUMENT:
        OpenInstrumentEditorClick();
        break;
    case WM_CMDEDITEVENT:
        OpenDataEditorClick();
        break;
    case WM_CMDDELETEEVENT:
        DeleteDataClick();
        break;
    case WM_COMPOSEMODECHANGED:
    case WM_MUTESOLOCHANGED:
        InvalidateTree();
        break;
    default:
        return false;
    }
    return true;
}

// Composing, an edit operation or an undo may free the events of an object;
// the selected event is not kept across them.
void TChildForm::ForgetSelectedEvent()
{
    FSelectedEvent = nullptr;
    DrawSelectionFrame();  // removes a drawn frame
}

void TChildForm::ReplaceForeignInstruments()
{
    if (!FIOController || !FRoot)
        return;
    const int device = FIOController->GetCurrentDeviceID();
    TParametersVector all;
    FRoot->CollectParameters(all, 0);
    for (TAbstrParameters* parms : all) {
        TAbstrInstrument* old = parms ? parms->GetInstrument() : nullptr;
        if (!old || old->GetDeviceID() == device)
            continue;
        TAbstrInstrument* replacement = FIOController->CreateInstrument(0);
        if (replacement) {
            for (int i = 0; i < old->GetAttributeCount(); ++i) {
                const QString name = old->GetAttributeName(i);
                replacement->SetAttributeValue(name, old->GetAttributeValue(name));
            }
        }
        parms->SetInstrument(replacement);
    }
}

// ---------------------------------------------------------------------------
// The exports' common path

TAbstrMusicForm* kvOpenGeneralView(TAbstrFactory* factory, TAbstrMusicObject* obj, int viewIndex,
                                   bool reuseOpen)
{
    try {
        TAbstrMusicObject* root = RootOf(obj);
        if (!root)
            throw std::runtime_error("no composition");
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
