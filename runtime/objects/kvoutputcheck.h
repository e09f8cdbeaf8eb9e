// Without a MIDI output the device layer asks for one (a message, then the
// devices dialog) at every note it is sent: a held audition met the question
// at each step, for ever, and a sounding click or a release once per note.
// A window that sounds notes asks here first. A click asks once per window
// and, refused, the window stays silent; a press of an audition asks each
// time and starts only with an output. Header only: the editors and the
// repository windows, in libraries that do not link each other, share it.
#pragma once

#include "abstriocontroller.h"

class TKVOutputCheck {
public:
    enum TAsk { askOnce, askAgain };
    // Whether notes may be sent now; askOnce does not ask after a refusal.
    bool Ready(TAbstrIOController* controller, TAsk ask)
    {
        if (!controller || (FRefused && ask == askOnce))
            return false;
        FRefused = !controller->CheckOutput();
        return !FRefused;
    }
    // The last question was refused: send nothing, not even a release.
    bool Refused() const { return FRefused; }

private:
    bool FRefused = false;
};
