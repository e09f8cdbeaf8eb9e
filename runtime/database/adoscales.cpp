/*
 * Gives the scale window the chord window's design with a different audition. The press rebuilds
 * Pitches and sounds the first note at once, then each tick turns the current note off and the
 * next one on, wrapping to index 0. The release stops it all through Silence.
 */
#include "adoscales.h"

#include "abstriocontroller.h"

namespace {

const TIntervalWindowKind ScaleKind = {
    {"Scales", dfCmpData, "tblScales", "ScaleData", "scale", {QStringLiteral("Name")}, {}, 480, 306, false},
    128,
    "New Scale",
    400,
    true,
};

}  // namespace

TADOScalesForm::TADOScalesForm(QWidget* owner, TAbstrFactory* factory) : TADOChordsForm(owner, factory, ScaleKind) {}

void TADOScalesForm::AuditionDown()
{
    if (IOController())
        IOController()->Stop();
    AuditionIndex = -1;
    BuildNotes();
    // An empty scale or an output that cannot sound starts nothing, and Sounding stays false.
    if (Pitches.empty() || !CanSound())
        return;
    step();
    Sounding = true;
    Clock().Start(IntervalKind.TimerMs);
}

void TADOScalesForm::step()
{
    const int count = int(Pitches.size());
    if (AuditionIndex >= 0 && AuditionIndex < count)
        NoteOff(Pitches[size_t(AuditionIndex)]);
    // With 7 pitches the index runs 0 through 6 and then back to 0.
    if (++AuditionIndex >= count)
        AuditionIndex = 0;
    if (count > 0)
        NoteOn(Pitches[size_t(AuditionIndex)]);
}

void TADOScalesForm::AuditionTick() { step(); }

void TADOScalesForm::AuditionUp()
{
    AuditionIndex = 0;
    Silence();  // timer off, every note off, then the controller stopped
}
