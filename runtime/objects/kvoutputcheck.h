// Without a MIDI output the device layer asks for one (a message, then the
// devices dialog) at every note it is sent: a held audition met the question
// at each step, for ever, and a sounding click or a release once per note.
// A window that sounds notes asks here first. A click asks once per window
// and, refused, the window stays silent; a press of an audition asks each
// time and starts only with an output. Header only: the editors and the
// repository windows, in libraries that do not link each other, share it.
//
// The question is modal, and a press asks it: the mouse's release goes to
// the question and never reaches the control pressed. So a press that asked
// (Asked) ends what the click would have done itself: an edit is made at
// once (only the sound waits for an output), a button is let up, and the
// release, should it still come, changes nothing more.
#pragma once

#include <QAbstractButton>

#include "abstriocontroller.h"

class TKVOutputCheck {
public:
    enum TAsk { askOnce, askAgain };
    // Whether notes may be sent now; askOnce does not ask after a refusal.
    bool Ready(TAbstrIOController* controller, TAsk ask)
    {
        FAsked = false;
        if (!controller || (FRefused && ask == askOnce))
            return false;
        FRefused = !controller->CheckOutput();
        FAsked = FRefused;
        return !FRefused;
    }
    // The last question was refused: send nothing, not even a release.
    bool Refused() const { return FRefused; }
    // The last Ready put the question, which took the press's release.
    bool Asked() const { return FAsked; }

    // A button whose press asked goes up, as its release would have let it,
    // but without a click: the caller makes the click's edit itself. (A
    // button that takes the focus at a press goes up by itself when the
    // question takes the focus; a tool button takes none and would stay
    // down.)
    static void LetUp(QAbstractButton* button)
    {
        if (button && button->isDown())
            button->setDown(false);
    }

private:
    bool FRefused = false;
    bool FAsked = false;
};
