// The main window's construction and start-up: its panels, buttons and menus,
// then the libraries loaded, the menus they fill and the first composition.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "aboutbox.h"
#include "abstrdbconnect.h"
#include "abstrfactory.h"
#include "editorsave.h"
#include "filehistory.h"
#include "kvcursors.h"
#include "kvwindowmessages.h"
#include "mainform.h"
#include "help.h"
#include "palette.h"
#include "startup.h"
#include "startupmessages.h"
#include "windowplacer.h"

namespace {

const char* const caption = "Korvane";

// The record button's icon: a red disc with a dark red rim on a transparent 16x16 pixmap; at
// offset 2.5 with diameter 11 the disc ends at 13.5, so the antialiased edge stays inside.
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

}  // namespace

// Builds only the window, its controls and its menus. Of the libraries, only the optional help
// library is loaded here; FormCreate loads the others.
TKorvaneMainForm::TKorvaneMainForm(TModuleLoader* loader, const QString& commandLine, QWidget* parent)
    : QMainWindow(parent), FLoader(loader), FCommandLine(commandLine)
{
    setObjectName(QStringLiteral("KorvaneMainForm"));
    setWindowTitle(QString::fromLatin1(caption));
    setMinimumSize(600, 360);
    resize(604, 448);
    // Centred on the primary screen's available area using the size set just above; with no
    // primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Makes this the program's main form; the destructor clears the registration only while it
    // still points here.
    kvSetMainForm(this);
    // Every editor form and dialog opens wholly on this window's screen.
    new TWindowPlacer(this);
    // Ctrl+S in an editor window saves that editor's composition.
    kvSetCompositionSaver([this](TAbstrMusicObject* root) { SaveComposition(root); });
    LoadCursors();
    // Without a loader, the help entry is never looked up.
    if (FLoader)
        FHtmlHelp = FLoader->LoadHelplink();
    CreateControls();
    CreateMenus();
    AssignHelpContexts();
    // Parented to this window, so F1 handling ends with it, though while it lives it filters every
    // object of the application.
    new TContextHelp(this, [this](int context) { AppHelp(context); });
}

TKorvaneMainForm::~TKorvaneMainForm()
{
    // A window never shown gives the messages back to their sink.
    FStartUpMessages.reset();
    // A main form registered after this one is left registered.
    if (kvMainForm() == this)
        kvSetMainForm(nullptr);
    // Ctrl+S in an editor that outlives this window would otherwise call into a destroyed window.
    kvSetCompositionSaver(nullptr);
    // The views belong to libraries that are unloaded after this window:
    // they go first, and with them the compositions they show.
    if (FClient) {
        // Disconnected first, so that deleting the sub-windows cannot fire subWindowActivated into
        // UpdateFrame while the window is being destroyed.
        disconnect(FClient, nullptr, this, nullptr);
        for (QMdiSubWindow* sub : FClient->subWindowList())
            delete sub;
    }
    // Destroyed at this point rather than with the other members, so its destructor writes the
    // recent-files list now.
    FHistory.reset();
    // The device items are detached from the Devices menu here; this code does not delete them.
    for (QAction* item : DeviceItems)
        if (DevicesMenu)
            DevicesMenu->removeAction(item);
    DeviceItems.clear();
}

void TKorvaneMainForm::LoadCursors()
{
    // The cursor number that kvSetScreenCursor stores under, the name of the picture in the
    // resources, and the hot spot in pixels.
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
        // A picture missing from the resources is skipped, and that cursor number stays unset.
        if (!picture.isNull())
            kvSetScreenCursor(c.Index, QCursor(picture, c.HotX, c.HotY));
    }
}

// A plain raised tool button; toggle makes it checkable, and callers set its size, icon or flat
// look afterwards.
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

