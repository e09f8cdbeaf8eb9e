// The general editor's view window: the object tree of one composition, a
// column of mute/solo/record panels and the time line in which every object
// draws its events, with the measure ruler above and the scroll bar below.
// It is the one implementation of TAbstrMusicForm; objects, the factory, the
// main window and the edit operations reach it only through that interface.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

#include "absmusicform.h"
#include "amoevent.h"
#include "shiftstate.h"

class QAction;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QMimeData;
class QMenu;
class QMouseEvent;
class QPainter;
class QScrollBar;
class QShowEvent;
class QSplitter;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TAbstrCompositionEngine;
class TAbstrFactory;
class TAbstrIOController;
class TDOPanel;
class TObjectDialog;
class TRulerImage;
class TTimeLineImage;

// Column of time t on the time line whose left edge shows leftTime; computed
// in floating point and truncated toward zero. A zoom that is not positive
// maps everything to column 0.
int kvTimeToX(int time, int leftTime, double ticksPerPixel);

// What the measure ruler shows: measure numbers with the column of their
// text, and the columns of the tick marks (ruler columns, the time line
// starting at column `left`).
struct TRulerMarks {
    std::vector<std::pair<int, int>> Labels;  // (column, measure number)
    std::vector<int> Ticks;
};
TRulerMarks kvRulerMarks(int leftTime, double ticksPerPixel, int ticksPerMeasure,
                         int beatsPerMeasure, int left, int rulerWidth);

// Columns of the measure lines of a row.
std::vector<int> kvMeasureLineColumns(int leftTime, double ticksPerPixel, int ticksPerMeasure,
                                      int width);

// The quantise button's picture of image index 0 .. 17: three pictures per
// note value from the dotted whole down to the thirty-second, in the order
// dotted, plain, triplet. A null image outside that range.
QImage kvQuantisePicture(int image);

// The record that ties a mute/solo/record panel to its object's parameters.
struct InstrDisplay {
    TAbstrParameters* Parameters = nullptr;  // not owned
    TDOPanel* Panel = nullptr;               // owned by InstrPanel
};

// The inverted frame around the selected event, X1 = -1 when none is drawn.
struct TFrame {
    int X1 = -1, Y1 = 0, X2 = 0, Y2 = 0;
};

class TChildForm : public TAbstrMusicForm {
public:
    TChildForm(TAbstrFactory* factory, int viewIndex, TAbstrMusicObject* root);
    ~TChildForm() override;

    // The interface, in its order.
    const QString& GetRootName() override;
    const QString& GetFileName() override;
    int GetViewIndex() override;
    void GetTimelineInfo(TTimelineInfo& info) override;
    int GetDeviceID() override;
    int GetCursorTime() override;
    TAbstrMusicObject* GetRootObject() override;
    TAbstrMusicObject* GetSelectedObject() override;
    int GetStartTime() override;
    int GetEndTime() override;
    int GetPlayStart() override;
    int GetPlayEnd() override;
    int GetAuxValue1() override;
    int GetAuxValue2() override;
    void SelectObject(TAbstrMusicObject* object) override;
    void SetStartTime(int time) override;
    void SetEndTime(int time) override;
    void SetPlayStart(int time) override;
    void SetPlayEnd(int time) override;
    void SetAuxValue1(int value) override;
    void SetAuxValue2(int value) override;
    void Save() override;
    void SaveAs() override;
    void RebuildView() override;
    void TimeToText(int time, QString& text) override;
    int TextToTime(QString& text) override;
    void DrawEventText(const QRect& row, const QString& text, int from, int to) override;
    void DrawRowTitle(const QRect& row, const QString& text) override;
    void DrawEventImage(const QRect& row, const TMEvent* event, const QImage* picture,
                        bool stretch, int from, int to) override;
    void DrawEventBlock(const QRect& row, const TMEvent* event, int from, int to) override;
    void DrawEventLine(const QRect& row, const TMEvent* event, int from, int to, int y) override;
    void DrawVerticalLine(const QRect& row, const TMEvent* event, int time, int y) override;
    void DrawPoint(const QRect& row, const TMEvent* event, int time, int y) override;
    void Compose(bool realTime) override;
    void ComposeSelected(bool realTime) override;
    void Play() override;
    void Record() override;
    void Stop() override;
    void ShowPlayPosition(int time) override;
    int ExecuteEditor(TAbstrEditor* operation) override;
    int ExecuteAnalysis(TAbstrAnalysis* operation) override;
    int SaveState(char*& buffer) override;
    void LoadState(const char* buffer, int size) override;

