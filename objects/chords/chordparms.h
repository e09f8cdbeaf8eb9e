// The chord progression track: a time line of chord events, each a chord type
// of the composition database on a root, with an optional alternative bass
// and an optional scale on its own root. At every composing step the event
// under the step becomes the environment's chord and scale. The scale track
// is the same class, built with its own type id and flag word (scaleparms.h).
#pragma once

#include <QString>
#include <cstdint>
#include <mutex>

#include "chordevent.h"
#include "kveventvector.h"
#include "kvparameters.h"
#include "typeid.h"

class TAbstrDBConnect;

namespace kvchords {

constexpr int kChordTypeID = kvTypeId("CHRD");
constexpr int kChordFlags = 0x00130010;
constexpr int kChordLayout = 500;
constexpr int kChordLayout400 = 400;
// The length an event gets when it is edited with none.
constexpr int kDefaultEventDuration = 960;
// Display colours, Windows values (red in the low byte).
constexpr int32_t kChordColor = 0xE7CEFF;
constexpr int32_t kChordColor2 = 0xE7CCCC;

class TChordParms : public TKVParameters {
public:
    TChordParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TChordParms() override;

    TAbstrParameters* Clone() const override;
    void SetOwner(TAbstrMusicObject* owner) override;
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;
    void InsertTMEvent(const TMEvent* event, const TAbstrParameters* source) const override;
    int SaveToStream(unsigned char** buffer, int flags) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    void CopyTMEventRange(TMEventVector& out, int start, int end) const override;
    void DeleteTMEventRange(int start, int end) const override;
    void PasteTMEvents(TMEventVector& events, int start, int end) const override;
    TMEvent* NewTMEvent(int time, int length) const override;
    TMEvent* CopyTMEvent(const TMEvent* event, int8_t pitchMap) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    int FindTMEvent(int time, TConstMEventVector& found) const override;
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    TMEvent* FindTMEvent(const TEventPosition& position) const override;
    void EditTMEvent(const TMEvent* event) const override;
    int GetTMEPropertyCount() const override;
    int GetTMEPropertyInfo(TMEPropertySpecs& specs, QString& name, int index) const override;
    int GetTMEPropertyValue(const TMEvent* event, const QString& name, QVariant& value) const override;
    int SetTMEPropertyValue(const TMEvent* event, const QString& name,
                            const QVariant& value) const override;

    TMEvent* RemoveTMEvent(const TMEvent* event) const;
    void ClearEvents() const;

    int EventCount() const;
    int32_t GetEndTime() const;

protected:
    // What the event under a step hands the environment, copied under the
    // lock so that the environment is called without it. The copy is the
    // worker's own and kept from step to step, so a step allocates nothing.
    struct THarmony {
        bool Found = false;
        int16_t AltBass = -1;
        TPitchList Chord;
        TPitchList Scale;
    };
    const THarmony& HarmonyAt(int time) const;

    // A new, empty object of the same kind (Clone loads it from the block).
    virtual TChordParms* NewSameKind() const;
    // The fields of a new event before its times are set.
    virtual TCEChordEvent NewEventFields() const;
    // Opens the kind's event editor on a detached event; true when the user
    // confirmed (the event may then be a renamed copy).
    virtual bool EditEvent(TCEChordEvent*& event) const;

    TAbstrDBConnect* Database() const;
    std::unique_lock<std::mutex> LockEvents() const;
    // Appends and fixes the list around the event (the lock is taken here).
    void InsertInOrder(TCEChordEvent* event) const;
    void RecomputePitches() const;
    // Appends progression events at an offset, keeping the time order.
    void AppendEvents(const TChordEventList& events, int offset) const;

    mutable int32_t EndTime = 0;
    // Owned chord events, kept in ascending Time. The compose worker reads
    // them while the main thread edits: every change, and every read on the
    // worker, holds EventsLock; it is never held while the environment, the
    // database or a dialog is called.
    mutable TKVEventList Events;
    mutable std::mutex EventsLock;
    mutable THarmony StepHarmony;  // HarmonyAt's answer, the worker's only
};

}  // namespace kvchords
