// The parameter-object interfaces: every node of a composition tree holds one
// parameter object, reached only through TAbstrParameters (and, for
// algorithms, TAbstrAlgoParameters), with the plain records that travel
// through them. The order of the operations is the order of the virtual
// tables every plug-in is built against.
#pragma once

#include <QRect>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kvexport.h"
#include "amoevent.h"
#include "midirecords.h"
#include "shiftstate.h"
#include "variableproperties.h"

class TAbstrMusicObject;
class TAbstrInstrument;
class TAbstrKVFiler;
class TAbstrMusicForm;
class TAbstrCompEnvironment;
class TMEIterator;

// The base event record: every kind's own event records begin with it.
// No virtual destructor: the owner deletes an event through its own type.
struct TMEvent {
    int32_t Time = 0;
    int32_t Duration = 0;
};

// A place in a view row.
struct TEventPosition {
    int32_t StartTime = 0;  // inclusive
    int32_t EndTime = 0;    // exclusive
    double High = 0;        // upper edge of the value band, share of the row height
    double Low = 0;
};

// How a music object's events are drawn. Colours are Windows values (red in
// the low byte), stored as they are and converted only when drawing.
struct TDataDisplayInfo {
    int32_t Color = 0xC0C0C0;   // silver
    int32_t Color2 = 0xFFFF00;  // aqua
    uint8_t Flag = 0;
    uint8_t PenStyle = 0;       // 0 = solid
};

// The description of an editable event property; nothing reads its fields.
struct TMEPropertySpecs {
    int32_t Type = 0;
    QString Description;
};

// Every kind's event record is a plain, trivially destructible record made
// with a plain `new`; a holder that does not know the kind (the undo buffer,
// the clipboard) frees a copy with this, which releases the storage whatever
// the record's own type is.
inline void kvFreeEvent(TMEvent* event)
{
    ::operator delete(static_cast<void*>(event));
}

// Event lists crossing the interface; the pointers are the owners' records.
using TMEventVector = std::vector<TMEvent*>;
using TConstMEventVector = std::vector<const TMEvent*>;

class KV_API TAbstrParameters {
public:
    enum CompMode : uint8_t { cmCycle = 0, cmReplace = 1, cmMerge = 2, cmArrange = 3, cmOff = 4 };
    enum CompState : uint8_t { csInactive = 0, csActive = 1 };

    virtual ~TAbstrParameters() = default;