    // Puts the window into the main window's multiple-document area when
    // there is one, maximized; otherwise shows it as it is.
    void PlaceInFrame();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    friend class TTimeLineImage;
    friend class TRulerImage;
    friend struct TChildFormProbe;  // tests

    // Construction and layout.
    void CreateControls();
    void CreateQuantiseMenu();

    // Window handlers.
    void FormShow();
    void FormActivate();
    void FormResize();
    bool FormCloseQuery();
    void FormClose();
    void UpdateCaption();
    void KeepNamesAsStored();
    void RefreshRowNames();
    void RefreshTiming();
    void UpdateScrollBar();
    bool HandleMessage(int message, intptr_t wParam);
    bool FormKeyDown(QKeyEvent* e);

    // Tree rows.
    TAbstrMusicObject* ObjectOf(QTreeWidgetItem* item) const;
    QTreeWidgetItem* SelectedItem() const;
    QTreeWidgetItem* FindNode(TAbstrMusicObject* obj) const;
    int NodeIndex(QTreeWidgetItem* item) const;
    std::vector<QTreeWidgetItem*> RowsInDisplayOrder() const;
    QTreeWidgetItem* NewRow(TAbstrMusicObject* obj);
    void AddObjectNode(TAbstrMusicObject* obj);
    void AddChildNodes(TAbstrMusicObject* obj);
    void AddInstrumentPanel(TAbstrMusicObject* obj);
    void RemoveInstrumentPanels(QTreeWidgetItem* item);
    void RemoveAllInstrumentPanels();
    void DropStalePanels();
    void TreeViewChange();
    // Dragging rows and dropping rows and palette buttons on the tree.
    static std::vector<TChildForm*>& OpenViews();
    void TreeViewMouseDown(QMouseEvent* e);
    // True when the move started a drag (the tree does not see it then).
    bool TreeViewMouseMove(QMouseEvent* e);
    void TreeViewStartDrag();
    void TreeViewDragDrop(const QMimeData* data, const QPoint& at);
    void DropFromOtherView(TChildForm* source, TAbstrMusicObject* o, const QPoint& at);
    void MoveWithinTree(TAbstrMusicObject* o, const QPoint& at);
    void PlaceDroppedObject(TAbstrMusicObject* o, const QPoint& at);
    void PutAtDropTarget(TAbstrMusicObject* o, TAbstrMusicObject* target, TAbstrMusicObject* fallback);
    // The row position of the last object that keeps its place; -1 when none.
    int FixedRowBound(TAbstrMusicObject* o) const;
    bool RowIsShown(QTreeWidgetItem* item) const;
    QRect RowRect(QTreeWidgetItem* item) const;
    void InvalidateTree();
    void ClearTimeLine();

    // Tree commands.
    void InsertClick();
    void InsertAlgorithm(int uniqueID);
    void DeleteObjectClick();
    void CopyComponentClick();
    void Rename1Click();
    void Looping1Click();
    void ShowObjectDialog(TObjectDialog* dialog);
    void RandomSeed1Click();
    void TreeViewEdited(QTreeWidgetItem* item);
    void MarkChanged();
    // Whether the composition shown is marked changed, and setting it back:
    // writing a block counts as saving for the composition object, which a
    // block taken only to compare or to store elsewhere must not do.
    bool CompositionChanged() const;
    void KeepChangedMark(bool changed);
    // The object's state block, the composition's changed mark kept.
    QByteArray StateOf(const TAbstrParameters* parms);
    // Opens the event's editor; the composition is marked changed only when
    // the object's state differs once a modal editor is closed (a modeless
    // one marks its own edits).
    void EditEvent(TAbstrParameters* parms, const TMEvent* event);
    void MoveUp1Click();
    void MoveDown1Click();
    // The moved object stays selected, its row as open as before.
    void ShowMovedObject(TAbstrMusicObject* o, bool expanded);
    void PlaceRow(TAbstrMusicObject* obj);
    void OpenObjectEditorClick();
    void OpenInstrumentEditorClick();
    void OpenDataEditorClick();
    void DeleteDataClick();
    void PropertiesMenuPopup();
    void LoadPresetClick();
    void SavePresetClick();
    void ProgressionClick(TAMOCodes::AMOEvent code);
    void Help1Click();
    bool EditingRowText() const;

