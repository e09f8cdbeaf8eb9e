// Rhythm cycles: each event holds a short sequence of note lengths; while a
// step lies in an event the algorithm controls "Duration" of the tracks that
// compose after it and hands each track the next length, cycling, each track
// on its own count.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "kvvectoralgo.h"
#include "typeid.h"

namespace kvrhythm {

constexpr int kRhym = kvTypeId("Rhym");
constexpr int kRhythmFlags = 0x00130020;
constexpr int kLayout = 401;
constexpr int kOldestLayout = 400;  // without LoopCount

struct TRhythm : TMEvent {
    TRhythm() = default;
    TRhythm(const TRhythm&) = delete;
    TRhythm& operator=(const TRhythm&) = delete;
    // A freed event takes its open editor with it, unstored.
    ~TRhythm();

    QString Name = QStringLiteral("Rhythm");
    std::vector<int16_t> Durations{1};  // in grid cells
    QPointer<QWidget> EditorForm;       // never streamed
};

// One track's place in the current event's lengths.
struct TArpState {
    const TAbstrParameters* Owner = nullptr;
    int Position = 0;
};

class TAlgoParms : public TKVVectorAlgo {
public:
    TAlgoParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAlgoParms() override;

    TAbstrParameters* Clone() const override;
    void SetOwner(TAbstrMusicObject* owner) override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    // Versions from 400 on; LoopCount only in 401. A damaged block throws
    // EStreamError before anything changes. The replaced events close their
    // editors unstored; the events read are put in time order.
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    // Closes the event's editor unstored.
    void DeleteTMEvent(const TMEvent* event) const override;
    // The event's editor, not modal; one per event (an open one comes to the
    // front).
    void EditTMEvent(const TMEvent* event) const override;
    int Map(TAbstrCompEnvironment& env, TVariableProperties& v) override;

    int GetDurationVariable() const { return DurationVariable; }
    int RhythmCount() const { return EventCount(); }
    TRhythm* RhythmAt(int index) const { return static_cast<TRhythm*>(EventAt(index)); }
    // The editor's writes, under the object's lock; an event no longer held
    // is left alone.
    // Each answers whether the event changed.
    bool StoreDurations(const TRhythm* event, std::vector<int16_t> durations) const;
    bool StoreName(const TRhythm* event, const QString& name) const;
    // A copy of the event's lengths; empty for an event no longer held.
    std::vector<int16_t> DurationsOf(const TRhythm* event) const;
    // How many tracks hold a place in the current event.
    int VoiceStateCount() const;

private:
    // Frees every event (and so closes their editors) and forgets the
    // current one.
    void FreeEvents() const;

    int DurationVariable = -1;
    std::vector<TArpState> VoiceStates;  // under Lock
    // Not owned; cleared when the event is removed, so it is never read once
    // freed. Under Lock.
    mutable const TRhythm* CurrentRhythm = nullptr;
};

}  // namespace kvrhythm
