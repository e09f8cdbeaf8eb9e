// The MIDI devices form: the holder of the device layer's run state, ports
// and settings, and the window that receives the toolkit's messages (play
// tick, input data). The transport of the whole system runs here: it starts
// and stops runs, feeds the output ports a window ahead of the clock at every
// play tick, clicks the metronome, loops, and sets "KVComposeSync" so that a
// real-time compose run keeps pace with what is heard. TDevicesDialog is the
// dialog that shows and edits the choices kept here.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

#include "kvsync.h"
#include "midirecords.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class TAbstrFactory;
class TAbstrMusicObject;
class TDevicesDialog;
class TMaxMidi;
class TMidiInDevice;
class TMidiOutDevice;

// The 128 default patch names, "   0: Piano 1", " 10: Music Box" ... "127: Gun Shot".
const QStringList& kvDefaultPatchNames();

class TDevicesForm : public QObject {
    Q_OBJECT
public:
    enum class RunKind { Play, ComposePlay, Record };

    explicit TDevicesForm(TAbstrFactory* factory);
    ~TDevicesForm() override;

    // Transport.
    bool CheckOutput(bool releaseWaiting);
    int Prepare(int start, int end);
    void Start(TAbstrMusicObject* object, int start, int end, RunKind kind);
    void Stop();
    void StopIfPlaying(TAbstrMusicObject* object);
    void Pause();
    void Continue();
    void SendEvents(MidiEvent* events, int count, bool preview);
    void SetSolo(bool on);
    void SetTempo(int tempo, int time);
    void SetVolume(int volume);
    int GetPlayPosition();
    TMidiOutDevice* GetOutputDevice(int index);
    TMidiInDevice* GetInputDevice() const { return SelectedInput; }

    // The play tick's work (also reached through WM_PLAYTICK).
    void PlayTick();

    int GetTempo() const { return Tempo; }
    int GetVolume() const { return MasterVolume; }
    bool GetLooping() const { return Looping; }
    void SetLooping(bool on) { Looping = on; }
    int GetSoloCount() const { return SoloCount; }
    bool GetMetronome() const { return MetronomeOn; }
    void SetMetronome(bool on) { MetronomeOn = on; }
    bool IsRunning() const { return Running; }
    bool IsRecording() const { return Recording; }
    int GetSyncHandle() const { return SyncHandle; }
    TMaxMidi* GetMaxMidi() const { return MaxMidi; }
    MidiEvent& GetMetronomeClick() { return MetronomeClick; }
    TMidiOutDevice* GetDefaultOutput() const { return DefaultOutput; }
    const std::vector<std::unique_ptr<TMidiOutDevice>>& GetOutputs() const { return OutputList; }
    const std::vector<std::unique_ptr<TMidiInDevice>>& GetInputs() const { return InputList; }

    // The choices the dialog shows, and its handlers.
    int GetOutputRow() const { return OutputRow; }
    int GetInputRow() const { return InputRow; }
    bool MetroOnRecord = false;
    bool MetroOnPlay = false;
    int PreviewChannel = -1;
    int PreviewPatch = -1;
    const QStringList& GetPatchNames() const { return PatchNames; }
    void ClickOutputRow(int row);
    void UncheckOutputRow(int row);
    void ClickInputRow(int row);
    void ClickMetroOnRecord(bool on);
    void ClickMetroOnPlay(bool on);
    void ClickEcho(bool on);
    bool GetEchoOn() const { return EchoOn; }
    // The synthesizer's audio driver: the drivers there are (none without a
    // synthesizer), the one it plays through, whether the environment fixes
    // it, and the user's choice, which reopens an open synthesizer.
    QStringList GetAudioDrivers() const;
    QString GetAudioDriver() const;
    bool IsAudioDriverFixed() const;
    void ChooseAudioDriver(const QString& driver);
    // False (with the beep and the message) unless the file has exactly 128 lines.
    bool LoadPatchList(const QString& path);

    void ReadSettings();
    void WriteSettings();
    // The dialog, made on first use; shown modally by ShowModal.
    TDevicesDialog* Dialog();
    int ShowModal();

protected:
    bool event(QEvent* e) override;

private:
    void StartOutputs();
    void LoopRestart();
    void SendVolumes();
    void ReadInputs();
    void PutClick();
    // Controller 121 on every channel of the port, at once.
    void ResetControllers(TMidiOutDevice& port);
    void DropPendingTicks();
    // Says that a port is missing and shows the dialog, unless the user is
    // being asked already.
    void AskForPort(const char* text);

    TMaxMidi* MaxMidi = nullptr;
    TAbstrFactory* Factory;
    int SyncHandle = 0;
    bool SyncCreated = false;
    bool Running = false;
    bool Recording = false;
    bool MetronomeOn = false;
    bool Looping = false;
    bool EchoOn = false;
    int SoloCount = 0;
    int MasterVolume = 0;
    std::atomic<int> Tempo{120};
    int TickStep = 240;
    int RunStart = 0;
    int RunEnd = 0;
    int PlayPosition = 0;
    TAbstrMusicObject* PlayedObject = nullptr;
    int InputFilterMask = 0;
    int OutputFilterMask = 0;
    MidiEvent MetronomeClick;
    KVNamedEvent ComposeSyncEvent;
    // Read by SetTempo with a time on the compose thread.
    std::atomic<TMidiOutDevice*> DefaultOutput{nullptr};
    TMidiInDevice* SelectedInput = nullptr;
    std::vector<std::unique_ptr<TMidiOutDevice>> OutputList;
    std::vector<std::unique_ptr<TMidiInDevice>> InputList;
    int OutputRow = -1;
    int InputRow = -1;
    QStringList PatchNames;
    QString AudioDriverChoice;  // empty: FluidSynth's default
    QPointer<TDevicesDialog> DialogForm;
    bool Asking = false;
};

class TDevicesDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDevicesDialog(TDevicesForm& form);

    QListWidget* InputList = nullptr;
    QListWidget* OutputList = nullptr;
    QCheckBox* MetroOnRecord = nullptr;
    QCheckBox* MetroOnPlay = nullptr;
    QCheckBox* EchoOn = nullptr;
    QComboBox* PreviewChannel = nullptr;
    QComboBox* PreviewPatch = nullptr;
    QComboBox* PatchCombo = nullptr;
    QGroupBox* AudioDriverGroup = nullptr;
    QComboBox* AudioDriver = nullptr;

    // Shows the form's state in the controls.
    void Refresh();
    void LoadClicked();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void OutputItemChanged(QListWidgetItem* item);
    void RefreshChecks();
    void FillPatchNames();
    void FillAudioDrivers();

    TDevicesForm& Form;
    bool Refreshing = false;
    bool MarkCleared = false;
};