    // Time line drawing.
    int TimeToX(int time) const;
    int LeftTime() const;
    int TimeLineWidth() const;
    int TimeLineLeftEdge() const;
    bool OpenCanvas();
    void CloseCanvas();
    void PaintTimeLine();
    void DrawRow(QTreeWidgetItem* item);
    void DisplayObject(TAbstrMusicObject* obj, const QRect& row, int from, int to);
    void DisplayCollapsedChildren(QTreeWidgetItem* item, const QRect& row, int from, int to);
    void DrawTimeSelection(const QRect& row, bool selectedRow);
    void DrawMeasureLines(const QRect& row);
    void PlaceInstrumentPanel(QTreeWidgetItem* item, const QRect& row);
    void DrawRuler();
    void DrawPlayCursor();
    void DrawSelectionFrame();
    void RepaintRange(int from, int to);
    void ZoomIn();
    void ZoomOut();
    void ScrollBarChange();
    void ScrollTo(int position);

    // Time ranges and the ruler.
    void SetPlayStartMarker(int time);
    void SetPlayEndMarker(int time);
    void PlaceMarker(QToolButton* button, int time);
    void ResetPlayTimeClick();
    void ResetCompTimeClick();
    void DrawRulerRange();
    // Draws the band of start .. end onto the ruler as it is mapped now.
    void DrawRulerBand(int start, int end);
    int XToSnappedTime(int x) const;
    int SetCursorFromX(int x);
    void StartScrollTimer(int direction);
    void Timer1Timer();
    void MeasureImageMouseDown(QMouseEvent* e);
    void MeasureImageMouseMove(QMouseEvent* e);
    void MeasureImageMouseUp(QMouseEvent* e);
    void MeasureImageDblClick();
    void QuantiseClick(int index);
    void ShowQuantisePicture();
    void ShowQuantiseIndeterminate();

    // Editing events with the mouse on the time line.
    void Image1MouseDown(QMouseEvent* e);
    void Image1MouseMove(QMouseEvent* e);
    void Image1MouseUp(QMouseEvent* e);
    void TimeLinePress(QMouseEvent* e);
    // The move or the new length of a drag of the selected event, put on
    // the event at the release; nothing when the drag changed nothing. True
    // when it made an undo record.
    bool ApplyEventDrag();
    // An undo record of the object's own events, before they are edited;
    // false when none could be made.
    bool RecordEventEdit(TAbstrMusicObject* obj);
    // Where the selected event's frame goes: where a drag has taken it so
    // far, else where the event is. False without a selected event.
    bool SelectedEventSpan(int& time, int& duration) const;
    void DrawRubberFrame(int x, int top, int width, int height);
    TAbstrParameters* SelectedParameters() const;
    void QuantiseButtonClick();

    // Messages.
    void ReplaceForeignInstruments();
    // What composing all or the selection does first: stops, lets go of the
    // selected event and, in real time, plays the composed range. False when
    // there is nothing to compose with.
    bool StartComposing(bool realTime);
    void ForgetSelectedEvent();

    // Controls.
    QWidget* MeasurePanel = nullptr;
    TRulerImage* MeasureImage = nullptr;
    QToolButton* btnStartTime = nullptr;
    QToolButton* btnEndTime = nullptr;
    QLabel* txtCurrentTime = nullptr;
    QToolButton* ZoomInBtn = nullptr;
    QToolButton* ZoomOutBtn = nullptr;
    QToolButton* QuantiseButton = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTreeWidget* TreeView = nullptr;
    QWidget* InstrPanel = nullptr;
    QWidget* Panel1 = nullptr;
    TTimeLineImage* Image1 = nullptr;
    QScrollBar* ScrollBar = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* PopupMenu2 = nullptr;
    QMenu* PropertiesMenu = nullptr;
    QAction* Properties1 = nullptr;
    QAction* Instrument1 = nullptr;
    QAction* Looping1 = nullptr;
    QAction* RandomSeed1 = nullptr;
    QAction* Position1 = nullptr;
    QAction* Event1 = nullptr;
    QAction* LoadProgression1 = nullptr;
    QAction* AppendProgression1 = nullptr;
    QAction* SaveProgression1 = nullptr;
    QAction* LoadPreset1 = nullptr;
    QAction* SavePreset1 = nullptr;
    QAction* CopyComponent1 = nullptr;

