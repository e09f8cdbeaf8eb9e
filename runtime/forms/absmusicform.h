// The abstract view window through which the factory, the main window, the
// edit operations and every object's Display reach a view. The general
// editor view implements it; the order of the operations is binding for
// view modules built separately.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include "abstrparameters.h"
#include "kvexport.h"

class QImage;
class QPainter;
class TAbstrMusicObject;
class TAbstrEditor;
class TAbstrAnalysis;

// What a Display override needs of the view's time line: a time t is drawn
// at column (t - LeftTime) / TicksPerPixel when that falls in 0..Width.
struct TTimelineInfo {
    QPainter* Canvas = nullptr;  // null: draw nothing
    int LeftTime = 0;
    int Width = 0;
    int TicksPerPixel = 1;
};

class KV_API TAbstrMusicForm : public QWidget {
    Q_OBJECT
public:
    explicit TAbstrMusicForm(QWidget* owner = nullptr);
    ~TAbstrMusicForm() override;

    virtual const QString& GetRootName() = 0;
    virtual const QString& GetFileName() = 0;
    virtual int GetViewIndex() = 0;
    virtual void GetTimelineInfo(TTimelineInfo& info) = 0;
    virtual int GetDeviceID() = 0;
    virtual int GetCursorTime() = 0;
    virtual TAbstrMusicObject* GetRootObject() = 0;
    virtual TAbstrMusicObject* GetSelectedObject() = 0;
    virtual int GetStartTime() = 0;
    virtual int GetEndTime() = 0;
    virtual int GetPlayStart() = 0;
    virtual int GetPlayEnd() = 0;
    virtual int GetAuxValue1() = 0;
    virtual int GetAuxValue2() = 0;
    virtual void SelectObject(TAbstrMusicObject* object) = 0;
    virtual void SetStartTime(int time) = 0;
    virtual void SetEndTime(int time) = 0;
    virtual void SetPlayStart(int time) = 0;
    virtual void SetPlayEnd(int time) = 0;
    virtual void SetAuxValue1(int value) = 0;
    virtual void SetAuxValue2(int value) = 0;
    virtual void Save() = 0;
    virtual void SaveAs() = 0;
    virtual void RebuildView() = 0;
    virtual void TimeToText(int time, QString& text) = 0;
    virtual int TextToTime(QString& text) = 0;
    virtual void DrawEventText(const QRect& row, const QString& text, int from, int to) = 0;
    virtual void DrawRowTitle(const QRect& row, const QString& text) = 0;
    virtual void DrawEventImage(const QRect& row, const TMEvent* event, const QImage* picture,
                                bool stretch, int from, int to) = 0;
    virtual void DrawEventBlock(const QRect& row, const TMEvent* event, int from, int to) = 0;
    virtual void DrawEventLine(const QRect& row, const TMEvent* event, int from, int to, int y) = 0;
    virtual void DrawVerticalLine(const QRect& row, const TMEvent* event, int time, int y) = 0;
    virtual void DrawPoint(const QRect& row, const TMEvent* event, int time, int y) = 0;
    virtual void Compose(bool realTime) = 0;
    virtual void ComposeSelected(bool realTime) = 0;
    virtual void Play() = 0;
    virtual void Record() = 0;
    virtual void Stop() = 0;
    virtual void ShowPlayPosition(int time) = 0;
    virtual int ExecuteEditor(TAbstrEditor* operation) = 0;
    virtual int ExecuteAnalysis(TAbstrAnalysis* operation) = 0;
    virtual int SaveState(char*& buffer) = 0;  // new[] array, freed by the caller
    virtual void LoadState(const char* buffer, int size) = 0;
};
