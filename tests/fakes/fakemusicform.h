// A view window for tests: answers nothing, draws nothing and does nothing;
// tests override what they watch. Its users link KVComponents, where the
// view window's base lives.
#pragma once

#include <QString>

#include "absmusicform.h"

class FakeMusicForm : public TAbstrMusicForm {
public:
    // One string that GetRootName and GetFileName both return by reference; as a member it
    // outlives each call, and it is empty unless a test assigns it.
    QString Empty;

    const QString& GetRootName() override { return Empty; }
    const QString& GetFileName() override { return Empty; }
    // Every getter answers 0 or null, so the code under test sees an empty view at time zero.
    int GetViewIndex() override { return 0; }
    // Leaves info as the caller filled it; a view that needs a canvas overrides this.
    void GetTimelineInfo(TTimelineInfo&) override {}
    int GetDeviceID() override { return 0; }
    int GetCursorTime() override { return 0; }
    TAbstrMusicObject* GetRootObject() override { return nullptr; }
    TAbstrMusicObject* GetSelectedObject() override { return nullptr; }
    int GetStartTime() override { return 0; }
    int GetEndTime() override { return 0; }
    int GetPlayStart() override { return 0; }
    int GetPlayEnd() override { return 0; }
    int GetAuxValue1() override { return 0; }
    int GetAuxValue2() override { return 0; }
    void SelectObject(TAbstrMusicObject*) override {}
    void SetStartTime(int) override {}
    void SetEndTime(int) override {}
    void SetPlayStart(int) override {}
    void SetPlayEnd(int) override {}
    void SetAuxValue1(int) override {}
    void SetAuxValue2(int) override {}
    void Save() override {}
    void SaveAs() override {}
    void RebuildView() override {}
    void TimeToText(int, QString&) override {}
    // Any text answers time 0 and is left unchanged.
    int TextToTime(QString&) override { return 0; }
    // The drawing calls do nothing; a test subclass records what it needs.
    void DrawEventText(const QRect&, const QString&, int, int) override {}
    void DrawRowTitle(const QRect&, const QString&) override {}
    void DrawEventImage(const QRect&, const TMEvent*, const QImage*, bool, int, int) override {}
    void DrawEventBlock(const QRect&, const TMEvent*, int, int) override {}
    void DrawEventLine(const QRect&, const TMEvent*, int, int, int) override {}
    void DrawVerticalLine(const QRect&, const TMEvent*, int, int) override {}
    void DrawPoint(const QRect&, const TMEvent*, int, int) override {}
    void Compose(bool) override {}
    void ComposeSelected(bool) override {}
    void Play() override {}
    void Record() override {}
    void Stop() override {}
    void ShowPlayPosition(int) override {}
    int ExecuteEditor(TAbstrEditor*) override { return 0; }
    int ExecuteAnalysis(TAbstrAnalysis*) override { return 0; }
    int SaveState(char*& buffer) override
    {
        // A null buffer and a size of 0, so the caller has no state to store or free.
        buffer = nullptr;
        return 0;
    }
    void LoadState(const char*, int) override {}
};