    // The backing bitmaps of the time line and the ruler, and the painter
    // open on the time line's while something draws.
    QImage FBitmap;
    QImage FRulerBitmap;
    QPainter* FCanvas = nullptr;
    bool FTimeLineDirty = true;

    std::vector<bool> FExpandedStates;
    std::vector<InstrDisplay*> FInstrDisplays;
    TAbstrMusicObject* FRoot = nullptr;
    QTreeWidgetItem* FLastTopItem = nullptr;
    TAbstrMusicObject* FCurrentObject = nullptr;
    TAbstrFactory* FFactory = nullptr;
    TAbstrCompositionEngine* FEngine = nullptr;
    TAbstrIOController* FIOController = nullptr;
    double FTicksPerPixel = 20.0;
    int FTicksPerMeasure = 960;
    int FTicksPerBeat = 240;
    int FBeatsPerMeasure = 4;
    int FLength = 9600;
    int FRulerStart = 0, FRulerEnd = 9600;
    int FPlayStart = 0, FPlayEnd = 9600;
    int FPlayCursorX = 0;
    int FSelStart = 0, FSelEnd = 9600;
    int FCursorTime = 0;
    bool FComposing = false;
    bool FPlaying = false;
    bool FEventEditing = false;
    bool FOwnRow = false;
    int FViewIndex = 0;
    int FAuxValue1 = 0, FAuxValue2 = 0;
    int FRulerX1 = 0, FRulerX2 = 0;
    int FRulerBandStart = 0, FRulerBandEnd = 0;  // the times the drawn band shows
    int FQuantise = 240;
    int FQuantiseImage = 7;
    TMEvent* FSelectedEvent = nullptr;
    // A drag of the selected event with the left button. The event is left
    // as it was at the press while the mouse moves (only its frame follows)
    // and gets the move or the new length once, at the release: the
    // neighbours passed on the way do not cut it, the path of the mouse
    // does not count, and one Undo takes the whole drag back.
    struct TEventDrag {
        TMEvent* Event = nullptr;      // null: no drag; void once another is selected
        int Time = 0, Duration = 0;    // the event at the press
        int NewTime = 0, NewDuration = 0;
        bool Moved = false, Resized = false;
        TShiftState State;             // of the move that set the new values
    };
    TEventDrag FDrag;
    int FSelRowTop = 0, FSelRowHeight = 0;
    int8_t FMouseButton = -1;
    TFrame FFrame;
    int FMouseDownX = 0;
    int FScrollSpeed = 0;
    bool FRestorePending = true;

    // The scroll bar's maximum (the composition's length), its page size and
    // its large change, which Qt's scroll bar does not keep apart.
    int FScrollMax = 9600;
    int FPageSize = 0;
    int FLargeChange = 4800;
    int FScrollDirection = 0;  // Timer1's tag
    int FPanelModeAtPress = 0;  // the mode of the row panel being clicked
    TAbstrMusicObject* FDragObject = nullptr;  // the row pressed with the left button
    QPoint FDragStart;
    // A drag of a row has ended; the release of its press, when it still
    // reaches the tree, selects nothing.
    bool FReleaseEndsDrag = false;
    // Set as the window goes: its children's last events find no tree to ask.
    bool FDestroying = false;
    bool FShown = false;
    bool FClosing = false;
};

// The exports' common path: the view of obj's composition for this view
// index, an open one when `reuseOpen` (else null when one is open), or a
// new window. Failures show "Error Opening Editor Form!" and give null.
TAbstrMusicForm* kvOpenGeneralView(TAbstrFactory* factory, TAbstrMusicObject* obj, int viewIndex,
                                   bool reuseOpen);
