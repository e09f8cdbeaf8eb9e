// The variable-control group and its single-object twin: spans on a time
// line, each holding settings (range, start, change limit) for chosen
// variables of other objects. When the step enters another span, the
// settings of the span left are withdrawn from their targets and those of the
// span entered are imposed on theirs. The group drives the objects under it,
// the twin the objects under its own parent.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kvvectoralgo.h"
#include "typeid.h"
#include "variableproperties.h"

class TAbstrMusicObject;

namespace kvvarcontrol {

constexpr int kcgRP = kvTypeId("cgRP");
constexpr int kcntA = kvTypeId("cntA");
constexpr int kGroupFlags = 0x00130022;
constexpr int kAlgoFlags = 0x00130020;
constexpr int kLayout = 402;
constexpr int32_t kNewSpanColour = 0xFFFFB7;
// A stored target position that names no member.
constexpr uint32_t kNoTarget = 0xFFFFFFFFu;
// Bytes of one stored record: seventeen 32-bit fields.
constexpr int kVarPropsSize = 68;

// One setting of a target's variable; `Owner` is the target.
struct TVarProps : TVariableProperties {
    // The target's life serial (never stored): an object made later at the
    // target's address is not the target.
    uint64_t TargetSerial = 0;
};

// The key of a span's settings: the engine variable index, then the target.
using TEntryKey = std::pair<int32_t, uintptr_t>;
inline TEntryKey entryKey(int32_t variableIndex, const TAbstrParameters* target)
{
    return {variableIndex, reinterpret_cast<uintptr_t>(target)};
}
using TEntries = std::map<TEntryKey, TVarProps>;

// A record read from a block, whose target is still a position in the list
// of targets the reader builds.
struct TPendingRecord {
    uint32_t Target = kNoTarget;
    TVarProps Fields;
};

struct TGroupEvent : TMEvent {
    int32_t Colour = kNewSpanColour;
    QString Name;
    TEntries Entries;
    std::vector<TPendingRecord> Pending;
    // Settings whose target lives but has left the subtree: inert (saved
    // with no valid position, which a reader drops), back in Entries when
    // the same object returns.
    TEntries Parked;
};

// A (target, variable) pair whose settings a span imposed.
using TAppliedPair = std::pair<const TAbstrParameters*, int32_t>;

class TKVGroupParms : public TKVVectorAlgo {
public:
    TKVGroupParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TKVGroupParms() override;

    TAbstrParameters* Clone() const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void EditTMEvent(const TMEvent* event) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;

    // Resolves the stored target positions of every span against the list
    // of targets read blocks refer to.
    void RebuildGroupTargets() const;
    void DeleteAllGroupEvents() const;
    // Once a change of the tree is complete: records read as positions are
    // resolved now (the subtree is whole after a read, paste or copy, and a
    // later edit must not re-map them); a setting whose target left the
    // subtree waits inert while the object lives and goes when it is freed.
    // Nothing happens outside a tree.
    void FollowTargets() const;

    // The parameter objects the kind may drive, in tree order: the owner's
    // subtree (the group) or its parent's (the twin); none without an owner.
    std::vector<TAbstrParameters*> CollectCandidates() const;
    // The candidates with at least one variable: the list that stored
    // target positions refer to.
    std::vector<TAbstrParameters*> ReaderTargets() const;

    bool IsSingleObject() const { return GetParmTypeID() == kcntA; }
    std::vector<TAbstrParameters*> GetTargets() const;
    void SetTargets(std::vector<TAbstrParameters*> targets) const;
    const TGroupEvent* GetCurrentEvent() const;
    bool IsDirty() const;
    int32_t GetReserved() const { return Reserved; }
    int SpanCount() const;
    TGroupEvent* SpanAt(int index) const;
    // The span's settings, read or replaced whole under the object's lock.
    TEntries EntriesOf(const TGroupEvent& span) const;
    void StoreEntries(TGroupEvent& span, TEntries entries, const QString& name) const;

private:
    void ResolvePending() const;
    void ForgetCurrent() const;

    mutable std::vector<TAbstrParameters*> Targets;  // not owned
    mutable const TGroupEvent* CurrentEvent = nullptr;
    int32_t Reserved = 0;
    mutable bool Dirty = false;
    // What a run may call: the candidates collected at its PreCompose.
    std::vector<TAbstrParameters*> RunTargets;
    // The pairs a removed current span imposed, reset at the next step.
    mutable std::vector<TAppliedPair> Withdrawn;
    mutable bool CurrentRemoved = false;
};

}  // namespace kvvarcontrol
