// The input/output controller: the transport of the whole program behind
// one interface. It drives the device managers of the device modules (the
// MIDI module), connects the instruments of the tracks that are to sound,
// starts play, record and play-while-composing runs, and knows which
// composition is playing.
#pragma once

#include <QObject>
#include <atomic>
#include <vector>

#include "abstriocontroller.h"
#include "kvexport.h"

class QAction;
class TAbstrFactory;

class KV_API TIOController : public TAbstrIOController {
public:
    // The managers are process-wide and never freed; the first is current.
    TIOController(TAbstrFactory* factory, std::vector<TAbstrIODeviceManager*> devices);
    ~TIOController();
    TIOController(const TIOController&) = delete;
    TIOController& operator=(const TIOController&) = delete;

    // The managers of the device modules in "IODevices" below the folder.
    static std::vector<TAbstrIODeviceManager*> LoadDevices(TAbstrFactory* factory, const QString& folder);

    QAction* GetDeviceMenuItem(int index) override;
    int GetState() override;
    int GetCurrentDeviceID() override;
    int GetTempo() override;
    int Unused1() override { return 0; }
    int GetPlayPosition() override;
    int Unused2() override { return 0; }
    void SelectDevice(int deviceID) override;
    void SetMetronome(bool on) override;
    void SetLooping(bool on) override;
    void SetTempo(int tempo, int time) override;
    int Unused3() override { return 0; }
    void ShowMetronomeDialog() override;
    TAbstrInstrument* CreateInstrument(int deviceID) override;
    int Unused4() override { return 0; }
    bool CheckOutput() override;
    void Record(TAbstrMusicObject* root, int start, int end) override;
    void Play(TAbstrMusicObject* root, int start, int end) override;
    // Called on the compose thread: the run starts on the main thread,
    // unless a stop came first.
    void PlayWhileComposing(TAbstrMusicObject* object, int start, int end) override;
    void SendEvents(MidiEvent* events, int count, bool preview) override;
    void Pause() override;
    void Continue() override;
    void StopIfPlaying(TAbstrMusicObject* root) override;
    void Stop() override;
    bool IsPlaying(TAbstrMusicObject* root) override;

private:
    enum class RunKind { Play, Record, ComposePlay };
    void StartRun(RunKind kind, TAbstrMusicObject* object, int start, int end);
    bool OnMainThread() const;

    TAbstrFactory* Factory;
    std::vector<TAbstrIODeviceManager*> Devices;
    TAbstrIODeviceManager* Current = nullptr;
    std::vector<QAction*> MenuItems;
    // Lives on the main thread: calls of other threads are queued to it.
    QObject MainThread;
    TAbstrMusicObject* PlayedRoot = nullptr;  // compared, never followed
    std::atomic<int> Stops{0};
};
