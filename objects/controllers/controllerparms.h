// The controller track: eight lanes, each a control variable ("Ctrl 1" ...
// "Ctrl 8") that the engine knows and an algorithm may drive, sending one
// kind of MIDI message (pitch wheel, channel pressure or a control change)
// on one channel at its own time grid, thinned out by a density. It keeps
// the messages it composed as 12-byte events, draws, plays and exports them.
#pragma once

#include <QString>
#include <cstdint>
#include <mutex>

#include "kveventtrack.h"
#include "typeid.h"

class QWidget;

namespace kvcontrollers {

// One composed message, 12 bytes in memory and in the state block alike.
struct TMusicEvent : TMEvent {
    uint8_t Status = 0;  // StatusByte | Channel
    uint8_t Data1 = 0;
    uint8_t Data2 = 0;
    uint8_t Reserved = 0;
};

// One lane: its variable record and what it sends (100 bytes in a block).
struct TLaneRecord : TVariablePropertiesEx {
    int32_t NextTime = 0;         // tick at which the lane sends next
    int32_t ControllerIndex = 0;  // item of the controller list, -1 after a reset
    int16_t Quanta = 960;         // ticks between sends
    int16_t Density = 100;        // chance of a send in percent
    uint8_t StatusByte = 0;       // without channel; 0: the lane is off
    uint8_t Channel = 0;
    uint8_t ControllerNumber = 0;
    uint8_t Padding = 0;
};

// An item of the controller list.
struct TControllerItem {
    const char* Caption;
    uint8_t StatusByte;
    uint8_t ControllerNumber;
};
constexpr int kControllerCount = 20;
extern const TControllerItem kControllers[kControllerCount];

constexpr int kControllerTypeID = kvTypeId("CnTl");
constexpr int kControllerFlags = 0x2A280040;
constexpr int kControllerLayout = 500;
constexpr int kControllerLayout406 = 406;
constexpr int kLaneCount = 8;
constexpr int kLaneBytes = 100;
constexpr int kMinQuanta = 10;
constexpr int kMaxQuanta = 960;

class TTrackParms : public TKVEventTrack<TMusicEvent> {
public:
    TTrackParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TTrackParms() override;

    TAbstrParameters* Clone() const override;
    // The lanes' window (controllerform.cpp): made on the first call,
    // brought to the front on the next.
    void ShowEditor() override;
    int GetVariableCount() const override;
    const QString& GetVariableName(int index) const override;
    bool GetVariableValue(TVariableProperties& record, int variableIndex) const override;
    bool SetVariableValue(const TVariableProperties& record, int variableIndex) const override;
    bool ResetVariable(int variableIndex) const override;
    CompMode SetCompositionMode(CompMode mode) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    int SaveToStream(unsigned char** buffer, int flags) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    void MidiToData(MidiEvent* events, int count) override;
    void MidiToData(const TMidiEventVector& events) override;
    int DataToMidi(MidiEvent** events, bool flag) const override;
    void DataToMidi(TMidiEventSet& events, int start, int end) const override;
    int GetTMEPropertyCount() const override;
    int GetTMEPropertyInfo(TMEPropertySpecs& specs, QString& name, int index) const override;
    int GetTMEPropertyValue(const TMEvent* event, const QString& name, QVariant& value) const override;
    int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                            const QVariant& value) const override;

    // Lane i (0..7), or null.
    TLaneRecord* Lane(int index) const;
    // Gives the lane the message of a controller list item; an index outside
    // the list changes nothing.
    static void SetController(TLaneRecord& lane, int item);
    // Every lane back at its defaults, due next at `time`.
    void ResetLanes(int time) const;
    // The names of the lanes.
    static const QString& LaneName(int index);

    // The settings a run reads at its steps (the lanes, the mode) are changed
    // by the window on the main thread while a real-time run goes on: a step
    // holds this lock from its start to its end and every edit holds it too,
    // so an edit lands between two steps.
    std::unique_lock<std::recursive_mutex> LockSettings() const
    {
        return std::unique_lock<std::recursive_mutex>(SettingsLock);
    }

protected:
    bool FillRecord(const TMusicEvent& event, MidiEvent& record) const override;

private:
    int RegisterLane(int index) const;
    void FreeLanes();

    mutable std::recursive_mutex SettingsLock;
    int StepTime = 0;  // the step being composed
};

}  // namespace kvcontrollers
