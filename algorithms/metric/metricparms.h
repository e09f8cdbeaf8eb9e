// The hierarchical meter: structures laid out in time, each a base unit and a
// stack of metric levels whose weights add up to a weight for every base unit
// of one cycle. While a structure covers a step it sets the step to its base
// unit and the step's metric weight to the unit's share of the strongest one.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "kvalgoparameters.h"
#include "kvsectionparms.h"
#include "typeid.h"

class KVByteWriter;

namespace kvmetric {

constexpr int kMetric = kvTypeId("Mtrc");
constexpr int kMetricFlags = 0x00130020;
constexpr int kLayout = 401;
constexpr int kOldestLayout = 400;
constexpr int32_t kStructureColor = 0x9F9FFF;
constexpr int kMaxLevels = 9;
extern const char* const kAboutText;

struct TMetricLevel {
    int32_t Size = 1;
    int32_t Weight = 1;
    bool operator==(const TMetricLevel& o) const { return Size == o.Size && Weight == o.Weight; }
};

// One cycle may be long (six levels of six are 7776 units), so the weights
// are worked out per unit from the levels rather than kept in a table.
struct TMetricStructure : TMEvent {
    QString Name = QStringLiteral("Meter");
    int32_t BaseUnit = 120;
    std::vector<TMetricLevel> Levels{TMetricLevel{}};
    int32_t MaxWeight = 1;
    int32_t Color = kStructureColor;

    // Units of one cycle: the product of the sizes.
    int64_t CycleLength() const;
    // The number of weights: the cycle's length when it is 2 or more, else 0.
    int64_t PatternLength() const;
    // The weight of unit `index` of a cycle (index 0 to the cycle's length):
    // the sum of the weights of the levels whose span divides it.
    int32_t PatternValue(int64_t index) const;
    // MaxWeight from the levels: the largest weight of a unit, the unit one
    // cycle on included.
    void BuildPattern();
    // Whether the levels and base unit can be composed with: a positive
    // base unit, at least one level, sizes of 1 or more, a cycle that fits
    // 32 bits and a largest weight other than 0.
    bool IsSound() const;
};

// The pattern record of the composition database.
void WritePatternRecord(KVByteWriter& w, const TMetricStructure& s);
// BaseUnit, Color and Levels from a record; false (the structure unchanged)
// when it is damaged or its meter unsound.
bool ReadPatternRecord(const QByteArray& record, TMetricStructure& s);

class TMetricParms : public TKVSectionParms<TKVAlgoParameters, TMetricStructure> {
public:
    TMetricParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);

    TAbstrParameters* Clone() const override;
    void SetOwner(TAbstrMusicObject* owner) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    int SaveToStream(unsigned char** buffer, int reserved) const override;
    void LoadFromStream(unsigned char* buffer, int size) override;
    TMEvent* NewTMEvent(int time, int duration) const override;
    int GetTMEPropertyInfo(TMEPropertySpecs& specs, QString& name, int index) const override;

    // The structure's editor, shown modally; tests replace it.
    static void (*ShowStructureEditor)(const TMetricParms& parms, TMetricStructure& structure);

protected:
    void EditSection(TMetricStructure& structure) const override;
};

}  // namespace kvmetric