// A flat coloured panel that acts as a button: the border is outset and turns inset while pressed,
// and colour (255, 255, 0) gives the background #ffff00.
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
    // Fixed at 69 pixels; the 4-pixel margins leave 61 for the Compose button, the mode panels
    // under it and the time controls.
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
    // The four mode panels are 18 by 12 pixels each, in one row with a stretch after them so they
    // stay at the left.
    for (QToolButton* panel : {Panel5, Panel6, Panel7, Panel8}) {
        panel->setFixedSize(18, 12);
        modes->addWidget(panel);
    }
    modes->addStretch();
    composeLayout->addLayout(modes);
    topLayout->addWidget(composeBox);
    topLayout->addSpacing(8);
    // Empty until CreateTimeControls fills it further down, once the bottom panel exists as well.
    auto* timeSlot = new QHBoxLayout();
    topLayout->addLayout(timeSlot);
    topLayout->addSpacing(8);
    // The palette starts where the layout leaves room for it; its width
    // follows the panel and the window by their own rules (PlacePalette).
    PaletteSlot = new QWidget(top);
    topLayout->addWidget(PaletteSlot, 1);
    // The palette is a child of the top panel but not part of its layout, so PlacePalette sets its
    // geometry from PaletteSlot; a chosen algorithm comes back by its unique ID.
    TabPageControl = new TAlgorithmPalette(top, [this](int uniqueID) { InsertAlgorithm(uniqueID); });
    TopPanel = top;
    // This window filters the top panel's events, as it does the loop button's further down.
    top->installEventFilter(this);
    outer->addWidget(top);

    // Left tool panel and the frame's client area.
    auto* middle = new QHBoxLayout();
    middle->setSpacing(0);
    auto* left = new QWidget(centre);
    left->setObjectName(QStringLiteral("LeftPanel"));
    // 34 pixels: 30-pixel buttons plus a 2-pixel margin on each side.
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
        // A member function pointer, connected directly to the button's clicked signal.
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
        // Found by its object name so that a pointer to the save button is kept; the other tools
        // are reached only through their handlers.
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
        // Copied out of the table, which lives only during this function, so the lambda holds the
        // member pointer itself.
        const auto edit = repository.Edit;
        // DBConnection is tested at click time, because the buttons exist before FormCreate loads
        // the database; a null connection makes the click do nothing, and an exception from the
        // editor ends the click without reaching the event loop.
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
    // The loop button's events also pass through this window's event filter.
    LoopBtn->installEventFilter(this);
    for (QToolButton* button : {RewindBtn, RecordBtn, PlayBtn, PauseBtn, StopBtn, LoopBtn})
        bottomLayout->addWidget(button);
    bottomLayout->addSpacing(12);
    // Starts at 120; FormShow reads this text back as FTempo and sets the tempo bar to it.
    txtTempo = new QLabel(QStringLiteral("120"), bottom);
    txtTempo->setObjectName(QStringLiteral("txtTempo"));
    auto* tempoLabel = new QLabel(QStringLiteral(" Tempo"), bottom);
    bottomLayout->addWidget(txtTempo);
    bottomLayout->addWidget(tempoLabel);
    // Called only once both panels exist, since it is given both, and its result goes into the
    // slot left in the top panel.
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
    // The mode panels and the Composition menu items call the same setter, so either one selects
    // the same mode.
    connect(Panel5, &QToolButton::clicked, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmReplace); });
    connect(Panel6, &QToolButton::clicked, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmMerge); });
    connect(Panel7, &QToolButton::clicked, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmArrange); });
    connect(Panel8, &QToolButton::clicked, this, [this] { SetSelectedCompositionMode(TAbstrParameters::cmOff); });
    connect(RewindBtn, &QToolButton::clicked, this, &TKorvaneMainForm::RewindBtnClick);
    connect(RecordBtn, &QToolButton::clicked, this, [this] {
        // The pressed look follows the new checked state before the handler runs; the buttons pass
        // false, while the Play and Record menu items pass true.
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
    // Any change of active view runs UpdateFrame.
    connect(FClient, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { UpdateFrame(); });
}

void TKorvaneMainForm::PlacePalette(int width)
{
    // Keeps the slot's left, top and height; only the width comes from the caller, clamped at 0,
    // so a narrow window gives an empty palette, not a negative width.
    const QRect slot = PaletteSlot->geometry();
    TabPageControl->setGeometry(slot.left(), slot.top(), std::max(width, 0), slot.height());
}

void TKorvaneMainForm::resizeEvent(QResizeEvent* e)
{
    // The base handler runs first; the palette then ends 10 pixels before the window's right edge:
    // for a 604-pixel window with the slot at x 300, the width is 294.
    QMainWindow::resizeEvent(e);
    // After the top panel's own rule, as the window's handler runs last.
    PlacePalette(width() - PaletteSlot->x() - 10);
}

void TKorvaneMainForm::CreateMenus()
{
    // Every item gets an object name; an empty key sequence sets no shortcut.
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
    // Disabled until TFileHistory rebuilds it, which enables the submenu exactly when its list is
    // not empty.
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
    // Starts disabled.
    FileSaveItem->setEnabled(false);
    connect(FileSaveItem, &QAction::triggered, this, &TKorvaneMainForm::SaveButtonClick);
    FileSaveAsItem = add(FileMenu, "FileSaveAsItem", "Save &As...");
    connect(FileSaveAsItem, &QAction::triggered, this, &TKorvaneMainForm::FileSaveAsItemClick);
    FileMenu->addSeparator();
    // Exit goes through the window's ordinary close, like its title-bar button.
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
    // This bold font is used again below for the main Help item.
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
    // The pitch maps are numbered 0 for chords, 1 for scales and 2 for all pitches.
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
    // The Edit and Analyze menus start hidden in the bar.
    EditMenu->menuAction()->setVisible(false);
    AnalysisMenu = bar->addMenu(QStringLiteral("&Analyze"));
    AnalysisMenu->setObjectName(QStringLiteral("AnalysisMenu"));
    AnalysisMenu->menuAction()->setVisible(false);
    // An edit in a view can make an operation possible (a first undo
    // record): the items ask again whenever the menu opens.
    connect(EditMenu, &QMenu::aboutToShow, this, &TKorvaneMainForm::UpdateEditMenu);
    connect(AnalysisMenu, &QMenu::aboutToShow, this, &TKorvaneMainForm::UpdateAnalysisMenu);

    ToolsMenu = bar->addMenu(QStringLiteral("&Views"));
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    SetDefaultEditor = add(ToolsMenu, "SetDefaultEditor", "Set Default Editor...");
    SetDefaultEditor->setCheckable(true);
    // A radio item of its own: shown with a radio mark, checked by its clicks.
    auto* defaultEditorGroup = new QActionGroup(ToolsMenu);
    // ExclusiveOptional lets the group's only item be unchecked again, which a plain exclusive
    // group would forbid.
    defaultEditorGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    defaultEditorGroup->addAction(SetDefaultEditor);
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
    // Cascade goes straight to the MDI area; both tile items go through TileChildren, with true
    // for horizontal.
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
        // Everything past the fixed window commands, including the last opening's separator and
        // view items, is removed and deleted later, so each opening rebuilds the list from
        // scratch.
        const QList<QAction*> items = WindowMenu->actions();
        for (int i = WindowItems.size(); i < items.size(); ++i)
            WindowMenu->removeAction(items[i]), items[i]->deleteLater();
        const QList<QMdiSubWindow*> children = FClient->subWindowList(QMdiArea::CreationOrder);
        if (!children.isEmpty())
            WindowMenu->addSeparator();
        for (int i = 0; i < children.size(); ++i) {
            QMdiSubWindow* sub = children[i];
            QString title = sub->windowTitle();
            // An ampersand is doubled so it shows as text instead of marking a mnemonic: a title
            // "Bass & Drums" is listed as "&1 Bass && Drums".
            title.replace(QLatin1Char('&'), QLatin1String("&&"));
            QAction* item = WindowMenu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(title));
            item->setCheckable(true);
            item->setChecked(sub == FClient->currentSubWindow());
            // The item keeps only a guarded pointer, so clicking it after its window has closed
            // does nothing.
            QPointer<QMdiSubWindow> target(sub);
            connect(item, &QAction::triggered, this, [this, target] {
                if (target)
                    FClient->setActiveSubWindow(target);
            });
        }
    });

    HelpMenu = bar->addMenu(QStringLiteral("&Help"));
    // F1 here is the fallback; TContextHelp claims F1 first wherever it finds a context number.
    HelpItem = add(HelpMenu, "HelpItem", "Korvane Help...", QKeySequence(Qt::Key_F1));
    HelpItem->setFont(bold);
    connect(HelpItem, &QAction::triggered, this, [this] { ShowHelpTopic(QString()); });
    QuickStart = add(HelpMenu, "QuickStart", "Tutorials...");
    connect(QuickStart, &QAction::triggered, this, [this] { ShowHelpTopic(QStringLiteral("Tutorials.htm")); });
    // Web links are placed by their index in kvWebLinks, among the help topics: link 0 after
    // Tutorials, links 1 and 2 after Advanced Topics.
    const auto addWebLink = [&](int index) {
        connect(add(HelpMenu, kvWebLinks[index].Name, kvWebLinks[index].Caption), &QAction::triggered, this,
                [this, index] { OpenWebLink(index); });
    };
    addWebLink(0);
    AdvancedTopics = add(HelpMenu, "AdvancedTopics1", "Advanced Topics...");
    connect(AdvancedTopics, &QAction::triggered, this,
            [this] { ShowHelpTopic(QStringLiteral("Advanced_Topics.htm")); });
    addWebLink(1);
    addWebLink(2);
    ContactUs = add(HelpMenu, "ContactUs1", "Contact Us...");
    connect(ContactUs, &QAction::triggered, this, [this] { ShowHelpTopic(QStringLiteral("Contact_Us.htm")); });
    connect(add(HelpMenu, "About1", "&About..."), &QAction::triggered, this, [] { TAboutBox::ShowAboutBox(); });

    ExampleProjects = bar->addMenu(QStringLiteral("Examples"));
    ExampleProjects->setObjectName(QStringLiteral("ExampleProjects"));
}

