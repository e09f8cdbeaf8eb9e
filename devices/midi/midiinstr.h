// The MIDI instrument a track owns: channel, patch and controller settings,
// the output port it plays on, and the track's mute, solo and record
// switches. It is saved as a small settings record inside its track's state,
// connected to its ports for each run, and writes the Csound tables and
// instrument of its patch.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>

#include "abstriodevice.h"

class TMidiDeviceManager;
class TMidiOutDevice;
class TMidiInDevice;

class TMidiInstr : public TAbstrInstrument {
public:
    static constexpr int RecordSize = 20;

    explicit TMidiInstr(TMidiDeviceManager* manager);
    ~TMidiInstr() override;
    TMidiInstr(const TMidiInstr&) = delete;
    TMidiInstr& operator=(const TMidiInstr&) = delete;

    TAbstrInstrument* Clone() override;
    int GetDeviceID() override;
    TAbstrParameters* GetOwner() override;
    const QString& GetName() override;
    TAbstrIODevice* GetOutputDevice() override;
    TAbstrIODevice* GetInputDevice() override;
    int GetAttributeCount() override;
    const QString& GetAttributeName(int index) override;
    int GetAttributeValue(const QString& name, int defaultValue = 0) override;
    bool GetMute() override;
    bool GetSolo() override;
    bool GetRecord() override;
    void SetOwner(TAbstrParameters* owner) override;
    void SetName(const QString& name) override;
    void SetAttributeValue(const QString& name, int value) override;
    void SetMute(bool on) override;
    void SetSolo(bool on) override;
    void SetRecord(bool on) override;
    void Connect() override;
    void ShowEditor() override;
    void Save(TAbstrKVFiler& filer) override;
    int SaveToStream(char** buffer) override;
    void LoadFromStream(const unsigned char* buffer, int size) override;
    int WriteCSTables(int firstTable, FILE* score) override;
    int WriteCSInstrument(int firstInstrument, int firstTable, FILE* orchestra) override;

    // Called by the output port when a run stops or the port goes away.
    void Disconnect();
    // Called by the input port when it forgets its armed instruments.
    void Disarm();

    void SetPatch(int value);
    void SetVolume(int value);
    void SetPan(int value);
    void SetChorus(int value);
    void SetReverb(int value);
    void SetPortamento(int value);
    void SetPortamentoTime(int value);
    void SetSustain(int value);
    // Patch, pan, chorus and reverb at once on the connected port.
    void SendSettings();

    bool GetPortamentoOn() const { return PortamentoOn; }
    int GetPortamentoTime() const { return PortamentoTime; }
    bool GetSustain() const { return Sustain; }
    int GetPortIndex() const { return PortIndex; }
    void SetPortIndex(int index) { PortIndex = index; }
    TMidiDeviceManager* GetManager() const { return Manager; }
    TMidiOutDevice* GetConnectedPort() const { return OutputPort; }
    // The open instrument dialog, if any; it is closed with the instrument.
    QWidget* GetEditorForm() const { return EditorForm.data(); }
    void SetEditorForm(QWidget* form) { EditorForm = form; }

    // The program's folder, below which "IODevices/MidiCSIns" holds the
    // patch texts; found from this module's place unless set.
    static void SetProgramFolder(const QString& folder);
    static QString ProgramFolder();
    // The patch text of a patch number, empty when there is none.
    static QString PatchFile(int patch);

    // An instrument its track gives no window (a tempo or controller
    // track's) only gives the track a port: it has no sound of its own, so
    // it sends no program, levels or volume to its channel, where they would
    // take the place of a note track's own; the MIDI export writes none.
    bool GivesOnlyAPort() const;

private:
    bool CanSend() const;
    void CloseEditor();
    void Send(uint8_t status, uint8_t data1, uint8_t data2);
    // The patch whose text voices the instrument in a score: its program,
    // or without one what its channel plays before any program change, so
    // that the score sounds the part that the MIDI output plays; on the
    // drum channel the percussive one, whatever its program.
    int CsoundPatch() const;
    QStringList ReadPatchLines() const;

    TAbstrParameters* Owner = nullptr;
    TMidiDeviceManager* Manager;
    QPointer<QWidget> EditorForm;
    TMidiInDevice* InputPort = nullptr;
    TMidiOutDevice* OutputPort = nullptr;
    int PortIndex = -1;
    QString Name;
    bool PortamentoOn = false;
    bool Record = false;
    bool Solo = false;
    bool Mute = false;
    bool Sustain = false;
    uint8_t Channel = 0;
    uint8_t Patch = 0;
    uint8_t Volume = 64;
    uint8_t Pan = 64;
    uint8_t Chorus = 0;
    uint8_t Reverb = 0;
    uint8_t PortamentoTime = 0;
    int8_t Transpose = 0;
};
