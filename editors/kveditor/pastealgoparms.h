// The small algorithm that Algorithmic Paste composes together with the
// target note track: at each step it hands the track transformed copies of
// the clipboard's notes that fall on the step, and asks for a step at the
// time of the next one.
#pragma once

#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kvabstreditor.h"
#include "kvalgoparameters.h"

class TPasteAlgoParms : public TKVAlgoParameters {
public:
    explicit TPasteAlgoParms(TAbstrFactory* factory);
    ~TPasteAlgoParms() override;

    CompState PreCompose(TAbstrCompEnvironment& env, int start, int end) override;
    CompState Compose(TAbstrCompEnvironment& env, int time) override;
    // Fills Sequence from the clipboard and the retrograde choice.
    void BuildSequence();

    // Where the event at Cursor lands and how long it lasts, in 64 bits;
    // `time` is the event's time relative to the copied range (its own, or
    // the one the retrograde gave it).
    struct TPlacement {
        int64_t Time;
        int64_t Length;
    };
    TPlacement Place(const TMEvent& event) const { return Place(event, event.Time); }
    TPlacement Place(const TMEvent& event, int64_t time) const;

    // Set on the main thread before a run; the run reads them.
    TClipboardPtr Clipboard;
    TAbstrParameters* Target = nullptr;
    bool RetrogradeOn = false;
    bool TransposeOn = false;
    QVariant TransposeAmount;
    bool InvertOn = false;
    bool MirrorOn = false;
    QVariant MirrorAxis;
    bool SlideOn = false;
    int16_t Slide = 0;
    bool QuantStartOn = false;
    bool QuantDurOn = false;
    int16_t QuantStart = 1;
    int16_t QuantDur = 1;
    bool TimeScaleOn = false;
    int16_t TimeScale = 100;

    // The clipboard's events in the order the run pastes them, each with its
    // time relative to the copied range: the clipboard's order and times, or
    // with the retrograde the order reversed and each event moved so that it
    // ends where the one it mirrors began.
    struct TSequenced {
        const TMEvent* Event;
        int64_t Time;
    };
    std::vector<TSequenced> Sequence;

    // The run's own: from PreCompose on.
    size_t Cursor = 0;  // next entry of Sequence
    int PasteStart = 0;
    int VoiceCountVariable = 0;
};
