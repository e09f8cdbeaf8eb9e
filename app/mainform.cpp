#include "mainform.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVariant>

#include "aboutbox.h"
#include "abstrcompenv.h"
#include "abstrdbconnect.h"
#include "abstreditor.h"
#include "abstrfactory.h"
#include "abstriocontroller.h"
#include "absmusicform.h"
#include "closequery.h"
#include "filehistory.h"
#include "kvcursors.h"
#include "kvmessages.h"
#include "kvwindowmessages.h"
#include "palette.h"
#include "startup.h"

namespace {

const char* const caption = "Korvane";
const char* const notSavedSuffix = " changes have not been saved!";
const char* const setDefaultEditorText =
    "Set default editor by clicking on one of the editor menuitems in this 'Views' menu";
const char* const notFound = "NOT FOUND: ";
const char* const pictureScanCaption = "Picture Scan";
const char* const helpFile = "Help/Korvane5.chm";
// Longer than any path the file system takes.
constexpr int maxPath = 4096;

// Answers of the close question, in the order of its buttons.
enum { crCancelClose = 3, crSave = 4, crClose = 5 };

// Keeps the hourglass for the length of a command.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

// A whole number setting's text; a text that is not one keeps the default.
int settingNumber(const QString& text, int defaultValue)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

bool attributeBool(TAbstrMusicObject* object, const char* name)
{
    QVariant value;
    if (!object)
        return false;
    object->GetAttributeValue(QString::fromLatin1(name), value);
    return value.toBool();
}

int attributeInt(TAbstrMusicObject* object, const char* name)
{
    QVariant value;
    if (!object)
        return 0;
    object->GetAttributeValue(QString::fromLatin1(name), value);
    return value.toInt();
}

QIcon recordIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::red);
    painter.setPen(Qt::darkRed);
    painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    return QIcon(pixmap);
}

// A glyph of an edit or analysis operation, silver being transparent.
QIcon glyphIcon(QPixmap& glyph)
{
    glyph.setMask(glyph.createMaskFromColor(QColor(192, 192, 192)));
    return QIcon(glyph);
}

// The Edit and Analyze menus list the factory's operations of their kind
// alike, up to the first index it has none for; an operation named "-" is a
// separator. A menu without items stays hidden.
template <class TOperation, class TClick>
void fillOperationMenu(QMenu* menu, TAbstrFactory* factory, TOperation* (TAbstrFactory::*operationAt)(int),
                       QObject* receiver, TClick click)
{
    for (int i = 0;; ++i) {
        TOperation* operation = (factory->*operationAt)(i);
        if (!operation)
            break;
        const QString name = operation->GetName();
        if (name == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction* item = menu->addAction(name);
        QPixmap glyph;
        if (operation->GetGlyph(&glyph) > 0 && !glyph.isNull())
            item->setIcon(glyphIcon(glyph));
        item->setShortcut(operation->GetShortCut());
        item->setData(QVariant::fromValue(static_cast<void*>(operation)));
        QObject::connect(item, &QAction::triggered, receiver, [click, item] { click(item); });
    }
    menu->menuAction()->setVisible(!menu->actions().isEmpty());
}

// Each operation of the menu asks itself whether it applies to the root; one
// that fails to answer is off.
template <class TOperation>
void enableOperations(QMenu* menu, TAbstrMusicObject* root)
{
    for (QAction* item : menu->actions())
        if (auto* operation = static_cast<TOperation*>(item->data().value<void*>())) {
            try {
                item->setEnabled(operation->IsEnabled(root));
            } catch (...) {
                item->setEnabled(false);
            }
        }
}

// The parameter objects of an object and everything below it.
TParametersVector parametersBelow(TAbstrMusicObject* object)
{
    TParametersVector parameters;
    object->CollectParameters(parameters, 0);
    return parameters;
}

}  // namespace

TKorvaneMainForm::TKorvaneMainForm(TModuleLoader* loader, const QString& commandLine, QWidget* parent)
    : QMainWindow(parent), FLoader(loader), FCommandLine(commandLine)
{
    setObjectName(QStringLiteral("KorvaneMainForm"));
    setWindowTitle(QString::fromLatin1(caption));
    setMinimumSize(600, 360);
    resize(604, 448);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    kvSetMainForm(this);
    LoadCursors();
    if (FLoader)
        FHtmlHelp = FLoader->LoadHelplink();
    CreateControls();
    CreateMenus();
}

TKorvaneMainForm::~TKorvaneMainForm()
{
    if (kvMainForm() == this)
        kvSetMainForm(nullptr);
    // The views belong to libraries that are unloaded after this window:
    // they go first, and with them the compositions they show.
    if (FClient) {
        disconnect(FClient, nullptr, this, nullptr);
        for (QMdiSubWindow* sub : FClient->subWindowList())
            delete sub;
    }
    FHistory.reset();
    for (QAction* item : DeviceItems)
        if (DevicesMenu)
            DevicesMenu->removeAction(item);
    DeviceItems.clear();
}

void TKorvaneMainForm::LoadCursors()
{
    struct CursorResource {
        int Index;
        const char* Name;
        int HotX, HotY;
    };
    static const CursorResource cursors[] = {
        {1, "PENCIL", 1, 15},
        {2, "BRUSH", 1, 14},
        {3, "ERASER", 1, 8},
    };
    for (const CursorResource& c : cursors) {
        const QPixmap picture(QStringLiteral(":/Korvane32/%1").arg(QLatin1String(c.Name)));
        if (!picture.isNull())
            kvSetScreenCursor(c.Index, QCursor(picture, c.HotX, c.HotY));
    }
}

QToolButton* TKorvaneMainForm::MakeButton(QWidget* parent, const QString& name, const QString& text,
                                          const QString& hint, bool toggle)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setToolTip(hint);
    button->setCheckable(toggle);
    button->setAutoRaise(false);
    return button;
}

QToolButton* TKorvaneMainForm::MakePanel(QWidget* parent, const QString& name, const QString& text,
                                         const QString& hint, const QColor& colour)
{
    QToolButton* panel = MakeButton(parent, name, text, hint, false);
    panel->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px outset gray; }"
                                        "QToolButton:pressed { border: 1px inset gray; }")
                             .arg(colour.name()));
    return panel;
}

