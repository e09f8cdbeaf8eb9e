// The main window of Korvane: a frame whose child windows are the views of
// the compositions. It brings the runtime libraries up, relays the window
// messages of the engine, the device layer, the factory and the views, and
// carries the file, compose and transport commands that act on the active
// view.
#pragma once

class TAbstrInstrument;

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "abstrmusicobject.h"
#include "loadmodules.h"

class QAction;
class QActionGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QProgressBar;
class QTimer;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolButton;
class TAbstrCompositionEngine;
class TAbstrDBConnect;
class TAbstrFactory;
class TAbstrIOController;
class TAbstrMusicForm;
class TAlgorithmPalette;
class TFileHistory;
class TStartUpMessages;

class TKorvaneMainForm : public QMainWindow {
    Q_OBJECT
public:
    // loader: the program's libraries (not owned, outlives the window);
    // commandLine: the whole command-line text, one path or empty.
    TKorvaneMainForm(TModuleLoader* loader, const QString& commandLine, QWidget* parent = nullptr);
    ~TKorvaneMainForm() override;

    // Loads the database and runs the start-up road; afterwards Terminating()
    // tells whether the program must end without showing the window.
    void FormCreate();
    bool Terminating() const { return FTerminating; }
    // Whether FormCreate shows the about window as a splash (not in tests).
    void SetShowSplash(bool show) { FShowSplash = show; }

    // Opens a file handed over by a second start, as a dropped file.
    void OpenHandedOverFile(const QString& path);

    QMdiArea* ClientArea() const { return FClient; }

    // The commands (public so that menu, buttons and messages share them).
    void ComposeClick(bool fromMenu);
    void StopButtonClick();
    void PlayButtonClick(bool fromMenu);
    void RecordButtonClick(bool fromMenu);
    void PauseBtnClick();
    void RewindBtnClick();
    void LoopBtnClick();
    void SetSelectedCompositionMode(int mode);
    void SetSelectedPitchMap(int value);
    void ResetCompositionTime();
    void SignalSelected(TAbstrMusicObject::AMOEvent code);
    void InsertAlgorithm(int uniqueID);
    void MutePanelClick();
    void SoloPanelClick();
    void SwitchOffEveryInstrument(void (TAbstrInstrument::*setSwitch)(bool), bool repaint);
    void UpdateFrame();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    friend struct TKorvaneMainFormProbe;  // tests

    // Construction.
    void CreateControls();
    void CreateMenus();
    QToolButton* MakeButton(QWidget* parent, const QString& name, const QString& text,
                            const QString& hint, bool toggle);
    QToolButton* MakePanel(QWidget* parent, const QString& name, const QString& text,
                           const QString& hint, const QColor& colour);
    void LoadCursors();
    // The palette at the room the top panel leaves it, this wide.
    void PlacePalette(int width);

    // Start-up and first showing.
    void FormShow();
    void HandleCommandLine();
    void BuildViewsMenu();
    void BuildEditMenu();
    void BuildAnalysisMenu();
    void BuildDevicesMenu();
    void BuildExamplesMenu();
    // A folder beside the program, found without regard to case; empty when missing.
    QString ProgramSubfolder(const QString& name) const;
    void HideMissingHelp();

    // The time bar (start and end of the range, tempo, play position) and
    // its refresh, which pauses while the user edits a time.
    QWidget* CreateTimeControls(QWidget* top, QWidget* bottom);
    void RefreshTimes();
    void StartTimeThread();
    void StopTimeThread();
    void PauseTimeThread();
    void ResumeTimeThread();
    void ShowRange(TAbstrMusicForm* view);
    void SetFieldText(QLineEdit* field, const QString& text);
    void TimeFieldChange(QLineEdit* field);
    bool TimeFieldEvent(QLineEdit* field, QEvent* e);
    bool MeasureBarEvent(QProgressBar* small, QEvent* e);
    void MeasureBarMove(QProgressBar* small, QMouseEvent* mouse);
    int BarPosition(QProgressBar* bar, const QPoint& globalPos, int divisor) const;
    bool TempoEvent(QEvent* e);
    void TempoMove(QMouseEvent* mouse);

    // Messages.
    bool HandleMessage(int message, intptr_t wParam);
    void RelayToActive(int message, intptr_t wParam);
    void RelayToEvery(int message, intptr_t wParam, bool send);
    void RefreshTransport(int state, bool withRewind);

    // The frame's children.
    TAbstrMusicForm* ActiveView() const;         // the active child when it is a visible view
    TAbstrMusicForm* ActiveChildView() const;    // the active child when it is a view at all
    bool HasActiveChild() const;
    bool HasChildren() const;
    QList<QMdiSubWindow*> ChildWindows() const;  // in the frame's child order

    // Toggle buttons of one group: at most one down, all may be up; setting
    // the state never runs a handler.
    void SetDown(QToolButton* button, bool down);
    // Play and Record, from the button or from the menu (which flips the
    // button): a button that goes up stops everything, one without a view to
    // act on goes up again. True when there is something to start.
    bool StartsTransport(QToolButton* button, bool fromMenu);

