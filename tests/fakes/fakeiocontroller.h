// An input/output controller for tests: a transport state and play position
// that a test sets, an output that is ready unless a test says otherwise, and
// the transport calls recorded as short texts ("Stop", "SetTempo 120 -1").
// With LogEvents set, each event sent joins the calls as "SendEvents 90 48
// 120 preview" (status in hex, data bytes in decimal), so a test sees the
// order of stops and notes. Tests that watch more override it.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "abstriocontroller.h"

class FakeIOController : public TAbstrIOController {
public:
    int State = 0;
    bool OutputReady = true;
    int PlayPosition = -1;
    QStringList Calls;
    bool LogEvents = false;
    std::vector<MidiEvent> Sent;  // every event sent, in order

    QAction* GetDeviceMenuItem(int) override { return nullptr; }
    int GetState() override { return State; }
    int GetCurrentDeviceID() override { return 0; }
    int GetTempo() override { return 120; }
    int Unused1() override { return 0; }
    int GetPlayPosition() override { return PlayPosition; }
    int Unused2() override { return 0; }
    void SelectDevice(int id) override { Calls << QStringLiteral("SelectDevice %1").arg(id); }
    void SetMetronome(bool) override {}
    void SetLooping(bool on) override { Calls << QStringLiteral("SetLooping %1").arg(on); }
    void SetTempo(int tempo, int time) override { Calls << QStringLiteral("SetTempo %1 %2").arg(tempo).arg(time); }
    int Unused3() override { return 0; }
    void ShowMetronomeDialog() override { Calls << QStringLiteral("ShowMetronomeDialog"); }
    TAbstrInstrument* CreateInstrument(int) override { return nullptr; }
    int Unused4() override { return 0; }
    bool CheckOutput() override
    {
        Calls << QStringLiteral("CheckOutput");
        return OutputReady;
    }
    void Record(TAbstrMusicObject*, int, int) override {}
    void Play(TAbstrMusicObject*, int, int) override {}
    void PlayWhileComposing(TAbstrMusicObject*, int, int) override {}
    void SendEvents(MidiEvent* events, int count, bool preview) override
    {
        for (int i = 0; events && i < count; ++i) {
            Sent.push_back(events[i]);
            if (LogEvents)
                Calls << QStringLiteral("SendEvents %1 %2 %3%4")
                             .arg(events[i].Status, 0, 16)
                             .arg(events[i].Data1)
                             .arg(events[i].Data2)
                             .arg(preview ? QStringLiteral(" preview") : QString());
        }
    }
    void Pause() override { Calls << QStringLiteral("Pause"); }
    void Continue() override { Calls << QStringLiteral("Continue"); }
    void StopIfPlaying(TAbstrMusicObject*) override {}
    void Stop() override { Calls << QStringLiteral("Stop"); }
    bool IsPlaying(TAbstrMusicObject*) override { return false; }
};