void TKorvaneMainForm::CreateControls()
{
    auto* centre = new QWidget(this);
    auto* outer = new QVBoxLayout(centre);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Top panel: the Compose button with the compose-mode panels under it.
    auto* top = new QWidget(centre);
    top->setObjectName(QStringLiteral("TopPanel"));
    top->setFixedHeight(69);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 4, 4, 4);
    auto* composeBox = new QWidget(top);
    auto* composeLayout = new QVBoxLayout(composeBox);
    composeLayout->setContentsMargins(0, 0, 0, 0);
    composeLayout->setSpacing(2);
    btnCompose = MakeButton(composeBox, QStringLiteral("btnCompose"), QStringLiteral("Compose"),
                            QStringLiteral("Compose sequence"), true);
    btnCompose->setMinimumWidth(80);
    composeLayout->addWidget(btnCompose);
    auto* modes = new QHBoxLayout();
    modes->setSpacing(2);
    Panel5 = MakePanel(composeBox, QStringLiteral("Panel5"), QString(), QStringLiteral("Compose with erase"),
                       QColor(192, 192, 192));
    Panel6 = MakePanel(composeBox, QStringLiteral("Panel6"), QString(), QStringLiteral("Compose with merge"),
                       QColor(128, 128, 128));
    Panel7 = MakePanel(composeBox, QStringLiteral("Panel7"), QString(),
                       QStringLiteral("Compose off - Arrange on"), QColor(255, 255, 0));
    Panel8 = MakePanel(composeBox, QStringLiteral("Panel8"), QString(), QStringLiteral("Ignore component"),
                       QColor(255, 0, 0));
    for (QToolButton* panel : {Panel5, Panel6, Panel7, Panel8}) {
        panel->setFixedSize(18, 12);
        modes->addWidget(panel);
    }
    modes->addStretch();
    composeLayout->addLayout(modes);
    topLayout->addWidget(composeBox);
    topLayout->addSpacing(8);
    auto* timeSlot = new QHBoxLayout();
    topLayout->addLayout(timeSlot);
    topLayout->addSpacing(8);
    TabPageControl = new TAlgorithmPalette(top, [this](int uniqueID) { InsertAlgorithm(uniqueID); });
    topLayout->addWidget(TabPageControl, 1);
    outer->addWidget(top);

    // Left tool panel and the frame's client area.
    auto* middle = new QHBoxLayout();
    middle->setSpacing(0);
    auto* left = new QWidget(centre);
    left->setObjectName(QStringLiteral("LeftPanel"));
    left->setFixedWidth(34);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(2, 2, 2, 2);
    leftLayout->setSpacing(2);
    QStyle* st = style();
    struct ToolDef {
        const char* Name;
        const char* Hint;
        QIcon Icon;
        const char* Text;
        void (TKorvaneMainForm::*Handler)();
    };
    const ToolDef tools[] = {
        {"NewButton", "Import Composition Template", st->standardIcon(QStyle::SP_FileDialogNewFolder), "",
         &TKorvaneMainForm::NewButtonClick},
        {"NewCompBtn", "New Blank Composition", st->standardIcon(QStyle::SP_FileIcon), "",
         &TKorvaneMainForm::NewCompBtnClick},
        {"LoadButton", "Open Saved Composition Korvane Project.", st->standardIcon(QStyle::SP_DialogOpenButton),
         "", &TKorvaneMainForm::OpenButtonClick},
        {"SaveButton", "Save Composition.", st->standardIcon(QStyle::SP_DialogSaveButton), "",
         &TKorvaneMainForm::FileSaveAsItemClick},
    };
    for (const ToolDef& tool : tools) {
        QToolButton* button = MakeButton(left, QString::fromLatin1(tool.Name), QString::fromLatin1(tool.Text),
                                         QString::fromLatin1(tool.Hint), false);
        button->setIcon(tool.Icon);
        button->setAutoRaise(true);
        button->setFixedSize(30, 30);
        connect(button, &QToolButton::clicked, this, tool.Handler);
        leftLayout->addWidget(button);
        if (button->objectName() == QLatin1String("SaveButton"))
            SaveButton = button;
    }
    leftLayout->addSpacing(8);
    struct RepositoryDef {
        const char* Name;
        const char* Text;
        const char* Hint;
        int (TAbstrDBConnect::*Edit)(TAbstrFactory*);
    };
    const RepositoryDef repositories[] = {
        {"Scales", "Sc", "Edit Scales List", &TAbstrDBConnect::EditScales},
        {"Chords", "Ch", "Edit Chords List", &TAbstrDBConnect::EditChords},
        {"Cadences", "Ca", "Edit Cadences List", &TAbstrDBConnect::EditCadences},
    };
    for (const RepositoryDef& repository : repositories) {
        QToolButton* button = MakeButton(left, QString::fromLatin1(repository.Name),
                                         QString::fromLatin1(repository.Text),
                                         QString::fromLatin1(repository.Hint), false);
        button->setAutoRaise(true);
        button->setFixedSize(30, 30);
        const auto edit = repository.Edit;
        connect(button, &QToolButton::clicked, this, [this, edit] {
            try {
                if (DBConnection)
                    (DBConnection->*edit)(FFactory);
            } catch (...) {
            }
        });
        leftLayout->addWidget(button);
    }
    leftLayout->addStretch();
    middle->addWidget(left);

    FClient = new QMdiArea(centre);
    FClient->setObjectName(QStringLiteral("ClientArea"));
    FClient->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FClient->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    middle->addWidget(FClient, 1);
    outer->addLayout(middle, 1);

    // Bottom panel: transport, tempo, play time, mute and solo.
    auto* bottom = new QWidget(centre);
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 2, 4, 2);
    bottomLayout->setSpacing(2);
    RewindBtn = MakeButton(bottom, QStringLiteral("RewindBtn"), QString(),
                           QStringLiteral("Return to 'Start-Play' marker"), false);
    RewindBtn->setIcon(st->standardIcon(QStyle::SP_MediaSkipBackward));
    RecordBtn = MakeButton(bottom, QStringLiteral("RecordBtn"), QString(), QStringLiteral("Record"), true);
    RecordBtn->setIcon(recordIcon());
    PlayBtn = MakeButton(bottom, QStringLiteral("PlayBtn"), QString(), QStringLiteral("Play / Continue"), true);
    PlayBtn->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
    PauseBtn = MakeButton(bottom, QStringLiteral("PauseBtn"), QString(), QStringLiteral("Pause"), true);
    PauseBtn->setIcon(st->standardIcon(QStyle::SP_MediaPause));
    StopBtn = MakeButton(bottom, QStringLiteral("StopBtn"), QString(),
                         QStringLiteral("Stop play, record, or compose."), false);
    StopBtn->setIcon(st->standardIcon(QStyle::SP_MediaStop));
    LoopBtn = MakeButton(bottom, QStringLiteral("LoopBtn"), QString(), QStringLiteral("Looping on/off"), true);
    LoopBtn->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    LoopBtn->installEventFilter(this);
    for (QToolButton* button : {RewindBtn, RecordBtn, PlayBtn, PauseBtn, StopBtn, LoopBtn})
        bottomLayout->addWidget(button);
    bottomLayout->addSpacing(12);
    txtTempo = new QLabel(QStringLiteral("120"), bottom);
    txtTempo->setObjectName(QStringLiteral("txtTempo"));
    auto* tempoLabel = new QLabel(QStringLiteral(" Tempo"), bottom);
    bottomLayout->addWidget(txtTempo);
    bottomLayout->addWidget(tempoLabel);
    timeSlot->addWidget(CreateTimeControls(top, bottom));
    bottomLayout->addSpacing(12);
    bottomLayout->addWidget(txtPlayTime);
    bottomLayout->addStretch();
    MutePanel = MakePanel(bottom, QStringLiteral("MutePanel"), QStringLiteral("Mute Off"),
                          QStringLiteral("All Mutes Off"), QColor(255, 255, 0));
    SoloPanel = MakePanel(bottom, QStringLiteral("SoloPanel"), QStringLiteral("Solo Off"),
                          QStringLiteral("All Solos Off"), QColor(0, 255, 0));
    bottomLayout->addWidget(MutePanel);
    bottomLayout->addWidget(SoloPanel);
    outer->addWidget(bottom);
    setCentralWidget(centre);

    connect(btnCompose, &QToolButton::clicked, this, [this] { ComposeClick(false); });
    connect(Panel5, &QToolButton::clicked, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmReplace); });
    connect(Panel6, &QToolButton::clicked, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmMerge); });
    connect(Panel7, &QToolButton::clicked, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmArrange); });
    connect(Panel8, &QToolButton::clicked, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmOff); });
    connect(RewindBtn, &QToolButton::clicked, this, &TKorvaneMainForm::RewindBtnClick);
    connect(RecordBtn, &QToolButton::clicked, this, [this] {
        SetDown(RecordBtn, RecordBtn->isChecked());
        RecordButtonClick(false);
    });
    connect(PlayBtn, &QToolButton::clicked, this, [this] {
        SetDown(PlayBtn, PlayBtn->isChecked());
        PlayButtonClick(false);
    });
    connect(PauseBtn, &QToolButton::clicked, this, [this] {
        SetDown(PauseBtn, PauseBtn->isChecked());
        PauseBtnClick();
    });
    connect(StopBtn, &QToolButton::clicked, this, &TKorvaneMainForm::StopButtonClick);
    connect(LoopBtn, &QToolButton::clicked, this, [this] {
        SetDown(LoopBtn, LoopBtn->isChecked());
        LoopBtnClick();
    });
    connect(MutePanel, &QToolButton::clicked, this, &TKorvaneMainForm::MutePanelClick);
    connect(SoloPanel, &QToolButton::clicked, this, &TKorvaneMainForm::SoloPanelClick);
    connect(FClient, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { UpdateFrame(); });
}