    virtual TAbstrParameters* Clone() const = 0;
    virtual int GetParmTypeID() const = 0;
    virtual int GetParmTypeFlags() const = 0;
    virtual TAbstrMusicObject* GetOwner() const = 0;
    virtual TAbstrInstrument* GetInstrument() const = 0;
    virtual int GetDataID() const = 0;
    virtual void SetOwner(TAbstrMusicObject* owner) = 0;
    virtual void SetInstrument(TAbstrInstrument* instrument) = 0;
    virtual void SetDataID(int id) = 0;
    virtual int Signal(TAMOCodes::AMOEvent event, int value) const = 0;
    virtual int GetAttributeCount() const = 0;
    virtual void GetAttributeName(QString& name, int index) const = 0;
    virtual int GetAttributeValue(const QString& name, QVariant& value) const = 0;
    virtual int SetAttributeValue(const QString& name, const QVariant& value) const = 0;
    virtual void ShowEditor() = 0;
    virtual CompMode GetCompositionMode() const = 0;
    virtual CompState GetCompositionState() const = 0;
    virtual CompMode SetCompositionMode(CompMode mode) const = 0;
    virtual void SetCompositionState(CompState state, int time) const = 0;
    virtual CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) = 0;
    virtual CompState Compose(TAbstrCompEnvironment& env, int time) = 0;
    virtual void PostCompose(TAbstrCompEnvironment& env, int time) = 0;
    virtual int GetCompTime() const = 0;
    virtual void SetCompTime(int time) const = 0;
    virtual TMEvent* GetCurrentTMEvent() const = 0;
    virtual void InsertTMEvent(const TMEvent* event, const TAbstrParameters* source) const = 0;
    virtual void Save(TAbstrKVFiler& filer) const = 0;
    virtual int SaveToStream(unsigned char** buffer, int reserved) const = 0;
    virtual void LoadFromStream(unsigned char* buffer, int size) = 0;
    virtual void WriteCSText(int instrument, int table, int start, int end, FILE* score) const = 0;
    virtual void MidiToData(MidiEvent* events, int count) = 0;
    virtual void MidiToData(const TMidiEventVector& events) = 0;
    virtual void MidiToData(const TMidiNoteVector& notes) = 0;
    virtual int DataToMidi(MidiEvent** events, bool flag) const = 0;
    virtual void DataToMidi(TMidiEventSet& events, int start, int end) const = 0;
    virtual void DataToMidi(TMidiNoteSet& notes, int start, int end) const = 0;
    virtual int GetVariableCount() const = 0;
    virtual const QString& GetVariableName(int index) const = 0;
    virtual bool GetVariableValue(TVariableProperties& record, int variableIndex) const = 0;
    virtual bool SetVariableValue(const TVariableProperties& record, int variableIndex) const = 0;
    virtual bool ResetVariable(int variableIndex) const = 0;
    virtual bool VariableExists(int variableIndex) const = 0;
    virtual void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                         int to) const = 0;
    virtual void SetTMEventEditMode(const TShiftState& mode) const = 0;
    virtual void CopyTMEventRange(TMEventVector& out, int start, int end) const = 0;
    virtual void DeleteTMEventRange(int start, int end) const = 0;
    virtual void PasteTMEvents(TMEventVector& events, int start, int end) const = 0;
    virtual int AddEventListener(TAbstrParameters* listener) const = 0;
    virtual void ListenerNotify(TAbstrParameters* source, TMEvent& event) const = 0;
    virtual TMEvent* NewTMEvent(int a, int b) const = 0;
    virtual TMEvent* CopyTMEvent(const TMEvent* event, int8_t pitchMap) const = 0;  // TACEPitchMap
    virtual void DeleteTMEvent(const TMEvent* event) const = 0;
    virtual int FindTMEvent(int time, TConstMEventVector& found) const = 0;
    virtual const TMEvent* FindTMEvent(int time, bool looping) const = 0;
    virtual TMEvent* FindTMEvent(const TEventPosition& position) const = 0;
    virtual TMEIterator* GetTMEventEnumerator() const = 0;
    virtual void EditTMEvent(const TMEvent* event) const = 0;
    virtual int GetTMEPropertyCount() const = 0;
    virtual int GetTMEPropertyInfo(TMEPropertySpecs& specs, QString& name, int index) const = 0;
    virtual int GetTMEPropertyValue(const TMEvent* event, const QString& name, QVariant& value) const = 0;
    virtual int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                                    const QVariant& value) const = 0;
};

class KV_API TAbstrAlgoParameters : public virtual TAbstrParameters {
public:
    ~TAbstrAlgoParameters() override = default;

    virtual const QString& GetName() const = 0;
    virtual void SetName(const QString& name) = 0;
    virtual int GetControlVariableCount() const = 0;
    virtual const QString& GetControlVariableName(int index) const = 0;
    virtual int Map(TAbstrCompEnvironment& env, TVariableProperties& record) = 0;
    virtual float fMap(TAbstrCompEnvironment& env, TVariableProperties& record) = 0;
    virtual int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& record) = 0;
    virtual bool GetControlVariableSelected(int index) const = 0;
    virtual void SetControlVariableSelected(int index, bool selected) = 0;
    virtual int GetControlVariableMapping(int index) const = 0;
    virtual void SetControlVariableMapping(int index, int mapping) = 0;
};