    // File and window commands.
    void NewButtonClick();
    void NewCompBtnClick();
    void OpenButtonClick();
    void SaveButtonClick();
    void FileSaveAsItemClick();
    void FileCloseItemClick();
    void CloseProjectClick();
    void OpenDroppedFile(const QString& path);
    void SampleProjectsClick(const QString& fileName);
    void TileChildren(bool horizontally);
    void ArrangeIcons();
    void MinimizeAll();
    void UpdateEditMenu();
    void UpdateAnalysisMenu();
    void ViewMenuClick(QAction* item);
    // Keeps the view, tells the factory and shows it in bold in the Views menu.
    void MarkDefaultView(int view);
    void SetDefaultEditorClick();
    void EditMenuClick(QAction* item);
    void AnalysisMenuClick(QAction* item);
    void ShowHelpTopic(const QString& topic);
    // The context numbers of the window's controls and items, and F1 on one.
    void AssignHelpContexts();
    void AppHelp(int context);
    void OpenWebLink(int index);

    // Settings and close.
    void ReadSettings();
    void WriteSettings();
    void QueryCloseAll();
    int CloseMsg(TAbstrMusicObject* root);
    // The close question's answer for a changed composition, with "Save"
    // carried out; a save that left the work unsaved answers "Cancel Close".
    int CloseAnswer(TAbstrMusicForm* view, TAbstrMusicObject* root);
    void SaveAsView(TAbstrMusicForm* view);
    void SaveView(TAbstrMusicForm* view);
    // Save for an editor window: the view of the composition of `root`, the
    // active one when it shows that composition; nothing while it holds no
    // unsaved work, as the Save item is disabled then.
    void SaveComposition(TAbstrMusicObject* root);
    void FormClose();

    TModuleLoader* FLoader;
    QString FCommandLine;
    bool FTerminating = false;
    bool FShown = false;
    // Set once the window has been shown the first time; files handed over
    // before then wait in FHandedOver until the loop runs again.
    bool FUp = false;
    QStringList FHandedOver;
    // What is said from the start until the window is up.
    std::shared_ptr<TStartUpMessages> FStartUpMessages;
    bool FShowSplash = false;
    THtmlHelpProc FHtmlHelp = nullptr;
    TAbstrDBConnect* DBConnection = nullptr;

    TAbstrFactory* FFactory = nullptr;
    TAbstrCompositionEngine* FEngine = nullptr;
    TAbstrIOController* FIOController = nullptr;
    std::unique_ptr<TFileHistory> FHistory;
    int FDefaultView = -1;
    int FStartTime = 0;
    int FEndTime = 0;
    int FTicksPerBeat = 0;
    int FTicksPerMeasure = 0;
    int FMeasures = 0;
    int FColourDepth = 0;
    bool FPaused = false;
    bool FCloseAllowed = true;
    int FSavedWindowState = 0;
    int FTempo = 120;  // the tempo bar's position

    QMdiArea* FClient = nullptr;

    // Top panel.
    QToolButton* btnCompose = nullptr;
    QToolButton* Panel5 = nullptr;
    QToolButton* Panel6 = nullptr;
    QToolButton* Panel7 = nullptr;
    QToolButton* Panel8 = nullptr;
    TAlgorithmPalette* TabPageControl = nullptr;
    QWidget* TopPanel = nullptr;
    QWidget* PaletteSlot = nullptr;
    // Bottom panel.
    QToolButton* RewindBtn = nullptr;
    QToolButton* RecordBtn = nullptr;
    QToolButton* PlayBtn = nullptr;
    QToolButton* PauseBtn = nullptr;
    QToolButton* StopBtn = nullptr;
    QToolButton* LoopBtn = nullptr;
    QToolButton* MutePanel = nullptr;
    QToolButton* SoloPanel = nullptr;
    QLabel* txtTempo = nullptr;
    QLabel* txtPlayTime = nullptr;
    // Time bar.
    QLineEdit* txtStart = nullptr;
    QLineEdit* txtEnd = nullptr;
    QProgressBar* StartBar1 = nullptr;
    QProgressBar* EndBar1 = nullptr;
    QProgressBar* StartBar2 = nullptr;
    QProgressBar* EndBar2 = nullptr;
    QProgressBar* TempoBar = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;
    QTimer* FTimeThread = nullptr;
    bool FTimeThreadStarted = false;
    bool FShowingTime = false;
    bool FChangingTime = false;
    int FLastPlayPosition = -1;
    // Left panel.
    QToolButton* SaveButton = nullptr;

    // Menus and items.
    QMenu* FileMenu = nullptr;
    QMenu* ReOpen = nullptr;
    QMenu* CompositionMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* AnalysisMenu = nullptr;
    QMenu* ToolsMenu = nullptr;
    QMenu* DevicesMenu = nullptr;
    QMenu* WindowMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QMenu* ExampleProjects = nullptr;
    QAction* FileSaveItem = nullptr;
    QAction* FileSaveAsItem = nullptr;
    QAction* FileCloseItem = nullptr;
    QAction* CloseProject = nullptr;
    QAction* Compose = nullptr;
    QAction* ComposeSelected = nullptr;
    QAction* RealTime = nullptr;
    QAction* SetDefaultEditor = nullptr;
    QAction* PlayMenu = nullptr;
    QAction* RecordMenu = nullptr;
    QAction* PauseMenu = nullptr;
    QAction* StopMenu = nullptr;
    QAction* RewindMenu = nullptr;
    QList<QAction*> WindowItems;
    QList<QAction*> DeviceItems;  // the controller's; taken out again at close
    QAction* HelpItem = nullptr;
    QAction* QuickStart = nullptr;
    QAction* AdvancedTopics = nullptr;
    QAction* ContactUs = nullptr;
};