void TKorvaneMainForm::CreateMenus()
{
    auto add = [this](QMenu* menu, const char* name, const char* text, const QKeySequence& key = {}) {
        QAction* item = menu->addAction(QString::fromLatin1(text));
        item->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty())
            item->setShortcut(key);
        return item;
    };
    QMenuBar* bar = menuBar();

    FileMenu = bar->addMenu(QStringLiteral("&File"));
    connect(add(FileMenu, "NewFileItem", "&New", QKeySequence(Qt::CTRL | Qt::Key_N)), &QAction::triggered, this,
            &TKorvaneMainForm::NewButtonClick);
    connect(add(FileMenu, "FileOpenItem", "&Open", QKeySequence(Qt::CTRL | Qt::Key_O)), &QAction::triggered,
            this, &TKorvaneMainForm::OpenButtonClick);
    ReOpen = FileMenu->addMenu(QStringLiteral("Reopen"));
    ReOpen->setObjectName(QStringLiteral("ReOpen"));
    ReOpen->setEnabled(false);
    FileMenu->addSeparator();
    FileCloseItem = add(FileMenu, "FileCloseItem", "&Close Editor");
    connect(FileCloseItem, &QAction::triggered, this, &TKorvaneMainForm::FileCloseItemClick);
    CloseProject = add(FileMenu, "CloseProject", "Close Project");
    connect(CloseProject, &QAction::triggered, this, &TKorvaneMainForm::CloseProjectClick);
    FileMenu->addSeparator();
    FileSaveItem = add(FileMenu, "FileSaveItem", "&Save", QKeySequence(Qt::CTRL | Qt::Key_S));
    FileSaveItem->setEnabled(false);
    connect(FileSaveItem, &QAction::triggered, this, &TKorvaneMainForm::SaveButtonClick);
    FileSaveAsItem = add(FileMenu, "FileSaveAsItem", "Save &As...");
    connect(FileSaveAsItem, &QAction::triggered, this, &TKorvaneMainForm::FileSaveAsItemClick);
    FileMenu->addSeparator();
    connect(add(FileMenu, "ExitItem", "E&xit"), &QAction::triggered, this, &QWidget::close);

    CompositionMenu = bar->addMenu(QStringLiteral("&Composition"));
    Compose = add(CompositionMenu, "Compose", "Compose", QKeySequence(Qt::Key_F2));
    connect(Compose, &QAction::triggered, this, [this] { ComposeClick(true); });
    // Kept hidden and disabled: composing a selection is the view's own
    // operation, not one of this window.
    ComposeSelected = add(CompositionMenu, "ComposeSelected", "Compose Selected Only",
                          QKeySequence(Qt::CTRL | Qt::Key_F2));
    ComposeSelected->setVisible(false);
    ComposeSelected->setEnabled(false);
    connect(add(CompositionMenu, "ResetCompositionTime1", "Reset Composition Time",
                QKeySequence(Qt::CTRL | Qt::Key_R)),
            &QAction::triggered, this, &TKorvaneMainForm::ResetCompositionTime);
    RealTime = add(CompositionMenu, "RealTime", "Play Sequence during Compose", QKeySequence(Qt::CTRL | Qt::Key_P));
    RealTime->setCheckable(true);
    CompositionMenu->addSeparator();
    QAction* replace = add(CompositionMenu, "ComposeSelectedReplace", "Compose w Replace",
                           QKeySequence(Qt::CTRL | Qt::Key_F3));
    QFont bold = replace->font();
    bold.setBold(true);
    replace->setFont(bold);
    connect(replace, &QAction::triggered, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmReplace); });
    connect(add(CompositionMenu, "ComposeSelectedMerge", "Compose w Merge", QKeySequence(Qt::CTRL | Qt::Key_F4)),
            &QAction::triggered, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmMerge); });
    connect(add(CompositionMenu, "ComposeSelectedOff", "Compose Off", QKeySequence(Qt::CTRL | Qt::Key_F5)),
            &QAction::triggered, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmOff); });
    CompositionMenu->addSeparator();
    QMenu* harmonic = CompositionMenu->addMenu(QStringLiteral("Set Harmonic Materials"));
    connect(add(harmonic, "SelectedUsesChords", "Use Chords"), &QAction::triggered, this,
            [this] { SetSelectedPitchMap(0); });
    connect(add(harmonic, "SelectedUsesScales", "Use Scales"), &QAction::triggered, this,
            [this] { SetSelectedPitchMap(1); });
    connect(add(harmonic, "SelectedUsesAll1", "Use All Pitches"), &QAction::triggered, this,
            [this] { SetSelectedPitchMap(2); });
    QMenu* randomize = CompositionMenu->addMenu(QStringLiteral("Randomize Composition Variables"));
    connect(add(randomize, "RandomizeParameters2", "Starting Values"), &QAction::triggered, this,
            [this] { SignalSelected(TAbstrMusicObject::amoRandomizeStart); });
    connect(add(randomize, "RangeandStartingValues1", "Range and Starting Values"), &QAction::triggered, this,
            [this] { SignalSelected(TAbstrMusicObject::amoRandomizeRange); });
    QMenu* seeds = CompositionMenu->addMenu(QStringLiteral("Random Number Generator Seeds"));
    connect(add(seeds, "LockSeedValues1", "SAVE Values"), &QAction::triggered, this,
            [this] { SignalSelected(TAbstrMusicObject::amoSaveSeeds); });
    connect(add(seeds, "UnlockSeedValues1", "CLEAR Values"), &QAction::triggered, this,
            [this] { SignalSelected(TAbstrMusicObject::amoClearSeeds); });

    EditMenu = bar->addMenu(QStringLiteral("&Edit"));
    EditMenu->setObjectName(QStringLiteral("EditMenu"));
    EditMenu->menuAction()->setVisible(false);
    AnalysisMenu = bar->addMenu(QStringLiteral("&Analyze"));
    AnalysisMenu->setObjectName(QStringLiteral("AnalysisMenu"));
    AnalysisMenu->menuAction()->setVisible(false);

    ToolsMenu = bar->addMenu(QStringLiteral("&Views"));
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    SetDefaultEditor = add(ToolsMenu, "SetDefaultEditor", "Set Default Editor...");
    SetDefaultEditor->setCheckable(true);
    connect(SetDefaultEditor, &QAction::triggered, this, &TKorvaneMainForm::SetDefaultEditorClick);
    ToolsMenu->addSeparator();

    DevicesMenu = bar->addMenu(QStringLiteral("&Devices"));
    DevicesMenu->setObjectName(QStringLiteral("DevicesMenu"));
    PlayMenu = add(DevicesMenu, "PlayMenu", "Play", QKeySequence(Qt::Key_F9));
    connect(PlayMenu, &QAction::triggered, this, [this] { PlayButtonClick(true); });
    RecordMenu = add(DevicesMenu, "RecordMenu", "Record", QKeySequence(Qt::Key_F10));
    connect(RecordMenu, &QAction::triggered, this, [this] { RecordButtonClick(true); });
    PauseMenu = add(DevicesMenu, "PauseMenu", "Pause", QKeySequence(Qt::Key_F11));  // does nothing
    StopMenu = add(DevicesMenu, "StopMenu", "Stop", QKeySequence(Qt::Key_F12));
    connect(StopMenu, &QAction::triggered, this, &TKorvaneMainForm::StopButtonClick);
    RewindMenu = add(DevicesMenu, "RewindMenu", "Rewind");
    connect(RewindMenu, &QAction::triggered, this, &TKorvaneMainForm::RewindBtnClick);
    DevicesMenu->addSeparator();

    WindowMenu = bar->addMenu(QStringLiteral("&Window"));
    WindowMenu->setObjectName(QStringLiteral("Window1"));
    WindowItems << add(WindowMenu, "WindowCascadeItem", "&Cascade");
    connect(WindowItems.last(), &QAction::triggered, FClient, &QMdiArea::cascadeSubWindows);
    WindowItems << add(WindowMenu, "WindowTileHorzItem", "Tile &Horizontally");
    connect(WindowItems.last(), &QAction::triggered, this, [this] { TileChildren(true); });
    WindowItems << add(WindowMenu, "WindowTileVertItem", "Tile &Vertically");
    connect(WindowItems.last(), &QAction::triggered, this, [this] { TileChildren(false); });
    WindowItems << add(WindowMenu, "WindowMinimizeItem", "&Minimize All");
    connect(WindowItems.last(), &QAction::triggered, this, &TKorvaneMainForm::MinimizeAll);
    WindowItems << add(WindowMenu, "WindowArrangeItem", "&Arrange All");
    connect(WindowItems.last(), &QAction::triggered, this, &TKorvaneMainForm::ArrangeIcons);
    // The frame lists its view windows under the window commands.
    connect(WindowMenu, &QMenu::aboutToShow, this, [this] {
        const QList<QAction*> items = WindowMenu->actions();
        for (int i = WindowItems.size(); i < items.size(); ++i)
            WindowMenu->removeAction(items[i]), items[i]->deleteLater();
        const QList<QMdiSubWindow*> children = FClient->subWindowList(QMdiArea::CreationOrder);
        if (!children.isEmpty())
            WindowMenu->addSeparator();
        for (int i = 0; i < children.size(); ++i) {
            QMdiSubWindow* sub = children[i];
            QString title = sub->windowTitle();
            title.replace(QLatin1Char('&'), QLatin1String("&&"));
            QAction* item = WindowMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
            item->setCheckable(true);
            item->setChecked(sub == FClient->currentSubWindow());
            QPointer<QMdiSubWindow> target(sub);
            connect(item, &QAction::triggered, this, [this, target] {
                if (target)
                    FClient->setActiveSubWindow(target);
            });
        }
    });

    HelpMenu = bar->addMenu(QStringLiteral("&Help"));
    HelpItem = add(HelpMenu, "HelpItem", "Korvane Help...", QKeySequence(Qt::Key_F1));
    HelpItem->setFont(bold);
    connect(HelpItem, &QAction::triggered, this, [this] { ShowHelpTopic(QString()); });
    QuickStart = add(HelpMenu, "QuickStart", "Tutorials...");
    connect(QuickStart, &QAction::triggered, this, [this] { ShowHelpTopic(QStringLiteral("Tutorials.htm")); });
    AdvancedTopics = add(HelpMenu, "AdvancedTopics1", "Advanced Topics...");
    connect(AdvancedTopics, &QAction::triggered, this,
            [this] { ShowHelpTopic(QStringLiteral("Advanced_Topics.htm")); });
    ContactUs = add(HelpMenu, "ContactUs1", "Contact Us...");
    connect(ContactUs, &QAction::triggered, this, [this] { ShowHelpTopic(QStringLiteral("Contact_Us.htm")); });
    HelpMenu->addSeparator();
    connect(add(HelpMenu, "About1", "&About..."), &QAction::triggered, this, [] { TAboutBox::ShowAboutBox(); });

    ExampleProjects = bar->addMenu(QStringLiteral("Examples"));
    ExampleProjects->setObjectName(QStringLiteral("ExampleProjects"));
}

