// The base of every object and algorithm kind's parameter object: identity
// and flag word, owner, instrument, editor form and picture, the composable
// variable records, composition mode and state, looping and seed attributes,
// a seeded generator of its own, the project-file chunk writer, and
// do-nothing defaults for everything a kind may add.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "abstrparameters.h"
#include "kvexport.h"
#include "variableproperties.h"

class TAbstrFactory;

class KV_API TKVParameters : public virtual TAbstrParameters {
public:
    TKVParameters(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TKVParameters() override;

    TKVParameters(const TKVParameters&) = delete;
    TKVParameters& operator=(const TKVParameters&) = delete;

    // The process-wide factory: kept by the first constructor that is given
    // one, never changed after that.
    static TAbstrFactory* d_factory;

    TVariablePropertiesEx* FindVariable(int variableIndex) const;
    void InitCompUseParms();
    // An editor form that closes and frees itself tells its object, so that
    // the next ShowEditor makes a new one instead of showing it again.
    void EditorClosed(QWidget* form);
    void SmallRandomize() const;
    void BigRandomize() const;
    void KVRandomSeed(long seed) const;
    double KVRandom() const;
    int KVRandom(int n) const;

    TAbstrParameters* Clone() const override;
    int GetParmTypeID() const override;
    int GetParmTypeFlags() const override;
    TAbstrMusicObject* GetOwner() const override;
    TAbstrInstrument* GetInstrument() const override;
    int GetDataID() const override;
    void SetOwner(TAbstrMusicObject* owner) override;
    void SetInstrument(TAbstrInstrument* instrument) override;
    void SetDataID(int id) override;
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    int GetAttributeCount() const override;
    void GetAttributeName(QString& name, int index) const override;
    int GetAttributeValue(const QString& name, QVariant& value) const override;
    int SetAttributeValue(const QString& name, const QVariant& value) const override;
    void ShowEditor() override;
    CompMode GetCompositionMode() const override;
    CompState GetCompositionState() const override;
    CompMode SetCompositionMode(CompMode mode) const override;
    void SetCompositionState(CompState state, int time) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;
    int GetCompTime() const override;
    void SetCompTime(int time) const override;
    TMEvent* GetCurrentTMEvent() const override;
    void InsertTMEvent(const TMEvent* event, const TAbstrParameters* source) const override;
    void Save(TAbstrKVFiler& filer) const override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    void WriteCSText(int instrument, int table, int start, int end, FILE* score) const override;
    void MidiToData(MidiEvent* events, int count) override;
    void MidiToData(const TMidiEventVector& events) override;
    void MidiToData(const TMidiNoteVector& notes) override;
    int DataToMidi(MidiEvent** events, bool flag) const override;
    void DataToMidi(TMidiEventSet& events, int start, int end) const override;
    void DataToMidi(TMidiNoteSet& notes, int start, int end) const override;
    int GetVariableCount() const override;
    const QString& GetVariableName(int index) const override;
    bool GetVariableValue(TVariableProperties& record, int variableIndex) const override;
    bool SetVariableValue(const TVariableProperties& record, int variableIndex) const override;
    bool ResetVariable(int variableIndex) const override;
    bool VariableExists(int variableIndex) const override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    void SetTMEventEditMode(const TShiftState& mode) const override;
    void CopyTMEventRange(TMEventVector& out, int start, int end) const override;
    void DeleteTMEventRange(int start, int end) const override;
    void PasteTMEvents(TMEventVector& events, int start, int end) const override;
    int AddEventListener(TAbstrParameters* listener) const override;
    void ListenerNotify(TAbstrParameters* source, TMEvent& event) const override;
    TMEvent* NewTMEvent(int a, int b) const override;
    TMEvent* CopyTMEvent(const TMEvent* event, int8_t pitchMap) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    int FindTMEvent(int time, TConstMEventVector& found) const override;
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    TMEvent* FindTMEvent(const TEventPosition& position) const override;
    TMEIterator* GetTMEventEnumerator() const override;
    void EditTMEvent(const TMEvent* event) const override;
    int GetTMEPropertyCount() const override;
    int GetTMEPropertyInfo(TMEPropertySpecs& specs, QString& name, int index) const override;
    int GetTMEPropertyValue(const TMEvent* event, const QString& name, QVariant& value) const override;
    int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                            const QVariant& value) const override;

protected:
    // Bits of the flag word that refuse a mode.
    bool RefusesMode(CompMode mode) const;
    // The watch on a form that edits this object: whatever the user changes
    // in it marks the composition changed (unless the form marks its own
    // edits), and becomes a step of Undo of its own when a record already
    // holds the object (a drag's), so that record's Undo never takes the
    // later change with it.
    void WatchEditor(QWidget* form, bool marks = true) const;

    int ParmTypeID;
    int ParmTypeFlags;
    TAbstrMusicObject* Owner = nullptr;
    QImage Bitmap;                        // the kind's "IMAGE0" picture
    int DataID = 0;
    QPointer<QWidget> EditorForm;         // owned; clears itself when the form is freed
    TAbstrInstrument* Instrument = nullptr;  // owned
    mutable int CompTime = 0;
    mutable TShiftState TMEventEditMode;
    mutable CompMode CompositionMode = cmReplace;
    mutable CompState CompositionState = csActive;
    uint8_t PitchMap = psAll;             // a TPitchSource value
    std::vector<TVariablePropertiesEx*> Variables;  // records belong to the kind
    mutable bool ModeChanged = false;
    mutable int16_t LoopOn = 1;
    mutable int16_t LoopCount = 0;
    mutable int32_t LastSeed = 0;
    mutable int32_t SeedValue = 0;
    mutable int32_t RandomState = 0;
    int32_t RandomMultiplier = 205;
    int32_t RandomIncrement = 29573;
    int32_t RandomModulus = 139968;
};
