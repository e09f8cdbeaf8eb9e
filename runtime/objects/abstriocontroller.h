// The operations the system calls on the input/output controller, the
// "AudioController" service. Callers skip the call when it is null.
#pragma once

#include "abstriodevice.h"
#include "kvexport.h"
#include "midirecords.h"

class QAction;
class TAbstrMusicObject;

class KV_API TAbstrIOController {
public:
    virtual QAction* GetDeviceMenuItem(int index) = 0;
    virtual int GetState() = 0;  // ioPlay, ioRecord, ... bits
    virtual int GetCurrentDeviceID() = 0;
    virtual int GetTempo() = 0;
    virtual int Unused1() = 0;
    virtual int GetPlayPosition() = 0;  // ticks, -1 when stopped
    virtual int Unused2() = 0;
    virtual void SelectDevice(int deviceID) = 0;
    virtual void SetMetronome(bool on) = 0;
    virtual void SetLooping(bool on) = 0;
    virtual void SetTempo(int tempo, int time) = 0;  // time -1: at once
    virtual int Unused3() = 0;
    virtual void ShowMetronomeDialog() = 0;
    virtual TAbstrInstrument* CreateInstrument(int deviceID) = 0;  // 0: the current device
    virtual int Unused4() = 0;
    virtual bool CheckOutput() = 0;
    virtual void Record(TAbstrMusicObject* root, int start, int end) = 0;
    virtual void Play(TAbstrMusicObject* root, int start, int end) = 0;
    virtual void PlayWhileComposing(TAbstrMusicObject* object, int start, int end) = 0;
    virtual void SendEvents(MidiEvent* events, int count, bool preview) = 0;
    virtual void Pause() = 0;
    virtual void Continue() = 0;
    virtual void StopIfPlaying(TAbstrMusicObject* root) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying(TAbstrMusicObject* root) = 0;

protected:
    ~TAbstrIOController() = default;
};