// ---------------------------------------------------------------------------
// Start-up

void TKorvaneMainForm::FormCreate()
{
    if (!FLoader) {
        FTerminating = true;
        return;
    }
    DBConnection = FLoader->LoadDBConnect();
    TRuntimeLibraries libraries;
    if (!LoadRuntimeLibraries(*FLoader, DBConnection, libraries)) {
        FTerminating = true;
        return;
    }
    FFactory = libraries.Factory;
    FEngine = libraries.Engine;
    FIOController = libraries.IOController;
    QCoreApplication::processEvents();
    if (FShowSplash) {
        TAboutBox::ShowAboutBox();
        QCoreApplication::processEvents();
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        FColourDepth = screen->depth() < 16 ? 1 : 0;
    if (FColourDepth == 1)
        FClient->setBackground(QColor(192, 192, 192));
    if (FFactory)
        setAcceptDrops(true);
}

void TKorvaneMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TKorvaneMainForm::FormShow()
{
    if (FHtmlHelp)
        FHtmlHelp(nullptr, " ", 28, 0);
    if (FTerminating)
        return;
    HideMissingHelp();
    FTempo = txtTempo->text().toInt();
    TempoBar->setValue(FTempo);
    BuildDevicesMenu();
    BuildViewsMenu();
    BuildEditMenu();
    BuildAnalysisMenu();
    if (FFactory) {
        ReadSettings();
        try {
            TabPageControl->ScanAlgorithmPlugins(ProgramSubfolder(QStringLiteral("Plugins")), FFactory);
        } catch (...) {
        }
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!data.isEmpty())
            QDir().mkpath(data);
        FHistory = std::make_unique<TFileHistory>(9, QDir(data).filePath(QStringLiteral("History")), ReOpen,
                                                  FFactory);
        HandleCommandLine();
    }
    BuildExamplesMenu();
    switch (FSavedWindowState) {
    case 1: setWindowState(windowState() | Qt::WindowMinimized); break;
    case 2: setWindowState(windowState() | Qt::WindowMaximized); break;
    default: break;
    }
    UpdateFrame();
    StartTimeThread();
}

void TKorvaneMainForm::HandleCommandLine()
{
    const QString path = KVCleanCommandLine(FCommandLine);
    try {
        if (!path.isEmpty() && FFactory->OpenFile(path)) {
            if (FHistory)
                FHistory->Add(path);
            return;
        }
        FFactory->NewComposition();
    } catch (...) {
    }
}

void TKorvaneMainForm::HideMissingHelp()
{
    const bool present = FLoader && !TModuleLoader::FindProgramFile(FLoader->ProgramFolder(),
                                                                    QStringLiteral("Help/Korvane5/index.htm"))
                                         .isEmpty();
    for (QAction* item : {HelpItem, QuickStart, AdvancedTopics})
        item->setVisible(present);
}

