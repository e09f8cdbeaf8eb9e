// The envelope group and the envelope algorithm: time spans on the object's
// row, each holding, per (target object, variable), a piecewise-linear level
// with a band around it. While a span covers the step, a target that maps an
// enveloped variable gets its range and value from the envelope. The group
// drives the objects under it; the algorithm, a leaf, drives the objects
// under its own parent.
#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "kvvectoralgo.h"
#include "typeid.h"

namespace kvenvelopes {

constexpr int kEnvGroupID = kvTypeId("eNgP");
constexpr int kEnvAlgoID = kvTypeId("eNal");
constexpr int kEnvGroupFlags = 0x00130022;
constexpr int kEnvAlgoFlags = 0x00130020;
constexpr int32_t kLayout = 402;
constexpr int32_t kNewEventColour = 9549311;
// The stored target of an envelope whose object is no longer a target.
constexpr int32_t kNoTargetIndex = -1;

// One edge of the band (or its centre) over one segment: a level as
// Slope x d + Base, d measured from the segment's start in shares of the event.
struct TEnvLine {
    double Slope = 0;
    double Base = 0;
    double At(double d) const { return Slope * d + Base; }
};

struct TEnvSegment {
    TEnvLine Upper, Centre, Lower;
};

// One envelope. The fields from Target to RangeMode are stored; the rest is
// made before each run by ComputeEnvelopeLines.
struct TEnvProps {
    // While pending: the position in the target list; once resolved: the
    // target's identity (its parameter object's address).
    int64_t Target = 0;
    int32_t VariableIndex = 0;
    int16_t Width1 = 10, Width2 = 0, Width3 = 0;
    int16_t Start1 = 50, Start2 = 0, Start3 = 0, EndStart = 50;
    int16_t Range1 = 10, Range2 = 10, Range3 = 10, EndRange = 10;
    int16_t RangeMode = 0;  // 0: SetHigh..SetLow; 1: Maximum..Minimum
    // The life serial of the target once resolved (never stored): an object
    // made later at the target's address is not the target.
    uint64_t TargetSerial = 0;

    double Fraction1 = 0, Fraction2 = 0, Fraction3 = 0;
    TEnvSegment Segments[3];
    // Only an envelope prepared for the run takes part in it.
    bool LinesComputed = false;

    // The stored fields of `source`, nothing computed.
    void TakeShape(const TEnvProps& source);
};

// The key of an envelope: (variable index, target identity), ordered by the
// variable first, so the envelopes of one variable are adjacent.
using TPropertyKey = std::pair<int32_t, uintptr_t>;
TPropertyKey PropertyKey(int32_t variableIndex, const TAbstrParameters* target);

using TEnvEntries = std::map<TPropertyKey, std::unique_ptr<TEnvProps>>;

struct TGroupEvent : TMEvent {
    int32_t Colour = kNewEventColour;
    QString Name;
    TEnvEntries Entries;
    std::vector<std::unique_ptr<TEnvProps>> Pending;  // read, not yet resolved
    // Envelopes whose target lives but has left the subtree: inert (saved
    // with no valid position, which a reader drops), back in Entries when
    // the same object returns.
    std::vector<std::unique_ptr<TEnvProps>> Parked;
    std::vector<int32_t> VariableIndexes;             // made before each run
};

// The lines of each existing segment and the three fractions. Negative
// widths count as 0; a segment of width 0 has slope 0; widths summing to 0
// hold the start point over the whole event.
void ComputeEnvelopeLines(TEnvProps& e);

// (upper, centre, lower) at share x (0 <= x < 1) of the event, clamped to
// 0..1; the record's lines must have been computed.
struct TEnvLevels {
    double Upper, Centre, Lower;
};
TEnvLevels EnvelopeLevels(const TEnvProps& e, double x);

class TKVGroupParms : public TKVVectorAlgo {
public:
    TKVGroupParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);
    ~TKVGroupParms() override;

    TAbstrParameters* Clone() const override;
    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    void Display(TAbstrMusicForm& view, const TDataDisplayInfo& info, QRect& row, int from,
                 int to) const override;
    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int ApplyConstraints(TAbstrCompEnvironment& env, TVariableProperties& v) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    void DeleteTMEvent(const TMEvent* event) const override;
    void EditTMEvent(const TMEvent* event) const override;
    const TMEvent* FindTMEvent(int time, bool looping) const override;
    using TKVVectorAlgo::FindTMEvent;
    TMEIterator* GetTMEventEnumerator() const override;

    // The objects the envelopes may target by the reader's rule: every
    // parameter object with variables in the subtree of the group's owner
    // (the algorithm: of its owner's parent), in tree order.
    std::vector<TAbstrParameters*> CollectTargets() const;
    // Every parameter object of that subtree, whatever it holds.
    std::vector<TAbstrParameters*> CollectSubtree() const;
    // Targets rebuilt and the pending envelopes placed in their events.
    void RebuildGroupTargets() const;
    // RebuildGroupTargets when envelopes were read and not yet resolved.
    void ResolvePending() const;
    // Once a change of the tree is complete: envelopes read as positions are
    // resolved now (the subtree is whole after a read, paste or copy, and a
    // later edit must not re-map them); an envelope whose target left the
    // subtree waits inert while the object lives and goes when it is freed.
    // Nothing happens outside a tree.
    void FollowTargets() const;

    const std::vector<TAbstrParameters*>& GetTargets() const { return Targets; }
    void SetTargets(std::vector<TAbstrParameters*> targets) const { Targets = std::move(targets); }
    const TGroupEvent* GetCurrentEvent() const { return CurrentEvent; }
    double GetPosition() const { return Position; }
    bool IsDirty() const { return Dirty; }
    int32_t GetReserved() const { return Reserved; }
    int EventCount() const { return int(Events.size()); }
    TGroupEvent* EventAt(int index) const;

private:
    void FreeEvents() const;

    mutable std::vector<TAbstrParameters*> Targets;  // not owned
    mutable const TGroupEvent* CurrentEvent = nullptr;
    int32_t Reserved = 0;
    mutable double Position = 0;
    mutable bool Dirty = false;
};

}  // namespace kvenvelopes