void TKorvaneMainForm::FormCreate()
{
    // With no loader nothing can be loaded; the form only marks itself terminating, and the caller
    // then never shows it.
    if (!FLoader) {
        FTerminating = true;
        return;
    }
    // Said once the window is up; a start that ends says it at once.
    FStartUpMessages = std::make_shared<TStartUpMessages>();
    // The database is loaded first and its connection passed on even when null; the runtime
    // libraries are tried either way.
    DBConnection = FLoader->LoadDBConnect();
    TRuntimeLibraries libraries;
    if (!LoadRuntimeLibraries(*FLoader, DBConnection, libraries)) {
        FTerminating = true;
        // Moved into a local, so the destructor finds the member empty; the messages are released
        // and shown at once, since this start ends before any window appears.
        const std::shared_ptr<TStartUpMessages> held = std::move(FStartUpMessages);
        held->Release();
        held->Show();
        return;
    }
    FFactory = libraries.Factory;
    FEngine = libraries.Engine;
    FIOController = libraries.IOController;
    // Pending events are handled before the splash and again after it, so it gets painted while
    // start-up goes on.
    QCoreApplication::processEvents();
    if (FShowSplash) {
        TAboutBox::ShowSplash();
        QCoreApplication::processEvents();
    }
    if (QScreen* screen = QGuiApplication::primaryScreen())
        FColourDepth = screen->depth() < 16 ? 1 : 0;
    if (FColourDepth == 1)
        FClient->setBackground(QColor(192, 192, 192));
    // Drops are accepted only when there is a factory to open them.
    if (FFactory)
        setAcceptDrops(true);
}

void TKorvaneMainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // FormShow runs only on the first show event; later ones, such as a restore from minimised,
    // skip it.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TKorvaneMainForm::FormShow()
{
    // The help entry is called with command 28 before anything else, even on a start that is
    // ending.
    if (FHtmlHelp)
        FHtmlHelp(nullptr, " ", 28, 0);
    if (FTerminating)
        return;
    // What goes wrong on the way (a file of the command line, the database)
    // is said once the window is up.
    const std::shared_ptr<TStartUpMessages> held =
        FStartUpMessages ? std::move(FStartUpMessages) : std::make_shared<TStartUpMessages>();
    HideMissingHelp();
    // QString::toInt gives 0 for a text that is not a number.
    FTempo = txtTempo->text().toInt();
    TempoBar->setValue(FTempo);
    BuildDevicesMenu();
    BuildViewsMenu();
    BuildEditMenu();
    BuildAnalysisMenu();
    // Settings, plugins, history and the command line all need the factory; without one, the
    // window comes up with only the menus built above.
    if (FFactory) {
        ReadSettings();
        try {
            // A plugin scan that throws leaves the palette as the scan left it, and the start goes
            // on.
            TabPageControl->ScanAlgorithmPlugins(ProgramSubfolder(QStringLiteral("Plugins")), FFactory);
        } catch (...) {
        }
        // The recent-files list lives in the application data folder, made here if missing; an
        // empty location leaves a relative "History" path.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!data.isEmpty())
            QDir().mkpath(data);
        // At most 9 entries, so the submenu numbers run from &1 to &9.
        FHistory = std::make_unique<TFileHistory>(9, QDir(data).filePath(QStringLiteral("History")), ReOpen,
                                                  FFactory);
        HandleCommandLine();
    }
    BuildExamplesMenu();
    // 1 minimises and 2 maximises the window; any other value leaves it as it is.
    switch (FSavedWindowState) {
    case 1: setWindowState(windowState() | Qt::WindowMinimized); break;
    case 2: setWindowState(windowState() | Qt::WindowMaximized); break;
    default: break;
    }
    UpdateFrame();
    // Released now but shown from the event loop, once the window is up; paths another instance
    // handed over during the start are opened after them, in the order they arrived.
    held->Release();
    FUp = true;
    // held is captured by value, which keeps the messages alive until the timer fires.
    QTimer::singleShot(0, this, [this, held] {
        held->Show();
        while (!FHandedOver.isEmpty())
            OpenDroppedFile(KVCleanCommandLine(FHandedOver.takeFirst()));
    });
    // Started last, after the menus, the history and the first composition are in place.
    StartTimeThread();
}

void TKorvaneMainForm::HandleCommandLine()
{
    // Only the cleaned command-line path is used; an empty result means there is no file to open.
    const QString path = KVCleanCommandLine(FCommandLine);
    try {
        // A file that opens becomes the current history entry under the path as given; no path or
        // a failed open gives a new blank composition instead.
        if (!path.isEmpty() && FFactory->OpenFile(path)) {
            if (FHistory)
                FHistory->Add(path);
            return;
        }
        FFactory->NewComposition();
    } catch (...) {
    }
}
