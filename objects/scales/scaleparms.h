// The scale track: the chord progression track built as another kind. Its
// events set only the environment's scale, it answers no progression
// command, new events start on C and are edited in the scale form.
#pragma once

#include "chordparms.h"

namespace kvscales {

constexpr int kScaleTypeID = kvTypeId("Scle");
constexpr int kScaleFlags = 0x00130000;

class TScaleParms : public kvchords::TChordParms {
public:
    TScaleParms(TAbstrFactory* factory, int parmTypeID, int parmTypeFlags);

    int Signal(TAMOCodes::AMOEvent event, int value) const override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    TMEvent* CopyTMEvent(const TMEvent* event, int8_t pitchMap) const override;

protected:
    kvchords::TChordParms* NewSameKind() const override;
    TCEChordEvent NewEventFields() const override;
    bool EditEvent(TCEChordEvent*& event) const override;
};

}  // namespace kvscales
