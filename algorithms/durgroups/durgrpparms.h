// The duration and attack groups: group algorithms whose events
// (TAttackEvent) say how many attacks (note onsets) make a segment or a turn,
// from a repeating pattern times a multiplier or from the variable
// "Attack Count" times a multiplier. The duration group holds one note per
// member and segment, the segments nested member by member; the attack group
// passes the playing from one member to the next. Both keep member records
// of their own, so they use the free listener helpers, not TKVGroupAlgo.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "abstrcompenv.h"
#include "bytestream.h"
#include "kvgroupalgo.h"
#include "kvvectoralgo.h"
#include "typeid.h"

namespace kvdurgroups {

constexpr int kDurGroupID = kvTypeId("DrGp");
constexpr int kAlgoDurGroupID = kvTypeId("aDrG");
constexpr int kAttGroupID = kvTypeId("AtKs");
constexpr int kAlgoAttGroupID = kvTypeId("AKgs");
constexpr int kGroupFlags = 0x00130022;
constexpr int kAlgoGroupFlags = 0x20130022;
constexpr int32_t kLayout = 500;
constexpr uint32_t kNoGenerationBetweenEvents = 4;
constexpr int32_t kDurationColour = 0xFFD891;
constexpr int32_t kAttackColour = 0xFFB871;

// One event of either layout: the count layout uses High, Low, Start and
// Multiplier; the pattern layout Attacks and Multiplier.
struct TAttackEvent : TMEvent {
    int16_t High = 2, Low = 2, Start = 2;
    int32_t Multiplier = 1;
    std::vector<int16_t> Attacks{4};
    int32_t Color = 0;
    QString Name;
};

// The length of a segment or turn from a pattern entry (or a mapped count)
// and a multiplier, worked out wide and held to 1..32767 so that every one
// ends; an empty pattern counts as [1].
int16_t kvAttackTarget(const std::vector<int16_t>& pattern, int position, int32_t multiplier);
int16_t kvAttackTarget(int32_t count, int32_t multiplier);

// What the four kinds share: the events, their two layouts, the version-500
// block, drawing, event operations and the working pattern.
class TAttackEventAlgo : public TKVVectorAlgo {
public:
    TAttackEventAlgo(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TAttackEventAlgo() override;

    // The count layout's own variable "Attack Count"; none in the pattern one.
    int GetVariableCount() const override;
    const QString& GetVariableName(int index) const override;

    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    void EditTMEvent(const TMEvent* event) const override;
    TMEIterator* GetTMEventEnumerator() const override;
    int AddEventListener(TAbstrParameters* listener) const override;
    // The next constraint first; between events nothing plays when the option
    // says so; inside an event the kind decides for the variable's object.
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;

    // The pattern layout (the kinds without "Attack Count") or the count one.
    bool IsPatternLayout() const;
    bool IsDurationKind() const;
    uint32_t GetOptionFlags() const { return OptionFlags; }
    void SetOptionFlags(uint32_t flags) { OptionFlags = flags; }
    int EventCount() const;
    TAttackEvent* EventAt(int index) const;
    const TAttackEvent* GetCurrentEvent() const { return CurrentEvent; }
    std::vector<int16_t> GetAttacks() const;
    int32_t GetMultiplier() const { return Multiplier; }
    int32_t GetVoiceCountIndex() const { return VoiceCountIndex; }
    const TKVListenerList& GetListeners() const { return Listeners; }
    // The record of "Attack Count" (count layout); null in the pattern one.
    // Its editor writes it under DataLock().
    TVariablePropertiesEx* AttackCountRecord() const { return Variables.empty() ? nullptr : Variables[0]; }

    // Opens an event's editor modally: the pattern or the count form.
    static void (*ShowEventEditor)(const TAttackEventAlgo&, TAttackEvent&);

protected:
    // Reads a block of an older version into `events`; false for a version
    // the kind does not read.
    virtual bool ReadOlderBlock(int32_t version, KVByteReader& r, std::vector<TAttackEvent*>& events);
    void FreeEvents() const;
    // The event's pattern, or its range of "Attack Count" made current;
    // its multiplier.
    void BeginEvent(const TAttackEvent& e) const;
    // A segment's or turn's length: the pattern entry at `position`, or
    // "Attack Count" mapped on `env` (the multiplier alone without one).
    int16_t TargetAt(int position, TAbstrCompEnvironment* env) const;
    // The environment of the step the engine is composing.
    TAbstrCompEnvironment* CurrentEnvironment() const;
    // The variable records of `source` on this object (Clone).
    void TakeVariables(const TAttackEventAlgo& source);
    // One event 0..1920 holding the working pattern and multiplier.
    TAttackEvent* PatternEvent() const;
    // Inside an event, with the lock held and `r` (non-zero) from the next
    // constraint: whether `object` may play, setting v.Value to match.
    virtual int ConstrainMember(TAbstrMusicObject* object, TVariableProperties& v, int r) const = 0;

    mutable TKVListenerList Listeners;  // not owned; emptied after each run
    mutable const TAttackEvent* CurrentEvent = nullptr;
    uint32_t OptionFlags = 0;
    mutable std::vector<int16_t> Attacks;
    mutable int32_t Multiplier = 1;
    int32_t VoiceCountIndex = -1;
    TAbstrCompositionEngine* Engine = nullptr;
    QString AttackCountName;
};

// One member of a duration group and the state of its segment.
struct TAttackGroup {
    TAbstrParameters* Member = nullptr;
    int32_t SegmentStart = 0;
    int16_t Target = 1;
    int16_t Count = 0;
    int16_t PatternPosition = 0;
    int16_t MayPlay = 1;
};

class TDurGrpParms : public TAttackEventAlgo {
public:
    TDurGrpParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);

    TAbstrParameters* Clone() const override;
    void SetCompositionState(CompState state, int time) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    void PostCompose(TAbstrCompEnvironment& env, int time) override;
    void ListenerNotify(TAbstrParameters* source, TMEvent& event) const override;

    std::vector<TAttackGroup> GetMembers() const;

protected:
    bool ReadOlderBlock(int32_t version, KVByteReader& r, std::vector<TAttackEvent*>& events) override;
    int ConstrainMember(TAbstrMusicObject* object, TVariableProperties& v, int r) const override;

private:
    // Counts one attack for member i; true when its segment completed.
    bool Advance(size_t i) const;
    int16_t FirstTarget() const;
    // The first member i >= 1 whose object holds `object`; 0 for none.
    size_t MemberHolding(TAbstrMusicObject* object) const;

    mutable std::vector<TAttackGroup> Members;
};

}  // namespace kvdurgroups
