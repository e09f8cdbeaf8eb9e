// A track object that records what the MIDI file reader hands to it, for the
// toolkit's tests; everything else of the interfaces does nothing.
#pragma once

#include <vector>

#include "abstrmusicobject.h"

// Only the pointer-and-count MidiToData does anything here: it records what it is given. Every
// other override does nothing or returns zero, null, false, cmOff or csInactive, so the code under
// test sees parameters with no owner, no instrument, no events and no attributes.
class RecordingParameters : public TAbstrParameters {
public:
    // One entry per MidiToData(array, count) call, with a copy of the events.
    std::vector<std::vector<MidiEvent>> Calls;

    // The iterator-range constructor copies events[0] to events[count - 1] into a new entry. A
    // call with count 0 still adds an empty entry, so Calls.size() counts the calls, not the
    // events. Because the entry is a copy, later changes to the caller's array don't show in
    // Calls.
    void MidiToData(MidiEvent* events, int count) override { Calls.emplace_back(events, events + count); }

    // Clone gives null, so any code path that copies the parameters gets nothing back.
    TAbstrParameters* Clone() const override { return nullptr; }
    int GetParmTypeID() const override { return 0; }
    int GetParmTypeFlags() const override { return 0; }
    TAbstrMusicObject* GetOwner() const override { return nullptr; }
    TAbstrInstrument* GetInstrument() const override { return nullptr; }
    int GetDataID() const override { return 0; }
    void SetOwner(TAbstrMusicObject*) override {}
    void SetInstrument(TAbstrInstrument*) override {}
    void SetDataID(int) override {}
    int Signal(TAMOCodes::AMOEvent, int) const override { return 0; }
    int GetAttributeCount() const override { return 0; }
    void GetAttributeName(QString&, int) const override {}
    int GetAttributeValue(const QString&, QVariant&) const override { return 0; }
    int SetAttributeValue(const QString&, const QVariant&) const override { return 0; }
    void ShowEditor() override {}
    CompMode GetCompositionMode() const override { return cmOff; }
    CompState GetCompositionState() const override { return csInactive; }
    CompMode SetCompositionMode(CompMode) const override { return cmOff; }
    void SetCompositionState(CompState, int) const override {}
    CompState PreCompose(TAbstrCompEnvironment&, int, int) override { return csInactive; }
    CompState Compose(TAbstrCompEnvironment&, int) override { return csInactive; }
    void PostCompose(TAbstrCompEnvironment&, int) override {}
    int GetCompTime() const override { return 0; }
    void SetCompTime(int) const override {}
    TMEvent* GetCurrentTMEvent() const override { return nullptr; }
    void InsertTMEvent(const TMEvent*, const TAbstrParameters*) const override {}
    void Save(TAbstrKVFiler&) const override {}
    int SaveToStream(unsigned char**, int) const override { return 0; }
    void LoadFromStream(unsigned char*, int) override {}
    void WriteCSText(int, int, int, int, FILE*) const override {}
    // These vector overloads do nothing. A reader that delivers events through them leaves Calls
    // empty.
    void MidiToData(const TMidiEventVector&) override {}
    void MidiToData(const TMidiNoteVector&) override {}
    // Returns 0 without writing through the MidiEvent** argument.
    int DataToMidi(MidiEvent**, bool) const override { return 0; }
    void DataToMidi(TMidiEventSet&, int, int) const override {}
    void DataToMidi(TMidiNoteSet&, int, int) const override {}
    int GetVariableCount() const override { return 0; }
    // The return type is a const reference, so it can't point at a temporary. It refers to the
    // Empty member, which lives as long as this object.
    const QString& GetVariableName(int) const override { return Empty; }
    bool GetVariableValue(TVariableProperties&, int) const override { return false; }
    bool SetVariableValue(const TVariableProperties&, int) const override { return false; }
    bool ResetVariable(int) const override { return false; }
    bool VariableExists(int) const override { return false; }
    void Display(TAbstrMusicForm&, const TDataDisplayInfo&, QRect&, int, int) const override {}
    void SetTMEventEditMode(const TShiftState&) const override {}
    void CopyTMEventRange(TMEventVector&, int, int) const override {}
    void DeleteTMEventRange(int, int) const override {}
    void PasteTMEvents(TMEventVector&, int, int) const override {}
    int AddEventListener(TAbstrParameters*) const override { return 0; }
    void ListenerNotify(TAbstrParameters*, TMEvent&) const override {}
    TMEvent* NewTMEvent(int, int) const override { return nullptr; }
    TMEvent* CopyTMEvent(const TMEvent*, int8_t) const override { return nullptr; }
    void DeleteTMEvent(const TMEvent*) const override {}
    int FindTMEvent(int, TConstMEventVector&) const override { return 0; }
    const TMEvent* FindTMEvent(int, bool) const override { return nullptr; }
    TMEvent* FindTMEvent(const TEventPosition&) const override { return nullptr; }
    TMEIterator* GetTMEventEnumerator() const override { return nullptr; }
    void EditTMEvent(const TMEvent*) const override {}
    int GetTMEPropertyCount() const override { return 0; }
    int GetTMEPropertyInfo(TMEPropertySpecs&, QString&, int) const override { return 0; }
    int GetTMEPropertyValue(const TMEvent*, const QString&, QVariant&) const override { return 0; }
    int SetTMEPropertyValue(const TMEvent*, const QString&, const QVariant&) const override { return 0; }

private:
    // Never assigned; it only backs the reference GetVariableName returns.
    QString Empty;
};