void TKorvaneMainForm::ShowHelpTopic(const QString& topic)
{
    if (!FHtmlHelp || !FLoader)
        return;
    QString file = QDir(FLoader->ProgramFolder()).filePath(QString::fromLatin1(helpFile));
    if (!topic.isEmpty())
        file += QStringLiteral("::/") + topic;
    try {
        FHtmlHelp(this, file.toLocal8Bit().constData(), 0, 0);
    } catch (...) {
    }
}

void TKorvaneMainForm::BuildViewsMenu()
{
    if (!FFactory)
        return;
    const int count = FFactory->GetViewCount();
    for (int i = 0; i < count; ++i) {
        QAction* item = FFactory->CreateViewMenuItem(ToolsMenu, i);
        if (!item)
            continue;
        ToolsMenu->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] { ViewMenuClick(item); });
        if (item->text() == QLatin1String(pictureScanCaption))
            MarkDefaultView(item->data().toInt());
    }
}

void TKorvaneMainForm::MarkDefaultView(int view)
{
    FDefaultView = view;
    if (FFactory)
        FFactory->SetDefaultView(view);
    // The view items follow the "Set Default Editor" item and its separator.
    for (QAction* item : ToolsMenu->actions().mid(2)) {
        QFont font = item->font();
        font.setBold(item->data().toInt() == view);
        item->setFont(font);
    }
}

void TKorvaneMainForm::SetDefaultEditorClick()
{
    if (SetDefaultEditor->isChecked())
        kvShowMessage(QString::fromLatin1(setDefaultEditorText));
}

void TKorvaneMainForm::ViewMenuClick(QAction* item)
{
    try {
        if (SetDefaultEditor->isChecked()) {
            MarkDefaultView(item->data().toInt());
            SetDefaultEditor->setChecked(false);
            return;
        }
        TAbstrMusicForm* view = ActiveView();
        if (view && view->GetSelectedObject() && FFactory)
            FFactory->OpenView(view->GetSelectedObject(), item->data().toInt());
    } catch (...) {
    }
}

void TKorvaneMainForm::BuildEditMenu()
{
    if (FFactory)
        fillOperationMenu(EditMenu, FFactory, &TAbstrFactory::GetEditor, this,
                          [this](QAction* item) { EditMenuClick(item); });
}

void TKorvaneMainForm::BuildAnalysisMenu()
{
    if (FFactory)
        fillOperationMenu(AnalysisMenu, FFactory, &TAbstrFactory::GetAnalysis, this,
                          [this](QAction* item) { AnalysisMenuClick(item); });
}

void TKorvaneMainForm::EditMenuClick(QAction* item)
{
    auto* operation = static_cast<TAbstrEditor*>(item->data().value<void*>());
    TAbstrMusicForm* view = ActiveView();
    if (!operation || !view)
        return;
    try {
        TWaitCursor wait;
        view->Stop();
        view->ExecuteEditor(operation);
        UpdateEditMenu();
    } catch (...) {
    }
}

void TKorvaneMainForm::AnalysisMenuClick(QAction* item)
{
    auto* operation = static_cast<TAbstrAnalysis*>(item->data().value<void*>());
    TAbstrMusicForm* view = ActiveView();
    if (!operation || !view)
        return;
    try {
        TWaitCursor wait;
        view->ExecuteAnalysis(operation);
        UpdateAnalysisMenu();
    } catch (...) {
    }
}

void TKorvaneMainForm::UpdateEditMenu()
{
    TAbstrMusicForm* view = ActiveChildView();
    enableOperations<TAbstrEditor>(EditMenu, view ? view->GetRootObject() : nullptr);
}

void TKorvaneMainForm::UpdateAnalysisMenu()
{
    TAbstrMusicForm* view = ActiveChildView();
    enableOperations<TAbstrAnalysis>(AnalysisMenu, view ? view->GetRootObject() : nullptr);
}

void TKorvaneMainForm::BuildDevicesMenu()
{
    if (!FIOController)
        return;
    // A controller lists a handful of devices; the bound only guards against
    // one that never ends its list.
    for (int i = 0; i < 1000; ++i) {
        QAction* item = FIOController->GetDeviceMenuItem(i);
        if (!item)
            break;
        DevicesMenu->addAction(item);
        DeviceItems << item;
    }
}

