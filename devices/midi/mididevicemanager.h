// The device manager of the MIDI device module: the one object through which
// the input/output controller drives MIDI. It forwards to the devices form,
// which holds the run state, the ports and the settings, and makes the MIDI
// instruments of the tracks.
#pragma once

#include <QPointer>
#include <QString>

#include "abstriodevice.h"
#include "devform.h"

class QComboBox;
class QWidget;
class TAbstrFactory;
class TMetroForm;
class TMidiInDevice;
class TMidiInstr;
class TMidiOutDevice;

class TMidiDeviceManager : public TAbstrIODeviceManager {
public:
    static constexpr int Capabilities = 0x1F8;

    explicit TMidiDeviceManager(TAbstrFactory* factory);
    // The process-wide manager is never freed; its devices form goes while
    // the application still exists. One made apart (tests) takes its form
    // with it.
    ~TMidiDeviceManager() override;
    TMidiDeviceManager(const TMidiDeviceManager&) = delete;
    TMidiDeviceManager& operator=(const TMidiDeviceManager&) = delete;

    const QString& GetName() override;
    int GetDeviceID() override;
    int GetCapabilities() override;
    TAbstrIODevice* GetOutputDevice(int index) override;
    TAbstrIODevice* GetInputDevice(int index) override;
    int GetTempo() override;
    int GetVolume() override;
    bool GetLooping() override;
    int GetSoloCount() override;
    bool GetMetronome() override;
    int GetPlayPosition() override;
    void SetTempo(int tempo, int time) override;
    void SetVolume(int volume) override;
    void SetLooping(bool on) override;
    void SetSolo(bool on) override;
    void SetMetronome(bool on) override;
    int ShowMetronomeDialog() override;
    int ShowDevicesDialog() override;
    TAbstrInstrument* CreateInstrument(int deviceID) override;
    bool CheckOutput() override;
    int Prepare(int start, int end) override;
    void StartRecord(TAbstrMusicObject* object, int start, int end) override;
    void StartPlay(TAbstrMusicObject* object, int start, int end) override;
    void StartComposePlay(TAbstrMusicObject* object, int start, int end) override;
    void SendEvents(MidiEvent* events, int count, bool preview) override;
    void Pause() override;
    void Continue() override;
    void StopIfPlaying(TAbstrMusicObject* object) override;
    void Stop() override;

    // The output ports' names; a box that shows no row (an instrument on the
    // default output) names the default output.
    void FillOutputCombo(QComboBox* combo);
    void FillInputCombo(QComboBox* combo);
    void FillPatchCombo(QComboBox* combo);
    // The channel plus 1, " : ", and the patch's name from its 6th character
    // (at most 30 characters).
    QString MakeInstrumentName(int channel, int patch);

    TDevicesForm* GetDevicesForm() const { return DevicesForm; }
    TMidiOutDevice* OutputDevice(int index);
    TMidiInDevice* InputDevice();
    // The instrument dialog for an instrument, or null when there is none.
    QWidget* MakeInstrumentEditor(TMidiInstr* instrument);

    // Frees the devices form, its dialog and its ports (which closes them);
    // the manager then answers as one without ports.
    void ReleaseForm();

private:
    // Run by the application as it goes.
    static void ReleaseAllForms();

    QString Name;
    QPointer<TDevicesForm> DevicesForm;
    TAbstrFactory* Factory;
    QPointer<TMetroForm> MetroForm;  // while the metronome dialog runs
};
