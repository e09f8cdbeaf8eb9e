// The free meter: events laid out in time, each a base unit and a cyclic
// pattern of whole-number weights, one per base unit. While an event covers a
// step it sets the step to its base unit and the step's metric weight to the
// cell's weight over the event's largest.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

#include "kvalgoparameters.h"
#include "kvsectionparms.h"
#include "typeid.h"

class KVByteReader;
class KVByteWriter;

namespace kvfreemeter {

constexpr int kFreeMeter = kvTypeId("Fmt0");
constexpr int kFreeMeterFlags = 0x00130020;
constexpr int kLayout = 401;
constexpr int32_t kEventColor = 0x9F9FFF;
extern const char* const kAboutText;
extern const char* const kEventName;

struct TMetricStructure : TMEvent {
    int32_t BaseUnit = 120;
    int32_t MaxWeight = 1;
    std::vector<int16_t> Weights = std::vector<int16_t>(8, 1);
    int32_t Color = kEventColor;
    QString Name = QString::fromLatin1(kEventName);

    // MaxWeight raised to at least 1 and to the largest weight, so a weight
    // is never divided by 0 and none comes out above 1.
    void RaiseMaxWeight();
};

// The pattern record of the composition database.
void WritePatternRecord(KVByteWriter& w, const TMetricStructure& s);
// BaseUnit, Color, MaxWeight and Weights from a record (name and span kept);
// false, the event unchanged, when the record is damaged or its base unit
// not above 0.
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

    // The event's editor, shown modally; tests replace it.
    static void (*ShowEventEditor)(const TMetricParms& parms, TMetricStructure& event);

protected:
    void EditSection(TMetricStructure& event) const override;
};

}  // namespace kvfreemeter
