// The MIDI device layer's interfaces: the device manager a device module
// makes, a port, and the instrument a parameter object owns.
#pragma once

#include <QString>
#include <cstdio>

#include "kvexport.h"
#include "midirecords.h"

// Declares the MIDI device layer. A device manager reports and sets transport state (tempo,
// volume, looping, solo, metronome, play position) and starts recording, playing or
// compose-playing a music object over a time range. It also hands out output and input ports by
// index and makes instruments for a device id. Ports take MidiEvent records. Instruments belong to
// a parameter object, reach their ports, keep named settings and save themselves to a filer or a
// stream. All three interfaces have public virtual destructors, so each may be deleted through its
// interface.
class TAbstrMusicObject;
class TAbstrParameters;
class TAbstrKVFiler;
class TAbstrInstrument;

// Transport capability and state bits.
enum : int {
    // Each value is a separate bit from 0x8 up to 0x100, so several combine in one word: ioPlay |
    // ioRecord is 0x18, and a single bit is tested with &.
    ioPlay = 0x8,
    ioRecord = 0x10,
    ioPause = 0x20,
    ioStop = 0x40,
    ioComposeRealTime = 0x80,
    ioRewind = 0x100,
};

class KV_API TAbstrIODevice {
public:
    virtual ~TAbstrIODevice() = default;

    virtual const QString& GetName() = 0;
    virtual int GetVolume() = 0;
    virtual MidiEvent* NewEvent() = 0;  // an output port's buffer; null for input
    virtual bool IsOpen() = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void AddInstrument(TAbstrInstrument* instrument) = 0;
    virtual void Prepare(int start, int end) = 0;
    // NewEvent gives null for an input port, so code that fills an event from NewEvent before
    // queueing it must check for null first.
    virtual void QueueEvent(MidiEvent* event) = 0;
};

class KV_API TAbstrIODeviceManager {
public:
    virtual ~TAbstrIODeviceManager() = default;

    virtual const QString& GetName() = 0;
    // An int id of the device family. kvMidiDeviceID below is one such id; its four bytes, read
    // from the low byte up, are the letters M, I, D, I.
    virtual int GetDeviceID() = 0;
    virtual int GetCapabilities() = 0;
    virtual TAbstrIODevice* GetOutputDevice(int index) = 0;
    virtual TAbstrIODevice* GetInputDevice(int index) = 0;
    virtual int GetTempo() = 0;
    virtual int GetVolume() = 0;
    virtual bool GetLooping() = 0;
    virtual int GetSoloCount() = 0;
    virtual bool GetMetronome() = 0;
    virtual int GetPlayPosition() = 0;
    virtual void SetTempo(int tempo, int time) = 0;
    virtual void SetVolume(int volume) = 0;
    virtual void SetLooping(bool on) = 0;
    virtual void SetSolo(bool on) = 0;
    virtual void SetMetronome(bool on) = 0;
    virtual int ShowMetronomeDialog() = 0;
    virtual int ShowDevicesDialog() = 0;
    virtual TAbstrInstrument* CreateInstrument(int deviceID) = 0;
    virtual bool CheckOutput() = 0;
    virtual int Prepare(int start, int end) = 0;
    virtual void StartRecord(TAbstrMusicObject* object, int start, int end) = 0;
    virtual void StartPlay(TAbstrMusicObject* object, int start, int end) = 0;
    virtual void StartComposePlay(TAbstrMusicObject* object, int start, int end) = 0;
    virtual void SendEvents(MidiEvent* events, int count, bool preview) = 0;
    virtual void Pause() = 0;
    virtual void Continue() = 0;
    virtual void StopIfPlaying(TAbstrMusicObject* object) = 0;
    virtual void Stop() = 0;
};

class KV_API TAbstrInstrument {
public:
    virtual ~TAbstrInstrument() = default;

    virtual TAbstrInstrument* Clone() = 0;
    virtual int GetDeviceID() = 0;
    virtual TAbstrParameters* GetOwner() = 0;
    virtual const QString& GetName() = 0;
    virtual TAbstrIODevice* GetOutputDevice() = 0;
    virtual TAbstrIODevice* GetInputDevice() = 0;
    virtual int GetAttributeCount() = 0;
    virtual const QString& GetAttributeName(int index) = 0;
    // The byte of the named setting, sign-extended; other names give the default.
    virtual int GetAttributeValue(const QString& name, int defaultValue = 0) = 0;
    virtual bool GetMute() = 0;
    virtual bool GetSolo() = 0;
    virtual bool GetRecord() = 0;
    virtual void SetOwner(TAbstrParameters* owner) = 0;
    virtual void SetName(const QString& name) = 0;
    virtual void SetAttributeValue(const QString& name, int value) = 0;
    virtual void SetMute(bool on) = 0;
    virtual void SetSolo(bool on) = 0;
    virtual void SetRecord(bool on) = 0;
    virtual void Connect() = 0;
    virtual void ShowEditor() = 0;
    virtual void Save(TAbstrKVFiler& filer) = 0;
    virtual int SaveToStream(char** buffer) = 0;  // new[] array, freed by the caller
    virtual void LoadFromStream(const unsigned char* buffer, int size) = 0;
    virtual int WriteCSTables(int firstTable, FILE* score) = 0;
    virtual int WriteCSInstrument(int firstInstrument, int firstTable, FILE* orchestra) = 0;
};

// The device id of the MIDI device family: the letters "MIDI".
constexpr int kvMidiDeviceID = 0x4944494D;
