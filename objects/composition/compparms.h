// The composition object: the parameters of the root of every composition
// tree. It fixes length, meter, base duration unit, key and metric threshold,
// and holds time-sorted sections that override the step, key and threshold
// over their span and carry a tempo curve; at every step it hands the values
// that apply to the composition environment.
#pragma once

#include <QString>
#include <cstdint>
#include <mutex>

#include "kvvectorparms.h"
#include "typeid.h"

namespace kvcomp {

// One section of the composition.
struct TCompEvent : TMEvent {
    int16_t StartTempo = 120;  // quarter notes per minute
    int16_t EndTempo = 120;
    int16_t TempoCurve = 0;    // 0 constant, 1 linear, 2 exponential, 3 logarithmic
    int16_t Reserved = 0;
    float MetricThreshold = 0.0f;
    int32_t BaseDuration = 120;  // the section's time step in ticks
    int8_t KeySignature = -1;    // key index 0..14, -1 none
    int8_t Tonality = -1;        // 0 major, 1 minor, -1 atonal
    int8_t Mode = -1;            // church mode 0..6, -1 none
    int32_t Color = 0xFFFFB7;    // Windows value, red in the low byte
    QString Label = QStringLiteral("120bpm      ATONAL");
};

enum TTempoCurve : int16_t { tcConstant = 0, tcLinear = 1, tcExponential = 2, tcLogarithmic = 3 };

constexpr int kCompTypeID = kvTypeId("KVEQ");
constexpr int kCompFlags = 0x40070006;
constexpr int kCompLayout = 405;

class TCompParmForm;
class TEventEditor;

class TCompParms : public TKVVectorParms {
public:
    TCompParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TCompParms() override;

    TAbstrParameters* Clone() const override;
    // The composition form (compparmform.cpp): made on the first call,
    // brought to the front on the next.
    void ShowEditor() override;
    int GetAttributeValue(const QString& name, QVariant& value) const override;
    int SetAttributeValue(const QString& name, const QVariant& value) const override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int flags) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    using TKVVectorParms::FindTMEvent;
    void EditTMEvent(const TMEvent* event) const override;
    int SetTMEPropertyValue(const TMEvent* event, const QString& name, const QVariant& value) const override;
    // Copies handed out here are freed with kvFreeEvent and pasted back only
    // into a composition object.
    void CopyTMEventRange(TMEventVector& out, int start, int end) const override;
    void DeleteTMEventRange(int start, int end) const override;
    void PasteTMEvents(TMEventVector& events, int start, int end) const override;
    // The file export's tempo map (compmidi.cpp): the meter, the key and the
    // tempo at the start, then each change of tempo and key that the
    // sections bring over the composition's length (or its music's, when
    // longer), as composing sets them.
    int DataToMidi(MidiEvent** events, bool flag) const override;
    using TKVVectorParms::DataToMidi;
    // A file's map read in (compmidi.cpp): its first time signature sets the
    // meter, its first key signature the key; nothing else of it is kept.
    void MidiToData(MidiEvent* events, int count) override;
    using TKVVectorParms::MidiToData;

    // The values and sections a run reads at its steps are changed by the
    // forms and the view on the main thread while a run goes on: a step
    // holds this lock from its start to its end, and every such edit holds
    // it too, so an edit lands between two steps.
    std::unique_lock<std::recursive_mutex> LockSettings() const
    {
        return std::unique_lock<std::recursive_mutex>(SettingsLock);
    }
    // The note value of a beat of so many ticks (4 for a value the form does
    // not offer).
    static int BeatNoteValue(int32_t ticksPerBeat);

    // The tempo of a section's curve at a position 0 <= p < 1 inside it.
    static int SectionTempo(const TCompEvent& section, float position);
    // The row title of a composition with this meter and key: the meter,
    // then the key ("4/4     C Major" for a new composition).
    static QString MakeLabel(int32_t beatsPerMeasure, int32_t ticksPerBeat, int8_t key, int8_t tonality,
                             int8_t mode);

protected:
    friend class TCompParmForm;
    friend class TEventEditor;

    struct TBlockContents;
    void ParseBlock(const char* data, int size, TBlockContents& out) const;
    void CommitBlock(TBlockContents& block);
    QByteArray WriteBlock() const;
    void RecomputeLength() const;
    void RefreshOwnerViews() const;
    void SetChanged(bool changed) const;
    int ControllerTempo() const;

    mutable int32_t Length = 96 * 240 * 4;
    mutable int32_t Measures = 96;
    mutable int32_t BeatsPerMeasure = 4;  // always above 0
    mutable int32_t TicksPerBeat = 240;   // always above 0
    mutable int32_t BaseDuration = 120;   // always above 0
    mutable float MetricThreshold = 0.0f;
    mutable int8_t KeySignature = 0;
    mutable int8_t Tonality = 0;
    mutable int8_t Mode = -1;
    mutable bool Changed = false;
    mutable float SectionPosition = 0.0f;
    mutable QString Label = MakeLabel(BeatsPerMeasure, TicksPerBeat, KeySignature, Tonality, Mode);
    mutable std::recursive_mutex SettingsLock;
};

}  // namespace kvcomp