QString TKorvaneMainForm::ProgramSubfolder(const QString& name) const
{
    if (!FLoader)
        return {};
    const QDir program(FLoader->ProgramFolder());
    for (const QString& entry : program.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return program.absoluteFilePath(entry);
    return {};
}

void TKorvaneMainForm::BuildExamplesMenu()
{
    const QString samples = ProgramSubfolder(QStringLiteral("Sample Projects"));
    if (samples.isEmpty())
        return;
    const QStringList files =
        QDir(samples).entryList({QStringLiteral("*.kvp")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& file : files) {
        QString text = file;
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* item = ExampleProjects->addAction(text);
        connect(item, &QAction::triggered, this, [this, file] { SampleProjectsClick(file); });
    }
}

void TKorvaneMainForm::SampleProjectsClick(const QString& fileName)
{
    StopButtonClick();
    if (!FLoader)
        return;
    QString samples = ProgramSubfolder(QStringLiteral("Sample Projects"));
    if (samples.isEmpty())
        samples = QDir(FLoader->ProgramFolder()).filePath(QStringLiteral("Sample Projects"));
    const QString path = QDir(samples).filePath(fileName);
    if (!QFileInfo(path).isFile()) {
        kvShowMessage(QString::fromLatin1(notFound) + path);
        return;
    }
    try {
        if (FFactory && FFactory->OpenFile(path) && FHistory)
            FHistory->Add(path);
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------
// The frame's children

QList<QMdiSubWindow*> TKorvaneMainForm::ChildWindows() const
{
    // Topmost first, as the frame stacks them.
    QList<QMdiSubWindow*> children = FClient->subWindowList(QMdiArea::StackingOrder);
    std::reverse(children.begin(), children.end());
    return children;
}

bool TKorvaneMainForm::HasChildren() const { return !FClient->subWindowList().isEmpty(); }

bool TKorvaneMainForm::HasActiveChild() const { return FClient->currentSubWindow() != nullptr; }

TAbstrMusicForm* TKorvaneMainForm::ActiveChildView() const
{
    QMdiSubWindow* sub = FClient->currentSubWindow();
    return sub ? qobject_cast<TAbstrMusicForm*>(sub->widget()) : nullptr;
}

TAbstrMusicForm* TKorvaneMainForm::ActiveView() const
{
    QMdiSubWindow* sub = FClient->currentSubWindow();
    if (!sub || sub->isHidden())
        return nullptr;
    auto* view = qobject_cast<TAbstrMusicForm*>(sub->widget());
    return view && !view->isHidden() ? view : nullptr;
}

void TKorvaneMainForm::SetDown(QToolButton* button, bool down)
{
    // Record and Play are one group, Pause and Loop another.
    static const char* const groups[][2] = {{"RecordBtn", "PlayBtn"}, {"PauseBtn", "LoopBtn"}};
    const QSignalBlocker block(button);
    button->setChecked(down);
    if (!down)
        return;
    for (const auto& group : groups) {
        const QString a = QString::fromLatin1(group[0]), b = QString::fromLatin1(group[1]);
        QString other;
        if (button->objectName() == a)
            other = b;
        else if (button->objectName() == b)
            other = a;
        if (other.isEmpty())
            continue;
        if (auto* partner = findChild<QToolButton*>(other)) {
            const QSignalBlocker blockPartner(partner);
            partner->setChecked(false);
        }
    }
}

// ---------------------------------------------------------------------------
// Window messages

bool TKorvaneMainForm::event(QEvent* e)
{
    if (auto* message = dynamic_cast<KVMessageEvent*>(e)) {
        if (HandleMessage(message->Message(), message->WParam)) {
            e->accept();
            return true;
        }
    }
    return QMainWindow::event(e);
}

void TKorvaneMainForm::RelayToActive(int message, intptr_t wParam)
{
    if (QMdiSubWindow* sub = FClient->currentSubWindow())
        kvPostMessage(sub->widget() ? sub->widget() : sub, message, wParam, 0);
}

void TKorvaneMainForm::RelayToEvery(int message, intptr_t wParam, bool send)
{
    QList<QPointer<QWidget>> targets;
    for (QMdiSubWindow* sub : ChildWindows())
        targets << (sub->widget() ? sub->widget() : static_cast<QWidget*>(sub));
    // A view may close itself on a message; the rest still get it.
    for (const QPointer<QWidget>& target : targets) {
        if (!target)
            continue;
        if (send)
            kvSendMessage(target, message, wParam, 0);
        else
            kvPostMessage(target, message, wParam, 0);
    }
}

bool TKorvaneMainForm::HandleMessage(int message, intptr_t wParam)
{
    switch (message) {
    case WM_DEVICECHANGE:
        RefreshTransport(FIOController ? FIOController->GetState() : 0, true);
        RelayToActive(message, 0);
        return true;
    case WM_OBJECTCHANGED:
    case WM_REFRESHVIEW:
        RelayToEvery(message, wParam, false);
        return true;
    case WM_UPDATEFRAME:
        UpdateFrame();
        return true;
    case WM_TOGGLECOMPOSE:
        ComposeClick(true);
        return true;
    case WM_COMPOSESTARTED:
        SetDown(btnCompose, true);
        RelayToActive(message, wParam);
        return true;
    case WM_COMPOSEPROGRESS:
    case WM_COMPOSESTEP:
        RelayToActive(message, wParam);
        return true;
    case WM_COMPOSEDONE:
        SetDown(btnCompose, false);
        RelayToEvery(message, 0, false);
        return true;
    case WM_PLAYSTARTED:
        SetDown(PlayBtn, true);
        RelayToActive(message, 0);
        return true;
    case WM_PLAYSTOPPED:
        SetDown(PlayBtn, false);
        SetDown(RecordBtn, false);
        if (FIOController)
            FIOController->Stop();
        RelayToEvery(message, 0, true);
        return true;
    case WM_TOGGLEPLAY:
        PlayButtonClick(true);
        return true;
    case WM_RECORDSTARTED:
        SetDown(RecordBtn, true);
        RelayToActive(message, 0);
        return true;
    case WM_OBJECTINSERTED:
    case WM_OBJECTDELETED:
    case WM_COMPOSEMODECHANGED:
    case WM_MUTESOLOCHANGED:
        RelayToEvery(message, wParam, true);
        return true;
    default:
        return false;
    }
}

void TKorvaneMainForm::RefreshTransport(int state, bool withRewind)
{
    RecordBtn->setEnabled(state & ioRecord);
    RecordMenu->setEnabled(state & ioRecord);
    PlayBtn->setEnabled(state & ioPlay);
    PlayMenu->setEnabled(state & ioPlay);
    PauseBtn->setEnabled(state & ioPause);
    PauseMenu->setEnabled(state & ioPause);
    StopBtn->setEnabled(state & ioStop);
    StopMenu->setEnabled(state & ioStop);
    if (withRewind) {
        RewindBtn->setEnabled(state & ioRewind);
        RewindMenu->setEnabled(state & ioRewind);
    }
    if (state & ioComposeRealTime) {
        RealTime->setEnabled(true);
    } else {
        RealTime->setChecked(false);
        RealTime->setEnabled(false);
    }
}

void TKorvaneMainForm::UpdateFrame()
{
    for (QWidget* control : std::initializer_list<QWidget*>{txtStart, txtEnd, StartBar1, EndBar1})
        control->setEnabled(HasChildren());
    try {
        Compose->setEnabled(false);
        btnCompose->setEnabled(false);
        FileSaveItem->setEnabled(false);
        if (TAbstrMusicForm* view = ActiveChildView()) {
            const int deviceID = view->GetDeviceID();
            TAbstrMusicObject* root = RootOf(view->GetRootObject());
            FTicksPerMeasure = attributeInt(root, "TicksPerMeasure");
            FMeasures = attributeInt(root, "Measures");
            FTicksPerBeat = attributeInt(root, "TicksPerBeat");
            FileSaveItem->setEnabled(attributeBool(root, "Changed"));
            int state = 0;
            if (FIOController) {
                FIOController->SelectDevice(deviceID);
                state = FIOController->GetState();
            }
            RefreshTransport(state, false);
            Compose->setEnabled(true);
            btnCompose->setEnabled(true);
            const QString fileName = view->GetFileName();
            if (!fileName.isEmpty()) {
                if (FHistory)
                    FHistory->Add(fileName);
                FileSaveItem->setEnabled(true);
            }
        } else if (!HasActiveChild() && FHistory) {
            FHistory->Add(QString());
        }
    } catch (...) {
    }
    const bool children = HasChildren();
    FileCloseItem->setEnabled(children);
    CloseProject->setEnabled(children);
    FileSaveAsItem->setEnabled(children);
    if (SaveButton)
        SaveButton->setEnabled(children);
    for (QAction* item : WindowItems)
        item->setEnabled(children);
    UpdateEditMenu();
    UpdateAnalysisMenu();
}

// ---------------------------------------------------------------------------
// Compose and transport

void TKorvaneMainForm::ComposeClick(bool fromMenu)
{
    if (fromMenu)
        SetDown(btnCompose, !btnCompose->isChecked());
    if (!btnCompose->isChecked()) {
        StopButtonClick();
        return;
    }
    if (!HasActiveChild())
        return;
    btnCompose->setEnabled(false);
    {
        std::unique_ptr<TWaitCursor> wait;
        try {
            if (TAbstrMusicForm* view = ActiveView()) {
                if (FIOController)
                    FIOController->SetTempo(FTempo, -1);
                const bool realTime = RealTime->isChecked();
                if (!(realTime && FIOController && !FIOController->CheckOutput())) {
                    wait = std::make_unique<TWaitCursor>();
                    view->Stop();
                    view->Compose(realTime);
                    FileSaveItem->setEnabled(true);
                    if (FEngine && FEngine->IsComposing(view->GetRootObject())) {
                        SetDown(PlayBtn, realTime);
                        UpdateEditMenu();
                    } else {
                        SetDown(btnCompose, false);
                    }
                }
            }
        } catch (...) {
        }
    }
    btnCompose->setEnabled(true);
}

void TKorvaneMainForm::StopButtonClick()
{
    try {
        if (FIOController)
            FIOController->Stop();
        if (FEngine)
            FEngine->Stop();
    } catch (...) {
    }
    FPaused = false;
    for (QToolButton* button : {btnCompose, PlayBtn, RecordBtn, PauseBtn})
        SetDown(button, false);
    try {
        if (TAbstrMusicForm* view = ActiveView())
            view->Stop();
    } catch (...) {
    }
}

bool TKorvaneMainForm::StartsTransport(QToolButton* button, bool fromMenu)
{
    if (fromMenu)
        SetDown(button, !button->isChecked());
    if (!button->isChecked()) {
        StopButtonClick();
        return false;
    }
    if (!HasActiveChild()) {
        SetDown(button, false);
        return false;
    }
    return true;
}

void TKorvaneMainForm::PlayButtonClick(bool fromMenu)
{
    if (!StartsTransport(PlayBtn, fromMenu))
        return;
    try {
        if (TAbstrMusicForm* view = ActiveView()) {
            if (FPaused) {
                if (FIOController)
                    FIOController->Continue();
            } else {
                if (FIOController)
                    FIOController->SetTempo(FTempo, -1);
                view->Play();
            }
        }
    } catch (...) {
    }
}

void TKorvaneMainForm::RecordButtonClick(bool fromMenu)
{
    if (!StartsTransport(RecordBtn, fromMenu))
        return;
    try {
        if (TAbstrMusicForm* view = ActiveView())
            view->Record();
    } catch (...) {
    }
}

void TKorvaneMainForm::PauseBtnClick()
{
    if (!PlayBtn->isChecked()) {
        SetDown(PauseBtn, false);
        return;
    }
    if (PauseBtn->isChecked()) {
        FPaused = true;
        try {
            if (FIOController)
                FIOController->Pause();
        } catch (...) {
        }
    } else {
        PlayButtonClick(false);
    }
}

void TKorvaneMainForm::RewindBtnClick()
{
    FPaused = false;
    for (QToolButton* button : {btnCompose, PlayBtn, RecordBtn, PauseBtn})
        SetDown(button, false);
    try {
        if (TAbstrMusicForm* view = ActiveChildView()) {
            if (FEngine)
                FEngine->Stop();
            if (FIOController)
                FIOController->Stop();
            kvSendMessage(view, WM_REWIND, 0, 0);
        }
    } catch (...) {
    }
}

void TKorvaneMainForm::LoopBtnClick()
{
    try {
        if (FIOController)
            FIOController->SetLooping(LoopBtn->isChecked());
    } catch (...) {
    }
}

bool TKorvaneMainForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == txtStart || watched == txtEnd)
        return TimeFieldEvent(static_cast<QLineEdit*>(watched), e) || QMainWindow::eventFilter(watched, e);
    if (watched == StartBar1 || watched == EndBar1)
        return MeasureBarEvent(static_cast<QProgressBar*>(watched), e) || QMainWindow::eventFilter(watched, e);
    if (watched == txtTempo)
        return TempoEvent(e) || QMainWindow::eventFilter(watched, e);
    if (watched == LoopBtn && e->type() == QEvent::MouseButtonDblClick) {
        try {
            if (FIOController)
                FIOController->ShowMetronomeDialog();
        } catch (...) {
        }
        return true;
    }
    return QMainWindow::eventFilter(watched, e);
}

void TKorvaneMainForm::InsertAlgorithm(int uniqueID)
{
    try {
        if (TAbstrMusicForm* view = ActiveView())
            kvSendMessage(view, WM_INSERTALGORITHM, uniqueID, 0);
    } catch (...) {
    }
}

void TKorvaneMainForm::SetSelectedCompositionMode(int mode)
{
    try {
        TAbstrMusicForm* view = ActiveView();
        TAbstrMusicObject* selected = view ? view->GetSelectedObject() : nullptr;
        if (!selected)
            return;
        for (TAbstrParameters* p : parametersBelow(selected))
            if (p)
                p->SetCompositionMode(TAbstrParameters::CompMode(mode));
        kvSendMessage(view, WM_COMPOSEMODECHANGED, reinterpret_cast<intptr_t>(selected), 0);
    } catch (...) {
    }
}

void TKorvaneMainForm::SetSelectedPitchMap(int value)
{
    try {
        TAbstrMusicForm* view = ActiveView();
        TAbstrMusicObject* selected = view ? view->GetSelectedObject() : nullptr;
        if (!selected)
            return;
        for (TAbstrParameters* p : parametersBelow(selected))
            if (p)
                p->SetAttributeValue(QStringLiteral("PitchMap"), QVariant(value));
    } catch (...) {
    }
}

void TKorvaneMainForm::ResetCompositionTime()
{
    try {
        TAbstrMusicForm* view = ActiveView();
        if (!view)
            return;
        const int length = attributeInt(RootOf(view->GetRootObject()), "Length");
        view->SetStartTime(0);
        view->SetEndTime(length);
    } catch (...) {
    }
}

void TKorvaneMainForm::SignalSelected(TAbstrMusicObject::AMOEvent code)
{
    try {
        TAbstrMusicForm* view = ActiveView();
        if (TAbstrMusicObject* selected = view ? view->GetSelectedObject() : nullptr)
            selected->Signal(code, 0);
    } catch (...) {
    }
}

// "Mute Off" and "Solo Off": one switch off on every instrument of the
// active composition; the views redraw their panels.
void TKorvaneMainForm::SwitchOffEveryInstrument(void (TAbstrInstrument::*setSwitch)(bool), bool repaint)
{
    try {
        TAbstrMusicForm* view = ActiveView();
        TAbstrMusicObject* root = view ? RootOf(view->GetRootObject()) : nullptr;
        if (!root)
            return;
        for (TAbstrParameters* p : parametersBelow(root))
            if (TAbstrInstrument* instrument = p ? p->GetInstrument() : nullptr)
                (instrument->*setSwitch)(false);
        if (repaint)
            view->update();
        kvSendMessage(view, WM_MUTESOLOCHANGED, reinterpret_cast<intptr_t>(root), 0);
    } catch (...) {
    }
}

void TKorvaneMainForm::MutePanelClick()
{
    SwitchOffEveryInstrument(&TAbstrInstrument::SetMute, false);
}

void TKorvaneMainForm::SoloPanelClick()
{
    SwitchOffEveryInstrument(&TAbstrInstrument::SetSolo, true);
}

// ---------------------------------------------------------------------------
// File and window commands

void TKorvaneMainForm::NewButtonClick()
{
    StopButtonClick();
    if (FHistory)
        FHistory->Add(QString());
    try {
        if (FFactory)
            FFactory->NewComponent(nullptr);
    } catch (...) {
    }
}

void TKorvaneMainForm::NewCompBtnClick()
{
    StopButtonClick();
    try {
        if (FFactory)
            FFactory->NewComposition();
    } catch (...) {
    }
}

void TKorvaneMainForm::OpenButtonClick()
{
    StopButtonClick();
    if (FHistory)
        FHistory->Add(QString());
    try {
        if (FFactory)
            FFactory->OpenFromDialog();
    } catch (...) {
    }
}

void TKorvaneMainForm::SaveButtonClick()
{
    try {
        TAbstrMusicForm* view = ActiveView();
        if (!view)
            return;
        view->Stop();
        TAbstrMusicObject* root = RootOf(view->GetRootObject());
        if (!root || root->GetFileName().isEmpty())
            view->SaveAs();
        else
            view->Save();
        FileSaveItem->setEnabled(attributeBool(RootOf(view->GetRootObject()), "Changed"));
        if (FHistory)
            FHistory->Add(view->GetFileName());
    } catch (...) {
    }
}

void TKorvaneMainForm::FileSaveAsItemClick()
{
    try {
        if (TAbstrMusicForm* view = ActiveView())
            SaveAsView(view);
    } catch (...) {
    }
}

void TKorvaneMainForm::SaveAsView(TAbstrMusicForm* view)
{
    view->Stop();
    view->SaveAs();
    if (view == ActiveView())
        FileSaveItem->setEnabled(attributeBool(RootOf(view->GetRootObject()), "Changed"));
    if (FHistory)
        FHistory->Add(view->GetFileName());
}

void TKorvaneMainForm::FileCloseItemClick()
{
    if (QMdiSubWindow* sub = FClient->currentSubWindow())
        sub->close();
}

int TKorvaneMainForm::CloseMsg(TAbstrMusicObject* root)
{
    const int answer = TCloseDialog::CloseMsg(root->GetName() + QString::fromLatin1(notSavedSuffix));
    // A question without an answer keeps everything open: nothing is lost that way.
    return answer == crSave || answer == crClose ? answer : crCancelClose;
}

int TKorvaneMainForm::CloseAnswer(TAbstrMusicForm* view, TAbstrMusicObject* root)
{
    const int answer = CloseMsg(root);
    if (answer != crSave)
        return answer;
    SaveAsView(view);
    // A save whose dialog was cancelled, or that failed, leaves the work
    // unsaved: nothing closes then, as if the close had been cancelled.
    return attributeBool(root, "Changed") ? crCancelClose : crSave;
}

void TKorvaneMainForm::CloseProjectClick()
{
    try {
        TAbstrMusicForm* view = ActiveView();
        if (!view)
            return;
        view->Stop();
        TAbstrMusicObject* root = RootOf(view->GetRootObject());
        if (!root)
            return;
        if (attributeBool(root, "Changed")) {
            const int answer = CloseAnswer(view, root);
            if (answer == crCancelClose)
                return;
            root->SetAttributeValue(QStringLiteral("Changed"), QVariant(false));
        }
        QList<QMdiSubWindow*> children = ChildWindows();
        for (int i = children.size() - 1; i >= 0; --i) {
            auto* other = qobject_cast<TAbstrMusicForm*>(children[i]->widget());
            if (other && RootOf(other->GetRootObject()) == root)
                QMetaObject::invokeMethod(children[i], &QWidget::close, Qt::QueuedConnection);
        }
    } catch (...) {
    }
}

void TKorvaneMainForm::TileChildren(bool horizontally)
{
    // Horizontal tiling stacks wide windows one above the other; vertical
    // tiling sets tall windows side by side.
    QList<QMdiSubWindow*> children;
    for (QMdiSubWindow* sub : FClient->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isMinimized() && !sub->isHidden())
            children << sub;
    if (children.isEmpty())
        return;
    const QRect area = FClient->viewport()->rect();
    const int n = int(children.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* sub = children[i];
        sub->showNormal();
        if (horizontally) {
            const int h = area.height() / n;
            sub->setGeometry(0, i * h, area.width(), h);
        } else {
            const int w = area.width() / n;
            sub->setGeometry(i * w, 0, w, area.height());
        }
    }
}

void TKorvaneMainForm::MinimizeAll()
{
    QList<QMdiSubWindow*> children = FClient->subWindowList(QMdiArea::CreationOrder);
    for (int i = children.size() - 1; i >= 0; --i)
        children[i]->showMinimized();
}

void TKorvaneMainForm::ArrangeIcons()
{
    // The minimised windows lined up along the bottom of the client area.
    const QRect area = FClient->viewport()->rect();
    int x = 0, y = area.bottom();
    for (QMdiSubWindow* sub : FClient->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        const QSize size = sub->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        sub->move(x, y - size.height() + 1);
        x += size.width();
    }
}

void TKorvaneMainForm::dragEnterEvent(QDragEnterEvent* e)
{
    if (FFactory && e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TKorvaneMainForm::dropEvent(QDropEvent* e)
{
    if (!FFactory)
        return;
    const QList<QUrl> urls = e->mimeData()->urls();
    e->acceptProposedAction();
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            OpenDroppedFile(url.toLocalFile());
}

void TKorvaneMainForm::OpenDroppedFile(const QString& path)
{
    if (!FFactory || path.isEmpty() || path.size() > maxPath)
        return;
    try {
        if (FFactory->OpenFile(path) && FHistory)
            FHistory->Add(path);
    } catch (...) {
    }
}

void TKorvaneMainForm::OpenHandedOverFile(const QString& path)
{
    OpenDroppedFile(KVCleanCommandLine(path));
}

// ---------------------------------------------------------------------------
// Settings and close

void TKorvaneMainForm::ReadSettings()
{
    if (!DBConnection)
        return;
    try {
        QString value = QStringLiteral("0");
        DBConnection->GetSetting(QStringLiteral("MainScreenMode"), value);
        FSavedWindowState = settingNumber(value, 0);
        value = QStringLiteral("0");
        DBConnection->GetSetting(QStringLiteral("AutoPlay"), value);
        RealTime->setChecked(settingNumber(value, 0) != 0);
        value = QStringLiteral("-1");
        DBConnection->GetSetting(QStringLiteral("DefaultView"), value);
        const int view = settingNumber(value, -1);
        if (view >= 0)
            MarkDefaultView(view);
    } catch (...) {
    }
}

void TKorvaneMainForm::WriteSettings()
{
    if (!DBConnection)
        return;
    try {
        const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
        DBConnection->SetSetting(QStringLiteral("MainScreenMode"), QString::number(state));
        DBConnection->SetSetting(QStringLiteral("AutoPlay"), QString::number(RealTime->isChecked() ? 1 : 0));
        DBConnection->SetSetting(QStringLiteral("DefaultView"), QString::number(FDefaultView));
    } catch (...) {
    }
}

void TKorvaneMainForm::QueryCloseAll()
{
    // The marks are cleared once the whole pass has gone through: a close
    // cancelled at a later question leaves every composition's work marked.
    std::vector<TAbstrMusicObject*> answered;
    for (QMdiSubWindow* sub : ChildWindows()) {
        auto* view = qobject_cast<TAbstrMusicForm*>(sub->widget());
        if (!view)
            continue;
        try {
            TAbstrMusicObject* root = RootOf(view->GetRootObject());
            if (!root || std::find(answered.begin(), answered.end(), root) != answered.end())
                continue;
            if (attributeBool(root, "Changed") && CloseAnswer(view, root) == crCancelClose) {
                FCloseAllowed = false;
                return;
            }
            answered.push_back(root);
        } catch (...) {
        }
    }
    for (TAbstrMusicObject* root : answered) {
        try {
            root->SetAttributeValue(QStringLiteral("Changed"), QVariant(false));
        } catch (...) {
        }
    }
    FCloseAllowed = true;
}

void TKorvaneMainForm::closeEvent(QCloseEvent* e)
{
    QueryCloseAll();
    if (!FCloseAllowed) {
        e->ignore();
        return;
    }
    // Each view asks its own question and may still refuse.
    for (QMdiSubWindow* sub : ChildWindows())
        if (!sub->close()) {
            e->ignore();
            return;
        }
    StopButtonClick();
    WriteSettings();
    if (FHtmlHelp)
        FHtmlHelp(nullptr, " ", 29, 0);
    FormClose();
    e->accept();
}

void TKorvaneMainForm::FormClose()
{
    StopTimeThread();
    for (QAction* item : DeviceItems)
        DevicesMenu->removeAction(item);
    DeviceItems.clear();
    QCoreApplication::processEvents();
    FHistory.reset();
}
