// One MIDI input port of the toolkit. During a record run the selected port
// collects what arrives, with absolute times, echoes it to the default output
// when asked, and when the run stops hands the whole collection to the
// tracks whose instruments are armed on it.
#pragma once

#include <QString>
#include <vector>

#include "abstriodevice.h"

class QObject;
class TMaxMidi;

class TMidiInDevice : public TAbstrIODevice {
public:
    TMidiInDevice(TMaxMidi* midi, int syncHandle, QObject* window, int portIndex, const QString& name);
    ~TMidiInDevice() override;
    TMidiInDevice(const TMidiInDevice&) = delete;
    TMidiInDevice& operator=(const TMidiInDevice&) = delete;

    const QString& GetName() override;
    int GetVolume() override { return 0; }
    MidiEvent* NewEvent() override { return nullptr; }
    bool IsOpen() override;
    void SetVolume(int) override {}
    void AddInstrument(TAbstrInstrument* instrument) override;
    void Prepare(int start, int end) override;
    void QueueEvent(MidiEvent*) override {}

    int GetPortHandle() const { return 0; }
    // The toolkit's handle (0 before the first open), for the input filter.
    int GetInputHandle() const { return Handle; }
    void SetEchoHandle(int handle) { EchoHandle = handle; }
    void OpenPort();
    void ClosePort();
    void StartReading();
    void ReadEvents(bool echo);
    void Deliver();
    void ForgetArmed();
    // An instrument freed during a run leaves the port.
    void RemoveInstrument(TAbstrInstrument* instrument);
    const std::vector<MidiEvent*>& GetRecorded() const { return Recorded; }

private:
    QString Name;
    int SyncHandle;
    QObject* Window;
    TMaxMidi* MaxMidi;
    int Handle = 0;
    int EchoHandle = 0;
    std::vector<TAbstrInstrument*> Armed;
    std::vector<MidiEvent*> Recorded;
    bool Open = false;
    int LastTime = 0;
    int RunStart = 0;
    int PortIndex;
};