// A leaf track: no parent, no children, no views. Its parameters are the embedded Parms, so a test
// reads what the file reader delivered as track.Parms.Calls.
class RecordingTrack : public TAbstrMusicObject {
public:
    // Name defaults to an empty string. Explicit keeps a QString from turning into a track
    // implicitly.
    explicit RecordingTrack(const QString& name = QString()) : Name(name) {}

    // The fields are public so tests can set and read them directly.
    QString Name;
    QString FileName;
    RecordingParameters Parms;

    // GetName returns a reference to the field, so a caller that assigns through it changes Name
    // itself. GetFileName works the same way.
    QString& GetName() override { return Name; }
    QString& GetFileName() override { return FileName; }
    TAbstrMusicObject* GetParent() override { return nullptr; }
    // Returns the address of the member Parms, valid only while this track lives.
    TAbstrParameters* GetParameters() override { return &Parms; }
    TAbstrMusicObject* Clone() override { return nullptr; }
    void CollectParameters(TParametersVector&, int) override {}
    void CollectObjects(std::vector<TAbstrMusicObject*>&) override {}
    bool IsContainer() override { return false; }
    bool HasViews() override { return false; }
    TAbstrMusicForm* FindView(int) override { return nullptr; }
    void SetParent(TAbstrMusicObject*) override {}
    // SetName and SetFileName store their argument, so the reader's naming shows up in Name and
    // FileName.
    void SetName(const QString& name) override { Name = name; }
    void SetFileName(const QString& name) override { FileName = name; }
    // The argument is ignored, so GetParameters always returns &Parms.
    void SetParameters(TAbstrParameters*) override {}
    int GetAttributeValue(const QString&, QVariant&) override { return 0; }
    int SetAttributeValue(const QString&, const QVariant&) override { return 0; }
    int Signal(AMOEvent, int) override { return 0; }
    // Adds nothing and reports 0. CollectObjects also leaves its vector untouched, so the track
    // never has children.
    int AddChild(TAbstrMusicObject*, TAbstrMusicObject*, TChildPosition) override { return 0; }
    void RemoveChild(TAbstrMusicObject*) override {}
    void AddView(QWidget*) override {}
    void RemoveView(QWidget*) override {}
    void RefreshViews() override {}
    void Display(TAbstrMusicForm&, QRect&, int, int) override {}
    void SetDisplayInfo(const TDataDisplayInfo&) override {}
    void GetDisplayInfo(TDataDisplayInfo&) override {}
    int Save(TAbstrKVFiler&) override { return 0; }
    int SaveToStream(unsigned char**) override { return 0; }
    void LoadFromStream(const unsigned char*, int) override {}
    void PreCompose(TAbstrCompEnvironment&, int, int) override {}
    int Compose(TAbstrCompEnvironment&, int) override { return 0; }
    void PostCompose(TAbstrCompEnvironment&, int) override {}
};
