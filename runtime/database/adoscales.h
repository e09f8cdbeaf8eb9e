// The scale repository window: the chord window's design over the stored
// scales, whose audition steps up through the scale and wraps to its lowest
// note for as long as the button is held.
#pragma once

#include "adochords.h"

class TADOScalesForm : public TADOChordsForm {
public:
    TADOScalesForm(QWidget* owner, TAbstrFactory* factory);

protected:
    void AuditionDown() override;
    void AuditionUp() override;
    void AuditionTick() override;

private:
    // The sounding note off, the next one on.
    void step();
};
